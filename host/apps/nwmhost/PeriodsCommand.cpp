// nwmhost periods ID [--at DATE]: the premium periods of a contract as the persons module loads them,
// or the one that holds DATE.
#include "host/apps/nwmhost/HostCommand.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/calc/INWMContractPeriods.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostMainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <cmath>

namespace {

const char* const Usage = "nwmhost periods: usage: nwmhost periods CONTRACT-ID [--at YYYY-MM-DD]\n";

QString DateText(TDateTime AValue) {
  if (AValue <= MinDateTime)
    return QStringLiteral("-");
  return FormatDateTime(QStringLiteral("yyyy-mm-dd"), AValue, TFormatSettings::Invariant());
}

QString Amount(double AValue) { return UserAmount(AValue); }

void PrintPeriod(const TContractPeriodRow& APeriod, QTextStream& AOut) {
  QStringList entered;
  for (int field : APeriod.EnteredFields)
    entered << QString::number(field);
  AOut << QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
              .arg(DateText(APeriod.PeriodDate), -10)
              .arg(DateText(APeriod.PeriodEndDate), -10)
              .arg(APeriod.IsException ? QStringLiteral("yes") : QStringLiteral("no"), -9)
              .arg(entered.isEmpty() ? QStringLiteral("-") : entered.join(u','), -8)
              .arg(Amount(APeriod.Amount[0]), 14)
              .arg(Amount(APeriod.Amount[1]), 14)
              .arg(Amount(APeriod.Amount[2]), 14);
  for (int part = 0; part < APeriod.Parts.size(); ++part) {
    const TContractPeriodAmount& amount = APeriod.Parts[part];
    if (amount[0] != 0 || amount[1] != 0 || amount[2] != 0)
      AOut << QStringLiteral("%1part %2  %3  %4  %5\n")
                  .arg(QString(), 56)
                  .arg(part, 2)
                  .arg(Amount(amount[0]), 14)
                  .arg(Amount(amount[1]), 14)
                  .arg(Amount(amount[2]), 14);
  }
  static const char* const States[] = {"unknown", "generated", "added", "changed", "deleted", "added, changed"};
  for (const TContractPeriodPayment& payment : APeriod.Payments) {
    const int state = payment.ExceptionType >= 0 && payment.ExceptionType <= 5 ? payment.ExceptionType : 0;
    AOut << QStringLiteral("  payment %1  type %2  %3  mode %4  amount %5  commission %6\n")
                .arg(DateText(payment.PeriodDate), -10)
                .arg(payment.PayRecordTypeID)
                .arg(QLatin1String(States[state]), -14)
                .arg(payment.AmountMode)
                .arg(Amount(payment.Amount))
                .arg(payment.Error.isEmpty() ? Amount(payment.Commission) : QStringLiteral("error: ") + payment.Error);
  }
}

void PrintPeriods(const TContractPeriods& AContract, const QList<TContractPeriodRow>& APeriods, QTextStream& AOut) {
  AOut << QStringLiteral("contract %1 (id %2): ship period %3, pay-mode model %4 with ship period %5\n")
              .arg(AContract.Number)
              .arg(AContract.ContractID)
              .arg(AContract.ShipPeriodID)
              .arg(AContract.PayModeModelID)
              .arg(AContract.PayModeModelShipPeriodID);
  AOut << QStringLiteral("%1  %2  %3  %4  %5  %6  %7\n")
              .arg(QStringLiteral("start"), -10)
              .arg(QStringLiteral("end"), -10)
              .arg(QStringLiteral("exception"), -9)
              .arg(QStringLiteral("entered"), -8)
              .arg(QStringLiteral("net"), 14)
              .arg(QStringLiteral("gross"), 14)
              .arg(QStringLiteral("commission"), 14);
  for (const TContractPeriodRow& period : APeriods)
    PrintPeriod(period, AOut);
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  bool ok = AArgs.size() == 1 || (AArgs.size() == 3 && AArgs[1] == u"--at");
  const qint64 id = ok ? AArgs[0].toLongLong(&ok) : 0;
  if (!ok) {
    AErr << Usage;
    return 2;
  }
  TDateTime at = MinDateTime;
  if (AArgs.size() == 3) {
    at = SqlTextToDateTime(AArgs[2], &ok);
    if (!ok) {
      AErr << "nwmhost periods: \"" << AArgs[2] << "\" is not a date (YYYY-MM-DD)\n";
      return 2;
    }
  }
  THostSession session(UnattendedOptions());
  bool started = StartSession(session, AErr);
  void* found = nullptr;
  if (!session.Main().GetPluginInterface(INWMContractPeriods::IID, &found)) {
    AErr << "nwmhost periods: no loaded module provides the premium periods of contracts\n";
    return 1;
  }
  const IntfPtr<INWMContractPeriods> periods = IntfPtr<INWMContractPeriods>::adopt(static_cast<INWMContractPeriods*>(found));
  try {
    TContractPeriods contract;
    if (!periods->GetContractPeriods(id, contract)) {
      AErr << "nwmhost periods: there is no contract with id " << id << '\n';
      return 1;
    }
    QList<TContractPeriodRow> shown = contract.Periods;
    if (at > MinDateTime) {
      // The last period whose days include the day of DATE.
      const qint64 day = qint64(std::trunc(at));
      shown.clear();
      for (auto it = contract.Periods.crbegin(); it != contract.Periods.crend(); ++it)
        if (qint64(std::trunc(it->PeriodDate)) <= day && day <= qint64(std::trunc(it->PeriodEndDate))) {
          shown << *it;
          break;
        }
      if (shown.isEmpty()) {
        AErr << "nwmhost periods: no period of contract " << contract.Number << " holds " << DateText(at) << '\n';
        return 1;
      }
    }
    PrintPeriods(contract, shown, AOut);
    return started ? 0 : 1;
  } catch (const Exception& e) {
    AErr << "nwmhost periods: " << e.Message() << '\n';
    return 1;
  }
}

const THostCommandRegistration registration{
    {"periods", "the premium periods of a contract, or the one holding a date (--at)", &Run}};

}  // namespace
