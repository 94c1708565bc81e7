/*
 * Looks up and edits option lines and answers which parts and variables an export selects; every
 * name lookup here ignores case and, when several entries match, takes the first one found.
 */
#include "host/qvxml/QVXMLWriterParams.h"

// Only what stands before the first "=" is compared (the whole line when there is none), so "Mode"
// finds both "MODE=1" and a bare "Mode" line.
int TQVXMLWriterParams::IndexOfOption(const QString& AName) const
{
  for (int i = 0; i < FOptions.size(); ++i) {
    const QString& line = FOptions[i];
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    if (QStringView(line).left(eq < 0 ? line.size() : eq).compare(AName, Qt::CaseInsensitive) == 0)
      return i;
  }
  return -1;
}

QString TQVXMLWriterParams::Option(const QString& AName, const QString& ADefault) const
{
  const int index = IndexOfOption(AName);
  if (index < 0)
    return ADefault;
  const QString& line = FOptions[index];
  const qsizetype eq = line.indexOf(QLatin1Char('='));
  // A line present without "=" gives an empty value, not ADefault, so a bare option differs from
  // an absent one.
  return eq < 0 ? QString() : line.mid(eq + 1);
}

bool TQVXMLWriterParams::HasOption(const QString& AName) const { return IndexOfOption(AName) >= 0; }

void TQVXMLWriterParams::SetOption(const QString& AName, const QString& AValue)
{
  const int index = IndexOfOption(AName);
  // The whole line is replaced, so the name takes the new spelling: "Mode=1" after
  // SetOption("MODE", "2") is "MODE=2".
  const QString line = AName + QLatin1Char('=') + AValue;
  if (index < 0)
    FOptions.append(line);
  else
    FOptions[index] = line;
}

bool TQVXMLWriterParams::PartChosen(const QString& APartName) const
{
  return AllParts || ExportParts.contains(APartName, Qt::CaseInsensitive) ||
         ChildPartExportList.contains(APartName, Qt::CaseInsensitive);
}

bool TQVXMLWriterParams::HasVariable(const QString& AName) const
{
  // A linear scan, because QVariantMap itself compares keys with case.
  for (auto it = Variables.cbegin(); it != Variables.cend(); ++it)
    if (it.key().compare(AName, Qt::CaseInsensitive) == 0)
      return true;
  return false;
}

QVariant TQVXMLWriterParams::Variable(const QString& AName) const
{
  for (auto it = Variables.cbegin(); it != Variables.cend(); ++it)
    if (it.key().compare(AName, Qt::CaseInsensitive) == 0)
      return it.value();
  return {};
}
