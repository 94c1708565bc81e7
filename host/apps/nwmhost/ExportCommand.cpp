// nwmhost export: writes parts of the database as a QVXML document through the loaded modules' export
// events, or a sales partner's account statement.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/calc/INWMStatementExport.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"
#include "host/rtl/Exceptions.h"

#include <QDate>

namespace {

// Printed after any argument error. It holds the same two forms as the export entry that "nwmhost
// help export" prints.
const char* Usage =
    "nwmhost export: usage: nwmhost export --out FILE [--part NAME]... [--ids LIST] [--definition FILE|GUID]\n"
    "                       nwmhost export --out FILE --statement PERSON [--from DATE] [--to DATE] [--format cfxb|qvxml]\n";

// The parsed command line. HasIds records that --ids was given at all, so an empty list still
// counts for the checks in ReadArgs.
struct TExportArgs {
  QString Out;
  QStringList Parts;
  QString Ids;
  bool HasIds = false;
  QString Definition;
  QString Statement;
  QString From;
  QString To;
  QString Format = QStringLiteral("cfxb");
};

// Options always come as name-value pairs, so i steps by two. A repeated --part adds another part;
// any other repeated option keeps its last value.
bool ReadArgs(const QStringList& AArgs, TExportArgs& AResult, QTextStream& AErr)
{
  for (int i = 0; i < AArgs.size(); i += 2) {
    const QString& option = AArgs[i];
    // A trailing option with no value fails the whole line, as an unknown option does.
    if (i + 1 >= AArgs.size()) {
      AErr << Usage;
      return false;
    }
    const QString& value = AArgs[i + 1];
    if (option == u"--out")
      AResult.Out = value;
    else if (option == u"--part")
      AResult.Parts << value;
    else if (option == u"--ids") {
      AResult.Ids = value;
      AResult.HasIds = true;
    } else if (option == u"--definition")
      AResult.Definition = value;
    else if (option == u"--statement")
      AResult.Statement = value;
    else if (option == u"--from")
      AResult.From = value;
    else if (option == u"--to")
      AResult.To = value;
    else if (option == u"--format")
      AResult.Format = value;
    else {
      AErr << Usage;
      return false;
    }
  }
  // Only a non-empty --statement selects the account statement. With --statement "" the line is
  // treated as a parts export and then needs a --part.
  const bool statement = !AResult.Statement.isEmpty();
  QString wrong;
  // The checks run in this order and only the first failing one is reported. Example: "--out a.xml
  // --statement 12 --part P" fails on ExportStatementOptions before the --ids or --format checks
  // are reached.
  if (AResult.Out.isEmpty())
    wrong = HostText("ExportOutRequired");
  else if (statement && (!AResult.Parts.isEmpty() || AResult.HasIds || !AResult.Definition.isEmpty()))
    wrong = HostText("ExportStatementOptions");
  else if (!statement && (!AResult.From.isEmpty() || !AResult.To.isEmpty()))
    wrong = HostText("ExportFromTo");
  else if (!statement && AResult.Parts.isEmpty())
    wrong = HostText("ExportWhat");
  else if (AResult.HasIds && AResult.Parts.size() != 1)
    wrong = HostText("ExportIds");
  else if (statement && AResult.Format != u"cfxb" && AResult.Format != u"qvxml")
    wrong = HostText("ExportFormat");
  // --format is checked only for statements. In a parts export it is accepted and never read.
  if (wrong.isEmpty())
    return true;
  AErr << "nwmhost export: " << wrong << '\n' << Usage;
  return false;
}

// A date bound: empty gives MinDateTime; the end bound takes the whole day.
bool ReadDate(const QString& AText, bool AEnd, TDateTime& AResult, QTextStream& AErr)
{
  if (AText.isEmpty()) {
    AResult = MinDateTime;
    return true;
  }
  // Qt::ISODate accepts YYYY-MM-DD, the form NotADate names.
  const QDate date = QDate::fromString(AText, Qt::ISODate);
  if (!date.isValid()) {
    AErr << "nwmhost export: " << HostText("NotADate").arg(AText) << '\n';
    return false;
  }
  // The date's whole-day value plus 0.99999999 of a day, a fraction of a millisecond short of the
  // next midnight. An end bound on day D therefore still covers times late on D.
  AResult = EncodeDate(date.year(), date.month(), date.day()) + (AEnd ? 0.99999999 : 0.0);
  return true;
}

// Returns 2 for a wrong person or date, as a usage error. Returns 1 when no module writes
// statements or the module reports a failure. Returns 0 after writing.
int ExportStatement(THostSession& ASession, const TExportArgs& AArgs, QTextStream& AOut, QTextStream& AErr)
{
  bool ok = false;
  // toLongLong fails on any non-numeric text. Together with the check below, only a positive whole
  // number passes, so "0", "-5" and "abc" all give ExportStatementPerson.
  const qint64 person = AArgs.Statement.toLongLong(&ok);
  TDateTime from = MinDateTime, to = MinDateTime;
  if (!ok || person <= 0) {
    AErr << "nwmhost export: " << HostText("ExportStatementPerson") << '\n';
    return 2;
  }
  // --from is taken at the start of its day and --to at the end of its day. A missing bound stays
  // MinDateTime.
  if (!ReadDate(AArgs.From, false, from, AErr) || !ReadDate(AArgs.To, true, to, AErr))
    return 2;
  void* found = nullptr;
  // A false result means no loaded module answers the statement interface.
  if (!ASession.Main().GetPluginInterface(INWMStatementExport::IID, &found)) {
    AErr << "nwmhost export: " << HostText("NoStatementModule") << '\n';
    return 1;
  }
  IntfPtr<INWMStatementExport> statements = IntfPtr<INWMStatementExport>::adopt(static_cast<INWMStatementExport*>(found));
  QString error;
  // qvxml selects sfCommissionsQVXML. Every other value reaching here is cfxb, because ReadArgs
  // rejects the rest, and it selects sfFinanceXMLExport.
  if (!statements->ExportStatement(person, from, to, AArgs.Format == u"qvxml" ? sfCommissionsQVXML : sfFinanceXMLExport,
                                   AArgs.Out, error)) {
    AErr << "nwmhost export: " << error << '\n';
    return 1;
  }
  AOut << HostText("ExportStatementWritten").arg(QString::number(person), AArgs.Out) << '\n';
  return 0;
}

// Parses the arguments, starts an unattended session, and then runs either the statement export or
// the parts export through the data import plugin.
int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr)
{
  TExportArgs args;
  if (!ReadArgs(AArgs, args, AErr))
    return 2;
  THostSession session(UnattendedOptions());
  // A failed start does not stop the export. It only turns a successful status into 1 at the end.
  bool started = StartSession(session, AErr);
  // Flushes load and start errors so they appear before the command's own messages.
  AErr.flush();
  int status = 0;
  if (!args.Statement.isEmpty()) {
    status = ExportStatement(session, args, AOut, AErr);
  } else {
    // Only the parts export checks the data import's export right here. A missing right returns 1
    // at once, before the status adjustment at the end.
    if (!TUserRights::Held(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight)) {
      AErr << "nwmhost export: " << TUserRights::MissingText(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ExportRight) << '\n';
      return 1;
    }
    QVariantMap variables;
    // The id list reaches the plugin as the {EXPORTDBIDLIST} variable. ReadArgs has already
    // ensured there is exactly one part in that case.
    if (args.HasIds)
      variables.insert(QStringLiteral("{EXPORTDBIDLIST}"), args.Ids);
    TDataImportPlugin plugin;
    QString error;
    bool ok = false;
    // Without --definition the named parts are exported directly. Otherwise the definition (a file
    // or a GUID) drives the export of the same parts.
    if (args.Definition.isEmpty())
      ok = plugin.ExportQVXML(args.Out, args.Parts, error, variables);
    else
      ok = plugin.ExportQVXMLByDefinition(args.Definition, 0, args.Out, args.Parts, error, variables);
    if (!ok) {
      AErr << "nwmhost export: " << (error.isEmpty() ? HostText("Cancelled") : error) << '\n';
      // A failure with no error text counts as a cancel and gives status 2. A failure with a
      // message gives 1.
      return error.isEmpty() ? 2 : 1;
    }
    AOut << HostText("ExportWritten").arg(args.Parts.join(QStringLiteral(", ")), args.Out) << '\n';
  }
  // Example: the export succeeds (status 0) but a module failed to start, so the result is 1. A
  // nonzero status is returned unchanged.
  return status == 0 && !started ? 1 : status;
}

// Its constructor appends "export" to the command table during static initialization, so the
// command is available as soon as this file is linked in.
const THostCommandRegistration registration{
    {"export", "export parts as a QVXML document (--part), or a partner's account statement (--statement)", &Run}};

}  // namespace
