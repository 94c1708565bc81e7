// nwmhost periods ID [--at DATE]: the premium periods of a contract as the persons module loads them,
// or the one that holds DATE.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/calc/INWMContractPeriods.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostMainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <cmath>

namespace {

// Printed for a wrong argument count, a non-numeric ID, or a second argument other than --at.
const char* const Usage = "nwmhost periods: usage: nwmhost periods CONTRACT-ID [--at YYYY-MM-DD]\n";

// Any value at or below MinDateTime prints as "-", so a period or payment date holding that value
// shows as no date.
QString DateText(TDateTime AValue) {
  if (AValue <= MinDateTime)
    return QStringLiteral("-");
  return FormatDateTime(QStringLiteral("yyyy-mm-dd"), AValue, TFormatSettings::Invariant());
}

// Amounts go through UserAmount, so every amount column uses the same formatting.
QString Amount(double AValue) { return UserAmount(AValue); }

// The columns of the period list: start, end, exception, entered, net, gross, commission.
struct TPeriodColumns {
  QString Headers[7];
  int Widths[7];
  // Header texts and widths are worked out once per list; each base width's sign sets the
  // alignment, leaving the four descriptive columns left-aligned and the three amounts
  // right-aligned.
  TPeriodColumns() {
    const char* const keys[] = {"PeriodsStart", "PeriodsEnd", "PeriodsException", "PeriodsEntered", "PeriodsNet", "PeriodsGross",
                                "PeriodsCommission"};
    const int widths[] = {-10, -10, -9, -8, 14, 14, 14};
    for (int i = 0; i < 7; ++i) {
      Headers[i] = HostText(keys[i]);
      Widths[i] = HostColumnWidth(Headers[i], widths[i]);
    }
  }
};

void PrintPeriod(const TContractPeriodRow& APeriod, const TPeriodColumns& AColumns, QTextStream& AOut) {
  // The rows use the same widths as the header, so their columns line up with it.
  const int* widths = AColumns.Widths;
  QStringList entered;
  // The entered field numbers are joined with commas, so fields 1 and 3 print as "1,3", and "-"
  // when there are none.
  for (int field : APeriod.EnteredFields)
    entered << QString::number(field);
  AOut << QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
              .arg(DateText(APeriod.PeriodDate), widths[0])
              .arg(DateText(APeriod.PeriodEndDate), widths[1])
              .arg(HostText(APeriod.IsException ? "Yes" : "No"), widths[2])
              .arg(entered.isEmpty() ? QStringLiteral("-") : entered.join(u','), widths[3])
              .arg(Amount(APeriod.Amount[0]), widths[4])
              .arg(Amount(APeriod.Amount[1]), widths[5])
              .arg(Amount(APeriod.Amount[2]), widths[6]);
  // A part's amounts below the period's, its label 11 characters into the net column.
  int indent = 8 + 11;
  // The indent is 8 for the four two-space separators, plus 11, plus the first four column widths
  // without their signs; with the base widths 10, 10, 9 and 8 kept, that is 8 + 11 + 37 = 56.
  for (int i = 0; i < 4; ++i) indent += std::abs(widths[i]);
  const QString partLabel = HostText("PeriodsPart");
  for (int part = 0; part < APeriod.Parts.size(); ++part) {
    const TContractPeriodAmount& amount = APeriod.Parts[part];
    // A part whose three amounts are all zero is skipped; the part number printed is its
    // zero-based index in Parts.
    if (amount[0] != 0 || amount[1] != 0 || amount[2] != 0)
      AOut << QStringLiteral("%1%2 %3  %4  %5  %6\n")
                  .arg(QString(), indent)
                  .arg(partLabel)
                  .arg(part, 2)
                  .arg(Amount(amount[0]), widths[4])
                  .arg(Amount(amount[1]), widths[5])
                  .arg(Amount(amount[2]), widths[6]);
  }
  static const char* const States[] = {"PaymentUnknown", "PaymentGenerated", "PaymentAdded", "PaymentChanged", "PaymentDeleted",
                                       "PaymentAddedChanged"};
  for (const TContractPeriodPayment& payment : APeriod.Payments) {
    // An ExceptionType outside 0 to 5 falls back to index 0, so it prints as an unknown payment
    // state.
    const int state = payment.ExceptionType >= 0 && payment.ExceptionType <= 5 ? payment.ExceptionType : 0;
    // When the payment carries an error text, that text takes the place of the commission amount.
    AOut << "  "
         << HostText("PeriodsPayment")
                .arg(DateText(payment.PeriodDate), -10)
                .arg(payment.PayRecordTypeID)
                .arg(HostText(States[state]), -14)
                .arg(payment.AmountMode)
                .arg(Amount(payment.Amount))
                .arg(payment.Error.isEmpty() ? Amount(payment.Commission) : HostText("PeriodsError").arg(payment.Error))
         << '\n';
  }
}

void PrintPeriods(const TContractPeriods& AContract, const QList<TContractPeriodRow>& APeriods, QTextStream& AOut) {
  AOut << HostText("PeriodsContract")
              .arg(AContract.Number, QString::number(AContract.ContractID), QString::number(AContract.ShipPeriodID),
                   QString::number(AContract.PayModeModelID), QString::number(AContract.PayModeModelShipPeriodID))
       << '\n';
  const TPeriodColumns columns;
  AOut << QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
              .arg(columns.Headers[0], columns.Widths[0])
              .arg(columns.Headers[1], columns.Widths[1])
              .arg(columns.Headers[2], columns.Widths[2])
              .arg(columns.Headers[3], columns.Widths[3])
              .arg(columns.Headers[4], columns.Widths[4])
              .arg(columns.Headers[5], columns.Widths[5])
              .arg(columns.Headers[6], columns.Widths[6]);
  for (const TContractPeriodRow& period : APeriods)
    PrintPeriod(period, columns, AOut);
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  // Only "ID" or "ID --at DATE" is accepted, so --at before the ID is refused; toLongLong runs
  // only when the shape is right, otherwise ok is already false.
  bool ok = AArgs.size() == 1 || (AArgs.size() == 3 && AArgs[1] == u"--at");
  const qint64 id = ok ? AArgs[0].toLongLong(&ok) : 0;
  if (!ok) {
    AErr << Usage;
    return 2;
  }
  // MinDateTime marks that no --at was given, so a DATE that parses to MinDateTime or earlier is
  // treated the same as no --at.
  TDateTime at = MinDateTime;
  if (AArgs.size() == 3) {
    at = SqlTextToDateTime(AArgs[2], &ok);
    if (!ok) {
      AErr << "nwmhost periods: " << HostText("NotADate").arg(AArgs[2]) << '\n';
      return 2;
    }
  }
  THostSession session(UnattendedOptions());
  // A failed start does not stop the command; it only turns the final exit status into 1 after the
  // periods are printed.
  bool started = StartSession(session, AErr);
  void* found = nullptr;
  // Without the contract-period plugin the command stops here with exit 1.
  if (!session.Main().GetPluginInterface(INWMContractPeriods::IID, &found)) {
    AErr << "nwmhost periods: " << HostText("PeriodsNoModule") << '\n';
    return 1;
  }
  const IntfPtr<INWMContractPeriods> periods = IntfPtr<INWMContractPeriods>::adopt(static_cast<INWMContractPeriods*>(found));
  try {
    // The periods are the contract's: read with the contracts' read right, of a contract the user sees (one
    // he may not see is missing to him, as a missing one).
    TQVRecordSet visible(session.Database(), QStringLiteral("nwm_products"));
    visible.SetSelectFields({QStringLiteral("id")});
    visible.Filters().AddFilter(QStringLiteral("id"), id);
    // The query is filtered to the single contract id; a contract the user may not see yields no
    // record.
    visible.Open();
    TContractPeriods contract;
    // An unseen contract and a contract without periods get the same message, so the output does
    // not tell them apart.
    if (visible.RecordCount() == 0 || !periods->GetContractPeriods(id, contract)) {
      AErr << "nwmhost periods: " << HostText("PeriodsNoContract").arg(id) << '\n';
      return 1;
    }
    QList<TContractPeriodRow> shown = contract.Periods;
    if (at > MinDateTime) {
      // The last period whose days include the day of DATE.
      const qint64 day = qint64(std::trunc(at));
      shown.clear();
      // trunc drops the time of day, so whole days are compared: at 45000.75 gives day 45000,
      // which a period from 44990.0 to 45019.0 holds. Searching from the end picks the last
      // matching period when periods overlap.
      for (auto it = contract.Periods.crbegin(); it != contract.Periods.crend(); ++it)
        if (qint64(std::trunc(it->PeriodDate)) <= day && day <= qint64(std::trunc(it->PeriodEndDate))) {
          shown << *it;
          break;
        }
      if (shown.isEmpty()) {
        AErr << "nwmhost periods: " << HostText("PeriodsNoPeriod").arg(contract.Number, DateText(at)) << '\n';
        return 1;
      }
    }
    PrintPeriods(contract, shown, AOut);
    // A successful listing still exits 1 when the session did not start cleanly.
    return started ? 0 : 1;
  } catch (const Exception& e) {
    AErr << "nwmhost periods: " << e.Message() << '\n';
    return 1;
  }
}

const THostCommandRegistration registration{
    {"periods", "the premium periods of a contract, or the one holding a date (--at)", &Run}};

}  // namespace
