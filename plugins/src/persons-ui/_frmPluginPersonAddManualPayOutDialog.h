#pragma once
// The manual payout dialog ("Auszahlung erstellen") of one person's payouts: books the amount out of the
// person's account (the debit account, negated) and records the payout row pointing to that booking, the
// two in one transaction. Its person is the payout record set's variable "addressid".
#include "host/rtl/DateTime.h"

#include <QString>
#include <QVariant>

class TQVCustomRecordSet;

class TfrmPluginPersonAddManualPayOutDialog {
public:
  static constexpr int mrOK = 1;
  static constexpr int mrCancel = 2;

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  QString Text(const QString& AKey) const;
  QString Caption() const { return Text(QStringLiteral("frmPluginPersonAddManualPayOutDialog")); }

  TQVCustomRecordSet* PayOutRecordSet() const { return FPayOutRecordSet; }
  void SetPayOutRecordSet(TQVCustomRecordSet* AValue) { FPayOutRecordSet = AValue; }
  // The person: the set's variable "addressid", -1 without it.
  qint64 PayOutAddressID() const;

  // The person's currency, today, the lowest account type of the profit function (empty without one)
  // and the default booking text.
  void InitializeUIState();

  // The edits; Null is empty.
  QVariant AccountTypeID;
  TDateTime ValDate = MinDateTime;
  QVariant Amount;
  QVariant CurrencyID;
  QVariant PayRecordTypeID;
  QString Descr;

  // Raises the refusal to show: no booking type, no amount above 0, no debit account. An empty value date
  // becomes now.
  void ValidatePayOut();
  // Amount as a number (0 when empty).
  double TypedAmount() const;
  // Books and records the payout (result 1); a refusal or a failed booking raises and leaves nothing.
  void SavePayOut();
  void Cancel() { FModalResult = mrCancel; }
  int ModalResult() const { return FModalResult; }

private:
  QString FLanguage = QStringLiteral("de");
  TQVCustomRecordSet* FPayOutRecordSet = nullptr;
  int FModalResult = 0;
};
