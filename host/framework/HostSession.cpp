#include "host/framework/HostSession.h"

#include "host/data/AccessScope.h"

#include "host/framework/CVBLang.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/PluginManager.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserFormats.h"

#include "host/data/Database.h"
#include "host/data/DatabaseUpgrade.h"
#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/script/TSystemScriptRepository.h"
#include "host/script/TfsScript.h"

#include "host/rtl/Exceptions.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <pwd.h>
#include <unistd.h>

namespace {
// The data layer adds its own catalogue by itself.
const QString DataCatalogue = QStringLiteral("data.json");

// The login the process runs under: USER where the shell set it, else the account database's name for the
// process's user (services and cron jobs often run without USER).
QString OperatingSystemUser() {
  const QString user = qEnvironmentVariable("USER", qEnvironmentVariable("USERNAME"));
  if (!user.isEmpty()) return user;
  if (const passwd* account = getpwuid(geteuid()); account && account->pw_name && *account->pw_name)
    return QString::fromLocal8Bit(account->pw_name);
  return QStringLiteral("admin");
}
}  // namespace

THostSession::THostSession(THostOptions AOptions)
    : FOptions(std::move(AOptions)),
      FMain(NewInterfaced<THostMainInterface>()),
      FRegistries(std::make_unique<THostRegistries>()),
      FModules(std::make_unique<TPluginManager>()) {
  FMain->_AddRef();
  FMain->SetStartupContext(FOptions.Startup);
  TCVBLang::SetLanguageOverride(FOptions.Language);
  FMain->SetFormatSettings(TUserFormats::Resolve(FOptions.Formats, nullptr));
  SetHostMainInterface(FMain);
}

THostSession::~THostSession() {
  FModules->UnloadAll();
  TUserAccess::SetCurrent(nullptr);
  TCVBLang::SetUserLanguage(QString());
  FUser.reset();
  FModules.reset();
  FRegistries.reset();
  SetHostDatabase(nullptr);
  FMain->SetSystemScriptRepository(nullptr);
  FSystemScripts.reset();
  FDatabase.reset();
  SetHostMainInterface(nullptr);
  TCVBLang::SetLanguageOverride(QString());
  FMain->_Release();
}

QString THostSession::DefaultDatabaseUrl(bool ACreateFolder) {
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folder.isEmpty() || (ACreateFolder && !QDir().mkpath(folder)))
    throw Exception(QStringLiteral("No data folder for the default database (\"%1\")").arg(folder));
  return QStringLiteral("sqlite:") + QDir(folder).filePath(QStringLiteral("nwm.sqlite"));
}

QStringList THostSession::CatalogueFiles() {
  QStringList files;
  const QDir dir(QStringLiteral(":/nwm/catalogue"));
  for (const QString& name : dir.entryList({QStringLiteral("*.json")}, QDir::Files, QDir::Name))
    if (name != DataCatalogue) files.append(dir.filePath(name));
  return files;
}

QStringList THostSession::LoadModules() {
  QStringList errors;
  for (const QString& path : FOptions.Modules) {
    QString error;
    if (!FModules->Load(path, &error)) errors.append(error);
  }
  return errors;
}

QStringList THostSession::OpenDatabase(bool AUpgrade) {
  // Only a session that creates the database makes the user's data folder for the default one.
  const QString url = FOptions.DatabaseUrl.isEmpty() ? DefaultDatabaseUrl(AUpgrade) : FOptions.DatabaseUrl;
  const TDbUrl parsed = TDbUrl::Parse(url);
  if (parsed.Kind() == TDbUrl::ukSQLiteFile) {
    const QFileInfo file(parsed.FileName());
    if (AUpgrade && !file.absoluteDir().exists())
      throw Exception(QStringLiteral("The folder \"%1\" of the database does not exist").arg(file.absolutePath()));
    if (!AUpgrade && !file.exists())
      throw Exception(QStringLiteral("The database %1 does not exist; \"nwmhost init\" creates it").arg(parsed.ToDisplayString()));
  }
  FMain->SetSystemScriptRepository(nullptr);
  FSystemScripts.reset();
  FDatabase = std::make_unique<TDatabase>(url, CatalogueFiles());
  if (!AUpgrade) {
    TDbConnection& connection = FDatabase->Connection();
    if (!connection.Dialect().ExistingTables(connection.Database()).contains(QStringLiteral("main_users"), Qt::CaseInsensitive))
      throw Exception(QStringLiteral("The database %1 has not been initialised; \"nwmhost init\" creates its tables")
                          .arg(parsed.ToDisplayString()));    // Tables and views that do not stand as the loaded catalogues say (an older version's, or made without
    // some of these modules) fail in the middle of the work: refused before anything is read or written.
    if (!DatabaseIsCurrent(*FDatabase))
      throw Exception(QStringLiteral("The database %1 needs an upgrade of its tables for this version or these modules: "
                                     "an administrator runs \"nwmhost init\" with the same modules first")
                          .arg(parsed.ToDisplayString()));
  }
  FSystemScripts = std::make_unique<TSystemScriptRepository>(*FDatabase);
  FMain->SetSystemScriptRepository(FSystemScripts.get());
  QStringList done;
  // A start that maintains the database (nwmhost init) upgrades in any case; others (the client) only when
  // the tables and views do not stand as the catalogues say.
  if (AUpgrade) done = UpgradeDatabase(*FDatabase, LoginName(), !FOptions.Startup.DatabaseMaintenance);
  FUpgraded = AUpgrade;
  TCVBDynamicACLFilter::Install(*FDatabase);
  SetHostDatabase(FDatabase.get());
  // The installation's setting, unless --formats named others (the session started with the option's or
  // the process locale's).
  if (FOptions.Formats.isEmpty()) {
    const QString setting = HostGlobalSettingsRef().ReadString(QStringLiteral("HOST"), QStringLiteral("FORMATS")).trimmed();
    if (TUserFormats::IsLocaleName(setting)) FMain->SetFormatSettings(TUserFormats::FromName(setting));
  }
  return done;
}

QString THostSession::LoginName() const {
  return FOptions.UserLogin.isEmpty() ? OperatingSystemUser() : FOptions.UserLogin;
}

QStringList THostSession::StartModules() {
  const QString login = LoginName();
  qint64 user = TUserAccess::FindUser(Database(), login);
  if (user < 0) {
    if (!FUpgraded || TUserAccess::HasUsers(Database()))
      throw Exception(QStringLiteral("Unknown user \"%1\": an administrator adds users with \"nwmhost user add LOGIN\"")
                          .arg(login));
    TSystemAccessScope system;  // the database's first user, its administrator: nobody is logged in yet
    user = TUserAccess::AddUser(Database(), login, true);
  }
  FUser = std::make_unique<TUserAccess>(Database(), user);
  TUserAccess::SetCurrent(FUser.get());
  // The user's own language comes before the installation's.
  TCVBLang::SetUserLanguage(TLanguageTable::LanguageFromSettings(TLocalSettings(Database(), user)));
  ApplyScriptLimits();
  return FModules->Start();
}

// Every script engine made from now on runs with the installation's step budget and memory limit
// (global settings "Scripts"/"StepBudget" and "Scripts"/"MemoryLimitMB"), else the production defaults.
void THostSession::ApplyScriptLimits() {
  TSettingsStore& settings = HostGlobalSettingsRef();
  auto read = [&](const QString& key, qint64 def, qint64 most) {
    const QString text = settings.ReadString(QStringLiteral("Scripts"), key).trimmed();
    if (text.isEmpty()) return def;
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    if (!ok || value < 1 || value > most)
      throw Exception(QStringLiteral("The setting Scripts/%1 must be a number from 1 to %2, not '%3'")
                          .arg(key, QString::number(most), text));
    return value;
  };
  const qint64 steps = read(QStringLiteral("StepBudget"), TfsScript::ProductionStepBudget, qint64(1) << 50);
  const qint64 megabytes =
      read(QStringLiteral("MemoryLimitMB"), TfsScript::ProductionMemoryLimit >> 20, qint64(1) << 20);
  TfsScript::SetDefaultLimits(steps, megabytes << 20);
}

void THostSession::ChangeLanguage(const QString& ALanguage) {
  // The user's own language: the installation's setting acts for every user and is an administrator's
  // (nwmhost language --installation). Without a logged-in user the change lasts for this process.
  if (const TUserAccess* user = TUserAccess::Current()) {
    TCVBLang::SetLanguageOverride(QString());
    TLocalSettings(Database(), user->UserID()).WriteString(QStringLiteral("HOST"), QStringLiteral("LANGUAGE"), ALanguage);
    TCVBLang::SetUserLanguage(ALanguage);
  } else
    TCVBLang::SetLanguageOverride(ALanguage);
  FModules->LanguageChanged();
}

TDatabase& THostSession::Database() {
  if (!FDatabase) throw Exception(QStringLiteral("The host has opened no database"));
  return *FDatabase;
}

QStringList THostSession::InstalledModules(const QStringList& ANames) {
  const QDir folder(QCoreApplication::applicationDirPath() + QStringLiteral("/../plugins"));
  QStringList files;
  for (const QString& name : ANames) {
    const QFileInfo file(folder.filePath(name + QStringLiteral(".so")));
    if (file.exists()) files.append(file.canonicalFilePath());
  }
  return files;
}
