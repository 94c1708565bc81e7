// The persons module's server jobs (selling-partner tree data, claim accounting totals) run by the host's
// job runner, and the contract state history written after contract edits.
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"
#include "plugins/src/persons/_NWMServerJobs.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/NWMPluginMode.h"
#include "host/framework/ServerBackgroundJobs.h"
#include "host/framework/ServerJobRunner.h"
#include "host/framework/UserAccess.h"

#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

#include "support/AccessFixture.h"
#include "support/TestDatabase.h"

#include <QThread>
#include <gtest/gtest.h>

// Quotes QString values in gtest messages, so empty fields in the space-joined rows stay visible.
void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// The plugin id the client plugin base is built with.
const QString PersonsModule = QStringLiteral("{14003704-5069-4B18-AA23-A71F76B231C2}");
// Job identifiers handed to the host's background-job call and matched against each outcome's
// Identifier in RunJob.
const TGUID TreeDataJob{"{9D680B8F-9151-493D-B507-60EECE9D7CB7}"};
const TGUID ClaimTotalsJob{"{AECA8FC2-3905-493B-8C0B-B07386A7BAC1}"};

// A host with the persons main data module (and, when asked, the calculation data module) on a database of
// the given catalogues.
class PersonsJobsHost : public ::testing::Test {
protected:
  // Adds the bookkeeping catalogue to the host's catalogues. SetUp calls this virtually, so a
  // subclass override replaces the whole list, bookkeeping included.
  virtual QStringList Catalogues() const {
    return THostSession::CatalogueFiles() + QStringList{QStringLiteral("tests/data/plugins/persons/bookkeeping.json")};
  }
  void SetUp() override {
    TestDatabase::EnsureApplication();
    HostClock::setFixed(EncodeDate(2026, 3, 1));
    FTestDb = std::make_unique<TestDatabase>(Catalogues());
    FRegistries = std::make_unique<THostRegistries>();
    FMain = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    SetHostMainInterface(FMain.get());
    SetHostDatabase(&db());
    // The ACL filter is installed before any user exists, so the first user must be written under
    // a system access scope.
    TCVBDynamicACLFilter::Install(db());
    {
      TSystemAccessScope seeding;  // the first user, written before anybody logs in
      FAdmin = std::make_unique<TUserAccess>(db(), TUserAccess::EnsureUser(db(), QStringLiteral("admin")));
    }
    TUserAccess::SetCurrent(FAdmin.get());
    FPlugin = IntfPtr<TClientPluginBase>(NewInterfaced<TClientPluginBase>(PersonsModule, nullptr, nullptr, true));
    // Unlike the report tests, the enterprise ACL mode is on here, so reads go through the
    // installed access filter.
    SetInstallationPluginModes(TNWMPluginModeSet{nwmFinanceCalculations, nwmPersons, nwmEnterpriseACL});
    // Only StateHistoryTest creates the calculation module; here FCalc stays empty.
    FDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
  }
  // Waits for all job groups first, so background writes end before the data modules and the
  // database go. The access filter hook is cleared before the database is unregistered.
  void TearDown() override {
    HostRegistries().JobGroups().WaitForAll();
    FCalc.reset();
    FDm.reset();
    FPlugin.reset();
    TUserAccess::SetCurrent(nullptr);
    FAdmin.reset();
    db().SetAccessFilterHook({});
    SetHostDatabase(nullptr);
    SetHostMainInterface(nullptr);
    FMain.reset();
    FRegistries.reset();
    FTestDb.reset();
    HostClock::reset();
  }
  TDatabase& db() { return FTestDb->db(); }
  // QVariantMap iterates in key order, so fields are added alphabetically rather than in the order
  // written at the call.
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // One filter only, equality by default. The state history test passes qftIn with a
  // comma-separated id list.
  void Update(const QString& ATable, const QVariantMap& AValues, const QString& AField, const QVariant& AFilter,
              TQVFilterType AType = qftEqual) {
    TClientSQL sql(db(), ATable, csaUpdate);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    sql.Filters().AddFilter(AField, AFilter, AType);
    sql.Execute();
  }
  // Reads under a system scope, so the access filter hides no rows. Each row comes back as its
  // fields joined by spaces; a null field leaves two spaces, as in "7 <cover>  5 0 5 5".
  QStringList Rows(const QString& ATable, const QStringList& AFields) {
    TSystemAccessScope all;
    return TableRows(db(), ATable, AFields);
  }
  // Queues the job, then runs the whole queue synchronously on this database. Only outcomes whose
  // Identifier matches are returned, so other queued jobs' outcomes are dropped.
  QList<TServerJobOutcome> RunJob(const TGUID& AJob) {
    TCVBSystemCorePlugin::RunServerBackgroundJob(AJob);
    QList<TServerJobOutcome> outcomes = TServerJobRunner(db()).RunQueue();
    QList<TServerJobOutcome> mine;
    for (const auto& outcome : outcomes)
      if (outcome.Identifier == AJob) mine.append(outcome);
    return mine;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostRegistries> FRegistries;
  IntfPtr<THostMainInterface> FMain;
  std::unique_ptr<TUserAccess> FAdmin;
  IntfPtr<TClientPluginBase> FPlugin;
  std::unique_ptr<TdmPluginQVNWMMain> FDm;
  std::unique_ptr<TdmPluginNWMCalculations> FCalc;
};

class TreeDataTest : public PersonsJobsHost {
protected:
  // The fixture and the selling-partner assignment must be in place before a tree job or builder
  // runs.
  void SetUp() override {
    PersonsJobsHost::SetUp();
    F = TAccessFixture::Fill(db());
    FDm->SetSellingPartnerAssignmentDBID(F.SellingPartner);
  }
  // Turns an id back into its fixture name, or into the number when no listed person has it.
  QString Name(qint64 AID) const {
    for (const char* person : {"Anna", "Ben", "Carl", "Xaver", "Dora", "Paul", "Quinn"})
      if (F[QLatin1String(person)] == AID) return QLatin1String(person);
    return QString::number(AID);
  }
  // "ancestor child level relative-level" by fixture names, sorted.
  QStringList TreeRows() {
    QStringList rows;
    for (const QString& row : Rows(QStringLiteral("nwm_vpstruct_treedata"), {QStringLiteral("addressid"), QStringLiteral("childaddressid"),
                                                                             QStringLiteral("treelevel"), QStringLiteral("reltreelevel")})) {
      // Splitting on spaces assumes none of the four fields is empty or contains a space.
      const QStringList parts = row.split(u' ');
      rows.append(QStringLiteral("%1 %2 %3 %4").arg(Name(parts[0].toLongLong()), Name(parts[1].toLongLong()), parts[2], parts[3]));
    }
    rows.sort();
    return rows;
  }
  TAccessFixture F;
};

TEST_F(TreeDataTest, TheTreeDataOfTheFixtureHoldsEveryPersonsRowsAndEqualsTheDownlineLists) {
  // Exactly one outcome for this job, and it must be done. On failure, its messages are printed.
  const QList<TServerJobOutcome> outcomes = RunJob(TreeDataJob);
  ASSERT_EQ(outcomes.size(), 1);
  EXPECT_EQ(outcomes[0].State, sjsDone) << outcomes[0].Messages.join(u'\n').toStdString();
  // Xaver is of another type: he has no rows, and Dora below him heads a tree of her own. Paul and Quinn
  // are each other's boss: each walk ends where it meets itself.
  EXPECT_EQ(TreeRows(), (QStringList{QStringLiteral("Anna Anna 0 0"), QStringLiteral("Anna Ben 1 1"), QStringLiteral("Anna Carl 2 2"),
                                     QStringLiteral("Ben Ben 1 0"), QStringLiteral("Ben Carl 2 1"), QStringLiteral("Carl Carl 2 0"),
                                     QStringLiteral("Dora Dora 0 0"), QStringLiteral("Paul Paul 1 0"), QStringLiteral("Paul Quinn 1 1"),
                                     QStringLiteral("Quinn Paul 1 1"), QStringLiteral("Quinn Quinn 1 0")}));

  // Everybody below a person is his downline list without himself.
  for (const char* person : {"Anna", "Ben", "Carl", "Dora", "Paul", "Quinn"}) {
    // Each person gets a fresh user pointing at their address. The downline is read inside that
    // user's scope, and the person is then removed from it. It must equal the tree rows below that
    // person, i.e. those with a relative level above 0.
    SCOPED_TRACE(person);
    const qint64 user = TUserAccess::AddUser(db(), QStringLiteral("user_") + QLatin1String(person), false);
    TUserAccess::SetAddressID(db(), user, F[QLatin1String(person)]);
    QList<qint64> downline;
    {
      TUserAccessScope scope(db(), user);
      downline = FDm->GetUserDownlineList(TUserAccess::Current()->Context());
    }
    downline.removeAll(F[QLatin1String(person)]);
    std::sort(downline.begin(), downline.end());
    TClientSQL below(db(), QStringLiteral("nwm_vpstruct_treedata"), csaSelect);
    below.AddField(QStringLiteral("childaddressid"));
    below.Filters().AddFilter(QStringLiteral("addressid"), F[QLatin1String(person)]);
    below.Filters().AddFilter(QStringLiteral("reltreelevel"), 0, qftGreater);
    below.Execute();
    QList<qint64> children;
    for (const QVariantList& row : below.Rows()) children.append(row[0].toLongLong());
    std::sort(children.begin(), children.end());
    EXPECT_EQ(children, downline);
  }
}

// Xaver's case and the Paul/Quinn loop are already covered by the first build. This test checks
// that a build which throws midway leaves the stored rows untouched.
TEST_F(TreeDataTest, AnAbortedOrFailedBuildLeavesTheRowsBuiltBefore) {
  RunJob(TreeDataJob);
  const QStringList before = TreeRows();
  // Eva has an address but no nwm_persons row, and she adds no tree row.
  Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Eva")}});
  // Moving Dora under Carl adds Carl, Ben and Anna as her ancestors: 11 rows become 14, with Dora
  // at level 3 under Anna.
  Update(QStringLiteral("nwm_persons"), {{QStringLiteral("bossid"), F["Carl"]}}, QStringLiteral("adressid"), F["Dora"]);
  TPersonStructTreeDataBuilder builder(db(), F.SellingPartner);
  int checks = 0;
  // The callback counts calls and asks to abort from the third check on, so the build stops
  // partway with EAbort.
  builder.OnCheckAbortCondition = [&] { return ++checks > 2; };
  EXPECT_THROW(builder.BuildTreeData(), EAbort);
  EXPECT_EQ(TreeRows(), before);
  builder.OnCheckAbortCondition = {};
  // Writing to a field that does not exist makes the build fail with an Exception; the old rows
  // must survive that too.
  builder.TargetRelLevelField = QStringLiteral("nosuchfield");
  EXPECT_THROW(builder.BuildTreeData(), Exception);
  EXPECT_EQ(TreeRows(), before);
  builder.TargetRelLevelField = QStringLiteral("reltreelevel");
  EXPECT_EQ(builder.BuildTreeData(), 14);  // Dora now below Carl: four rows instead of one
  EXPECT_TRUE(TreeRows().contains(QStringLiteral("Anna Dora 3 3")));
}

class ClaimTotalsTest : public PersonsJobsHost {
protected:
  void SetUp() override {
    PersonsJobsHost::SetUp();
    // Without the currencies schema, SetUp stops here and Eur, Usd and Chf stay -1; the subclass
    // without modules relies on this.
    if (!db().Catalogue().SchemaExists(QStringLiteral("currencies"))) return;
    Eur = Insert(QStringLiteral("currencies"), {{QStringLiteral("code"), QStringLiteral("EUR")}, {QStringLiteral("isbase"), true}});
    Usd = Insert(QStringLiteral("currencies"), {{QStringLiteral("code"), QStringLiteral("USD")}});
    Chf = Insert(QStringLiteral("currencies"), {{QStringLiteral("code"), QStringLiteral("CHF")}});
    // Three rate stamps around the fixed run date of 1 March 2026. The one from 1 Feb 2026
    // applies; the one from 1 April 2026 has not started yet, so its USD 4.0 and CHF 1.0 do not
    // count.
    const qint64 old = Insert(QStringLiteral("exratestamps"), {{QStringLiteral("validfrom"), EncodeDate(2025, 1, 1)}});
    const qint64 current = Insert(QStringLiteral("exratestamps"), {{QStringLiteral("validfrom"), EncodeDate(2026, 2, 1)}});
    const qint64 later = Insert(QStringLiteral("exratestamps"), {{QStringLiteral("validfrom"), EncodeDate(2026, 4, 1)}});
    // The stamp valid at the run's date (1 March 2026) converts.
    Rate(old, Usd, 2.0);
    // The rate is USD per EUR: 50 USD becomes 50 / 1.25 = 40 EUR, and 10 EUR becomes 10 × 1.25 =
    // 12.5 USD.
    Rate(current, Usd, 1.25);
    Rate(later, Usd, 4.0);
    Rate(later, Chf, 1.0);
  }
  void Rate(qint64 AStamp, qint64 ACurrency, double ARate) {
    Insert(QStringLiteral("exrates"),
           {{QStringLiteral("exratestampid"), AStamp}, {QStringLiteral("currencyid"), ACurrency}, {QStringLiteral("rate"), ARate}});
  }
  qint64 Claim(const char* ANumber, qint64 ACurrency) {
    return Insert(QStringLiteral("nwm_claims"), {{QStringLiteral("claimno"), QLatin1String(ANumber)}, {QStringLiteral("currencyid"), ACurrency}});
  }
  // In the test data, actype 2 lands in the debit column and in the total, and actype 1 only in
  // the credit column: 100 and 30 give debit 100, credit 30, balance 70 and total 100.
  void Booking(qint64 AClaim, qint64 AContract, qint64 ACover, qint64 AAccount, double AAmount, int AType) {
    Insert(QStringLiteral("fibu_bookings"), {{QStringLiteral("claimid"), AClaim}, {QStringLiteral("contractid"), AContract},
                                             {QStringLiteral("claimcovertypeid"), ACover}, {QStringLiteral("accountid"), AAccount},
                                             {QStringLiteral("amount"), AAmount}, {QStringLiteral("actype"), AType}});
  }
  void Payment(qint64 AClaim, qint64 AContract, qint64 ACover, qint64 ACurrency, double AAmount) {
    Insert(QStringLiteral("nwm_claimpayments"), {{QStringLiteral("claimid"), AClaim}, {QStringLiteral("contractid"), AContract},
                                                 {QStringLiteral("claimcovertypeid"), ACover}, {QStringLiteral("currencyid"), ACurrency},
                                                 {QStringLiteral("amount"), AAmount}});
  }
  // Keeps only the claim's rows and cuts off the leading claim id, leaving "contract cover account
  // debit credit balance total".
  QStringList Totals(qint64 AClaim) {
    QStringList rows;
    for (const QString& row : Rows(QStringLiteral("nwm_claimaccountingtotals"),
                                   {QStringLiteral("claimid"), QStringLiteral("contractid"), QStringLiteral("claimcovertypeid"),
                                    QStringLiteral("fibuaccountid"), QStringLiteral("balaccountdebit"), QStringLiteral("balaccountcredit"),
                                    QStringLiteral("balaccount"), QStringLiteral("totalvalue")}))
      if (row.section(u' ', 0, 0) == QString::number(AClaim)) rows.append(row.section(u' ', 1));
    return rows;
  }
  // Gives "total open|calculated", judged by whether the calculation timestamp is null. An unknown
  // claim yields "0 open".
  QString ClaimRow(qint64 AClaim) {
    TClientSQL sql(db(), QStringLiteral("nwm_claims"), csaSelect);
    sql.AddField(QStringLiteral("totalvalue"));
    sql.AddField(QStringLiteral("lastaccountingtotalcalctsp"));
    sql.Filters().AddFilter(QStringLiteral("id"), AClaim);
    sql.Execute();
    const QVariantList row = sql.Rows().value(0);
    return QStringLiteral("%1 %2").arg(row.value(0).toDouble()).arg(row.value(1).isNull() ? QStringLiteral("open") : QStringLiteral("calculated"));
  }
  qint64 Eur = -1, Usd = -1, Chf = -1;
};

TEST_F(ClaimTotalsTest, TotalsPerContractCoverTypeAndAccountFromBookingsAndConvertedPayments) {
  // Payments under this cover type go to its debit claim-payment account 500, as the "7 <cover>
  // 500 0 0 0 40" row shows.
  const qint64 cover = Insert(QStringLiteral("nwm_claimcovertypes"), {{QStringLiteral("descr"), QStringLiteral("Glass")},
                                                                      {QStringLiteral("debitclaimpmtaccountid"), 500}});
  const qint64 claim = Claim("S-1", Eur);
  Booking(claim, 7, cover, 400, 100, 2);
  Booking(claim, 7, cover, 400, 30, 1);
  // Account 0 comes out as an empty account field: "7 <cover>  5 0 5 5".
  Booking(claim, 7, cover, 0, 5, 2);
  Payment(claim, 7, cover, Usd, 50);   // 50 USD = 40 EUR at the stamp valid on the run's date
  Payment(claim, 8, 999, Eur, 11);     // an unknown cover type: no account
  // A row of a combination that no longer occurs goes, and its amount counts no more.
  Insert(QStringLiteral("nwm_claimaccountingtotals"), {{QStringLiteral("claimid"), claim}, {QStringLiteral("contractid"), 9},
                                                       {QStringLiteral("totalvalue"), 1000}});
  // A stored row that occurs again starts from 0.
  Insert(QStringLiteral("nwm_claimaccountingtotals"), {{QStringLiteral("claimid"), claim}, {QStringLiteral("contractid"), 7},
                                                       {QStringLiteral("claimcovertypeid"), cover}, {QStringLiteral("fibuaccountid"), 400},
                                                       {QStringLiteral("totalvalue"), 77}, {QStringLiteral("balaccountdebit"), 77}});
  // This claim already has a calculation timestamp, so its new 99 EUR payment is left out and its
  // total stays 5.
  const qint64 done = Claim("S-2", Eur);
  Update(QStringLiteral("nwm_claims"), {{QStringLiteral("lastaccountingtotalcalctsp"), EncodeDate(2026, 1, 1)}, {QStringLiteral("totalvalue"), 5}},
         QStringLiteral("id"), done);
  Payment(done, 7, cover, Eur, 99);

  const QList<TServerJobOutcome> outcomes = RunJob(ClaimTotalsJob);
  ASSERT_EQ(outcomes.size(), 1);
  EXPECT_EQ(outcomes[0].State, sjsDone) << outcomes[0].Messages.join(u'\n').toStdString();
  const QString c = QString::number(cover);
  // contract, cover type, account, debit, credit, balance, total
  EXPECT_EQ(Totals(claim), (QStringList{QStringLiteral("7 %1 400 100 30 70 100").arg(c), QStringLiteral("7 %1  5 0 5 5").arg(c),
                                        QStringLiteral("7 %1 500 0 0 0 40").arg(c), QStringLiteral("8 999  0 0 0 11")}));
  EXPECT_EQ(ClaimRow(claim), QStringLiteral("156 calculated"));  // 100 + 5 + 40 + 11
  EXPECT_EQ(ClaimRow(done), QStringLiteral("5 calculated"));     // a claim already calculated is not looked at

  // A second run without changes finds no claim.
  const QStringList before = Totals(claim);
  // Nothing changed since the first run, so the job finds no claim to recalculate and the rows
  // stay identical.
  EXPECT_EQ(RunJob(ClaimTotalsJob)[0].State, sjsDone);
  EXPECT_EQ(Totals(claim), before);
}

TEST_F(ClaimTotalsTest, AFailedConversionLeavesTheClaimAsItWasAndTheJobGoesOnAndEndsFailed) {
  // The claim is in EUR and its CHF payment has no rate at the valid stamp (CHF only has one from
  // April), so converting it fails.
  const qint64 failing = Claim("S-1", Eur);
  Payment(failing, 7, -1, Chf, 50);  // no CHF rate at the stamp valid on the run's date
  Payment(failing, 7, -1, Eur, 20);
  // The stale row and the total of 1000 must survive, which shows a failed claim is not partly
  // rewritten.
  Insert(QStringLiteral("nwm_claimaccountingtotals"), {{QStringLiteral("claimid"), failing}, {QStringLiteral("contractid"), 9},
                                                       {QStringLiteral("totalvalue"), 1000}});
  Update(QStringLiteral("nwm_claims"), {{QStringLiteral("totalvalue"), 1000}}, QStringLiteral("id"), failing);
  // A claim after the failing one, in USD. It is still calculated, so one conversion failure does
  // not stop the job.
  const qint64 next = Claim("S-2", Usd);
  Payment(next, 7, -1, Eur, 10);  // 10 EUR = 12.5 USD

  const QList<TServerJobOutcome> outcomes = RunJob(ClaimTotalsJob);
  ASSERT_EQ(outcomes.size(), 1);
  EXPECT_EQ(outcomes[0].State, sjsFailed);
  // A single message names the failing claim and both currencies, and it turns the whole outcome
  // into failed.
  ASSERT_EQ(outcomes[0].Messages.size(), 1);
  const QString warning = outcomes[0].Messages[0];
  EXPECT_TRUE(warning.contains(QStringLiteral("Claim %1").arg(failing)) && warning.contains(QStringLiteral("CHF")) &&
              warning.contains(QStringLiteral("EUR")))
      << warning.toStdString();
  EXPECT_EQ(Totals(failing), QStringList{QStringLiteral("9   0 0 0 1000")});
  EXPECT_EQ(ClaimRow(failing), QStringLiteral("1000 open"));
  EXPECT_EQ(ClaimRow(next), QStringLiteral("12.5 calculated"));
}

// Without the currency module payments count unconverted; without the bookkeeping only payments count.
class ClaimTotalsWithoutModulesTest : public ClaimTotalsTest {
protected:
  // Drops the currencies catalogue and, because the base list is replaced, the bookkeeping
  // catalogue too. So no rates exist and no bookings table exists.
  QStringList Catalogues() const override {
    QStringList files = THostSession::CatalogueFiles();
    files.removeIf([](const QString& AFile) { return AFile.endsWith(QStringLiteral("/currencies.json")); });
    return files;
  }
};

TEST_F(ClaimTotalsWithoutModulesTest, PaymentsCountUnconvertedAndBookingsNotAtAll) {
  ASSERT_FALSE(db().Catalogue().SchemaExists(QStringLiteral("currencies")));
  ASSERT_FALSE(db().Catalogue().SchemaExists(QStringLiteral("fibu_bookings")));
  // Currency ids 1 and 2 reference no table here, and the 50 counts as it stands.
  const qint64 claim = Claim("S-1", 1);
  Payment(claim, 7, -1, 2, 50);
  const QList<TServerJobOutcome> outcomes = RunJob(ClaimTotalsJob);
  ASSERT_EQ(outcomes.size(), 1);
  EXPECT_EQ(outcomes[0].State, sjsDone) << outcomes[0].Messages.join(u'\n').toStdString();
  EXPECT_EQ(ClaimRow(claim), QStringLiteral("50 calculated"));
}

class StateHistoryTest : public PersonsJobsHost {
protected:
  void SetUp() override {
    PersonsJobsHost::SetUp();
    // Created after the base SetUp has made the main data module; TearDown destroys it first.
    FCalc = std::make_unique<TdmPluginNWMCalculations>(FPlugin.get());
    Active = Insert(QStringLiteral("nwm_contractstates"), {{QStringLiteral("descr"), QStringLiteral("active")}});
    Quit = Insert(QStringLiteral("nwm_contractstates"), {{QStringLiteral("descr"), QStringLiteral("quit")}});
  }
  QStringList History() {
    // Waits for the background job groups before reading, since the history rows appear only once
    // queued work finishes.
    HostRegistries().JobGroups().WaitForAll();
    return Rows(QStringLiteral("nwm_contractstateshistory"), {QStringLiteral("contractid"), QStringLiteral("contractstateid")});
  }
  // A state is written only when given, so Contract("K3", 0) writes 0 while Contract("K2") writes
  // no state field at all.
  qint64 Contract(const char* ANumber, const QVariant& AState = QVariant()) {
    QVariantMap values{{QStringLiteral("pnumber"), QLatin1String(ANumber)}};
    if (AState.isValid()) values.insert(QStringLiteral("contractstateid"), AState);
    return Insert(QStringLiteral("nwm_products"), values);
  }
  QString Row(qint64 AContract, qint64 AState) { return QStringLiteral("%1 %2").arg(AContract).arg(AState); }
  qint64 Active = -1, Quit = -1;
};

TEST_F(StateHistoryTest, EveryWriteOfAContractStateAddsOneRowPerContract) {
  const qint64 k1 = Contract("K1", Active);  // an insert with a state
  const qint64 k2 = Contract("K2");
  const qint64 k3 = Contract("K3", 0);       // state 0: no history
  EXPECT_EQ(History(), QStringList{Row(k1, Active)});

  // Writing a contract without its state field adds no row, and neither does writing state 0.
  Update(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("K1a")}}, QStringLiteral("id"), k1);  // no state written
  Update(QStringLiteral("nwm_products"), {{QStringLiteral("contractstateid"), 0}}, QStringLiteral("id"), k2);
  EXPECT_EQ(History(), QStringList{Row(k1, Active)});

  // Three contracts at once: three rows of the same state.
  Update(QStringLiteral("nwm_products"), {{QStringLiteral("contractstateid"), Quit}}, QStringLiteral("id"),
         QStringLiteral("%1,%2,%3").arg(k1).arg(k2).arg(k3), qftIn);
  QStringList expected{Row(k1, Active), Row(k1, Quit), Row(k2, Quit), Row(k3, Quit)};
  EXPECT_EQ(History(), expected);

  // A record set's post; a contract id above 2^31.
  const qint64 big = (Q_INT64_C(1) << 31) + 7;
  Insert(QStringLiteral("nwm_products"), {{QStringLiteral("id"), big}, {QStringLiteral("pnumber"), QStringLiteral("KB")}});
  {
    TSystemAccessScope all;
    TQVRecordSet contracts(db(), QStringLiteral("nwm_products"));
    contracts.Open();
    ASSERT_TRUE(contracts.Locate(QStringLiteral("id"), big));
    contracts.Edit();
    contracts.SetValue(QStringLiteral("contractstateid"), Active);
    contracts.Post();
  }
  expected.append(Row(big, Active));
  EXPECT_EQ(History(), expected);

  // Deletions and edits of other tables write nothing.
  const qint64 k4 = Contract("K4");
  // The baseline is reread after K4's insert, which carried no state, so only the delete and the
  // claim edits are measured.
  expected.clear();
  expected = History();
  TClientSQL del(db(), QStringLiteral("nwm_products"), csaDelete);
  del.Filters().AddFilter(QStringLiteral("id"), k4);
  del.Execute();
  const qint64 claim = Insert(QStringLiteral("nwm_claims"), {{QStringLiteral("claimno"), QStringLiteral("S")}});
  // claimstateid is written on the claims table, not on contracts, so it must add no history.
  Update(QStringLiteral("nwm_claims"), {{QStringLiteral("claimstateid"), Active}}, QStringLiteral("id"), claim);
  EXPECT_EQ(History(), expected);

  // The host stamps the time of each row.
  EXPECT_EQ(Rows(QStringLiteral("nwm_contractstateshistory"), {QStringLiteral("creadate")}).count(QString()), 0);
}

TEST_F(StateHistoryTest, AnEditInsideATransactionWritesItsHistoryWhenItCommitsAndNoneWhenItRollsBack) {
  const qint64 k1 = Contract("K1");
  {
    // Until the commit, the edit stays invisible to the history writer.
    TScopedTransaction scope(db());
    Update(QStringLiteral("nwm_products"), {{QStringLiteral("contractstateid"), Active}}, QStringLiteral("id"), k1);
    // The job waits for the commit, not on the edit's lock.
    QThread::msleep(50);
    EXPECT_TRUE(Rows(QStringLiteral("nwm_contractstateshistory"), {QStringLiteral("contractid")}).isEmpty());
    scope.Commit();
  }
  EXPECT_EQ(History(), QStringList{Row(k1, Active)});
  {
    TScopedTransaction scope(db());
    Update(QStringLiteral("nwm_products"), {{QStringLiteral("contractstateid"), Quit}}, QStringLiteral("id"), k1);
    // A rolled-back state change leaves no history row; only K1's committed row remains.
    scope.Rollback();
  }
  EXPECT_EQ(History(), QStringList{Row(k1, Active)});
}

}  // namespace
