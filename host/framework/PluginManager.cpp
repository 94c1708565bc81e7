/*
 * Opens module libraries with dlopen, keeps one record per library in FModules, and moves each
 * module's data modules through ordered phases. A thread-local RunningStep names the module and
 * class whose step runs now, so CurrentModule and ReportModuleFailure can find them. Failures
 * reported that way are queued in FReported and handled by TakeDownReported after the step
 * returns. Every call into module code goes through Guarded, so an exception never leaves the
 * loader; a failing module is taken down with Fail and its record is removed at the end of Start
 * or LanguageChanged.
 */
#include "host/framework/PluginManager.h"
#include "host/framework/BackgroundJobs.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/ModuleFailures.h"
#include "host/framework/PluginBaseDataModule.h"

#include "host/rtl/Exceptions.h"
#include "host/rtl/ModuleState.h"

#include <QFileInfo>
#include <QtDebug>

#include <dlfcn.h>

#include <functional>
#include <utility>

namespace {

// The step a loader runs on this thread, for ModuleFailures.h.
struct TRunningStep {
  TPluginManager* Manager;
  TLoadedModule* Module;
  QString Class;
};
// The value is per thread and null outside any step, in which case CurrentModule answers an empty
// reference.
thread_local TRunningStep* RunningStep = nullptr;

// Runs AWork and answers the message of whatever it raised (empty when it ran through).
QString Guarded(const std::function<void()>& AWork) {
  try {
    AWork();
    return {};
  } catch (const Exception& e) {
    // An Exception with an empty message is reported by its class name, for example "EAbort
    // raised".
    return e.Message().isEmpty() ? QStringLiteral("%1 raised").arg(e.ClassName()) : e.Message();
  } catch (const std::exception& e) {
    return QString::fromUtf8(e.what());
  } catch (...) {
    return QStringLiteral("unknown exception");
  }
}

QString DlError() {
  // dlerror answers the last dl failure and clears it, and nullptr when there is none.
  const char* text = dlerror();
  return text ? QString::fromLocal8Bit(text) : QStringLiteral("unknown error");
}

}  // namespace

TModuleRef CurrentModule() {
  return RunningStep ? TModuleRef{RunningStep->Module, RunningStep->Class} : TModuleRef{};
}

bool ReportModuleFailure(const TModuleRef& AModule, const QString& APhase, const QString& ACause) {
  // This is false with an empty reference, when no step runs on this thread, or when the manager
  // refuses the module.
  return AModule && RunningStep && RunningStep->Manager->ReportFailure(AModule.Module, APhase, AModule.DataModuleClass, ACause);
}

QString ModulePhaseName(TModulePhase APhase) {
  switch (APhase) {
    case TModulePhase::Opened: return QStringLiteral("opened");
    case TModulePhase::Registered: return QStringLiteral("registered");
    case TModulePhase::Initialised: return QStringLiteral("initialised");
    case TModulePhase::Created: return QStringLiteral("created");
    case TModulePhase::Inited: return QStringLiteral("Init done");
    case TModulePhase::LanguageSet: return QStringLiteral("language set");
    case TModulePhase::Started: return QStringLiteral("started");
    case TModulePhase::StartedEx: return QStringLiteral("running");
    case TModulePhase::Stopping: return QStringLiteral("stopping");
    case TModulePhase::Failed: return QStringLiteral("failed");
  }
  return {};
}

TPluginManager::~TPluginManager() { UnloadAll(); }

bool TPluginManager::Load(const QString& APath, QString* AError) {
  // An empty canonical path means the file does not exist. Canonical paths make one library
  // reached through different links count as loaded once.
  const QString path = QFileInfo(APath).canonicalFilePath();
  if (path.isEmpty()) {
    *AError = QStringLiteral("Module \"%1\": file not found").arg(APath);
    return false;
  }
  for (const TLoadedModule& loaded : FModules) {
    if (loaded.Path == path) {
      *AError = QStringLiteral("Module \"%1\" is loaded already").arg(APath);
      return false;
    }
  }
  // The first call discards any table left over, so the call after dlopen answers only what
  // opening this library handed.
  TakeHandedRegistrationTable();
  // RTLD_NOW resolves every symbol at open, so a missing one fails here. RTLD_LOCAL keeps the
  // library's symbols out of the global namespace.
  void* handle = dlopen(path.toLocal8Bit().constData(), RTLD_NOW | RTLD_LOCAL);
  const TRegistrationTable* table = TakeHandedRegistrationTable();
  if (!handle) {
    *AError = QStringLiteral("Module \"%1\": cannot open the library: %2").arg(APath, DlError());
    return false;
  }
  // The record is added before registrations run. std::list keeps its address stable, which
  // ReportFailure compares against.
  TLoadedModule& module = FModules.emplace_back();
  module.Path = path;
  module.Name = QFileInfo(path).baseName();
  module.Handle = handle;
  module.Table = table;
  bool ok = false;
  if (!table)
    *AError = QStringLiteral("Module \"%1\": the library handed no registration table").arg(APath);
  else {
    // The name from the file is replaced by the library name in the table.
    module.Name = QString::fromUtf8(table->Library);
    ok = RunRegistrations(module, AError) && CallInitProc(module, AError);
  }
  if (!ok) {
    // CloseModule undoes only the registrations already done and releases any plug-in object
    // before the record is dropped.
    CloseModule(module);
    FModules.pop_back();
  }
  return ok;
}

bool TPluginManager::RunRegistrations(TLoadedModule& AModule, QString* AError) {
  for (int i = 0; i < AModule.Table->Count; ++i) {
    const TRegistrationStep& step = AModule.Table->Steps[i];
    const QString cause = Guarded(step.Register);
    if (!cause.isEmpty()) {
      *AError = QStringLiteral("%1: load-time registration %2 (%3: %4) failed: %5")
                    .arg(AModule.Name).arg(i + 1).arg(QString::fromUtf8(step.Unit), QString::fromUtf8(step.What), cause);
      return false;
    }
    // StepsDone counts the completed steps. If step 3 fails, StepsDone stays 2 and
    // UndoRegistrations undoes steps 2 and 1.
    AModule.StepsDone = i + 1;
  }
  AModule.Phase = TModulePhase::Registered;
  return true;
}

void TPluginManager::UndoRegistrations(TLoadedModule& AModule) {
  for (int i = AModule.StepsDone - 1; i >= 0; --i) {
    const TRegistrationStep& step = AModule.Table->Steps[i];
    // A step without Unregister has nothing to undo. Undo failures are only warned about, so every
    // remaining step is still undone.
    if (!step.Unregister) continue;
    const QString cause = Guarded(step.Unregister);
    if (!cause.isEmpty())
      qWarning().noquote() << QStringLiteral("%1: undoing %2 (%3) failed: %4")
                                  .arg(AModule.Name, QString::fromUtf8(step.Unit), QString::fromUtf8(step.What), cause);
  }
  AModule.StepsDone = 0;
}

bool TPluginManager::CallInitProc(TLoadedModule& AModule, QString* AError) {
  auto initProc = reinterpret_cast<TInitProc>(dlsym(AModule.Handle, "InitProc"));
  if (!initProc) {
    *AError = QStringLiteral("%1: the library exports no InitProc").arg(AModule.Name);
    return false;
  }
  // The plug-in object is kept; CloseModule releases it later.
  AModule.Plugin = initProc();
  if (!AModule.Plugin) {
    *AError = QStringLiteral("%1: InitProc answered no plug-in object").arg(AModule.Name);
    return false;
  }
  AModule.Phase = TModulePhase::Initialised;
  return true;
}

QStringList TPluginManager::Start() {
  QStringList errors;
  for (TLoadedModule& module : FModules) {
    // Only modules loaded since the last Start are Initialised, so a module is never started
    // twice.
    if (module.Phase != TModulePhase::Initialised) continue;
    TClientPluginBase* plugin = module.Plugin->PluginObject();
    for (const TDataModuleClass* cls : plugin->DataModuleClasses()) {
      const QString className = QString::fromUtf8(cls->ClassName);
      // Construction and adoption run inside RunFor, so an exception from either counts as a
      // Create failure of that class.
      const QString cause = RunFor(module, className, [&] { plugin->AdoptDataModule(cls->Create(plugin), *cls); });
      if (!cause.isEmpty()) Fail(module, QStringLiteral("Create"), className, cause, errors);
      TakeDownReported(errors);
      // The first failing class ends creation for this module, and its data modules are already
      // destroyed by Fail.
      if (module.Phase == TModulePhase::Failed) break;
    }
    // A module that failed keeps the Failed phase. Every other module becomes Created, even one
    // with no data-module classes.
    if (module.Phase != TModulePhase::Failed) module.Phase = TModulePhase::Created;
  }
  RunStep("Init", TModulePhase::Inited, 0, errors);
  RunStep("SetLanguage", TModulePhase::LanguageSet, 0, errors);
  RunStep("AfterStartup", TModulePhase::Started, 0, errors);
  for (int level = 1; level <= MaxStartUpLevel; ++level) RunStep("AfterStartupEx", TModulePhase::StartedEx, level, errors);
  // Failed records are removed only now, after all steps, so the addresses queued in FReported
  // stay valid while steps run.
  FModules.remove_if([](const TLoadedModule& AModule) { return AModule.Phase == TModulePhase::Failed; });
  return errors;
}

void TPluginManager::RunStep(const char* AName, TModulePhase ADone, int ALevel, QStringList& AErrors) {
  // Level 2 gives "AfterStartupEx(2)"; level 0 gives the bare name.
  const QString name = ALevel ? QStringLiteral("%1(%2)").arg(QLatin1String(AName)).arg(ALevel) : QLatin1String(AName);
  for (TLoadedModule& module : FModules) {
    // A module takes each step once, right after the step before it.
    const bool due = ALevel > 1 ? module.Phase == TModulePhase::StartedEx && module.StartUpLevel == ALevel - 1
                                : module.Phase == static_cast<TModulePhase>(static_cast<int>(ADone) - 1);
    if (!due) continue;
    for (TPluginBaseDataModule* dm : module.Plugin->PluginObject()->DataModules()) {
      const QString cause = RunFor(module, dm->ClassName(), [&] {
        // ADone chooses the virtual to call; any other phase, here StartedEx, goes to
        // AfterStartupEx.
        switch (ADone) {
          case TModulePhase::Inited: dm->Init(); break;
          case TModulePhase::LanguageSet: dm->SetLanguage(); break;
          case TModulePhase::Started: dm->AfterStartup(); break;
          default: dm->AfterStartupEx(ALevel); break;
        }
      });
      if (!cause.isEmpty()) Fail(module, name, dm->ClassName(), cause, AErrors);
      // Taking a module down destroys its data modules: leave this list at once when it was this one.
      TakeDownReported(AErrors);
      if (module.Phase == TModulePhase::Failed) break;
    }
    if (module.Phase == TModulePhase::Failed) continue;
    // The phase advances only after every data module has taken the step.
    module.Phase = ADone;
    // The level is recorded so the next level's due test can find it.
    if (ALevel) module.StartUpLevel = ALevel;
  }
}

QString TPluginManager::RunFor(TLoadedModule& AModule, const QString& AClass, const std::function<void()>& AWork) {
  TRunningStep step{this, &AModule, AClass};
  // The outer step is restored afterwards. Guarded never throws, so the restore always runs, even
  // when steps nest.
  TRunningStep* outer = std::exchange(RunningStep, &step);
  const QString cause = Guarded(AWork);
  RunningStep = outer;
  return cause;
}

bool TPluginManager::ReportFailure(const void* AModule, const QString& APhase, const QString& AClass, const QString& ACause) {
  for (TLoadedModule& module : FModules) {
    if (&module != AModule) continue;
    // CloseModule clears Plugin before releasing it, so a report made while the module is being
    // closed is refused.
    if (module.Phase == TModulePhase::Failed || !module.Plugin) return false;
    FReported.push_back({&module, APhase, AClass, ACause});
    return true;
  }
  return false;
}

// A module reported by one of its objects had finished the steps it took: it is stopped before it goes.
void TPluginManager::TakeDownReported(QStringList& AErrors) {
  while (!FReported.empty()) {
    // The entry is copied before it is erased, because erasing invalidates the element.
    const TReportedFailure failure = FReported.front();
    FReported.erase(FReported.begin());
    // Several reports for one module queue separately; once the first takes it down, the rest are
    // skipped.
    if (failure.Module->Phase == TModulePhase::Failed) continue;
    StopModule(*failure.Module);
    Fail(*failure.Module, failure.Phase, failure.Class, failure.Cause, AErrors);
  }
}

void TPluginManager::Fail(TLoadedModule& AModule, const QString& APhase, const QString& AClass, const QString& ACause,
                          QStringList& AErrors) {
  // The error reads, for example, "Sales: Init of TSalesDM failed: no table".
  AModule.Error = QStringLiteral("%1: %2 of %3 failed: %4").arg(AModule.Name, APhase, AClass, ACause);
  AErrors.append(AModule.Error);
  // Destroying the data modules is guarded, so the library is still closed and the module marked
  // Failed even when destruction raises.
  const QString cause = Guarded([&] { AModule.Plugin->PluginObject()->DestroyDataModules(); });
  if (!cause.isEmpty()) AErrors.append(QStringLiteral("%1: destroying its data modules failed: %2").arg(AModule.Name, cause));
  CloseModule(AModule);
  AModule.Phase = TModulePhase::Failed;
}

void TPluginManager::LanguageChanged() {
  QStringList errors;
  for (TLoadedModule& module : FModules) {
    // Only modules that have had SetLanguage and are not stopping or failed take part.
    if (module.Phase < TModulePhase::LanguageSet || module.Phase > TModulePhase::StartedEx) continue;
    for (TPluginBaseDataModule* dm : module.Plugin->PluginObject()->DataModules()) {
      const QString cause = RunFor(module, dm->ClassName(), [dm] { dm->SetLanguage(); });
      // A failing SetLanguage here is only warned about and the module stays loaded. A failure
      // reported through ReportModuleFailure still takes it down.
      if (!cause.isEmpty()) qWarning().noquote() << module.Name << "SetLanguage of" << dm->ClassName() << "failed:" << cause;
      TakeDownReported(errors);
      if (module.Phase == TModulePhase::Failed) break;
    }
  }
  for (const QString& error : errors) qWarning().noquote() << error;
  FModules.remove_if([](const TLoadedModule& AModule) { return AModule.Phase == TModulePhase::Failed; });
}

void TPluginManager::StopModule(TLoadedModule& AModule) {
  // Only modules from Created through StartedEx are stopped, so a module already Stopping or
  // Failed does not get BeforeUnInit again.
  if (AModule.Phase < TModulePhase::Created || AModule.Phase > TModulePhase::StartedEx) return;
  const auto& dms = AModule.Plugin->PluginObject()->DataModules();
  // The data modules stop in reverse class-list order, the newest first.
  for (auto it = dms.rbegin(); it != dms.rend(); ++it) {
    const QString cause = Guarded([dm = *it] { dm->BeforeUnInit(); });
    if (!cause.isEmpty()) qWarning().noquote() << AModule.Name << "BeforeUnInit of" << (*it)->ClassName() << "failed:" << cause;
  }
  AModule.Phase = TModulePhase::Stopping;
}

void TPluginManager::UnloadAll() {
  // Every module is stopped before any is destroyed, newest first.
  for (auto it = FModules.rbegin(); it != FModules.rend(); ++it) StopModule(*it);
  // Jobs run code of the modules: they end before the data modules go.
  if (TProcessJobGroups* groups = TProcessJobGroups::Current()) groups->WaitForAll();
  for (auto it = FModules.rbegin(); it != FModules.rend(); ++it) {
    // Records without a plug-in object have no data modules to destroy.
    if (!it->Plugin) continue;
    const QString cause = Guarded([&] { it->Plugin->PluginObject()->DestroyDataModules(); });
    if (!cause.isEmpty()) qWarning().noquote() << it->Name << "destroying its data modules failed:" << cause;
  }
  while (!FModules.empty()) {
    CloseModule(FModules.back());
    FModules.pop_back();
  }
}

void TPluginManager::CloseModule(TLoadedModule& AModule) {
  // Jobs may still run this library's code, so they end before it is released and closed.
  if (TProcessJobGroups* groups = TProcessJobGroups::Current()) groups->WaitForAll();
  if (AModule.Plugin) {
    IClientPlugin* plugin = AModule.Plugin;
    // Plugin is cleared before _Release, so ReportFailure refuses this module from then on.
    AModule.Plugin = nullptr;
    plugin->_Release();
  }
  if (AModule.Table) UndoRegistrations(AModule);
  // What the host keeps per thread for the modules may hold this one's code: it goes first.
  ReleaseModuleState();
  // A failed dlclose is only warned about; Handle is cleared either way.
  if (AModule.Handle && dlclose(AModule.Handle) != 0)
    qWarning().noquote() << AModule.Name << "cannot be unloaded:" << DlError();
  AModule.Handle = nullptr;
}

TClientPluginBase* TPluginManager::FindPlugin(const QString& AName) const {
  for (const TLoadedModule& module : FModules)
    if (module.Plugin && module.Name.compare(AName, Qt::CaseInsensitive) == 0) return module.Plugin->PluginObject();
  return nullptr;
}
