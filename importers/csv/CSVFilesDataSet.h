#pragma once
// A file-set dataset over CSV files: UTF-8 text (a byte-order mark is skipped), one record per line,
// values separated by one character and optionally enclosed in a quote character (a quote inside is
// doubled; a quoted value may hold separators and line breaks). The columns are declared: with a header
// line each declared column is found there by name (any case, outer blanks ignored; further columns are
// left out), without one they are the values in order. Empty lines are skipped.
#include "src/components/CustomFilesDataSet.h"

struct TCSVFormat {
  QChar Separator = u';';
  QChar Quote = u'"';  // null: values are never quoted
  bool HeaderLine = true;
  QStringList Columns;
};

class TCSVFilesDataSet : public TCustomFilesDataSet {
public:
  explicit TCSVFilesDataSet(const QString& AName = {}) : TCustomFilesDataSet(AName) {}
  static std::unique_ptr<TCustomFilesDataSet> CreateInstance() { return std::make_unique<TCSVFilesDataSet>(); }

  // Sets the format and defines one text field per column (while closed).
  void SetFormat(const TCSVFormat& AFormat);
  const TCSVFormat& Format() const { return FFormat; }

  // The records of a CSV text: each a list of values. Raises naming AFileName and the line for an open
  // quote or text after a closing quote.
  // ALines, when given, receives the line each record starts on.
  static QList<QStringList> ParseCSV(const QString& AText, const TCSVFormat& AFormat, const QString& AFileName,
                                     QList<int>* ALines = nullptr);
  // "file.csv:line" of the current record.
  QString CurrentRecordPlace() const override;

protected:
  std::unique_ptr<TFilesContent> CreateContent() override;
  void LoadContentFromFile(const QString& AFileName, TFilesContent* AContent) override;
  void LoadContentFromStream(QIODevice* AStream, TFilesContent* AContent) override;
  void CreateFieldsFromContent(TFilesContent*) override {}
  void ImportContent(TFilesContent* AContent) override;

  void DropFileRows() override;
  void DoAfterClose() override;

private:
  void Load(QIODevice& ADevice, const QString& AFileName, TFilesContent* AContent);
  TCSVFormat FFormat;
  std::vector<QString> FRecordPlaces;  // per row, in the order appended
};
