/*
 * Books a product type's result as one row of the product-type account and, for types broken down
 * by share value, gives each contract booking of the type that has no shares yet its shares.
 * AddProductTypeAccountRecord converts the total into the type's currency, derives the value per
 * share and writes the row through InsertRow. It then calls DistributeShares, which reads the
 * pending bookings, converts each through Convert and writes its shares with UpdateShares. Every
 * conversion and every row is logged through the owner, and each row carries the owner's current
 * calculation pass.
 */
#include "_NWMProductTypeAccounts.h"

#include "_NWMAmountText.h"
#include "_NWMCalcLookups.h"
#include "_dmPluginNWMCalculations.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/Exceptions.h"

namespace {
// The account-record view that also carries contract columns; ContractID is the contract id column
// as that view names it.
const QString NestedContracts = QStringLiteral("nwm_productaccountrecords_nestedcontracts");
const QString ContractID = QStringLiteral("nwm_products.id");
}  // namespace

TNWMProductTypeAccounts::TNWMProductTypeAccounts(TdmPluginNWMCalculations& AOwner) : FOwner(AOwner) {}

TNWMProductTypeAccounts::~TNWMProductTypeAccounts() = default;

void TNWMProductTypeAccounts::AddProductTypeAccountRecord(IContractInfos* ContractInfos, qint64 ProductTypeDBID,
                                                          TDateTime ValDate, double TotalAmount, double TotalShares,
                                                          qint64 CurrencyDBID, qint64 ExRateDBID) {
  const qint64 typeCurrency = FOwner.Lookups().GetProductTypeCurrencyDBID(ProductTypeDBID);
  TConversion total{TotalAmount, QString()};
  // A currency of -1 means the total is already in the type's currency, as does an equal currency;
  // in neither case is anything converted.
  if (CurrencyDBID != -1 && CurrencyDBID != typeCurrency)
    total = Convert(ContractInfos, TotalAmount, CurrencyDBID, typeCurrency, ExRateDBID, ValDate);
  // Value per share; for example, 1000 over 40 shares gives 25. With no shares the value is 0,
  // which also stops the distribution below.
  const double nav = TotalShares == 0 ? 0 : total.Amount / TotalShares;
  InsertRow(ProductTypeDBID, ValDate, total.Amount, TotalShares, nav, total.RateText);
  // The contract list's breakdown mode wins; without a list, the product type's own mode is looked
  // up.
  const TBreakDownMode mode =
      ContractInfos ? ContractInfos->Get_BreakDownMode() : FOwner.Lookups().GetBreakDownMode(ProductTypeDBID);
  // Shares are only handed out at a positive value per share, which also keeps the division in
  // DistributeShares away from zero.
  if (mode == bdmShareValue && nav > 0)
    DistributeShares(ContractInfos, ProductTypeDBID, typeCurrency, ValDate, nav, ExRateDBID);
}

TNWMProductTypeAccounts::TConversion TNWMProductTypeAccounts::Convert(IContractInfos* ContractInfos, double AAmount,
                                                                      qint64 AFrom, qint64 ATo, qint64 AExRateDBID,
                                                                      TDateTime ValDate) {
  TCurrenciesPlugin& currencies = FOwner.Currencies();
  // Stamp order: the explicit AExRateDBID unless it is -1, else the contract list's stamp, else
  // -1. Any result below 1, including an explicit 0, falls back to the stamp valid at ValDate.
  qint64 stamp = AExRateDBID != -1 ? AExRateDBID : ContractInfos ? ContractInfos->Get_ExRateDBID() : -1;
  if (stamp < 1)
    stamp = currencies.GetExRateStampDBID(ValDate);
  TConversion result{AAmount, QString()};
  double rate = 0;
  // result.Amount goes in holding AAmount and is read back as the converted amount; rate is filled
  // for the rate text.
  if (!currencies.ConvertCurrency(AFrom, ATo, result.Amount, rate, stamp))
    throw Exception(currencies.GetLastError());
  // The rate text is what InsertRow stores as the row's description.
  result.RateText = currencies.GetExRateText(AFrom, ATo, rate);
  FOwner.WriteLog(FOwner.GetTextFmt(QStringLiteral("IDS_EXCH"), {CalcAmountText(FOwner, AAmount),
                                                                  CalcAmountText(FOwner, result.Amount),
                                                                  result.RateText}),
                  ltHint);
  return result;
}

void TNWMProductTypeAccounts::InsertRow(qint64 ProductTypeDBID, TDateTime ValDate, double AAmount,
                                        double ATotalShares, double ANav, const QString& ARateText) {
  TClientSQL insert(FOwner.DatabaseRef(), QStringLiteral("nwm_producttypeaccount"), csaInsert);
  insert.AddField(QStringLiteral("prtypeid"), ProductTypeDBID);
  insert.AddField(QStringLiteral("descr"), ARateText);
  // Only the date part of ValDate is stored.
  insert.AddField(QStringLiteral("valdate"), DateOf(ValDate));
  insert.AddField(QStringLiteral("amount"), AAmount);
  insert.AddField(QStringLiteral("shares"), ATotalShares);
  insert.AddField(QStringLiteral("nav"), ANav);
  insert.AddField(QStringLiteral("calcpassid"), FOwner.CurrentCalcPass());
  // An insert that reports no row raises the owner's IDS_EPTCR text.
  if (insert.Execute() <= 0)
    throw Exception(FOwner.GetText(QStringLiteral("IDS_EPTCR")));
  FOwner.WriteLog(FOwner.GetTextFmt(QStringLiteral("IDS_ACPRTADD"),
                                    {CalcAmountText(FOwner, AAmount), CalcAmountText(FOwner, ATotalShares)}),
                  ltInfo);
}

void TNWMProductTypeAccounts::DistributeShares(IContractInfos* ContractInfos, qint64 ProductTypeDBID,
                                               qint64 ATypeCurrency, TDateTime ValDate, double ANav,
                                               qint64 ExRateDBID) {
  // The filters below select pending bookings: contracts of this product type, pay record types
  // that count shares, no shares yet, valued on or before ValDate. A booking given shares here is
  // no longer pending on later calls.
  TQVRecordSet rows(FOwner.DatabaseRef(), NestedContracts);
  rows.SetSelectFields({QStringLiteral("id"), ContractID, QStringLiteral("amount")});
  rows.Filters().AddFilter(QStringLiteral("nwm_products.prtypeid"), ProductTypeDBID);
  rows.Filters().AddFilter(QStringLiteral("nwm_payrecordtype.calcshares"), true);
  rows.Filters().AddFilter(QStringLiteral("shares"), 0.0);
  rows.Filters().AddFilter(QStringLiteral("valdate"), ValDate, qftLessEqual);
  rows.Open();
  // Read first: the updates below change the rows the view shows.
  struct TRow {
    qint64 ID;
    qint64 Contract;
    double Amount;
  };
  QList<TRow> bookings;
  for (int i = 0; i < rows.RecordCount(); ++i)
    bookings.append({rows.Value(i, QStringLiteral("id")).toLongLong(), rows.Value(i, ContractID).toLongLong(),
                     rows.Value(i, QStringLiteral("amount")).toDouble()});
  rows.Close();
  TNWMCalcLookups& lookups = FOwner.Lookups();
  for (const TRow& booking : bookings) {
    double value = booking.Amount;
    const qint64 contractCurrency = lookups.GetContractCurrencyDBID(ContractInfos, booking.Contract);
    // Each booking is converted only when its contract's currency differs from the type's
    // currency.
    if (contractCurrency != ATypeCurrency)
      value = Convert(ContractInfos, booking.Amount, contractCurrency, ATypeCurrency, ExRateDBID, ValDate).Amount;
    // For example, a booking worth 250 at a value per share of 25 gets 10 shares.
    const double shares = value / ANav;
    QString number;
    lookups.GetContractNumber(ContractInfos, booking.Contract, number);
    FOwner.WriteLog(FOwner.GetTextFmt(QStringLiteral("IDS_SHARECL"),
                                      {CalcAmountText(FOwner, value), number, CalcAmountText(FOwner, shares)}),
                    ltHint);
    UpdateShares(ValDate, shares, booking.ID);
  }
}

// Writes the shares, the date part of ValDate and the current pass onto the single account record
// with that id.
void TNWMProductTypeAccounts::UpdateShares(TDateTime ValDate, double Shares, qint64 AccountRecordDBID) {
  TClientSQL update(FOwner.DatabaseRef(), QStringLiteral("nwm_productaccountrecords"), csaUpdate);
  update.AddField(QStringLiteral("shares"), Shares);
  update.AddField(QStringLiteral("sharevaldate"), DateOf(ValDate));
  update.AddField(QStringLiteral("sharecalcpassid"), FOwner.CurrentCalcPass());
  update.Filters().AddFilter(QStringLiteral("id"), AccountRecordDBID);
  update.Execute();
}
