#include "host/framework/TypedNumbers.h"

#include "host/framework/CVBLang.h"
#include "host/framework/HostGlobalTexts.h"
#include "host/framework/MainInterface.h"

#include "host/data/CatalogueSchema.h"
#include "host/rtl/Exceptions.h"

#include <cmath>

TFormatSettings UserFormatSettings() {
  if (IMainInterface* main = HostMainInterface()) return main->FormatSettings();
  return TCVBLang::ActiveLanguage() == u"en" ? TFormatSettings::English() : TFormatSettings::German();
}

namespace {
// "Field: " ahead of a refusal; nothing for a field without caption.
QString FieldPrefix(const QString& AField) { return AField.isEmpty() ? QString() : AField + QStringLiteral(": "); }
}  // namespace

QString NotANumberText(const QString& AField, const QString& AText, const TFormatSettings& AFormat) {
  return FieldPrefix(AField) +
         GetGlobalText(QStringLiteral("IDS_NOTANUMBER")).arg(AText.trimmed(), FormatFloat(QStringLiteral("#,##0.00"), 1234.5, AFormat));
}

namespace {
[[noreturn]] void Refuse(const QString& AField, const QString& AText, const TFormatSettings& AFormat) {
  throw EQVUserMessageException(NotANumberText(AField, AText, AFormat));
}
}  // namespace

bool ReadTypedNumber(const QVariant& AValue, const QString& AField, double& ANumber) {
  if (!AValue.isValid() || AValue.isNull()) return false;
  if (AValue.typeId() != QMetaType::QString) {
    bool ok = false;
    ANumber = AValue.toDouble(&ok);
    if (!ok || !std::isfinite(ANumber)) Refuse(AField, AValue.toString(), UserFormatSettings());
    return true;
  }
  const QString text = AValue.toString();
  if (text.trimmed().isEmpty()) return false;
  const TFormatSettings format = UserFormatSettings();
  if (!TryReadTypedNumber(text, ANumber, format)) Refuse(AField, text, format);
  return true;
}

QVariant TypedFieldValue(const TCatalogueField& AField, const QVariant& AValue, const QString& ACaption) {
  const bool whole = (AField.Type == TDbType::Integer || AField.Type == TDbType::Id) && !AField.IsLookup();
  if (AValue.typeId() != QMetaType::QString || !(AField.Type == TDbType::Float || whole)) return AValue;
  const QString caption = ACaption.isEmpty() ? AField.Name : ACaption;
  // Ids and whole numbers without grouping keep all their 64 bits (a double holds 53).
  qint64 exact = 0;
  if (whole && TryStrToInt64(AValue.toString(), exact) && !AValue.toString().contains(u'$') && !AValue.toString().contains(u'x', Qt::CaseInsensitive))
    return exact;
  double number = 0;
  if (!ReadTypedNumber(AValue, caption, number)) return QVariant();
  if (!whole) return number;
  if (std::trunc(number) != number || std::fabs(number) > 9.2e18)
    throw EQVUserMessageException(FieldPrefix(caption) + GetGlobalText(QStringLiteral("IDS_NOTAWHOLENUMBER")).arg(AValue.toString().trimmed()));
  return qint64(number);
}
