/*
 * Runs a CRM delivery for a report button. Run finds the delivery source and the outbox folder,
 * then collects recipients either from a record set, through the plug-in's preparation, or from an
 * explicit recipient and id list. It executes the delivery with progress and returns a text
 * listing of the outcome. Install hooks the report output and the report button's handler to this
 * code, capturing the database and settings by reference, so Uninstall must clear both hooks
 * before those objects go away.
 */
#include "host/ui/ClientCRMDelivery.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/modules/CRMDelivery.h"
#include "host/modules/CRMPlugin.h"
#include "host/reporting/ReportButton.h"
#include "host/reporting/ReportRun.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"
#include "host/framework/CVBLang.h"

namespace {

QString Text(const char* AGerman, const char* AEnglish) {
  return TCVBLang::ActiveLanguage() == u"en" ? QString::fromUtf8(AEnglish) : QString::fromUtf8(AGerman);
}

// Joins the ids with ", "; an empty list gives an empty string.
QString IdText(const QList<qint64>& AIDs) {
  QStringList texts;
  for (qint64 id : AIDs) texts << QString::number(id);
  return texts.join(QStringLiteral(", "));
}

}  // namespace

// Stores the pointer as an integer in the QVariant; Run casts it back, so the record set must
// still be alive when Run reads the data.
QVariant TClientCRMDelivery::RecordSetData(TQVCustomRecordSet* ARecordSet) { return QVariant::fromValue(quintptr(ARecordSet)); }

QString TClientCRMDelivery::Run(TDatabase& ADatabase, TSettingsStore& AGlobalSettings, const QVariantMap& AData, IProgressService* AProgress,
                                bool* AFailed, const std::function<void(qint64, const QList<qint64>&)>& ADelivered) {
  const QString sourceID = AData.value(QStringLiteral("source")).toString();
  const TCRMDeliverySource* source = TCRMPlugin::DeliverySources().Find(sourceID);
  if (!source) throw Exception(Text("Es gibt keine Versandquelle \"%1\".", "There is no delivery source \"%1\".").arg(sourceID));
  const QString outbox = TCRMPlugin::OutboxFolder(AGlobalSettings);
  if (outbox.isEmpty())
    throw Exception(Text("Kein Ausgangsordner eingestellt (CRM / Outbox): bitten Sie einen Administrator, ihn einzustellen (Konfiguration / Produkte, Reiter \"Kontoauszüge\", oder \"nwmhost outbox ORDNER\").",
                         "No outbox folder is set (CRM / Outbox): please ask an administrator to set it (Configuration / Products, tab \"Statements\", or \"nwmhost outbox FOLDER\")."));
  TCRMAddressDeliveryCallBackClient client;
  // Without a "recordset" entry the value is 0, and the explicit-recipient branch below is taken.
  if (auto* records = reinterpret_cast<TQVCustomRecordSet*>(AData.value(QStringLiteral("recordset")).value<quintptr>())) {
    const QString field = AData.value(QStringLiteral("recipientfield"), QStringLiteral("customerid")).toString();
    // The field must exist only when the source has no OnPrepare hook.
    if (!source->OnPrepare && records->IndexOfField(field) < 0)
      throw Exception(Text("Die Datensätze haben kein Feld \"%1\" für den Empfänger.", "The records have no field \"%1\" naming the recipient.").arg(field));
    QList<qint64> selected;
    for (int recNo : records->SelectedRecNos()) selected << records->RowIDs(recNo);
    // With no rows selected no selection is passed, and the client keeps its default.
    if (!selected.isEmpty()) client.SetSelectedIDs(selected);
    // The preparation walks the rows: the form's current row comes back.
    const int recNo = records->RecNo();
    // Restores the form's current row even if PrepareDeliveries throws, but only while the set is
    // still active and the row is still in range.
    struct TRestore {
      TQVCustomRecordSet* Records;
      int RecNo;
      ~TRestore() {
        if (Records->Active() && RecNo < Records->RecordCount()) Records->SetRecNo(RecNo);
      }
    } restore{records, recNo};
    TCRMPlugin::PrepareDeliveries(*source, *records, client, AData.value(QStringLiteral("aggregate")).toBool(), field);
  } else {
    QList<qint64> ids;
    for (const QVariant& id : AData.value(QStringLiteral("ids")).toList()) ids << id.toLongLong();
    // Without "recipient" the recipient id is -1; without "ids" the id list is empty.
    client.AddDelivery(AData.value(QStringLiteral("recipient"), -1).toLongLong(), 0, 0, ids, 0);
  }
  if (client.Deliveries().isEmpty()) throw Exception(Text("Es gibt nichts zu versenden.", "There is nothing to deliver."));
  std::unique_ptr<TCRMDelivery> delivery = TCRMPlugin::CreateDelivery(source->TemplateSource, source->Identifier);
  delivery->Identifier = source->Identifier;
  // Defaults to 3 when the data has no "deliverytype".
  const int type = AData.value(QStringLiteral("deliverytype"), 3).toInt();
  for (const TCRMDeliveryAnnouncement& announcement : client.Deliveries())
    delivery->AddRecipient(announcement.RecipientID, nullptr, type, announcement.IDs);
  const int total = int(client.Deliveries().size());
  // Without a progress service the handle is 0 and every progress call is skipped.
  const int handle = AProgress ? AProgress->Open(source->Caption.In(TCVBLang::ActiveLanguage()), 0, total, false) : 0;
  int done = 0;
  TCRMDeliveryResult result;
  try {
    // Each line the delivery reports moves the counter on by one against the number of recipients.
    result = delivery->Execute(outbox, [&](const QString& ALine) {
      if (AProgress) AProgress->Update(handle, ++done, total, ALine);
    });
  } catch (...) {
    // Progress is closed on both paths, and the exception is rethrown unchanged.
    if (AProgress) AProgress->Close(handle);
    throw;
  }
  if (AProgress) AProgress->Close(handle);
  // ADelivered is called only after Execute returns, once per delivered entry, in the result's
  // order.
  if (ADelivered)
    for (const auto& delivered : result.Delivered) ADelivered(delivered.RecipientID, delivered.IDs);
  QStringList lines{source->Caption.In(TCVBLang::ActiveLanguage())};
  for (const auto& delivered : result.Delivered)
    lines << Text("Empfänger %1: versendet (%2)", "Recipient %1: delivered (%2)").arg(delivered.RecipientID).arg(delivered.Files.join(QStringLiteral(", ")));
  for (const auto& skipped : result.Skipped)
    lines << Text("Ohne Empfänger (Datensätze %1): %2", "No recipient (records %1): %2").arg(IdText(skipped.IDs), skipped.Reason);
  for (const auto& failed : result.Failed)
    lines << Text("Empfänger %1: fehlgeschlagen: %2", "Recipient %1: failed: %2").arg(failed.RecipientID).arg(failed.Reason);
  // The summary comes last, for example "3 delivered, 1 without recipient, 0 failed, into"
  // followed by the outbox folder.
  lines << Text("%1 versendet, %2 ohne Empfänger, %3 fehlgeschlagen, in %4", "%1 delivered, %2 without recipient, %3 failed, into %4")
               .arg(result.Delivered.size())
               .arg(result.Skipped.size())
               .arg(result.Failed.size())
               .arg(outbox);
  // Only failed recipients set the flag; skipped ones do not.
  if (AFailed) *AFailed = !result.Failed.isEmpty();
  return lines.join(u'\n');
}

void TClientCRMDelivery::Install(TDatabase& ADatabase, TSettingsStore& AGlobalSettings) {
  TCRMDelivery::SetReportOutput([&ADatabase](const TCRMReportRequest& ARequest, const QString& AOutFile) {
    RunDeliveryReport(ADatabase, ARequest.TemplateSource, ARequest.ReportIdentifier, ARequest.Variables, ARequest.IDs, AOutFile);
  });
  // Any Exception from Run is shown as an error. With no main interface nothing is shown at all,
  // and Run gets no progress service.
  TReportButton::CRMDeliveryHandler() = [&ADatabase, &AGlobalSettings](TReportButton& AButton, const QVariantMap& AData) {
    IMainInterface* main = HostMainInterface();
    try {
      bool failed = false;
      const QString listing = Run(ADatabase, AGlobalSettings, AData, main ? main->Progress() : nullptr, &failed,
                                  [&AButton](qint64 ARecipientID, const QList<qint64>& AIDs) {
                                    if (AButton.OnCRMDeliveryItemDelivered) AButton.OnCRMDeliveryItemDelivered(&AButton, ARecipientID, AIDs);
                                  });
      if (main) main->Messages()->ShowMessage(failed ? mtWarning : mtInformation, listing);
    } catch (const Exception& e) {
      if (main) main->Messages()->ShowMessage(mtError, e.Message());
    }
  };
}

void TClientCRMDelivery::Uninstall() {
  // Clears both hooks that Install set, since both capture the database and settings by reference.
  TReportButton::CRMDeliveryHandler() = {};
  TCRMDelivery::SetReportOutput({});
}
