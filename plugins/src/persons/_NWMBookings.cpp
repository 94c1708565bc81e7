/*
 * Writes contract-account rows and gross rows, keeps each contract's win percent and max-full
 * consistent across its rows, and forwards bookings to the calculation items of their pay record
 * types. An account booking goes through AddProductAccountRecord: GetProductCalcModule picks the
 * item, ComputeBookingValues reads the sum and the prior max-full and works out the new values,
 * InsertAccountRecord writes a new row, CalculateMaxFullToTop recomputes the later rows, and
 * ForwardAccountRecord runs the brutto calculation. AddProductBruttoRecord writes a gross row, may
 * counter-book the account, and runs a career item. Every write is reported to the owner's kept
 * contract-account rows, and FForwardLevels counts the open forwards.
 */
#include "_NWMBookings.h"

#include "_NWMAccountSums.h"
#include "_NWMCalcLookups.h"
#include "_NWMCalcRecord.h"
#include "_NWMPayRecordTypes.h"
#include "_dmPluginNWMCalculations.h"
#include "host/calc/BookingHints.h"
#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/data/DbDialect.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/MainInterface.h"
#include "host/qvxml/INamedVariantListData.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Math.h"
#include "plugins/src/shared/_PersonStructure.h"

#include <QRegularExpression>

#include <optional>

namespace {
const QString AccountRecords = QStringLiteral("nwm_productaccountrecords");
const QString BruttoRecords = QStringLiteral("nwm_productbruttorecords");
const QString ID = QStringLiteral("id");
const QString ValDateField = QStringLiteral("valdate");
const QString ProductID = QStringLiteral("productid");
const QString WinPart = QStringLiteral("iswinpart");
// The paymenttype column: a group part stores its amount in groupamount and 0 in amount, a group
// sum (IgnoreGroup) and a single payment store it in amount.
constexpr int PaymentSingle = 0;
constexpr int PaymentGroupPart = 1;
constexpr int PaymentGroupSum = 2;

// The key and the columns the inserts of the two booking tables write; extra values never name them.
// Every other column is the caller's: initial shares of a booking ("shares", "sharevaldate",
// "sharecalcpassid") among them, which the product-type accounts then leave as they are.
const QStringList AccountRecordColumns = {
    QStringLiteral("id"),        QStringLiteral("executeid"),   QStringLiteral("calcpassid"),
    QStringLiteral("payrecordtypeid"), QStringLiteral("productid"), QStringLiteral("valdate"),
    QStringLiteral("descr"),     QStringLiteral("amount"),      QStringLiteral("groupamount"),
    QStringLiteral("paymenttype"), QStringLiteral("dvol"),      QStringLiteral("winpercent"),
    QStringLiteral("iswinpart"), QStringLiteral("maxfull"),     QStringLiteral("invdate")};
const QStringList BruttoRecordColumns = {
    QStringLiteral("id"),          QStringLiteral("executeid"),     QStringLiteral("calcpassid"),
    QStringLiteral("payrecordtypeid"), QStringLiteral("productid"), QStringLiteral("productaccountrecordid"),
    QStringLiteral("amount_brutto"), QStringLiteral("dvol"),        QStringLiteral("amount_income"),
    QStringLiteral("valdate")};

// Example: an income of 50 on a base of 1000 gives 50 * 100 / 1000 = 5 percent.
double WinPercentOf(double AAmountIncome, double APercentBase) {
  // A win booking on an account without earlier bookings has no base: its percentage is 0.
  return APercentBase == 0 ? 0 : AAmountIncome * 100 / APercentBase;
}
}  // namespace

// Everything one contract-account booking carries and works out on its way.
struct TNWMBookings::TAccountBooking {
  // Given by the caller, except that RowID is replaced by the inserted row's id. A ForwardOnly
  // booking writes no row and skips the computation, so its MaxFull and NewMaxFull stay 0.
  IContractInfos* ContractInfos;
  qint64 ExecuteDBID;
  qint64 ProductDBID;
  qint64 PayRecordTypeDBID;
  qint64 HandlerDBID;
  TDateTime ValDate;
  QString Descr;
  double Amount;
  double AmountIncome;
  // -1 asks for a new row. An id of 0 or more names an existing row whose values are recomputed
  // and updated. Any other negative id makes AddProductAccountRecord throw.
  qint64 RowID;
  bool ExecuteCalcModule;
  bool IgnoreGroup;
  double DealedVolume;
  INamedVariantListData* Info;
  double CancellationHeightPercent;
  qint64 PaymentReasonID;
  // Worked out:
  bool ForwardOnly = false;
  // The contract infos' date when there are infos, else the booking's date. It is written as
  // invdate, and CalculateMaxFullToTop takes the sum at that date as the percent base when it
  // differs from valdate.
  TDateTime InvestDate = MinDateTime;
  double MaxFull = 0;
  // NewMaxFull minus MaxFull is the difference handed to the contract infos item and to the
  // forwarded record.
  double NewMaxFull = 0;
  double WinPercent = 0;
  bool IsWinBook = false;
  // Set from the pay record type's flags unless IgnoreGroup. A group part gets no forward and no
  // missing-item warning here; BookGroupPayments later books its pass's sums.
  bool GroupPart = false;
  // Set by InsertAccountRecord so that ForwardAccountRecord does not write the same IDS_PARADD
  // line twice.
  bool Logged = false;
};

// One nested level of a forward; refuses to open more than MaxForwardLevels.
class TNWMBookings::TForwardLevel {
public:
  TForwardLevel(TNWMBookings& AOwner, TCalcModule* AModule, qint64 APayRecordTypeDBID, qint64 AProductDBID)
      : FOwner(AOwner) {
    // At the limit the error names the pay record type, the contract and the item, and Abort ends
    // the forward. When Abort leaves by an exception the constructor never finishes, so no
    // destructor runs and the count is not raised.
    if (FOwner.FForwardLevels >= MaxForwardLevels) {
      const QString descr = FOwner.FOwner.PayRecordTypes().GetPayRecordTypeDescr(APayRecordTypeDBID);
      FOwner.FOwner.WriteLog(QStringLiteral("Forwarding pay record type \"%1\" (%2) of contract %3 to the item \"%4\" "
                                            "would open more than %5 nested levels")
                                 .arg(descr)
                                 .arg(APayRecordTypeDBID)
                                 .arg(AProductDBID)
                                 .arg(AModule->Title())
                                 .arg(MaxForwardLevels),
                             ltError);
      Abort();
    }
    ++FOwner.FForwardLevels;
  }
  // The level lives as a local for the whole forward, so nested forwards count up and unwinding,
  // exceptions included, counts down again.
  ~TForwardLevel() { --FOwner.FForwardLevels; }

private:
  TNWMBookings& FOwner;
};

// Three record sets are built once and reused. Their filters carry placeholder values
// (MinDateTime, -1) that GetMaxFull, CalculateMaxFullToTop and BookGroupPayments set before each
// open.
TNWMBookings::TNWMBookings(TdmPluginNWMCalculations& AOwner) : FOwner(AOwner) {
  TDatabase& db = FOwner.DatabaseRef();
  qvrsContractMaxFull = std::make_unique<TQVRecordSet>(db, AccountRecords);
  qvrsContractMaxFull->SetSelectFields({ID, ValDateField, QStringLiteral("maxfull")});
  qvrsContractMaxFull->Filters().AddFilter(ValDateField, MinDateTime, qftLessEqual);
  qvrsContractMaxFull->Filters().AddFilter(ProductID, -1);
  qvrsContractMaxFull->Filters().AddFilter(WinPart, 1);
  // No select fields: the recomputation needs amount, groupamount, invdate, payrecordtypeid and
  // paymenttype. Rows are ordered by date, then id, so rows on the same date keep their insertion
  // order.
  qvrsMaxFullToTop = std::make_unique<TQVRecordSet>(db, AccountRecords);
  qvrsMaxFullToTop->Filters().AddFilter(ValDateField, MinDateTime, qftGreaterEqual);
  qvrsMaxFullToTop->Filters().AddFilter(ProductID, -1);
  qvrsMaxFullToTop->AddOrder(ValDateField);
  qvrsMaxFullToTop->AddOrder(ID);
  qvrsMaxFullToTop->SetLockRows(true);
  // Only group-part rows of one pass, selected by calcpassid in BookGroupPayments.
  qvrsGroupPayments = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_productaccountrecords_groupsum"));
  qvrsGroupPayments->Filters().AddFilter(QStringLiteral("calcpassid"), -1);
  qvrsGroupPayments->Filters().AddFilter(QStringLiteral("paymenttype"), PaymentGroupPart);
}

TNWMBookings::~TNWMBookings() = default;

// The user's number formats when a main interface exists, else the invariant ones; log amounts and
// the %WINPERCENT% text use them.
TFormatSettings TNWMBookings::UserFormatSettings() const {
  IMainInterface* main = FOwner.MainInterface();
  return main ? main->FormatSettings() : TFormatSettings::Invariant();
}

QString TNWMBookings::FormatAmount(double AValue) const {
  return FormatFloat(QStringLiteral("#,##0.00"), AValue, UserFormatSettings());
}

// Each extra value becomes a column of the insert, except the names BookingHints treats as hints.
// A name that is no field of the target table, or that is one of AEngineColumns (compared
// case-insensitively), throws. For example, an extra "amount" on an account booking throws, while
// "shares" is accepted when the table has it. The field's catalogue spelling is the one written.
void TNWMBookings::AddInfoColumns(TClientSQL& ASQL, INamedVariantListData* AInfo,
                                  const QStringList& AEngineColumns) const {
  if (!AInfo)
    return;
  const TCatalogueSchema& schema = FOwner.DatabaseRef().Catalogue().Schema(ASQL.SchemaName());
  for (int i = 0; i < AInfo->GetCount(); ++i) {
    const QString name = AInfo->GetName(i);
    if (BookingHints::IsHint(name))
      continue;
    const TCatalogueField* field = schema.FindField(name);
    if (!field || AEngineColumns.contains(name, Qt::CaseInsensitive))
      throw Exception(QStringLiteral("The extra value \"%1\" of a booking names no column of \"%2\" that a booking may "
                                     "set")
                          .arg(name, schema.Name));
    ASQL.AddField(field->Name, AInfo->GetValue(i));
  }
}

// ---- Contract-account bookings

void TNWMBookings::AddProductAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductDBID,
                                           qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate,
                                           const QString& Descr, double Amount, double AmountIncome, qint64& CalcPass,
                                           qint64 ProductAccountRecordDBID, bool ExecuteCalcModule, bool IgnoreGroup,
                                           double DealedVolume, INamedVariantListData* AInfo,
                                           double CancellationHeightPercent, qint64 PaymentReasonID) {
  // Stays -1 unless a forward runs and returns its pass.
  CalcPass = -1;
  TAccountBooking booking{ContractInfos,     ExecuteDBID,   ProductDBID,  PayRecordTypeDBID,
                          HandlerDBID,       ValDate,       Descr,        Amount,
                          AmountIncome,      ProductAccountRecordDBID,    ExecuteCalcModule,
                          IgnoreGroup,       DealedVolume,  AInfo,        CancellationHeightPercent,
                          PaymentReasonID};
  bool indirect = false;
  QString missing;
  // Only the career lookup uses the negative-amount flag. The name of an unregistered item lands
  // in missing.
  TCalcModule* module = GetProductCalcModule(motBruttoCalculation, indirect, PayRecordTypeDBID, AmountIncome < 0, &missing);
  // An indirectly handled type (HandleVirt 1) that is to be forwarded writes no row: it only
  // forwards.
  booking.ForwardOnly = ExecuteCalcModule && indirect;
  booking.InvestDate = ValDate;
  if (!booking.ForwardOnly) {
    ComputeBookingValues(booking);
    // ComputeBookingValues has already thrown when the item is missing. NewAmount grows by the
    // income, so the next booking on the same infos sees the running sum.
    if (ContractInfos) {
      IntfPtr<IContracInfoItem> item = ContractInfos->Get_ItemByDBID(ProductDBID);
      item->Set_NewMaxFullDifference(booking.NewMaxFull - booking.MaxFull);
      item->Set_NewMaxFull(booking.NewMaxFull);
      item->Set_NewAmount(item->Get_NewAmount() + AmountIncome);
    }
    // A new row is inserted. An existing row was already updated in ComputeBookingValues.
    if (booking.RowID == -1)
      InsertAccountRecord(booking);
    // A caller's negative id other than -1 is neither inserted nor updated and ends here. For
    // example, RowID -2 is not existing, is not inserted, and throws.
    if (booking.RowID < 0)
      throw Exception(FOwner.GetText(QStringLiteral("IDS_EPARIDNS")));
    // Later rows of the contract take their max-full and win percent from this row onward.
    CalculateMaxFullToTop(ProductDBID, booking.RowID, ValDate);
  }
  if (!missing.isEmpty() && ExecuteCalcModule && !booking.GroupPart)
    WarnMissingForward(PayRecordTypeDBID, ProductDBID, missing);
  // GetProductCalcModule already drops items of another type, so a module reaching the forward is
  // a brutto calculation.
  if (booking.GroupPart || !ExecuteCalcModule || !module || module->ModuleType() != motBruttoCalculation)
    return;
  CalcPass = ForwardAccountRecord(booking, module);
}

// The percent base and running sum come from the contract infos item when there are infos, else
// from the kept rows or a sum read to ValDate. The prior max-full comes from the item or
// GetMaxFull, with the sum as fallback. Example: a new booking, a sum of 1000, no max-full found,
// an income of 50 and a win type with no group or down flag give MaxFull 1000, NewMaxFull
// max(1000, 1050) = 1050 and WinPercent 5.
void TNWMBookings::ComputeBookingValues(TAccountBooking& ABooking) {
  const bool existing = ABooking.RowID >= 0;
  double sum = 0;
  if (ABooking.ContractInfos) {
    ABooking.InvestDate = ABooking.ContractInfos->Get_ValDate();
    IntfPtr<IContracInfoItem> item = ABooking.ContractInfos->Get_ItemByDBID(ABooking.ProductDBID);
    if (!item)
      throw Exception(QStringLiteral("Contract %1 is not in the contract infos of its booking").arg(ABooking.ProductDBID));
    sum = item->Get_NewAmount();
    ABooking.MaxFull = item->Get_NewMaxFull();
  } else {
    // A running pass keeps the contract's rows: the sum to the date and the max-full come from them,
    // and the recomputation after the insert finds a row that is the latest without reading again.
    QList<TNWMContractAccountRows::TSums> kept;
    // Kept rows answer only during a running pass, and only when they hold the contract; otherwise
    // the sum is read.
    if (FOwner.CurrentCalcPass() > 0 &&
        FOwner.Sums().AccountRows().Sums({ABooking.ProductDBID}, wpmNone, ABooking.ValDate, kept)) {
      sum = kept.first().Amount;
    } else {
      qint64 currency = -1;
      double exRate = 0, winPercent = 0, maxFull = 1;  // a max-full given: the sum need not look it up
      sum = FOwner.Sums().CalculateProductSum(ABooking.ProductDBID, -1, MinDateTime, MinDateTime, ABooking.ValDate,
                                              wpmNone, currency, exRate, winPercent, maxFull, false, nullptr, nullptr);
    }
    TDateTime atValDate = MinDateTime;
    // For an existing row SkipFirst passes over the newest row at or before the date and takes the
    // one before it.
    ABooking.MaxFull = GetMaxFull(ABooking.ProductDBID, ABooking.ValDate, atValDate, wpmNone, existing, false);
    // No max-full row: the sum stands in, less the row's own income when the row already exists.
    if (ABooking.MaxFull == 0)
      ABooking.MaxFull = existing ? sum - ABooking.AmountIncome : sum;
  }
  // An existing row is already inside the sum: its own income is taken out so it is not counted
  // twice.
  if (existing)
    sum -= ABooking.AmountIncome;
  bool calcMFDown = false;
  CalcWinPercentAndMaxFull(ABooking.NewMaxFull, ABooking.WinPercent, ABooking.PayRecordTypeDBID, sum, sum,
                           ABooking.AmountIncome, ABooking.MaxFull, ABooking.IsWinBook, calcMFDown,
                           ABooking.GroupPart, ABooking.IgnoreGroup);
  // A new row keeps its values in the booking for InsertAccountRecord.
  if (!existing)
    return;
  TNWMContractAccountRows& kept = FOwner.Sums().AccountRows();
  // Kept() is read before the write and handed to Updated with the same values the update stores,
  // so the kept rows match the table.
  const bool rowsKept = kept.Kept();
  TClientSQL update(FOwner.DatabaseRef(), AccountRecords, csaUpdate);
  update.AddField(QStringLiteral("winpercent"), ABooking.WinPercent);
  update.AddField(WinPart, ABooking.IsWinBook ? 1 : 0);
  // Rounded to nine decimals; the same rounded value goes to the kept rows.
  update.AddField(QStringLiteral("maxfull"), RoundTo(ABooking.NewMaxFull, -9));
  update.Filters().AddFilter(ID, ABooking.RowID);
  update.Execute();
  kept.Updated(rowsKept, ABooking.ProductDBID, ABooking.RowID, ABooking.WinPercent, ABooking.IsWinBook ? 1 : 0,
               RoundTo(ABooking.NewMaxFull, -9));
}

void TNWMBookings::InsertAccountRecord(TAccountBooking& ABooking) {
  // %WINPERCENT% in the description, in any case, becomes the win percent with fifteen decimals in
  // the user's format, before the row and log line are written.
  static const QRegularExpression winPercent(QStringLiteral("%WINPERCENT%"),
                                             QRegularExpression::CaseInsensitiveOption);
  ABooking.Descr.replace(winPercent,
                         FormatFloat(QStringLiteral("0.000000000000000"), ABooking.WinPercent, UserFormatSettings()));
  TClientSQL insert(FOwner.DatabaseRef(), AccountRecords, csaInsert);
  insert.AddField(QStringLiteral("executeid"), ABooking.ExecuteDBID);
  insert.AddField(QStringLiteral("calcpassid"), FOwner.CurrentCalcPass());
  insert.AddField(QStringLiteral("payrecordtypeid"), ABooking.PayRecordTypeDBID);
  insert.AddField(ProductID, ABooking.ProductDBID);
  insert.AddField(ValDateField, ABooking.ValDate);
  insert.AddField(QStringLiteral("descr"), ABooking.Descr);
  insert.AddField(QStringLiteral("amount"), ABooking.GroupPart ? 0.0 : ABooking.AmountIncome);
  insert.AddField(QStringLiteral("groupamount"), ABooking.GroupPart ? ABooking.AmountIncome : 0.0);
  // GroupPart is tested first; CalcWinPercentAndMaxFull clears it under IgnoreGroup, so a row gets
  // one of the three types.
  insert.AddField(QStringLiteral("paymenttype"), ABooking.GroupPart     ? PaymentGroupPart
                                                 : ABooking.IgnoreGroup ? PaymentGroupSum
                                                                        : PaymentSingle);
  insert.AddField(QStringLiteral("dvol"), ABooking.DealedVolume);
  insert.AddField(QStringLiteral("winpercent"), ABooking.WinPercent);
  insert.AddField(WinPart, ABooking.IsWinBook ? 1 : 0);
  insert.AddField(QStringLiteral("maxfull"), RoundTo(ABooking.NewMaxFull, -9));
  insert.AddField(QStringLiteral("invdate"), ABooking.InvestDate);
  AddInfoColumns(insert, ABooking.Info, AccountRecordColumns);
  TNWMContractAccountRows& kept = FOwner.Sums().AccountRows();
  // Initial shares among the extra values: the kept rows are read again rather than converted here.
  bool rowsKept = kept.Kept();
  // Any extra value named "shares", in any case, turns rowsKept off for this insert.
  for (int i = 0; rowsKept && ABooking.Info && i < ABooking.Info->GetCount(); ++i)
    rowsKept = ABooking.Info->GetName(i).compare(QStringLiteral("shares"), Qt::CaseInsensitive) != 0;
  ABooking.RowID = insert.Execute();
  // A failed insert leaves RowID -1 and clears the kept rows, since they may no longer match,
  // before throwing.
  if (ABooking.RowID <= 0) {
    ABooking.RowID = -1;
    kept.Clear();
    throw Exception(FOwner.GetText(QStringLiteral("IDS_EAPAR")));
  }
  // The amount reported is the one written, so 0 for a group part.
  kept.Inserted(rowsKept, ABooking.ProductDBID, ABooking.RowID, ABooking.ValDate,
                ABooking.GroupPart ? 0.0 : ABooking.AmountIncome, 0.0, ABooking.WinPercent, ABooking.IsWinBook ? 1 : 0,
                RoundTo(ABooking.NewMaxFull, -9));
  FOwner.WriteLog(FOwner.GetTextFmt(QStringLiteral("IDS_PARADD"),
                                    {FormatAmount(ABooking.AmountIncome),
                                     FOwner.PayRecordTypes().GetPayRecordTypeDescr(ABooking.PayRecordTypeDBID),
                                     ABooking.Descr}),
                  ltInfo);
  ABooking.Logged = true;
}

// The item runs under a forward level and a BeginCalc/EndCalc pair. An exception expires the
// record, ends the calc as failed and is rethrown; a false result ends the calc and aborts.
qint64 TNWMBookings::ForwardAccountRecord(TAccountBooking& ABooking, TCalcModule* AModule) {
  TForwardLevel level(*this, AModule, ABooking.PayRecordTypeDBID, ABooking.ProductDBID);
  IntfPtr<TNWMCalcRecord> record(NewInterfaced<TNWMCalcRecord>(&FOwner));
  FOwner.BeginCalc(AModule, ABooking.ValDate);
  bool success = false;
  try {
    // Forward-only bookings inserted no row, so their log line is written here.
    if (!ABooking.Logged)
      FOwner.WriteLog(FOwner.GetTextFmt(QStringLiteral("IDS_PARADD"),
                                        {FormatAmount(ABooking.AmountIncome),
                                         FOwner.PayRecordTypes().GetPayRecordTypeDescr(ABooking.PayRecordTypeDBID),
                                         ABooking.Descr}),
                      ltInfo);
    record->FContractInfos = ABooking.ContractInfos;
    record->FHandlerID = ABooking.HandlerDBID;
    record->FProductDBID = ABooking.ProductDBID;
    record->FPay_PayRecordTypeDBID = ABooking.PayRecordTypeDBID;
    record->FPay_ValDate = ABooking.ValDate;
    record->FPay_Descr = ABooking.Descr;
    record->FPay_Amount = ABooking.Amount;
    record->FPay_AmountIncome = ABooking.AmountIncome;
    record->FPay_ExecuteDBID = ABooking.ExecuteDBID;
    // For a forward-only booking both values are 0, so the difference is 0.
    record->FPay_NewMaxFullDifference = ABooking.NewMaxFull - ABooking.MaxFull;
    record->FPay_DealedVolume = ABooking.DealedVolume;
    record->FPay_Info = ABooking.Info;
    record->FPay_CancellationHeightPercent = ABooking.CancellationHeightPercent;
    record->FPay_PaymentReasonID = ABooking.PaymentReasonID;
    success = AModule->FCalc->Do_ExecuteBruttoCalculation(record.get());
  } catch (...) {
    record->Expire();
    FOwner.EndCalc(false, true);
    throw;
  }
  record->Expire();
  // The level's pass, read before the level closes: outside a run the forward opened it.
  const qint64 calcPass = FOwner.CurrentCalcPass();
  FOwner.EndCalc(success, true);
  if (!success)
    Abort();
  return calcPass;
}

// The pay record type gives the flags; an unknown type throws IDS_UKPT. Example with MaxFull 1000,
// Sum 900 and an income of 50: a group payment keeps 1000, a down type gives 1050, any other gives
// max(1000, 950) = 1000. A win type on base 900 gets 50 * 100 / 900, about 5.56 percent.
void TNWMBookings::CalcWinPercentAndMaxFull(double& NewMaxFull, double& WinPercent, qint64 PayRecordTypeDBID,
                                            double PercentBase, double Sum, double AmountIncome, double MaxFull,
                                            bool& IsWinBook, bool& CalcMFDown, bool& GroupPayment, bool IgnoreGroup) {
  if (!FOwner.PayRecordTypes().GetPayRecordTypeFlags(IgnoreGroup, IsWinBook, PayRecordTypeDBID, CalcMFDown,
                                                     GroupPayment))
    throw Exception(FOwner.GetText(QStringLiteral("IDS_UKPT")));
  if (IgnoreGroup)
    GroupPayment = false;
  WinPercent = IsWinBook ? WinPercentOf(AmountIncome, PercentBase) : 0;
  if (GroupPayment)
    NewMaxFull = MaxFull;
  else if (CalcMFDown)
    NewMaxFull = MaxFull + AmountIncome;
  else
    NewMaxFull = std::max(MaxFull, Sum + AmountIncome);
}

// ---- Max-full

double TNWMBookings::GetMaxFull(qint64 ProductDBID, TDateTime ToValDate, TDateTime& AtValDate,
                                TWinPartMode WinPartMode, bool SkipFirst, bool GiveFirst) {
  // The latest row at or before the date of a contract the pass keeps: no read.
  if (WinPartMode == wpmNone && !SkipFirst && !GiveFirst) {
    // Kept rows answer only plain reads (all rows, latest first, none skipped); any other mode or
    // a contract not kept reads the table.
    double maxFull = 0;
    if (FOwner.Sums().AccountRows().MaxFull(ProductDBID, ToValDate, maxFull, AtValDate))
      return maxFull;
  }
  TQVRecordSet& rows = *qvrsContractMaxFull;
  rows.Close();
  TDBSchemaFilters& filters = rows.Filters();
  TDBSchemaFilter& date = filters[filters.IndexOf(ValDateField)];
  date.Value = ToValDate;
  // A date of MinDateTime reads every row of the contract.
  date.Active = ToValDate > MinDateTime;
  // GiveFirst turns the search around: the earliest row at or after the date instead of the latest
  // at or before it.
  date.FilterType = GiveFirst ? qftGreaterEqual : qftLessEqual;
  filters[filters.IndexOf(ProductID)].Value = ProductDBID;
  TDBSchemaFilter& winPart = filters[filters.IndexOf(WinPart)];
  switch (WinPartMode) {
  case wpmNone:
    winPart.Active = false;
    break;
  case wpmOnlyWinPart:
  // Win-part rows have iswinpart 1; the other mode takes every row whose flag is not 1.
  case wpmOnlyNoWinPart:
    winPart.Active = true;
    winPart.FilterType = WinPartMode == wpmOnlyWinPart ? qftEqual : qftNotEqual;
    break;
  default:
    Assert(false, QStringLiteral("Not implemented WinPartMode!"));
  }
  rows.ClearOrder();
  // Newest first, except under GiveFirst; id breaks ties on the same date.
  rows.AddOrder(ValDateField, !GiveFirst);
  rows.AddOrder(ID, !GiveFirst);
  // Only the first row (the second when skipping one) is used: the index on contract and date finds it.
  rows.SetLimit(SkipFirst ? 2 : 1);
  rows.Open();
  const int row = SkipFirst ? 1 : 0;
  double maxFull = 0;
  AtValDate = MinDateTime;
  // No row gives 0 and MinDateTime. ComputeBookingValues treats 0 as no max-full and falls back to
  // the sum.
  if (row < rows.RecordCount()) {
    maxFull = rows.Value(row, QStringLiteral("maxfull")).toDouble();
    // Dates are read as doubles and converted back to TDateTime.
    AtValDate = rows.Value(row, ValDateField).toDouble();
  }
  rows.Close();
  return maxFull;
}

// From the given row, or from the latest row at or before ValDate when the id is -1, each later
// row's win percent and max-full are recomputed, each from the previous row's max-full and the
// running sum.
void TNWMBookings::CalculateMaxFullToTop(qint64 ProductDBID, qint64 ProductAccountRecordDBID, TDateTime ValDate) {
  // The latest row of a kept contract: nothing after it to recompute.
  if (ProductAccountRecordDBID != -1 && FOwner.Sums().AccountRows().IsLatest(ProductDBID, ProductAccountRecordDBID))
    return;
  TDateTime start = ValDate;
  if (ProductAccountRecordDBID == -1)
    GetMaxFull(ProductDBID, ValDate, start, wpmNone, false, false);
  // The rows are recomputed from their amounts: on PostgreSQL they stay locked from the read to the last
  // write, so that no other user's change of an amount falls in between (SQLite's writer holds the file).
  std::optional<TScopedTransaction> locked;
  if (FOwner.DatabaseRef().Dialect().IsPostgres())
    locked.emplace(FOwner.DatabaseRef());
  TQVRecordSet& rows = *qvrsMaxFullToTop;
  rows.Close();
  TDBSchemaFilter& date = rows.Filters()[rows.Filters().IndexOf(ValDateField)];
  date.Value = start;
  date.Active = start > MinDateTime;
  rows.SetFilter(ProductID, ProductDBID);
  rows.Open();
  struct TCloseOnLeave {
    TQVRecordSet& Rows;
    ~TCloseOnLeave() { Rows.Close(); }
  } closeOnLeave{rows};

  const auto productSum = [&](TDateTime AToValDate) {
    qint64 currency = -1;
    double exRate = 0, winPercent = 0, maxFull = 1;
    return FOwner.Sums().CalculateProductSum(ProductDBID, -1, MinDateTime, MinDateTime, AToValDate, wpmNone, currency,
                                             exRate, winPercent, maxFull, false, nullptr, nullptr);
  };
  int recNo = 0;
  // A given id that is not among the rows leaves recNo at the count, and the function returns at
  // once.
  if (ProductAccountRecordDBID != -1)
    while (recNo < rows.RecordCount() && rows.Value(recNo, ID).toLongLong() != ProductAccountRecordDBID)
      ++recNo;
  // Nothing after the row: no value to recompute, and no sum to read for it.
  if (recNo + 1 >= rows.RecordCount()) {
    if (locked)
      locked->Commit();
    return;
  }
  TNWMContractAccountRows& kept = FOwner.Sums().AccountRows();
  // The located row is the base; a stored max-full of 0 falls back to the sum at its date.
  double maxFull = rows.Value(recNo, QStringLiteral("maxfull")).toDouble();
  double runningSum = productSum(rows.Value(recNo, ValDateField).toDouble());
  if (maxFull == 0)
    maxFull = runningSum;
  for (++recNo; recNo < rows.RecordCount(); ++recNo) {
    const TDateTime valDate = rows.Value(recNo, ValDateField).toDouble();
    const QVariant invDate = rows.Value(recNo, QStringLiteral("invdate"));
    // A positive invdate that differs from valdate takes its percent base from the sum at the
    // invest date. Without one, the running sum is the base.
    const bool ownBase = !invDate.isNull() && invDate.toDouble() > 0 && invDate.toDouble() != valDate;
    const double percentBase = ownBase ? productSum(invDate.toDouble()) : runningSum;
    const double amount = rows.Value(recNo, QStringLiteral("amount")).toDouble();
    // Group parts keep their amount in groupamount, so income adds both columns.
    const double income = amount + rows.Value(recNo, QStringLiteral("groupamount")).toDouble();
    double newMaxFull = 0, winPercent = 0;
    bool isWinBook = false, calcMFDown = false, groupPayment = false;
    CalcWinPercentAndMaxFull(newMaxFull, winPercent, rows.Value(recNo, QStringLiteral("payrecordtypeid")).toLongLong(),
                             percentBase, runningSum, income, maxFull, isWinBook, calcMFDown, groupPayment,
                             rows.Value(recNo, QStringLiteral("paymenttype")).toInt() == PaymentGroupSum);
    const bool rowsKept = kept.Kept();
    TClientSQL update(FOwner.DatabaseRef(), AccountRecords, csaUpdate);
    update.AddField(QStringLiteral("winpercent"), winPercent);
    update.AddField(WinPart, isWinBook ? 1 : 0);
    update.AddField(QStringLiteral("maxfull"), newMaxFull);
    update.Filters().AddFilter(ID, rows.Value(recNo, ID));
    update.Execute();
    kept.Updated(rowsKept, ProductDBID, rows.Value(recNo, ID).toLongLong(), winPercent, isWinBook ? 1 : 0, newMaxFull);
    maxFull = newMaxFull;
    // Only amount enters the running sum, so group parts, with amount 0, leave it unchanged.
    runningSum += amount;
  }
  if (locked)
    locked->Commit();
}

// ---- Modules of pay record types

TCalcModule* TNWMBookings::GetProductCalcModule(TModuleType AModuleType, bool& AIsIndirect, qint64 PayRecordTypeDBID,
                                                bool AForNegAmount, QString* AMissing) {
  AIsIndirect = false;
  // An unknown pay record type gives no item and leaves AIsIndirect false.
  const std::optional<TPayRecordType> type = FOwner.PayRecordTypes().Find(PayRecordTypeDBID);
  if (!type)
    return nullptr;
  TCalcModules& modules = FOwner.CalcModules();
  TCalcModule* module = nullptr;
  QString missing;  // the first id named that no item has
  // Records the first non-empty id that names no registered item; an empty id is no miss.
  const auto byID = [&](const QString& AID) {
    TCalcModule* found = modules.ByModuleID(AID);
    if (!found && !AID.isEmpty() && missing.isEmpty())
      missing = AID;
    return found;
  };
  switch (AModuleType) {
  case motBruttoCalculation:
    module = byID(type->CalcModule);
    break;
  // Career bookings try the negative-amount item, then the career item, then the type's brutto
  // item. Only the first two report a miss.
  case motCareer:
    if (AForNegAmount)
      module = byID(type->CalcModuleCareerNeg);
    if (!module)
      module = byID(type->CalcModuleCareer);
    if (!module)
      module = modules.ByModuleID(type->CalcModule);
    break;
  // The executor type has no item here.
  case motCalcExecutor:
    break;
  }
  // An item of another type counts as none, but a miss is still reported.
  if (module && module->ModuleType() != AModuleType)
    module = nullptr;
  if (!module && AMissing)
    *AMissing = missing;
  AIsIndirect = type->HandleVirt == 1;
  return module;
}

// ---- Gross bookings

qint64 TNWMBookings::InsertBruttoRecord(qint64 ExecuteDBID, qint64 ProductAccountRecordDBID, qint64 ProductDBID,
                                        qint64 PayRecordTypeDBID, TDateTime ValDate, double Amount,
                                        double AmountIncome, double DealedVolume, INamedVariantListData* AInfo) {
  // A gross row always goes straight to the table; a non-positive id throws IDS_EAPBR.
  TClientSQL insert(FOwner.DatabaseRef(), BruttoRecords, csaInsert);
  insert.AddField(QStringLiteral("executeid"), ExecuteDBID);
  insert.AddField(QStringLiteral("calcpassid"), FOwner.CurrentCalcPass());
  insert.AddField(QStringLiteral("payrecordtypeid"), PayRecordTypeDBID);
  insert.AddField(ProductID, ProductDBID);
  insert.AddField(QStringLiteral("productaccountrecordid"), ProductAccountRecordDBID);
  insert.AddField(QStringLiteral("amount_brutto"), Amount);
  insert.AddField(QStringLiteral("dvol"), DealedVolume);
  insert.AddField(QStringLiteral("amount_income"), AmountIncome);
  insert.AddField(ValDateField, ValDate);
  AddInfoColumns(insert, AInfo, BruttoRecordColumns);
  const qint64 id = insert.Execute();
  if (id <= 0)
    throw Exception(FOwner.GetText(QStringLiteral("IDS_EAPBR")));
  return id;
}

// A negative master amount picks the negative id. AMissing must point to a string, as a named id
// that is not registered is written to it. Example: a master of -10 with a negative id set uses
// only that id.
TCalcModule* TNWMBookings::CareerModule(double AMasterAmount, qint64 PayRecordTypeDBID,
                                        const QString& AForwardCalcModuleID, const QString& AForwardNegCalcModuleID,
                                        QString* AMissing) {
  // An explicit id that names no registered item gives no item: it never falls back to the type's.
  const QString& explicitID = AMasterAmount < 0 ? AForwardNegCalcModuleID : AForwardCalcModuleID;
  if (!explicitID.isEmpty()) {
    TCalcModule* module = FOwner.CalcModules().ByModuleID(explicitID);
    if (!module)
      *AMissing = explicitID;
    return module;
  }
  bool indirect = false;
  return GetProductCalcModule(motCareer, indirect, PayRecordTypeDBID, AMasterAmount < 0, AMissing);
}

void TNWMBookings::WarnMissingForward(qint64 PayRecordTypeDBID, qint64 ProductDBID, const QString& AModuleID) {
  FOwner.WriteLog(FOwner.GetTextFmt(QStringLiteral("IDS_FWDMISSING"), {FOwner.PayRecordTypes().GetPayRecordTypeDescr(PayRecordTypeDBID),
                                                                      QString::number(ProductDBID), AModuleID}),
                  ltWarning);
}

void TNWMBookings::AddProductBruttoRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID,
                                          qint64 ProductAccountRecordDBID, qint64 ProductDBID,
                                          qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate,
                                          const QString& Descr, double Amount, double AmountIncome,
                                          qint64& ABruttoRecDBID, bool DebAccount, bool DebAccountOnly,
                                          double DealedVolume, const QString& AForwardCalcModuleID,
                                          const QString& AForwardNegCalcModuleID, TAccountBackBookMode ABackBookMode,
                                          bool AForwardOnly, INamedVariantListData* AInfo,
                                          double CancellationHeightPercent, qint64 PaymentReasonID,
                                          TMasterAmountType AMasterAmountType) {
  // The gross row is skipped when only the debit account is booked, or when the booking only
  // forwards.
  if (!(DebAccount && DebAccountOnly) && !AForwardOnly) {
    ABruttoRecDBID = InsertBruttoRecord(ExecuteDBID, ProductAccountRecordDBID, ProductDBID, PayRecordTypeDBID, ValDate,
                                        Amount, AmountIncome, DealedVolume, AInfo);
    FOwner.WriteLog(FOwner.GetTextFmt(QStringLiteral("IDS_PBRADD"),
                                      {FormatAmount(Amount),
                                       FOwner.PayRecordTypes().GetPayRecordTypeDescr(PayRecordTypeDBID), Descr}),
                    ltInfo);
  }
  if (DebAccount) {
    qint64 counterPass = -1;
    // The counter-booking negates the income for incoming master amounts, else the amount. For
    // example, an amount of 100 and an income of 80 give -80 under matIncommingAmount, else -100.
    // The counter-booking is a new row and is never forwarded.
    const double counter = AMasterAmountType == matIncommingAmount ? -AmountIncome : -Amount;
    AddProductAccountRecord(ContractInfos, ExecuteDBID, ProductDBID, PayRecordTypeDBID, HandlerDBID, ValDate, Descr, 0,
                            counter, counterPass, -1, false, false, DealedVolume, AInfo, CancellationHeightPercent,
                            PaymentReasonID);
  }
  // A debit-only booking that is not forward-only ends after the counter-booking.
  if (DebAccount && DebAccountOnly && !AForwardOnly)
    return;
  double master = 0;
  // The master amount's sign chooses between the positive and negative career items.
  switch (AMasterAmountType) {
  case matAmount:
    master = Amount;
    break;
  case matIncommingAmount:
    master = AmountIncome;
    break;
  case matDealedVolume:
    master = DealedVolume;
    break;
  default:
    Assert(false, QStringLiteral("TMasterAmountType not implemented yet!"));
  }
  QString missing;
  TCalcModule* module = CareerModule(master, PayRecordTypeDBID, AForwardCalcModuleID, AForwardNegCalcModuleID, &missing);
  if (!module && !missing.isEmpty())
    WarnMissingForward(PayRecordTypeDBID, ProductDBID, missing);
  // Only career items run the account record calculation; a missing item was warned above.
  if (!module || module->ModuleType() != motCareer)
    return;

  TForwardLevel level(*this, module, PayRecordTypeDBID, ProductDBID);
  FOwner.BeginCalc(module, ValDate);
  IntfPtr<TNWMCalcRecord> record(NewInterfaced<TNWMCalcRecord>(&FOwner));
  record->FContractInfos = ContractInfos;
  record->FHandlerID = HandlerDBID;
  record->FProductDBID = ProductDBID;
  record->FPay_PayRecordTypeDBID = PayRecordTypeDBID;
  record->FPay_ValDate = ValDate;
  record->FPay_Descr = Descr;
  record->FPay_Amount = Amount;
  record->FPay_AmountIncome = AmountIncome;
  record->FPay_AccountRecDBID = ProductAccountRecordDBID;
  // When no gross row was written here, the caller's value is passed on.
  record->FPay_BruttoRecDBID = ABruttoRecDBID;
  record->FPay_ExecuteDBID = ExecuteDBID;
  record->FPay_DealedVolume = DealedVolume;
  record->FBackBookMode = ABackBookMode;
  record->FPay_Info = AInfo;
  record->FPay_CancellationHeightPercent = CancellationHeightPercent;
  record->FPay_PaymentReasonID = PaymentReasonID;
  bool success = false;
  try {
    success = module->FCalc->Do_ExecuteAccountRecordCalculation(record.get(), FOwner.PerStruct());
  } catch (...) {
    record->Expire();
    FOwner.EndCalc(false, true);
    throw;
  }
  record->Expire();
  FOwner.EndCalc(success, true);
  if (!success)
    Abort();
}

// The gross rows of the contract and pay record type up to the date are summed and added to the
// caller's AAmount and AAmountIncome. When gross, income and volume are all 0, ABruttoRecDBID
// becomes -1 and nothing is booked. Otherwise one gross booking with the negated sums cancels
// them; for example, rows of 100 and -30 book -70.
void TNWMBookings::BookBackContractBookings(IContractInfos* AContractInfos, qint64 AExecuteDBID, qint64 AContractID,
                                            qint64 APayRecordTypeDBID, TDateTime ValDate, double& AAmount,
                                            double& AAmountIncome, qint64& ABruttoRecDBID, const QString& Descr,
                                            TAccountBackBookMode ABackBookMode, const QString& AForwardCalcModuleID,
                                            const QString& AForwardNegCalcModuleID, INamedVariantListData* AInfo,
                                            double CancellationHeightPercent, qint64 PaymentReasonID) {
  TQVRecordSet rows(FOwner.DatabaseRef(), BruttoRecords);
  rows.SetSelectFields({QStringLiteral("amount_brutto"), QStringLiteral("amount_income"), QStringLiteral("dvol")});
  rows.Filters().AddFilter(ProductID, AContractID);
  rows.Filters().AddFilter(QStringLiteral("payrecordtypeid"), APayRecordTypeDBID);
  rows.Filters().AddFilter(ValDateField, ValDate, qftLessEqual);
  rows.Open();
  double gross = 0, income = 0, volume = 0;
  for (int i = 0; i < rows.RecordCount(); ++i) {
    gross += rows.Value(i, QStringLiteral("amount_brutto")).toDouble();
    income += rows.Value(i, QStringLiteral("amount_income")).toDouble();
    volume += rows.Value(i, QStringLiteral("dvol")).toDouble();
  }
  rows.Close();
  AAmount += gross;
  AAmountIncome += income;
  if (gross == 0 && income == 0 && volume == 0) {
    ABruttoRecDBID = -1;
    return;
  }
  AddProductBruttoRecord(AContractInfos, AExecuteDBID, -1, AContractID, APayRecordTypeDBID, -1, ValDate, Descr, -gross,
                         -income, ABruttoRecDBID, false, false, -volume, AForwardCalcModuleID,
                         AForwardNegCalcModuleID, ABackBookMode, false, AInfo, CancellationHeightPercent,
                         PaymentReasonID, matAmount);
}

// ---- Group payments

bool TNWMBookings::BookGroupPayments() {
  struct TGroupSum {
    qint64 ContractDBID;
    qint64 ProductTypeDBID;
    qint64 PayRecordTypeDBID;
    double Amount;
  };
  // The view is closed on every way out by closeOnLeave.
  TQVRecordSet& rows = *qvrsGroupPayments;
  struct TCloseOnLeave {
    TQVRecordSet& Rows;
    ~TCloseOnLeave() { Rows.Close(); }
  } closeOnLeave{rows};
  try {
    FOwner.WriteLog(FOwner.GetText(QStringLiteral("IDS_GRPPMT")), ltHint);
    rows.Close();
    // Only the group parts written in the current pass are summed.
    rows.SetFilter(QStringLiteral("calcpassid"), FOwner.CurrentCalcPass());
    rows.Open();
    // Read first: the bookings below change the rows the view shows.
    QList<TGroupSum> sums;
    for (int i = 0; i < rows.RecordCount(); ++i)
      sums.append({rows.Value(i, QStringLiteral("nwm_products_par_sum.id")).toLongLong(),
                   rows.Value(i, QStringLiteral("nwm_products_par_sum.prtypeid")).toLongLong(),
                   rows.Value(i, QStringLiteral("payrecordtypeid")).toLongLong(),
                   rows.Value(i, QStringLiteral("groupamount")).toDouble()});
    rows.Close();
    for (const TGroupSum& sum : sums) {
      const qint64 handler = FOwner.Lookups().GetProductTypeHandlerID(sum.ProductTypeDBID);
      const QString text = FOwner.GetTextFmt(QStringLiteral("IDS_GRPBK"),
                                             {FOwner.PayRecordTypes().GetPayRecordTypeDescr(sum.PayRecordTypeDBID)});
      qint64 calcPass = -1;
      // Each sum is booked as a group sum (IgnoreGroup true) at the pass's to-date with
      // ExecuteDBID -2, and is forwarded to its type's brutto calculation.
      AddProductAccountRecord(nullptr, -2, sum.ContractDBID, sum.PayRecordTypeDBID, handler,
                              FOwner.CurrentCalcToDate(), text, sum.Amount, sum.Amount, calcPass, -1, true, true, 0,
                              nullptr, 0, -1);
    }
    return true;
  } catch (const EAbort&) {
    return false;
  } catch (const Exception& e) {
    FOwner.WriteLog(e.Message(), ltError);
    return false;
  }
}
