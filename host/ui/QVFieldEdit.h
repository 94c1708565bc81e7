#pragma once
// A field's caption and editor, chosen by the field's type: text, whole numbers, amounts (an edit that may
// stay empty), dates (typed in the user's short date, may stay empty), a check box, and look-ups as a combo box of the rows allowed. Its
// value is the USER property, so QDataWidgetMapper and a grid's delegate take the same path: a look-up's
// id, Null (an invalid QVariant) for an empty field, a date as QDate.
#include "host/ui/UiExport.h"

#include "host/framework/FieldChoices.h"
#include "host/rtl/Format.h"

#include <QLineEdit>
#include <QVariant>
#include <QWidget>

#include <functional>

class QLabel;
struct TCatalogueField;

// How the focus left an editor holding a typed value. Only the clerk's own act confirms it: Enter, Tab or
// Shift+Tab pressed in it (the editor's owner sees the key), or his click into another field of the same
// panel. A click elsewhere in the window (a button of the form, the list beside it) hands the value on
// unconfirmed, a change not stored yet. Every other move keeps the value typed in its editor, handed on to
// nobody: the window losing the user (a question, a menu, another window) and every move the program made
// (a panel hidden moves the focus as Tab would; a page switched, a tab closed, a dialog opening, rows read
// again).
enum class TEditorLeave { Confirmed, Unconfirmed, Kept };
// AReason: the focus event's; APanel: the widget whose fields a click into confirms (nullptr: none).
NWM_UI_EXPORT TEditorLeave HowEditorLeft(const QWidget* AEditor, Qt::FocusReason AReason, const QWidget* APanel);

// An amount in the user's number formats (TryReadTypedNumber); empty is Null. Text that is no amount is
// refused when the user leaves the edit: OnRefused gets it, else the host's messages show the refusal
// naming the caption.
class NWM_UI_EXPORT TCurrencyEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QVariant value READ Value WRITE SetValue NOTIFY ValueChanged USER true)
public:
  explicit TCurrencyEdit(QWidget* AParent = nullptr);
  void SetFormatSettings(const TFormatSettings& ASettings);
  // A double, Null, or the text as it stands when it is no amount (so that a taker refuses it).
  QVariant Value() const;
  void SetValue(const QVariant& AValue);
  // Whether the text is empty or an amount.
  bool IsValid() const;
  // The field's name in a refusal; empty: the text of the label whose buddy the edit is.
  void SetCaption(const QString& ACaption) { FCaption = ACaption; }
  QString Caption() const;
  std::function<void(const QString& AText)> OnRefused;

Q_SIGNALS:
  void ValueChanged(const QVariant& AValue);

private:
  TFormatSettings FFormat;
  QString FCaption;
};

class NWM_UI_EXPORT TQVFieldEdit : public QWidget {
  Q_OBJECT
  Q_PROPERTY(QVariant value READ Value WRITE SetValue NOTIFY ValueChanged USER true)
public:
  // AChoices: the look-up's allowed rows as "id=text" (look-up fields only).
  TQVFieldEdit(const TCatalogueField& AField, const QStringList& AChoices = {}, QWidget* AParent = nullptr);

  const QString& FieldName() const { return FFieldName; }
  QVariant Value() const;
  void SetValue(const QVariant& AValue);
  void SetFormatSettings(const TFormatSettings& ASettings);
  void SetReadOnly(bool AReadOnly);
  // Edits the field by a combo box of these choices (an empty entry first), keeping the value; a value
  // list's or a look-up's choices, or a form's own for the field.
  void SetChoices(const QList<TFieldChoice>& AChoices);
  QWidget* Editor() const { return FEditor; }
  QLabel* CaptionLabel() const { return FCaption; }

  // Typed values (text, whole numbers, amounts, dates) are handed to ValueChanged only when the user
  // confirms them or clicks elsewhere in the window; a choice (a combo box, a check box) at once. How the
  // focus left decides (HowEditorLeft):
  // - confirmed: Enter, Tab or Shift+Tab pressed here, or a click into another field of the same panel
  //   (the edit's parent); a Tab whose value the owner refuses keeps the focus here;
  // - handed on unconfirmed: a click elsewhere in the same window (a button of the form, another panel):
  //   the value goes to the owner, which keeps it as a change not stored yet;
  // - kept: the window lost the user, or the program moved the focus (a panel hidden, a page switched):
  //   nothing is handed on, the text stays in the editor as typed, a pending change of the form.
  // Esc drops the typed text (the edit shows its value again) and goes no further; without typed text it
  // goes to the edit's parents (a viewer, a dialog).
  // Whether the editor holds typed text not handed on yet.
  bool HasTypedChange() const { return FTyped; }
  // Whether the edit takes typed values (text, numbers, dates), not choices.
  bool TypedKind() const;
  // Hands typed text not handed on yet to ValueChanged (AConfirmed: as a confirmation). An owner that
  // refuses the value calls KeepTyped, so that the text stays pending in the editor.
  void CommitText(bool AConfirmed = true);
  void KeepTyped() { FTyped = true; }
  // Drops typed text not handed on: the editor shows the value it was given last.
  void DropText();
  // During ValueChanged: whether the user confirmed the value (a choice, Enter, Tab, the next field of the
  // panel), or only moved on within the window.
  bool ChangeConfirmed() const { return FConfirmed; }

Q_SIGNALS:
  // The user changed the value (not told for SetValue); typed values as described above, an amount that
  // is no amount as the text stands.
  void ValueChanged(const QVariant& AValue);

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void Changed();
  void Typed();

  void MakeCombo(const QList<TFieldChoice>& AChoices);

  QString FFieldName;
  int FKind = 0;
  bool FWholeNumbers = false;  // a combo's values are whole numbers
  QLabel* FCaption;
  QWidget* FEditor = nullptr;
  bool FSetting = false;
  bool FTyped = false;
  bool FConfirmed = true;
  QVariant FShown;  // the value given last (SetValue)
};
