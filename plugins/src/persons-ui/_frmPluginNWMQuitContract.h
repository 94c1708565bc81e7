#pragma once
// The quit-contract dialog ("Ablauf bearbeiten") over the focused contract of its caller's record set:
// cancel the contract at its expiry or today, or move its expiry date (to the next main renewal, or by a
// year, half-year, quarter, month or week). Each change is posted to the caller's row before the dialog
// ends with 1; a refusal (no stop date, no main renewal, a post the record set refuses) raises with the
// text to show, changes nothing and keeps the dialog open.
#include "host/rtl/DateTime.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

class TQVCustomRecordSet;

class TfrmPluginNWMQuitContract {
public:
  static constexpr int mrOK = 1;
  static constexpr int mrCancel = 2;
  enum TExtendStep { esYear, esHalfYear, esQuarter, esMonth, esWeek };

  // The contract state a cancellation writes: the persons module's default quit state when it is loaded.
  TfrmPluginNWMQuitContract();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  QString Text(const QString& AKey) const;
  QString Caption() const { return Text(QStringLiteral("frmPluginNWMQuitContract")); }

  TQVCustomRecordSet* ContractRecordSet() const { return FContractRecordSet; }
  void SetContractRecordSet(TQVCustomRecordSet* AValue) { FContractRecordSet = AValue; }
  qint64 QuitStateID() const { return FQuitStateID; }
  void SetQuitStateID(qint64 AValue) { FQuitStateID = AValue; }
  // The read-only fields of the group "Police".
  static const QStringList& DetailFields();

  // The next main renewal: month AMonth (1-12, else IDS_NOMAINSETT), day ADay (0 or past the month's end:
  // its last day) of AToday's year; a year later when that day is today or past.
  TDateTime NextMainSettlementDate(int AMonth, int ADay, TDateTime AToday) const;
  TDateTime NextMainSettlementDate() const;
  // A stop date moved by a step; months and years fall back to the month's last day.
  static TDateTime Extended(TDateTime AStopDate, TExtendStep AStep);

  // The buttons.
  void Cancel() { FModalResult = mrCancel; }
  void QuitAtExpiry();
  void QuitToday();
  void ExtendToMainSettlement();
  void Extend();  // to the next main renewal when the contract has one, else by a year
  void ExtendBy(TExtendStep AStep);
  // "Police bearbeiten": the contract editor for the focused contract (the dialog stays open).
  void EditContract(int APositionX, int APositionY);

  int ModalResult() const { return FModalResult; }

private:
  TDateTime StopDate() const;
  // Edits the focused row, writes the values and posts it; a refusal cancels the edit and raises.
  void Write(const QVariantMap& AValues);
  [[noreturn]] void Refuse(const char* AKey) const;
  void CheckQuitState() const;

  QString FLanguage = QStringLiteral("de");
  TQVCustomRecordSet* FContractRecordSet = nullptr;
  qint64 FQuitStateID = -1;
  int FModalResult = 0;
};
