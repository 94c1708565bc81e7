#include "_ContractInfos.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Exceptions.h"

namespace {
QString CurrencyName(IContractInfoServices& AServices, qint64 ACurrencyDBID) {
  const QString text = AServices.CurrencyText(ACurrencyDBID);
  return text.isEmpty() ? QString::number(ACurrencyDBID) : text;
}
}  // namespace

bool TContractInfo::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<IContracInfoItem>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

bool TContractInfo::Exchange() {
  FAmount = FOrigAmount;
  IContractInfoServices& services = *FContext->Services;
  if (services.ConvertCurrency(FCurrencyDBID, FContext->CurrencyDBID, FAmount, FExRate, FContext->ExRateDBID))
    return true;
  if (!FExchangeFailureLogged) {
    FExchangeFailureLogged = true;
    services.WriteError(QStringLiteral("Contract %1: the amount could not be converted from %2 to %3: %4")
                            .arg(FContractName, CurrencyName(services, FCurrencyDBID),
                                 CurrencyName(services, FContext->CurrencyDBID), services.LastConversionError()));
  }
  return false;
}

double TContractInfo::Get_Amount() {
  if (FOrigAmount != 0 && FAmount == 0)
    Exchange();
  return FAmount;
}

double TContractInfo::Get_MaxFull() {
  if (FMaxFull == 0) {
    FMaxFull = FContext->Services->MaxFull(FDBID, FContext->ValDate);
    if (FMaxFull == 0)
      FMaxFull = FOrigAmount;
  }
  return FMaxFull;
}

double TContractInfo::Get_NewMaxFull() {
  if (FNewMaxFull == 0)
    FNewMaxFull = Get_MaxFull();
  return FNewMaxFull;
}

double TContractInfo::Get_NewAmount() {
  if (FNewAmount == 0)
    FNewAmount = FOrigAmount;
  return FNewAmount;
}

bool TContractInfoTotal::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<IContractInfoTotal>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

TContractInfos::TContractInfos(TContractInfoServicesPtr ACurrencyPlugin, qint64 ACurrencyDBID, qint64 AExRateDBID,
                               TDateTime AContractStartDate, TDateTime AValDate)
    : FContext(std::make_shared<TContractInfoContext>(
          TContractInfoContext{std::move(ACurrencyPlugin), ACurrencyDBID, AExRateDBID, AValDate})),
      FContractStartDate(AContractStartDate) {}

bool TContractInfos::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<IContractInfos>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

void TContractInfos::MarkNotCalculated() {
  FTotalSum = -1;
  FTotalShares = -1;
  FTotalSumLeverage = -1;
}

TContractInfo* TContractInfos::Add(qint64 ContractDBID, double Amount, double Shares, qint64 CurrDBID,
                                   const QString& ContName, double ALeverage) {
  IntfPtr<TContractInfo> item(NewInterfaced<TContractInfo>(FContext));
  item->FDBID = ContractDBID;
  item->FOrigAmount = Amount;
  item->FCurrencyDBID = CurrDBID;
  item->FContractName = ContName;
  item->FLeverage = ALeverage;
  item->FShares = Shares;
  FItems.append(item);
  MarkNotCalculated();
  return item.get();
}

TContractInfo* TContractInfos::ItemByDBID(qint64 DBID) const {
  for (const IntfPtr<TContractInfo>& item : FItems)
    if (item->FDBID == DBID)
      return item.get();
  return nullptr;
}

TContractInfo* TContractInfos::ItemByName(const QString& AName) const {
  for (const IntfPtr<TContractInfo>& item : FItems)
    if (item->FContractName == AName)
      return item.get();
  return nullptr;
}

TContractInfo* TContractInfos::GetItem(int Index) const {
  if (Index < 0 || Index >= FItems.size())
    throw EListError(QStringLiteral("Contract infos: list index out of bounds (%1)").arg(Index));
  return FItems[Index].get();
}

IntfPtr<IContractInfoTotal> TContractInfos::Get_Total(int Index) {
  if (Index < 0 || Index >= FTotalItems.size())
    throw EListError(QStringLiteral("Contract info totals: list index out of bounds (%1)").arg(Index));
  return FTotalItems[Index];
}

TContractInfoTotal* TContractInfos::GetTotalItem(qint64 CurrencyDBID) {
  for (const IntfPtr<TContractInfoTotal>& total : FTotalItems)
    if (total->FCurrencyDBID == CurrencyDBID)
      return total.get();
  FTotalItems.append(IntfPtr<TContractInfoTotal>(NewInterfaced<TContractInfoTotal>(CurrencyDBID)));
  return FTotalItems.last().get();
}

double TContractInfos::GetTotalSum(bool IncludeLeverage) {
  if (FTotalSum == -1)
    Calculate();
  return IncludeLeverage ? FTotalSumLeverage : FTotalSum;
}

double TContractInfos::Get_TotalShares() {
  if (FTotalShares == -1)
    Calculate();
  return FTotalShares;
}

// Totals handed out earlier keep their values: the list only drops its own references to them.
void TContractInfos::Calculate() {
  FTotalSum = 0;
  FTotalShares = 0;
  FTotalSumLeverage = 0;
  FTotalItems.clear();
  for (const IntfPtr<TContractInfo>& item : FItems) {
    TContractInfoTotal* total = GetTotalItem(item->FCurrencyDBID);
    total->FAmount += item->FOrigAmount;
    total->FAmountLeverage += item->FOrigAmount * item->FLeverage;
    total->FShares += item->FShares;
  }
  for (const IntfPtr<TContractInfoTotal>& total : FTotalItems) {
    ExchangeTotal(*total);
    FTotalSum += total->FAmountInBaseCurr;
    FTotalSumLeverage += total->FAmountLeverageInBaseCurr;
    FTotalShares += total->FShares;
  }
}

void TContractInfos::ExchangeTotal(TContractInfoTotal& ATotal) {
  ATotal.FAmountInBaseCurr = ATotal.FAmount;
  ATotal.FAmountLeverageInBaseCurr = ATotal.FAmountLeverage;
  IContractInfoServices& services = *FContext->Services;
  const qint64 to = FContext->CurrencyDBID;
  const qint64 stamp = FContext->ExRateDBID;
  if (!services.ConvertCurrency(ATotal.FCurrencyDBID, to, ATotal.FAmountInBaseCurr, ATotal.FExRate, stamp) ||
      !services.ConvertCurrency(ATotal.FCurrencyDBID, to, ATotal.FAmountLeverageInBaseCurr, ATotal.FExRate, stamp)) {
    MarkNotCalculated();
    throw Exception(services.LastConversionError());
  }
}

void TContractInfos::LoadFromRecordSet(TQVCustomRecordSet& ARecordSet) {
  for (ARecordSet.First(); !ARecordSet.Eof(); ARecordSet.Next()) {
    const double leverage = ARecordSet.AsFloat(QStringLiteral("leverage"));
    TContractInfo* item = Add(ARecordSet.AsInteger(QStringLiteral("id")), 0, 0,
                              ARecordSet.AsInteger(QStringLiteral("currencyid")),
                              ARecordSet.AsString(QStringLiteral("pnumber")), leverage == 0 ? 1.0 : leverage);
    item->FProposalNumber = ARecordSet.AsString(QStringLiteral("proposalnumber"));
    item->FProductTypeDBID = ARecordSet.AsInteger(QStringLiteral("prtypeid"));
    item->FCustomerDBID = ARecordSet.AsInteger(QStringLiteral("customerid"));
    item->FSellingpartnerDBID = ARecordSet.AsInteger(QStringLiteral("ownerid"));
    item->FSocietyID = ARecordSet.AsInteger(QStringLiteral("societyid"));
    item->FStartDate = ARecordSet.AsDateTime(QStringLiteral("startdate"));
    item->FStopDate = ARecordSet.AsDateTime(QStringLiteral("stopdate"));
    item->FQuitDate = ARecordSet.AsDateTime(QStringLiteral("quitdate"));
    item->FHandlerDBID = -1;
    item->FWinPercent = 0;
  }
}
