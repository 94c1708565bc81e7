#pragma once
// The pay-mode control's dialog that asks for the date of a change period to insert: the date (today
// when made), its texts in the dialog's language, and the modal result its buttons give.
#include "host/rtl/DateTime.h"

#include <QString>

class TQVContractPayModeDataControlAddPeriodDateDialog {
public:
  static constexpr int mrInsert = 1;  // "Einfügen"
  static constexpr int mrCancel = 2;  // "Abbrechen"

  // The date edit starts at today's date (the host clock).
  TQVContractPayModeDataControlAddPeriodDateDialog();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  const QString& Language() const { return FLanguage; }
  // Caption, "Label1", "QVButton1", "QVButton2".
  QString Text(const QString& AKey) const;
  QString Caption() const;

  TDateTime GetSelectedDate() const { return FDate; }
  void SetSelectedDate(TDateTime ADate) { FDate = ADate; }

  // The buttons: the result the dialog closes with.
  int ModalResult() const { return FModalResult; }
  void Insert() { FModalResult = mrInsert; }
  void Cancel() { FModalResult = mrCancel; }

private:
  QString FLanguage = QStringLiteral("de");
  TDateTime FDate;
  int FModalResult = 0;
};
