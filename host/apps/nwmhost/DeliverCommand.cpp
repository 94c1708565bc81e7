// nwmhost deliver --source GUID --ids LIST|--all [--aggregate] [--recipient FIELD] --out DIR: a delivery of a
// loaded module's delivery source for the given records (as the user given with --user sees them), into an
// outbox folder: first the recipients, then what each got.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"
#include "host/framework/CVBLang.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/modules/CRMDelivery.h"
#include "host/modules/CRMPlugin.h"
#include "host/reporting/ReportRun.h"
#include "host/framework/UserRights.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Exceptions.h"

namespace {

const char* const Usage =
    "nwmhost deliver: usage: nwmhost deliver --source GUID --ids LIST|--all [--aggregate] [--recipient FIELD] --out DIR\n";

// Joins the ids with commas and no spaces, e.g. 4 and 9 give "4,9"; used both for the ids that
// were not found and for each recipient's records.
QString IdText(const QList<qint64>& AIDs) {
  QStringList texts;
  for (qint64 id : AIDs) texts << QString::number(id);
  return texts.join(u',');
}

// Splits on commas and skips empty parts, so "4,,9," reads 4 and 9, and a repeated id is kept
// once. One part that is not a number fails the whole list. The list also fails when nothing was
// read, as with ",,".
bool ReadIds(const QString& AText, QList<qint64>& AIDs) {
  for (const QString& part : AText.split(u',', Qt::SkipEmptyParts)) {
    bool ok = false;
    const qint64 id = part.trimmed().toLongLong(&ok);
    if (!ok) return false;
    if (!AIDs.contains(id)) AIDs << id;
  }
  return !AIDs.isEmpty();
}

// Without arguments: the delivery sources the loaded modules offer.
int ListSources(QTextStream& AOut, QTextStream& AErr) {
  // The sources are listed even when the session reported start errors; those errors only turn the
  // exit status into 1.
  THostSession session(UnattendedOptions());
  bool started = StartSession(session, AErr);
  const QList<TCRMDeliverySource> sources = TCRMPlugin::DeliverySources().Items();
  AOut << HostText("DeliverySources") << " (nwmhost deliver --source IDENTIFIER ...): " << sources.size() << '\n';
  for (const TCRMDeliverySource& source : sources)
    AOut << "  " << source.Identifier << "  " << source.Caption.In(TCVBLang::ActiveLanguage()) << " (" << HostText("DeliveryRecordsOf").arg(source.Schema) << ")\n";
  return started ? 0 : 1;
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  if (AArgs.isEmpty()) return ListSources(AOut, AErr);
  QString sourceID, recipientField = QStringLiteral("customerid"), outbox;
  QList<qint64> ids;
  bool all = false, aggregate = false, ok = true, idsGiven = false;
  // The loop stops at the first bad argument. An option given last, with no value after it, falls
  // to the final branch and fails. A repeated --source, --recipient or --out keeps the last value,
  // while a second --ids fails.
  for (int i = 0; ok && i < AArgs.size(); ++i) {
    const QString& arg = AArgs[i];
    const bool hasValue = i + 1 < AArgs.size();
    if (arg == u"--source" && hasValue)
      sourceID = AArgs[++i];
    else if (arg == u"--ids" && hasValue && !idsGiven)
      ok = idsGiven = ReadIds(AArgs[++i], ids);
    else if (arg == u"--all")
      all = true;
    else if (arg == u"--aggregate")
      aggregate = true;
    else if (arg == u"--recipient" && hasValue)
      recipientField = AArgs[++i];
    else if (arg == u"--out" && hasValue)
      outbox = AArgs[++i];
    else
      ok = false;
  }
  // Exactly one of --all and --ids must be given: both, or neither, is a usage error with status
  // 2.
  if (!ok || sourceID.isEmpty() || outbox.isEmpty() || all == idsGiven) {
    AErr << Usage;
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  // Module load errors are printed but do not stop the command; they are carried in started and
  // only change the exit status at the end.
  bool started = PrintErrors(session.LoadModules(), AErr);
  session.OpenDatabase(false);
  try {
    // StartModules is called before the && test, so modules are started even when loading reported
    // errors.
    started = PrintErrors(session.StartModules(), AErr) && started;
    TUserRights::Require(TCRMPlugin::ModuleGUID, TCRMPlugin::JournalRight);
    const TCRMDeliverySource* source = TCRMPlugin::DeliverySources().Find(sourceID);
    if (!source) throw Exception(HostText("DeliveryNoSource").arg(sourceID));
    TDatabase& database = session.Database();
    RenderDeliveriesWithReportingModule(database);
    // The recipient field is checked against the source's schema before any record is read, so a
    // wrong --recipient fails before anything is printed.
    if (!database.Catalogue().FieldExists(source->Schema, recipientField))
      throw Exception(HostText("DeliveryNoRecipientField").arg(source->Schema, recipientField));
    TQVRecordSet records(database, source->Schema);
    // With --all there is no id filter, and every record the user may see is delivered.
    if (!all) records.Filters().AddFilter(QStringLiteral("id"), QVariant::fromValue(QVariantList(ids.begin(), ids.end())), qftIn);
    records.Open();
    QList<qint64> found;
    for (records.First(); !records.Eof(); records.Next()) found << records.AsInteger(QStringLiteral("id"));
    // A named id that the record set did not return, whether absent or hidden by the user's row
    // filters, stops the whole delivery. With --all the id list is empty, so nothing can be
    // missing.
    QList<qint64> missing;
    for (qint64 id : ids)
      if (!found.contains(id)) missing << id;
    if (!missing.isEmpty())
      throw Exception(HostText("DeliveryMissing").arg(source->Schema, IdText(missing)));
    TCRMAddressDeliveryCallBackClient client;
    client.SetSelectedIDs(found);
    TCRMPlugin::PrepareDeliveries(*source, records, client, aggregate, recipientField);
    // The recipients are printed before anything is written, one line each with the record ids
    // that recipient gets.
    AOut << source->Caption.In(TCVBLang::ActiveLanguage()) << ": " << HostText(client.Deliveries().size() == 1 ? "DeliveryRecipient" : "DeliveryRecipients").arg(client.Deliveries().size()) << '\n';
    for (const TCRMDeliveryAnnouncement& announcement : client.Deliveries())
      AOut << "  " << HostText("DeliveryRecipientIds").arg(QString::number(announcement.RecipientID), IdText(announcement.IDs)) << '\n';
    std::unique_ptr<TCRMDelivery> delivery = TCRMPlugin::CreateDelivery(source->TemplateSource, source->Identifier);
    delivery->Identifier = source->Identifier;
    for (const TCRMDeliveryAnnouncement& announcement : client.Deliveries())
      delivery->AddRecipient(announcement.RecipientID, nullptr, 3, announcement.IDs);
    // Each progress line the delivery reports is written to standard output as soon as it arrives.
    const TCRMDeliveryResult result = delivery->Execute(outbox, [&AOut](const QString& ALine) { AOut << ALine << '\n'; });
    AOut << HostText("DeliveryDone").arg(QString::number(result.Delivered.size()), QString::number(result.Skipped.size()),
                                         QString::number(result.Failed.size()), outbox)
         << '\n';
    // Any failed recipient makes the status 1 even though the summary was printed; skipped
    // recipients do not.
    if (!result.Failed.isEmpty()) return 1;
  } catch (const Exception& e) {
    AErr << "nwmhost deliver: " << e.Message() << '\n';
    return 1;
  }
  return started ? 0 : 1;
}

// Registers the command under "deliver" with its help text, so the host calls Run with the
// arguments that follow the name.
const THostCommandRegistration registration{
    {"deliver", "deliver records of a delivery source into an outbox folder (--source GUID --ids LIST|--all --out DIR)", &Run}};

}  // namespace
