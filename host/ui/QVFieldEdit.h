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

class QLabel;
struct TCatalogueField;

// An amount in the host's number format; empty is Null.
class NWM_UI_EXPORT TCurrencyEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QVariant value READ Value WRITE SetValue NOTIFY ValueChanged USER true)
public:
  explicit TCurrencyEdit(QWidget* AParent = nullptr);
  void SetFormatSettings(const TFormatSettings& ASettings);
  QVariant Value() const;  // double, or Null
  void SetValue(const QVariant& AValue);
  // Whether the text is empty or an amount.
  bool IsValid() const;

Q_SIGNALS:
  void ValueChanged(const QVariant& AValue);

private:
  TFormatSettings FFormat = TFormatSettings::German();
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

Q_SIGNALS:
  // The user changed the value (not told for SetValue).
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
