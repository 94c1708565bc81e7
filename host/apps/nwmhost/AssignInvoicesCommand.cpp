// nwmhost assign-invoices [--prepare-all] [--id ID]...: matches premium invoices to the contracts the
// user may see, as the premium-invoice list does, and prints each invoice it changed.
#include "host/apps/nwmhost/CalcCommand.h"
#include "host/apps/nwmhost/HostTexts.h"
#include "host/apps/nwmhost/HostReport.h"

#include "host/calc/INWMContractInvoices.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"

#include <QMap>

namespace {

const char* const Usage = "nwmhost assign-invoices: usage: nwmhost assign-invoices [--prepare-all] [--id ID]...\n";

// These are compared before and after the assignment. Index 0, the contract id, decides the linked
// count and whether indexes 4 and 5 (the premium amounts) are printed.
const char* const Watched[] = {"contractid", "guessedcustomerid", "guessedsocietyid", "guessedprtypeid", "oldcontractamount",
                               "contractamountdiff"};

QString Amount(const QVariant& AValue) { return UserAmount(AValue.toDouble()); }

// Values below 1, or values that do not convert (the default -1), print as "-".
QString Id(const QVariant& AValue) {
  const qint64 id = VarToInt64Def(AValue, -1);
  return id >= 1 ? QString::number(id) : QStringLiteral("-");
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  bool prepareAll = false;
  QVariantList ids;
  // Each --id must be followed by an integer of 1 or more, consumed through ++i. Any other
  // argument is a usage error with exit 2.
  for (int i = 0; i < AArgs.size(); ++i) {
    if (AArgs[i] == u"--prepare-all") {
      prepareAll = true;
      continue;
    }
    bool ok = AArgs[i] == u"--id" && i + 1 < AArgs.size();
    const qint64 id = ok ? AArgs[++i].toLongLong(&ok) : 0;
    if (!ok || id < 1) {
      AErr << Usage;
      return 2;
    }
    ids.append(id);
  }
  TCalcCommandSession session;
  // A failed module start does not stop the command. The assignment still runs, but the exit
  // becomes 1 at the line that sets exit.
  bool started = session.Start(QStringLiteral("assign-invoices"), AOut, AErr);
  if (!TUserAccess::Current())
    return session.Fail(HostText("NobodyLoggedIn"));
  void* found = nullptr;
  if (!session.Session().Main().GetPluginInterface(INWMContractInvoices::IID, &found))
    return session.Fail(HostText("InvoicesNoModule"));
  const IntfPtr<INWMContractInvoices> invoices = IntfPtr<INWMContractInvoices>::adopt(static_cast<INWMContractInvoices*>(found));

  TQVRecordSet rows(session.Session().Database(), QStringLiteral("nwm_contractinvoices"));
  // Without --id, the assignment works on every row the record set reads.
  if (!ids.isEmpty())
    rows.Filters().AddFilter(QStringLiteral("id"), ids, qftIn);
  rows.AddOrder(QStringLiteral("id"));
  rows.Open();
  // This snapshot is keyed by id and taken before the assignment changes the rows in place.
  QMap<qint64, QVariantList> before;
  for (int r = 0; r < rows.RecordCount(); ++r) {
    QVariantList values;
    for (const char* field : Watched)
      values << rows.Value(r, QLatin1String(field));
    before.insert(VarToInt64Def(rows.Value(r, QStringLiteral("id")), -1), values);
  }
  int exit = started ? 0 : 1;
  try {
    invoices->AssignContractInvoices(&rows, false, prepareAll);
  } catch (const EAbort&) {
    AErr << "nwmhost assign-invoices: " << HostText("InvoicesNotLoaded") << '\n';
    return 1;
  } catch (const ERightMissing& e) {
    return session.Fail(e.Message());
  } catch (const Exception& e) {
    AErr << "nwmhost assign-invoices: " << e.Message() << " (" << HostText("InvoicesStoredBelow") << ")\n";
    exit = 1;
  }
  int changed = 0, linked = 0;
  for (int r = 0; r < rows.RecordCount(); ++r) {
    const qint64 id = VarToInt64Def(rows.Value(r, QStringLiteral("id")), -1);
    QVariantList values;
    for (const char* field : Watched)
      values << rows.Value(r, QLatin1String(field));
    // Linked counts every row with a contract, changed or not.
    if (VarToInt64Def(values[0], -1) >= 1)
      ++linked;
    // An id missing from the snapshot gives an empty list, which never equals six values, so that
    // row counts as changed.
    if (values == before.value(id))
      continue;
    ++changed;
    AOut << HostText("InvoicesLine").arg(QString::number(id), rows.Value(r, QStringLiteral("contractno")).toString(), Id(values[0]),
                                          Id(values[1]), Id(values[2]), Id(values[3]));
    if (VarToInt64Def(values[0], -1) >= 1)
      AOut << ", " << HostText("InvoicesPremium").arg(Amount(values[4]), Amount(values[5]));
    AOut << '\n';
  }
  // Prints total, changed, linked and unlinked. For example, 10 rows with 7 linked print 3 as the
  // last number.
  AOut << HostText("InvoicesCount").arg(QString::number(rows.RecordCount()), QString::number(changed), QString::number(linked),
                                        QString::number(rows.RecordCount() - linked))
       << '\n';
  return exit;
}

const THostCommandRegistration registration{
    {"assign-invoices", "matches premium invoices to contracts and fills their reference premiums ([--prepare-all] [--id ID]...)", &Run}};

}  // namespace
