#pragma once
// A module's language component: its language table with the host's active language.
#include "host/framework/FrameworkExport.h"
#include "host/framework/LanguageTable.h"

class NWM_FRAMEWORK_EXPORT TCVBLang {
public:
  // Loads the module's table (a file or resource); raises naming the file when it is malformed.
  explicit TCVBLang(const QString& ATableFile);

  QString Text(const QString& AKey) const { return FTable.Text(AKey); }
  QString Format(const QString& AKey, const QVariantList& AArgs) const { return FTable.Format(AKey, AArgs); }
  void SetLanguage(const QString& ALanguage) { FTable.SetLanguage(ALanguage); }
  const QString& Language() const { return FTable.Language(); }
  const TLanguageTable& Table() const { return FTable; }

  // The host's active language: the process's override, else the current user's own setting ("HOST"/
  // "LANGUAGE" of the user's local settings, which the client's language menu writes), else the
  // installation's setting on the host's database (an administrator's), else the fallback (German unless a
  // program sets the process locale's language).
  static QString ActiveLanguage();
  // The logged-in user's own language ("" when he has none or nobody is logged in): read from his settings
  // when the session logs him in, set again when he changes it.
  static QString UserLanguage();
  static void SetUserLanguage(const QString& ALanguage);
  // Overrides the setting for this process (empty: no override).
  static void SetLanguageOverride(const QString& ALanguage);
  // The language used when neither an override nor the setting names one.
  static void SetFallbackLanguage(const QString& ALanguage);
  // The process locale's language (LC_ALL, LC_MESSAGES, LANG): German for a German locale, else English.
  static QString ProcessLanguage();

private:
  TLanguageTable FTable;
};
