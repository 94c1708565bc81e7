/*
 * Runs one calculation step and provides helpers for subclasses. Execute records the calculation
 * item, the pass and the calc-to date, then calls the virtual Calculate. Logging and progress go
 * through the plugin of the item's client. Interfaces the calculator lacks are asked of its owner,
 * and so are language texts. Contracts are found among contract infos by normalised contract or
 * proposal number, or, without a number, as the customer's latest-starting contract.
 */
#include "_CustomNWMCalculator.h"

#include "host/framework/PluginTextLookup.h"

#include "host/calc/CommissionChain.h"
#include "host/calc/NWMCalcClient.h"
#include "host/rtl/Exceptions.h"

#include <cmath>

TCustomNWMCalculator::TCustomNWMCalculator(IInterface* AOwner) : FOwner(AOwner) {}

TCustomNWMCalculator::~TCustomNWMCalculator() = default;

// Own interfaces are tried first; with no owner, the answer for any other interface is false.
bool TCustomNWMCalculator::GetInterface(const TGUID& iid, void** obj) {
  if (TUncountedInterfacedObject::GetInterface(iid, obj))
    return true;
  return FOwner && FOwner->QueryInterface(iid, obj) == S_OK;
}

// These fields are not cleared when Calculate returns, so after a step they keep its item, pass
// and date.
bool TCustomNWMCalculator::Execute(TNWMCalcItem* ACalcItem, qint64 ACalcPass, TDateTime ACalcToDate) {
  FCalcItem = ACalcItem;
  FCalcPass = ACalcPass;
  CalcToDate = ACalcToDate;
  return Calculate();
}

// Subclasses override this; the base reports false without doing anything.
bool TCustomNWMCalculator::Calculate() {
  return false;
}

// Empty when no step has set an item or the item has no client; WriteLog and DoProgress then do
// nothing.
IntfPtr<INWMCalcExtFunc> TCustomNWMCalculator::ExtFunc() const {
  if (!FCalcItem || !FCalcItem->Client())
    return {};
  return FCalcItem->Client()->GetPlugin();
}

void TCustomNWMCalculator::WriteLog(const QString& AMsg, TLogType ALogType, TQVCalcErrorJumpType ACalcErrorJumpType,
                                    qint64 AJumpDBID) {
  Assert(FCalcItem != nullptr, QStringLiteral("_CustomNWMCalculator: WriteLog outside a calculation step"));
  if (IntfPtr<INWMCalcExtFunc> extFunc = ExtFunc())
    extFunc->Do_WriteLog(AMsg, ALogType, lvNone, ACalcErrorJumpType, AJumpDBID);
}

void TCustomNWMCalculator::DoProgress(int ACurrent, int AMax, const QString& ACaption) {
  if (IntfPtr<INWMCalcExtFunc> extFunc = ExtFunc())
    extFunc->Do_Progress(ACaption, ACurrent, AMax);
}

QString TCustomNWMCalculator::ReFormatPayrecordType(const QString& APayRecordTypeStr, const QString& AEmpty) {
  return APayRecordTypeStr.isEmpty() ? AEmpty : APayRecordTypeStr;
}

QString TCustomNWMCalculator::GetNativeContractNo(const QString& AContractNo) {
  // One rule for every comparison of policy numbers: the chains of commission lines compare them alike.
  return CommissionChain::NormalisedNumber(AContractNo);
}

namespace {
// The customer passes by being in the list (when one is given) or by equalling ACustomerID.
// Example: with no list and id 7, only customer 7 passes.
bool CustomerPasses(IContracInfoItem& AItem, const TSortedIntegerList* ACustomerIDList, qint64 ACustomerID) {
  const qint64 customer = AItem.Get_CustomerDBID();
  return (ACustomerIDList && ACustomerIDList->Contains(customer)) || customer == ACustomerID;
}
}  // namespace

// The search number is normalised once, while each candidate's contract name and proposal number
// are normalised as they are compared. Items are checked in index order, and the first match
// returns.
IntfPtr<IContracInfoItem> TCustomNWMCalculator::SearchContractItem(const QString& PNumber,
                                                                   const TSortedIntegerList* ACustomerIDList,
                                                                   qint64 ACustomerID, qint64 ASociety,
                                                                   IContractInfos* ContractInfos, bool AIgnoreSociety,
                                                                   bool AIgnoreCustomer) {
  if (!ContractInfos)
    return {};
  const QString number = GetNativeContractNo(PNumber);
  for (int i = 0; i < ContractInfos->Get_Count(); ++i) {
    IntfPtr<IContracInfoItem> item = ContractInfos->Get_Item(i);
    if (!AIgnoreCustomer && !CustomerPasses(*item, ACustomerIDList, ACustomerID))
      continue;
    if (!AIgnoreSociety && item->Get_SocietyID() != ASociety)
      continue;
    if (GetNativeContractNo(item->Get_ContractName()) == number ||
        GetNativeContractNo(item->Get_ProposalNumber()) == number)
      return item;
  }
  return {};
}

// Unlike SearchContractItem, the customer filter always applies here. A product type or society of
// 0 or below disables its filter.
IntfPtr<IContracInfoItem> TCustomNWMCalculator::SearchContractItemWithoutNumber(
    const TSortedIntegerList* ACustomerIDList, qint64 ACustomerID, qint64 ASociety, qint64 ProductTypeID,
    IContractInfos* ContractInfos, const std::function<bool(qint64)>& AVisible) {
  if (!ContractInfos)
    return {};
  TConctractInfoList found;
  for (int i = 0; i < ContractInfos->Get_Count(); ++i) {
    IntfPtr<IContracInfoItem> item = ContractInfos->Get_Item(i);
    if (!CustomerPasses(*item, ACustomerIDList, ACustomerID))
      continue;
    if (ProductTypeID > 0 && item->Get_ProductTypeDBID() != ProductTypeID)
      continue;
    if (ASociety > 0 && item->Get_SocietyID() != ASociety)
      continue;
    if (AVisible && !AVisible(item->Get_DBID()))
      continue;
    found.append(item);
  }
  if (found.isEmpty())
    return {};
  return found.Latest();
}

int TConctractInfoList::Compare(IContracInfoItem* Left, IContracInfoItem* Right) {
  return int(std::trunc(Right->Get_StartDate() - Left->Get_StartDate()));
}

// "Less than a day apart" is no ordering a sort may rely on: one pass keeps the first item that no
// later item starts a whole day after.
IntfPtr<IContracInfoItem> TConctractInfoList::Latest() const {
  // Each candidate is compared with the current pick only. Example: starts d, d + 0.5 and d + 1.2
  // keep the first item past the second (0 days apart), then switch to the third (1 day after the
  // pick).
  IntfPtr<IContracInfoItem> latest;
  for (const IntfPtr<IContracInfoItem>& item : *this)
    if (!latest || Compare(latest.get(), item.get()) > 0)
      latest = item;
  return latest;
}

// Without an owner, or with an owner lacking a text look-up, the key itself is returned.
QString TCustomNWMCalculator::GetText(const QString& AKey) const {
  IntfPtr<IPluginTextLookup> texts;
  if (FOwner && Supports(FOwner, texts))
    return texts->GetText(AKey);
  return AKey;
}
