#pragma once
// The table of nwmhost's subcommands. A command registers itself from its own source file:
//   static const THostCommandRegistration registration{{"name", "summary", &Run}};
// Run answers the exit status; it gets the arguments after the command's name. Global options (--db,
// --module, ...) are read before and reach commands through HostCommandOptions().
#include "host/framework/HostSession.h"
#include "host/rtl/Exceptions.h"

#include <QStringList>
#include <QTextStream>

struct THostCommand {
  const char* Name;
  const char* Summary;
  int (*Run)(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr);
};

struct THostCommandRegistration {
  explicit THostCommandRegistration(const THostCommand& ACommand);
};

// A wrong command line: nwmhost prints the message and ends with exit status 2.
class EUsage : public Exception {
public:
  using Exception::Exception;
};

// Every registered command, by name.
QList<THostCommand> HostCommands();
const THostCommand* FindHostCommand(const QString& AName);
// The command's arguments as "help COMMAND" prints them (after "nwmhost NAME "); empty when it takes none.
QString HostCommandUsage(const QString& AName);

// The options given before the command (database, modules, language, user).
THostOptions& HostCommandOptions();
// Those options for a command that runs unattended (no maintenance, no setup).
THostOptions UnattendedOptions();
// Loads the modules, opens the database (creating nothing) and starts the modules, printing what failed;
// answers whether everything loaded and started.
bool StartSession(THostSession& ASession, QTextStream& AErr);
