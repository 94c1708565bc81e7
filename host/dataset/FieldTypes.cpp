/*
 * Sorts field types into storage kinds and names them. The five predicates cover disjoint sets of
 * types, and ftBoolean, ftDataSet, ftVariant and ftUnknown belong to none of them, so callers need
 * separate handling for those. FieldTypeName gives the enumerator's name without its "ft" prefix.
 */
#include "host/dataset/FieldTypes.h"

#include <QString>

bool IsTextFieldType(TFieldType AType)
{
  switch (AType) {
  // GUIDs count as text here, not as bytes.
  case ftString: case ftMemo: case ftFmtMemo: case ftFixedChar: case ftWideString: case ftOraClob:
  case ftGuid: case ftFixedWideChar: case ftWideMemo:
    return true;
  // Any other value is not text, including an int code that falls between the enumerators.
  default:
    return false;
  }
}

bool IsIntegerFieldType(TFieldType AType)
{
  switch (AType) {
  // ftLargeint and ftLongWord are included, so a value of the integer kind can lie outside the int
  // range.
  case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftLongWord: case ftShortint:
    return true;
  default:
    return false;
  }
}

bool IsFloatFieldType(TFieldType AType)
{
  // Currency and both BCD types fall in the float kind along with ftFloat.
  return AType == ftFloat || AType == ftCurrency || AType == ftBCD || AType == ftFmtBCD;
}

bool IsDateTimeFieldType(TFieldType AType)
{
  return AType == ftDate || AType == ftTime || AType == ftDateTime || AType == ftTimeStamp;
}

bool IsBytesFieldType(TFieldType AType)
{
  switch (AType) {
  // Blob, graphic and OLE types share the bytes kind with fixed and variable byte arrays.
  case ftBytes: case ftVarBytes: case ftBlob: case ftGraphic: case ftParadoxOle: case ftDBaseOle:
  case ftTypedBinary: case ftOraBlob:
    return true;
  default:
    return false;
  }
}

QString FieldTypeName(TFieldType AType)
{
  // Every enumerator has a case and there is no default, so a compiler's switch warning can flag a
  // new enumerator left without a name. Codes that are not enumerators fall through to "Unknown".
  switch (AType) {
  case ftString: return QStringLiteral("String");
  case ftSmallint: return QStringLiteral("Smallint");
  case ftInteger: return QStringLiteral("Integer");
  case ftWord: return QStringLiteral("Word");
  case ftBoolean: return QStringLiteral("Boolean");
  case ftFloat: return QStringLiteral("Float");
  case ftCurrency: return QStringLiteral("Currency");
  case ftBCD: return QStringLiteral("BCD");
  case ftDate: return QStringLiteral("Date");
  case ftTime: return QStringLiteral("Time");
  case ftDateTime: return QStringLiteral("DateTime");
  case ftBytes: return QStringLiteral("Bytes");
  case ftVarBytes: return QStringLiteral("VarBytes");
  case ftAutoInc: return QStringLiteral("AutoInc");
  case ftBlob: return QStringLiteral("Blob");
  case ftMemo: return QStringLiteral("Memo");
  case ftGraphic: return QStringLiteral("Graphic");
  case ftFmtMemo: return QStringLiteral("FmtMemo");
  case ftParadoxOle: return QStringLiteral("ParadoxOle");
  case ftDBaseOle: return QStringLiteral("DBaseOle");
  case ftTypedBinary: return QStringLiteral("TypedBinary");
  case ftFixedChar: return QStringLiteral("FixedChar");
  case ftWideString: return QStringLiteral("WideString");
  case ftLargeint: return QStringLiteral("Largeint");
  case ftDataSet: return QStringLiteral("DataSet");
  case ftOraBlob: return QStringLiteral("OraBlob");
  case ftOraClob: return QStringLiteral("OraClob");
  case ftVariant: return QStringLiteral("Variant");
  case ftGuid: return QStringLiteral("Guid");
  case ftTimeStamp: return QStringLiteral("TimeStamp");
  case ftFmtBCD: return QStringLiteral("FmtBCD");
  case ftFixedWideChar: return QStringLiteral("FixedWideChar");
  case ftWideMemo: return QStringLiteral("WideMemo");
  case ftLongWord: return QStringLiteral("LongWord");
  case ftShortint: return QStringLiteral("Shortint");
  // ftUnknown breaks out so that it shares the fallback name with codes outside the enumeration.
  case ftUnknown: break;
  }
  return QStringLiteral("Unknown");
}
