/*
 * Reads a table's filter expressions from the section for its function, replacing any loaded
 * before.
 */
#include "src/components/DataTableFilterExpressions.h"

#include "host/qvxml/MemIniFile.h"

void TDataTableFilterExpressions::LoadFromINI(const TMemIniFile& AIniFile, const QString& ADetailConfigPartName,
                                              TXMLPreProcessorFunction AFunction)
{
  Clear();
  const QString section = ADetailConfigPartName + QStringLiteral("FilterExpressions") +
                          (AFunction == xpfImport ? QStringLiteral("Import") : QStringLiteral("Export"));
  // Each line splits at its first '=': "City=Berlin" adds field "City" with expression "Berlin",
  // and a line without '=' becomes a field with an empty expression.
  for (const QString& line : AIniFile.ReadSectionValues(section)) {
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    Add(eq < 0 ? line : line.left(eq), eq < 0 ? QString() : line.mid(eq + 1));
  }
}
