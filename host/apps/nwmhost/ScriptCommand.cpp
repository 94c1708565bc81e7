// nwmhost script: compiles a script file and runs its main block or one of its functions (host/script).
#include "host/apps/nwmhost/HostCommand.h"
#include "host/script/ScriptCommand.h"

#include "host/framework/UserFormats.h"

namespace {

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  return RunScriptCommand(AArgs, AOut, AErr, TUserFormats::Resolve(HostCommandOptions().Formats, nullptr));
}

const THostCommandRegistration registration{
    {"script", "compile a script file and run it, or print what one of its functions answers", &Run}};

}  // namespace
