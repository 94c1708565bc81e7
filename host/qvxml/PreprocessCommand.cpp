/*
 * Parses the preprocess command's options and runs the pre-processor through TQVXMLDataImportRun
 * with a console host. It then delivers the document either to a temporary file committed over
 * --out or to AOut. The output file is opened before the run, so a bad --out fails before the
 * library is loaded. A cancel is checked both when the run fails and after it succeeds, and in
 * both cases nothing is committed.
 */
#include "host/qvxml/PreprocessCommand.h"

#include "host/qvxml/ConsolePreProcessorHost.h"
#include "host/qvxml/QVXMLDataImportRun.h"
#include "host/rtl/OwnerFiles.h"

#include <QCommandLineParser>
#include <QFileInfo>
#include <QIODevice>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

// Exit 0 is success, 1 is any failure, and 2 is a cancel.
constexpr int ExitFailure = 1;
constexpr int ExitCancelled = 2;

// Returning the code lets each caller end with a single `return Fail(...)`.
int Fail(QIODevice& AErr, const QString& AText)
{
  AErr.write((AText + QLatin1Char('\n')).toUtf8());
  return ExitFailure;
}

// Fills ARequest from the arguments; false with AError for a usage fault.
bool ParseArguments(const QStringList& AArgs, TQVXMLDataImportRequest& ARequest, QString& AOutFile,
                    bool& AAcceptPreview, QString& AError)
{
  QCommandLineParser parser;
  // Only function and preview have defaults, so qip and config must be checked for emptiness
  // below.
  parser.addOptions({{QStringLiteral("qip"), QString(), QStringLiteral("file")},
                     {QStringLiteral("config"), QString(), QStringLiteral("ini")},
                     {QStringLiteral("function"), QString(), QStringLiteral("import|export"), QStringLiteral("import")},
                     {QStringLiteral("out"), QString(), QStringLiteral("file")},
                     {QStringLiteral("preview"), QString(), QStringLiteral("accept|refuse"), QStringLiteral("accept")}});
  parser.addPositionalArgument(QStringLiteral("input"), QString());
  // QCommandLineParser::parse treats the first element as the program name, so a placeholder is
  // put in front of AArgs.
  if (!parser.parse(QStringList{QStringLiteral("preprocess")} + AArgs)) {
    AError = parser.errorText();
    return false;
  }
  ARequest.LibraryFileName = parser.value(QStringLiteral("qip"));
  ARequest.Config = parser.value(QStringLiteral("config"));
  if (ARequest.LibraryFileName.isEmpty() || ARequest.Config.isEmpty()) {
    AError = QStringLiteral("--qip and --config are required");
    return false;
  }
  const QString function = parser.value(QStringLiteral("function"));
  if (function != QLatin1String("import") && function != QLatin1String("export")) {
    AError = QStringLiteral("--function is import or export, not '%1'").arg(function);
    return false;
  }
  // "export" selects xpfExportToTables.
  ARequest.Function = function == QLatin1String("import") ? xpfImport : xpfExportToTables;
  const QString preview = parser.value(QStringLiteral("preview"));
  if (preview != QLatin1String("accept") && preview != QLatin1String("refuse")) {
    AError = QStringLiteral("--preview is accept or refuse, not '%1'").arg(preview);
    return false;
  }
  AAcceptPreview = preview == QLatin1String("accept");
  AOutFile = parser.value(QStringLiteral("out"));
  // No positional input leaves InputFiles empty, and the run then passes empty input to Execute.
  ARequest.InputFiles = parser.positionalArguments();
  return true;
}

// The document is written as it is made into a new owner-only file beside AOutFile, which replaces
// AOutFile once the run has succeeded; a failed or cancelled run removes it and leaves AOutFile as it was.
class TOutputFile {
public:
  // The template keeps the temporary file in the target's own directory, so that rename() does not
  // cross file systems. For example, "out.xml" becomes "/abs/dir/out.xml.XXXXXX", and
  // QTemporaryFile fills in the X's.
  explicit TOutputFile(const QString& AOutFile)
    : FOutFile(AOutFile), FFile(QFileInfo(AOutFile).absoluteFilePath() + QStringLiteral(".XXXXXX"))
  {
  }
  bool Open(QString& AError)
  {
    // A symbolic link at --out is refused before any temporary file is created.
    if (IsSymbolicLink(FOutFile)) {
      AError = QStringLiteral("Cannot write the document to '%1': it is a symbolic link").arg(FOutFile);
      return false;
    }
    if (FFile.open())
      return true;
    AError = QStringLiteral("Cannot write the document to '%1': %2").arg(FOutFile, FFile.errorString());
    return false;
  }
  QIODevice* Device() { return &FFile; }
  bool Commit(QString& AError)
  {
    // A flush error is kept, but the file is still closed, and then the rename is skipped.
    QString error;
    if (!FFile.flush())
      error = FFile.errorString();
    FFile.close();
    // rename() replaces an existing file in one step, where QFile::rename refuses to.
    if (error.isEmpty() &&
        ::rename(QFile::encodeName(FFile.fileName()).constData(), QFile::encodeName(FOutFile).constData()) != 0)
      error = QString::fromLocal8Bit(std::strerror(errno));
    if (error.isEmpty()) {
      // Auto-removal stays on for every failure, so the temporary file is deleted when this object
      // is destroyed, and the old --out is left as it was.
      FFile.setAutoRemove(false);
      return true;
    }
    AError = QStringLiteral("Cannot write the document to '%1': %2").arg(FOutFile, error);
    return false;
  }

private:
  QString FOutFile;
  QTemporaryFile FFile;
};

}  // namespace

int RunPreprocessCommand(const QStringList& AArgs, IMainInterface* AMainInterface, QIODevice& AOut, QIODevice& AErr,
                         bool AErrIsTerminal, IQVXMLPartHandlerContainer* AContainer)
{
  TQVXMLDataImportRequest request;
  QString outFile;
  // ParseArguments overwrites this whenever it succeeds.
  bool acceptPreview = true;
  QString error;
  if (!ParseArguments(AArgs, request, outFile, acceptPreview, error))
    return Fail(AErr, QStringLiteral("preprocess: ") + error);

  // The guard lives until the function returns, covering the output setup, the run and the commit.
  const TConsolePreProcessorHost::TInterruptGuard interruptGuard;
  // Progress goes to AErr only when it is a terminal. Otherwise the host gets nullptr.
  IntfPtr<IXMLPreProcessorHost> host(NewInterfaced<TConsolePreProcessorHost>(acceptPreview, AErrIsTerminal ? &AErr : nullptr));
  TQVXMLDataImportRun run(AMainInterface, host.get(), AContainer, nullptr);
  // The optional means no temporary file exists at all when the document goes to AOut.
  std::optional<TOutputFile> output;
  if (!outFile.isEmpty()) {
    output.emplace(outFile);
    if (!output->Open(error))
      return Fail(AErr, error);
  }
  // Ctrl-C cancels whenever it comes until the document is handed on: seen by the pre-processor at its
  // next step, or here after a run it interrupted in a way of its own (a read), or after its last step.
  const auto cancelled = [&] {
    AErr.write("cancelled\n");
    return ExitCancelled;
  };
  // Without an output device, the run keeps the document in Result().Document for the AOut branch
  // below.
  if (!run.Preprocess(request, output ? output->Device() : nullptr)) {
    const TQVXMLDataImportResult& result = run.Result();
    // A cancel counts whether the pre-processor reported it or only Ctrl-C was seen, for example a
    // read that failed because of the interrupt.
    if (result.Cancelled || TConsolePreProcessorHost::Interrupted())
      return cancelled();
    return Fail(AErr, (result.IsUserMessage ? QStringLiteral("user message: ") : QString()) + result.ErrorText);
  }
  // Even a successful run is discarded after Ctrl-C, and the temporary file is removed with
  // `output`.
  if (TConsolePreProcessorHost::Interrupted())
    return cancelled();
  if (output)
    return output->Commit(error) ? 0 : Fail(AErr, error);
  const QByteArray& document = run.Result().Document;
  // A short write to AOut counts as a failure even when the run itself succeeded.
  if (AOut.write(document) != document.size())
    return Fail(AErr, QStringLiteral("Cannot write the document to standard output: %1").arg(AOut.errorString()));
  return 0;
}
