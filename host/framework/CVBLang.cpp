#include "host/framework/CVBLang.h"

#include "host/data/DataLanguage.h"
#include "host/framework/HostDatabase.h"

TCVBLang::TCVBLang(const QString& ATableFile) {
  FTable.LoadFile(ATableFile);
  FTable.SetLanguage(ActiveLanguage());
}

namespace {
QString languageOverride;
QString userLanguage;
QString fallbackLanguage = QString::fromLatin1(TLanguageTable::DefaultLanguage);
// The data layer's own texts (a claim's refusal) follow the active language once the framework is loaded.
const bool dataLanguageSet = (SetDataLanguageSource(&TCVBLang::ActiveLanguage), true);
}  // namespace

void TCVBLang::SetLanguageOverride(const QString& ALanguage) { languageOverride = ALanguage; }

void TCVBLang::SetFallbackLanguage(const QString& ALanguage) { fallbackLanguage = ALanguage; }

QString TCVBLang::ProcessLanguage() {
  for (const char* variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty()) return value.startsWith(QLatin1String("de")) ? QStringLiteral("de") : QStringLiteral("en");
  }
  return QStringLiteral("en");
}

void TCVBLang::SetUserLanguage(const QString& ALanguage) { userLanguage = ALanguage; }

QString TCVBLang::UserLanguage() { return userLanguage; }

QString TCVBLang::ActiveLanguage() {
  if (!languageOverride.isEmpty()) return languageOverride;
  QString setting = UserLanguage();
  if (!setting.isEmpty()) return setting;
  if (TSettingsStore* settings = HostGlobalSettings()) {
    // A text is often asked for while an error is being reported: a settings store that cannot be read
    // (a database without its settings table, a lost connection) must not replace that error with its own.
    try {
      setting = TLanguageTable::LanguageFromSettings(*settings);
    } catch (const std::exception&) {
    }
  }
  return setting.isEmpty() ? fallbackLanguage : setting;
}
