// Table-driven gross calculations: a forwarded contract-account booking walks the steps of its item and
// books a gross record for each step that applies.
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/calc/IContracInfoItem.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/calc/INWMCalcRecord.h"
#include "host/formula/IRecordConditions.h"
#include "host/formula/IRecordFormulas.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/PercentFormat.h"

#include <QSet>

#include <optional>

#include <cmath>

namespace {

// Resolves the engine through the item's client. A missing client and an unloaded plugin both end
// in an exception that names the item, so callers never receive a null engine.
IntfPtr<INWMCalcExtFunc> Engine(TNWMCalcItem& AItem) {
  IntfPtr<INWMCalcExtFunc> engine = AItem.Client() ? AItem.Client()->GetPlugin() : IntfPtr<INWMCalcExtFunc>();
  if (!engine)
    throw Exception(QStringLiteral("%1: the calculation engine is not loaded").arg(AItem.Caption));
  return engine;
}

// "0 or less means any".
bool Matches(qint64 AStepValue, qint64 AValue) { return AStepValue <= 0 || AStepValue == AValue; }

// One step row read by record number.
struct TStep {
  // The set must outlive the step. RecNo is a record number in it, taken from the FStepRows index.
  const TQVRecordSet& Rows;
  int RecNo;
  // Each accessor reads the named field of row RecNo and converts it.
  qint64 Id(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toLongLong(); }
  double Float(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toDouble(); }
  bool Flag(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toBool(); }
  QString Text(const char* AField) const { return Rows.Value(RecNo, QLatin1String(AField)).toString(); }
};

}  // namespace

// Reloads the step set and indexes its record numbers by scriptid, in set order. DoOnExecuteBrutto
// looks up the item's DBID in this index, so steps run in the order the set delivers them.
void TdmCalvaneMain::DoOnStartBrutto(TNWMCalcItem* AItem, bool&) {
  AItem->State = mosReady;
  qvrsFixedScriptItems->Refresh();
  FStepRows.clear();
  for (int recNo = 0; recNo < qvrsFixedScriptItems->RecordCount(); ++recNo)
    FStepRows[qvrsFixedScriptItems->Value(recNo, QStringLiteral("scriptid")).toLongLong()].append(recNo);
}

// With the set closed, the next execute rebuilds both the set and the index through
// DoOnStartBrutto.
void TdmCalvaneMain::DoOnStopBrutto(TNWMCalcItem*) {
  qvrsFixedScriptItems->Close();
  FStepRows.clear();
}

void TdmCalvaneMain::DoOnExecuteBrutto(TNWMCalcItem* AItem, INWMCalcRecord* ANWMCalcRecord, IPersonStructure*, bool&) {
  INWMCalcRecord& rec = *ANWMCalcRecord;
  IntfPtr<INWMCalcExtFunc> engine = Engine(*AItem);
  TQVRecordSet& rows = *qvrsFixedScriptItems;
  // A closed set, for instance after DoOnStopBrutto, is reloaded and reindexed before the walk
  // starts.
  if (!rows.Active()) {
    bool started = true;
    DoOnStartBrutto(AItem, started);
  }
  // The contract's row as the booking's data record offers it: its current row.
  IQVDataRecordEx* data = rec.Get_ContractData();
  const bool hasRow = data && data->RecordCount() > 0;
  // Without a contract row the society is -1, so a step bound to a society (validsocietyid above
  // 0) never matches.
  const qint64 society = hasRow ? data->AsInteger(QStringLiteral("societyid")) : -1;
  const qint64 contract = rec.Get_ProductDBID();
  const qint64 productType = rec.Get_ProductTypeDBID();
  const qint64 payRecordType = rec.Get_Pay_PayRecordTypeDBID();
  const qint64 paymentReason = rec.Get_Pay_PaymentReasonID();
  // Fetched at most once, and only when some step restricts the product type group.
  std::optional<qint64> productTypeGroup;
  IntfPtr<IRecordFormulas> formulas;
  // Fetches the contract formulas on first use and keeps them for the remaining steps. Throws when
  // the engine offers none.
  const auto contractFormulas = [&]() -> IRecordFormulas& {
    if (!formulas)
      formulas = engine->Get_ContractFormulas();
    if (!formulas)
      throw Exception(QStringLiteral("%1: the engine offers no contract formulas").arg(AItem->Caption));
    return *formulas;
  };
  // Group indexes already taken by an earlier step; any later step of the same group is skipped.
  QSet<qint64> usedGroups;

  // A copy: a booking the walk makes may start the walk again.
  const QList<int> stepRows = FStepRows.value(AItem->DBID);
  for (const int recNo : stepRows) {
    const TStep step{rows, recNo};
    if (!Matches(step.Id("producttypeid"), productType) ||
        !Matches(step.Id("sourcepayrecordtypeid"), payRecordType) || !Matches(step.Id("validsocietyid"), society) ||
        !Matches(step.Id("validforpaymentrasonid"), paymentReason))
      continue;
    if (step.Id("producttypegroupid") > 0) {
      if (!productTypeGroup)
        productTypeGroup = rec.Get_ProductTypeGroupDBID();
      if (step.Id("producttypegroupid") != *productTypeGroup)
        continue;
    }
    const qint64 group = step.Id("groupindex");
    if (group > 0 && usedGroups.contains(group))
      continue;
    if (const qint64 condition = step.Id("contractformulaconditionid"); condition > 0) {
      IntfPtr<IRecordConditions> conditions = contractFormulas().Get_Conditions();
      // A missing conditions interface skips the step just like a false condition. The condition
      // reads the contract data record.
      if (!conditions || !conditions->Do_Evaluate(condition, data, -2, true))
        continue;
    }
    // A step takes its group when it books or when its percentage leaves nothing to book.
    const auto markGroup = [&] {
      if (group > 0)
        usedGroups.insert(group);
    };

    // The step's own pay record type when it sets one, otherwise the booking's.
    qint64 target = step.Id("payrecordtypeid") > 0 ? step.Id("payrecordtypeid") : payRecordType;
    double dealedVolume = rec.Get_Pay_DealedVolume();
    double income = rec.Get_Pay_AmountIncome();
    const qint64 masterType = step.Id("masteramounttype");
    double master = 0;
    // master only feeds the sign test below. An unknown type leaves it at 0, which fails both sign
    // modes.
    switch (masterType) {
    case matAmount: master = rec.Get_Pay_Amount(); break;
    case matIncommingAmount: master = income; break;
    case matDealedVolume: master = dealedVolume; break;
    default: Assert(false, QStringLiteral("TMasterAmountType not implemented yet!"));
    }
    const bool backBook = step.Flag("backbookprev");
    const qint64 amountSource = step.Id("amountsource");
    double base = 0;
    double formulaAmount = 0;
    // base is what the percentage is applied to: 0 is the booking amount, 1 the income amount, 3
    // the new max full difference.
    switch (amountSource) {
    case 0: base = rec.Get_Pay_Amount(); break;
    case 1: base = income; break;
    case 2:
      // The payment model's commission replaces the base; without one the income amount stays.
      base = income;
      engine->Do_CalcContractProvision(data, hasRow ? data->RecNo() : 0, base, target, dealedVolume);
      // For a back booking the commission is taken as a magnitude and kept in formulaAmount for
      // use after the back booking.
      if (backBook)
        base = std::fabs(base);
      formulaAmount = base;
      break;
    case 3: base = rec.Get_Pay_NewMaxFullDifference(); break;
    default: Assert(false, QStringLiteral("Unknown amountsource type on brutto calculation record!"));
    }

    const qint64 signMode = step.Id("amountsignmode");
    // Mode 1 needs a positive master amount and mode 2 a negative one. A master of 0 fails both,
    // and any other mode passes.
    if ((signMode == 1 && !(master > 0)) || (signMode == 2 && !(master < 0)))
      continue;
    if (const qint64 cancellation = step.Id("validforcancellationtype"); cancellation != 0) {
      // -2 accepts any cancellation type other than cctNone; every other value needs an exact
      // match. A booking without a payment reason counts as cctNone.
      const qint64 type = paymentReason > 0 ? engine->Get_CancellationTypeByPamentReasonID(paymentReason) : cctNone;
      if (!(cancellation == type || (cancellation == -2 && type != cctNone)))
        continue;
    }

    const QString forward = step.Text("fwdmoduleid");
    const QString forwardNeg = step.Text("fwdnegmoduleid");
    qint64 grossID = -1;
    if (backBook) {
      // grossID starts at -1 and is handed both to the back booking and to the gross record below.
      engine->Do_BookBackContractBookings(rec.Get_ContractInfos().get(), rec.Get_Pay_ExecuteDBID(), contract, target,
                                          rec.Get_Pay_ValDate(), base, income, grossID, rec.Get_Pay_Descr(false),
                                          abbmDefault, forward, forwardNeg, rec.Get_Pay_Info(),
                                          rec.Get_Pay_CancellationHeightPercent(), paymentReason);
      // For the payment model's commission, the amount from before the back booking is used again.
      if (amountSource == 2)
        base = formulaAmount;
    }
    if (step.Flag("invertincommingamount"))
      income = -income;
    if (step.Flag("invertamount"))
      base = -base;

    double percent = step.Float("percent");
    // The formula receives the step's stored percentage as its input value.
    if (const qint64 formula = step.Id("percentcontractformulaid"); formula > 0)
      percent = contractFormulas().Do_Evaluate(formula, data, -2, percent);
    // With fwdzeropayments set, a zero or negative percentage still books, with an amount of 0 or
    // of the opposite sign.
    if (percent <= 0 && !step.Flag("fwdzeropayments")) {
      markGroup();
      continue;
    }
    const qint64 debitMode = step.Id("debaccountmode");
    // Modes 2 to 4 book as debit, modes 3 and 4 as debit only, and mode 4 also negates the amount
    // further down.
    const bool debit = debitMode >= 2 && debitMode <= 4;
    const bool debitOnly = debitMode == 3 || debitMode == 4;

    const qint64 percentType = step.Id("percenttypeid");
    if (const double hurdle = step.Float("hurdlerate"); hurdle > 0) {
      // The investment: the contract's entry of the booking's contract infos, else its booked sum.
      double investment = 0;
      IntfPtr<IContractInfos> infos = rec.Get_ContractInfos();
      IntfPtr<IContracInfoItem> item = infos ? infos->Get_ItemByDBID(contract) : IntfPtr<IContracInfoItem>();
      if (item) {
        investment = item->Get_OrigAmount();
      } else {
        qint64 currency = -1;
        double rate = 0, winPercent = 0, maxFull = 0;
        if (!engine->Do_CalculateProductSum(contract, -1, MinDateTime, MinDateTime, rec.Get_Pay_ValDate(), wpmNone,
                                            currency, rate, investment, winPercent, maxFull))
          Abort();
      }
      // A zero investment is logged and the step skipped, which also keeps the yield calculation
      // from dividing by zero.
      if (investment == 0) {
        engine->Do_WriteLog(FormatText(QStringLiteral("IDS_HURDLENOINV"), {rec.Get_CalcName(), AItem->Caption}), ltWarning,
                            lvNone, cejContract, contract);
        continue;
      }
      // Yield in percent of the investment: a base of 800 on 10000 gives 8. The step continues
      // only when the yield is strictly above the hurdle.
      const double yield = base * 100 / investment;
      if (!(yield > hurdle))
        continue;
      if (percentType == 3 || percentType == 4) {
        // Types 3 and 4 pay only on the excess. Yield 8 and hurdle 5 on 10000 give a base of
        // (8-5)*10000/100 = 300.
        base = std::max(yield - hurdle, 0.0) * investment / 100;
        if (base <= 0)
          continue;
      }
    }
    if (percentType == 2 || percentType == 4)
      percent = percent / 12 * (12 - MonthOf(rec.Get_Pay_ValDate()));
    // Example: 9 % of a base of 300 books 27.
    double amount = percent / 100 * base;
    if (debitMode == 4)
      amount = -amount;

    QString text = step.Text("pmtdescr");
    if (text.isEmpty())
      text = engine->Get_DefaultBookingText();
    const TFormatSettings formats = MainInterface() ? MainInterface()->FormatSettings() : TFormatSettings::Invariant();
    text.replace(QStringLiteral("%PMTDESCR%"), rec.Get_Pay_Descr(false), Qt::CaseInsensitive);
    text.replace(QStringLiteral("%PERCENTFMT%"), FormatFloatAsPercent(percent, true, formats), Qt::CaseInsensitive);
    text.replace(QStringLiteral("%PERCENT%"), FormatFloatAsPercent(percent, false, formats), Qt::CaseInsensitive);
    // A failed gross record calls Abort(). markGroup runs only after a successful booking.
    if (!rec.Do_AddProductBruttoRecord(rec.Get_ContractInfos().get(), rec.Get_Pay_ExecuteDBID(), rec.Get_Pay_AccountRecDBID(),
                                       contract, target, rec.Get_HandlerID(), rec.Get_Pay_ValDate(), text, amount, income,
                                       grossID, debit, debitOnly, dealedVolume, forward, forwardNeg, abbmDefault, false,
                                       rec.Get_Pay_Info(), rec.Get_Pay_CancellationHeightPercent(), paymentReason,
                                       TMasterAmountType(masterType)))
      Abort();
    markGroup();
  }
}
