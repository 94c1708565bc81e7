// The premium-invoice operations of the loaded server module, as other modules and the host's programs
// reach them: the engine's controlling data of an invoice row, and the matching by GUID.
#include "host/data/AccessScope.h"
#include "host/framework/MappedLibraries.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/calc/INWMContractInvoices.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/DateTime.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Returns an empty pointer when the host has no object registered under I::IID, so a following
// ASSERT_TRUE fails the test instead of dereferencing null; otherwise the raw object from
// GetPluginInterface is wrapped with adopt.
template <class I>
IntfPtr<I> Interface() {
  void* obj = nullptr;
  if (!HostMainInterface()->GetPluginInterface(I::IID, &obj))
    return {};
  return IntfPtr<I>::adopt(static_cast<I*>(obj));
}

// Adds one field per map entry to a single insert and returns what Execute yields; the test keeps
// that value from the nwm_products insert as the contract id later expected in the invoice's
// contractid.
qint64 Insert(TDatabase& ADb, const char* ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADb, QLatin1String(ATable), csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

TEST(PertrixInvoices, TheLoadedModuleMatchesInvoicesAndFillsTheirReferencePremiums) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  THostOptions options;
  options.DatabaseUrl = testDb.Url();
  options.Modules = {BuildPath(QStringLiteral("plugins/PertrixServer.so"))};
  options.UserLogin = QStringLiteral("tester");
  THostSession session(options);
  ASSERT_TRUE(session.LoadModules().isEmpty());
  session.OpenDatabase(true);
  TDatabase& db = session.Database();
  qint64 contract = -1;
  {
    TSystemAccessScope seeding;  // the rows the test starts from, written before anybody logs in
    // The product number "AB-7" differs in case and separator from the invoice's "ab 7", yet the
    // assertion after AssignContractInvoices expects the invoice to find this contract.
    contract = Insert(db, "nwm_products", {{"pnumber", "AB-7"}, {"startdate", EncodeDate(2025, 1, 1)}});
    Insert(db, "nwm_contractpaymodeperioddata",
           {{"contractid", contract}, {"perioddate", EncodeDate(2025, 1, 1)}, {"contractamount", 99.0}, {"usedamountfieldsmask", 1 | (1 << 2)}});
    Insert(db, "nwm_contractinvoices", {{"contractno", "ab 7"}, {"periodfrom", EncodeDate(2025, 2, 1)}, {"contractamount", 100.0}});
  }
  ASSERT_TRUE(session.StartModules().isEmpty());

  const IntfPtr<INWMContractInvoices> invoices = Interface<INWMContractInvoices>();
  ASSERT_TRUE(invoices);
  TQVRecordSet rows(db, QStringLiteral("nwm_contractinvoices"));
  rows.Open();
  // Expected outcome: contractid is set to the seeded contract, oldcontractamount is 99 from the
  // period row, and the difference is 100 - 99 = 1.
  invoices->AssignContractInvoices(&rows, false, false);
  EXPECT_EQ(rows.AsInteger(QStringLiteral("contractid")), contract);
  EXPECT_DOUBLE_EQ(rows.AsFloat(QStringLiteral("oldcontractamount")), 99);
  EXPECT_DOUBLE_EQ(rows.AsFloat(QStringLiteral("contractamountdiff")), 1);

  // The engine's operation, on a row the caller edits and stores: before the first period, the first.
  const IntfPtr<INWMCalcExtFunc> engine = Interface<INWMCalcExtFunc>();
  ASSERT_TRUE(engine);
  rows.Edit();
  rows.SetValue(QStringLiteral("periodfrom"), EncodeDate(2024, 6, 1));
  rows.SetValue(QStringLiteral("contractamount"), 90.0);
  // With the last argument false the old amount stays 99, so the difference is 90 - 99 = -9; with
  // true the period 2024-06-01 lies before the only period row (2025-01-01), giving an old amount
  // of 0 and a difference of 90.
  engine->UpdateContractInvoiceControllingData(&rows, 0, false);
  EXPECT_DOUBLE_EQ(rows.AsFloat(QStringLiteral("contractamountdiff")), -9);
  engine->UpdateContractInvoiceControllingData(&rows, 0, true);
  EXPECT_DOUBLE_EQ(rows.AsFloat(QStringLiteral("oldcontractamount")), 0) << "no period before the first";
  EXPECT_DOUBLE_EQ(rows.AsFloat(QStringLiteral("contractamountdiff")), 90);
  rows.Post();
}

}  // namespace
