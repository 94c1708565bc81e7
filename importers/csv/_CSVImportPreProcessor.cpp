/*
 * Turns the [CSV] configuration into a TCSVFormat and gives it to each dataset the base class
 * creates; the constructor declares an import-only CSV file type that users can choose.
 */
#include "importers/csv/_CSVImportPreProcessor.h"

#include "importers/csv/CSVFilesDataSet.h"

#include "host/qvxml/MemIniFile.h"
#include "host/rtl/Exceptions.h"

TCSVImportPreProcessor::TCSVImportPreProcessor()
{
  FCaption = QStringLiteral("CSV Import");
  FCanUseByUser = true;
  FValidFileExt = {QStringLiteral("CSV (*.csv)|*.csv")};
  FSupportedFunctions = XMLPreProcessorFunctionBit(xpfImport);
}

TFilesDataSetClass TCSVImportPreProcessor::GetFilesDataSetClass() { return &TCSVFilesDataSet::CreateInstance; }

std::unique_ptr<TMemDataSet> TCSVImportPreProcessor::CreateDataSet(const QString& ATableName, const QString& AQuery,
                                                                   TDataSetTableSettings* ASettings, const QString& APrefix,
                                                                   TXMLPreProcessorFunction AFunction,
                                                                   const TFieldSplitting& ASplitting,
                                                                   const QStringList& AMapping, const QString& AInFile)
{
  TMemIniFile* config = GetConfig();
  const QString own = APrefix + QStringLiteral("CSV");
  // Looks up a key in the table's own section first, then in [CSV], then uses the default: with
  // APrefix "Orders" the separator comes from [OrdersCSV], else from [CSV], else it is ";".
  const auto read = [&](const char* AKey, const QString& ADefault) {
    const QString key = QString::fromLatin1(AKey);
    return config->ReadString(own, key, config->ReadString(QStringLiteral("CSV"), key, ADefault));
  };
  TCSVFormat format;
  const QString separator = read("Separator", QStringLiteral(";"));
  // Only "tab" in any case or exactly one character is accepted, so "," gives a comma, while a
  // two-character value such as \t raises.
  if (separator.compare(QLatin1String("tab"), Qt::CaseInsensitive) == 0)
    format.Separator = u'\t';
  else if (separator.size() == 1)
    format.Separator = separator.at(0);
  else
    throw Exception(QStringLiteral("[CSV] Separator must be one character or \"tab\", not '%1'").arg(separator));
  const QString quote = read("Quote", QStringLiteral("\""));
  if (quote.size() > 1)
    throw Exception(QStringLiteral("[CSV] Quote must be one character or empty, not '%1'").arg(quote));
  // An empty Quote gives a null character, which ParseCSV takes to mean that no value is ever
  // quoted.
  format.Quote = quote.isEmpty() ? QChar() : quote.at(0);
  const QString header = read("HeaderLine", QStringLiteral("1")).trimmed();
  // Any value other than "0" after trimming, such as "no" or "false", keeps the header line.
  format.HeaderLine = header != QLatin1String("0");
  // Names are trimmed and empty entries dropped: " A, ,B" gives A and B. A list left empty raises
  // in SetFormat.
  for (const QString& column : read("Columns", QString()).split(u',', Qt::SkipEmptyParts))
    if (!column.trimmed().isEmpty())
      format.Columns.append(column.trimmed());
  std::unique_ptr<TMemDataSet> dataset = TCustomFileDatasetImportPreProcessor::CreateDataSet(
      ATableName, AQuery, ASettings, APrefix, AFunction, ASplitting, AMapping, AInFile);
  // The cast expects the class that GetFilesDataSetClass names; SetFormat's checks on separator,
  // quote and columns raise here.
  static_cast<TCSVFilesDataSet*>(dataset.get())->SetFormat(format);
  return dataset;
}
