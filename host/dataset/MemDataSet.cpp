/*
 * A standalone dataset keeps its rows in FOwnRows. A dataset bound through SetDataSetField finds
 * its rows in the Nested slot of its master's current record, at the index of the dataset field.
 * The cursor is FCursor (-1 for none) with the FBof and FEof flags. Append and Edit work on a copy
 * in FBuffer, which Post writes back and Cancel discards; every read goes through the buffer while
 * it exists. When a master changes its current record, NotifyNestedBeforeChange lets the bound
 * datasets post pending edits, and NotifyNestedAfterChange moves them to their first row.
 */
#include "host/dataset/MemDataSet.h"

#include "host/dataset/MemRecord.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <algorithm>

TMemDataSet::TMemDataSet(const QString& AName) : FName(AName), FOwnRows(std::make_shared<TMemRows>())
{
}

TMemDataSet::~TMemDataSet()
{
  // Bound datasets are detached first so none keeps a pointer to this one; UnbindFromMaster then
  // removes this dataset from its own master's list.
  DetachNestedDataSets();
  UnbindFromMaster();
}

std::unique_ptr<TMemDataSet> TMemDataSet::NewDataSet() const
{
  return std::make_unique<TMemDataSet>();
}

void TMemDataSet::DataSetError(const QString& AText) const
{
  throw Exception((FName.isEmpty() ? QStringLiteral("TMemDataSet") : FName) + QStringLiteral(": ") + AText);
}

// ---- fields

TField* TMemDataSet::CreateField(const TFieldDef& ADef)
{
  // The new field's index is the count before the push, which matches its position in FFieldDefs.
  FFields.push_back(std::make_unique<TField>(this, ADef, FieldCount()));
  return FFields.back().get();
}

TField* TMemDataSet::AddField(const QString& AName, TFieldType AType, int ASize)
{
  CheckInactive();
  return CreateField(FFieldDefs.Add(AName, AType, ASize));
}

TField* TMemDataSet::AddDataSetField(const QString& AName, const TFieldDefs& AChildDefs)
{
  CheckInactive();
  TFieldDef& def = FFieldDefs.Add(AName, ftDataSet);
  // Child definitions are kept on the definition so that a dataset bound later through
  // SetDataSetField can build its fields from them.
  def.ChildDefs() = AChildDefs;
  return CreateField(def);
}

void TMemDataSet::ClearFields()
{
  CheckInactive();
  // Datasets bound to this dataset's fields lose their binding before those fields are destroyed.
  DetachNestedDataSets();
  FFields.clear();
  FFieldDefs.Clear();
}

void TMemDataSet::UpdateFieldDefs()
{
  InitFieldDefs();
}

TField* TMemDataSet::Fields(int AIndex) const
{
  if (AIndex < 0 || AIndex >= FieldCount())
    DataSetError(QStringLiteral("Field index %1 out of range").arg(AIndex));
  return FFields[AIndex].get();
}

TField* TMemDataSet::FindField(const QString& AName) const
{
  const int index = FFieldDefs.IndexOf(AName);
  // An index from FFieldDefs is used directly on FFields, because CreateField fills both in the
  // same order.
  return index < 0 ? nullptr : FFields[index].get();
}

TField* TMemDataSet::FieldByName(const QString& AName) const
{
  if (TField* field = FindField(AName))
    return field;
  // DataSetError never returns, so no return is needed after it.
  DataSetError(QStringLiteral("Field '%1' not found").arg(AName));
}

// ---- nested datasets

void TMemDataSet::SetDataSetField(TField* AField)
{
  // Rebinding to the same field does nothing, even while the dataset is open.
  if (AField == FDataSetField)
    return;
  CheckInactive();
  if (AField && AField->DataType() != ftDataSet)
    DataSetError(QStringLiteral("Field '%1' is not a dataset field").arg(AField->FieldName()));
  UnbindFromMaster();
  FDataSetField = AField;
  FFields.clear();
  FFieldDefs.Clear();
  if (!AField)
    return;
  // Registering with the master lets its navigation notify this dataset and lets its destructor
  // detach it.
  AField->DataSet()->FNestedDataSets.push_back(this);
  const TFieldDefs& defs = AField->Def().ChildDefs();
  for (int i = 0; i < defs.Count(); ++i) {
    TFieldDef& def = FFieldDefs.Add(defs.Items(i).Name(), defs.Items(i).DataType(), defs.Items(i).Size());
    // Grandchild definitions are carried over so this dataset can itself act as a master.
    def.ChildDefs() = defs.Items(i).ChildDefs();
    CreateField(def);
  }
}

void TMemDataSet::UnbindFromMaster()
{
  if (!FDataSetField)
    return;
  auto& list = FDataSetField->DataSet()->FNestedDataSets;
  list.erase(std::remove(list.begin(), list.end(), this), list.end());
  FDataSetField = nullptr;
}

void TMemDataSet::DetachNestedDataSets()
{
  for (TMemDataSet* nested : FNestedDataSets) {
    nested->FState = dsInactive;
    nested->FBuffer.reset();
    nested->FDataSetField = nullptr;
  }
  FNestedDataSets.clear();
}

void TMemDataSet::NotifyNestedBeforeChange()
{
  for (TMemDataSet* nested : FNestedDataSets)
    if (nested->Active())
      nested->CheckBrowseMode();
}

void TMemDataSet::NotifyNestedAfterChange()
{
  for (TMemDataSet* nested : FNestedDataSets)
    if (nested->Active())
      nested->First();
}

// While the master appends or edits, its current record is its buffer, so rows created then travel
// with the buffer into the stored record on Post. Nested is sized lazily: with a 3-field master
// and the dataset field at index 2, an empty Nested is resized to 3 and slot 2 gets new rows.
// Without ACreate, a missing slot returns nullptr, which callers read as no rows.
TMemRows* TMemDataSet::Rows(bool ACreate) const
{
  if (!FDataSetField)
    return FOwnRows.get();
  TMemRecord* master = FDataSetField->DataSet()->ActiveRecord();
  if (!master) {
    if (ACreate)
      DataSetError(QStringLiteral("the master dataset has no current record"));
    return nullptr;
  }
  const int index = FDataSetField->Index();
  if (index >= master->Nested.size()) {
    if (!ACreate)
      return nullptr;
    master->Nested.resize(FDataSetField->DataSet()->FieldCount());
  }
  std::shared_ptr<TMemRows>& rows = master->Nested[index];
  if (!rows && ACreate)
    rows = std::make_shared<TMemRows>();
  return rows.get();
}

// ---- records

TMemRecord* TMemDataSet::ActiveRecord() const
{
  // During edit or insert the buffer is the current record, so reads see the pending values.
  if (FBuffer)
    return FBuffer.get();
  TMemRows* rows = Rows(false);
  if (!Active() || !rows || FCursor < 0 || FCursor >= int(rows->Records.size()))
    return nullptr;
  return &rows->Records[FCursor];
}

TMemRecord TMemDataSet::NewRecord() const
{
  TMemRecord record;
  record.Values.fill(Null(), FieldCount());
  return record;
}

const QVariant& TMemDataSet::ActiveValue(int AFieldIndex) const
{
  // Returned by reference when there is no current record, for instance on an empty dataset.
  static const QVariant null = Null();
  CheckActive();
  const TMemRecord* record = ActiveRecord();
  return record ? record->Values.at(AFieldIndex) : null;
}

void TMemDataSet::SetActiveValue(int AFieldIndex, const QVariant& AValue)
{
  CheckActive();
  if (!IsEditing())
    DataSetError(QStringLiteral("Dataset not in edit or insert mode"));
  FBuffer->Values[AFieldIndex] = AValue;
}

// ---- open and close

void TMemDataSet::CheckActive() const
{
  if (!Active())
    DataSetError(QStringLiteral("Cannot perform this operation on a closed dataset"));
}

void TMemDataSet::CheckInactive() const
{
  if (Active())
    DataSetError(QStringLiteral("Cannot perform this operation on an open dataset"));
}

void TMemDataSet::Open()
{
  if (Active())
    return;
  // A nested dataset needs an open master because its rows come from the master's current record.
  if (FDataSetField && !FDataSetField->DataSet()->Active())
    DataSetError(QStringLiteral("the master dataset is not open"));
  DoBeforeOpen();
  FState = dsBrowse;
  // First runs before DoAfterOpen, so the cursor is placed on whatever rows exist at that moment.
  First();
  DoAfterOpen();
}

void TMemDataSet::Close()
{
  if (!Active())
    return;
  DoBeforeClose();
  // Nested datasets close first and drop their buffers before the master's buffer, which may hold
  // their rows, is released.
  for (TMemDataSet* nested : FNestedDataSets)
    nested->Close();
  FBuffer.reset();
  FState = dsInactive;
  // A nested dataset's rows belong to its master's records; a dataset of its own is emptied.
  if (!FDataSetField)
    FOwnRows = std::make_shared<TMemRows>();
  // Both BOF and EOF are set, the same state as an empty dataset.
  SetCursor(-1, true, true);
  DoAfterClose();
}

void TMemDataSet::DoBeforeOpen()
{
  if (BeforeOpen)
    BeforeOpen(this);
}

void TMemDataSet::DoAfterOpen()
{
  if (AfterOpen)
    AfterOpen(this);
}

void TMemDataSet::DoBeforeClose()
{
  if (BeforeClose)
    BeforeClose(this);
}

void TMemDataSet::DoAfterClose()
{
  if (AfterClose)
    AfterClose(this);
}

// ---- navigation

int TMemDataSet::RecordCount() const
{
  // A closed dataset, or a nested one without rows, counts as 0 records.
  TMemRows* rows = Active() ? Rows(false) : nullptr;
  return rows ? int(rows->Records.size()) : 0;
}

void TMemDataSet::SetCursor(int AIndex, bool ABof, bool AEof)
{
  FCursor = AIndex;
  FBof = ABof;
  FEof = AEof;
}

void TMemDataSet::First()
{
  CheckBrowseMode();
  NotifyNestedBeforeChange();
  // On an empty dataset the cursor is -1 and both flags are true; otherwise it is row 0 with only
  // Bof set.
  SetCursor(IsEmpty() ? -1 : 0, true, IsEmpty());
  NotifyNestedAfterChange();
}

void TMemDataSet::Last()
{
  CheckBrowseMode();
  NotifyNestedBeforeChange();
  // On an empty dataset RecordCount() - 1 gives -1, with both flags true.
  SetCursor(RecordCount() - 1, IsEmpty(), true);
  NotifyNestedAfterChange();
}

void TMemDataSet::Next()
{
  CheckBrowseMode();
  // At the last row Next only sets Eof; the cursor stays put and nested datasets are not notified.
  if (FCursor + 1 >= RecordCount()) {
    FEof = true;
    FBof = IsEmpty();
    return;
  }
  NotifyNestedBeforeChange();
  SetCursor(FCursor + 1, false, false);
  NotifyNestedAfterChange();
}

void TMemDataSet::Prior()
{
  CheckBrowseMode();
  if (FCursor <= 0) {
    FBof = true;
    FEof = IsEmpty();
    return;
  }
  NotifyNestedBeforeChange();
  SetCursor(FCursor - 1, false, false);
  NotifyNestedAfterChange();
}

int TMemDataSet::MoveBy(int ADistance)
{
  int moved = 0;
  // Only steps that really move the cursor are counted. With 5 rows and the cursor at index 2,
  // MoveBy(5) reaches index 3, then 4, then Next sets Eof and the loop stops, returning 2.
  while (ADistance > 0 && !Eof()) {
    const int before = FCursor;
    Next();
    if (FCursor != before)
      ++moved, --ADistance;
  }
  while (ADistance < 0 && !Bof()) {
    const int before = FCursor;
    Prior();
    if (FCursor != before)
      --moved, ++ADistance;
  }
  return moved;
}

int TMemDataSet::RecNo() const
{
  // A record being inserted has no position yet.
  if (!Active() || FState == dsInsert || FCursor < 0)
    return 0;
  return FCursor + 1;
}

void TMemDataSet::SetRecNo(int ARecNo)
{
  CheckBrowseMode();
  if (ARecNo < 1 || ARecNo > RecordCount())
    DataSetError(QStringLiteral("Record number %1 out of range (1 to %2)").arg(ARecNo).arg(RecordCount()));
  NotifyNestedBeforeChange();
  SetCursor(ARecNo - 1, false, false);
  NotifyNestedAfterChange();
}

namespace {

bool KeyMatches(const TField& AField, const QVariant& AStored, const QVariant& AWanted, TLocateOptions AOptions)
{
  // A null key matches only a null stored value, and the reverse.
  if (VarIsNullOrEmpty(AWanted) || VarIsNullOrEmpty(AStored))
    return VarIsNullOrEmpty(AWanted) && VarIsNullOrEmpty(AStored);
  if (!IsTextFieldType(AField.DataType()))
    return AStored == AWanted;
  const QString stored = AStored.toString();
  const QString wanted = AWanted.toString();
  const Qt::CaseSensitivity cs = (AOptions & loCaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
  // loPartialKey compares prefixes: stored "Miller" matches wanted "Mil".
  return (AOptions & loPartialKey) ? stored.startsWith(wanted, cs) : stored.compare(wanted, cs) == 0;
}

}  // namespace

bool TMemDataSet::Locate(const QString& AKeyFields, const QVariantList& AValues, TLocateOptions AOptions)
{
  CheckBrowseMode();
  // Names are trimmed below, so "Name; City" names two fields.
  const QStringList names = AKeyFields.split(QLatin1Char(';'));
  if (names.size() != AValues.size())
    DataSetError(QStringLiteral("Locate on '%1' needs %2 values, not %3").arg(AKeyFields).arg(names.size()).arg(AValues.size()));
  std::vector<const TField*> fields;
  QVariantList wanted;
  for (int i = 0; i < names.size(); ++i) {
    const TField* field = FieldByName(names.at(i).trimmed());
    fields.push_back(field);
    try {
      // The wanted value is converted to the field's storage form so it compares like for like
      // with the stored values.
      wanted.append(field->ToStorage(AValues.at(i)));
    } catch (const EConvertError&) {
      return false;  // a value the field cannot hold matches no record
    }
  }
  TMemRows* rows = Rows(false);
  // Rows are scanned in order, so the first match wins; with no match the cursor stays where it
  // was.
  for (int row = 0; rows && row < int(rows->Records.size()); ++row) {
    bool match = true;
    for (size_t k = 0; k < fields.size() && match; ++k)
      match = KeyMatches(*fields[k], rows->Records[row].Values.at(fields[k]->Index()), wanted.at(int(k)), AOptions);
    if (match) {
      NotifyNestedBeforeChange();
      SetCursor(row, false, false);
      NotifyNestedAfterChange();
      return true;
    }
  }
  return false;
}

// ---- editing

void TMemDataSet::Append()
{
  CheckBrowseMode();
  // For a nested dataset this raises before any state changes when the master has no current
  // record; it also creates the row list that Post will use.
  Rows(true);  // a nested dataset needs its master's current record
  NotifyNestedBeforeChange();
  FBuffer = std::make_unique<TMemRecord>(NewRecord());
  FState = dsInsert;
  // FCursor is left unchanged during the insert; Post moves it to the new last row.
  FEof = FBof = false;
  NotifyNestedAfterChange();
}

void TMemDataSet::Edit()
{
  CheckActive();
  if (IsEditing())
    return;
  TMemRecord* record = ActiveRecord();
  if (!record)
    DataSetError(QStringLiteral("no current record to edit"));
  FBuffer = std::make_unique<TMemRecord>(*record);
  FState = dsEdit;
}

void TMemDataSet::Post()
{
  CheckActive();
  if (!IsEditing())
    return;
  // Bound datasets post first, because their rows may live in this dataset's buffer, which is
  // moved out below.
  NotifyNestedBeforeChange();
  TMemRows* rows = Rows(true);
  if (FState == dsInsert) {
    rows->Records.push_back(std::move(*FBuffer));
    FCursor = int(rows->Records.size()) - 1;
  } else {
    rows->Records[FCursor] = std::move(*FBuffer);
  }
  FBuffer.reset();
  FState = dsBrowse;
  FEof = FBof = false;
  NotifyNestedAfterChange();
}

void TMemDataSet::Cancel()
{
  CheckActive();
  if (!IsEditing())
    return;
  const bool wasInsert = FState == dsInsert;
  NotifyNestedBeforeChange();
  FBuffer.reset();
  FState = dsBrowse;
  // Returns to the earlier row, clamped to the last one. For Append on an empty dataset, min(-1,
  // -1) = -1 with both flags true.
  if (wasInsert)
    SetCursor(std::min(FCursor, RecordCount() - 1), FCursor <= 0, IsEmpty());
  NotifyNestedAfterChange();
}

void TMemDataSet::Delete()
{
  CheckActive();
  // A pending insert has no stored row, so deleting it means cancelling it.
  if (FState == dsInsert) {
    Cancel();
    return;
  }
  // A pending edit is dropped, not posted, before its row is removed.
  Cancel();
  TMemRows* rows = Rows(false);
  if (!rows || FCursor < 0 || FCursor >= int(rows->Records.size()))
    DataSetError(QStringLiteral("no current record to delete"));
  NotifyNestedBeforeChange();
  rows->Records.erase(rows->Records.begin() + FCursor);
  // The next record becomes current; after the last one the cursor stays on the new last at the end.
  const int count = int(rows->Records.size());
  // With 3 rows, deleting index 0 keeps the cursor at 0, now the old second row; deleting index 2
  // leaves the cursor at 1 with Eof set.
  if (FCursor < count)
    SetCursor(FCursor, false, false);
  else
    SetCursor(count - 1, count == 0, true);
  NotifyNestedAfterChange();
}

void TMemDataSet::EmptyDataSet()
{
  CheckActive();
  Cancel();
  NotifyNestedBeforeChange();
  if (TMemRows* rows = Rows(false))
    rows->Records.clear();
  SetCursor(-1, true, true);
  NotifyNestedAfterChange();
}

void TMemDataSet::CheckBrowseMode()
{
  CheckActive();
  // Every navigation call comes here, so moving away stores a pending edit.
  if (IsEditing())
    Post();
}
