#pragma once
// The premium invoices on screen, registered as "TfrmPluginPremiumInvoices": the filter bar (invoice and
// contract number searches, approval status, delivery status, unassigned ones) beside the grid of
// invoices with "Freigeben", "Versenden", "Liste", "Police öffnen", "Automatisch Zuordnung ausführen",
// "Neu" and "Bearbeiten"; under the grid the focused invoice's documents and details. The filters and
// the grid's columns are stored per user.
#include "plugins/src/persons-ui/_frmPluginPremiumInvoices.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <memory>

class QMenu;
class QTabWidget;
class TCVBRecordFilterBarWidget;
class TQVDetailViewer;
class TQVGridView;
class TQVRessourceViewer;
class TSettingsStore;

class TfrmPluginPremiumInvoicesWidget : public TPluginForm {
public:
  enum { TagApprove = 1, TagSend, TagList, TagOpenContract, TagAutoAssign, TagAdd, TagEdit };

  TfrmPluginPremiumInvoicesWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginPremiumInvoicesWidget() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void InitializeUIState() override;
  void AfterShow(bool AFirst) override;
  void SaveFormData() override;
  TfrmPluginPremiumInvoices& Form() { return FForm; }
  TCVBRecordFilterBarWidget* FilterBarWidget() const { return FBarWidget; }
  TQVGridView* Grid() const { return gvPremiumInvoices; }
  QTabWidget* DetailPages() const { return pgInvoiceDetails; }
  TQVDetailViewer* Details() const { return FDetails; }
  // The report pop-up of "Versenden" or "Liste" as last shown.
  QMenu* ReportMenu() const { return FReportMenu; }

private:
  void ShowDocuments();

  TfrmPluginPremiumInvoices FForm;
  std::unique_ptr<TSettingsStore> FUserSettings;
  TCVBRecordFilterBarWidget* FBarWidget = nullptr;
  TQVGridView* gvPremiumInvoices;
  QTabWidget* pgInvoiceDetails;
  TQVRessourceViewer* FDocuments;
  TQVDetailViewer* FDetails;
  QMenu* FReportMenu = nullptr;
};
