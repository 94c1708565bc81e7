#pragma once
// The editor of a number in a grid cell: a line edit showing the number in the user's formats with all its
// decimals (Qt's default, a spin box in the process locale with two decimals, read "1.000" in German as 1
// and cut 12.345 to 12.35). Installed as the editor of doubles for every item view.
#include "host/ui/UiExport.h"

#include <QLineEdit>
#include <QVariant>

class NWM_UI_EXPORT TTypedNumberEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QVariant number READ Number WRITE SetNumber USER true)
public:
  explicit TTypedNumberEdit(QWidget* AParent = nullptr);
  // A double or Null (empty); text that is no number in the user's formats, or one a float field does
  // not take as typed (TypedNumberFits), as the text, so that the model taking it refuses it naming the
  // field.
  QVariant Number() const;
  void SetNumber(const QVariant& AValue);

  // Makes this the editor of doubles and floats, and TTypedDateEdit that of dates and date-times, of every
  // item view's delegate that has no factory of its own (Qt's default factory); once per process, other
  // types keep Qt's editors.
  static void Install();
};

// The editor of a date (or a date and time of day) in a grid cell: a line edit showing it as the cell
// does, in the user's short date (and long time where the value has a time of day), and reading what the
// user types in those formats (TryReadTypedDate). Qt's default, a date-time spin box in the process
// locale, showed "10 May 2024 00:00:00", ignored "10.04.2024" and read "10 Apr 2024 2024" as 20:24.
class NWM_UI_EXPORT TTypedDateEdit : public QLineEdit {
  Q_OBJECT
  Q_PROPERTY(QVariant date READ Date WRITE SetDate USER true)
public:
  explicit TTypedDateEdit(bool AWithTime, QWidget* AParent = nullptr);
  // A QDate (a QDateTime where the editor takes times), Null when empty; text it cannot read as the
  // text, so that the model taking it refuses it naming the field.
  QVariant Date() const;
  void SetDate(const QVariant& AValue);

private:
  bool FWithTime;
};
