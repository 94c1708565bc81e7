#pragma once
// Pay record types as the bookings read them: the cached list of the calculation data module,
// refreshed when stale before every look-up.

#include "host/rtl/TSortedIntegerList.h"

#include <QString>
#include <optional>

class TdmPluginNWMCalculations;

struct TPayRecordType {
  qint64 ID = -1;
  QString Descr;
  QString CalcModule;           // the gross-calculation item (and the career items' last fallback)
  QString CalcModuleCareer;
  QString CalcModuleCareerNeg;  // the career item for negative amounts
  int HandleVirt = 0;           // 1: indirect, only forwarded
  int IsWinBook = 1;            // 1 no, 2 yes, 3 on group
  int CalcMFDown = 1;           // 1 raise only, 2 raise and lower
  int GroupPayment = 1;         // 2: collected into a group sum
  bool CalcShares = false;
};

class TNWMPayRecordTypes {
public:
  explicit TNWMPayRecordTypes(TdmPluginNWMCalculations& AOwner) : FOwner(AOwner) {}

  std::optional<TPayRecordType> Find(qint64 PayRecordTypeDBID);
  // False when the type does not exist. "On group" types are win parts only in their group sum.
  bool GetPayRecordTypeFlags(bool IgnoreGroup, bool& IsWinBook, qint64 PayRecordTypeDBID, bool& CalcMFDown,
                             bool& GroupPayment);
  QString GetPayRecordTypeDescr(qint64 PayRecordTypeDBID);
  // The first type whose descr equals the text ignoring case; -1 when none.
  qint64 GetPayRecordTypeIDByDescr(const QString& ADescr);
  void GetCalcSharesPayRecordTypes(TSortedIntegerList& AList);
  void GetWinBookPayRecordTypes(TSortedIntegerList& AList);
  QString GetAccountTypeDescr(qint64 AccountTypeDBID);

private:
  TdmPluginNWMCalculations& FOwner;
};
