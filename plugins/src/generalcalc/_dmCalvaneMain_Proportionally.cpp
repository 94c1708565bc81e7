// Proportional back-bookings: one item per definition row books a forwarded gross booking back onto the
// persons who received the contract's earlier bookings, step by step as the definition's rows say; a
// contract without earlier bookings goes to a fallback career item.
#include "plugins/src/generalcalc/_dmCalvaneMain.h"
#include "plugins/src/generalcalc/_ProportionallyBookings.h"

#include "host/calc/BookingHints.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/calc/INWMCalcRecord.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/formula/IRecordFormulas.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/qvxml/NamedVariantList.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/PercentFormat.h"

#include <cmath>

namespace {

// Uses the main interface's format settings, or invariant settings when dmCalvaneMain or its main
// interface is null.
TFormatSettings Formats() {
  IMainInterface* main = dmCalvaneMain ? dmCalvaneMain->MainInterface() : nullptr;
  return main ? main->FormatSettings() : TFormatSettings::Invariant();
}
// Formats with two decimals and the separator from Formats(), so 12.3 gives "12.30"; used only for
// calc log texts.
QString Fixed2(double AValue) { return FormatFloat(QStringLiteral("0.00"), AValue, Formats()); }

// Falls back to the bare address ID as text when the address has no caption.
QString PersonCaption(qint64 AAddressID) {
  const QString caption = TAdrivoPlugin::GetAddressCaption(AAddressID);
  return caption.isEmpty() ? QString::number(AAddressID) : caption;
}

// A total that rounds to 0.00 is none: what is left of a cancelled sum is a rounding residue.
double Cents(double AValue) { return std::abs(AValue) < 0.005 ? 0.0 : AValue; }

// Reads the fields of one record by number without moving the cursor. It holds a reference, so the
// record set must outlive the step. Each getter converts the variant on its own, so a missing or
// null field gives 0, false or an empty text.
struct TStep {
  const TQVRecordSet& Rows;
  int RecNo;
  qint64 Id(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toLongLong(); }
  int Int(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toInt(); }
  double Float(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toDouble(); }
  bool Flag(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toBool(); }
  QString Text(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toString(); }
};

// One earlier booking: a grouped row of the view, its amounts in the contract's currency.
struct TEarlier {
  // Account record IDs merged into this grouped row. The later-instalment matching compares them,
  // and SetCancellationCalcPass stamps each of them.
  QList<qint64> IDs;
  // After the currency step, Amount, DVol and EVDVol hold contract-currency values. The provision
  // values come from GroupedProvision and are not converted.
  double Amount = 0, DVol = 0, EVDVol = 0, ProvFactor = 0, ProvPercent = 0;
  // CancellationPass holds the pass that already handled the row; 0 or below means not yet
  // handled.
  qint64 Person = 0, AccountType = 0, PayRecordType = 0, CalcModeGroup = 0, CancellationPass = 0, Currency = 0;
  // The stamp its amounts were converted into the contract's currency at; -1 when booked in that currency.
  qint64 RateStamp = -1;
  bool IsOV = false, IsEV = false, IsUV = false;
  TDateTime ValDate = MinDateTime;
  QString Descr;
  // A row counts as handled only with a pass ID of at least 1.
  bool Handled() const { return CancellationPass >= 1; }
};

// The forwarded booking's extra values for the take-back of an earlier booking: one booked in another
// currency is taken back at the stamp it was converted at here, so that the partner's own currency gives
// back the share of what was booked in it, whatever the rate of the take-back's day.
// AHolder keeps the copy; AInfo itself stands when the booking was in the contract's currency.
INamedVariantListData* TakeBackInfo(INamedVariantListData* AInfo, const TEarlier& AEarlier,
                                    IntfPtr<TNamedVariantList>& AHolder) {
  // Both the default of -1 and any stamp below 1 return AInfo itself, so no copy is made.
  if (AEarlier.RateStamp < 1)
    return AInfo;
  // The copy belongs to AHolder. The returned pointer stays valid only while the caller keeps the
  // holder alive, which is why the caller declares it before the booking call.
  AHolder = IntfPtr<TNamedVariantList>(new TNamedVariantList);
  // A null AInfo gives a list that holds nothing but the stamp.
  for (int i = 0; AInfo && i < AInfo->GetCount(); ++i)
    AHolder->SetValue(AInfo->GetName(i), AInfo->GetValue(i));
  // Set after copying, so it replaces any rate stamp the forwarded booking already carried.
  AHolder->SetValue(BookingHints::RateStamp(), AEarlier.RateStamp);
  return AHolder.get();
}

// Closes every listed record set when the scope ends, also on an exception. Entries must not be
// null.
struct TCloseOnExit {
  QList<TQVRecordSet*> Sets;
  ~TCloseOnExit() {
    for (TQVRecordSet* rows : Sets)
      rows->Close();
  }
};

}  // namespace

// ---- Items

void TdmCalvaneMain::NWMCalcClientProportionallyBookingsBeforeRegister(TNWMCalcClient* ASender) {
  // Clearing first means a repeated registration does not duplicate items.
  ASender->Clear();
  // The definitions view is closed again after registration; DoOnStartProportionally refreshes it
  // for the calculation.
  TCloseOnExit closer{{qvrsProportionallyBookings.get()}};
  TQVRecordSet& rows = *qvrsProportionallyBookings;
  rows.Refresh();
  for (int i = 0; i < rows.RecordCount(); ++i) {
    const TStep row{rows, i};
    if (row.Text("globalrecuid").trimmed().isEmpty())
      continue;  // no pay record type can name it
    // One item per usable definition row. The row's id becomes DBID, which
    // ExecuteProportionallyBooking uses to find the row and its steps.
    auto* item = ASender->AddItem<TCalvaneScriptItem>();
    item->DBID = row.Id("id");
    item->Identifier = row.Text("globalrecuid");
    item->Caption = row.Text("title");
    item->Descr = row.Text("descr");
    item->ModuleType = motCareer;
    item->LevelModeFlag = true;
    // The item reports ready at every state query, with no check of its own.
    item->OnBeforeGetState = [](TNWMCalcItem* AItem) { AItem->State = mosReady; };
    item->OnGetSpecialAgreementsAvailable = [this](TNWMCalcItem* AItem, bool& AResult) {
      DoOnGetSpecialAgreementsAvailable(AItem, AResult);
    };
    item->OnShowSpecialAgreements = [this](TNWMCalcItem* AItem, qint64 AContractID) {
      DoOnShowSpecialAgreements(AItem, AContractID);
    };
    // ItemStarted runs before the views are refreshed, and ItemStopped runs after they are closed,
    // so the two calls bracket the item's work.
    item->OnStart = [this](TNWMCalcItem* AItem, bool& AResult) {
      ItemStarted();
      DoOnStartProportionally(AItem, AResult);
    };
    item->OnStop = [this](TNWMCalcItem* AItem) {
      DoOnStopProportionally(AItem);
      ItemStopped();
    };
    // The booked total that ExecuteProportionallyBooking returns is discarded here.
    item->OnExecuteCalcRecord = [this](TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct,
                                       bool& AResult) { DoOnExecuteProportionally(AItem, ARecord, AStruct, AResult); };
  }
}

// Refreshing both views here lets each executed record find them active, so they are not reloaded
// per record.
void TdmCalvaneMain::DoOnStartProportionally(TNWMCalcItem* AItem, bool&) {
  qvrsProportionallyBookings->Refresh();
  qvrsProportionallyBookingsSteps->Refresh();
  AItem->State = mosReady;
}

// After closing, ExecuteProportionallyBooking reopens the views itself if a record still arrives.
void TdmCalvaneMain::DoOnStopProportionally(TNWMCalcItem*) {
  qvrsProportionallyBookings->Close();
  qvrsProportionallyBookingsSteps->Close();
}

// Argument order differs from the callee's, which takes AResult before AStruct.
void TdmCalvaneMain::DoOnExecuteProportionally(TNWMCalcItem* AItem, INWMCalcRecord* ARecord, IPersonStructure* AStruct,
                                               bool& AResult) {
  ExecuteProportionallyBooking(AItem, ARecord, AResult, AStruct);
}

// ---- Helpers

void TdmCalvaneMain::GetAccountBruttoSums(std::unique_ptr<TAccountBruttoSumHelper>& ASums, TDateTime AFromDate,
                                          qint64 AContractID) {
  // Loads at most once per holder. A second call returns the cached sums even when the date or
  // contract differs; the caller passes the same values within one booking.
  if (ASums)
    return;
  auto sums = std::make_unique<TAccountBruttoSumHelper>();
  // A threaded clone keeps the shared view's filters untouched. TCloneRelease hands it back even
  // when Refresh throws.
  TQVCustomRecordSet* clone = qvrsProportionallyAccountBruttoSum->CreateThreadedClone();
  struct TCloneRelease {
    TQVRecordSet& Original;
    TQVCustomRecordSet* Clone;
    ~TCloneRelease() { Original.DestroyThreadedClone(Clone); }
  } release{*qvrsProportionallyAccountBruttoSum, clone};
  TDBSchemaFilters& filters = clone->Filters();
  filters[0].Value = AContractID;
  filters[0].Active = true;
  filters[1].Value = AFromDate;
  // With no handled earlier booking the date stays MinDateTime, the date filter is off, and the
  // sums cover the whole contract.
  filters[1].Active = AFromDate > MinDateTime;
  clone->Refresh();
  for (int i = 0; i < clone->RecordCount(); ++i)
    sums->Add(clone->Value(i, QStringLiteral("amount_brutto")).toDouble(),
              clone->Value(i, QStringLiteral("amount_income")).toDouble(),
              clone->Value(i, QStringLiteral("dvol")).toDouble());
  // Assigned only after every row was added, so a failure leaves ASums empty and the next call
  // loads again.
  ASums = std::move(sums);
}

// Upserts per account record: an update on the extension row, and an insert when no row was
// affected. Each ID costs one or two statements.
void TdmCalvaneMain::SetCancellationCalcPass(qint64 ACalcPassID, const QList<qint64>& AAccountRecordIDs) {
  TDatabase& db = HostDatabaseRef();
  for (const qint64 id : AAccountRecordIDs) {
    TClientSQL update(db, QStringLiteral("nwmgc_nwm_account_ext"), csaUpdate);
    update.AddField(QStringLiteral("cancellationcalcpassid"), ACalcPassID);
    update.Filters().AddFilter(QStringLiteral("id"), id);
    // Execute returns the affected row count; 0 means the extension row does not exist yet.
    if (update.Execute() > 0)
      continue;
    // The account row has no extension row yet.
    TClientSQL insert(db, QStringLiteral("nwmgc_nwm_account_ext"), csaInsert);
    insert.AddField(QStringLiteral("id"), id);
    insert.AddField(QStringLiteral("cancellationcalcpassid"), ACalcPassID);
    insert.Execute();
  }
}

// ---- One forwarded booking

double TdmCalvaneMain::ExecuteProportionallyBooking(TNWMCalcItem* AItem, INWMCalcRecord* ARecord, bool& AResult,
                                                    IPersonStructure* AStruct) {
  INWMCalcRecord* rec = ARecord;
  INWMCalcExtFunc& engine = *NWMCalcClientProportionallyBookings.GetPlugin();
  // Query mode only reports the result per person. It books nothing, writes no cancellation pass,
  // and reports zero amounts instead of skipping them.
  const bool query = rec->Get_QueryInformationOnly();
  const TFormatSettings formats = Formats();

  // 1. The definition.
  TQVRecordSet& definitions = *qvrsProportionallyBookings;
  // Refreshes lazily for calls that arrive without DoOnStartProportionally having opened the
  // views.
  if (!definitions.Active())
    definitions.Refresh();
  TQVRecordSet& steps = *qvrsProportionallyBookingsSteps;
  if (!steps.Active())
    steps.Refresh();
  int defNo = -1;
  for (int i = 0; i < definitions.RecordCount(); ++i)
    if (TStep{definitions, i}.Id("id") == AItem->DBID) {
      defNo = i;
      break;
    }
  // Reached when the definition row no longer matches the item's DBID, for example after it was
  // deleted since registration.
  if (defNo < 0)
    throw EQVUserMessageException(GetText(QStringLiteral("IDS_EGCI")));
  const TStep def{definitions, defNo};
  const QString title = def.Text("title");

  // 2. Profit accounts.
  const TSortedIntegerList profit = engine.Get_AccountTypeIDListByFunction(acfProfit);
  const auto inProfit = [&](qint64 AAccountType) {
    for (int i = 0; i < profit.Count(); ++i)
      if (profit[i] == AAccountType)
        return true;
    return false;
  };

  // 3. Base amount.
  double base = 0;
  switch (def.Int("payvaluesource")) {
  case amsAmountIncome: base = rec->Get_Pay_AmountIncome(); break;
  case amsDealedVolume: base = rec->Get_Pay_DealedVolume(); break;
  case amsAmount: base = rec->Get_Pay_Amount(); break;
  // amsAllBase leaves base at 0 here; step 7 replaces it with the negated total of the earlier
  // bookings.
  case amsAllBase: break;
  default: throw EAssertionFailed(QStringLiteral("not implemented PayValueSource!"));
  }
  double percentBase = def.Float("payvaluepercentbase");
  // 0 is read as 100. Example: a base of 50 with a percent base of 40 becomes 50 * 100 / 40 = 125.
  if (percentBase == 0)
    percentBase = 100;
  if (percentBase != 100) {
    base = base * 100 / percentBase;
    WriteCalcLog(FormatText(QStringLiteral("IDS_PVPRBASE"), {Fixed2(percentBase), Fixed2(base)}), rec);
  }

  // 4. The earlier bookings.
  TCloseOnExit closer{{qvrsProportionallyAccountSum.get(), qvrsProportionallyAccountBruttoSum.get()}};
  TQVRecordSet& sums = *qvrsProportionallyAccountSum;
  const TDateTime payValDate = rec->Get_Pay_ValDate();
  const qint64 contract = rec->Get_ProductDBID();
  {
    // Filters by position: 0 is the contract, 1 the upper value date, 2 the amount sign, 3 the pay
    // record type, and 4 the lower value date.
    TDBSchemaFilters& f = sums.Filters();
    f[0].Value = contract;
    f[1].Value = payValDate;
    f[1].Active = !def.Flag("ignorevaldate");
    // Mode 1 keeps rows above 0, mode 2 rows below 0; any other mode turns the sign filter off.
    const int signMode = def.Int("amountsignmode");
    f[2].Value = 0;
    f[2].FilterType = signMode == 2 ? qftLess : qftGreater;
    f[2].Active = signMode == 1 || signMode == 2;
    f[3].Value = rec->Get_Pay_PayRecordTypeDBID();
    f[3].Active = def.Flag("onlyoriginpayrectypes");
    const int daysBack = def.Int("maxdaysback");
    // With maxdaysback 30, only rows from 30 days before the forwarded booking's value date on are
    // read; 0 or less turns the bound off.
    f[4].Value = payValDate - daysBack;
    f[4].Active = daysBack > 0;
  }
  sums.Refresh();

  // Each grouped row as read, in its own currency.
  const auto read = [&sums](int i) {
    const TStep row{sums, i};
    TEarlier r;
    r.IDs = sums.RowIDs(i);
    r.Amount = row.Float("amount");
    r.DVol = row.Float("dvol");
    r.EVDVol = row.Float("evdvol");
    const TGroupedProvision provision =
        GroupedProvision(r.Amount, row.Float("amountprovfactor"), row.Float("amountprovpercent"),
                         row.Float("provfactorone"), row.Id("provfactorset"), row.Float("provpercent"), row.Id("rowcount"));
    r.ProvFactor = provision.Factor;
    r.ProvPercent = provision.Percent;
    r.Person = row.Id("adressid");
    r.AccountType = row.Id("accounttypeid");
    r.PayRecordType = row.Id("payrecordtypeid");
    r.CalcModeGroup = row.Id("sourcepersoncalcmodegroupid");
    r.CancellationPass = row.Id("cancellationcalcpassid");
    r.Currency = row.Id("currencyid");
    r.IsOV = row.Flag("isovbooking");
    r.IsEV = row.Flag("isevbooking");
    r.IsUV = row.Flag("isuvbooking");
    sums.SetRecNo(i);
    r.ValDate = sums.AsDateTime(QStringLiteral("valdate"));
    r.Descr = row.Text("descr");
    return r;
  };
  QList<TEarlier> earlier;
  for (int i = 0; i < sums.RecordCount(); ++i)
    earlier.append(read(i));
  // The instalments a booking it reaches defers beyond the forwarded booking's day are taken back too, each
  // part on its own date: the same grouped row read without the upper bound holds them beside the rows reached.
  if (sums.Filters()[1].Active && !earlier.isEmpty()) {
    sums.Filters()[1].Active = false;
    sums.Refresh();
    const int reached = earlier.size();
    for (int i = 0; i < sums.RecordCount(); ++i) {
      TEarlier later = read(i);
      for (int k = 0; k < reached; ++k) {
        const TEarlier& r = earlier[k];
        // A wider row holding the reached row's first ID is the same booking with its later
        // instalments. Example: reached IDs {1,2} with 100, wider row {1,2,3} with 160, gives an
        // extra entry {3} with 60. Only the original rows are matched (k < reached), and each
        // wider row yields at most one entry.
        if (!later.IDs.contains(r.IDs.first()) || later.IDs.size() <= r.IDs.size())
          continue;
        for (const qint64 id : r.IDs)
          later.IDs.removeOne(id);
        later.Amount -= r.Amount;
        later.DVol -= r.DVol;
        later.EVDVol -= r.EVDVol;
        earlier.append(later);
        break;
      }
    }
  }

  // Each grouped row in the contract's currency at the stamp valid at its value date.
  const qint64 contractCurrency = rec->Get_AsInteger(QStringLiteral("currencyid"), true);
  // The currencies plugin is created only on the first row in a foreign currency.
  std::unique_ptr<TCurrenciesPlugin> currencies;
  for (TEarlier& r : earlier) {
    const qint64 currency = r.Currency;
    // Rows whose currency or contract currency is unknown (0 or below) stay unconverted, as do
    // rows already in the contract's currency.
    if (currency > 0 && contractCurrency > 0 && currency != contractCurrency) {
      if (!currencies)
        currencies = std::make_unique<TCurrenciesPlugin>(&HostDatabaseRef());
      TDateTime validFrom = MinDateTime;
      // The stamp valid at the row's value date is also kept as RateStamp for TakeBackInfo.
      // validFrom is not used afterwards.
      const qint64 stamp = currencies->GetExRateStampDBID(r.ValDate, validFrom);
      r.RateStamp = stamp;
      // All three values are converted in place with the same stamp; a failure on any of them
      // aborts the contract.
      for (double* value : {&r.Amount, &r.DVol, &r.EVDVol}) {
        double rate = 0;
        if (!currencies->ConvertCurrency(currency, contractCurrency, *value, rate, stamp, false))
          throw ENWMCalculationAbortError(
              FormatText(QStringLiteral("IDS_PBCURR"), {rec->Get_CalcName(), currencies->GetCurrencyText(currency),
                                                       currencies->GetCurrencyText(contractCurrency),
                                                       currencies->GetLastError()}),
              cejContract, contract);
      }
    }
  }

  // 5. Totals.
  double totalAmount = 0, posAmount = 0, posDVol = 0, unprocAmount = 0, unprocDVol = 0, unprocPosAmount = 0, evdVol = 0;
  TDateTime lastHandled = MinDateTime;
  for (const TEarlier& r : earlier) {
    if (r.Amount != 0)
      totalAmount += r.Amount;
    if (r.Amount > 0) {
      posAmount += r.Amount;
      posDVol += r.DVol;
    }
    if (!r.Handled()) {
      if (r.Amount != 0) {
        unprocAmount += r.Amount;
        unprocDVol += r.DVol;
      }
      if (r.Amount > 0)
        unprocPosAmount += r.Amount;
    } else if (r.ValDate > lastHandled) {
      lastHandled = r.ValDate;
    }
    if (profit.Count() == 0 || inProfit(r.AccountType))
      evdVol += r.EVDVol;
  }
  // Example: rows of +100 and -100.004 total -0.004, which counts as 0 and leads to the fallback.
  totalAmount = Cents(totalAmount);

  // 6. Nothing to distribute: the fallback career item.
  if (totalAmount == 0) {
    // The definition's fallback wins; otherwise the engine's career module for the forwarded pay
    // record type is used.
    QString ident = def.Text("fallbackcareermoduleid");
    if (ident.isEmpty())
      ident = engine.Get_CalcModuleByPayRecordType(rec->Get_Pay_PayRecordTypeDBID(), motCareer, false);
    TNWMCalcItem* fallback = nullptr;
    // Searches only career items of the script client, comparing identifiers without regard to
    // case.
    for (int i = 0; !ident.isEmpty() && i < NWMCalcClientScript.Count(); ++i) {
      TNWMCalcItem* item = NWMCalcClientScript.Items(i);
      if (item->ModuleType == motCareer && item->Identifier.compare(ident, Qt::CaseInsensitive) == 0) {
        fallback = item;
        break;
      }
    }
    if (!fallback)
      throw ENWMCalculationAbortError(FormatText(QStringLiteral("IDS_WFBOPPB"), {title}), cejContract, contract);
    // Query mode only warns which fallback would run, and the result stays 0.
    if (query) {
      WriteCalcLog(FormatText(QStringLiteral("IDS_WFBOPPBINFO"), {title, fallback->Caption}), rec, ltWarning);
      return 0;
    }
    // The career calculation's result becomes this item's result, and no step below runs.
    return ExecuteCarreerCalculation(fallback, rec, AStruct, AResult, false);
  }

  // 7. Amount and volume.
  double volume = 0;
  if (def.Int("payvaluesource") == amsAllBase) {
    // Takes back everything: earlier bookings totalling 300 give a base of -300 and the negated
    // profit volume.
    base = -totalAmount;
    volume = -evdVol;
  } else {
    volume = rec->Get_Pay_DealedVolume();
  }
  // A formula replaces base or volume and receives totalAmount or evdVol as its input value.
  if (def.Id("amountcontractformulaid") > 0 || def.Id("dvolcontractformulaid") > 0) {
    IntfPtr<IRecordFormulas> formulas = engine.Get_ContractFormulas();
    if (!formulas)
      throw Exception(QStringLiteral("The engine offers no contract formulas"));
    if (def.Id("amountcontractformulaid") > 0)
      base = formulas->Do_Evaluate(def.Id("amountcontractformulaid"), rec->Get_ContractData(), -2, totalAmount);
    if (def.Id("dvolcontractformulaid") > 0)
      volume = formulas->Do_Evaluate(def.Id("dvolcontractformulaid"), rec->Get_ContractData(), -2, evdVol);
  }

  // 8. Cancellation type.
  TCancellationType cancellation = cctNone;
  const qint64 reason = rec->Get_Pay_PaymentReasonID();
  // Without a payment reason the type stays cctNone, unless the definition requires a reason,
  // which aborts the contract.
  if (reason > 0)
    cancellation = engine.Get_CancellationTypeByPamentReasonID(reason);
  else if (def.Flag("paymentreasionrequired"))
    throw ENWMCalculationAbortError(GetText(QStringLiteral("IDS_PMTRSMISS")), cejContract, contract);

  // 9. Each earlier booking through the definition's steps.
  const qint64 productType = rec->Get_ProductTypeDBID();
  const qint64 seller = rec->Get_SellingPartnerDBID();
  const qint64 pass = engine.Get_CurrentCalcPassID();
  std::unique_ptr<TAccountBruttoSumHelper> bruttoSums;
  std::unique_ptr<TBookingGroupList> groups;
  IntfPtr<IRecordConditions> conditions;
  double result = 0;
  const auto conditionMet = [&](qint64 ACondition) {
    if (!conditions) {
      IntfPtr<IRecordFormulas> formulas = engine.Get_ContractFormulas();
      conditions = formulas ? formulas->Get_Conditions() : IntfPtr<IRecordConditions>();
      if (!conditions)
        throw Exception(QStringLiteral("The engine offers no contract formula conditions"));
    }
    return conditions->Do_Evaluate(ACondition, rec->Get_ContractData(), -2, true);
  };
  // Each earlier booking is run through every step row. The steps view holds the steps of all
  // definitions, so rows of other definitions are skipped.
  for (const TEarlier& r : earlier) {
    // Per booking, the first step of a group index that is used (booked, zero, past or not
    // required) blocks the group's later steps. Index 0 never groups. Steps skipped by the filters
    // before the pass check leave their group open.
    QSet<int> usedGroups;
    for (int s = 0; s < steps.RecordCount(); ++s) {
      const TStep step{steps, s};
      const int group = step.Int("groupindex");
      if ((group != 0 && usedGroups.contains(group)) || step.Id("proportionallybookingsid") != AItem->DBID)
        continue;
      const auto useGroup = [&] {
        if (group != 0)
          usedGroups.insert(group);
      };
      if (step.Id("sourceproducttypeid") > 0 && step.Id("sourceproducttypeid") != productType)
        continue;
      const int validType = step.Int("validforcancellationtype");
      // -2 accepts any cancellation type except none, 0 accepts every type, and any other value
      // must match the type exactly.
      if (validType == -2 ? cancellation == cctNone : (validType != 0 && validType != int(cancellation)))
        continue;
      if (step.Id("validforpaymentrasonid") != 0 && step.Id("validforpaymentrasonid") != reason)
        continue;
      if (step.Id("sourcepayrecordtypeid") > 0 && step.Id("sourcepayrecordtypeid") != r.PayRecordType)
        continue;
      if (step.Id("sourceaccounttypeid") > 0 && step.Id("sourceaccounttypeid") != r.AccountType)
        continue;
      const qint64 person = r.Person;
      double ta = totalAmount, tpos = posAmount, tvol = evdVol;
      bool required = true;
      // The pass mode picks which totals the proportions use: unprocessed rows only, handled rows
      // only (the difference of the totals), or all rows.
      switch (step.Int("validcancellationcalcpass")) {
      case vcpmUnprocessed:
        required = !r.Handled();
        ta = unprocAmount;
        tpos = unprocPosAmount;
        tvol = unprocDVol;
        break;
      case vcpmProcessed:
        required = r.Handled();
        ta = totalAmount - unprocAmount;
        tpos = posAmount - unprocPosAmount;
        tvol = evdVol - unprocDVol;
        break;
      default: break;
      }
      ta = Cents(ta);
      tvol = Cents(tvol);
      // A booking excluded by its handled state still uses up the group, so no other step of that
      // group is tried for it.
      if (!required) {
        useGroup();
        continue;
      }
      if (step.Id("validforpersoncalcmodegroupid") > 0 &&
          step.Id("validforpersoncalcmodegroupid") != engine.Get_PersonCalcModeGroupDBID(person))
        continue;
      if (step.Id("validbookingpersoncalcmodegroupid") > 0 &&
          step.Id("validbookingpersoncalcmodegroupid") != r.CalcModeGroup)
        continue;
      if (step.Id("contractformulaconditionid") > 0 && !conditionMet(step.Id("contractformulaconditionid")))
        continue;
      // Bookings with a value date on or before the forwarded booking's are skipped with a log
      // entry when only future value dates are wanted.
      if (step.Flag("onlyfuturevaluta") && !(r.ValDate > payValDate)) {
        WriteCalcLog(FormatText(QStringLiteral("IDS_SKIPPASTS"), {PersonCaption(person), Fixed2(r.Amount)}), rec);
        useGroup();
        continue;
      }
      double stepBase = base;
      const int bruttoMode = step.Int("applybruttovspayoutfactor");
      // Scales the base by the positive total over the contract's positive brutto or income sum.
      // Example: base 200, tpos 50 and divisor 100 give 100; a divisor of 0 gives 0.
      if (bruttoMode == pbbfAmountBrutto || bruttoMode == pbbfAmountIncome) {
        GetAccountBruttoSums(bruttoSums, lastHandled, contract);
        const double divisor = bruttoMode == pbbfAmountBrutto ? bruttoSums->FTotalBruttoPos : bruttoSums->FTotalIncomePos;
        stepBase = divisor == 0 ? 0 : stepBase * tpos / divisor;
      }
      const int mode = step.Int("backbookmode");
      double percent = 0, amount = 0;
      switch (mode) {
      // Example: a booking of 30 out of a total of 120 is 25%, so a step base of -400 books -100.
      case pbmAmountProportionOfTotal:
        if (ta == 0)
          throw ENWMCalculationAbortError(FormatText(QStringLiteral("IDS_ERRNOTATD"), {rec->Get_CalcName()}),
                                          cejContract, contract);
        percent = r.Amount * 100 / ta;
        amount = percent * stepBase / 100;
        break;
      case pbmTotal:
        percent = 100;
        amount = stepBase;
        break;
      // The booking itself is taken back, so 30 becomes -30; percent is taken against the total,
      // and 0 when the total is 0.
      case pbmAmountOfBooking:
        amount = -r.Amount;
        percent = ta == 0 ? 0 : amount * 100 / ta;
        break;
      case pbmVolumeProportionOfTotalVol:
        if (tvol == 0)
          throw ENWMCalculationAbortError(FormatText(QStringLiteral("IDS_ERRNOVOLTD"), {rec->Get_CalcName()}),
                                          cejContract, contract);
        percent = r.DVol * 100 / tvol;
        amount = percent * stepBase / 100;
        break;
      default: break;
      }
      // The original factor, or else the step's EV factor for the selling partner and its UV
      // factor for everyone else. A factor of 0 leaves the amount unchanged.
      const double provFactor = step.Flag("applyorigprovfactor") ? r.ProvFactor
                                : person == seller                ? step.Float("provfactorev")
                                                                  : step.Float("provfactoruv");
      if (provFactor != 0)
        amount *= provFactor;
      if (step.Flag("applyorigprovpercent"))
        amount = amount * r.ProvPercent / 100;
      // Computed before the inversion: taking back -30 of a booking of 30 gives 100%.
      const double percentPersonOwn = r.Amount == 0 ? 0 : -amount * 100 / r.Amount;
      if (step.Flag("invertamount"))
        amount = -amount;
      double vol = step.Flag("invertdvol") ? -volume : volume;
      double rulePercent = 100;
      // The rule percent is used only when the engine reports settings for the rule; otherwise it
      // falls back to 100 and only appears in the text.
      if (step.Id("stornoruleid") > 0) {
        if (engine.Get_StornoRuleSettings(step.Id("stornoruleid"), r.ValDate, payValDate, rulePercent,
                                          rec->Get_ContractData(), -2)) {
          amount = amount * rulePercent / 100;
          vol = vol * rulePercent / 100;
          WriteCalcLog(FormatText(QStringLiteral("IDS_USESTORNORL"), {Fixed2(rulePercent), Fixed2(amount), Fixed2(vol)}),
                       rec);
        } else {
          rulePercent = 100;
        }
      }
      double cancelPercent = 100;
      if (step.Flag("applycancellationheight")) {
        cancelPercent = rec->Get_Pay_CancellationHeightPercent();
        amount = amount * cancelPercent / 100;
        vol = vol * cancelPercent / 100;
        WriteCalcLog(FormatText(QStringLiteral("IDS_USEBKCH"), {Fixed2(cancelPercent), Fixed2(amount), Fixed2(vol)}), rec);
      }
      const QString templ = person == seller ? def.Text("ownerpmtdescr") : def.Text("structpmtdescr");
      // EV wins over UV; a booking that is neither goes to both.
      const TStructBookingMode structMode = r.IsEV ? sbmEV : r.IsUV ? sbmUV : sbmBoth;
      // Falls back from the destination to the origin's or source step's pay record type, and at
      // last to the forwarded booking's.
      qint64 payRecordType = step.Id("destpayrecordtypeid");
      if (payRecordType < 1) {
        payRecordType = step.Flag("originpayrecordtype") ? r.PayRecordType : step.Id("sourcepayrecordtypeid");
        if (payRecordType < 1)
          payRecordType = rec->Get_Pay_PayRecordTypeDBID();
      }
      // Falls back from the destination to the source account type, then the booking's own, then
      // the first profit account.
      qint64 accountType = step.Id("destaccounttypeid");
      if (accountType < 1)
        accountType = step.Id("sourceaccounttypeid");
      if (accountType < 1)
        accountType = r.AccountType;
      if (accountType < 1 && profit.Count() > 0)
        accountType = profit[0];
      // Takes the later of the booking's and the forwarded booking's value dates, so deferred
      // instalments keep their own dates.
      const TDateTime valDate = r.ValDate > payValDate ? r.ValDate : payValDate;
      // Zero amounts are skipped with a log entry outside query mode; query mode still reports
      // them below.
      if (amount == 0 && !query) {
        WriteCalcLog(FormatText(QStringLiteral("IDS_PERHZ"), {PersonCaption(person), Fixed2(percent) + u'%'}), rec);
        useGroup();
        continue;
      }
      // Stamping the cancellation pass marks the booking's rows as handled for later passes, and
      // is never done in query mode.
      const bool mark = step.Flag("updatecancellationcalcpass") && !query;
      // Grouped bookings are only collected here and booked in step 10, but their rows are stamped
      // right away.
      if (step.Flag("bookasgroupedsum")) {
        if (!groups)
          groups = std::make_unique<TBookingGroupList>();
        groups->AddBooking(person, accountType, payRecordType, structMode, r.IsEV, r.IsUV, r.IsOV, amount, vol, templ,
                           percentPersonOwn, mode);
        if (mark)
          SetCancellationCalcPass(pass, r.IDs);
      } else if (query) {
        rec->Do_PersonInformationQueryResult(person, amount, percent, accountType);
      } else {
        QString text = templ;
        const auto put = [&text](const char* APlaceholder, const QString& AValue) {
          text.replace(QLatin1String(APlaceholder), AValue, Qt::CaseInsensitive);
        };
        // %PERCENT% is the share of the booking's own amount, and %OVPERCENT% the proportion
        // against the total.
        put("%PERCENTFMT%", FormatFloatAsPercent(percentPersonOwn, true, formats));
        put("%PERCENT%", FormatFloatAsPercent(percentPersonOwn, false, formats));
        put("%OVPERCENTFMT%", FormatFloatAsPercent(percent, true, formats));
        put("%OVPERCENT%", FormatFloatAsPercent(percent, false, formats));
        put("%RULEPERCENTFMT%", FormatFloatAsPercent(rulePercent, true, formats));
        put("%RULEPERCENT%", FormatFloatAsPercent(rulePercent, false, formats));
        put("%CANCELLATIONPERCENTFMT%", FormatFloatAsPercent(cancelPercent, true, formats));
        put("%CANCELLATIONPERCENT%", FormatFloatAsPercent(cancelPercent, false, formats));
        put("%PROVFACTOR%", FormatFloat(QStringLiteral("0.0000"), provFactor, formats));
        put("%SOURCEPMTDESCR%", r.Descr);
        put("%PMTDESCR%", rec->Get_Pay_Descr(false));
        // Lives until the booking call returns, which keeps the pointer from TakeBackInfo valid.
        IntfPtr<TNamedVariantList> takeBackInfo;
        // A refused account record aborts the whole calculation.
        if (!rec->Do_AddAccountRecord(rec->Get_ContractInfos().get(), rec->Get_Pay_ExecuteDBID(), person, amount, valDate,
                                      text, payRecordType, contract, rec->Get_Pay_BruttoRecDBID(), structMode, vol,
                                      accountType, false, provFactor, percent, r.IsOV,
                                      TakeBackInfo(rec->Get_Pay_Info(), r, takeBackInfo), 0, 0,
                                      r.DVol != 0, r.IsEV, r.IsUV))
          Abort();
        if (mark)
          SetCancellationCalcPass(pass, r.IDs);
      }
      // Grouped and query amounts are included, so the result is the same whether the step books
      // on its own or in a group.
      result += amount;
      useGroup();
    }
  }

  // 10. The group bookings.
  for (int i = 0; groups && i < groups->Count(); ++i) {
    const TBookingGroupItem& g = groups->Items(i);
    // Proportional modes keep the collected own percentage; other modes use the amount against the
    // base, so -50 of a base of -200 gives 25. A base of 0 gives 0.
    const double percent = g.FPropBackBookMode == pbmAmountProportionOfTotal ||
                                   g.FPropBackBookMode == pbmVolumeProportionOfTotalVol
                               ? g.FPercentPersonOwn
                               : (base == 0 ? 0 : g.FAmount * 100 / base);
    if (query) {
      rec->Do_PersonInformationQueryResult(g.FPersonID, g.FAmount, percent, g.FAccountTypeID);
      continue;
    }
    QString text = g.FPmtDescr;
    // Group texts fill only these three placeholders; any other placeholder stays in the text.
    text.replace(QStringLiteral("%PERCENTFMT%"), FormatFloatAsPercent(percent, true, formats), Qt::CaseInsensitive);
    text.replace(QStringLiteral("%PERCENT%"), FormatFloatAsPercent(percent, false, formats), Qt::CaseInsensitive);
    text.replace(QStringLiteral("%PMTDESCR%"), rec->Get_Pay_Descr(false), Qt::CaseInsensitive);
    // Group bookings use the forwarded booking's value date and pay info unchanged, with no
    // provision factor and no rate stamp.
    if (!rec->Do_AddAccountRecord(rec->Get_ContractInfos().get(), rec->Get_Pay_ExecuteDBID(), g.FPersonID, g.FAmount,
                                  payValDate, text, g.FPayRecordTypeDBID, contract, rec->Get_Pay_BruttoRecDBID(),
                                  g.FStructBookingMode, g.FVolume, g.FAccountTypeID, false, 0, percent, g.FIsOverrun,
                                  rec->Get_Pay_Info(), 0, 0, g.FVolume != 0, g.FIsEV, g.FIsUV))
      Abort();
  }
  // Step 10 adds nothing, because its amounts were already summed in the step loop.
  return result;
}
