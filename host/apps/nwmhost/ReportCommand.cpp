// nwmhost report --source GUID --template-source ID [--template NAME] [--var N=V]... [--param N=V]... [--action N]
// --out FILE: runs a stored template of a module's report source as the user given with --user sees the rows,
// into a PDF (or a CSV when FILE ends in .csv); --param sets a report parameter of the source's module first.
// nwmhost report import FILE stores a template file.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"

#include "host/reporting/ReportRun.h"

#include "host/data/Database.h"
#include "host/framework/CVBLang.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/TextCheck.h"

namespace {

// Printed for incomplete or unknown options, a missing source, template source or output file, and
// an --action that is not a number.
const char* const Usage =
    "nwmhost report: usage: nwmhost report --source GUID --template-source ID [--template NAME] [--var NAME=VALUE]...\n"
    "                       [--param NAME=VALUE]... [--action N] --out FILE\n"
    "                or     nwmhost report import FILE\n"
    "                or     nwmhost report  (the report sources and their templates)\n";

// The modules are loaded before the database opens and started after it, the same order the report
// run uses.
int Import(const QString& AFile, QTextStream& AOut, QTextStream& AErr) {
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  bool started = PrintErrors(session.LoadModules(), AErr);
  session.OpenDatabase(false);
  // The start and the administrator check share the try block, so a refusal is reported as an
  // import error with exit 1.
  try {
    started = PrintErrors(session.StartModules(), AErr) && started;
    // A template decides what every user's reports and statements show: administrators store them.
    if (const TUserAccess* user = TUserAccess::Current(); !user || !user->IsAdministrator())
      throw Exception(HostText("ReportNotAdministrator").arg(EscapeLineControlCharacters(session.LoginName())));
    // Prints whatever Import returns for the stored file.
    AOut << TReportTemplates::Import(session.Database(), AFile) << '\n';
  } catch (const Exception& e) {
    AErr << "nwmhost report import: " << e.Message() << '\n';
    return 1;
  }
  // Module load or start errors do not stop the import, but they make the exit status 1.
  return started ? 0 : 1;
}

// Without arguments: the report sources the loaded modules offer, their template sources and the active
// templates stored for each (with their language).
int ListSources(QTextStream& AOut, QTextStream& AErr) {
  // Module start problems are printed but the listing goes on; they only set the exit status.
  THostSession session(UnattendedOptions());
  bool started = StartSession(session, AErr);
  const QString language = TCVBLang::ActiveLanguage();
  const QList<TReportingPlugin*> sources = TReportingPlugin::Sources();
  AOut << HostText("ReportSources") << " (nwmhost report --source IDENTIFIER --template-source ID ...): " << sources.size() << '\n';
  for (const TReportingPlugin* source : sources) {
    AOut << "  " << source->Identifier().toString() << "  " << source->Caption(language) << '\n';
    for (const TReportTemplateSource& templateSource : source->TemplateSources()) {
      QStringList templates;
      for (const TReportTemplate& t : TReportTemplates::List(session.Database(), source->Identifier(), templateSource.Number)) {
        // Inactive templates, and templates that do not serve this template source's identifier,
        // are left out; when none remain, ReportNoTemplate is printed.
        if (!t.Active || !TReportTemplates::Serves(t, templateSource.Identifier)) continue;
        // The template's language comes from its design's "language" value; when it is empty only
        // the name is shown.
        const QString templateLanguage = t.Design.value(QLatin1String("language")).toString();
        templates << (templateLanguage.isEmpty() ? t.Name : QStringLiteral("%1 (%2)").arg(t.Name, templateLanguage));
      }
      AOut << "    " << templateSource.Identifier << "  " << templateSource.Number << ' ' << templateSource.ActiveCaption() << ": "
           << (templates.isEmpty() ? HostText("ReportNoTemplate") : templates.join(QStringLiteral(", "))) << '\n';
    }
  }
  return started ? 0 : 1;
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  // No arguments list the sources, and exactly "import FILE" imports; every other argument list is
  // parsed as option pairs, so "import" with more words ends in the usage text.
  if (AArgs.isEmpty()) return ListSources(AOut, AErr);
  if (AArgs.size() == 2 && AArgs[0] == u"import") return Import(AArgs[1], AOut, AErr);
  TReportRequest request;
  QList<QPair<QString, QString>> parameters;  // in the order given
  bool ok = true, haveSource = false, guid = true;
  // Options are read in pairs, and an option without a following value stops parsing with ok
  // false; a repeated --source, --template-source, --template, --out or --action keeps its last
  // value.
  for (int i = 0; ok && i < AArgs.size(); ++i) {
    const QString& option = AArgs[i];
    if (i + 1 >= AArgs.size()) {
      ok = false;
      break;
    }
    // Every option consumes the next argument as its value, so a value may itself start with "--".
    const QString value = AArgs[++i];
    if (option == u"--source") {
      // A malformed GUID only clears guid here; it is reported after the usage check with its own
      // message, and a later --source resets the flag.
      request.Source = TGUID::fromString(value, &guid);
      haveSource = true;
    } else if (option == u"--template-source")
      request.TemplateSource = value;
    else if (option == u"--template")
      request.TemplateName = value;
    else if (option == u"--out")
      request.FileName = value;
    else if (option == u"--action")
      request.Action = value.toInt(&ok);
    else if (option == u"--var" && value.contains(u'=') && !value.startsWith(u'='))
      request.Variables.insert(value.section(u'=', 0, 0), value.section(u'=', 1));
    else if (option == u"--param" && value.contains(u'=') && !value.startsWith(u'='))
      parameters.append({value.section(u'=', 0, 0), value.section(u'=', 1)});
    else
      ok = false;
  }
  // --out is required only while the action is raSaveToFile.
  if (!ok || !haveSource || request.TemplateSource.isEmpty() || (request.Action == raSaveToFile && request.FileName.isEmpty())) {
    AErr << Usage;
    return 2;
  }
  if (!guid) {
    AErr << "nwmhost report: --source: " << HostText("ReportNotASource") << '\n';
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  THostSession session(options);
  bool started = PrintErrors(session.LoadModules(), AErr);
  session.OpenDatabase(false);
  try {
    started = PrintErrors(session.StartModules(), AErr) && started;
    // Parameters are set only after the modules have started, so the source's module is loaded
    // when its parameter handler runs.
    if (!parameters.isEmpty()) {
      TReportingPlugin* source = TReportingPlugin::FindSource(request.Source);
      if (!source) throw Exception(HostText("ReportNoSource").arg(request.Source.toString()));
      // Parameters are applied in the given order, and the first one that fails ends with exit 2
      // before the report runs; the ones before it have already been set.
      for (const auto& [name, value] : parameters) {
        // A handler that fills in error text fails the parameter even when it returns true; one
        // that returns false without a text gets the generic ReportNoParameter message.
        QString error;
        if (!source->OnSetParameter) error = HostText("ReportNoParameters").arg(source->Caption(TCVBLang::ActiveLanguage()));
        else if (!source->OnSetParameter(source, name, value, error) && error.isEmpty())
          error = HostText("ReportNoParameter").arg(source->Caption(TCVBLang::ActiveLanguage()), name);
        if (!error.isEmpty()) {
          AErr << "nwmhost report: --param " << name << ": " << error << '\n';
          return 2;
        }
      }
    }
    // Any Exception from the run, such as an unknown source or template, ends with exit 1.
    const TReportResult result = RunReport(session.Database(), request);
    AOut << HostText("ReportSaved").arg(result.FileName);
    // Without pages only the row count is shown; one page uses the singular text.
    if (result.Pages > 0)
      AOut << " (" << HostText(result.Pages == 1 ? "ReportPage" : "ReportPages").arg(result.Pages) << ", " << HostText("Rows").arg(result.Rows) << ")\n";
    else
      AOut << " (" << HostText("Rows").arg(result.Rows) << ")\n";
    // Each further file the run wrote is listed on its own line.
    for (const QString& file : result.MoreFiles) AOut << HostText("ReportFurtherTable").arg(file) << '\n';
  } catch (const Exception& e) {
    AErr << "nwmhost report: " << e.Message() << '\n';
    return 1;
  }
  // The report is saved, but module load or start errors still make the exit status 1.
  return started ? 0 : 1;
}

const THostCommandRegistration registration{
    {"report", "runs a module's report template into a PDF or CSV file (--source GUID --template-source ID --out FILE); "
               "--param NAME=VALUE sets a report parameter of the source's module; report import FILE stores a template", &Run}};

}  // namespace
