#include "host/framework/CVBLang.h"

#include "host/framework/HostDatabase.h"

TCVBLang::TCVBLang(const QString& ATableFile) {
  FTable.LoadFile(ATableFile);
  FTable.SetLanguage(ActiveLanguage());
}

namespace {
QString languageOverride;
}

void TCVBLang::SetLanguageOverride(const QString& ALanguage) { languageOverride = ALanguage; }

QString TCVBLang::ActiveLanguage() {
  if (!languageOverride.isEmpty()) return languageOverride;
  TSettingsStore* settings = HostGlobalSettings();
  return settings ? TLanguageTable::LanguageFromSettings(*settings) : QString::fromLatin1(TLanguageTable::DefaultLanguage);
}
