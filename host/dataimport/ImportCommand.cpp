/*
 * Runs the import command line. ParseArguments fills a job, starting from a definition when one is
 * named, and the later options override its pre-processor, config, switches and inputs.
 * RunImportCommand runs the job with a console pre-processor host, printing counts and notes to
 * AOut and each warning to AErr as it arrives. It then maps the outcome to exit status 0, 1 or 2.
 */
#include "host/dataimport/ImportCommand.h"
#include "host/dataimport/DataImportSummary.h"

#include "host/dataimport/DataImport.h"
#include "host/dataimport/DataImportDefinition.h"
#include "host/qvxml/ConsolePreProcessorHost.h"
#include "host/rtl/Exceptions.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QIODevice>

namespace {

constexpr int ExitFailure = 1;
constexpr int ExitUsage = 2;

void WriteLine(QIODevice& ADevice, const QString& AText) { ADevice.write((AText + QLatin1Char('\n')).toUtf8()); }

// The command's own errors carry its name, as every nwmhost command's do.
void WriteError(QIODevice& ADevice, const QString& AText) { WriteLine(ADevice, QStringLiteral("nwmhost import: ") + AText); }

// A switch that is not given leaves AValue unset, so the job keeps the definition's own choice.
// Only the words on and off are accepted.
bool ReadSwitch(const QCommandLineParser& AParser, const QString& AName, std::optional<bool>& AValue, QString& AError)
{
  if (!AParser.isSet(AName))
    return true;
  const QString value = AParser.value(AName);
  if (value != QLatin1String("on") && value != QLatin1String("off")) {
    AError = DataImportText("SwitchOnOff").arg(AName, value);
    return false;
  }
  AValue = value == QLatin1String("on");
  return true;
}

bool ParseArguments(const QStringList& AArgs, TDataImportJob& AJob, QString& AError)
{
  QCommandLineParser parser;
  parser.addOptions({{QStringLiteral("definition"), QString(), QStringLiteral("file|guid")},
                     {QStringLiteral("qip"), QString(), QStringLiteral("file")},
                     {QStringLiteral("config"), QString(), QStringLiteral("ini")},
                     {QStringLiteral("update-check"), QString(), QStringLiteral("on|off")},
                     {QStringLiteral("modify-existing"), QString(), QStringLiteral("on|off")}});
  parser.addPositionalArgument(QStringLiteral("input"), QString());
  // The parser treats the first entry as the program name, so a placeholder is put before the
  // arguments.
  if (!parser.parse(QStringList{QStringLiteral("import")} + AArgs)) {
    AError = parser.errorText();
    return false;
  }
  if (parser.isSet(QStringLiteral("definition"))) {
    const QString definition = parser.value(QStringLiteral("definition"));
    try {
      // A value naming an existing file is loaded from that file; anything else is looked up as an
      // identifier. A load or lookup that raises becomes a usage error.
      AJob = TDataImportJob::FromDefinition(QFileInfo(definition).isFile() ? TDataImportDefinition::Load(definition)
                                                                            : TDataImportDefinition::Find(definition));
    } catch (const Exception& e) {
      AError = e.Message();
      return false;
    }
  }
  if (parser.isSet(QStringLiteral("qip")))
    AJob.PreProcessor = parser.value(QStringLiteral("qip"));
  if (parser.isSet(QStringLiteral("config")))
    AJob.Config = parser.value(QStringLiteral("config"));
  // The pre-processor and the config must come as a pair, whether from the definition or from the
  // command line.
  if (!AJob.PreProcessor.isEmpty() && AJob.Config.isEmpty()) {
    AError = DataImportText("QipNeedsConfig");
    return false;
  }
  if (AJob.PreProcessor.isEmpty() && !AJob.Config.isEmpty()) {
    AError = DataImportText("ConfigNeedsQip");
    return false;
  }
  if (!ReadSwitch(parser, QStringLiteral("update-check"), AJob.Options.UpdateCheck, AError) ||
      !ReadSwitch(parser, QStringLiteral("modify-existing"), AJob.Options.ModifyExisting, AError))
    return false;
  // Positional inputs replace the definition's inputs rather than add to them.
  if (!parser.positionalArguments().isEmpty())
    AJob.Inputs = parser.positionalArguments();
  // Without a pre-processor there must be input files; with one, the inputs may be empty.
  if (AJob.PreProcessor.isEmpty() && AJob.Inputs.isEmpty()) {
    AError = DataImportText("NoInput");
    return false;
  }
  return true;
}

}  // namespace

int RunImportCommand(const QStringList& AArgs, TDatabase& ADatabase, IMainInterface* AMainInterface, QIODevice& AOut,
                     QIODevice& AErr, bool AErrIsTerminal)
{
  TDataImportJob job;
  QString error;
  if (!ParseArguments(AArgs, job, error)) {
    WriteError(AErr, error);
    return ExitUsage;
  }
  // The guard is held for the whole run. An interrupt seen before the import starts cancels it
  // with the usage status.
  const TConsolePreProcessorHost::TInterruptGuard interruptGuard;
  if (TConsolePreProcessorHost::Interrupted()) {  // while the program started
    WriteError(AErr, DataImportText("Cancelled"));
    return ExitUsage;
  }
  // The host gets the error device only when that device is a terminal.
  IntfPtr<IXMLPreProcessorHost> host(NewInterfaced<TConsolePreProcessorHost>(true, AErrIsTerminal ? &AErr : nullptr));
  const TDataImportOutcome outcome =
    TDataImport::Run(ADatabase, AMainInterface, host.get(), job, [&](const QString& ALine) { WriteLine(AErr, ALine); });
  for (const QString& line : TDataImport::CountLines(outcome))
    WriteLine(AOut, line);
  for (const QString& line : outcome.Notes)
    WriteLine(AOut, line);
  // A failure that Ctrl-C caused (a read it interrupted) is the cancel it was.
  if (outcome.Cancelled || (!outcome.Success && TConsolePreProcessorHost::Interrupted())) {
    WriteError(AErr, DataImportText("Cancelled"));
    return ExitUsage;
  }
  if (!outcome.Success) {
    // A failure without a text prints nothing further but still exits with status 1.
    if (!outcome.ErrorText.isEmpty())
      WriteError(AErr, outcome.ErrorText);
    return ExitFailure;
  }
  return 0;
}
