/*
 * Reads numbers from imported text that may use '.' or ',' as the decimal point: the separator
 * that comes last is taken as the point and the other as grouping. A lone comma before exactly
 * three digits is rejected as ambiguous, and a value may be held to a number of decimals.
 * ReadImportNumber reports a fault code, ImportNumberFaultText words it and ImportNumber throws it
 * as EConvertError. A table guarded by a read-write lock holds each column's declared decimals
 * under a lower-case "table.field" key, answering -1 when none is declared.
 */
#include "host/rtl/ImportNumber.h"

#include "host/rtl/Exceptions.h"
#include "host/rtl/ReaderTexts.h"

#include <QHash>
#include <QLocale>
#include <QReadWriteLock>
#include <QRegularExpression>

#include <cmath>

namespace {

// The decimals a plain number text ("-12.3400", "1.5e-3") has that are not trailing zeros.
int DecimalsOf(const QString& AText)
{
  const qsizetype exponentAt = AText.indexOf(QLatin1Char('e'), 0, Qt::CaseInsensitive);
  const QString mantissa = exponentAt < 0 ? AText : AText.left(exponentAt);
  // The exponent shifts decimals: "1.5e-3" has one fraction digit and exponent -3, so it counts 1
  // + 3 = 4.
  const int exponent = exponentAt < 0 ? 0 : AText.mid(exponentAt + 1).toInt();
  const qsizetype point = mantissa.indexOf(QLatin1Char('.'));
  qsizetype fraction = point < 0 ? 0 : mantissa.size() - point - 1;
  // Trailing zeros do not count: "-12.3400" counts 2; the result never falls below 0, as for
  // "1.25e2".
  while (fraction > 0 && mantissa.at(point + fraction) == QLatin1Char('0'))
    --fraction;
  return std::max(0, int(fraction) - exponent);
}

}  // namespace

TImportNumberFault ReadImportNumber(const QString& AText, double& AValue, int ADecimals)
{
  QString text = AText.trimmed();
  // Only the exact spellings "NaN", "INF" and "-INF", after trimming, are taken as special values.
  if (text == QLatin1String("NaN")) {
    AValue = std::nan("");
    return TImportNumberFault::None;
  }
  if (text == QLatin1String("INF") || text == QLatin1String("-INF")) {
    AValue = text.startsWith(QLatin1Char('-')) ? -HUGE_VAL : HUGE_VAL;
    return TImportNumberFault::None;
  }
  static const QRegularExpression loneComma(QStringLiteral("^[+-]?[0-9]{1,3},[0-9]{3}$"));
  // Example: "1,234" could mean 1234 or 1.234, so it is refused; "12,34" passes and reads as
  // 12.34.
  if (loneComma.match(text).hasMatch())
    return TImportNumberFault::Ambiguous;
  const qsizetype dot = text.lastIndexOf(QLatin1Char('.'));
  const qsizetype comma = text.lastIndexOf(QLatin1Char(','));
  // A comma after the last dot is the point: "1.234,5" loses its dots and becomes "1234.5"; a dot
  // after a comma is the point, so "1,234.5" loses its commas.
  if (comma > dot) {
    text.remove(QLatin1Char('.'));
    text.replace(QLatin1Char(','), QLatin1Char('.'));
  } else if (dot > comma && comma >= 0) {
    text.remove(QLatin1Char(','));
  }
  // The C locale without its group separator: what is left is a plain number or none.
  QLocale c = QLocale::c();
  // No comma is left after the rewriting, and rejecting group separators keeps the C locale from
  // taking one as grouping.
  c.setNumberOptions(QLocale::RejectGroupSeparator);
  bool ok = false;
  const double value = c.toDouble(text, &ok);
  if (!ok)
    return TImportNumberFault::NotANumber;
  // A negative ADecimals means no limit; the count is taken on the rewritten text, so "1,50" with
  // a limit of 1 passes.
  if (ADecimals >= 0 && std::isfinite(value) && DecimalsOf(text) > ADecimals)
    return TImportNumberFault::TooManyDecimals;
  // AValue is written only on success; on any fault it keeps what the caller put in.
  AValue = value;
  return TImportNumberFault::None;
}

QString ImportNumberFaultText(TImportNumberFault AFault, const QString& AText, int ADecimals)
{
  const QString text = AText.trimmed();
  switch (AFault) {
  case TImportNumberFault::None:
    return QString();
  case TImportNumberFault::NotANumber:
    return ReaderText("XMLFloat", "'%1' is not a valid XML float value").arg(text);
  case TImportNumberFault::Ambiguous:
    return ReaderText("AmbiguousNumber", "\"%1\" is ambiguous: a lone comma before exactly three digits separates thousands or "
                                         "decimals (write the point as the decimal separator)")
      .arg(text);
  case TImportNumberFault::TooManyDecimals:
    return ReaderText("TooManyDecimals", "'%1' has more decimals than the %2 its field keeps").arg(text).arg(ADecimals);
  }
  // Reached only for a fault value outside the listed cases.
  return QString();
}

double ImportNumber(const QString& AText, int ADecimals)
{
  double value = 0;
  const TImportNumberFault fault = ReadImportNumber(AText, value, ADecimals);
  if (fault != TImportNumberFault::None)
    throw EConvertError(ImportNumberFaultText(fault, AText, ADecimals));
  return value;
}

namespace {

QReadWriteLock& DecimalsLock()
{
  // Function-local statics, built on first use, so the lock and table exist before any declaration
  // reaches them.
  static QReadWriteLock lock;
  return lock;
}

QHash<QString, int>& Decimals()
{
  static QHash<QString, int> decimals;
  return decimals;
}

// Lower-cased, so table and field names match in any case.
QString ColumnKey(const QString& ATable, const QString& AField) { return ATable.toLower() + QLatin1Char('.') + AField.toLower(); }

}  // namespace

void DeclareColumnDecimals(const QString& ATable, const QString& AField, int ADecimals)
{
  const QWriteLocker lock(&DecimalsLock());
  // Declaring a column again replaces its earlier decimals.
  Decimals().insert(ColumnKey(ATable, AField), ADecimals);
}

int ColumnDecimals(const QString& ATable, const QString& AField)
{
  const QReadLocker lock(&DecimalsLock());
  // -1 for an undeclared column, which ReadImportNumber takes as no decimals limit.
  return Decimals().value(ColumnKey(ATable, AField), -1);
}
