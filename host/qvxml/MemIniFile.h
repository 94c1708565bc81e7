#pragma once
// An INI file held in memory, with the rules our configurations rely on:
// - section and key names match without regard to case; a repeated section continues the first;
// - a line is trimmed; empty lines and lines beginning with ";" are skipped;
// - a value is everything after the first "=" (trimmed): no inline comments, so ";" and further "=" stay;
// - a section read as lines keeps every line in order, repeated keys included; single reads take the first;
// - a Boolean is read as an integer, non-zero meaning True; text that is no integer gives the default;
// - a date-time is read and written in the date and time formats given to the file.
// Loaded from a file (UTF-8, a byte-order mark is skipped) or from text; UpdateFile writes it back.
#include "host/qvxml/QVXMLExport.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Format.h"

#include <QList>
#include <QString>
#include <QStringList>

class NWM_QVXML_EXPORT TMemIniFile {
public:
  TMemIniFile() = default;
  // The largest INI file read (16 MB).
  static constexpr qint64 MaxFileBytes = qint64(16) << 20;
  // Loads the file when it exists; a missing file gives an empty INI bound to that name. A file that is no
  // regular file or is larger than MaxFileBytes is refused.
  explicit TMemIniFile(const QString& AFileName, const TFormatSettings& AFormat = TFormatSettings::Invariant());
  virtual ~TMemIniFile() = default;

  static TMemIniFile FromText(const QString& AText, const TFormatSettings& AFormat = TFormatSettings::Invariant());

  const QString& FileName() const { return FFileName; }
  void SetFormatSettings(const TFormatSettings& AFormat) { FFormat = AFormat; }
  void SetText(const QString& AText);
  QString Text() const;

  QStringList ReadSections() const;
  QStringList ReadSection(const QString& ASection) const;        // key names in order
  QStringList ReadSectionValues(const QString& ASection) const;  // "key=value" lines in order
  // The line of the text each of those lines was read from (from 1; 0 for a line written since).
  QList<int> ReadSectionLineNumbers(const QString& ASection) const;
  bool SectionExists(const QString& ASection) const;
  bool ValueExists(const QString& ASection, const QString& AKey) const;

  QString ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const;
  int ReadInteger(const QString& ASection, const QString& AKey, int ADefault) const;
  bool ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const;
  TDateTime ReadDateTime(const QString& ASection, const QString& AKey, TDateTime ADefault) const;

  virtual void WriteString(const QString& ASection, const QString& AKey, const QString& AValue);
  void WriteInteger(const QString& ASection, const QString& AKey, int AValue);
  void WriteBool(const QString& ASection, const QString& AKey, bool AValue);
  void WriteDateTime(const QString& ASection, const QString& AKey, TDateTime AValue);
  void EraseSection(const QString& ASection);
  void DeleteKey(const QString& ASection, const QString& AKey);

  // Writes the file (creating its folder); raises Exception naming the file when that fails.
  virtual void UpdateFile();

private:
  struct TLine {
    QString Key;
    QString Value;
    bool HasValue = false;  // the line had a "="
    int Number = 0;         // its line in the text read, 0 when written
  };
  struct TSection {
    QString Name;
    QList<TLine> Lines;
  };

  const TSection* FindSection(const QString& AName) const;
  TSection& SectionForWrite(const QString& AName);
  static int IndexOfKey(const TSection& ASection, const QString& AKey);

  QString FFileName;
  TFormatSettings FFormat = TFormatSettings::Invariant();
  QList<TSection> FSections;
};
