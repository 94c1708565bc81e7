#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/TypedNumberEdit.h"

#include "host/data/CatalogueSchema.h"
#include "host/framework/MainInterface.h"
#include "host/framework/TypedNumbers.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QApplication>
#include <QCheckBox>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QRegularExpressionValidator>
#include <QLabel>

namespace {
enum TEditKind { ekText, ekInteger, ekAmount, ekDate, ekBoolean, ekLookup };
bool ParseAmount(const QString& AText, const TFormatSettings& AFormat, double& AValue) { return TryReadTypedNumber(AText, AValue, AFormat); }
}  // namespace

// --- TCurrencyEdit ---

TCurrencyEdit::TCurrencyEdit(QWidget* AParent) : QLineEdit(AParent), FFormat(UserFormatSettings()) {
  setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  connect(this, &QLineEdit::textEdited, this, [this] {
    if (IsValid()) Q_EMIT ValueChanged(Value());
  });
  connect(this, &QLineEdit::editingFinished, this, [this] {
    if (IsValid()) return;
    if (OnRefused) OnRefused(text());
    else if (IMainInterface* main = HostMainInterface()) main->Messages()->ShowMessage(mtError, NotANumberText(Caption(), text(), FFormat));
  });
}

QString TCurrencyEdit::Caption() const {
  if (!FCaption.isEmpty()) return FCaption;
  // The label that names the edit on its form.
  if (parentWidget())
    for (const QLabel* label : parentWidget()->findChildren<QLabel*>())
      if (label->buddy() == this) return label->text().remove(u'&').remove(QRegularExpression(QStringLiteral(":\\s*$")));
  return accessibleName();
}

void TCurrencyEdit::SetFormatSettings(const TFormatSettings& ASettings) {
  const QVariant value = Value();
  FFormat = ASettings;
  SetValue(value);
}

QVariant TCurrencyEdit::Value() const {
  double value = 0;
  if (text().trimmed().isEmpty()) return {};
  // Text that is no amount, or one the field would not keep as typed (beyond the range, more digits than
  // a double holds), goes on as it stands for the owner to refuse naming the field.
  if (!ParseAmount(text(), FFormat, value) || !TypedNumberFits(text(), value)) return text();
  return value;
}

void TCurrencyEdit::SetValue(const QVariant& AValue) {
  // Two decimals, and every further one the value has (as a grid shows it): "0,001" stays 0,001, never 0,00.
  setText(AValue.isValid() && !AValue.isNull() ? FormatAmount(AValue.toDouble(), FFormat) : QString());
}

bool TCurrencyEdit::IsValid() const {
  double value = 0;
  return text().trimmed().isEmpty() || ParseAmount(text(), FFormat, value);
}

// --- TQVFieldEdit ---

TQVFieldEdit::TQVFieldEdit(const TCatalogueField& AField, const QStringList& AChoices, QWidget* AParent)
    : QWidget(AParent), FFieldName(AField.Name), FCaption(new QLabel(AField.Caption.isEmpty() ? AField.Name : AField.Caption, this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FCaption);
  FWholeNumbers = AField.IsLookup() || AField.Type == TDbType::Integer || AField.Type == TDbType::Id;
  if (AField.IsLookup() || !AField.ValueList.isEmpty()) {
    QList<TFieldChoice> choices;
    if (AField.IsLookup()) {
      for (const QString& choice : AChoices) {
        const int eq = choice.indexOf(u'=');
        choices.append({choice.left(eq).toLongLong(), choice.mid(eq + 1)});
      }
    } else {
      choices = ValueListChoices(AField.ValueList);
    }
    MakeCombo(choices);
  } else if (AField.Type == TDbType::Boolean) {
    FKind = ekBoolean;
    auto* box = new QCheckBox(this);
    connect(box, &QCheckBox::toggled, this, &TQVFieldEdit::Changed);
    FEditor = box;
  } else if (AField.Type == TDbType::DateTime) {
    // A date is typed as text in the user's short date (or as an ISO date), as a grid cell takes it: an
    // empty field takes a whole date typed into it. It goes to the owner when confirmed, as any typed
    // value; text that is no date goes as it stands and the owner refuses it naming the field.
    FKind = ekDate;
    auto* edit = new TTypedDateEdit(false, this);
    connect(edit, &QLineEdit::textEdited, this, &TQVFieldEdit::Typed);
    FEditor = edit;
  } else if (AField.Type == TDbType::Float) {
    FKind = ekAmount;
    auto* edit = new TCurrencyEdit(this);
    // The amount goes to the owner when the user confirms it (a partly typed "1.5" is no 1 in between);
    // text that is no amount goes as it stands, and the owner refuses it naming the field.
    edit->OnRefused = [](const QString&) {};
    connect(edit, &QLineEdit::textEdited, this, &TQVFieldEdit::Typed);
    FEditor = edit;
  } else {
    FKind = AField.Type == TDbType::Integer || AField.Type == TDbType::Id ? ekInteger : ekText;
    auto* edit = new QLineEdit(this);
    // Whole numbers and ids are 64-bit.
    if (FKind == ekInteger)
      edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("-?\\d{0,18}")), edit));
    connect(edit, &QLineEdit::textEdited, this, &TQVFieldEdit::Typed);
    FEditor = edit;
  }
  if (FKind != ekBoolean) FEditor->installEventFilter(this);
  FCaption->setBuddy(FEditor);
  layout->addWidget(FEditor, 1);
  setFocusProxy(FEditor);
}

namespace {
// The entries: an empty one (none chosen) first unless the choices name their own "every"/"none" entry.
void FillCombo(QComboBox* ACombo, const QList<TFieldChoice>& AChoices, bool AWholeNumbers) {
  if (AChoices.isEmpty() || !AChoices.first().Unset) ACombo->addItem(QString(), QVariant());
  for (const TFieldChoice& choice : AChoices)
    ACombo->addItem(choice.Text, AWholeNumbers && choice.Value.isValid() ? QVariant(choice.Value.toLongLong()) : choice.Value);
}
}  // namespace

void TQVFieldEdit::MakeCombo(const QList<TFieldChoice>& AChoices) {
  FKind = ekLookup;
  auto* combo = new QComboBox(this);
  FillCombo(combo, AChoices, FWholeNumbers);
  connect(combo, &QComboBox::currentIndexChanged, this, &TQVFieldEdit::Changed);
  FEditor = combo;
}

void TQVFieldEdit::SetChoices(const QList<TFieldChoice>& AChoices) {
  const QVariant value = Value();
  if (FKind == ekLookup) {
    // The combo box stays (it may be the one telling a change now); only changed entries are read again.
    auto* combo = static_cast<QComboBox*>(FEditor);
    const int first = AChoices.isEmpty() || !AChoices.first().Unset ? 1 : 0;
    bool same = combo->count() == AChoices.size() + first;
    for (int i = 0; same && i < AChoices.size(); ++i)
      same = combo->itemText(i + first) == AChoices[i].Text && combo->itemData(i + first).toString() == AChoices[i].Value.toString();
    if (same) return;
    FSetting = true;
    combo->clear();
    FillCombo(combo, AChoices, FWholeNumbers);
    FSetting = false;
    SetValue(value);
    return;
  }
  const bool enabled = FEditor->isEnabled();
  QWidget* old = FEditor;
  MakeCombo(AChoices);
  static_cast<QHBoxLayout*>(layout())->replaceWidget(old, FEditor);
  delete old;
  FEditor->setEnabled(enabled);
  FCaption->setBuddy(FEditor);
  setFocusProxy(FEditor);
  SetValue(value);
}

bool TQVFieldEdit::TypedKind() const { return FKind == ekText || FKind == ekInteger || FKind == ekAmount || FKind == ekDate; }

void TQVFieldEdit::Typed() {
  if (!FSetting) FTyped = true;
}

void TQVFieldEdit::CommitText(bool AConfirmed) {
  if (!FTyped) return;
  FTyped = false;
  FConfirmed = AConfirmed;
  Q_EMIT ValueChanged(Value());
  FConfirmed = true;
}

void TQVFieldEdit::DropText() {
  if (!FTyped) return;
  FTyped = false;
  SetValue(FShown);
}

void TQVFieldEdit::Changed() {
  if (FSetting) return;
  FTyped = false;
  FConfirmed = true;
  Q_EMIT ValueChanged(Value());
}

TEditorLeave HowEditorLeft(const QWidget* AEditor, Qt::FocusReason AReason, const QWidget* APanel) {
  const QWidget* next = QApplication::focusWidget();
  // The window lost the user: a question, a menu, another window.
  if (AReason == Qt::ActiveWindowFocusReason || AReason == Qt::PopupFocusReason || !next || QApplication::activeWindow() != AEditor->window() ||
      next->window() != AEditor->window())
    return TEditorLeave::Kept;
  // The clerk's click (or his shortcut to a field).
  if (AReason == Qt::MouseFocusReason || AReason == Qt::ShortcutFocusReason)
    return APanel && APanel->isAncestorOf(next) ? TEditorLeave::Confirmed : TEditorLeave::Unconfirmed;
  // The program's move: a focused panel hidden moves the focus as Tab would, a page switched or a dialog
  // gives it elsewhere. The clerk's own Tab is seen as his key by the editor's owner.
  return TEditorLeave::Kept;
}

// The one place a typed value is handed on: how the user left the editor decides (see the header).
bool TQVFieldEdit::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched != FEditor || !FTyped) return QWidget::eventFilter(AWatched, AEvent);
  if (AEvent->type() == QEvent::KeyPress) {
    const auto* key = static_cast<QKeyEvent*>(AEvent);
    const bool moving = !(key->modifiers() & (Qt::ControlModifier | Qt::AltModifier));
    if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
      CommitText(true);
    } else if (moving && (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab)) {
      // The clerk's Tab confirms before the focus moves; a value refused keeps him here for correcting.
      CommitText(true);
      if (FTyped) return true;
    } else if (key->key() == Qt::Key_Escape && key->modifiers() == Qt::NoModifier) {
      // Esc undoes this field's typing, and nothing else.
      DropText();
      return true;
    }
  } else if (AEvent->type() == QEvent::FocusOut) {
    switch (HowEditorLeft(FEditor, static_cast<QFocusEvent*>(AEvent)->reason(), parentWidget())) {
      case TEditorLeave::Confirmed: CommitText(true); break;
      case TEditorLeave::Unconfirmed: CommitText(false); break;
      case TEditorLeave::Kept: break;  // the text stays, typed, in its editor
    }
  }
  return QWidget::eventFilter(AWatched, AEvent);
}

QVariant TQVFieldEdit::Value() const {
  switch (FKind) {
    case ekLookup: return static_cast<QComboBox*>(FEditor)->currentData();
    case ekBoolean: return static_cast<QCheckBox*>(FEditor)->isChecked();
    case ekDate: {
      const QVariant date = static_cast<TTypedDateEdit*>(FEditor)->Date();
      return date.typeId() == QMetaType::QDate && !date.toDate().isValid() ? QVariant() : date;
    }
    case ekAmount: return static_cast<TCurrencyEdit*>(FEditor)->Value();
    case ekInteger: {
      const QString text = static_cast<QLineEdit*>(FEditor)->text().trimmed();
      return text.isEmpty() ? QVariant() : QVariant(text.toLongLong());
    }
    default: {
      const QString text = static_cast<QLineEdit*>(FEditor)->text();
      return text.isEmpty() ? QVariant() : QVariant(text);
    }
  }
}

void TQVFieldEdit::SetValue(const QVariant& AValue) {
  FSetting = true;
  FTyped = false;
  FShown = AValue;
  const bool empty = !AValue.isValid() || AValue.isNull();
  switch (FKind) {
    case ekLookup: {
      auto* combo = static_cast<QComboBox*>(FEditor);
      // A value the look-up does not offer shows as none chosen.
      int index = 0;
      for (int i = 1; i < combo->count() && !empty; ++i)
        if (combo->itemData(i).toString() == AValue.toString()) index = i;
      combo->setCurrentIndex(qMax(0, index));
      break;
    }
    case ekBoolean: static_cast<QCheckBox*>(FEditor)->setChecked(!empty && AValue.toBool()); break;
    case ekDate: {
      // A date comes as a number of days, a QDate or a QDateTime.
      const TDateTime value = empty ? MinDateTime : VarToDateTimeDef(AValue);
      const QDate date = value > MinDateTime ? DateTimeToQDate(value) : QDate();
      static_cast<TTypedDateEdit*>(FEditor)->SetDate(date.isValid() ? QVariant(date) : QVariant());
      break;
    }
    case ekAmount: static_cast<TCurrencyEdit*>(FEditor)->SetValue(AValue); break;
    default: static_cast<QLineEdit*>(FEditor)->setText(empty ? QString() : AValue.toString()); break;
  }
  FSetting = false;
}

void TQVFieldEdit::SetFormatSettings(const TFormatSettings& ASettings) {
  if (FKind == ekAmount) static_cast<TCurrencyEdit*>(FEditor)->SetFormatSettings(ASettings);
  // A date shows in the user's short date (the edit reads the user's formats), read again.
  if (FKind == ekDate && !FTyped) SetValue(FShown);
}

void TQVFieldEdit::SetReadOnly(bool AReadOnly) { FEditor->setEnabled(!AReadOnly); }
