/*
 * Presents a dataset to the preview as its own fields followed by virtual columns, one per part of
 * each split field. Indices below FSplitFieldIndexStart, the dataset's field count at
 * construction, are dataset fields. Indices above it map through FSplitFieldArray to a split and a
 * part. GetValue moves the dataset's cursor to the asked record and converts values through the
 * owner. Failures keep the first error's text.
 */
#include "src/components/DataSetPreviewDataSource.h"

#include "host/dataset/MemDataSet.h"
#include "src/components/FieldSplitting.h"
#include "src/components/_CustomDataSetImportPreProcessor.h"

TDataSetPreviewDataSource::TDataSetPreviewDataSource(TCustomDataSetImportPreProcessor* AOwner, TMemDataSet* ADataSet,
                                                     const QStringList& AFieldMapping,
                                                     const TFieldSplitting& AFieldSplitting, const QString& APartIdent)
  : FOwner(AOwner), FDataSet(ADataSet), FFieldMapping(AFieldMapping), FFieldSplitting(AFieldSplitting),
    FPartIdent(APartIdent), FSplitFieldIndexStart(ADataSet->FieldCount())
{
  // Parts are flattened in split order. With 4 dataset fields and splits of 2 and 3 parts, the
  // columns are 4 to 8, and column 6 is (split 1, part 0).
  for (int i = 0; i < AFieldSplitting.Count(); ++i)
    for (int part = 0; part < AFieldSplitting.GetSplitData(i)->Count(); ++part)
      FSplitFieldArray.append({i, part});
}

bool TDataSetPreviewDataSource::GetInterface(const TGUID& AIID, void** AObj)
{
  return GetInterfaceOf<IXMLPreProcessorPreviewDataSource>(this, AIID, AObj) ||
         TInterfacedObject::GetInterface(AIID, AObj);
}

void TDataSetPreviewDataSource::Fail(const QString& AText)
{
  // Only the first error is kept, so later failures do not hide its cause.
  if (FErrorText.isEmpty())
    FErrorText = AText;
}

int TDataSetPreviewDataSource::GetFieldCount()
{
  return FSplitFieldIndexStart + int(FSplitFieldArray.size());
}

QString TDataSetPreviewDataSource::GetFieldName(int AIndex)
{
  if (AIndex >= 0 && AIndex < FSplitFieldIndexStart)
    return FDataSet->Fields(AIndex)->FieldName();
  const int split = AIndex - FSplitFieldIndexStart;
  // An index beyond every column gives an empty name.
  if (split < 0 || split >= FSplitFieldArray.size())
    return QString();
  return FFieldSplitting.GetSplitData(FSplitFieldArray.at(split).first)->GetFieldName(FSplitFieldArray.at(split).second);
}

QString TDataSetPreviewDataSource::GetFieldCaption(int AIndex)
{
  if (AIndex >= 0 && AIndex < FSplitFieldIndexStart)
    return FDataSet->Fields(AIndex)->DisplayName();
  // A split column's caption is its name.
  return GetFieldName(AIndex);
}

int TDataSetPreviewDataSource::GetRecordCount()
{
  return FDataSet->RecordCount();
}

bool TDataSetPreviewDataSource::GetValue(int ARecordIndex, int AFieldIndex, QVariant& AValue)
{
  try {
    // The relative move lands on RecNo ARecordIndex + FZeroRecNoOffset. With offset 1, asking for
    // index 0 while at RecNo 5 moves by -4.
    FDataSet->MoveBy(ARecordIndex + FZeroRecNoOffset - FDataSet->RecNo());
    if (AFieldIndex < FSplitFieldIndexStart) {
      AValue = FOwner->FieldAsVariant(FDataSet->Fields(AFieldIndex));
      return true;
    }
    const auto [splitIndex, part] = FSplitFieldArray.at(AFieldIndex - FSplitFieldIndexStart);
    const TSplittedFieldData* split = FFieldSplitting.GetSplitData(splitIndex);
    TField* field = FDataSet->FindField(split->FieldName());
    // The split's part is cut from the source field's text. Without that field the value is an
    // empty string.
    AValue = field ? split->GetValue(part, FOwner->FieldAsText(field)) : QString();
    return true;
  } catch (const std::exception& E) {
    // A std::exception yields false and a null value, and its text is recorded.
    Fail(QString::fromUtf8(E.what()));
    AValue = QVariant();
    return false;
  }
}
