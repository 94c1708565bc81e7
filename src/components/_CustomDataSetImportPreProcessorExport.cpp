// The export direction of the dataset layer: QVXML texts stored into dataset fields.
#include "src/components/_CustomDataSetImportPreProcessor.h"

#include "host/qvxml/XMLValueTexts.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"

#include <cmath>

namespace {

// The XML float rounded to an integer, ties to even as the platform's Round.
qint64 XMLStrToRoundedInt(const QString& AText)
{
  // std::nearbyint rounds in the current rounding mode; in the default mode halves go to the even
  // neighbour, so "2.5" gives 2 and "3.5" gives 4.
  return qint64(std::nearbyint(XMLStrToFloat(AText)));
}

// The text a text field stores for an attribute whose [DataFormats] type differs: integer,
// boolean, float and date types are normalised, and any other type passes the text through
// unchanged.
QString TextByFormat(const QString& AText, TFieldType AFormatType, const TFormatSettings& AFormats)
{
  if (IsIntegerFieldType(AFormatType))
    return QString::number(XMLStrToRoundedInt(AText));
  if (AFormatType == ftBoolean)
    return XMLStrToBool(AText) ? QStringLiteral("True") : QStringLiteral("False");
  if (AFormatType == ftFloat || AFormatType == ftCurrency)
    return FloatToStr(XMLStrToFloat(AText), AFormats);
  if (AFormatType == ftDate || AFormatType == ftDateTime || AFormatType == ftTimeStamp) {
    const TDateTime value = XMLStrToDateTime(AText);
    // A date at or below MinDateTime counts as no date, so the field gets an empty text.
    if (value <= MinDateTime)
      return QString();
    // ftDate keeps only the date; ftDateTime and ftTimeStamp keep date and time, both in the
    // dataset's format settings.
    return AFormatType == ftDate ? DateToStr(value, AFormats) : DateTimeToStr(value, AFormats);
  }
  return AText;
}

}  // namespace

void TCustomDataSetImportPreProcessor::SetFieldFromXMLText(const QString& AText, TField* AField, TFieldType AFormatType)
{
  // Read-only fields are skipped without an error.
  if (AField->ReadOnly())
    return;
  const TFieldType type = AField->DataType();
  // Text fields are handled before the empty test, so an empty attribute reaches TextByFormat
  // rather than Clear.
  if (IsTextFieldType(type)) {
    AField->SetAsString(TextByFormat(AText, AFormatType, AField->DataSet()->FormatSettings()));
    return;
  }
  // For every non-text type an empty attribute makes the field null.
  if (AText.isEmpty()) {  // an empty attribute is no value
    AField->Clear();
    return;
  }
  // Integer fields take the same half-to-even rounding, so "4.5" stores 4.
  if (IsIntegerFieldType(type))
    AField->SetAsLargeInt(XMLStrToRoundedInt(AText));
  else if (type == ftBoolean)
    AField->SetAsBoolean(XMLStrToBool(AText));
  else if (type == ftFloat || type == ftCurrency)
    AField->SetAsFloat(XMLStrToFloat(AText));
  else if (IsDateTimeFieldType(type))
    AField->SetAsDateTime(XMLStrToDateTime(AText));
  else
    AField->SetAsString(AText);
}

// Unlike SetFieldFromXMLText, integer types are not converted here and keep the text; empty text
// gets no special case.
QVariant TCustomDataSetImportPreProcessor::XMLTextToVariant(const QString& AText, TFieldType AFieldType)
{
  if (AFieldType == ftBoolean)
    return XMLStrToBool(AText);
  if (AFieldType == ftFloat || AFieldType == ftCurrency)
    return XMLStrToFloat(AText);
  // Dates become QDateTime values so that the key can be compared with the dataset's own values.
  if (IsDateTimeFieldType(AFieldType))
    return DateTimeToQDateTime(XMLStrToDateTime(AText));
  return AText;
}
