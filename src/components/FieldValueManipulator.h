#pragma once
// Per-attribute manipulations of field values, read from [<prefix>Manipulation] lines
// attribute=name;name...: trimming, case, repairs and the RTF and HTML conversions, applied in order.
// The RTF conversions use [RTF] DefaultFontSize and DefaultFontName, overridable in [<prefix>RTF].
#include <QHash>
#include <QString>
#include <QStringList>

class TMemIniFile;

class TFieldValueManipulator {
public:
  void LoadFormINI(const TMemIniFile& AIniFile, const QString& ADetailConfigPartName);
  void ManipulateValue(QString& AData, const QString& AFieldName) const;

  const QString& DefaultFontName() const { return FDefaultFontName; }
  int DefaultFontSize() const { return FDefaultFontSize; }

  // Word capitalisation of "captialfirst_ex": "carl von ossietzky" → "Carl von Ossietzky".
  static QString CapitalizeWords(const QString& AText, QChar ASeparator = QLatin1Char(' '));

private:
  void Apply(const QString& AName, QString& AData) const;

  // Attribute names are matched without regard to case, as INI keys are.
  QHash<QString, QStringList> FFieldManipulators;
  QString FDefaultFontName = QStringLiteral("Arial");
  int FDefaultFontSize = 10;
};
