/*
 * Rewrites field values per attribute. LoadFormINI collects the entries of every matching section
 * under the lower-cased attribute name, and Replace runs them in file order.
 */
#include "src/components/FieldValueReplacements.h"

#include "host/qvxml/MemIniFile.h"

void TFieldValueReplacements::LoadFormINI(const TMemIniFile& AIniFile, const QString& ADetailConfigPartName)
{
  FFieldReplacements.clear();
  const QString prefix = ADetailConfigPartName + QStringLiteral("Replacements_");
  for (const QString& section : AIniFile.ReadSections()) {
    if (!section.startsWith(prefix, Qt::CaseInsensitive))
      continue;
    // Sections whose names differ only in case append to the same list.
    QList<TReplacementEntry>& entries = FFieldReplacements[section.mid(prefix.size()).toLower()];
    for (const QString& line : AIniFile.ReadSectionValues(section)) {
      const qsizetype eq = line.indexOf(QLatin1Char('='));
      TReplacementEntry entry;
      // A line without '=' gets an empty to-value, so its text is deleted from matching values.
      entry.FFromValue = eq < 0 ? line : line.left(eq);
      entry.FToValue = eq < 0 ? QString() : line.mid(eq + 1);
      // Braces mark a whole-value entry only when something is inside them; a bare {} stays a
      // substring match.
      if (entry.FFromValue.size() > 2 && entry.FFromValue.startsWith(QLatin1Char('{')) &&
          entry.FFromValue.endsWith(QLatin1Char('}'))) {
        entry.FFromValue = entry.FFromValue.mid(1, entry.FFromValue.size() - 2);
        entry.FUseWholeValue = true;
      }
      entries.append(entry);
    }
  }
}

void TFieldValueReplacements::Replace(QString& AData, const QString& AFieldName) const
{
  const auto it = FFieldReplacements.constFind(AFieldName.toLower());
  if (it == FFieldReplacements.constEnd())
    return;
  for (const TReplacementEntry& entry : *it) {
    // A whole-value match ends Replace, so later entries never see the new value. Earlier
    // substring replacements have already changed AData before this comparison.
    if (entry.FUseWholeValue) {
      if (AData.compare(entry.FFromValue, Qt::CaseInsensitive) == 0) {
        AData = entry.FToValue;
        return;
      }
    } else if (!entry.FFromValue.isEmpty()) {  // an empty from would insert between every character
      AData.replace(entry.FFromValue, entry.FToValue, Qt::CaseInsensitive);
    }
  }
}
