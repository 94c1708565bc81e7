/*
 * Keeps nwmhost's table of subcommands, which THostCommandRegistration objects fill during static
 * initialization, and returns it sorted by name or looks an entry up by name. It also holds the
 * options given before the command and starts a session for commands that need the modules and the
 * database.
 */
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostReport.h"

#include <algorithm>

namespace {
// A function-local static is built on its first call. Registrations running from other files'
// static initializers therefore find it constructed, whatever order the files are initialized in.
QList<THostCommand>& Table() {
  static QList<THostCommand> table;
  return table;
}
}  // namespace

THostCommandRegistration::THostCommandRegistration(const THostCommand& ACommand) { Table().append(ACommand); }

QList<THostCommand> HostCommands() {
  QList<THostCommand> commands = Table();
  // Sorts a copy, so the table itself keeps registration order. qstrcmp compares the names byte by
  // byte.
  std::sort(commands.begin(), commands.end(), [](const THostCommand& A, const THostCommand& B) { return qstrcmp(A.Name, B.Name) < 0; });
  return commands;
}

const THostCommand* FindHostCommand(const QString& AName) {
  for (const THostCommand& command : Table())
    if (AName == QLatin1String(command.Name)) return &command;
  return nullptr;
}

THostOptions& HostCommandOptions() {
  static THostOptions options;
  return options;
}

THostOptions UnattendedOptions() {
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmUnattended, false, false};
  return options;
}

bool StartSession(THostSession& ASession, QTextStream& AErr) {
  bool started = PrintErrors(ASession.LoadModules(), AErr);
  ASession.OpenDatabase(false);
  // Modules are started even after a load error, so every failure gets printed. The result is true
  // only when neither step reported an error.
  return PrintErrors(ASession.StartModules(), AErr) && started;
}
