// nwmhost statements persons|contracts (--month YYYY-MM | --from DATE --to DATE) [--group partners|dealers|company]
// [--product-type ID|--all-products] [--template NAME] [--summary] [--deliver [--summary-file FILE]] --out DIR: the
// account statements of the calculation-run form's statement tab, unattended: every due statement of the period
// written below DIR, or with --deliver handed to its recipient through the CRM delivery into the outbox DIR.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/calc/INWMStatementRunControl.h"
#include "host/framework/HostMainInterface.h"

#include <QDate>

namespace {

const char* const Usage =
    "nwmhost statements: usage: nwmhost statements persons|contracts (--month YYYY-MM | --from DATE --to DATE)\n"
    "                           [--group partners|dealers|company] [--product-type ID|--all-products]\n"
    "                           [--template NAME] [--summary] [--deliver [--summary-file FILE]] --out DIR\n";

// Returns false with AWrong left empty for plain syntax errors, so the caller prints only the
// usage; it sets AWrong when a value or a combination of options is wrong.
bool ReadArgs(const QStringList& AArgs, TStatementRunRequest& ARequest, QString& ASummaryFile, QString& AWrong) {
  // The kind must come first; nothing is accepted before it.
  if (AArgs.isEmpty() || (AArgs[0] != u"persons" && AArgs[0] != u"contracts"))
    return false;
  ARequest.Kind = AArgs[0] == u"persons" ? TStatementRunRequest::srkPersons : TStatementRunRequest::srkContracts;
  // These flags let --month, --from, --to, --group and --product-type appear once each; a repeat
  // falls through to the final else and fails the parse. --template, --summary-file and --out may
  // repeat, and the last one wins.
  bool month = false, from = false, to = false, group = false, type = false;
  for (int i = 1; i < AArgs.size(); ++i) {
    const QString& option = AArgs[i];
    // Only the three switches above take no value, so any other option given as the last argument
    // fails.
    const bool hasValue = i + 1 < AArgs.size();
    if (option == u"--summary") {
      ARequest.Summary = true;
      continue;
    }
    if (option == u"--all-products") {
      ARequest.AllProducts = true;
      continue;
    }
    if (option == u"--deliver") {
      ARequest.Deliver = true;
      continue;
    }
    if (!hasValue)
      return false;
    // Pre-incrementing consumes the value, so the loop does not read it again as an option.
    const QString value = AArgs[++i];
    if (option == u"--month" && !month) {
      // "--month 2024-03" is read as "2024-03-01"; a value such as "2024-13" gives an invalid date
      // and an error naming the value.
      const QDate first = QDate::fromString(value + QStringLiteral("-01"), Qt::ISODate);
      if (!first.isValid()) {
        AWrong = QStringLiteral("--month: ") + HostText("NotAMonth").arg(value);
        return false;
      }
      ARequest.Periodic = month = true;
      ARequest.Year = first.year();
      ARequest.Month = first.month();
    } else if ((option == u"--from" && !from) || (option == u"--to" && !to)) {
      const QDate date = QDate::fromString(value, Qt::ISODate);
      if (!date.isValid()) {
        AWrong = option + QStringLiteral(": ") + HostText("NotADate").arg(value);
        return false;
      }
      (option == u"--from" ? ARequest.From : ARequest.To) = date;
      (option == u"--from" ? from : to) = true;
    } else if (option == u"--group" && !group) {
      const QStringList groups = {QStringLiteral("partners"), QStringLiteral("dealers"), QStringLiteral("company")};
      // indexOf gives 0, 1 or 2 for partners, dealers and company, and -1 for any other word.
      ARequest.PersonGroup = int(groups.indexOf(value));
      if (ARequest.PersonGroup < 0) {
        AWrong = QStringLiteral("--group: ") + HostText("StatementsGroup").arg(value);
        return false;
      }
      group = true;
    } else if (option == u"--product-type" && !type) {
      bool ok = false;
      ARequest.ProductTypeID = value.toLongLong(&ok);
      // A non-numeric value leaves ok false; zero and negative IDs are refused as well.
      if (!ok || ARequest.ProductTypeID <= 0) {
        AWrong = QStringLiteral("--product-type: ") + HostText("StatementsProductType").arg(value);
        return false;
      }
      type = true;
    } else if (option == u"--template") {
      ARequest.TemplateName = value;
    } else if (option == u"--summary-file") {
      ASummaryFile = value;
    } else if (option == u"--out") {
      ARequest.Folder = value;
    } else {
      return false;
    }
  }
  // Exactly one period form is allowed: --month alone, or --from together with --to. For example,
  // --month with --from gives true == true and fails, --from without --to fails on from != to, and
  // neither form fails on false == false. --out is always required.
  if (month == (from || to) || from != to || ARequest.Folder.isEmpty())
    return false;
  ARequest.Periodic = month;
  const bool persons = ARequest.Kind == TStatementRunRequest::srkPersons;
  if (persons && (type || ARequest.AllProducts)) {
    AWrong = HostText("StatementsContractOptions");
    return false;
  }
  if (!persons && (group || ARequest.Summary)) {
    AWrong = HostText("StatementsPersonOptions");
    return false;
  }
  // A summary file is only accepted when the run both delivers and writes a summary.
  if (!ASummaryFile.isEmpty() && !(ARequest.Deliver && ARequest.Summary)) {
    AWrong = HostText("StatementsSummaryFile");
    return false;
  }
  if (type && ARequest.AllProducts) {
    AWrong = HostText("StatementsProductTypeOrAll");
    return false;
  }
  return true;
}

// Exits with 2 for wrong arguments, and with 1 for a refusal, a failed run or a missing module.
int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  TStatementRunRequest request;
  QString wrong, summaryFile;
  if (!ReadArgs(AArgs, request, summaryFile, wrong)) {
    if (!wrong.isEmpty())
      AErr << "nwmhost statements: " << wrong << '\n';
    AErr << Usage;
    return 2;
  }
  // Errors from loading and starting modules are printed but do not stop the run; they only set
  // started, which turns a successful run's exit code into 1.
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  bool started = PrintErrors(session.LoadModules(), AErr);
  session.OpenDatabase(false);
  started = PrintErrors(session.StartModules(), AErr) && started;
  void* found = nullptr;
  if (!session.Main().GetPluginInterface(INWMStatementRunControl::IID, &found)) {
    AErr << "nwmhost statements: " << HostText("NoStatementModule") << '\n';
    return 1;
  }
  RenderDeliveriesWithReportingModule(session.Database());
  // The lambda copies the --summary-file path and answers false when none was given.
  request.ChooseSummaryFile = [summaryFile](QString& AFileName) {
    AFileName = summaryFile;
    return !summaryFile.isEmpty();
  };
  IntfPtr<INWMStatementRunControl> control = IntfPtr<INWMStatementRunControl>::adopt(static_cast<INWMStatementRunControl*>(found));
  const TStatementRunResult result = control->RunStatements(request);
  // A refusal ends the command before any log line is printed.
  if (!result.Refusal.isEmpty()) {
    AErr << "nwmhost statements: " << result.Refusal << '\n';
    return 1;
  }
  // The log is printed even for a failed run, before its error.
  for (const QString& line : result.Log)
    AOut << line << '\n';
  if (!result.Success) {
    AErr << "nwmhost statements: " << result.Error << '\n';
    return 1;
  }
  // With --deliver the line gives the delivered and skipped counts; otherwise it gives the number
  // of files written, with its own text for exactly one file.
  if (request.Deliver)
    AOut << HostText("StatementsDelivered").arg(QString::number(result.Delivered), QString::number(result.Skipped), request.Folder);
  else
    AOut << HostText(result.Files.size() == 1 ? "StatementsWrittenOne" : "StatementsWritten").arg(QString::number(result.Files.size()), request.Folder);
  // The summary file is appended to the same output line.
  if (!result.SummaryFile.isEmpty())
    AOut << ", " << HostText("StatementsSummary").arg(result.SummaryFile);
  AOut << '\n';
  return started ? 0 : 1;
}

const THostCommandRegistration registration{
    {"statements", "writes the due account statements of a month or period into a folder (persons|contracts --month YYYY-MM --out DIR)",
     &Run}};

}  // namespace
