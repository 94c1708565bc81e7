/*
 * Picks the number and date formats. Resolve takes the explicit option first, then the stored
 * setting, then the process environment. Every name goes through FromName, which maps plain,
 * German and English names to the run-time's fixed sets and any other name to Qt's locale data.
 * FromProcess merges two environment lookups, so numbers and dates can come from different
 * locales.
 */
#include "host/framework/UserFormats.h"

#include "host/framework/SettingsStore.h"

namespace {
bool IsPlainLocale(const QString& AName) {
  // Drops the codeset and the modifier: "de_DE.UTF-8@euro" becomes "de_DE". An empty name counts
  // as plain.
  const QString name = AName.section(u'.', 0, 0).section(u'@', 0, 0);
  return name.isEmpty() || name == u"C" || name == u"POSIX";
}

QString ProcessLocaleName(const char* ACategory) {
  // LC_ALL overrides the category, and LANG is asked last. Variables that are set but empty are
  // skipped, and "C" is used when none is set.
  for (const char* variable : {"LC_ALL", ACategory, "LANG"}) {
    const QString value = qEnvironmentVariable(variable);
    if (!value.isEmpty()) return value;
  }
  return QStringLiteral("C");
}
}  // namespace

bool TUserFormats::IsLocaleName(const QString& AName) {
  // Empty text is plain but is not a name. QLocale answers C for a name it does not know, so such
  // names are refused, and Resolve then falls back to the process locale.
  return IsPlainLocale(AName) ? !AName.isEmpty() : QLocale(AName).language() != QLocale::C;
}

TFormatSettings TUserFormats::FromName(const QString& AName) {
  if (IsPlainLocale(AName)) return TFormatSettings::English();
  const QString name = AName.section(u'.', 0, 0).section(u'@', 0, 0);
  if (name == u"de" || name == u"de_DE") return TFormatSettings::German();
  if (name == u"en") return TFormatSettings::English();
  const QLocale locale(name);
  return locale.language() == QLocale::C ? TFormatSettings::English() : TFormatSettings::FromLocale(locale);
}

TFormatSettings TUserFormats::FromProcess() {
  TFormatSettings formats = FromName(ProcessLocaleName("LC_NUMERIC"));
  const TFormatSettings dates = FromName(ProcessLocaleName("LC_TIME"));
  // Only the date and time fields come from LC_TIME; the number fields stay those of LC_NUMERIC.
  formats.DateSeparator = dates.DateSeparator;
  formats.TimeSeparator = dates.TimeSeparator;
  formats.ShortDateFormat = dates.ShortDateFormat;
  formats.LongDateFormat = dates.LongDateFormat;
  formats.ShortTimeFormat = dates.ShortTimeFormat;
  formats.LongTimeFormat = dates.LongTimeFormat;
  formats.TimeAMString = dates.TimeAMString;
  formats.TimePMString = dates.TimePMString;
  formats.ShortMonthNames = dates.ShortMonthNames;
  formats.LongMonthNames = dates.LongMonthNames;
  formats.ShortDayNames = dates.ShortDayNames;
  formats.LongDayNames = dates.LongDayNames;
  return formats;
}

TFormatSettings TUserFormats::Resolve(const QString& AOption, const TSettingsStore* ASettings) {
  if (!AOption.isEmpty()) return FromName(AOption);
  const QString setting = ASettings ? ASettings->ReadString(QStringLiteral("HOST"), QStringLiteral("FORMATS")).trimmed() : QString();
  return IsLocaleName(setting) ? FromName(setting) : FromProcess();
}
