#pragma once
// One running host: main interface, registries, loaded modules, database and logged-in user, set up in
// that order and torn down in reverse (modules unload, newest first, before the registries go).
#include "host/framework/FrameworkExport.h"
#include "host/framework/MainInterface.h"

#include <QString>
#include <QStringList>

#include <memory>

class TDatabase;
class THostMainInterface;
class THostRegistries;
class TPluginManager;
class TSystemScriptRepository;
class TUserAccess;

struct THostOptions {
  QString DatabaseUrl;          // empty: DefaultDatabaseUrl()
  QStringList Modules;          // library files to load, in order
  TStartupContext Startup;
  QString UserLogin;            // empty: the operating system's user name
  QString Language;             // empty: the host setting
  QString Formats;              // number and date formats by locale name; empty: TUserFormats' rule
};

class NWM_FRAMEWORK_EXPORT THostSession {
public:
  explicit THostSession(THostOptions AOptions);
  ~THostSession();
  THostSession(const THostSession&) = delete;
  THostSession& operator=(const THostSession&) = delete;

  // The SQLite file "nwm.sqlite" in the user's data folder; ACreateFolder makes the folder when it is missing.
  static QString DefaultDatabaseUrl(bool ACreateFolder = false);
  // The module libraries of ANames ("Pertrix", ...) found in the host's plug-in folder (../plugins beside
  // the program), in that order; a module that is not installed is left out.
  static QStringList InstalledModules(const QStringList& ANames);
  // Catalogue files of the host and of every loaded module (":/nwm/catalogue/*.json").
  static QStringList CatalogueFiles();

  // Loads the modules up to their plug-in objects; answers the errors (failed modules are left out).
  QStringList LoadModules();
  // Opens the database with every catalogue; with AUpgrade creates or upgrades it and answers what it did.
  // Without, a database that was never initialised or whose tables and views do not stand as the loaded
  // catalogues say (it needs an upgrade) is refused naming "nwmhost init", before anything is read or
  // written, and a missing SQLite file is not created. With, an SQLite file in a missing folder is refused.
  QStringList OpenDatabase(bool AUpgrade);
  // Logs the user in and starts the data modules of every loaded module; answers the errors. An unknown
  // login is refused, but for the first user of a database, which the session that created or upgraded
  // it (nwmhost init) adds as an administrator.
  QStringList StartModules();
  // Script engines made afterwards take the step budget and memory limit of the global settings
  // "Scripts"/"StepBudget" and "Scripts"/"MemoryLimitMB" (else the production defaults); StartModules
  // applies them. A setting that is no positive number is an error naming it.
  void ApplyScriptLimits();
  // The login this session logs in with: --user, else the operating system's user.
  QString LoginName() const;
  // Sets the active language and runs SetLanguage of every data module again.
  void ChangeLanguage(const QString& ALanguage);

  THostMainInterface& Main() { return *FMain; }
  THostRegistries& Registries() { return *FRegistries; }
  TPluginManager& Modules() { return *FModules; }
  TDatabase& Database();
  TUserAccess* User() { return FUser.get(); }

private:
  THostOptions FOptions;
  THostMainInterface* FMain;  // one reference held
  std::unique_ptr<THostRegistries> FRegistries;
  std::unique_ptr<TPluginManager> FModules;
  std::unique_ptr<TDatabase> FDatabase;
  std::unique_ptr<TSystemScriptRepository> FSystemScripts;  // over FDatabase, offered by the main interface
  std::unique_ptr<TUserAccess> FUser;
  bool FUpgraded = false;
};
