#pragma once
// The user's number and date formats, answered in one place for every text the host and the modules
// write for people (booking texts, log lines, formulas, scripts, reports, nwmhost's lists): the locale
// named by the global option --formats, else by the installation's setting "HOST"/"FORMATS", else the
// process locale (LC_ALL, then LC_NUMERIC for numbers and LC_TIME for dates, then LANG). The C and POSIX
// locales read as English. The texts' language is --language's and does not choose the formats.
#include "host/framework/FrameworkExport.h"

#include "host/rtl/Format.h"

class TSettingsStore;

class NWM_FRAMEWORK_EXPORT TUserFormats {
public:
  // "de", "en", "C", "de_CH", "de_DE.UTF-8", ...: a name these formats can be read from.
  static bool IsLocaleName(const QString& AName);
  // The formats of one locale name: German and English as the run-time defines them ("de", "de_DE",
  // "en", "C" and "POSIX"), any other from the locale's data.
  static TFormatSettings FromName(const QString& AName);
  // The process locale's formats: numbers by LC_NUMERIC, dates and times by LC_TIME.
  static TFormatSettings FromProcess();
  // The option's locale, else the setting's, else the process locale's.
  static TFormatSettings Resolve(const QString& AOption, const TSettingsStore* ASettings);
};
