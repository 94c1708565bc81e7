#pragma once
// Splitting of one field into numbered parts ("<field>_PART1", ...), read from [<prefix>FieldSplitting]
// lines field=count,charcode. A value is cut at the split character and at line breaks, never inside
// quotes; the last part keeps the rest.
#include <QList>
#include <QString>
#include <QStringList>

class TMemIniFile;

class TSplittedFieldData {
public:
  TSplittedFieldData(const QString& AFieldName, QChar ASplitChar, int ACount)
    : FFieldName(AFieldName), FSplitChar(ASplitChar), FCount(ACount) {}

  const QString& FieldName() const { return FFieldName; }
  QChar SplitChar() const { return FSplitChar; }
  int Count() const { return FCount; }
  // FFieldName + "_PART" + (AIndex + 1).
  QString GetFieldName(int AIndex) const;
  QString GetValue(int AIndex, const QString& AImportValue) const;

private:
  QStringList Pieces(const QString& AText) const;

  QString FFieldName;
  QChar FSplitChar;
  int FCount;
};

class TFieldSplitting {
public:
  void LoadFromINI(const TMemIniFile& AIniFile, const QString& ADetailConfigPartName);
  int Count() const { return int(FItems.size()); }
  // Exact names; -1 when absent.
  int IndexOfSplittedField(const QString& AFieldName) const;
  bool IsSplittedField(const QString& AFieldName) const { return IndexOfSplittedField(AFieldName) >= 0; }
  const TSplittedFieldData* GetSplitData(int AIndex) const;
  const TSplittedFieldData* GetSplitData(const QString& AFieldName) const;
  // True when AFieldName is a part name of any split field.
  bool IsVirtualSplitField(const QString& AFieldName) const;

private:
  QList<TSplittedFieldData> FItems;
};
