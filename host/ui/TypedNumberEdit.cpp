/*
 * Adds typed editors for item views: a factory wrapping Qt's default sends double and float cells
 * to TTypedNumberEdit and date and date-time cells to TTypedDateEdit, and passes every other type
 * to the wrapped factory. The delegate reads and writes each editor's value through the property
 * that valuePropertyName names. Both editors convert with the user's format settings and hand back
 * unreadable text as the text itself.
 */
#include "host/ui/TypedNumberEdit.h"

#include "host/framework/TypedNumbers.h"

#include "host/rtl/DateTime.h"

#include <QDate>
#include <QDateTime>
#include <QItemEditorFactory>

namespace {
class TTypedNumberEditorFactory : public QItemEditorFactory {
public:
  explicit TTypedNumberEditorFactory(const QItemEditorFactory* AQtDefault) : FQtDefault(AQtDefault) {}
  QWidget* createEditor(int AUserType, QWidget* AParent) const override {
    // A QDateTime cell gets the editor that takes a time of day; a QDate cell gets the date-only
    // one.
    if (IsDate(AUserType)) {
      auto* edit = new TTypedDateEdit(AUserType == QMetaType::QDateTime, AParent);
      edit->setFrame(false);
      return edit;
    }
    if (!IsNumber(AUserType)) return FQtDefault->createEditor(AUserType, AParent);
    auto* edit = new TTypedNumberEdit(AParent);
    edit->setFrame(false);
    return edit;
  }
  // These names must match the USER properties declared in the header ("date", "number"), because
  // the delegate moves values through the property of this name.
  QByteArray valuePropertyName(int AUserType) const override {
    if (IsDate(AUserType)) return QByteArray("date");
    return IsNumber(AUserType) ? QByteArray("number") : FQtDefault->valuePropertyName(AUserType);
  }

private:
  static bool IsNumber(int AUserType) { return AUserType == QMetaType::Double || AUserType == QMetaType::Float; }
  static bool IsDate(int AUserType) { return AUserType == QMetaType::QDate || AUserType == QMetaType::QDateTime; }
  // Qt's own factory, a static object that outlives the one set here.
  const QItemEditorFactory* FQtDefault;
};
}  // namespace

TTypedNumberEdit::TTypedNumberEdit(QWidget* AParent) : QLineEdit(AParent) { setAlignment(Qt::AlignRight | Qt::AlignVCenter); }

QVariant TTypedNumberEdit::Number() const {
  double value = 0;
  // Blank or whitespace-only text gives a null QVariant, which clears the value.
  if (text().trimmed().isEmpty()) return {};
  // A number beyond an amount's range, or with more digits than a double keeps, goes on as typed: the
  // field refuses it quoting the text, not the rounded number ("1.000.000.000.000.000,00" for
  // "999999999999999,99").
  if (TryReadTypedNumber(text(), value, UserFormatSettings()) && TypedNumberFits(text(), value)) return value;
  return text();
}

void TTypedNumberEdit::SetNumber(const QVariant& AValue) {
  bool ok = false;
  const double value = AValue.toDouble(&ok);
  // A null value, or one that does not convert to a double, shows as an empty field.
  setText(AValue.isNull() || !ok ? QString() : TypedNumberText(value, UserFormatSettings()));
}

TTypedDateEdit::TTypedDateEdit(bool AWithTime, QWidget* AParent) : QLineEdit(AParent), FWithTime(AWithTime) {}

QVariant TTypedDateEdit::Date() const {
  // An empty field gives an invalid QDate for a date-only editor, so the value keeps its date
  // type, and a null QVariant when the editor takes times.
  if (text().trimmed().isEmpty()) return FWithTime ? QVariant() : QVariant(QDate());
  TDateTime value = 0;
  if (!TryReadTypedDate(text(), value, UserFormatSettings(), FWithTime)) return text();
  if (!FWithTime) return DateTimeToQDate(value);
  return DateTimeToQDateTime(value);
}

void TTypedDateEdit::SetDate(const QVariant& AValue) {
  // A QDate always shows without a time. A QDateTime shows its time only when this editor takes
  // times. An invalid value or any other type empties the field.
  if (AValue.typeId() == QMetaType::QDate && AValue.toDate().isValid())
    setText(TypedDateText(QDateToDateTime(AValue.toDate()), UserFormatSettings(), false));
  else if (AValue.typeId() == QMetaType::QDateTime && AValue.toDateTime().isValid())
    setText(TypedDateText(QDateTimeToDateTime(AValue.toDateTime()), UserFormatSettings(), FWithTime));
  else
    setText(QString());
}

void TTypedNumberEdit::Install() {
  // The function-local static runs its initialiser once per process, so repeated calls never wrap
  // the installed factory a second time.
  static const bool installed = [] {
    QItemEditorFactory::setDefaultFactory(new TTypedNumberEditorFactory(QItemEditorFactory::defaultFactory()));
    return true;
  }();
  Q_UNUSED(installed);
}
