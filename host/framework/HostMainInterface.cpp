/*
 * Implements the host's main interface from parts a program or test installs: owned services,
 * callback hooks and texts. Each method falls back to a default when nothing is set: global
 * settings, a thread sleep, TUserAccess or the current THostRegistries.
 */
#include "host/framework/HostMainInterface.h"

#include "host/framework/HostDatabase.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/NeutralMessageService.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserFormats.h"

#include "host/rtl/Clock.h"

#include <QCoreApplication>
#include <QThread>

// Without a QCoreApplication, the program folder is empty, so ExpandPath then replaces $APP$ with
// nothing. Messages start as a neutral service.
THostMainInterface::THostMainInterface()
    : FProgramFolder(QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QString()),
      FFormatSettings(TUserFormats::FromProcess()),
      FMessages(std::make_unique<TNeutralMessageService>()) {}

THostMainInterface::~THostMainInterface() = default;

TDateTime THostMainInterface::Now() { return ::Now(); }

QString THostMainInterface::ApplicationText(const QString& ASection, const QString& AKey)
{
  // Lower-casing matches the key SetApplicationText stores, so ("System", "Title") and ("system",
  // "TITLE") both give "system/title".
  const QString key = ASection.toLower() + QLatin1Char('/') + AKey.toLower();
  if (FTexts.contains(key))
    return FTexts.value(key);
  // Only "system/title" has a default. Every other missing text is empty, including when no
  // settings store exists.
  const QString def = key == QLatin1String("system/title") ? QStringLiteral("NWM") : QString();
  TSettingsStore* settings = HostGlobalSettings();
  return settings ? settings->ReadString(ASection, AKey, def) : def;
}

QString THostMainInterface::PublisherText()
{
  // A publisher text that was set wins even when it is empty; only an unset one falls through to
  // the settings.
  if (FPublisher)
    return *FPublisher;
  TSettingsStore* settings = HostGlobalSettings();
  return settings ? settings->ReadString(QStringLiteral("System"), QStringLiteral("Publisher")) : QString();
}

QString THostMainInterface::ExpandPath(const QString& APath) {
  QString path = APath;
  // For example, "$app$/nwm.ini" with folder "/opt/nwm" gives "/opt/nwm/nwm.ini"; every occurrence
  // is replaced.
  return path.replace(QStringLiteral("$APP$"), FProgramFolder, Qt::CaseInsensitive);
}

void THostMainInterface::Wait(int AMilliseconds) {
  // With a hook, even zero or negative waits reach it; without one, they return at once.
  if (FWaitHook)
    FWaitHook(AMilliseconds);
  else if (AMilliseconds > 0)
    QThread::msleep(static_cast<unsigned long>(AMilliseconds));
}

bool THostMainInterface::IsMainThread() {
  QCoreApplication* app = QCoreApplication::instance();
  // With no application object, every thread counts as the main thread.
  return !app || QThread::currentThread() == app->thread();
}

void THostMainInterface::SetRecordEditor(std::unique_ptr<IRecordEditorService> AEditor) { FRecordEditor = std::move(AEditor); }

void THostMainInterface::SetMessages(std::unique_ptr<IMessageService> AMessages) {
  // A null argument puts a neutral service back, so Messages() does not become null through this
  // setter.
  FMessages = AMessages ? std::move(AMessages) : std::make_unique<TNeutralMessageService>();
}

bool THostMainInterface::GetPluginInterface(const TGUID& AIID, void** AObj) {
  THostRegistries* registries = THostRegistries::Current();
  if (!registries) {
    *AObj = nullptr;
    return false;
  }
  return registries->Interfaces.Find(AIID, AObj);
}

int THostMainInterface::UserMode() {
  const TUserAccess* user = TUserAccess::Current();
  return user && user->IsAdministrator() ? 1 : 0;
}

void THostMainInterface::GrantRightToAdministrators(const TGUID& AModule, int ARightID) {
  if (FGrantHook)
    FGrantHook(AModule, ARightID);
  else
    TUserAccess::GrantToAdministrators(AModule, ARightID);
}

void THostMainInterface::ShowPluginForm(const QString& AModuleGUID, int AFormIndex, const QString& AParams) {
  if (FShowFormHook)
    FShowFormHook(AModuleGUID, AFormIndex, AParams);
}

int THostMainInterface::FormManagerRight(const TGUID& AModule, const QString& AFormClass) {
  THostRegistries* registries = THostRegistries::Current();
  if (!registries) return 0;
  // The first entry wins: its module must match exactly and its form class case-insensitively. No
  // match or no registries gives 0.
  for (const TFormManagerEntry& entry : registries->FormManagerEntries.Items())
    if (entry.Module == AModule && entry.FormClass.compare(AFormClass, Qt::CaseInsensitive) == 0) return entry.Right;
  return 0;
}
