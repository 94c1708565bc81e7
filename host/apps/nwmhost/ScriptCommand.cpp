// nwmhost script: compiles a script file and runs its main block or one of its functions (host/script).
#include "host/apps/nwmhost/HostCommand.h"
#include "host/script/ScriptCommand.h"

namespace {

const THostCommandRegistration registration{
    {"script", "compile a script file and run it, or print what one of its functions answers", &RunScriptCommand}};

}  // namespace
