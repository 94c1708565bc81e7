/*
 * Defaults of a computed row source: no text of its own, no editable cell, no hint, and every
 * entered value refused.
 */
#include "host/framework/CustomDataSource.h"

#include "host/rtl/Exceptions.h"

bool TCustomDataSource::DisplayText(int ARow, int ATag, QString& AText) const {
  Q_UNUSED(ARow);
  Q_UNUSED(ATag);
  Q_UNUSED(AText);
  return false;
}

bool TCustomDataSource::IsEditable(int ARow, int ATag) const {
  Q_UNUSED(ARow);
  Q_UNUSED(ATag);
  return false;
}

QString TCustomDataSource::Hint(int ARow, int ATag) const {
  Q_UNUSED(ARow);
  Q_UNUSED(ATag);
  return {};
}

void TCustomDataSource::SetValue(int ARow, int ATag, const QVariant& AValue) {
  Q_UNUSED(AValue);
  // The refusal names the row, and names the column by the subclass's own caption.
  throw Exception(QStringLiteral("Row %1, column %2 cannot be changed").arg(ARow).arg(ColumnCaption(ATag)));
}
