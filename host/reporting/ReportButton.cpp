/*
 * Lets a report button list the templates it can run and start one, or hand a CRM delivery to a
 * handler the host installs. Execute and ExecuteCRMDelivery both ask the button's event handlers
 * first. Those handlers may veto the run, in which case the method returns false, or may supply
 * data. Both methods throw an Exception when the request cannot be served.
 */
#include "host/reporting/ReportButton.h"

#include "host/framework/CVBLang.h"
#include "host/reporting/ReportTemplates.h"
#include "host/rtl/Exceptions.h"

#include <algorithm>

// One handler is shared by every button; it stays empty until the host assigns one.
std::function<void(TReportButton&, const QVariantMap&)>& TReportButton::CRMDeliveryHandler() {
  static std::function<void(TReportButton&, const QVariantMap&)> handler;
  return handler;
}

QList<TReportTemplate> TReportButton::Templates(TDatabase& ADatabase) const {
  QList<TReportTemplate> active;
  const TReportTemplateSource* source = ReportingPlugin ? ReportingPlugin->FindTemplateSource(TemplateSourceIdentifier) : nullptr;
  if (!source) return active;
  for (const TReportTemplate& t : TReportTemplates::List(ADatabase, ReportingPlugin->Identifier(), source->Number))
    if (t.Active && TReportTemplates::Serves(t, source->Identifier)) active.append(t);
  // The user's language first, then templates of no language, then the others, each in stored order.
  const QString language = TCVBLang::ActiveLanguage();
  const auto rank = [&language](const TReportTemplate& ATemplate) {
    const QString own = TReportTemplates::Language(ATemplate);
    return own == language ? 0 : own.isEmpty() ? 1 : 2;
  };
  // The stable sort keeps stored order within each rank: with language "en", stored [A de, B none,
  // C en] becomes [C, B, A].
  std::stable_sort(active.begin(), active.end(), [&rank](const TReportTemplate& A, const TReportTemplate& B) { return rank(A) < rank(B); });
  return active;
}

bool TReportButton::Execute(TDatabase& ADatabase, int ATemplateIndex, int AAction, const QString& AFileName, const QVariant& AParameter,
                            int AOrderIndex) {
  // The index counts in the ranked list Templates returns. With no plugin that list is empty, so
  // the index check throws before ReportingPlugin is dereferenced below.
  const QList<TReportTemplate> templates = Templates(ADatabase);
  if (ATemplateIndex < 0 || ATemplateIndex >= templates.size())
    throw Exception(QStringLiteral("the report button has no template %1").arg(ATemplateIndex));
  bool canExecute = true;
  TReportInstanceData instance;
  if (OnCanExecute) OnCanExecute(this, TemplateSourceIdentifier, ATemplateIndex, AAction, AOrderIndex, AParameter, canExecute, instance);
  if (!canExecute) return false;
  TReportRequest request;
  request.Source = ReportingPlugin->Identifier();
  request.TemplateSource = TemplateSourceIdentifier;
  request.TemplateName = templates[ATemplateIndex].Name;
  request.Action = AAction;
  request.FileName = AFileName;
  // Variables come from instance only when it tests true after the handler ran.
  if (instance) request.Variables = *instance;
  FLastResult = RunReport(ADatabase, request);
  return true;
}

bool TReportButton::ExecuteCRMDelivery() {
  if (!CRMDeliveryEnabled) throw Exception(QStringLiteral("the report button offers no CRM delivery"));
  bool doDefault = true;
  if (OnBeforeCRMDeliveryExecute) OnBeforeCRMDeliveryExecute(this, doDefault);
  if (!doDefault) return false;
  QVariantMap data{{QStringLiteral("source"), CRMDeliverySource}};
  if (OnCRMDeliveryInitialization) OnCRMDeliveryInitialization(this, data);
  // Checked after the event handlers, which have already run even when this throws.
  if (!CRMDeliveryHandler()) throw Exception(QStringLiteral("the CRM delivery is not available in this host"));
  CRMDeliveryHandler()(*this, data);
  return true;
}
