/*
 * Holds the process's one main interface in a file-scope IntfPtr that SetHostMainInterface
 * replaces and HostMainInterface reads.
 */
#include "host/framework/MainInterface.h"

namespace {
IntfPtr<IMainInterface> mainInterface;
}

IMainInterface* HostMainInterface() { return mainInterface.get(); }

void SetHostMainInterface(IMainInterface* AMain) { mainInterface = IntfPtr<IMainInterface>(AMain); }
