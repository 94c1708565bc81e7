/*
 * Sums booking rows per contract and per selling partner for the calculations, reading grouped
 * rows from the database and converting amounts through the currencies plugin. One long-lived
 * grouped record set over "nwm_productaccountrecords_sum" carries thirteen numbered conditions
 * built once in the constructor. CalculateSum and CalculateProductSum each set the activity of
 * every one of these conditions before reading, so a read does not rely on what an earlier call
 * switched on. During a running calculation pass CalculateSum can instead take the per-contract
 * sums from the account rows kept in FAccountRows, and it falls back to the grouped read when
 * those cannot give them. Partner account totals come from a record set built per call over
 * "nwm_account_sum", and LoadContractInfos fills a contract list from "nwm_products" in pages.
 */
#include "_NWMAccountSums.h"

#include "_NWMBookings.h"
#include "_NWMCalcLookups.h"
#include "_NWMPayRecordTypes.h"
#include "_dmPluginNWMCalculations.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

namespace {
// Prefix of the contract columns in the grouped view; the booking columns (valdate, iswinpart,
// payrecordtypeid, amount, shares, winpercent) are named without it.
const QString P = QStringLiteral("nwm_products_par_sum.");
const QString ValDate = QStringLiteral("valdate");

// Indexes of the conditions of the contract-sum record set, in the order they are added.
enum TSumFilter {
  sfProductType,
  sfContract,
  sfValDateTo,
  sfStartDateTo,
  sfValDateFrom,
  sfWinPart,
  sfOwner,
  sfHasStartDate,
  sfStopDateFrom,
  sfNoStopDate,
  sfNotPayRecordTypes,
  sfHasShares,
  sfPayRecordTypes,
  sfCount
};

// A date later than the minimum is set; the minimum stands for no date.
bool IsSet(TDateTime ADate) {
  return ADate > MinDateTime;
}

// Turns the sorted id list into the value list the In and NotIn conditions take; an empty list
// gives an empty value list.
QVariantList IDList(const TSortedIntegerList& AList) {
  QVariantList ids;
  for (qint64 id : AList)
    ids.append(id);
  return ids;
}

// The rows are read grouped per contract: the booking rows are filtered first, then summed.
const QStringList ContractFields = {P + QStringLiteral("id"),        P + QStringLiteral("pnumber"),
                                    P + QStringLiteral("currencyid"), P + QStringLiteral("leverage"),
                                    P + QStringLiteral("customerid"), P + QStringLiteral("ownerid"),
                                    P + QStringLiteral("prtypeid"),   P + QStringLiteral("startdate"),
                                    P + QStringLiteral("stopdate"),   P + QStringLiteral("quitdate")};
}  // namespace

// Field order matters: ReadContractSums and ReadKeptContractSums both fill this by brace
// initialisation in declaration order, so reordering fields would silently swap values of the same
// type.
struct TNWMAccountSums::TContractSum {
  qint64 ContractDBID;
  QString Number;
  qint64 CurrencyDBID;
  double Leverage;
  qint64 CustomerDBID;
  qint64 OwnerDBID;
  TDateTime StartDate;
  TDateTime StopDate;
  TDateTime QuitDate;
  double Amount;
  double Shares;
  double WinPercent;
};

TNWMAccountSums::TNWMAccountSums(TdmPluginNWMCalculations& AOwner)
    : FOwner(AOwner), FAccountRows(AOwner.DatabaseRef()) {
  TDatabase& db = FOwner.DatabaseRef();
  // Kept for the object's lifetime; its conditions are changed in place by each calculation, and
  // its grouped rows give one line per contract with amount, shares and win percent.
  qvrsProductAccountRecordsSum = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_productaccountrecords_sum"));
  TQVRecordSet& sums = *qvrsProductAccountRecordsSum;
  sums.SetSelectFields({QStringLiteral("amount"), QStringLiteral("shares"), QStringLiteral("winpercent")});
  sums.SetGroupFields(ContractFields);
  TDBSchemaFilters& f = sums.Filters();
  // ORDER: TSumFilter numbers the conditions; the parentheses sit between them.
  f.AddFilter(P + QStringLiteral("prtypeid"), -1);
  // The values given here (-1, MinDateTime, empty lists) are placeholders; SetCondition and
  // SetDateFilter replace them and switch each condition on or off before every read.
  f.AddFilter(P + QStringLiteral("id"), -1);
  f.AddFilter(ValDate, MinDateTime, qftLessEqual);
  f.AddFilter(P + QStringLiteral("startdate"), MinDateTime, qftLessEqual);
  f.AddFilter(ValDate, MinDateTime, qftGreaterEqual);
  f.AddFilter(QStringLiteral("iswinpart"), 1);
  f.AddFilter(P + QStringLiteral("ownerid"), -1);
  // Start date later than the minimum: no start date is NULL.
  f.AddFilter(P + QStringLiteral("startdate"), MinDateTime, qftNotEqual);
  // Conditions 8 and 9 form one parenthesis: a stop date at or after the cut-off, or no stop date
  // at all.
  f.AddFilterGroup(qfgOpen);
  f.AddFilter(P + QStringLiteral("stopdate"), MinDateTime, qftGreaterEqual);
  // Stop date at or before the minimum: no stop date is NULL.
  f.AddFilter(P + QStringLiteral("stopdate"), MinDateTime, qftEqual, qflOr);
  f.AddFilterGroup(qfgClose);
  // Conditions 10 and 11: a booking counts when its pay record type is outside the given list or
  // when it carries shares.
  f.AddFilterGroup(qfgOpen);
  f.AddFilter(QStringLiteral("payrecordtypeid"), QVariantList(), qftNotIn);
  f.AddFilter(QStringLiteral("shares"), 0, qftGreater, qflOr);
  f.AddFilterGroup(qfgClose);
  f.AddFilter(QStringLiteral("payrecordtypeid"), QVariantList(), qftIn);

  // Plain contract rows for LoadContractInfos; lookup values are switched off for every selected
  // field, so only the stored values are loaded.
  qvrsEmptyProducts = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_products"));
  qvrsEmptyProducts->SetSelectFields(QStringLiteral(
      "id,pnumber,proposalnumber,currencyid,prtypeid,customerid,ownerid,societyid,leverage,startdate,stopdate,quitdate")
                                         .split(u','));
  for (const QString& field : qvrsEmptyProducts->SelectFields())
    qvrsEmptyProducts->SetLoadLookupValues(field, false);

  qvrsSumContracts = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_products"));
  QStringList contractFields;
  // Same columns as the grouped view, but on the contracts table itself: the prefix is cut off, so
  // "nwm_products_par_sum.pnumber" becomes "pnumber".
  for (const QString& field : ContractFields)
    contractFields.append(field.mid(P.size()));
  qvrsSumContracts->SetSelectFields(contractFields);
  for (const QString& field : contractFields)
    qvrsSumContracts->SetLoadLookupValues(field, false);
}

TNWMAccountSums::~TNWMAccountSums() = default;

namespace {
// The condition number ANumber among the filters (parentheses skipped).
TDBSchemaFilter& Condition(TQVRecordSet& ARecordSet, int ANumber) {
  TDBSchemaFilters& filters = ARecordSet.Filters();
  // Counts only real conditions: with the one parenthesis opened before the stop-date pair,
  // sfStopDateFrom (8) is found at list position 9.
  for (int i = 0, n = 0; i < filters.Count(); ++i) {
    if (filters[i].Group != qfgNone)
      continue;
    if (n++ == ANumber)
      return filters[i];
  }
  // Reached when the list holds fewer than ANumber + 1 conditions, that is, when the constructor's
  // order and TSumFilter no longer match.
  throw Exception(QStringLiteral("Contract sums: no filter %1").arg(ANumber));
}

void SetCondition(TQVRecordSet& ARecordSet, int ANumber, bool AActive, const QVariant& AValue = QVariant()) {
  TDBSchemaFilter& filter = Condition(ARecordSet, ANumber);
  filter.Active = AActive;
  // An invalid QVariant, the default, keeps the stored value, as in the calls that only switch a
  // condition; an empty QVariantList is valid and does replace it.
  if (AValue.isValid())
    filter.Value = AValue;
}

// Closes the record set when the scope ends, also when a read or a thrown Exception leaves early,
// so the next call starts from a closed set.
struct TCloseOnLeave {
  TQVRecordSet& Rows;
  ~TCloseOnLeave() { Rows.Close(); }
};
}  // namespace

QString TNWMAccountSums::Amount(const QString& AFormat, double AValue) const {
  IMainInterface* main = FOwner.MainInterface();
  // Without a main interface the number is formatted with invariant settings.
  return FormatFloat(AFormat, AValue, main ? main->FormatSettings() : TFormatSettings::Invariant());
}

void TNWMAccountSums::SetWinPartFilter(TWinPartMode WinPartMode) {
  TDBSchemaFilter& filter = Condition(*qvrsProductAccountRecordsSum, sfWinPart);
  // The condition compares iswinpart with 1: equal keeps win-part rows, not equal keeps the rest;
  // wpmNone only switches it off and leaves its comparison as it was.
  switch (WinPartMode) {
  case wpmNone:
    filter.Active = false;
    return;
  case wpmOnlyWinPart:
  case wpmOnlyNoWinPart:
    filter.Active = true;
    filter.FilterType = WinPartMode == wpmOnlyWinPart ? qftEqual : qftNotEqual;
    return;
  }
  // Any other mode value falls through to this assertion.
  Assert(false, QStringLiteral("Not implemented WinPartMode!"));
}

void TNWMAccountSums::SetActiveBookingsFilter(bool OnlyActiveBookings) {
  TSortedIntegerList types;
  if (OnlyActiveBookings)
    FOwner.PayRecordTypes().GetCalcSharesPayRecordTypes(types);
  // With active bookings only, rows whose pay record type is one of the calc-shares types count
  // only when they carry shares; without it, both halves of that parenthesis are switched off.
  SetCondition(*qvrsProductAccountRecordsSum, sfNotPayRecordTypes, OnlyActiveBookings, IDList(types));
  SetCondition(*qvrsProductAccountRecordsSum, sfHasShares, OnlyActiveBookings);
}

void TNWMAccountSums::SetDateFilter(int AIndex, TDateTime ADate) {
  // Active only for a real date; the value is written either way, so MinDateTime leaves the
  // condition off with MinDateTime stored.
  SetCondition(*qvrsProductAccountRecordsSum, AIndex, IsSet(ADate), ADate);
}

QList<TNWMAccountSums::TContractSum> TNWMAccountSums::ReadContractSums() {
  TQVRecordSet& rows = *qvrsProductAccountRecordsSum;
  TCloseOnLeave closeOnLeave{rows};
  // Closing first makes Open run the query again with the conditions just set, instead of keeping
  // the rows of an earlier read.
  rows.Close();
  rows.Open();
  QList<TContractSum> sums;
  for (rows.First(); !rows.Eof(); rows.Next())
    sums.append({rows.AsInteger(P + QStringLiteral("id")), rows.AsString(P + QStringLiteral("pnumber")),
                 rows.AsInteger(P + QStringLiteral("currencyid")), rows.AsFloat(P + QStringLiteral("leverage")),
                 rows.AsInteger(P + QStringLiteral("customerid")), rows.AsInteger(P + QStringLiteral("ownerid")),
                 rows.AsDateTime(P + QStringLiteral("startdate")), rows.AsDateTime(P + QStringLiteral("stopdate")),
                 rows.AsDateTime(P + QStringLiteral("quitdate")), rows.AsFloat(QStringLiteral("amount")),
                 rows.AsFloat(QStringLiteral("shares")), rows.AsFloat(QStringLiteral("winpercent"))});
  return sums;
}

// Returns false when FAccountRows cannot give the sums, and CalculateSum then falls back to the
// grouped read; ASums is cleared only after Sums has succeeded.
bool TNWMAccountSums::ReadKeptContractSums(QList<TContractSum>& ASums, TWinPartMode WinPartMode,
                                           qint64 ProductTypeDBID, TDateTime ContractStartDate, TDateTime ToValDate,
                                           qint64 SellerDBID) {
  // The contracts the grouped read joins, under the same conditions.
  TQVRecordSet& contracts = *qvrsSumContracts;
  TCloseOnLeave closeOnLeave{contracts};
  contracts.Close();
  TDBSchemaFilters& f = contracts.Filters();
  // Rebuilt on every call because the conditions depend on which arguments are set; each one
  // mirrors a condition of the grouped read as CalculateSum sets it.
  f.Clear();
  f.AddFilter(QStringLiteral("prtypeid"), ProductTypeDBID);
  if (IsSet(ContractStartDate))
    f.AddFilter(QStringLiteral("startdate"), ContractStartDate, qftLessEqual);
  if (SellerDBID > 0)
    f.AddFilter(QStringLiteral("ownerid"), SellerDBID);
  f.AddFilter(QStringLiteral("startdate"), MinDateTime, qftNotEqual);
  if (IsSet(ContractStartDate)) {
    f.AddFilterGroup(qfgOpen);
    f.AddFilter(QStringLiteral("stopdate"), ContractStartDate, qftGreaterEqual);
    f.AddFilter(QStringLiteral("stopdate"), MinDateTime, qftEqual, qflOr);
    f.AddFilterGroup(qfgClose);
  }
  contracts.ClearOrder();
  // Ordered by id so that the second walk below visits the contracts in the same order as the id
  // list handed to Sums.
  contracts.AddOrder(QStringLiteral("id"));
  contracts.Open();
  QList<qint64> ids;
  for (contracts.First(); !contracts.Eof(); contracts.Next())
    ids.append(contracts.AsInteger(QStringLiteral("id")));
  QList<TNWMContractAccountRows::TSums> kept;
  // kept is read by position: entry i is taken as the sums of the i-th id.
  if (!FAccountRows.Sums(ids, WinPartMode, ToValDate, kept))
    return false;
  ASums.clear();
  int i = 0;
  for (contracts.First(); !contracts.Eof(); contracts.Next(), ++i) {
    const TNWMContractAccountRows::TSums& sum = kept[i];
    if (sum.Count == 0)
      continue;  // no row: no group
    ASums.append({contracts.AsInteger(QStringLiteral("id")), contracts.AsString(QStringLiteral("pnumber")),
                  contracts.AsInteger(QStringLiteral("currencyid")), contracts.AsFloat(QStringLiteral("leverage")),
                  contracts.AsInteger(QStringLiteral("customerid")), contracts.AsInteger(QStringLiteral("ownerid")),
                  contracts.AsDateTime(QStringLiteral("startdate")), contracts.AsDateTime(QStringLiteral("stopdate")),
                  contracts.AsDateTime(QStringLiteral("quitdate")), sum.Amount, sum.Shares, sum.WinPercent});
  }
  return true;
}

void TNWMAccountSums::CalculateSum(TWinPartMode WinPartMode, TContractInfos& AContractInfos, qint64 ProductTypeDBID,
                                   qint64 CurrencyDBID, qint64 ExRateDBID, TDateTime ContractStartDate,
                                   TDateTime FromValDate, TDateTime ToValDate, qint64 SellerDBID,
                                   bool OnlyActiveBookings, INWMCalcInfo* ANWMCalcInfo) {
  Q_UNUSED(ExRateDBID);  // the list converts at its own stamp
  // The breakdown mode comes from the product type and is set before any contract is added.
  AContractInfos.SetBreakDownMode(FOwner.Lookups().GetBreakDownMode(ProductTypeDBID));
  TQVRecordSet& rows = *qvrsProductAccountRecordsSum;
  SetWinPartFilter(WinPartMode);
  // A seller is filtered only for a positive id; 0 or -1 sums over all sellers.
  SetCondition(rows, sfOwner, SellerDBID > 0, SellerDBID);
  SetDateFilter(sfValDateTo, ToValDate);
  SetDateFilter(sfValDateFrom, FromValDate);
  SetDateFilter(sfStartDateTo, ContractStartDate);
  // Unlike CalculateProductSum, a start date is required here even when no cut-off date is given.
  SetCondition(rows, sfHasStartDate, true);
  SetDateFilter(sfStopDateFrom, ContractStartDate);
  SetCondition(rows, sfNoStopDate, IsSet(ContractStartDate));
  SetCondition(rows, sfProductType, true, ProductTypeDBID);
  // The sum covers all contracts of the type, so the single-contract and pay-record-type
  // conditions stay off.
  SetCondition(rows, sfContract, false);
  SetActiveBookingsFilter(OnlyActiveBookings);
  SetCondition(rows, sfPayRecordTypes, false);
  // A running pass sums from the rows it keeps, where no condition on the rows but their date applies.
  QList<TContractSum> sums;
  // The kept-rows path needs a pass already running, no lower date bound and no active-bookings
  // filter; by short-circuiting, ReadKeptContractSums is not tried otherwise, and when it returns
  // false the grouped read is used as well.
  const bool kept = FOwner.CurrentCalcPass() > 0 && !IsSet(FromValDate) && !OnlyActiveBookings &&
                    ReadKeptContractSums(sums, WinPartMode, ProductTypeDBID, ContractStartDate, ToValDate, SellerDBID);
  if (!kept)
    sums = ReadContractSums();
  for (const TContractSum& sum : sums) {
    // A contract without a currency aborts the whole calculation; contracts added before it stay
    // in AContractInfos.
    if (sum.CurrencyDBID <= 0)
      throw Exception(QStringLiteral("Currency not set on contract ") + sum.Number);
    // A leverage at or below 0 counts as none: factor 1.0 and no leverage text. A leverage of 2.5
    // adds with factor 2.5 and logs " (Leverage: 2.5)".
    const bool leveraged = sum.Leverage > 0;
    TContractInfo* item = AContractInfos.Add(sum.ContractDBID, sum.Amount, sum.Shares, sum.CurrencyDBID, sum.Number,
                                             leveraged ? sum.Leverage : 1.0);
    item->FProductTypeDBID = ProductTypeDBID;
    item->FCustomerDBID = sum.CustomerDBID;
    item->FSellingpartnerDBID = sum.OwnerDBID;
    item->SetWinPercent(sum.WinPercent);
    item->FStartDate = sum.StartDate;
    item->FStopDate = sum.StopDate;
    item->FQuitDate = sum.QuitDate;
    const QString leverageText =
        leveraged ? QStringLiteral(" (Leverage: ") + Amount(QStringLiteral("0.0"), sum.Leverage) + u')' : QString();
    FOwner.WriteLog(FOwner.GetTextFmt(QStringLiteral("IDS_CAC"),
                                      {sum.Number, Amount(QStringLiteral("#,##0.00"), sum.Amount) + u' ' +
                                                       QString::number(sum.CurrencyDBID),
                                       Amount(QStringLiteral("#,##0.00"), sum.Shares), leverageText}),
                    ltHint, lvNone, ANWMCalcInfo);
  }
  // A negative CurrencyDBID skips both Calculate and the totals log; CurrencyDBID has no other use
  // in this method.
  if (CurrencyDBID >= 0)
    LogTotals(AContractInfos, ANWMCalcInfo);
}

void TNWMAccountSums::LogTotals(TContractInfos& AContractInfos, INWMCalcInfo* ANWMCalcInfo) {
  // Calculate runs first, before any total or sum is read from the list.
  AContractInfos.Calculate();
  TCurrenciesPlugin& currencies = FOwner.Currencies();
  const qint64 target = AContractInfos.Get_CurrencyDBID();
  const QString targetText = currencies.GetCurrencyText(target);
  for (int i = 0; i < AContractInfos.Get_TotalCount(); ++i) {
    IntfPtr<IContractInfoTotal> total = AContractInfos.Get_Total(i);
    // The converted amount and the rate are read from the concrete total behind the interface.
    auto* own = static_cast<TContractInfoTotal*>(total.get());
    FOwner.WriteLog(FOwner.GetTextFmt(QStringLiteral("IDS_EXCH"),
                                      {Amount(QStringLiteral("#,##0.0"), own->FAmount) + u' ' +
                                           currencies.GetCurrencyText(own->FCurrencyDBID),
                                       Amount(QStringLiteral("#,##0.0"), own->FAmountInBaseCurr) + u' ' + targetText,
                                       currencies.GetExRateText(own->FCurrencyDBID, target, own->FExRate)}),
                    ltHint, lvNone, ANWMCalcInfo);
  }
  // The closing line gives the two GetTotalSum results in the list's currency and the total
  // shares.
  FOwner.WriteLog(
      FOwner.GetTextFmt(QStringLiteral("IDS_OVA"),
                        {Amount(QStringLiteral("#,##0.0"), AContractInfos.GetTotalSum(false)) + u' ' + targetText,
                         Amount(QStringLiteral("#,##0.0"), AContractInfos.GetTotalSum(true)) + u' ' + targetText,
                         Amount(QStringLiteral("#,##0.0"), AContractInfos.Get_TotalShares()) +
                             QStringLiteral(" Shares")}),
      ltHint, lvNone, ANWMCalcInfo);
}

double TNWMAccountSums::CalculateProductSum(qint64 ProductDBID, qint64 ExRateDBID, TDateTime ContractStartDate,
                                            TDateTime FromValDate, TDateTime ToValDate, TWinPartMode WinPartMode,
                                            qint64& CurrencyDBID, double& ExRate, double& WinPercent, double& MaxFull,
                                            bool OnlyActiveBookings, INWMCalcInfo* ANWMCalcInfo,
                                            const TSortedIntegerList* APayRecTypeDBID) {
  Q_UNUSED(ANWMCalcInfo);
  // ExRate stays 0 when nothing is converted, including when no row is found or CurrencyDBID is
  // negative.
  ExRate = 0;
  TQVRecordSet& rows = *qvrsProductAccountRecordsSum;
  const bool startSet = IsSet(ContractStartDate);
  SetWinPartFilter(WinPartMode);
  // One contract by id: the owner and product-type conditions are switched off.
  SetCondition(rows, sfOwner, false);
  SetDateFilter(sfValDateTo, ToValDate);
  SetDateFilter(sfValDateFrom, FromValDate);
  SetDateFilter(sfStartDateTo, ContractStartDate);
  // Here a start date is required only when a cut-off date is given.
  SetCondition(rows, sfHasStartDate, startSet);
  SetDateFilter(sfStopDateFrom, ContractStartDate);
  SetCondition(rows, sfNoStopDate, startSet);
  SetCondition(rows, sfProductType, false);
  SetCondition(rows, sfContract, true, ProductDBID);
  SetActiveBookingsFilter(OnlyActiveBookings);
  // A null or empty list leaves the pay-record-type condition off.
  const bool byType = APayRecTypeDBID && APayRecTypeDBID->Count() > 0;
  SetCondition(rows, sfPayRecordTypes, byType, byType ? IDList(*APayRecTypeDBID) : QVariantList());
  const QList<TContractSum> sums = ReadContractSums();
  // With no rows the result is 0, and CurrencyDBID, WinPercent and MaxFull keep what the caller
  // passed.
  if (sums.isEmpty())
    return 0;
  // The contract condition leaves at most one group, so the first row is the contract's own.
  const TContractSum& sum = sums.first();
  double result = sum.Amount;
  WinPercent = sum.WinPercent;
  // MaxFull is looked up only when the caller passes 0, so a value the caller already holds is
  // kept; the date GetMaxFull reports back is discarded.
  if (MaxFull == 0) {
    TDateTime atValDate = MinDateTime;
    MaxFull = FOwner.Bookings().GetMaxFull(ProductDBID, ToValDate, atValDate, wpmNone, false, false);
  }
  // A negative CurrencyDBID asks for the contract's own currency: it is written back, and the
  // amount is returned unconverted.
  if (CurrencyDBID < 0) {
    CurrencyDBID = sum.CurrencyDBID;
    return result;
  }
  TCurrenciesPlugin& currencies = FOwner.Currencies();
  // Converts result in place from the contract currency into CurrencyDBID at ExRateDBID; on
  // failure it throws with the plugin's last error.
  if (!currencies.ConvertCurrency(sum.CurrencyDBID, CurrencyDBID, result, ExRate, ExRateDBID))
    throw Exception(currencies.GetLastError());
  return result;
}

void TNWMAccountSums::ConvertAccountValue(const QString& AKey, double& AValue, qint64 AFrom, qint64 ATo,
                                          qint64 AExRateDBID, double& AExRate) {
  TCurrenciesPlugin& currencies = FOwner.Currencies();
  // Kept for the log line, because the conversion writes the converted value into AValue.
  const double original = AValue;
  if (!currencies.ConvertCurrency(AFrom, ATo, AValue, AExRate, AExRateDBID))
    throw Exception(currencies.GetLastError());
  // Every conversion is logged as a hint: the text for AKey, the value before and after, and the
  // rate.
  FOwner.WriteLog(FOwner.GetTextFmt(QStringLiteral("IDS_EXCHACC"),
                                    {FOwner.GetText(AKey), Amount(QStringLiteral("#,##0.00"), original),
                                     Amount(QStringLiteral("#,##0.00"), AValue),
                                     currencies.GetExRateText(AFrom, ATo, AExRate)}),
                  ltHint);
}

bool TNWMAccountSums::CalculateSellingPartnerAccountSum(
    TWinPartMode WinPartMode, double& DealedVolTotal, qint64 CurrencyDBID, qint64 ExRateDBID, TDateTime FromValDate,
    TDateTime ToValDate, qint64 SellingPartnerDBID, double& DealedVolEV, double& DealedVolUV, double& Amount,
    double& Shares, double& BookingCount, int& ContractCount, qint64 AccountTypeID, INWMCalcInfo* ANWMCalcInfo,
    bool AExcludePayOuts, qint64 PayRecordTypeDBID, TStructBookingMode AStructBookingMode, bool ABeforeToDate,
    bool ACountContracts) {
  Q_UNUSED(ANWMCalcInfo);
  // All sums start at zero, so the early win-part return below reports empty sums.
  Amount = Shares = DealedVolTotal = DealedVolEV = DealedVolUV = BookingCount = 0;
  TQVRecordSet rows(FOwner.DatabaseRef(), QStringLiteral("nwm_account_sum"));
  TDBSchemaFilters& f = rows.Filters();
  const QString accountType = QStringLiteral("accounttypeid");
  // -1, -2 and -3 select account types by function, since -AccountTypeID - 1 gives function 0, 1
  // or 2; a positive id filters one type, and 0 or anything below -3 filters no type.
  if (AccountTypeID >= -3 && AccountTypeID <= -1)
    f.AddFilter(accountType,
                IDList(FOwner.Lookups().GetAccountTypeIDListByFunction(TAccountFunction(-AccountTypeID - 1))), qftIn);
  else if (AccountTypeID > 0)
    f.AddFilter(accountType, AccountTypeID);
  if (SellingPartnerDBID > 0)
    f.AddFilter(QStringLiteral("adressid"), SellingPartnerDBID);
  if (AExcludePayOuts)
    f.AddFilter(QStringLiteral("ispayout"), false);
  // sbmBoth adds both flags, so a row must be both an EV and a UV booking; sbmEV or sbmUV adds
  // only its own flag, and other modes add none.
  if (AStructBookingMode == sbmBoth || AStructBookingMode == sbmEV)
    f.AddFilter(QStringLiteral("isevbooking"), true);
  if (AStructBookingMode == sbmBoth || AStructBookingMode == sbmUV)
    f.AddFilter(QStringLiteral("isuvbooking"), true);
  if (PayRecordTypeDBID > 0)
    f.AddFilter(QStringLiteral("payrecordtypeid"), PayRecordTypeDBID);
  if (IsSet(FromValDate))
    f.AddFilter(ValDate, FromValDate, qftGreaterEqual);
  if (IsSet(ToValDate))
    f.AddFilter(ValDate, ToValDate, ABeforeToDate ? qftLess : qftLessEqual);
  if (WinPartMode == wpmOnlyWinPart || WinPartMode == wpmOnlyNoWinPart) {
    TSortedIntegerList winTypes;
    FOwner.PayRecordTypes().GetWinBookPayRecordTypes(winTypes);
    // Without win-part types no row can be a win part, so the method returns at once with all sums
    // at 0.
    if (WinPartMode == wpmOnlyWinPart && winTypes.Count() == 0)
      return true;
    // For the opposite mode, an empty type list adds no condition, so every row counts as not a
    // win part.
    if (WinPartMode == wpmOnlyWinPart)
      f.AddFilter(QStringLiteral("payrecordtypeid"), IDList(winTypes), qftIn);
    else if (winTypes.Count() > 0)
      f.AddFilter(QStringLiteral("payrecordtypeid"), IDList(winTypes), qftNotIn);
  } else if (WinPartMode != wpmNone) {
    Assert(false, QStringLiteral("Not implemented WinPartMode!"));
  }
  rows.Open();
  for (rows.First(); !rows.Eof(); rows.Next()) {
    double amount = rows.AsFloat(QStringLiteral("amount"));
    double dvol = rows.AsFloat(QStringLiteral("dvol"));
    double evdvol = rows.AsFloat(QStringLiteral("evdvol"));
    double uvdvol = rows.AsFloat(QStringLiteral("uvdvol"));
    // With a target currency, each row is taken in its person's currency and converted when that
    // differs. All four values share one rate variable, which each conversion overwrites, and
    // shares are added unconverted.
    if (CurrencyDBID > 0) {
      qint64 personCurrency = FOwner.Lookups().GetPersonCurrencyDBID(rows.AsInteger(QStringLiteral("adressid")));
      FOwner.Lookups().ResolveCurrencyDBID(personCurrency);
      if (personCurrency != CurrencyDBID) {
        double rate = 0;
        ConvertAccountValue(QStringLiteral("IDS_AMOUNT"), amount, personCurrency, CurrencyDBID, ExRateDBID, rate);
        ConvertAccountValue(QStringLiteral("IDS_DVOLTOT"), dvol, personCurrency, CurrencyDBID, ExRateDBID, rate);
        ConvertAccountValue(QStringLiteral("IDS_DVOLEV"), evdvol, personCurrency, CurrencyDBID, ExRateDBID, rate);
        ConvertAccountValue(QStringLiteral("IDS_DVOLUV"), uvdvol, personCurrency, CurrencyDBID, ExRateDBID, rate);
      }
    }
    Amount += amount;
    DealedVolTotal += dvol;
    DealedVolEV += evdvol;
    DealedVolUV += uvdvol;
    Shares += rows.AsFloat(QStringLiteral("shares"));
    BookingCount += rows.AsInteger(QStringLiteral("id"));
  }
  rows.Close();
  // ContractCount -1 tells the caller that contracts were not counted.
  if (!ACountContracts) {
    ContractCount = -1;
    return true;
  }
  // The same filters now run on the booking rows themselves: the number of distinct productid
  // values is the number of contracts with a matching booking.
  rows.SetSchemaName(QStringLiteral("nwm_accountrecords"));
  rows.SetSelectFields({QStringLiteral("productid")});
  rows.SetDistinct(true);
  rows.Open();
  ContractCount = rows.RecordCount();
  rows.Close();
  return true;
}

void TNWMAccountSums::LoadContractInfos(TContractInfos& AContractInfos, qint64 ProductTypeDBID,
                                        TDateTime ContractDate) {
  AContractInfos.SetBreakDownMode(FOwner.Lookups().GetBreakDownMode(ProductTypeDBID));
  TQVRecordSet& rows = *qvrsEmptyProducts;
  TCloseOnLeave closeOnLeave{rows};
  // Read in pages by id (the order the rows come in without a page), so that a list of the whole
  // organisation's contracts never holds every row read besides its own items.
  constexpr int PageRows = 4096;
  // A page holds at most 4096 rows, and the next page is keyed on the last id read. A full page
  // ending at id 9000 makes the next read ask for id > 9000, and a shorter page, even an empty
  // one, ends the loop.
  rows.SetLimit(PageRows);
  qint64 lastID = -1;
  for (;;) {
    rows.Close();
    TDBSchemaFilters& f = rows.Filters();
    // Rebuilt for each page because the id bound, added last, changes from page to page.
    f.Clear();
    // A negative product type loads contracts of all types.
    if (ProductTypeDBID >= 0)
      f.AddFilter(QStringLiteral("prtypeid"), ProductTypeDBID);
    if (IsSet(ContractDate)) {
      // No start or stop date is stored as NULL: "later than the minimum" is "set", "at or before it" is "not set".
      f.AddFilter(QStringLiteral("startdate"), MinDateTime, qftNotEqual);
      f.AddFilter(QStringLiteral("startdate"), ContractDate, qftLessEqual);
      f.AddFilterGroup(qfgOpen);
      f.AddFilter(QStringLiteral("stopdate"), ContractDate, qftGreaterEqual);
      f.AddFilter(QStringLiteral("stopdate"), MinDateTime, qftEqual, qflOr);
      f.AddFilterGroup(qfgClose);
    }
    if (lastID >= 0)
      f.AddFilter(QStringLiteral("id"), lastID, qftGreater);
    rows.Open();
    AContractInfos.LoadFromRecordSet(rows);
    if (rows.RecordCount() < PageRows)
      break;
    lastID = rows.Value(rows.RecordCount() - 1, QStringLiteral("id")).toLongLong();
  }
  // Squeeze runs once, after every page has been loaded.
  AContractInfos.Squeeze();
}
