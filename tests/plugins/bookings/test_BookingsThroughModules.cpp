// A booking's whole road through built libraries loaded by the host: the executor of one test module
// books through the call-back interface, the gross item of another receives it as a booking record
// and books a gross booking through it, which reaches the career item with the pass's structure.
#include "host/data/AccessScope.h"
#include "TestDatabase.h"
#include "host/framework/MappedLibraries.h"

#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/SettingsStore.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

// Lets gtest print QString operands of failed comparisons as quoted text.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Must match the section the test module reads its settings from.
const QString Section = QStringLiteral("BOOKTEST");
constexpr TDateTime CalcTo = 45016.99999;  // 2023-03-31, end of the day

class BookingsThroughModulesTest : public ::testing::Test {
protected:
  // Order matters: the modules are loaded, the database opened, the seed rows and BOOKTEST
  // settings written, and only then are the modules started and the run control fetched.
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    // One test library carries the executor item, the other the gross and career items, next to
    // the engine.
    options.Modules = {BuildPath(QStringLiteral("plugins/PertrixServer.so")),
                       BuildPath(QStringLiteral("tests/plugins/BookingExecutorModule.so")),
                       BuildPath(QStringLiteral("tests/plugins/BookingForwardModule.so"))};
    options.Language = QStringLiteral("en");
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    // A fatal failure here ends SetUp, and gtest then skips the test body.
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    TSystemAccessScope seeding;  // the rows the test starts from, written before anybody logs in (to the end of the set-up)
    // Product type 1 is the one the splitter item of the third test names.
    FContract = Insert(QStringLiteral("nwm_products"), {{"pnumber", "K-1"}, {"prtypeid", 1}, {"currencyid", 1},
                                                        {"startdate", CalcTo - 100}});
    // The gross item books under this type through CAREERTYPE, which forwards its gross booking to
    // the career item.
    const qint64 career = Insert(QStringLiteral("nwm_payrecordtype"),
                                 {{"descr", "Career share"}, {"calc_modulecareer", "BOOKCAREER"}});
    // The executor books under this type through PAYRECORDTYPE, and its calc module BOOKGROSS
    // receives the payment.
    const qint64 commission = Insert(QStringLiteral("nwm_payrecordtype"),
                                     {{"descr", "Commission"}, {"calc_module", "BOOKGROSS"}});
    Set("CONTRACT", QString::number(FContract));
    Set("PAYRECORDTYPE", QString::number(commission));
    Set("CAREERTYPE", QString::number(career));
    Set("AMOUNT", QStringLiteral("40"));
    const QStringList started = FSession->StartModules();
    ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
    void* obj = nullptr;
    ASSERT_TRUE(HostMainInterface()->GetPluginInterface(INWMCalcRunControl::IID, &obj));
    FRunControl = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj));
  }
  // Released in reverse order of creation: the run control before the session that provides it,
  // the session before its database.
  void TearDown() override {
    FRunControl.reset();
    FSession.reset();
    FTestDb.reset();
  }

  // Returns what Execute gives for the insert, which the callers keep as the new row's id.
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(FSession->Database(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  void Set(const char* AKey, const QString& AValue) {
    HostGlobalSettingsRef().WriteString(Section, QLatin1String(AKey), AValue);
  }
  QStringList Rows(const QString& ATable, const QStringList& AFields) {
    return TableRows(FSession->Database(), ATable, AFields);
  }
  // Each line is "entrytype message", e.g. "2 executor booked: yes", so a test can match on the
  // leading type.
  QStringList LogOf(qint64 APass) {
    TClientSQL sql(FSession->Database(), QStringLiteral("nwm_calclog"), csaSelect);
    sql.AddField(QStringLiteral("logmessage"));
    sql.AddField(QStringLiteral("entrytype"));
    sql.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
    sql.Execute();
    QStringList lines;
    for (const QVariantList& row : sql.Rows())
      lines.append(row[1].toString() + u' ' + row[0].toString());
    return lines;
  }
  // The newest pass, taken as the last row of nwm_calcpasses.
  qint64 LastPass() { return Rows(QStringLiteral("nwm_calcpasses"), {"id"}).last().toLongLong(); }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  IntfPtr<INWMCalcRunControl> FRunControl;
  qint64 FContract = -1;
};

TEST_F(BookingsThroughModulesTest, TheExecutorsBookingReachesTheGrossAndTheCareerItem) {
  // Trace: the executor books 40; the gross item receives it and books 80 gross with 40 income;
  // the career item receives the 80 and logs it.
  ASSERT_TRUE(FRunControl->ExecuteCalcModules({QStringLiteral("BOOKEXEC")}, CalcTo));
  const QString pass = QString::number(LastPass());
  const QString contract = QString::number(FContract);
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"),
                 {"executeid", "calcpassid", "productid", "amount", "paymenttype", "descr"}),
            QStringList{QStringLiteral("11 %1 %2 40 0 executor").arg(pass, contract)});
  // The gross row booked through the record keeps productaccountrecordid -1.
  EXPECT_EQ(Rows(QStringLiteral("nwm_productbruttorecords"),
                 {"executeid", "calcpassid", "productid", "productaccountrecordid", "amount_brutto", "amount_income"}),
            QStringList{QStringLiteral("11 %1 %2 -1 80 40").arg(pass, contract)});
  // The career item only logs, so no person account rows exist.
  EXPECT_TRUE(Rows(QStringLiteral("nwm_accountrecords"), {"id"}).isEmpty());
  const QStringList log = LogOf(LastPass());
  const QStringList expected = {
      QStringLiteral("2 Contract-Acccount-Booking: 40.00 Commission (executor)"),
      QStringLiteral("3 Forward payment to module Booking gross item"),
      QStringLiteral("2 Gross-Account-Booking: 80.00 Career share (K-1)"),
      QStringLiteral("3 Forward payment to module Booking career item"),
      QStringLiteral("2 career received: contract %1, gross yes, amount 80.00, income 40.00, text K-1, persons 0")
          .arg(contract),
      QStringLiteral("2 executor booked: yes")};
  // The expected block is found by its first line, so the start-up lines before it do not matter;
  // the rest must follow without gaps.
  const qsizetype first = log.indexOf(expected.first());
  ASSERT_GE(first, 0) << log.join(u'\n').toStdString();
  EXPECT_EQ(log.mid(first, expected.size()), expected) << log.join(u'\n').toStdString();
}

TEST_F(BookingsThroughModulesTest, AGrossItemThatRefusesFailsTheBookingSilently) {
  // Written after the modules started; the gross item reads it when it executes.
  Set("GROSS", QStringLiteral("refuse"));
  ASSERT_TRUE(FRunControl->ExecuteCalcModules({QStringLiteral("BOOKEXEC")}, CalcTo));
  const QStringList log = LogOf(LastPass());
  EXPECT_TRUE(log.contains(QStringLiteral("2 executor booked: no"))) << log.join(u'\n').toStdString();
  // Entry type 0 is taken as an error line; the refusal must leave none.
  EXPECT_FALSE(std::any_of(log.begin(), log.end(), [](const QString& ALine) { return ALine.startsWith(u'0'); }))
      << "no error line: " << log.join(u'\n').toStdString();
  // The executor answered True: the pass and its contract-account row stay.
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"calcpassid"}),
            QStringList{QString::number(LastPass())});
  EXPECT_TRUE(Rows(QStringLiteral("nwm_productbruttorecords"), {"id"}).isEmpty());
  // Deleting the pass must also remove the contract-account row it kept.
  ASSERT_TRUE(FRunControl->DeleteCalculation(LastPass()));
  EXPECT_TRUE(Rows(QStringLiteral("nwm_productaccountrecords"), {"id"}).isEmpty()) << "gone with its pass";
}

// The career item books the 80 it received for a partner whose group names a storno rule (10 % to a
// reserve) and a splitter (75 % of the remainder for contracts of product type 1, 25 % to a bonus account).
TEST_F(BookingsThroughModulesTest, TheGroupsStornoRuleAndSplitterDecideThePersonRows) {
  // Each case runs under another format setting; Percent is how 90 percent is written under it.
  const struct {
    TFormatSettings Settings;
    const char* Percent;
  } cases[] = {{TFormatSettings::English(), "90.00"}, {TFormatSettings::German(), "90,00"}};
  const qint64 eur = Insert(QStringLiteral("currencies"), {{"code", "EUR"}, {"isbase", true}});
  const qint64 commission = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Commission"}});
  const qint64 reserve = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Reserve"}});
  const qint64 bonus = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Bonus"}});
  const qint64 rule = Insert(QStringLiteral("nwm_stornobookingrules"), {{"descr", "Reserve"}, {"pmtdescrruled", "%PMTDESCR% %PERCENT%"}});
  Insert(QStringLiteral("nwm_stornobookingruleitems"),
         {{"stornobookingruleid", rule}, {"percent", 10.0}, {"accounttypeid", reserve}, {"pmtdescr", "reserve %PERCENT%"}});
  const qint64 splitter = Insert(QStringLiteral("nwm_paymentsplittertypes"), {{"descr", "Split"}});
  Insert(QStringLiteral("nwm_paymentsplittertypeitems"),
         {{"paymentsplittertypeid", splitter}, {"splitfactor", 0.75}, {"validproducttypeid", 1}});
  Insert(QStringLiteral("nwm_paymentsplittertypeitems"),
         {{"paymentsplittertypeid", splitter}, {"splitfactor", 0.25}, {"destaccounttypeid", bonus}});
  const qint64 group = Insert(QStringLiteral("nwm_personcalcmodegroups"),
                              {{"descr", "Partners"}, {"stornobookingruleid", rule}, {"paymentsplittertypeid", splitter}});
  const qint64 person = Insert(QStringLiteral("adresses"), {{"name", "Partner"}});
  Insert(QStringLiteral("nwm_addressfields"), {{"addressid", person}, {"currencyid", eur}, {"personcalcmodegroupid", group}});
  Set("PERSON", QString::number(person));
  Set("ACCOUNTTYPE", QString::number(commission));
  Set("VIAEXTFUNC", QStringLiteral("1"));
  // Each case makes a new pass, and the rows are filtered by that pass, so the earlier case's rows
  // are left out.
  for (const auto& c : cases) {
    // Set before the run, so the percent texts of this pass are formatted with these settings.
    FSession->Main().SetFormatSettings(c.Settings);
    ASSERT_TRUE(FRunControl->ExecuteCalcModules({QStringLiteral("BOOKEXEC")}, CalcTo));
    const QString pass = QString::number(LastPass());
    const QString prefix = QStringLiteral("%1 %2 %3 ").arg(pass, QString::number(person), QString::number(FContract));
    // The reserve item's text carries 10 percent in the same format, e.g. "90,00" becomes "reserve
    // 10,00".
    const QString reserveText = QStringLiteral("reserve ") + QString::fromLatin1(c.Percent).replace(QStringLiteral("90"), QStringLiteral("10"));
    TClientSQL sql(FSession->Database(), QStringLiteral("nwm_accountrecords"), csaSelect);
    for (const char* field : {"calcpassid", "adressid", "productid", "accounttypeid", "amount", "descr", "evdvol", "sourcepersoncalcmodegroupid"})
      sql.AddField(QLatin1String(field));
    sql.Filters().AddFilter(QStringLiteral("calcpassid"), LastPass());
    sql.Execute();
    QStringList rows;
    // Each row's values are joined with spaces in the order the fields were added above.
    for (const QVariantList& row : sql.Rows()) {
      QStringList values;
      for (const QVariant& value : row) values.append(value.toString());
      rows.append(values.join(u' '));
    }
    // The expected amounts: 10 percent of 80 is 8 to the reserve; of the remaining 72, factor 0.75
    // gives 54 on the commission account and 0.25 gives 18 on the bonus account.
    const QString g = QString::number(group);
    // Through the record: the product-type item applies. Through the call-back interface: it does not.
    EXPECT_EQ(rows, (QStringList{prefix + QString::number(reserve) + " 8 " + reserveText + " 0 " + g,
                                 prefix + QString::number(commission) + " 54 career " + c.Percent + " 0 " + g,
                                 prefix + QString::number(bonus) + " 18 career " + c.Percent + " 0 " + g,
                                 prefix + QString::number(reserve) + " 8 " + reserveText + " 0 " + g,
                                 prefix + QString::number(bonus) + " 18 direct " + c.Percent + " 0 " + g}))
        << LogOf(LastPass()).join(u'\n').toStdString();
  }
}

}  // namespace
