#pragma once
// A field's caption and editor, chosen by the field's type: text, whole numbers, amounts (an edit that may
// stay empty), dates (may stay empty), a check box, and look-ups as a combo box of the rows allowed. Its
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
  // Hands an amount typed and not yet handed over (the user has not left the field) to ValueChanged.
  void CommitText();
  QLabel* CaptionLabel() const { return FCaption; }

Q_SIGNALS:
  // The user changed the value (not told for SetValue); an amount when the user leaves the field, as
  // the text stands when it is no amount.
  void ValueChanged(const QVariant& AValue);

private:
  void Changed();

  void MakeCombo(const QList<TFieldChoice>& AChoices);

  QString FFieldName;
  int FKind = 0;
  bool FWholeNumbers = false;  // a combo's values are whole numbers
  QLabel* FCaption;
  QWidget* FEditor = nullptr;
  bool FSetting = false;
};
