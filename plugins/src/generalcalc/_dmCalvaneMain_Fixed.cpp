// Fixed bookings on the contracts of a product type (before and after the product calculation), their
// repetition and undo, and the product types' account history.
#include "plugins/src/generalcalc/_dmCalvaneMain.h"
#include "plugins/src/generalcalc/_VPPayOutCalculator.h"

#include "host/calc/IContracInfoItem.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <QSet>

namespace {

// The identifier of the calc item that books executepos 1 rows. Every other item that runs this
// handler books all remaining positions.
const QString FixedBeforeID = QStringLiteral("{E55747E4-0ABC-4FA0-B958-732621B5E983}");

// An engine operation refused (it has logged why): the pass fails.
struct TRefused {};
// Turns a refused engine call into TRefused, which the execute handlers catch to mark the pass as
// failed instead of raising an error.
void Check(bool AResult) {
  if (!AResult)
    throw TRefused{};
}

// Throws when the item has no client or the client has no engine plugin, naming the item's
// caption.
IntfPtr<INWMCalcExtFunc> Engine(TNWMCalcItem& AItem) {
  IntfPtr<INWMCalcExtFunc> engine = AItem.Client() ? AItem.Client()->GetPlugin() : IntfPtr<INWMCalcExtFunc>();
  if (!engine)
    throw Exception(QStringLiteral("%1: the calculation engine is not loaded").arg(AItem.Caption));
  return engine;
}

// invmode 2 restricts to the win part and 3 excludes it. Any other value, including 0 or null,
// applies no restriction.
TWinPartMode WinPartMode(qint64 AInvMode) {
  switch (AInvMode) {
  case 2: return wpmOnlyWinPart;
  case 3: return wpmOnlyNoWinPart;
  default: return wpmNone;
  }
}

// Keeps the calendar day of ADay and the time of day of ATimeSource.
TDateTime WithTimeOf(TDateTime ADay, TDateTime ATimeSource) { return DateOf(ADay) + TimeOf(ATimeSource); }

}  // namespace

// The next date of a repeating row: days, or months and years moved to the first, middle or end.
TDateTime TdmCalvaneMain::NextFixedDate(TDateTime ADate, int AMode, int ACount) {
  int year = 0, month = 0, day = 0;
  // Modes 2 and 3 both add ACount days. Mode 4 gives the 1st of the target month, 8 the 15th, 5
  // its last day, 6 the 1st of January and 7 the 31st of December of the target year. With ACount
  // 0, modes 4 to 8 can answer a date that is not later than ADate, which ScheduleNextFixedRecord
  // reports.
  switch (AMode) {
  case 2:
  case 3: return IncDay(ADate, ACount);
  case 4:
  case 5:
  case 8: {
    DecodeDate(IncMonth(ADate, ACount), year, month, day);
    const TDateTime first = EncodeDate(year, month, 1);
    return WithTimeOf(AMode == 4 ? first : AMode == 8 ? first + 14 : EndOfTheMonth(first), ADate);
  }
  case 6:
  case 7: {
    DecodeDate(IncYear(ADate, ACount), year, month, day);
    return WithTimeOf(AMode == 6 ? EncodeDate(year, 1, 1) : EncodeDate(year, 12, 31), ADate);
  }
  default: throw Exception(QStringLiteral("Wrong scheduler-mode!"));
  }
}

void TdmCalvaneMain::NWMCalcClientCalcItems0Execute(TNWMCalcItem* AItem, qint64 CalcPass, TDateTime CalcToDate,
                                                    bool& AResult) {
  IntfPtr<INWMCalcExtFunc> engine = Engine(*AItem);
  TQVRecordSet& rows = *qvrsFixedCalcRecords;
  TDBSchemaFilters& filters = rows.Filters();
  // The record set is shared and keeps its filters between runs, so they are rebuilt on each call.
  filters.Clear();
  // calcpassid 0 marks rows that are not booked yet, and only rows due by CalcToDate are taken.
  filters.AddFilter(QStringLiteral("calcpassid"), 0);
  filters.AddFilter(QStringLiteral("valdate"), CalcToDate, qftLessEqual);
  if (AItem->Identifier == FixedBeforeID) {
    filters.AddFilter(QStringLiteral("executepos"), 1);
  } else {
    // Not-equal never matches an empty position: it is asked for on its own.
    filters.AddFilterGroup(qfgOpen);
    filters.AddFilter(QStringLiteral("executepos"), 1, qftNotEqual);
    filters.AddFilter(QStringLiteral("executepos"), QVariant(), qftEqual, qflOr);
    filters.AddFilterGroup(qfgClose);
  }
  // Closes the record set on every way out of the handler, including exceptions.
  struct TCloser {
    TQVRecordSet& RecordSet;
    ~TCloser() { RecordSet.Close(); }
  } closer{rows};
  TCurrenciesPlugin currencies(&HostDatabaseRef());
  // Without a main interface, amounts and dates in the log use invariant formatting.
  const TFormatSettings formats = MainInterface() ? MainInterface()->FormatSettings() : TFormatSettings::Invariant();
  const auto money = [&](double AValue) { return FormatFloat(QStringLiteral("#,##0.00"), AValue, formats); };
  const auto percentText = [&](double AValue) { return FormatFloat(QStringLiteral("0.0000"), AValue, formats); };
  const auto hint = [&](const QString& AKey, const QVariantList& AArgs) { engine->Do_WriteLog(FormatText(AKey, AArgs), ltHint); };
  // An occurrence due in a period already calculated is booked on the first day after it, where the
  // statements still to come show it, as late commission lines are; it is computed as of its own date.
  const TDateTime previous = engine->Get_PreviousCalcToDate();
  const auto bookingDate = [&](TDateTime AValDate) {
    // With no previous calculation (MinDateTime or earlier), or with a value date after the
    // previous calc-to date, the value date is kept. Otherwise the booking moves to 00:00 of the
    // day after the previous calc-to date.
    return previous <= MinDateTime || AValDate > previous ? AValDate : StartOfTheDay(IncDay(previous));
  };
  // Copies whose date is not later than their row's: the next run books them (a repetition that does not
  // move on would otherwise repeat without end).
  QSet<qint64> deferred;

  // Every refusal names the row it stops at.
  QString rowName;
  try {
    // Every occurrence due up to the calc-to date: the copies a round schedules within it are booked by the
    // next round, until none is left.
    for (bool booked = true; booked;) {
      booked = false;
      rows.Refresh();
      const int count = rows.RecordCount();
      for (int recNo = 0; recNo < count; ++recNo) {
        const auto id = [&](const char* AField) { return rows.Value(recNo, QLatin1String(AField)).toLongLong(); };
        const auto value = [&](const char* AField) { return rows.Value(recNo, QLatin1String(AField)).toDouble(); };
        rows.SetRecNo(recNo);
        const qint64 rowID = id("id");
        if (deferred.contains(rowID))
          continue;
        booked = true;
        // Set before any work on the row, so both catch handlers can name the row that stopped the
        // pass.
        rowName = FormatText(QStringLiteral("IDS_FIXEDROW"), {rows.AsString(QStringLiteral("descr")), rowID});
        const qint64 calcMode = id("calcmode");
        qint64 currency = id("currencyid");
        const TDateTime valDate = rows.AsDateTime(QStringLiteral("valdate"));
        const TDateTime invDate = rows.AsDateTime(QStringLiteral("invdate"));
        const TDateTime bookDate = bookingDate(valDate);
        if (bookDate != valDate)
          hint(QStringLiteral("IDS_FIXLATE"), {rows.AsString(QStringLiteral("descr")), DateTimeToStr(valDate, formats), DateTimeToStr(bookDate, formats)});
        const TWinPartMode winPartMode = WinPartMode(id("invmode"));
        const qint64 payRecordType = id("payrecordtypeid");
        // A fixed amount (calcmode 1) needs its own currency. Percentage modes may instead take
        // the product type's currency.
        if (calcMode == 1 && currency <= 0)
          throw Exception(GetText(QStringLiteral("IDS_NOCFFB")));
        // A percentage without currency sums and books in the product type's currency.
        if (currency <= 0) {
          TClientSQL type(HostDatabaseRef(), QStringLiteral("nwm_producttypes"), csaSelect);
          type.AddField(QStringLiteral("currencyid"));
          type.Filters().AddFilter(QStringLiteral("id"), id("producttypeid"));
          type.Execute();
          // A missing product type row yields 0 and therefore the same error as a type without a
          // currency.
          currency = type.Rows().isEmpty() ? 0 : type.Rows().first().value(0).toLongLong();
          if (currency <= 0)
            throw Exception(GetText(QStringLiteral("IDS_NOPTCURR")));
        }
        qint64 stamp = id("exratestampid");
        // Without a stored stamp, the stamp valid on the value date is looked up. If none is found
        // (-1), the row's value of 0 or below is passed on unchanged.
        if (stamp <= 0) {
          TDateTime stampDate = MinDateTime;
          const qint64 found = currencies.GetExRateStampDBID(valDate, stampDate);
          if (found > -1) {
            hint(QStringLiteral("IDS_AUTOEXCH"), {DateTimeToStr(valDate, formats), DateTimeToStr(stampDate, formats)});
            stamp = found;
          }
        }
        IntfPtr<IContractInfos> contracts;
        // A fixed amount only needs the contract list. The other modes compute sums per contract
        // up to the investment date.
        if (calcMode == 1)
          Check(engine->Get_ContractInfo(id("producttypeid"), currency, stamp, invDate, contracts));
        else
          Check(engine->Do_CalculateSum(id("producttypeid"), currency, stamp, invDate, MinDateTime, invDate, winPartMode, -1,
                                        contracts, false));
        // The computed contract infos go with the bookings only when they were calculated without
        // a win-part restriction. In every other case null is passed.
        IContractInfos* handedOn = calcMode != 1 && winPartMode == wpmNone ? contracts.get() : nullptr;
        const int months = int(id("minperformance_months"));
        const int contractCount = contracts ? contracts->Get_Count() : 0;
        for (int k = 0; k < contractCount; ++k) {
          IntfPtr<IContracInfoItem> contract = contracts->Get_Item(k);
          const qint64 contractID = contract->Get_DBID();
          const QString name = contract->Get_ContractName();
          engine->Do_Progress(name, k, contractCount - 1);
          double yieldAmount = 0, yieldPercent = 0;
          if (months != 0) {
            const TDateTime shifted = IncMonth(valDate, -months);
            const bool monthEnd = IsSameDay(valDate, EndOfTheMonth(valDate));
            // The performance window covers the months before the value date. A value date on the
            // last day of its month starts the window at the first day of the month after the
            // shifted one; any other date starts it 1 ms after the shifted moment.
            const TDateTime windowStart = monthEnd ? DateOf(EndOfTheMonth(shifted)) + 1 : shifted + 1.0 / MSecsPerDay;
            qint64 sumCurrency = -1;
            double rate = 0, maxFull = 0;
            Check(engine->Do_CalculateProductSum(contractID, stamp, MinDateTime, windowStart, valDate, wpmOnlyWinPart,
                                                 sumCurrency, rate, yieldAmount, yieldPercent, maxFull));
            // Both sides are percentages. A contract below the minimum is skipped without a
            // booking, and the log records either outcome.
            const bool passed = yieldPercent >= value("minperformance");
            hint(passed ? QStringLiteral("IDS_PERFOK") : QStringLiteral("IDS_PERFNOK"),
                 {name, percentText(yieldPercent), engine->Get_PayRecordTypeCaption(payRecordType),
                  DateTimeToStr(windowStart, formats), DateTimeToStr(valDate, formats)});
            if (!passed)
              continue;
          }
          double amount = 0;
          const double rowAmount = value("amount");
          // Mode 1 books the fixed amount converted into the contract's currency. Modes 2, 3 and 4
          // take a percentage of the yield amount, the original amount, or the growth of the
          // max-full value since months before. For example, mode 2 with amount 5 and a yield of
          // 2000 books 100.
          switch (calcMode) {
          case 1: {
            amount = rowAmount;
            const qint64 contractCurrency = contract->Get_CurrencyDBID();
            if (contractCurrency != currency) {
              double rate = 0;
              if (!currencies.ConvertCurrency(currency, contractCurrency, amount, rate, stamp))
                throw Exception(currencies.GetLastError());
              hint(QStringLiteral("IDS_EXCH"), {money(rowAmount) + u' ' + currencies.GetCurrencyText(currency),
                                                money(amount) + u' ' + currencies.GetCurrencyText(contractCurrency),
                                                currencies.GetExRateText(currency, contractCurrency, rate, formats)});
            }
            break;
          }
          case 2:
            amount = rowAmount / 100 * yieldAmount;
            hint(QStringLiteral("IDS_AMPR"), {percentText(rowAmount) + u'%', money(yieldAmount)});
            break;
          case 3:
            amount = rowAmount / 100 * contract->Get_OrigAmount();
            hint(QStringLiteral("IDS_AMPI"), {percentText(rowAmount) + u'%', money(contract->Get_OrigAmount())});
            break;
          case 4: {
            TDateTime at = MinDateTime;
            double maxNow = 0, maxFirst = 0;
            Check(engine->Get_ContractMaxFull(contractID, valDate, at, winPartMode, false, maxNow));
            Check(engine->Get_ContractMaxFull(contractID, IncMonth(valDate, -months), at, winPartMode, true, maxFirst));
            const double growth = maxNow - maxFirst;
            // A contract whose max-full value did not grow gets nothing.
            if (growth <= 0)
              continue;
            amount = rowAmount / 100 * growth;
            hint(QStringLiteral("IDS_AMPD"), {percentText(rowAmount) + u'%', money(growth)});
            break;
          }
          default: throw Exception(QStringLiteral("Not implemented calcmode found!"));
          }
          QString text = rows.AsString(QStringLiteral("pmtdescr"));
          // The placeholders in the payment text are replaced with the contract's yield and its
          // name.
          text.replace(QStringLiteral("%PERFORMANCE%"), percentText(yieldPercent));
          text.replace(QStringLiteral("%CONTRACT%"), name);
          const qint64 bookingMode = id("bookingmode");
          if (bookingMode >= 1 && bookingMode <= 3) {
            qint64 grossID = -1;
            // Booking modes 1 to 3 add a gross record, with two flags taken from the mode (2 or
            // more, and exactly 3). Mode 4 adds an account record, and any other mode stops the
            // pass.
            Check(engine->Do_AddProductBruttoRecord(handedOn, rowID, -1, contractID, payRecordType, id("handlerid"), bookDate,
                                                    text, amount, amount, grossID, bookingMode >= 2, bookingMode == 3, 0,
                                                    QString(), QString(), abbmDefault, false, nullptr, 0, -1, matAmount));
          } else if (bookingMode == 4) {
            Check(engine->Do_AddProductAccountRecord(handedOn, rowID, contractID, payRecordType, id("handlerid"), bookDate,
                                                     text, amount, amount, 0));
          } else {
            throw Exception(QStringLiteral("wrong bookingmode found!"));
          }
        }
        bool later = true;
        // A copy dated no later than its source would match the filter again in the next round and
        // be copied again without end, so it is deferred to a later run.
        const qint64 copy = ScheduleNextFixedRecord(rows, recNo, CalcPass, *engine, later);
        if (copy > 0 && !later)
          deferred.insert(copy);
        // Marks the source row as booked by this pass, which removes it from the next round's
        // filter and lets the undo handler find it.
        TClientSQL done(HostDatabaseRef(), QStringLiteral("nwmgc_fixedcalcrecords"), csaUpdate);
        done.AddField(QStringLiteral("calcpassid"), CalcPass);
        done.Filters().AddFilter(QStringLiteral("id"), rowID);
        done.Execute();
      }
    }
  } catch (const TRefused&) {
    // The engine has already logged why it refused; this adds the row's name. Rows booked earlier
    // in this run stay marked with this pass.
    engine->Do_WriteLog(rowName, ltError);
    AResult = false;
  } catch (Exception& e) {
    // Other errors are prefixed with the row's name, except aborts, and then rethrown.
    if (!rowName.isEmpty() && !dynamic_cast<EAbort*>(&e))
      e.SetMessage(rowName + u' ' + e.Message());
    throw;
  }
}

// A repeating row gets a copy for its next date, booked by the run that reaches that date (the same run
// when it is due by then). Answers the copy's id (-1: none) and whether its date is later than the row's.
qint64 TdmCalvaneMain::ScheduleNextFixedRecord(TQVRecordSet& ARows, int ARecNo, qint64 ACalcPass, INWMCalcExtFunc& AEngine, bool& ALater) {
  ALater = true;
  const int mode = int(ARows.Value(ARecNo, QStringLiteral("schednextmode")).toLongLong());
  // Modes 0 and 1 (and null) do not repeat, and modes above 8 are rejected.
  if (mode <= 1)
    return -1;
  if (mode > 8)
    throw Exception(QStringLiteral("Wrong scheduler-mode!"));
  const int count = int(ARows.Value(ARecNo, QStringLiteral("schednext")).toLongLong());
  const TDateTime valDate = ARows.AsDateTime(QStringLiteral("valdate"));
  const TDateTime invDate = ARows.AsDateTime(QStringLiteral("invdate"));
  const TDateTime nextValDate = NextFixedDate(valDate, mode, count);
  TClientSQL copy(HostDatabaseRef(), QStringLiteral("nwmgc_fixedcalcrecords"), csaInsert);
  // The copy takes every column except id and rowversion, then gets its new dates and flags.
  for (int i = 0; i < ARows.FieldCount(); ++i) {
    const QString field = ARows.FieldName(i);
    if (field.compare(QLatin1String("id"), Qt::CaseInsensitive) == 0 ||
        field.compare(QLatin1String("rowversion"), Qt::CaseInsensitive) == 0)
      continue;
    copy.AddField(field, ARows.Value(ARecNo, field));
  }
  copy.AddField(QStringLiteral("valdate"), nextValDate);
  // An empty investment date stays empty. Any other date moves by the same mode and count as the
  // value date.
  copy.AddField(QStringLiteral("invdate"), invDate == MinDateTime ? QVariant() : QVariant(NextFixedDate(invDate, mode, count)));
  copy.AddField(QStringLiteral("calcpassid"), 0);
  // Records which pass scheduled the copy, so undoing that pass deletes it.
  copy.AddField(QStringLiteral("schedsource_calcpassid"), ACalcPass);
  const qint64 copyID = copy.Execute();
  ALater = nextValDate > valDate;
  const TFormatSettings formats = MainInterface() ? MainInterface()->FormatSettings() : TFormatSettings::Invariant();
  const QString descr = ARows.Value(ARecNo, QStringLiteral("descr")).toString();
  if (nextValDate <= valDate)
    AEngine.Do_WriteLog(FormatText(QStringLiteral("IDS_SCHNOTLATER"), {descr, DateTimeToStr(nextValDate, formats)}), ltWarning);
  else
    AEngine.Do_WriteLog(FormatText(QStringLiteral("IDS_SCHND"), {descr, DateTimeToStr(nextValDate, formats)}), ltHint);
  return copyID;
}

void TdmCalvaneMain::NWMCalcClientCalcItems0UndoCalculation(qint64 CalcPass) {
  // Reopens rows booked by the pass, then deletes the copies it scheduled. Copies that the same
  // pass also booked are reopened first and then deleted.
  TClientSQL reopen(HostDatabaseRef(), QStringLiteral("nwmgc_fixedcalcrecords"), csaUpdate);
  reopen.AddField(QStringLiteral("calcpassid"), 0);
  reopen.Filters().AddFilter(QStringLiteral("calcpassid"), CalcPass);
  reopen.Execute();
  TClientSQL scheduled(HostDatabaseRef(), QStringLiteral("nwmgc_fixedcalcrecords"), csaDelete);
  scheduled.Filters().AddFilter(QStringLiteral("schedsource_calcpassid"), CalcPass);
  scheduled.Execute();
}

// Writes one account record per product type with the total sum and shares up to CalcToDate, using
// the exchange-rate stamp valid on that date.
void TdmCalvaneMain::NWMCalcClientCalcItems2Execute(TNWMCalcItem* AItem, qint64, TDateTime CalcToDate, bool& AResult) {
  IntfPtr<INWMCalcExtFunc> engine = Engine(*AItem);
  TCurrenciesPlugin currencies(&HostDatabaseRef());
  const qint64 stamp = currencies.GetExRateStampDBID(CalcToDate);
  TClientSQL types(HostDatabaseRef(), QStringLiteral("nwm_producttypes"), csaSelect);
  for (const char* field : {"id", "descr", "currencyid", "bkdmode"})
    types.AddField(QLatin1String(field));
  types.Execute();
  try {
    for (const QVariantList& type : types.Rows()) {
      const qint64 currency = type[2].toLongLong();
      // A product type without a currency is skipped with a warning and does not fail the pass.
      if (currency <= 0) {
        engine->Do_WriteLog(FormatText(QStringLiteral("IDS_SKIPPRACC"), {type[1].toString()}), ltWarning);
        continue;
      }
      IntfPtr<IContractInfos> contracts;
      // A bkdmode of 1 sets the last flag of the sum calculation.
      Check(engine->Do_CalculateSum(type[0].toLongLong(), currency, stamp, MinDateTime, MinDateTime, CalcToDate, wpmNone, -1,
                                    contracts, type[3].toLongLong() == 1));
      Check(engine->Do_AddProductTypeAccountRecord(contracts.get(), type[0].toLongLong(), CalcToDate,
                                                   contracts ? contracts->Get_TotalSum(false) : 0,
                                                   contracts ? contracts->Get_TotalShares() : 0, -1, -1));
    }
    AResult = true;
  } catch (const TRefused&) {
    // The engine has logged the refusal. Account records written for earlier types stay in place.
    AResult = false;
  }
}

void TdmCalvaneMain::NWMCalcClientPayOutsCalcItems0Execute(TNWMCalcItem* AItem, qint64 CalcPass, TDateTime CalcToDate,
                                                           bool& AResult) {
  TVPPayOutCalculator calculator(FExtFunc.get());
  AResult = calculator.Execute(AItem, CalcPass, CalcToDate);
}

// Money that has left the house is not booked back: a pass one of whose payouts carries a transfer date is
// refused, and the item's error text names the partners, amounts and dates.
void TdmCalvaneMain::NWMCalcClientPayOutsCanUndoCalculation(TNWMCalcItem* AItem, qint64 CalcPass, bool& AResult) {
  // AResult is only ever set to false here, so a pass with no transferred payout keeps the value
  // the caller passed in.
  AItem->ErrorText.clear();
  TQVRecordSet payouts(HostDatabaseRef(), QStringLiteral("nwm_payoutrecords"));
  payouts.SetSelectFields({QStringLiteral("id"), QStringLiteral("addressid"), QStringLiteral("amount"), QStringLiteral("payedoutdate")});
  payouts.SetLoadLookupValues(QStringLiteral("addressid"), true);
  payouts.Filters().AddFilter(QStringLiteral("calcpassid"), CalcPass);
  payouts.AddOrder(QStringLiteral("id"));
  payouts.Open();
  const TFormatSettings formats = MainInterface() ? MainInterface()->FormatSettings() : TFormatSettings::Invariant();
  QStringList paid;
  for (payouts.First(); !payouts.Eof(); payouts.Next()) {
    const TDateTime transferred = payouts.AsDateTime(QStringLiteral("payedoutdate"));
    // A payout counts as transferred only when its date is non-null and later than MinDateTime.
    if (payouts.Value(QStringLiteral("payedoutdate")).isNull() || transferred <= MinDateTime)
      continue;
    paid << FormatText(QStringLiteral("IDS_PAYOUTPAIDITEM"),
                       {payouts.DisplayText(QStringLiteral("addressid")),
                        FormatFloat(QStringLiteral("#,##0.00"), payouts.AsFloat(QStringLiteral("amount")), formats), DateToStr(transferred, formats)});
  }
  if (paid.isEmpty())
    return;
  AResult = false;
  // Lists the partner, amount and transfer date of each paid payout in id order, joined by
  // semicolons.
  AItem->ErrorText = FormatText(QStringLiteral("IDS_PAYOUTSPAID"), {paid.join(QStringLiteral("; "))});
}
