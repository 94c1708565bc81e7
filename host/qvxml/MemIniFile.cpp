/*
 * Holds an INI file as a list of sections, each a list of lines with key, value and source line
 * number. The constructor reads a file as UTF-8 and hands it to SetText, which parses it. Reads
 * take the first section and key that match without regard to case, and writes change or append
 * lines in memory. Text and UpdateFile turn the lines back into text. Typed reads and writes go
 * through the string form: Booleans as integers, date-times in the format settings the object
 * holds.
 */
#include "host/qvxml/MemIniFile.h"

#include "host/qvxml/DateTimeText.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/BoundedRead.h"
#include "host/rtl/OwnerFiles.h"
#include "host/rtl/TextCheck.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

TMemIniFile::TMemIniFile(const QString& AFileName, const TFormatSettings& AFormat)
  : FFileName(AFileName), FFormat(AFormat)
{
  // A dangling symbolic link is not treated as missing; it goes on to ReadRegularFile.
  if (!QFileInfo::exists(AFileName) && !QFileInfo(AFileName).isSymLink())
    return;
  const QByteArray data = ReadRegularFile(AFileName, MaxFileBytes, QStringLiteral("INI file"));
  // Read as UTF-8: a NUL byte or a byte that is no UTF-8 would reach names and values as something else.
  QString problem;
  qint64 line = 0;
  // A non-negative answer means a bad byte was found; problem and line then describe it for the
  // message.
  if (FindBadTextByte(data, problem, line) >= 0)
    throw Exception(QStringLiteral("The INI file '%1' has %2 at line %3; it is read as UTF-8").arg(AFileName, problem).arg(line));
  SetText(QString::fromUtf8(data));
}

TMemIniFile TMemIniFile::FromText(const QString& AText, const TFormatSettings& AFormat)
{
  // FFileName stays empty, so UpdateFile writes nothing for an INI made from text.
  TMemIniFile ini;
  ini.FFormat = AFormat;
  ini.SetText(AText);
  return ini;
}

void TMemIniFile::SetText(const QString& AText)
{
  FSections.clear();
  TSection* current = nullptr;
  QString text = AText;
  // Dropping the byte-order mark lets a first line "[name]" be seen as a section header.
  if (text.startsWith(QChar(0xFEFF)))
    text.remove(0, 1);
  int number = 0;
  // Only "\n" splits; trimming then removes the "\r" of CRLF lines.
  for (const QString& raw : text.split(QLatin1Char('\n'))) {
    // Counted before any skip, so numbers match the text's lines from 1.
    ++number;
    const QString line = raw.trimmed();
    if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
      continue;
    if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
      // A repeated header gets the existing section, so its lines append to the first one.
      current = &SectionForWrite(line.mid(1, line.size() - 2).trimmed());
      continue;
    }
    if (!current)
      continue;  // lines before the first section belong to none
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (eq < 0)
      current->Lines.append(TLine{line, QString(), false, number});
    else
      current->Lines.append(TLine{line.left(eq).trimmed(), line.mid(eq + 1).trimmed(), true, number});
  }
}

QString TMemIniFile::Text() const
{
  QString text;
  for (const TSection& section : FSections) {
    // Comments, empty lines and lines before the first section are not written back; each section
    // ends with a blank line.
    text += QLatin1Char('[') + section.Name + QLatin1String("]\n");
    for (const TLine& line : section.Lines)
      text += line.HasValue ? line.Key + QLatin1Char('=') + line.Value + QLatin1Char('\n') : line.Key + QLatin1Char('\n');
    text += QLatin1Char('\n');
  }
  return text;
}

const TMemIniFile::TSection* TMemIniFile::FindSection(const QString& AName) const
{
  for (const TSection& section : FSections)
    if (section.Name.compare(AName, Qt::CaseInsensitive) == 0)
      return &section;
  return nullptr;
}

TMemIniFile::TSection& TMemIniFile::SectionForWrite(const QString& AName)
{
  for (TSection& section : FSections)
    if (section.Name.compare(AName, Qt::CaseInsensitive) == 0)
      return section;
  // The returned reference may move when a later section is appended; SetText replaces its pointer
  // at each header, before any further append.
  FSections.append(TSection{AName, {}});
  return FSections.last();
}

int TMemIniFile::IndexOfKey(const TSection& ASection, const QString& AKey)
{
  for (int i = 0; i < ASection.Lines.size(); ++i)
    if (ASection.Lines[i].Key.compare(AKey, Qt::CaseInsensitive) == 0)
      return i;
  return -1;
}

QStringList TMemIniFile::ReadSections() const
{
  QStringList names;
  for (const TSection& section : FSections)
    names.append(section.Name);
  return names;
}

QStringList TMemIniFile::ReadSection(const QString& ASection) const
{
  QStringList keys;
  if (const TSection* section = FindSection(ASection))
    for (const TLine& line : section->Lines)
      keys.append(line.Key);
  return keys;
}

QStringList TMemIniFile::ReadSectionValues(const QString& ASection) const
{
  QStringList lines;
  if (const TSection* section = FindSection(ASection))
    for (const TLine& line : section->Lines)
      lines.append(line.HasValue ? line.Key + QLatin1Char('=') + line.Value : line.Key);
  return lines;
}

QList<int> TMemIniFile::ReadSectionLineNumbers(const QString& ASection) const
{
  QList<int> numbers;
  if (const TSection* section = FindSection(ASection))
    for (const TLine& line : section->Lines)
      numbers.append(line.Number);
  return numbers;
}

bool TMemIniFile::SectionExists(const QString& ASection) const { return FindSection(ASection) != nullptr; }

bool TMemIniFile::ValueExists(const QString& ASection, const QString& AKey) const
{
  const TSection* section = FindSection(ASection);
  return section && IndexOfKey(*section, AKey) >= 0;
}

QString TMemIniFile::ReadString(const QString& ASection, const QString& AKey, const QString& ADefault) const
{
  const TSection* section = FindSection(ASection);
  const int index = section ? IndexOfKey(*section, AKey) : -1;
  // A missing section or key gives ADefault, but a key line without "=" gives its empty value.
  return index < 0 ? ADefault : section->Lines[index].Value;
}

int TMemIniFile::ReadInteger(const QString& ASection, const QString& AKey, int ADefault) const
{
  bool ok = false;
  // Missing or non-numeric text fails toInt, so "abc" gives ADefault.
  const int value = ReadString(ASection, AKey, QString()).toInt(&ok);
  return ok ? value : ADefault;
}

bool TMemIniFile::ReadBool(const QString& ASection, const QString& AKey, bool ADefault) const
{
  // The default goes in as 1 or 0: "2" reads true, "0" false, and "yes" gives ADefault.
  return ReadInteger(ASection, AKey, ADefault ? 1 : 0) != 0;
}

TDateTime TMemIniFile::ReadDateTime(const QString& ASection, const QString& AKey, TDateTime ADefault) const
{
  const QString text = ReadString(ASection, AKey, QString());
  TDateTime value = ADefault;
  if (text.isEmpty() || !TryStrToDateTime(text, value, FFormat))
    return ADefault;
  return value;
}

void TMemIniFile::WriteString(const QString& ASection, const QString& AKey, const QString& AValue)
{
  TSection& section = SectionForWrite(ASection);
  const int index = IndexOfKey(section, AKey);
  if (index < 0)
    section.Lines.append(TLine{AKey, AValue, true});
  else
    section.Lines[index] = TLine{section.Lines[index].Key, AValue, true};
}

void TMemIniFile::WriteInteger(const QString& ASection, const QString& AKey, int AValue)
{
  WriteString(ASection, AKey, QString::number(AValue));
}

void TMemIniFile::WriteBool(const QString& ASection, const QString& AKey, bool AValue)
{
  WriteString(ASection, AKey, AValue ? QStringLiteral("1") : QStringLiteral("0"));
}

void TMemIniFile::WriteDateTime(const QString& ASection, const QString& AKey, TDateTime AValue)
{
  // Written in FFormat, the same settings ReadDateTime parses with.
  WriteString(ASection, AKey, DateTimeToStr(AValue, FFormat));
}

void TMemIniFile::EraseSection(const QString& ASection)
{
  for (qsizetype i = 0; i < FSections.size(); ++i)
    if (FSections[i].Name.compare(ASection, Qt::CaseInsensitive) == 0) {
      // Only the first match goes; SetText and SectionForWrite never make two sections with one
      // name, so no other match is left.
      FSections.removeAt(i);
      return;
    }
}

void TMemIniFile::DeleteKey(const QString& ASection, const QString& AKey)
{
  for (TSection& section : FSections)
    if (section.Name.compare(ASection, Qt::CaseInsensitive) == 0) {
      const int index = IndexOfKey(section, AKey);
      // Only the first matching line goes; a repeated key from the file then becomes the one
      // ReadString answers.
      if (index >= 0)
        section.Lines.removeAt(index);
      return;
    }
}

void TMemIniFile::UpdateFile()
{
  if (FFileName.isEmpty())
    return;
  const QString folder = QFileInfo(FFileName).absolutePath();
  // This text explains a failed mkpath; WriteWholeFile receives the same string for its own
  // failure.
  QString error = QStringLiteral("cannot create the folder");
  // Written as UTF-8 with no byte-order mark.
  if (!QDir().mkpath(folder) || !WriteWholeFile(FFileName, Text().toUtf8(), error))
    throw Exception(QStringLiteral("Cannot write the INI file '%1': %2").arg(FFileName, error));
}
