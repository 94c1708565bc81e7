#pragma once
// The contract due list on screen, registered as "TfrmPluginContractDueList": the filter bar (contract
// searches, the expiry criteria with their days, product types, contract states, the sales partner in his
// structure, society, customer and insured person) beside the grid of contracts with "Abschliessen",
// "Liste drucken", "Kunde öffnen" and "Versenden", and the number of contracts above it. The filters and
// the grid's columns are stored per user.
#include "plugins/src/persons-ui/_frmPluginContractDueList.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <memory>

class QGroupBox;
class QMenu;
class TCVBRecordFilterBarWidget;
class TPersonStructureViewer;
class TQVGridView;
class TSettingsStore;

class TfrmPluginContractDueListWidget : public TPluginForm {
public:
  enum { TagClose = 1, TagPrintList, TagOpenCustomer, TagSend };

  TfrmPluginContractDueListWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginContractDueListWidget() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void InitializeUIState() override;
  void AfterShow(bool AFirst) override;
  void SaveFormData() override;
  TfrmPluginContractDueList& Form() { return FForm; }
  TCVBRecordFilterBarWidget* FilterBarWidget() const { return FBarWidget; }
  TQVGridView* Grid() const { return gvtblContracts; }
  QGroupBox* ListGroup() const { return grpContracts; }
  QMenu* ReportMenu() const { return FReportMenu; }

private:
  void UpdateCaption();

  TfrmPluginContractDueList FForm;
  std::unique_ptr<TSettingsStore> FUserSettings;
  TCVBRecordFilterBarWidget* FBarWidget = nullptr;
  TPersonStructureViewer* FStructureViewer = nullptr;
  QGroupBox* grpContracts;
  TQVGridView* gvtblContracts;
  QMenu* FReportMenu = nullptr;
};
