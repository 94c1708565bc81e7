/*
 * Reads pay record and account types from the owner's cached record sets, calling CheckForRefresh
 * before every look-up so that a stale set is reloaded first. Find copies the located row into a
 * TPayRecordType, while the flag, description and list methods read single columns directly. A
 * miss answers nullopt, false, an empty string or -1.
 */
#include "_NWMPayRecordTypes.h"

#include "_dmPluginNWMCalculations.h"
#include "host/data/QVRecordSet.h"

namespace {
// Reads the record set's current row, so it must follow a successful Locate.
TPayRecordType ReadRow(const TQVRecordSet& ARows) {
  TPayRecordType type;
  type.ID = ARows.AsInteger(QStringLiteral("id"));
  type.Descr = ARows.AsString(QStringLiteral("descr"));
  type.CalcModule = ARows.AsString(QStringLiteral("calc_module"));
  type.CalcModuleCareer = ARows.AsString(QStringLiteral("calc_modulecareer"));
  type.CalcModuleCareerNeg = ARows.AsString(QStringLiteral("calc_modulecareerneg"));
  type.HandleVirt = int(ARows.AsInteger(QStringLiteral("handlevirt")));
  type.IsWinBook = int(ARows.AsInteger(QStringLiteral("iswinbook")));
  type.CalcMFDown = int(ARows.AsInteger(QStringLiteral("calcmfdown")));
  // The column is read as spelled, "gouppayment".
  type.GroupPayment = int(ARows.AsInteger(QStringLiteral("gouppayment")));
  type.CalcShares = ARows.AsBoolean(QStringLiteral("calcshares"));
  return type;
}

TQVRecordSet& Refreshed(TQVRecordSet& ARows) {
  ARows.CheckForRefresh();
  return ARows;
}
}  // namespace

std::optional<TPayRecordType> TNWMPayRecordTypes::Find(qint64 PayRecordTypeDBID) {
  TQVRecordSet& rows = Refreshed(FOwner.PayRecordTypesRecordSet());
  // Locate puts the cursor on the matching id for ReadRow.
  if (!rows.Locate(QStringLiteral("id"), PayRecordTypeDBID))
    return std::nullopt;
  return ReadRow(rows);
}

bool TNWMPayRecordTypes::GetPayRecordTypeFlags(bool IgnoreGroup, bool& IsWinBook, qint64 PayRecordTypeDBID,
                                               bool& CalcMFDown, bool& GroupPayment) {
  const std::optional<TPayRecordType> type = Find(PayRecordTypeDBID);
  if (!type)
    return false;
  // Value 2 counts only when the group is not ignored, 3 only when it is, 1 never. On a missing
  // type the out flags are left untouched.
  IsWinBook = (type->IsWinBook == 2 && !IgnoreGroup) || (type->IsWinBook == 3 && IgnoreGroup);
  CalcMFDown = type->CalcMFDown == 2;
  GroupPayment = type->GroupPayment == 2;
  return true;
}

QString TNWMPayRecordTypes::GetPayRecordTypeDescr(qint64 PayRecordTypeDBID) {
  // Asked for every booked row's log line: the description alone is read, not the whole type.
  TQVRecordSet& rows = Refreshed(FOwner.PayRecordTypesRecordSet());
  return rows.Locate(QStringLiteral("id"), PayRecordTypeDBID) ? rows.AsString(QStringLiteral("descr")) : QString();
}

qint64 TNWMPayRecordTypes::GetPayRecordTypeIDByDescr(const QString& ADescr) {
  TQVRecordSet& rows = Refreshed(FOwner.PayRecordTypesRecordSet());
  // Scans every row by index and returns the first case-insensitive match.
  for (int i = 0; i < rows.RecordCount(); ++i)
    if (rows.Value(i, QStringLiteral("descr")).toString().compare(ADescr, Qt::CaseInsensitive) == 0)
      return rows.Value(i, QStringLiteral("id")).toLongLong();
  return -1;
}

void TNWMPayRecordTypes::GetCalcSharesPayRecordTypes(TSortedIntegerList& AList) {
  TQVRecordSet& rows = Refreshed(FOwner.PayRecordTypesRecordSet());
  // Appends to AList; entries already in it are kept.
  for (int i = 0; i < rows.RecordCount(); ++i)
    if (rows.Value(i, QStringLiteral("calcshares")).toBool())
      AList.Add(rows.Value(i, QStringLiteral("id")).toLongLong());
}

void TNWMPayRecordTypes::GetWinBookPayRecordTypes(TSortedIntegerList& AList) {
  TQVRecordSet& rows = Refreshed(FOwner.PayRecordTypesRecordSet());
  for (int i = 0; i < rows.RecordCount(); ++i)
    if (rows.Value(i, QStringLiteral("iswinbook")).toInt() == 2)
      AList.Add(rows.Value(i, QStringLiteral("id")).toLongLong());
}

QString TNWMPayRecordTypes::GetAccountTypeDescr(qint64 AccountTypeDBID) {
  TQVRecordSet& rows = Refreshed(FOwner.AccountTypesRecordSet());
  // An unknown account type answers an empty string.
  return rows.Locate(QStringLiteral("id"), AccountTypeDBID) ? rows.AsString(QStringLiteral("descr")) : QString();
}
