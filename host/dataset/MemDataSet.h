#pragma once
// An in-memory dataset: typed fields, a cursor with record numbers, append/edit/post/delete, named
// parameters, open and close events, and dataset-typed fields whose rows belong to the master's current
// record. Descendants fill it when it opens (DoAfterOpen) and describe their fields (InitFieldDefs).
#include "host/dataset/DataSetExport.h"
#include "host/dataset/Field.h"
#include "host/dataset/FieldDef.h"
#include "host/dataset/FieldTypes.h"
#include "host/dataset/Param.h"
#include "host/rtl/Format.h"

#include <QString>
#include <QVariantList>

#include <functional>
#include <memory>
#include <vector>

struct TMemRecord;
struct TMemRows;

enum TLocateOption : unsigned { loCaseInsensitive = 1u << 0, loPartialKey = 1u << 1 };
using TLocateOptions = unsigned;

class NWM_DATASET_EXPORT TMemDataSet
{
public:
  using TDataSetNotifyEvent = std::function<void(TMemDataSet* ADataSet)>;

  explicit TMemDataSet(const QString& AName = {});
  // Destroying an open dataset fires no close events: a descendant that must close does so itself.
  virtual ~TMemDataSet();
  TMemDataSet(const TMemDataSet&) = delete;
  TMemDataSet& operator=(const TMemDataSet&) = delete;

  // A new, empty dataset of the same class (each descendant answers its own).
  virtual std::unique_ptr<TMemDataSet> NewDataSet() const;

  // The name errors carry; empty gives "TMemDataSet".
  const QString& Name() const { return FName; }
  void SetName(const QString& AName) { FName = AName; }
  // Formats of AsString for numbers and dates; invariant until set.
  const TFormatSettings& FormatSettings() const { return FFormatSettings; }
  void SetFormatSettings(const TFormatSettings& ASettings) { FFormatSettings = ASettings; }

  // Fields are defined while the dataset is closed.
  TField* AddField(const QString& AName, TFieldType AType, int ASize = 0);
  TField* AddDataSetField(const QString& AName, const TFieldDefs& AChildDefs);
  void ClearFields();
  const TFieldDefs& FieldDefs() const { return FFieldDefs; }
  // Brings the definitions up to date without opening (InitFieldDefs of the descendant).
  void UpdateFieldDefs();
  int FieldCount() const { return int(FFields.size()); }
  TField* Fields(int AIndex) const;
  // Names compare without regard to case. FieldByName raises "Field 'X' not found".
  TField* FindField(const QString& AName) const;
  TField* FieldByName(const QString& AName) const;

  TParams& Params() { return FParams; }

  // Binds this dataset to a dataset-typed field of another dataset: its fields are the field's child
  // definitions and its rows those of the master's current record. Only while closed; nullptr unbinds.
  void SetDataSetField(TField* AField);
  TField* DataSetField() const { return FDataSetField; }

  bool Active() const { return FState != dsInactive; }
  void Open();
  void Close();
  TDataSetState State() const { return FState; }
  bool IsEditing() const { return FState == dsEdit || FState == dsInsert; }
  TDataSetNotifyEvent BeforeOpen, AfterOpen, BeforeClose, AfterClose;

  bool Eof() const { return FEof; }
  bool Bof() const { return FBof; }
  bool IsEmpty() const { return RecordCount() == 0; }
  void First();
  void Next();
  void Prior();
  void Last();
  int MoveBy(int ADistance);
  int RecordCount() const;
  // 1-based; 0 when there is no current record or a new one is being inserted.
  int RecNo() const;
  void SetRecNo(int ARecNo);
  // AKeyFields: field names joined with ";", one value each. Moves to the first match.
  bool Locate(const QString& AKeyFields, const QVariantList& AValues, TLocateOptions AOptions = 0);

  void Append();
  void Edit();
  // Stores the record being edited or appended; nothing in browse state.
  void Post();
  void Cancel();
  void Delete();
  // Removes every row and stays open; a pending edit is cancelled.
  void EmptyDataSet();
  // Posts a pending edit or append.
  void CheckBrowseMode();

protected:
  virtual void InitFieldDefs() {}
  virtual void DoBeforeOpen();
  virtual void DoAfterOpen();
  virtual void DoBeforeClose();
  virtual void DoAfterClose();
  // Raises Exception "<name>: <text>".
  [[noreturn]] void DataSetError(const QString& AText) const;

private:
  friend class TField;

  TMemRows* Rows(bool ACreate) const;
  TMemRecord* ActiveRecord() const;
  TMemRecord NewRecord() const;
  TField* CreateField(const TFieldDef& ADef);
  void CheckActive() const;
  void CheckInactive() const;
  void SetCursor(int AIndex, bool ABof, bool AEof);
  void DetachNestedDataSets();
  void UnbindFromMaster();
  // Nested datasets post before the master's current record changes and start at their first row after.
  void NotifyNestedBeforeChange();
  void NotifyNestedAfterChange();
  const QVariant& ActiveValue(int AFieldIndex) const;
  void SetActiveValue(int AFieldIndex, const QVariant& AValue);

  QString FName;
  TFormatSettings FFormatSettings;
  TFieldDefs FFieldDefs;
  std::vector<std::unique_ptr<TField>> FFields;
  TParams FParams;
  TDataSetState FState = dsInactive;
  std::shared_ptr<TMemRows> FOwnRows;
  std::unique_ptr<TMemRecord> FBuffer;  // the record being edited or appended
  int FCursor = -1;
  bool FBof = true;
  bool FEof = true;
  TField* FDataSetField = nullptr;
  std::vector<TMemDataSet*> FNestedDataSets;
};
