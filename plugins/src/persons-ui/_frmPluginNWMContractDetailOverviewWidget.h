#pragma once
// The claims overview on screen, registered as "TfrmPluginNWMContractDetailOverview": the filter bar
// (period, task status, cover type, claim type, claim state, claim-number search) over the grid of claims
// with "Neu", "Bearbeiten", "Police öffnen", "Versand Schadenliste" and "Versand Schadenfall". The filters
// and the grid's columns are stored per user.
#include "plugins/src/persons-ui/_frmPluginNWMContractDetailOverview.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <memory>

class QMenu;
class TCVBRecordFilterBarWidget;
class TQVGridView;
class TSettingsStore;

class TfrmPluginNWMContractDetailOverviewWidget : public TPluginForm {
public:
  enum { TagAdd = 1, TagEdit, TagOpenContract, TagSendList, TagSendClaim };

  TfrmPluginNWMContractDetailOverviewWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginNWMContractDetailOverviewWidget() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void InitializeUIState() override;
  void AfterShow(bool AFirst) override;
  void SaveFormData() override;
  TfrmPluginNWMContractDetailOverview& Form() { return FForm; }
  TCVBRecordFilterBarWidget* FilterBarWidget() const { return FBarWidget; }
  TQVGridView* Grid() const { return gvClaims; }
  // The report pop-up of "Versand Schadenliste" or "Versand Schadenfall" as last shown.
  QMenu* ReportMenu() const { return FReportMenu; }

private:
  void ShowReportMenu(TReportButton& AButton, int AButtonIndex);

  TfrmPluginNWMContractDetailOverview FForm;
  std::unique_ptr<TSettingsStore> FUserSettings;
  TCVBRecordFilterBarWidget* FBarWidget = nullptr;
  TQVGridView* gvClaims;
  QMenu* FReportMenu = nullptr;
};
