// nwmhost update-premium ID --date DATE: enters the premium of contract ID's typed products into the
// premium period holding DATE, through the calculation engine's call-back interface.
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/UserRights.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

namespace {

// The form that enters a contract's premiums.
const QString ContractsForm = QStringLiteral("TfrmPluginQVNWMProducts");

const char* const Usage = "nwmhost update-premium: usage: nwmhost update-premium CONTRACT-ID --date YYYY-MM-DD\n";

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  // Exactly three arguments in this order: ID, --date, DATE. ok is then reused by toLongLong, so a
  // non-numeric ID also ends in the usage text with exit code 2.
  bool ok = AArgs.size() == 3 && AArgs[1] == u"--date";
  const qint64 id = ok ? AArgs[0].toLongLong(&ok) : 0;
  if (!ok) {
    AErr << Usage;
    return 2;
  }
  // A date that cannot be read gets its own message but the same exit code 2.
  const TDateTime date = SqlTextToDateTime(AArgs[2], &ok);
  if (!ok) {
    AErr << "nwmhost update-premium: " << HostText("NotADate").arg(AArgs[2]) << '\n';
    return 2;
  }
  THostSession session(UnattendedOptions());
  // A failed start is only remembered; the command goes on and exits with 1 at the end.
  bool started = StartSession(session, AErr);
  if (!TUserAccess::Current()) {
    AErr << "nwmhost update-premium: " << HostText("NobodyLoggedIn") << '\n';
    return 1;
  }
  void* found = nullptr;
  if (!session.Main().GetPluginInterface(INWMCalcExtFunc::IID, &found)) {
    AErr << "nwmhost update-premium: " << HostText("CalcNoEngine") << '\n';
    return 1;
  }
  const IntfPtr<INWMCalcExtFunc> engine = IntfPtr<INWMCalcExtFunc>::adopt(static_cast<INWMCalcExtFunc*>(found));
  // The date is formatted with invariant settings for the messages, for example "2024-03-15".
  const QString day = FormatDateTime(QStringLiteral("yyyy-mm-dd"), date, TFormatSettings::Invariant());
  try {
    // The contracts form enters premiums: its right, and only into a contract the user sees (another is
    // missing to him).
    for (const TFormManagerEntry& entry : session.Registries().FormManagerEntries.Items())
      if (entry.FormClass == ContractsForm && entry.Right > 0)
        TUserRights::Require(entry.Module, entry.Right);
    // A contract that does not exist gets the same message as the engine's refusal, so the two
    // cases are not told apart.
    TQVCustomRecordSet contract(session.Database(), QStringLiteral("@table:nwm_products"));
    contract.SetSelectFields({QStringLiteral("id")});
    contract.Filters().AddFilter(QStringLiteral("id"), id);
    contract.Open();
    if (contract.RecordCount() == 0) {
      AErr << "nwmhost update-premium: " << HostText("PremiumNoPeriod").arg(QString::number(id), day) << '\n';
      return 1;
    }
    // A false answer from the engine ends the command with exit code 1 and writes nothing to
    // standard output.
    if (!engine->Do_UpdatePremiumByTypedContractProducts(id, date)) {
      AErr << "nwmhost update-premium: " << HostText("PremiumNoPeriod").arg(QString::number(id), day) << '\n';
      return 1;
    }
  } catch (const Exception& e) {
    AErr << "nwmhost update-premium: " << e.Message() << '\n';
    return 1;
  }
  AOut << HostText("PremiumUpdated").arg(QString::number(id), day) << '\n';
  // The success message is printed even when the start reported errors; the exit code is then 1.
  return started ? 0 : 1;
}

const THostCommandRegistration registration{
    {"update-premium", "enters the premium of a contract's typed products into the period holding a date", &Run}};

}  // namespace
