#pragma once
// Per-attribute replacements of field values, read from the [<prefix>Replacements_<attribute>] sections:
// each line from=to replaces every occurrence of from (any case); a from in braces ({N/A}) replaces only
// a whole value equal to it and ends the replacing.
#include <QHash>
#include <QList>
#include <QString>

class TMemIniFile;

struct TReplacementEntry {
  QString FToValue;
  QString FFromValue;
  bool FUseWholeValue = false;
};

class TFieldValueReplacements {
public:
  void LoadFormINI(const TMemIniFile& AIniFile, const QString& ADetailConfigPartName);
  void Replace(QString& AData, const QString& AFieldName) const;

private:
  // Attribute names are matched without regard to case, as section names are.
  QHash<QString, QList<TReplacementEntry>> FFieldReplacements;
};
