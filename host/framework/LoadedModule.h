#pragma once
// One loaded deliverable and the phase it has reached.
#include "host/framework/FrameworkExport.h"
#include "host/framework/ClientPlugin.h"
#include "host/framework/RegistrationTable.h"

#include <QString>

enum class TModulePhase {
  Opened,       // library mapped, registration table handed
  Registered,   // every load-time registration made
  Initialised,  // InitProc answered the plug-in object
  Created,      // data modules created
  Inited,
  LanguageSet,
  Started,      // AfterStartup done
  StartedEx,    // AfterStartupEx done up to StartUpLevel
  Stopping,     // BeforeUnInit done
  Failed
};

NWM_FRAMEWORK_EXPORT QString ModulePhaseName(TModulePhase APhase);

struct TLoadedModule {
  QString Path;
  QString Name;                                // the library's own name from its table
  void* Handle = nullptr;
  const TRegistrationTable* Table = nullptr;
  int StepsDone = 0;                           // registrations made, undone in reverse
  IClientPlugin* Plugin = nullptr;             // one reference held
  TModulePhase Phase = TModulePhase::Opened;
  int StartUpLevel = 0;
  QString Error;                               // why the module failed
};
