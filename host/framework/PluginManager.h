#pragma once
// The loader and the data-module life cycle of every loaded deliverable.
//
// Load: open the library (its entry unit hands the registration table), run the registrations in order,
// call InitProc. Start: each step for every data module of every loaded module (class-list order within a
// module, load order between modules) before the next step: create, Init, SetLanguage, AfterStartup,
// AfterStartupEx(1), (2), (3). Unload: BeforeUnInit and destruction newest first, then each library, newest
// first, releases its plug-in object, undoes its registrations in reverse and is closed.
// A module whose step fails is taken down alone; the error names the module, the phase and the cause. So
// is a module whose object reports a failure from inside another module's step (ModuleFailures.h), once
// that step has returned.
#include "host/framework/FrameworkExport.h"
#include "host/framework/LoadedModule.h"

#include <QStringList>

#include <functional>
#include <list>
#include <vector>

class TClientPluginBase;
class TPluginBaseDataModule;

class NWM_FRAMEWORK_EXPORT TPluginManager {
public:
  static constexpr int MaxStartUpLevel = 3;

  TPluginManager() = default;
  ~TPluginManager();
  TPluginManager(const TPluginManager&) = delete;
  TPluginManager& operator=(const TPluginManager&) = delete;

  // Loads one library up to its plug-in object; false and AError when it fails (it is unloaded again).
  bool Load(const QString& APath, QString* AError);
  // Creates and starts the data modules of every module loaded and not yet started; answers the errors.
  QStringList Start();
  // The user changed the language: SetLanguage again for every running data module.
  void LanguageChanged();
  // Stops and unloads every module, newest first.
  void UnloadAll();

  const std::list<TLoadedModule>& Modules() const { return FModules; }
  TClientPluginBase* FindPlugin(const QString& AName) const;

  // Notes a failure of AModule (one of this loader's records) met by one of its objects; the module is
  // taken down after the step that runs now. False when AModule is not one of its running modules.
  bool ReportFailure(const void* AModule, const QString& APhase, const QString& AClass, const QString& ACause);

private:
  struct TReportedFailure {
    TLoadedModule* Module;
    QString Phase;
    QString Class;
    QString Cause;
  };
  // Runs AWork as a step for AModule's class AClass (CurrentModule() names them meanwhile) and answers
  // the message of whatever it raised.
  QString RunFor(TLoadedModule& AModule, const QString& AClass, const std::function<void()>& AWork);
  void TakeDownReported(QStringList& AErrors);
  using TStep = void (*)(TPluginBaseDataModule*, int);
  bool RunRegistrations(TLoadedModule& AModule, QString* AError);
  void UndoRegistrations(TLoadedModule& AModule);
  bool CallInitProc(TLoadedModule& AModule, QString* AError);
  void CreateDataModules(TLoadedModule& AModule);
  void RunStep(const char* AName, TModulePhase ADone, int ALevel, QStringList& AErrors);
  void Fail(TLoadedModule& AModule, const QString& APhase, const QString& AClass, const QString& ACause, QStringList& AErrors);
  void StopModule(TLoadedModule& AModule);
  void CloseModule(TLoadedModule& AModule);

  std::list<TLoadedModule> FModules;
  std::vector<TReportedFailure> FReported;
};
