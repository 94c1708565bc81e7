#pragma once
// The payout date dialog ("Überweisung"): stamps the bank-transfer date on the focused and the selected
// payouts of its caller's record set, all in one transaction. An empty date clears the transfer date.
#include "host/rtl/DateTime.h"

#include <QString>

class TQVCustomRecordSet;

class TfrmCVBPayOutRecordDialog {
public:
  static constexpr int mrOK = 1;
  static constexpr int mrCancel = 2;

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  QString Text(const QString& AKey) const;
  QString Caption() const { return Text(QStringLiteral("frmCVBPayOutRecordDialog")); }

  TQVCustomRecordSet* PayOutRecords() const { return FPayOutRecords; }
  void SetPayOutRecords(TQVCustomRecordSet* AValue) { FPayOutRecords = AValue; }

  // The date edit: the focused payout's transfer date, MinDateTime for empty.
  TDateTime Date = MinDateTime;
  void AfterShow();
  // "Heute Übernehmen": now, stored at once (result 1).
  void SetToday();
  // OK: the date into every focused or selected row (result 1).
  void PostEdit();
  int ModalResult() const { return FModalResult; }

private:
  QString FLanguage = QStringLiteral("de");
  TQVCustomRecordSet* FPayOutRecords = nullptr;
  int FModalResult = 0;
};
