#pragma once
// The behaviour behind a form's report button or report pop-up: the active templates of one template
// source of a report source, the actions it offers, and its events. Before a template runs, OnCanExecute
// may set report parameters and variables (the run's instance data) or take the run over by answering
// CanExecute False; a CRM delivery first asks OnBeforeCRMDeliveryExecute, then OnCRMDeliveryInitialization
// hands the delivery its records. No widget: host/ui shows it as a pop-up menu.
#include "host/reporting/ReportRun.h"

#include <QList>

class NWM_REPORTING_EXPORT TReportButton {
public:
  TReportingPlugin* ReportingPlugin = nullptr;
  QString TemplateSourceIdentifier = QStringLiteral("0");
  QList<int> Actions{raShow, raPrintDialog, raSaveToFile};  // visible actions, in menu order
  int DefaultAction = raShow;
  bool ShowSaveDialog = true;
  bool CRMDeliveryEnabled = false;
  QString CRMDeliverySource;  // the delivery source's identifier

  // The report's instance data: variables handed to the run (created on first use by OnCanExecute).
  using TReportInstanceData = std::shared_ptr<QVariantMap>;

  std::function<void(TReportButton* Sender, const QString& TemplateSource, int TemplateIndex, int Action, int OrderIndex,
                     const QVariant& AParameter, bool& CanExecute, TReportInstanceData& AReportInstanceData)>
      OnCanExecute;
  std::function<void(TReportButton* Sender, bool& ADoDefault)> OnBeforeCRMDeliveryExecute;
  std::function<void(TReportButton* Sender, QVariantMap& ADeliveryData)> OnCRMDeliveryInitialization;
  // After each recipient the delivery served: the recipient and the ids of the records it got.
  std::function<void(TReportButton* Sender, qint64 ARecipientID, const QList<qint64>& AIDs)> OnCRMDeliveryItemDelivered;
  // The host's CRM delivery (set by the host where it has one); without it a delivery fails saying so.
  static std::function<void(TReportButton& AButton, const QVariantMap& ADeliveryData)>& CRMDeliveryHandler();

  // The active templates of the template source (empty without a source or template source).
  QList<TReportTemplate> Templates(TDatabase& ADatabase) const;
  // Runs template ATemplateIndex (of Templates()) with AAction after OnCanExecute; AFileName for saving.
  // Answers false when OnCanExecute took the run over (nothing run here).
  bool Execute(TDatabase& ADatabase, int ATemplateIndex, int AAction, const QString& AFileName = {},
               const QVariant& AParameter = {}, int AOrderIndex = -1);
  // A CRM delivery: OnBeforeCRMDeliveryExecute, then (when it leaves ADoDefault) the delivery data from
  // OnCRMDeliveryInitialization to the host's CRM delivery. Answers whether the default delivery ran.
  bool ExecuteCRMDelivery();
  // The last run's result (file, pages, rows).
  const TReportResult& LastResult() const { return FLastResult; }

private:
  TReportResult FLastResult;
};
