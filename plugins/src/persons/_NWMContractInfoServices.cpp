/*
 * Serves contract infos from the calculation data module while it is attached. Once Detach clears
 * the owner, conversions fail with a stored error, currency text is empty, log lines are dropped,
 * and the max-full look-up throws.
 */
#include "_NWMContractInfoServices.h"

#include "_NWMBookings.h"
#include "_dmPluginNWMCalculations.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/Exceptions.h"

namespace {
const QString Detached = QStringLiteral("The calculation module is no longer loaded");
}  // namespace

TdmPluginNWMCalculations& TNWMContractInfoServices::Owner() const {
  if (!FOwner)
    throw Exception(Detached);
  return *FOwner;
}

bool TNWMContractInfoServices::ConvertCurrency(qint64 AFromCurrencyDBID, qint64 AToCurrencyDBID, double& AAmount,
                                               double& AExRate, qint64 AExRateDBID) {
  if (!FOwner) {
    // Stored so that LastConversionError can explain a failure caused by detaching.
    FDetachedError = Detached;
    return false;
  }
  // While attached, the currencies module reports its own errors.
  FDetachedError.clear();
  return FOwner->Currencies().ConvertCurrency(AFromCurrencyDBID, AToCurrencyDBID, AAmount, AExRate, AExRateDBID);
}

QString TNWMContractInfoServices::LastConversionError() {
  return FOwner ? FOwner->Currencies().GetLastError() : FDetachedError;
}

QString TNWMContractInfoServices::CurrencyText(qint64 ACurrencyDBID) {
  return FOwner ? FOwner->Currencies().GetCurrencyText(ACurrencyDBID) : QString();
}

double TNWMContractInfoServices::MaxFull(qint64 AContractDBID, TDateTime AValDate) {
  TDateTime atValDate = MinDateTime;
  // Every row counts, whatever its win part; the date the look-up finds is not passed on.
  return Owner().Bookings().GetMaxFull(AContractDBID, AValDate, atValDate, wpmNone, false, false);
}

void TNWMContractInfoServices::WriteError(const QString& AMsg) {
  if (FOwner)
    FOwner->WriteLog(AMsg, ltError);
}
