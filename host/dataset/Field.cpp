/*
 * Converts between the values callers pass or ask for and what a field keeps in its dataset's
 * active row. ToStorage normalises incoming values by the field's type: date and time types are
 * stored as double TDateTime numbers, integers as qint64, text as QString, bytes as QByteArray,
 * and null or empty input as Null. Value and the As getters read the stored value back, turning
 * dates into Qt types and formatting or parsing text with the dataset's format settings. Clear,
 * SetAsString and SetAsDateTime all go through SetValue, which checks the read-only flag.
 */
#include "host/dataset/Field.h"

#include "host/dataset/ISO8601.h"
#include "host/dataset/MemDataSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/ReaderTexts.h"
#include "host/rtl/Variant.h"

#include <cmath>

namespace {

// Integer and floating types count as numbers; Bool and text do not.
bool IsNumberVariant(const QVariant& AValue)
{
  switch (AValue.typeId()) {
  case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
  case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
  case QMetaType::Long: case QMetaType::ULong:
    return true;
  default:
    return false;
  }
}

bool IsDateVariant(const QVariant& AValue)
{
  const int id = AValue.typeId();
  return id == QMetaType::QDate || id == QMetaType::QTime || id == QMetaType::QDateTime;
}

TDateTime DateVariantToDateTime(const QVariant& AValue)
{
  switch (AValue.typeId()) {
  case QMetaType::QDate:
    return QDateToDateTime(AValue.toDate());
  case QMetaType::QTime:
    return QDateTimeToDateTime(QDate(1899, 12, 30), AValue.toTime());
  default:
    return QDateTimeToDateTime(AValue.toDateTime());
  }
}

// After trimming, only "true" and "false" in any case, "1" and "0" are accepted; any other text
// returns false and leaves AValue as it was.
bool TextToBool(const QString& AText, bool& AValue)
{
  const QString text = AText.trimmed();
  if (text.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1")) {
    AValue = true;
    return true;
  }
  if (text.compare(QLatin1String("false"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0")) {
    AValue = false;
    return true;
  }
  return false;
}

// Ties go to the even neighbour, as the run-time's Round does (2.5 gives 2).
qint64 RoundToInteger(double AValue)
{
  return qint64(std::nearbyint(AValue));
}

bool HasFixedLength(TFieldType AType)
{
  return AType == ftString || AType == ftFixedChar || AType == ftWideString || AType == ftFixedWideChar;
}

}  // namespace

TField::TField(TMemDataSet* ADataSet, const TFieldDef& ADef, int AIndex)
  : FDataSet(ADataSet), FDef(ADef), FIndex(AIndex)
{
}

QString TField::DisplayName() const
{
  return FDisplayLabel.isEmpty() ? FieldName() : FDisplayLabel;
}

const QVariant& TField::Stored() const
{
  // The value is read from the dataset's active row by the field's index, so it follows whichever
  // row is active.
  return FDataSet->ActiveValue(FIndex);
}

bool TField::IsNull() const
{
  return VarIsNullOrEmpty(Stored());
}

void TField::Clear()
{
  SetValue(Null());
}

QVariant TField::Value() const
{
  const QVariant& stored = Stored();
  if (VarIsNullOrEmpty(stored))
    return Null();
  switch (DataType()) {
  case ftDate:
    return DateTimeToQDate(stored.toDouble());
  case ftTime:
    return DateTimeToQTime(stored.toDouble());
  case ftDateTime: case ftTimeStamp:
    return DateTimeToQDateTime(stored.toDouble());
  default:
    return stored;
  }
}

void TField::SetValue(const QVariant& AValue)
{
  if (FReadOnly)
    FDataSet->DataSetError(QStringLiteral("Field '%1' cannot be modified").arg(FieldName()));
  FDataSet->SetActiveValue(FIndex, ToStorage(AValue));
}

void TField::ConvertError(const QVariant& AValue) const
{
  throw EConvertError(ReaderText("FieldValue", "'%1' is not a valid %2 value for field '%3'")
                          .arg(VarToStr(AValue), FieldTypeName(DataType()), FieldName()));
}

QVariant TField::ToStorage(const QVariant& AValue) const
{
  // Null or empty input gives Null for every type, before any type check, even for variant fields.
  if (VarIsNullOrEmpty(AValue))
    return Null();
  const TFieldType type = DataType();
  const bool isText = AValue.typeId() == QMetaType::QString;
  const QString text = isText ? AValue.toString() : QString();
  // Variant fields keep the value exactly as given.
  if (type == ftVariant)
    return AValue;
  if (type == ftDataSet)
    FDataSet->DataSetError(QStringLiteral("Field '%1' holds a dataset, not a value").arg(FieldName()));
  // A Bool true becomes "True", and a double goes through FloatToStr with the dataset's format
  // settings.
  if (IsTextFieldType(type)) {
    QString value;
    if (isText)
      value = text;
    else if (AValue.typeId() == QMetaType::QByteArray)
      value = QString::fromUtf8(AValue.toByteArray());
    else if (AValue.typeId() == QMetaType::Bool)
      value = AValue.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    else if (AValue.typeId() == QMetaType::Double || AValue.typeId() == QMetaType::Float)
      value = FloatToStr(AValue.toDouble(), FDataSet->FormatSettings());
    else if (IsDateVariant(AValue))
      value = DateTimeToStr(DateVariantToDateTime(AValue), FDataSet->FormatSettings());
    else
      value = AValue.toString();
    // Fixed-length text keeps at most Size characters, as the column it stands for would.
    if (HasFixedLength(type) && Size() > 0 && value.size() > Size())
      value.truncate(Size());
    return value;
  }
  // A byte array is kept as it is; anything else is stored as the UTF-8 of its string form.
  if (IsBytesFieldType(type))
    return AValue.typeId() == QMetaType::QByteArray ? AValue.toByteArray() : AValue.toString().toUtf8();
  // From here on, blank text means no value: "  " given to an integer field stores Null.
  if (isText && text.trimmed().isEmpty())
    return Null();
  if (IsIntegerFieldType(type)) {
    qint64 value = 0;
    // Text must parse as a 64-bit integer after trimming: "12" gives 12, while "1.5" raises.
    if (isText && !TryStrToInt64(text.trimmed(), value))
      ConvertError(AValue);
    // Doubles are rounded, so 2.5 gives 2 and 3.5 gives 4; NaN and infinity raise.
    if (AValue.typeId() == QMetaType::Double || AValue.typeId() == QMetaType::Float) {
      if (!std::isfinite(AValue.toDouble()))
        ConvertError(AValue);
      return RoundToInteger(AValue.toDouble());
    }
    // A Bool is accepted and stored as 0 or 1.
    if (!isText && !IsNumberVariant(AValue) && AValue.typeId() != QMetaType::Bool)
      ConvertError(AValue);
    return isText ? value : AValue.toLongLong();
  }
  if (IsFloatFieldType(type)) {
    double value = 0;
    // Text is parsed untrimmed with the dataset's format settings, so the decimal separator must
    // match them.
    if (isText && !TryStrToFloat(text, value, FDataSet->FormatSettings()))
      ConvertError(AValue);
    if (IsDateVariant(AValue))
      return DateVariantToDateTime(AValue);
    if (!isText && !IsNumberVariant(AValue) && AValue.typeId() != QMetaType::Bool)
      ConvertError(AValue);
    return isText ? value : AValue.toDouble();
  }
  if (IsDateTimeFieldType(type)) {
    TDateTime value = 0;
    // Text must be ISO 8601; a number is taken as the TDateTime value itself, and unlike the other
    // numeric types a Bool is refused here.
    if (isText && !TryISO8601ToDate(text, value))
      ConvertError(AValue);
    if (IsDateVariant(AValue))
      return DateVariantToDateTime(AValue);
    if (!isText && !IsNumberVariant(AValue))
      ConvertError(AValue);
    return isText ? value : AValue.toDouble();
  }
  if (type == ftBoolean) {
    bool value = false;
    // A number is stored as true when it is not zero.
    if (isText && !TextToBool(text, value))
      ConvertError(AValue);
    if (!isText && !IsNumberVariant(AValue) && AValue.typeId() != QMetaType::Bool)
      ConvertError(AValue);
    return isText ? value : AValue.toBool();
  }
  FDataSet->DataSetError(QStringLiteral("Field '%1' has a type no value can be stored in").arg(FieldName()));
}

QString TField::AsString() const
{
  const QVariant& stored = Stored();
  if (VarIsNullOrEmpty(stored))
    return {};
  const TFormatSettings& format = FDataSet->FormatSettings();
  switch (DataType()) {
  case ftBoolean:
    // "True" and "False" are texts that TextToBool accepts, so a boolean written as text reads
    // back the same.
    return stored.toBool() ? QStringLiteral("True") : QStringLiteral("False");
  case ftDate:
    return DateToStr(stored.toDouble(), format);
  case ftTime:
    return TimeToStr(stored.toDouble(), format);
  case ftDateTime: case ftTimeStamp:
    return DateTimeToStr(stored.toDouble(), format);
  default:
    break;
  }
  if (IsFloatFieldType(DataType()))
    return FloatToStr(stored.toDouble(), format);
  if (IsBytesFieldType(DataType()))
    return QString::fromUtf8(stored.toByteArray());
  return VarToStr(stored);
}

void TField::SetAsString(const QString& AValue)
{
  SetValue(AValue);
}

int TField::AsInteger() const
{
  // AsLargeInt's result is narrowed to int with a plain cast.
  return int(AsLargeInt());
}

qint64 TField::AsLargeInt() const
{
  const QVariant& stored = Stored();
  if (VarIsNullOrEmpty(stored))
    return 0;
  if (IsFloatFieldType(DataType()) || IsDateTimeFieldType(DataType()))
    return RoundToInteger(stored.toDouble());
  if (IsTextFieldType(DataType()) || IsBytesFieldType(DataType()))
    return StrToInt64(AsString().trimmed());
  return stored.toLongLong();
}

double TField::AsFloat() const
{
  const QVariant& stored = Stored();
  if (VarIsNullOrEmpty(stored))
    return 0;
  if (IsTextFieldType(DataType()) || IsBytesFieldType(DataType()))
    return StrToFloat(AsString(), FDataSet->FormatSettings());
  return stored.toDouble();
}

bool TField::AsBoolean() const
{
  const QVariant& stored = Stored();
  if (VarIsNullOrEmpty(stored))
    return false;
  // Text fields must hold one of the four texts TextToBool accepts; any other text raises
  // EConvertError.
  if (IsTextFieldType(DataType())) {
    bool value = false;
    if (!TextToBool(stored.toString(), value))
      ConvertError(stored);
    return value;
  }
  return stored.toBool();
}

TDateTime TField::AsDateTime() const
{
  const QVariant& stored = Stored();
  if (VarIsNullOrEmpty(stored))
    return MinDateTime;
  if (IsTextFieldType(DataType())) {
    TDateTime value = 0;
    // Stored text is read as ISO 8601.
    if (!TryISO8601ToDate(stored.toString(), value))
      ConvertError(stored);
    return value;
  }
  return stored.toDouble();
}

void TField::SetAsDateTime(TDateTime AValue)
{
  // Text fields receive the date formatted with the dataset's settings; other types receive the
  // number, which ToStorage converts by type, so an integer field stores it rounded.
  if (IsTextFieldType(DataType()))
    SetValue(DateTimeToStr(AValue, FDataSet->FormatSettings()));
  else
    SetValue(AValue);
}

QByteArray TField::AsBytes() const
{
  const QVariant& stored = Stored();
  if (VarIsNullOrEmpty(stored))
    return {};
  if (IsBytesFieldType(DataType()))
    return stored.toByteArray();
  // Fields that are not bytes give the UTF-8 of their AsString text.
  return AsString().toUtf8();
}
