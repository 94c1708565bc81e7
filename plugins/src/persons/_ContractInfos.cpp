/*
 * Collects contracts with their amounts, currencies, shares and leverage, and sums them in one
 * base currency. All items share one context: the currency services, the target currency, the
 * exchange-rate set, the valuation date and a single string holding every contract number.
 * Per-item values beyond the basics live in a TLaterValues block that is allocated only when a
 * non-default value is set or a figure is computed. The list totals are computed lazily. Amounts
 * are grouped per currency, each group is converted once, and the results are cached until Add or
 * a failed conversion marks them stale.
 */
#include "_ContractInfos.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Exceptions.h"

#include <limits>

namespace {
// Falls back to the numeric id when the services know no text for the currency.
QString CurrencyName(IContractInfoServices& AServices, qint64 ACurrencyDBID) {
  const QString text = AServices.CurrencyText(ACurrencyDBID);
  return text.isEmpty() ? QString::number(ACurrencyDBID) : text;
}
}  // namespace

bool TContractInfo::GetInterface(const TGUID& iid, void** obj) {
  // Exposes the item interface first and otherwise defers to the base class.
  return GetInterfaceOf<IContracInfoItem>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

TContractInfo::TLaterValues& TContractInfo::Later() {
  // Allocated on first use and kept for the item's lifetime.
  if (!FLater)
    FLater = std::make_unique<TLaterValues>();
  return *FLater;
}

template <class T>
void TContractInfo::SetLater(T TLaterValues::*AField, T AValue) {
  // Skips the allocation while the value equals the one a fresh TLaterValues holds, so items that
  // only ever get default values stay without a block.
  if (FLater || AValue != TLaterValues().*AField)
    Later().*AField = AValue;
}

QStringView TContractInfo::ContractName() const {
  // The name is a slice of the shared names string, e.g. start 2 and length 3 in "A1B22" gives
  // "B22".
  return QStringView(FContext->Names).mid(FNameStart, FNameLength);
}

void TContractInfo::SetWinPercent(double Value) { SetLater(&TLaterValues::WinPercent, Value); }
void TContractInfo::SetShares(double Value) { SetLater(&TLaterValues::Shares, Value); }
void TContractInfo::SetLeverage(double Value) { SetLater(&TLaterValues::Leverage, Value); }
void TContractInfo::Set_HandlerDBID(qint64 Value) { SetLater(&TLaterValues::HandlerDBID, Value); }
void TContractInfo::Set_NewMaxFull(double Value) { SetLater(&TLaterValues::NewMaxFull, Value); }
void TContractInfo::Set_NewAmount(double Value) { SetLater(&TLaterValues::NewAmount, Value); }
void TContractInfo::Set_NewMaxFullDifference(double Value) { SetLater(&TLaterValues::NewMaxFullDifference, Value); }

bool TContractInfo::Exchange() {
  // Always restarts from the original amount, so a repeated call never converts an already
  // converted value.
  TLaterValues& later = Later();
  later.Amount = FOrigAmount;
  IContractInfoServices& services = *FContext->Services;
  if (services.ConvertCurrency(FCurrencyDBID, FContext->CurrencyDBID, later.Amount, later.ExRate, FContext->ExRateDBID))
    return true;
  // Logs the failure once per item, naming both currencies and the service's last error.
  if (!later.ExchangeFailureLogged) {
    later.ExchangeFailureLogged = true;
    services.WriteError(QStringLiteral("Contract %1: the amount could not be converted from %2 to %3: %4")
                            .arg(ContractName(), CurrencyName(services, FCurrencyDBID),
                                 CurrencyName(services, FContext->CurrencyDBID), services.LastConversionError()));
  }
  return false;
}

double TContractInfo::Get_Amount() {
  // Converts only a non-zero original amount that has no converted value yet. The result is
  // cached, so later calls convert again only while it is still 0.
  if (FOrigAmount != 0 && (!FLater || FLater->Amount == 0))
    Exchange();
  return FLater ? FLater->Amount : 0;
}

double TContractInfo::Get_MaxFull() {
  if (!FLater || FLater->MaxFull == 0) {
    // The service's value for this contract at the valuation date is used. If it is 0, the
    // original amount stands in.
    const double maxFull = FContext->Services->MaxFull(FDBID, FContext->ValDate);
    SetLater(&TLaterValues::MaxFull, maxFull == 0 ? FOrigAmount : maxFull);
  }
  return FLater ? FLater->MaxFull : 0;
}

double TContractInfo::Get_NewMaxFull() {
  // Defaults to MaxFull until a non-zero value is set or computed.
  if (!FLater || FLater->NewMaxFull == 0)
    SetLater(&TLaterValues::NewMaxFull, Get_MaxFull());
  return FLater ? FLater->NewMaxFull : 0;
}

double TContractInfo::Get_NewAmount() {
  // Defaults to the original, unconverted amount.
  if (!FLater || FLater->NewAmount == 0)
    SetLater(&TLaterValues::NewAmount, FOrigAmount);
  return FLater ? FLater->NewAmount : 0;
}

bool TContractInfoTotal::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<IContractInfoTotal>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

TContractInfos::TContractInfos(TContractInfoServicesPtr ACurrencyPlugin, qint64 ACurrencyDBID, qint64 AExRateDBID,
                               TDateTime AContractStartDate, TDateTime AValDate)
    : FContext(new TContractInfoContext(std::move(ACurrencyPlugin), ACurrencyDBID, AExRateDBID, AValDate)),
      FContractStartDate(AContractStartDate) {}

bool TContractInfos::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<IContractInfos>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}

void TContractInfos::MarkNotCalculated() {
  // The value -1 marks the totals as stale, so the next read runs Calculate.
  FTotalSum = -1;
  FTotalShares = -1;
  FTotalSumLeverage = -1;
}

TContractInfo* TContractInfos::Add(qint64 ContractDBID, double Amount, double Shares, qint64 CurrDBID,
                                   const QString& ContName, double ALeverage) {
  QString& names = FContext->Names;
  // Name offsets and lengths are stored as quint32. The list refuses a name that would push the
  // shared string past that range.
  if (names.size() + ContName.size() > std::numeric_limits<quint32>::max())
    throw EListError(QStringLiteral("Contract infos: too many contract numbers in one list"));
  IntfPtr<TContractInfo> item(NewInterfaced<TContractInfo>(TContractInfoContextPtr(FContext.data())));
  item->FDBID = ContractDBID;
  item->FOrigAmount = Amount;
  item->FCurrencyDBID = CurrDBID;
  item->FNameStart = quint32(names.size());
  item->FNameLength = quint32(ContName.size());
  names += ContName;
  // Leverage and shares go through SetLater, so the default values cost no allocation.
  item->SetLeverage(ALeverage);
  item->SetShares(Shares);
  FItems.append(item);
  // Each added item invalidates any totals computed so far.
  MarkNotCalculated();
  return item.get();
}

// Frees the unused capacity of the names buffer, for example after a list has been loaded.
void TContractInfos::Squeeze() { FContext->Names.squeeze(); }

TContractInfo* TContractInfos::ItemByDBID(qint64 DBID) const {
  // Linear search; with duplicate ids the first item added wins.
  for (const IntfPtr<TContractInfo>& item : FItems)
    if (item->FDBID == DBID)
      return item.get();
  return nullptr;
}

// Compares against each item's slice of the shared names; the first match wins.
TContractInfo* TContractInfos::ItemByName(const QString& AName) const {
  for (const IntfPtr<TContractInfo>& item : FItems)
    if (item->ContractName() == AName)
      return item.get();
  return nullptr;
}

TContractInfo* TContractInfos::GetItem(int Index) const {
  // Throws EListError for any index outside the items.
  if (Index < 0 || Index >= FItems.size())
    throw EListError(QStringLiteral("Contract infos: list index out of bounds (%1)").arg(Index));
  return FItems[Index].get();
}

IntfPtr<IContractInfoTotal> TContractInfos::Get_Total(int Index) {
  // Only valid after a calculation has filled the per-currency totals.
  if (Index < 0 || Index >= FTotalItems.size())
    throw EListError(QStringLiteral("Contract info totals: list index out of bounds (%1)").arg(Index));
  return FTotalItems[Index];
}

TContractInfoTotal* TContractInfos::GetTotalItem(qint64 CurrencyDBID) {
  // Finds the total of a currency or appends a new, empty one.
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
  // Totals are rebuilt from scratch. Every item adds its original amount, its amount times its
  // leverage and its shares to the total of its currency. For example, 100 at leverage 2 and 50 at
  // leverage 1 in one currency give 150 and 250.
  FTotalSum = 0;
  FTotalShares = 0;
  FTotalSumLeverage = 0;
  FTotalItems.clear();
  for (const IntfPtr<TContractInfo>& item : FItems) {
    TContractInfoTotal* total = GetTotalItem(item->FCurrencyDBID);
    total->FAmount += item->FOrigAmount;
    total->FAmountLeverage += item->FOrigAmount * item->Get_Leverage();
    total->FShares += item->Get_Shares();
  }
  // Each currency total is converted once and then added to the list sums; shares are summed
  // unconverted.
  for (const IntfPtr<TContractInfoTotal>& total : FTotalItems) {
    ExchangeTotal(*total);
    FTotalSum += total->FAmountInBaseCurr;
    FTotalSumLeverage += total->FAmountLeverageInBaseCurr;
    FTotalShares += total->FShares;
  }
}

void TContractInfos::ExchangeTotal(TContractInfoTotal& ATotal) {
  // The base-currency fields start as the original sums, so the conversion works from them.
  ATotal.FAmountInBaseCurr = ATotal.FAmount;
  ATotal.FAmountLeverageInBaseCurr = ATotal.FAmountLeverage;
  IContractInfoServices& services = *FContext->Services;
  const qint64 to = FContext->CurrencyDBID;
  const qint64 stamp = FContext->ExRateDBID;
  if (!services.ConvertCurrency(ATotal.FCurrencyDBID, to, ATotal.FAmountInBaseCurr, ATotal.FExRate, stamp) ||
      !services.ConvertCurrency(ATotal.FCurrencyDBID, to, ATotal.FAmountLeverageInBaseCurr, ATotal.FExRate, stamp)) {
    // On a failed conversion the sums are marked stale before throwing, so the next read retries
    // the whole calculation.
    MarkNotCalculated();
    throw Exception(services.LastConversionError());
  }
}

void TContractInfos::LoadFromRecordSet(TQVCustomRecordSet& ARecordSet) {
  // Each row becomes an item with amount and shares 0. A leverage of 0 in the row is taken as 1,
  // so the leveraged sum stays equal to the amount.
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
  }
}
