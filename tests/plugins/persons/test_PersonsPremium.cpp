// A contract's premium at a date, its product list, the global script function and the contract macros.
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/UserAccess.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "host/script/TfsScript.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Turns a calendar date into the host's TDateTime.
TDateTime D(int AYear, int AMonth, int ADay) { return EncodeDate(AYear, AMonth, ADay); }
// Mask bit of amount field n is 1 << (n + 1): field 1 gives 4, field 21 gives 1 << 22. Every mask
// below also sets bit 0.
qint64 FieldBit(int AField) { return qint64(1) << (AField + 1); }

class PersonsPremiumTest : public ::testing::Test {
protected:
  // Every test sees the same contracts. Contract is monthly from January to June, with a 100
  // premium and from April a premium split into parts. Weekly is paid weekly at 10.
  void SetUp() override {
    TestDatabase::EnsureApplication();
    // The clock is fixed to noon of 10 March 2025, so a date of 0, or Null in scripts, reads the
    // March period; TearDown resets the clock.
    HostClock::setFixed(D(2025, 3, 10) + 0.5);
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&db());
    FUser = std::make_unique<TUserAccess>(db(), TUserAccess::EnsureUser(db(), QStringLiteral("tester")));
    TUserAccess::SetCurrent(FUser.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}"),
                                                                          nullptr, nullptr, true));
    FDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    // Models with shipperiodid 1 and 6 are multiplied by 12 and by 52 in the yearly cases: 100
    // gives 1200 and 10 gives 520.
    const qint64 monthly = Insert("nwm_contractpaymodemodels", {{"descr", "monthly"}, {"shipperiodid", 1}});
    const qint64 weeklyModel = Insert("nwm_contractpaymodemodels", {{"descr", "weekly"}, {"shipperiodid", 6}});
    const qint64 weeklyPay = Insert("nwm_paymentmods", {{"descr", "weekly"}, {"shipperiodid", 6}});
    Contract = Insert("nwm_products", {{"pnumber", "A"}, {"startdate", D(2025, 1, 1)}, {"stopdate", D(2025, 6, 30)},
                                       {"contractpaymodemodelid", monthly}, {"coastnet", 55.0}});
    // January period: the whole premium 100 is in contractamount, and the mask 1 | 4 marks amount
    // field 1.
    Insert("nwm_contractpaymodeperioddata",
           {{"contractid", Contract}, {"perioddate", D(2025, 1, 1)}, {"contractamount", 100.0}, {"usedamountfieldsmask", 1 | FieldBit(1)}});
    // From April the premium is entered in parts.
    Insert("nwm_contractpaymodeperioddata",
           {{"contractid", Contract}, {"perioddate", D(2025, 4, 1)}, {"contractamount2", 30.0}, {"contractamount5", 5.0}, {"contractamount21", 7.0},
            {"usedamountfieldsmask", 1 | FieldBit(2) | FieldBit(5) | FieldBit(21)}});
    Weekly = Insert("nwm_products", {{"pnumber", "W"}, {"startdate", D(2025, 1, 1)}, {"stopdate", D(2025, 6, 30)},
                                     {"contractpaymodemodelid", weeklyModel}, {"paymentmodid", weeklyPay}});
    Insert("nwm_contractpaymodeperioddata",
           {{"contractid", Weekly}, {"perioddate", D(2025, 1, 1)}, {"contractamount", 10.0}, {"usedamountfieldsmask", 1 | FieldBit(1)}});
  }
  // Resets in the reverse order of SetUp, and the fixed clock last.
  void TearDown() override {
    FDm.reset();
    FPlugin.reset();
    TUserAccess::SetCurrent(nullptr);
    FUser.reset();
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
    HostClock::reset();
  }
  TDatabase& db() { return FTestDb->db(); }
  qint64 Insert(const char* ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), QLatin1String(ATable), csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // Compiles the text and calls its Main function. A compile error comes back as text, a Null
  // result as "Null", and any other result as FloatToStr of its double, so 100.0 reads "100".
  QString Script(const QString& AText) {
    TfsScript s;
    s.Lines = AText.split(u'\n');
    if (!s.Compile()) return QStringLiteral("compile: ") + s.ErrorMsg();
    const QVariant v = s.CallFunction(QStringLiteral("Main"));
    return VarIsNull(v) ? QStringLiteral("Null") : FloatToStr(v.toDouble());
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TUserAccess> FUser;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginQVNWMMain> FDm;
  // Ids of the two contracts created in SetUp; -1 only before SetUp has run.
  qint64 Contract = -1;
  qint64 Weekly = -1;
};

TEST_F(PersonsPremiumTest, PremiumOfAPeriodByAmountNumber) {
  // AmountNo 0, 1 and 22 all read the whole premium, 2 to 21 read the parts. Yearly scales the
  // period premium to a year. Check set to true gives 0 for a date before the contract starts;
  // with Check false the first period is used instead.
  const struct {
    const char* Case;
    TDateTime Date;
    bool Check;
    int AmountNo;
    bool Yearly;
    double Expected;
  } cases[] = {
      {"whole premium", D(2025, 3, 10), false, 0, false, 100},
      {"amount number 1 is the whole premium", D(2025, 3, 10), false, 1, false, 100},
      {"amount number 22 is the whole premium", D(2025, 3, 10), false, 22, false, 100},
      {"amount number 2 is the first part", D(2025, 4, 10), false, 2, false, 30},
      {"amount number 5 is the fourth part", D(2025, 4, 10), false, 5, false, 5},
      {"amount number 21 is the last part", D(2025, 4, 10), false, 21, false, 7},
      {"a part not entered", D(2025, 4, 10), false, 3, false, 0},
      {"no part in March", D(2025, 3, 10), false, 2, false, 0},
      {"monthly as yearly", D(2025, 3, 10), false, 0, true, 1200},
      {"date 0 is today", 0, false, 0, false, 100},
      {"before the contract, checked", D(2024, 12, 1), true, 0, false, 0},
      {"before the contract, unchecked: the first period", D(2024, 12, 1), false, 0, false, 100},
  };
  // Each case reads the plain contract's premium with net values.
  for (const auto& c : cases)
    EXPECT_DOUBLE_EQ(FDm->GetPremiumOfContract(Contract, c.Date, c.Check, true, c.AmountNo, c.Yearly, apvNetto), c.Expected) << c.Case;
  // Weekly as yearly: the weeks of the year.
  EXPECT_DOUBLE_EQ(FDm->GetPremiumOfContract(Weekly, D(2025, 3, 10), false, true, 0, true, apvNetto), 520);
  // A yearly model paid monthly: its period premium is already the yearly one.
  const qint64 yearlyModel = Insert("nwm_contractpaymodemodels", {{"descr", "yearly"}, {"shipperiodid", 5}});
  const qint64 monthlyPay = Insert("nwm_paymentmods", {{"descr", "monthly"}, {"shipperiodid", 1}});
  const qint64 yearly = Insert("nwm_products", {{"pnumber", "Y"}, {"startdate", D(2025, 1, 1)}, {"stopdate", D(2025, 12, 31)},
                                                {"contractpaymodemodelid", yearlyModel}, {"paymentmodid", monthlyPay}});
  Insert("nwm_contractpaymodeperioddata",
         {{"contractid", yearly}, {"perioddate", D(2025, 1, 1)}, {"contractamount", 1200.0}, {"usedamountfieldsmask", 1 | FieldBit(1)}});
  // A yearly model paid monthly is not multiplied again: its period premium 1200 is already the
  // yearly one.
  EXPECT_DOUBLE_EQ(FDm->GetPremiumOfContract(yearly, D(2025, 3, 10), false, true, 0, true, apvNetto), 1200);
  // An id of -1, or one with no contract, gives 0.
  EXPECT_DOUBLE_EQ(FDm->GetPremiumOfContract(-1, D(2025, 3, 10), false, true, 0, false, apvNetto), 0);
  EXPECT_DOUBLE_EQ(FDm->GetPremiumOfContract(Contract + 100, D(2025, 3, 10), false, true, 0, false, apvNetto), 0);
}

// A script calls the module's global function, with and without its defaulted arguments.
TEST_F(PersonsPremiumTest, ScriptsCallTheGlobalFunction) {
  const QString id = QString::number(Contract);
  // A Null date reads today, 10 March, so the whole premium 100.
  EXPECT_EQ(Script(QStringLiteral("function Main: Variant; begin Result := GetContractPeriodPremium(%1, Null); end; begin end.").arg(id)), "100");
  // The fifth part in April, 5, made yearly on the monthly model: 5 × 12 = 60.
  EXPECT_EQ(Script(QStringLiteral("function Main: Variant; begin Result := GetContractPeriodPremium(%1, EncodeDate(2025, 4, 10), False, True, 5, True); end; begin end.")
                       .arg(id)),
            "60");
  // Checked and before the contract's start gives 0.
  EXPECT_EQ(Script(QStringLiteral("function Main: Variant; begin Result := GetContractPeriodPremium(%1, EncodeDate(2024, 12, 1), True); end; begin end.").arg(id)), "0");
  // A Null contract id gives a Null result, which the helper prints as "Null".
  EXPECT_EQ(Script(QStringLiteral("function Main: Variant; begin Result := GetContractPeriodPremium(Null, Null); end; begin end.")), "Null");
}

TEST_F(PersonsPremiumTest, MacrosExpandForARecord) {
  // The comma inside this description makes the comma-separated product list quote it.
  const qint64 life = Insert("nwm_contracttypedproducttypes", {{"descr", "Life, plus"}});
  const qint64 home = Insert("nwm_contracttypedproducttypes", {{"descr", "Home"}});
  Insert("nwm_contracttypedproducts", {{"contractid", Contract}, {"contracttypedproductid", life}});
  Insert("nwm_contracttypedproducts", {{"contractid", Contract}, {"contracttypedproductid", home}});
  // Macros are looked up by name in the host registries and expanded for a record id.
  const TMacroDeclaration* premium = HostRegistries().Macros.Find(QStringLiteral("currentpremium"));
  ASSERT_NE(premium, nullptr);
  // Expanded today, 10 March, so the January premium 100.
  EXPECT_EQ(premium->Expand({Contract}), QStringLiteral("100"));
  const TMacroDeclaration* products = HostRegistries().Macros.Find(QStringLiteral("productlist"));
  ASSERT_NE(products, nullptr);
  EXPECT_EQ(products->Expand({Contract}), QStringLiteral("\"Life, plus\",Home"));
  // With ';' as separator and 2 as third argument, the list holds the product type ids in
  // insertion order, unquoted.
  EXPECT_EQ(FDm->GetProductListOfContract(Contract, u';', 2), QStringLiteral("%1;%2").arg(life).arg(home));
  // A contract without typed products expands to an empty string.
  EXPECT_EQ(products->Expand({Weekly}), QString());
}

}  // namespace

namespace {

// The premium of a period from its invoices, and the stop date moved past the invoiced period.
TEST_F(PersonsPremiumTest, PremiumAndStopDateFromInvoices) {
  // A March invoice of 120 for the monthly contract; its amount field is marked in the mask just
  // like in the period data.
  Insert("nwm_contractinvoices", {{"contractid", Contract}, {"periodfrom", D(2025, 3, 1)}, {"periodto", D(2025, 3, 31)},
                                  {"usedamountfieldsmask", 1 | FieldBit(1)}, {"contractamount", 120.0}});
  // One contract has no stop date, another has its stop date at the open-end mark; neither may be
  // moved.
  const qint64 open = Insert("nwm_products", {{"pnumber", "O"}, {"startdate", D(2025, 1, 1)}});
  const qint64 marked = Insert("nwm_products", {{"pnumber", "M"}, {"startdate", D(2025, 1, 1)}, {"stopdate", -657433.0}});
  // Reads pnumber and stopdate of every contract row, so the stop dates before and after can be
  // compared.
  const auto stopDates = [&] { return TableRows(db(), QStringLiteral("nwm_products"), {QStringLiteral("pnumber"), QStringLiteral("stopdate")}); };
  const QStringList before = stopDates();

  // The invoiced period ends two months after the monthly contract's stop date: two months forward.
  FDm->UpdateContractPremiumByInvoices(Contract, D(2025, 3, 10) + 0.5, D(2025, 8, 30));
  // After the update the March premium reads 120 from the invoice instead of the 100 from the
  // period data.
  EXPECT_DOUBLE_EQ(FDm->GetPremiumOfContract(Contract, D(2025, 3, 10), false, true, 0, false, apvNetto), 120);
  TQVRecordSet contract(db(), QStringLiteral("nwm_products"));
  contract.Filters().AddFilter(QStringLiteral("id"), Contract);
  contract.Open();
  // The stop date moves from 30 June to 30 August.
  EXPECT_EQ(contract.AsDateTime(QStringLiteral("stopdate")), D(2025, 8, 30));

  // Without stop date, with a stop date at the open-end mark, or for no contract: the stop date stays.
  for (qint64 id : {open, marked, qint64(1) << 40}) FDm->UpdateContractPremiumByInvoices(id, D(2025, 3, 1), D(2026, 1, 1));
  QStringList after = stopDates();
  // Rows past the first two are compared; the stop dates of the open and marked contracts must not
  // change.
  EXPECT_EQ(after.mid(2), before.mid(2));

  // On the caller's row: written there, stored by the caller.
  FDm->UpdateContractPremiumByInvoices(&contract, 0, D(2025, 3, 1), D(2025, 9, 15));
  EXPECT_EQ(contract.State(), rsEdit);
  EXPECT_EQ(stopDates(), after);
  contract.Post();
  // An invoiced period ending 15 September gives 30 September as stop date.
  EXPECT_EQ(contract.AsDateTime(QStringLiteral("stopdate")), D(2025, 9, 30));
}

} // namespace
