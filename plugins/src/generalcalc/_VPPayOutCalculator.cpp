/*
 * Runs the payout templates for every person of a run's structure and books each person's payout
 * and reserve through the calculation engine. Calculate refreshes the templates in priority order
 * and the account sums up to the run's end date, and indexes the sums once into FSums. It then
 * hands the persons to ProcessPerson in batches of 25, through the engine's batch interface when
 * the engine offers one. ProcessPerson reads balances through GetBalanceSum, works out the payout
 * and the reserve, and books them. A refused booking throws TRefused, which Calculate turns into a
 * failed pass; an unknown mode aborts with an error that names the person.
 */
#include "plugins/src/generalcalc/_VPPayOutCalculator.h"

#include "host/calc/INWMCalcBookingBatch.h"
#include "host/calc/IPersonItem.h"
#include "host/calc/IPersonStructure.h"
#include "host/calc/NWMCalcClient.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Math.h"

#include <QSet>
#include <algorithm>

namespace {
// A refused booking (the engine has logged why): the pass fails.
struct TRefused {};
// Every engine booking call goes through Check. A refusal therefore leaves the template loop, the
// person loop and the batch loop at once, instead of going on with the next template.
void Check(bool AResult) {
  if (!AResult)
    throw TRefused{};
}

// "text" plus a blank and the addition, trimmed.
QString Appended(const QString& AText, const QString& AAddition) { return (AText + u' ' + AAddition).trimmed(); }
}  // namespace

TVPPayOutCalculator::TVPPayOutCalculator(IInterface* AOwner) : TCustomNWMCalculator(AOwner) {
  TDatabase& db = HostDatabaseRef();
  FPayOutSettings = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwmgc_payoutsettings"));
  FPayOutSettings->AddOrder(QStringLiteral("priority"));
  // These are the four id fields whose DisplayText ProcessPerson writes into its log texts.
  for (const char* field : {"source_accounttypeid", "destpayrecordtypeid", "reserved_accounttypeid", "reserved_maxblpayrecordtypeid"})
    FPayOutSettings->SetLoadLookupValues(QLatin1String(field), true);
  FAccountSum = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwm_accounttype_sum"));
  IMainInterface* main = HostMainInterface();
  // Without a main interface, money and percent texts use the invariant format.
  FFormats = main ? main->FormatSettings() : TFormatSettings::Invariant();
}

TVPPayOutCalculator::~TVPPayOutCalculator() = default;

// Two decimals with grouping in the host's format; under the invariant format 1234.5 gives
// "1,234.50".
QString TVPPayOutCalculator::Money(double AValue) const { return FormatFloat(QStringLiteral("#,##0.00"), AValue, FFormats); }

bool TVPPayOutCalculator::Calculate() {
  IntfPtr<INWMCalcExtFunc> engine = CalcItem()->Client()->GetPlugin();
  IntfPtr<IPersonStructure> structure = engine->Get_NewPersonStructure(-2);
  // The filters are cleared first so that a second run does not stack a second valdate filter.
  // Only sums dated up to CalcToDate count.
  FAccountSum->Filters().Clear();
  FAccountSum->Filters().AddFilter(QStringLiteral("valdate"), CalcToDate, qftLessEqual);
  FPayOutSettings->Refresh();
  FAccountSum->Refresh();
  // The destpersonid column is looked up once per run, after Refresh, and ProcessPerson reads each
  // row through it.
  FPayOutSettingsDestPersonIndex = FPayOutSettings->IndexOfField(QStringLiteral("destpersonid"));
  // This must follow FAccountSum->Refresh(), since FSums is built from the rows just read.
  IndexAccountSums();
  // Without a structure the count is 0, no batch runs, and Calculate answers true.
  const int count = structure ? structure->GetCount() : 0;
  // The persons go in batches, their rows sent together; a batch with a failed row runs again unbatched,
  // so that the failure comes where and as it comes without batches.
  IntfPtr<INWMCalcBookingBatch> batch = IntfPtr<INWMCalcBookingBatch>::queryFrom(engine.get());
  constexpr int BatchPersons = 25;
  // Rounds up: 60 persons give 3 batches, holding persons 0–24, 25–49 and 50–59.
  const int batches = (count + BatchPersons - 1) / BatchPersons;
  const auto persons = [&](int ABatch) {
    // std::min stops the last batch at the last person.
    for (int i = ABatch * BatchPersons; i < std::min(count, (ABatch + 1) * BatchPersons); ++i) {
      DoProgress(i, count, QString());
      ProcessPerson(*structure->GetItem(i));
    }
  };
  try {
    if (batch) {
      batch->Do_RunBookingBatches(batches, persons);
    } else {
      for (int b = 0; b < batches; ++b)
        persons(b);
    }
  } catch (const TRefused&) {
    // Only TRefused is caught here. An ENWMCalculationAbortError from an unknown mode leaves
    // Calculate.
    return false;
  }
  return true;
}

// Balances are read once per run: one pass over the sums, then looked up per person.
void TVPPayOutCalculator::IndexAccountSums() {
  // Cleared so that rows from an earlier run are not added a second time.
  FSums.clear();
  TQVRecordSet& sums = *FAccountSum;
  // Rows are keyed by (adressid, accounttypeid). Several rows of the same pay record type stay
  // separate entries and are summed when looked up.
  for (int row = 0; row < sums.RecordCount(); ++row)
    FSums[{sums.Value(row, QStringLiteral("adressid")).toLongLong(), sums.Value(row, QStringLiteral("accounttypeid")).toLongLong()}]
        .append({sums.Value(row, QStringLiteral("payrecordtypeid")).toLongLong(), sums.Value(row, QStringLiteral("amount")).toDouble()});
}

bool TVPPayOutCalculator::GetBalanceSum(double& ASum, qint64 APersonID, qint64 AAccountTypeID, qint64 APayRecordTypeID,
                                        bool ARound) const {
  // ASum is reset even when no row matches, so a caller that ignores the result reads 0.
  ASum = 0;
  bool found = false;
  // value() on a missing key gives an empty list, so the answer is false and ASum stays 0.
  for (const auto& [payRecordType, amount] : FSums.value({APersonID, AAccountTypeID})) {
    // Example: rows (7, 100) and (8, 50.004). Pay record type 7 gives 100; type 0 gives 150.004,
    // rounded to 150.00.
    if (APayRecordTypeID > 0 && payRecordType != APayRecordTypeID)
      continue;
    ASum += amount;
    found = true;
  }
  if (found && ARound)
    ASum = SimpleRoundTo(ASum, -2);
  return found;
}

void TVPPayOutCalculator::ProcessPerson(IPersonItem& APerson) {
  IntfPtr<INWMCalcExtFunc> engine = CalcItem()->Client()->GetPlugin();
  TQVRecordSet& t = *FPayOutSettings;
  const qint64 person = APerson.GetID();
  const QString caption = APerson.GetCaption();
  const qint64 modeGroup = APerson.GetPersonCalcModeGroupDBID();
  // Format is called only when arguments are given, so a text without arguments is used just as it
  // is.
  const auto text = [this](const char* AKey, const QVariantList& AArgs = {}) {
    return AArgs.isEmpty() ? GetText(QLatin1String(AKey)) : Format(GetText(QLatin1String(AKey)), AArgs, FFormats);
  };
  const auto payRecordText = [&](const char* AField) {
    // A null or non-positive pay record type reads as "all", the same rule by which GetBalanceSum
    // then sums every type.
    return t.IsNull(QLatin1String(AField)) || t.AsInteger(QLatin1String(AField)) <= 0 ? text("IDS_PRTALL")
                                                                                       : t.DisplayText(QLatin1String(AField));
  };
  const auto abortUnknownMode = [&] {
    throw ENWMCalculationAbortError(text("IDS_UKPOM", {caption}), cejSellingPartner, person);
  };
  // usedGroups is kept per person. In priority order, the first template that applies to the
  // person takes its group, and later templates of that group are skipped. Group 0 is never
  // treated as a group.
  QSet<qint64> usedGroups;
  for (t.First(); !t.Eof(); t.Next()) {
    const qint64 group = t.AsInteger(QStringLiteral("groupindex"));
    if (group != 0 && usedGroups.contains(group))
      continue;
    const qint64 destPerson = t.Value(t.RecNo(), t.FieldName(FPayOutSettingsDestPersonIndex)).toLongLong();
    // A destination person of 0 or less means the template applies to every person.
    if (destPerson > 0 && destPerson != person)
      continue;
    const qint64 validGroup = t.AsInteger(QStringLiteral("validforpersoncalcmodegroupid"));
    if (validGroup > 0 && validGroup != modeGroup)
      continue;
    // A group is marked used only after the person and mode-group checks have passed. A template
    // meant for another person therefore does not block its group for this one.
    if (group != 0)
      usedGroups.insert(group);

    const qint64 source = t.AsInteger(QStringLiteral("source_accounttypeid"));
    double balance = 0;
    // The balance is taken under destpayrecordtypeid and rounded to 2 decimals; a person with no
    // rows gets 0.
    GetBalanceSum(balance, person, source, t.AsInteger(QStringLiteral("destpayrecordtypeid")), true);
    const qint64 signMode = t.AsInteger(QStringLiteral("balancesignmode"));
    // Sign mode 1 needs a positive balance and 2 a negative one. Any other mode accepts any
    // balance, 0 included.
    if ((signMode == 1 && !(balance > 0)) || (signMode == 2 && !(balance < 0)))
      continue;

    const double payoutAmount = t.AsFloat(QStringLiteral("payoutamount"));
    const qint64 payoutMode = t.AsInteger(QStringLiteral("payoutmode"));
    double payout = 0;
    QString modeText;
    QString modeName;
    // Example: a balance of 800 gives a payout of 800 in mode 0, 200 in mode 1 with payoutamount
    // 25, and payoutamount itself in mode 2, whatever the balance.
    switch (payoutMode) {
    case 0:
      payout = balance;
      modeText = text("IDS_POMWHOLEB");
      modeName = text("IDS_pomWholeBalance");
      break;
    case 1:
      payout = payoutAmount * balance / 100;
      modeText = FormatFloat(QStringLiteral("0.00"), payoutAmount, FFormats) + u'%';
      modeName = text("IDS_pomPercent");
      break;
    case 2:
      payout = payoutAmount;
      modeText = text("IDS_POMFV", {Money(payoutAmount)});
      modeName = text("IDS_pomFixValue");
      break;
    // abortUnknownMode throws, so an unknown mode never reaches the booking steps with payout
    // still 0.
    default: abortUnknownMode();
    }
    const double restrictMin = t.AsFloat(QStringLiteral("payoutrestrict_min"));
    // Example: with restrictMin 50 and sign mode 0 or 1, a payout of 30 skips the template.
    // Negative payouts, and sign mode 2, are never held back by it.
    if (restrictMin != 0 && (signMode == 0 || signMode == 1) && payout >= 0 && payout < restrictMin)
      continue;
    const double payoutMax = t.AsFloat(QStringLiteral("payoutmax"));
    const double payoutMin = t.AsFloat(QStringLiteral("payoutmin"));
    // The maximum is applied before the minimum, so when payoutmin is above payoutmax the minimum
    // wins. Example: payout 1200 with max 1000 gives 1000, and the max text is added to modeText.
    if (payoutMax != 0 && payout > payoutMax) {
      payout = payoutMax;
      modeText = Appended(modeText, text("IDS_POMMAX", {Money(payoutMax)}));
    }
    if (payoutMin != 0 && payout < payoutMin) {
      payout = payoutMin;
      modeText = Appended(modeText, text("IDS_POMMIN", {Money(payoutMin)}));
    }
    WriteLog(text("IDS_PAYOUTSTARTLOG", {modeName, Money(payout), t.DisplayText(QStringLiteral("source_accounttypeid")),
                                         payRecordText("destpayrecordtypeid"), caption, Money(balance)}),
             ltHint, cejSellingPartner, person);

    // debit starts as the payout. The reserve then lowers the payout or raises the debit, as
    // reserved_debfrompayout decides.
    double debit = payout;
    double reserve = 0;
    QString reserveText;
    const qint64 reserveType = t.AsInteger(QStringLiteral("reserved_accounttypeid"));
    if (reserveType > 0) {
      const double reserveAmount = t.AsFloat(QStringLiteral("reserved_amount"));
      // Reserve percentages and the whole-payout mode work on the payout after its max and min,
      // not on the balance.
      switch (t.AsInteger(QStringLiteral("reserved_mode"))) {
      case 0:
        reserve = payout;
        reserveText = text("IDS_POMWHOLEBRES");
        break;
      case 1:
        reserve = reserveAmount * payout / 100;
        reserveText = FormatFloat(QStringLiteral("0.00"), reserveAmount, FFormats) + u'%';
        break;
      case 2:
        reserve = reserveAmount;
        reserveText = text("IDS_POMFVRES", {Money(reserveAmount)});
        break;
      default: abortUnknownMode();
      }
      const double reserveMax = t.AsFloat(QStringLiteral("reserved_max"));
      const double reserveMin = t.AsFloat(QStringLiteral("reserved_min"));
      if (reserveMax != 0 && reserve > reserveMax) {
        reserve = reserveMax;
        reserveText = Appended(reserveText, text("IDS_POMMAX", {Money(reserveMax)}));
      }
      if (reserveMin != 0 && reserve < reserveMin) {
        reserve = reserveMin;
        reserveText = Appended(reserveText, text("IDS_POMMIN", {Money(reserveMin)}));
      }
      // The template's own cap comes first, then the account type's maxbalance; a cap of 0 means
      // no cap.
      double maxBalance = t.AsFloat(QStringLiteral("reserved_maxbalance"));
      if (maxBalance == 0)
        maxBalance = engine->Get_AccountTypeInfo(reserveType, QStringLiteral("maxbalance")).toDouble();
      if (maxBalance != 0) {
        double reserveBalance = 0;
        GetBalanceSum(reserveBalance, person, reserveType, t.AsInteger(QStringLiteral("reserved_maxblpayrecordtypeid")), true);
        WriteLog(text("IDS_MAXRVBLC", {t.DisplayText(QStringLiteral("reserved_accounttypeid")),
                                       payRecordText("reserved_maxblpayrecordtypeid"), caption, Money(reserveBalance),
                                       Money(maxBalance)}),
                 ltHint, cejSellingPartner, person);
        // Example: cap 1000, reserve balance 900 and reserve 300 give a reserve of 100. A reserve
        // balance of 1000 or more gives 0.
        if (maxBalance > reserveBalance) {
          if (reserveBalance + reserve > maxBalance)
            reserve = maxBalance - reserveBalance;
        } else {
          reserve = 0;
        }
        // The cap note is added to the reserve text whenever a cap exists, even when it did not
        // change the reserve.
        reserveText = Appended(reserveText, text("IDS_PORESMAXBAL", {Money(maxBalance)}));
      }
      // Example: payout 500 and reserve 100. When the reserve comes out of the payout, the payout
      // becomes 400 and the debit stays 500. Otherwise the payout stays 500 and the debit becomes
      // 600.
      if (t.AsBoolean(QStringLiteral("reserved_debfrompayout")))
        payout -= reserve;
      else
        debit = payout + reserve;
    }

    // The debit and the reserve booking both use this pay record type.
    const qint64 debitPayRecordType = t.AsInteger(QStringLiteral("reserved_payrecordtypeid"));
    const QString payoutText = t.AsString(QStringLiteral("descr")).replace(QStringLiteral("%PAYOUTMODE%"), modeText);
    if (payout != 0) {
      // A single payout record carries both the payout and the negated debit on the source account
      // type.
      Check(engine->Do_AddPayOutRecord(person, CalcToDate, payout, -debit, -1, source, debitPayRecordType,
                                       t.AsInteger(QStringLiteral("payoutpayrecordtypeid")), payoutText,
                                       t.AsInteger(QStringLiteral("payoutrecordtypeid"))));
    } else if (debit != 0 && source >= 0) {
      // No payout row carries the debit (the reserve took the whole payout): it is booked on its own, so
      // the reserve is never credited out of nothing.
      Check(engine->Do_AddAccountRecord(nullptr, -1, person, -debit, CalcToDate, payoutText, debitPayRecordType, -1, -1,
                                        sbmNone, 0, source, true, 1, 0, false, nullptr));
    }
    // The reserve is credited on the reserve account type with a positive amount, after the debit
    // has been booked.
    if (reserve != 0)
      Check(engine->Do_AddAccountRecord(nullptr, -1, person, reserve, CalcToDate,
                                        t.AsString(QStringLiteral("reserved_descr")).replace(QStringLiteral("%PAYOUTMODE%"), reserveText),
                                        debitPayRecordType, -1, -1, sbmNone, 0, reserveType, false, 1, 0, false, nullptr));
    // finishcalcpoint ends this person's template loop once this template is booked; the rest of
    // the templates are not read for this person.
    if (t.AsBoolean(QStringLiteral("finishcalcpoint"))) {
      WriteLog(text("IDS_FINCPRE"), ltHint);
      break;
    }
  }
}
