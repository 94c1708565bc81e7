#pragma once
// Field types and dataset states. The numbers are the type codes configurations and pre-processors
// use; they must not change.
#include "host/dataset/DataSetExport.h"

enum TFieldType : int {
  ftUnknown = 0,
  ftString = 1,
  ftSmallint = 2,
  ftInteger = 3,
  ftWord = 4,
  ftBoolean = 5,
  ftFloat = 6,
  ftCurrency = 7,
  ftBCD = 8,
  ftDate = 9,
  ftTime = 10,
  ftDateTime = 11,
  ftBytes = 12,
  ftVarBytes = 13,
  ftAutoInc = 14,
  ftBlob = 15,
  ftMemo = 16,
  ftGraphic = 17,
  ftFmtMemo = 18,
  ftParadoxOle = 19,
  ftDBaseOle = 20,
  ftTypedBinary = 21,
  ftFixedChar = 23,
  ftWideString = 24,
  ftLargeint = 25,
  ftDataSet = 29,
  ftOraBlob = 30,
  ftOraClob = 31,
  ftVariant = 32,
  ftGuid = 35,
  ftTimeStamp = 36,
  ftFmtBCD = 37,
  ftFixedWideChar = 38,
  ftWideMemo = 39,
  ftLongWord = 42,
  ftShortint = 43,
};

enum TDataSetState { dsInactive = 0, dsBrowse = 1, dsEdit = 2, dsInsert = 3 };

// How a field keeps its value: the storage kinds the types fall into.
NWM_DATASET_EXPORT bool IsTextFieldType(TFieldType AType);      // strings, memos, GUIDs
NWM_DATASET_EXPORT bool IsIntegerFieldType(TFieldType AType);   // small to large integers, auto-increment
NWM_DATASET_EXPORT bool IsFloatFieldType(TFieldType AType);     // float, currency, BCD
NWM_DATASET_EXPORT bool IsDateTimeFieldType(TFieldType AType);  // date, time, date-time, time stamp
NWM_DATASET_EXPORT bool IsBytesFieldType(TFieldType AType);     // bytes, blobs, graphics, OLE
NWM_DATASET_EXPORT QString FieldTypeName(TFieldType AType);
