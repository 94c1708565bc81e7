// nwmhost [global options] COMMAND [arguments]
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/data/DbUrl.h"
#include "host/framework/CVBLang.h"
#include "host/framework/LanguageTable.h"
#include "host/framework/UserFormats.h"
#include "host/qvxml/ConsolePreProcessorHost.h"

#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/OwnerFiles.h"
#include "host/rtl/TextCheck.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>

#include <unistd.h>

#include <algorithm>
#include <memory>
#include <optional>

namespace {

// Standard error, where messages go: what they quote from outside (file names, names and values read from
// files, a request's path) may hold control characters, which are written as escapes instead of acting on
// the terminal. Tab, line feed and carriage return (the progress line) pass.
class TMessageOutput : public QIODevice {
public:
  TMessageOutput() {
    FFile.open(stderr, QIODevice::WriteOnly | QIODevice::Unbuffered, QFileDevice::DontCloseHandle);
    open(QIODevice::WriteOnly | QIODevice::Unbuffered);
  }

protected:
  qint64 readData(char*, qint64) override { return -1; }
  qint64 writeData(const char* AData, qint64 ASize) override {
    FFile.write(EscapeControlCharacters(QString::fromUtf8(AData, ASize)).toUtf8());
    return ASize;
  }

private:
  QFile FFile;
};

const char* const Usage =
    "usage: nwmhost [--db URL] [--module FILE]... [--no-default-modules] [--language CODE] [--formats LOCALE]\n"
    "               [--user LOGIN] [--today DATE] COMMAND [ARGUMENTS]\n"
    "       nwmhost help [COMMAND]\n"
    "  --db URL               sqlite:FILE, sqlite::memory: or postgresql://USER@HOST:PORT/DB[?host=SOCKETDIR&port=PORT]\n"
    "                         (default: nwm.sqlite in the user's data folder)\n"
    "  --module FILE          load this module library too (NWM_MODULES: more, separated by ':')\n"
    "  --no-default-modules   load only the modules named by --module and NWM_MODULES\n"
    "  --language CODE        de, en, fr or it for this run (default: the process locale's, else English)\n"
    "  --formats LOCALE       number and date formats (de, en, de_CH, ...; default: the setting HOST/FORMATS,\n"
    "                         else LC_NUMERIC and LC_TIME)\n"
    "  --user LOGIN           log in as LOGIN (default: the operating system's user)\n"
    "  --today DATE           the host clock stands still at DATE (YYYY-MM-DD[ HH:MM:SS]) for this run\n"
    "  -h, --help             this help\n"
    "  --version              the program's version\n";

void PrintUsage(QTextStream& AOut) {
  AOut << Usage << "commands (nwmhost help COMMAND shows a command's arguments):\n";
  for (const THostCommand& command : HostCommands())
    AOut << "  " << QString::fromLatin1(command.Name).leftJustified(22) << ' ' << command.Summary << '\n';
}

// "help COMMAND": the command's summary and arguments.
int PrintCommandUsage(const QString& AName, QTextStream& AOut, QTextStream& AErr) {
  const THostCommand* command = FindHostCommand(AName);
  if (!command) {
    AErr << "nwmhost: " << HostText("UnknownCommand").arg(AName) << '\n';
    return 2;
  }
  AOut << "nwmhost " << AName << ": " << command->Summary << '\n';
  const QStringList forms = HostCommandUsage(AName).split(u'\n', Qt::SkipEmptyParts);
  if (forms.isEmpty()) AOut << "usage: nwmhost " << AName << '\n';
  for (qsizetype i = 0; i < forms.size(); ++i)
    AOut << (i == 0 ? "usage: " : "       ") << (forms[i].startsWith(u' ') ? QString() : "nwmhost " + AName + u' ') << forms[i] << '\n';
  return 0;
}

// Reads the global options into HostCommandOptions(); answers the rest (command and its arguments). A wrong
// option raises EUsage.
QStringList ReadGlobalOptions(QStringList AArgs) {
  THostOptions& options = HostCommandOptions();
  bool defaults = true;
  QStringList extra = qEnvironmentVariable("NWM_MODULES").split(u':', Qt::SkipEmptyParts);
  while (!AArgs.isEmpty() && AArgs.first().startsWith(u'-')) {
    const QString option = AArgs.takeFirst();
    if (option == u"--help" || option == u"-h") {
      AArgs = QStringList{QStringLiteral("help")};
      break;
    }
    if (option == u"--version") {
      AArgs = QStringList{option};
      break;
    }
    if (option == u"--no-default-modules") {
      defaults = false;
      continue;
    }
    if (AArgs.isEmpty()) throw EUsage(HostText("OptionNeedsValue").arg(option));
    const QString value = AArgs.takeFirst();
    if (option == u"--db") {
      try {
        TDbUrl::Parse(value);
      } catch (const Exception& e) {
        throw EUsage(e.Message());
      }
      options.DatabaseUrl = value;
    } else if (option == u"--module")
      extra.append(value);
    else if (option == u"--language") {
      if (!TLanguageTable::Languages.contains(value))
        throw EUsage(QStringLiteral("--language: ") + HostText("UnknownLanguage").arg(value));
      options.Language = value;
      // Messages before and after the session (which sets the language for its life) follow it too.
      TCVBLang::SetFallbackLanguage(value);
    } else if (option == u"--formats") {
      if (!TUserFormats::IsLocaleName(value))
        throw EUsage(QStringLiteral("--formats: ") + HostText("UnknownLocale").arg(value));
      options.Formats = value;
    } else if (option == u"--user")
      options.UserLogin = value;
    else if (option == u"--today") {
      bool ok = false;
      const TDateTime today = SqlTextToDateTime(value, &ok);
      if (!ok) throw EUsage(QStringLiteral("--today: ") + HostText("NotADate").arg(value));
      HostClock::setFixed(today);
    }
    else
      throw EUsage(HostText("UnknownOption").arg(option));
  }
  // The server deliverables installed beside the program, then those named.
  if (defaults) options.Modules = THostSession::InstalledModules({"PertrixServer", "CalvaneServer"});
  // init also sets up the tables of the client's own modules installed beside them (unless named), so that
  // the client's first start finds the database current and needs no upgrade (none runs while a run goes on).
  if (defaults && AArgs.value(0) == u"init")
    for (const QString& module : THostSession::InstalledModules({"Forexa", "Pecuma"}))
      if (std::none_of(extra.begin(), extra.end(),
                       [&](const QString& ANamed) { return QFileInfo(ANamed).fileName() == QFileInfo(module).fileName(); }))
        options.Modules.append(module);
  options.Modules += extra;
  return AArgs;
}

// The command named on the command line, skipping the global options and their values.
QString CommandName(int argc, char* argv[]) {
  for (int i = 1; i < argc; ++i) {
    const QString arg = QString::fromLocal8Bit(argv[i]);
    if (arg == u"--no-default-modules") continue;
    if (arg == u"--help" || arg == u"-h" || arg == u"--version") return {};
    if (arg.startsWith(QStringLiteral("--"))) {
      ++i;
      continue;
    }
    return arg;
  }
  return {};
}

// Only the commands that render draw with QtGui; they choose the offscreen platform themselves, so they
// run on machines without a display. Every other command keeps a core application.
std::unique_ptr<QCoreApplication> CreateApplication(int& argc, char* argv[]) {
  const QString command = CommandName(argc, argv);
  if (command == u"report" || command == u"deliver" || command == u"statements") {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qEnvironmentVariableIsEmpty("XDG_RUNTIME_DIR")) {
      // The platform wants a private runtime folder; without one it warns on every run.
      const QString runtime = QDir::temp().filePath(QStringLiteral("nwm-runtime-%1").arg(getuid()));
      QDir().mkpath(runtime);
      QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
      qputenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit());
    }
    return std::make_unique<QGuiApplication>(argc, argv);
  }
  return std::make_unique<QCoreApplication>(argc, argv);
}

}  // namespace

int main(int argc, char* argv[]) {
  CreateFilesOwnerOnly();  // the database, its folder, outputs and logs hold the organisation's data
  const std::unique_ptr<QCoreApplication> application = CreateApplication(argc, argv);
  QCoreApplication& app = *application;
  QCoreApplication::setApplicationName(QStringLiteral("nwm"));
  QTextStream out(stdout);
  TMessageOutput messages;
  QTextStream err(&messages);
  // Without --language and the installation's setting, texts follow the process locale.
  TCVBLang::SetFallbackLanguage(TCVBLang::ProcessLanguage());
  try {
    const QStringList args = ReadGlobalOptions(app.arguments().mid(1));
    if (args.isEmpty()) {
      PrintUsage(err);
      return 2;
    }
    if (args.first() == u"--version") {
      out << "nwmhost " << NWM_VERSION << '\n';
      return 0;
    }
    if (args.first() == u"help" || args.first() == u"--help" || args.first() == u"-h") {
      if (args.size() > 2) throw EUsage(HostText("HelpTakesOne"));
      if (args.size() == 2) return PrintCommandUsage(args[1], out, err);
      PrintUsage(out);
      return 0;
    }
    const THostCommand* command = FindHostCommand(args.first());
    if (!command) {
      err << "nwmhost: " << HostText("UnknownCommand").arg(args.first()) << '\n';
      PrintUsage(err);
      return 2;
    }
    const QStringList arguments = args.mid(1);
    if (arguments.size() == 1 && (arguments[0] == u"--help" || arguments[0] == u"-h"))
      return PrintCommandUsage(args.first(), out, err);
    // Ctrl-C cancels an import or a pre-processing run from here on, also while the modules load: the run
    // then says "cancelled" and stores nothing.
    std::optional<TConsolePreProcessorHost::TInterruptGuard> interrupts;
    if (args.first() == u"preprocess" || args.first() == u"import")
      interrupts.emplace();
    return command->Run(arguments, out, err);
  } catch (const EUsage& e) {
    err << "nwmhost: " << e.Message() << "\n(" << HostText("UsageHint") << ")\n";
    return 2;
  } catch (const Exception& e) {
    err << "nwmhost: " << e.Message() << '\n';
  } catch (const std::exception& e) {
    err << "nwmhost: " << e.what() << '\n';
  }
  return 1;
}
