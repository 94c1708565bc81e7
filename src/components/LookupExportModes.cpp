/*
 * Loads per-field look-up export settings from the INI file into a hash keyed by exact field name,
 * and answers queries from that hash. LoadFormINI clears everything first, so each call replaces
 * the earlier settings, and QueryExportMode only sees what the last load found.
 */
#include "src/components/LookupExportModes.h"

#include "host/qvxml/MemIniFile.h"

void TLookupExportModes::LoadFormINI(const TMemIniFile& AIniFile, const QString& ADetailConfigPartName)
{
  FSettings.clear();
  for (const QString& line : AIniFile.ReadSectionValues(ADetailConfigPartName + QStringLiteral("LookupFieldMode"))) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // A line with no '=' or with nothing before it (eq is 0) names no field and is skipped.
    if (eq <= 0)
      continue;
    const QString field = line.left(eq);
    const QString mode = line.mid(eq + 1).trimmed();
    bool isNumber = false;
    const int number = mode.toInt(&isNumber);
    TLookupExportModeSetting setting;
    // A numeric mode is cast as it stands. Any other text goes through the host's name lookup,
    // with lfvmValue as its fallback.
    setting.FLookupFieldValueMode = isNumber ? TLookupFieldValueMode(number) : TextToLookupFieldValueMode(mode, lfvmValue);
    setting.FCustomLookupField = AIniFile.ReadString(ADetailConfigPartName + QStringLiteral("LookupFieldMode_") + field,
                                                     QStringLiteral("LookupFieldName"), QString());
    FSettings.insert(field, setting);
  }
}

bool TLookupExportModes::QueryExportMode(const QString& AFieldName, TLookupFieldValueMode& ALookupFieldValueMode,
                                         QString& ACustomLookupField) const
{
  const auto it = FSettings.constFind(AFieldName);
  if (it == FSettings.constEnd())
    return false;
  ALookupFieldValueMode = it->FLookupFieldValueMode;
  // An empty custom field leaves the caller's ACustomLookupField as it was, so a default the
  // caller set beforehand survives.
  if (!it->FCustomLookupField.isEmpty())
    ACustomLookupField = it->FCustomLookupField;
  return true;
}
