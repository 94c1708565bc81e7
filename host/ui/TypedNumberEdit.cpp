#include "host/ui/TypedNumberEdit.h"

#include "host/framework/TypedNumbers.h"

#include <QItemEditorFactory>

namespace {
class TTypedNumberEditorFactory : public QItemEditorFactory {
public:
  explicit TTypedNumberEditorFactory(const QItemEditorFactory* AQtDefault) : FQtDefault(AQtDefault) {}
  QWidget* createEditor(int AUserType, QWidget* AParent) const override {
    if (!IsNumber(AUserType)) return FQtDefault->createEditor(AUserType, AParent);
    auto* edit = new TTypedNumberEdit(AParent);
    edit->setFrame(false);
    return edit;
  }
  QByteArray valuePropertyName(int AUserType) const override {
    return IsNumber(AUserType) ? QByteArray("number") : FQtDefault->valuePropertyName(AUserType);
  }

private:
  static bool IsNumber(int AUserType) { return AUserType == QMetaType::Double || AUserType == QMetaType::Float; }
  // Qt's own factory, a static object that outlives the one set here.
  const QItemEditorFactory* FQtDefault;
};
}  // namespace

TTypedNumberEdit::TTypedNumberEdit(QWidget* AParent) : QLineEdit(AParent) { setAlignment(Qt::AlignRight | Qt::AlignVCenter); }

QVariant TTypedNumberEdit::Number() const {
  double value = 0;
  if (text().trimmed().isEmpty()) return {};
  if (TryReadTypedNumber(text(), value, UserFormatSettings())) return value;
  return text();
}

void TTypedNumberEdit::SetNumber(const QVariant& AValue) {
  bool ok = false;
  const double value = AValue.toDouble(&ok);
  setText(AValue.isNull() || !ok ? QString() : TypedNumberText(value, UserFormatSettings()));
}

void TTypedNumberEdit::Install() {
  static const bool installed = [] {
    QItemEditorFactory::setDefaultFactory(new TTypedNumberEditorFactory(QItemEditorFactory::defaultFactory()));
    return true;
  }();
  Q_UNUSED(installed);
}
