#include "host/framework/CVBLang.h"

#include "host/data/DataLanguage.h"
#include "host/framework/HostDatabase.h"

TCVBLang::TCVBLang(const QString& ATableFile) {
  FTable.LoadFile(ATableFile);
  FTable.SetLanguage(ActiveLanguage());
}

namespace {
QString languageOverride;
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

QString TCVBLang::ActiveLanguage() {
  if (!languageOverride.isEmpty()) return languageOverride;
  TSettingsStore* settings = HostGlobalSettings();
  const QString setting = settings ? TLanguageTable::LanguageFromSettings(*settings) : QString();
  return setting.isEmpty() ? fallbackLanguage : setting;
}
