// Received commissions over the calcrun organisation with the modules loaded as the host loads them:
// QVXML documents imported into "nwmgc_commissions" and their details, then booked by the commissions
// item onto the contracts it matches.
#include "CalvaneSession.h"

#include "host/data/QVRecordDependencyHandlerClient.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "host/qvxml/QVXMLReader.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

#include <QBuffer>

namespace {

const QString Commissions = QStringLiteral("{A9B4D51E-ACD0-4F14-AB42-6ECE0F335AFA}");
const QString CommissionCategory = QStringLiteral("{083A2813-14ED-4A5F-817B-53E481172313}");

class CalvaneCommissionsTest : public TCalvaneSessionTest {
protected:
  // Customers: two "Eva Kunde" (zip 1010 and 2020) and a company; the insurer "Aurum Insurance" linked
  // as "AUR" in the commissions' category; contracts of Seller: "AB-12/34" of Eva (1010), "X 9" of the
  // company, "NOSELLER" without seller; a commission type "Courtage" booked as a plain pay record type,
  // "Storno" without one, "Off" disabled; a default volume rule: factor 2.
  void Organisation() {
    const TCalcRunFixture& f = *FFixture;
    Eva = Insert(QStringLiteral("adresses"), {{"firstname", "Eva"}, {"name", "Kunde"}, {"zip", "1010"}});
    Eva2 = Insert(QStringLiteral("adresses"), {{"firstname", "Eva"}, {"name", "Kunde"}, {"zip", "2020"}});
    Company = Insert(QStringLiteral("adresses"), {{"companyname", "Business  AG"}});
    Insurer = Insert(QStringLiteral("adresses"), {{"companyname", "Aurum Insurance"}});
    Insert(QStringLiteral("adr_categorynames"), {{"categoryid", CommissionCategory}, {"name", "AUR"}, {"addressid", Insurer}});
    Life = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Life"}, {"dbschema", "nwm_products"}, {"currencyid", f.Eur}});
    const auto contract = [&](const char* ANumber, qint64 ACustomer, qint64 AOwner) {
      return Insert(QStringLiteral("nwm_products"), {{"pnumber", ANumber}, {"prtypeid", Life}, {"ownerid", AOwner},
                                                     {"customerid", ACustomer}, {"societyid", Insurer}, {"currencyid", f.Eur},
                                                     {"leverage", 1.0}, {"startdate", TCalcRunFixture::Day - 100}});
    };
    C1 = contract("AB-12/34", Eva, f.Seller);
    C2 = contract("X 9", Company, f.Seller);
    C3 = contract("NOSELLER", Eva2, 0);
    Courtage = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Courtage"}});
    Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "Courtage"}, {"payrecordtypeid", Courtage}});
    Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "Storno"}});
    Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "Off"}, {"payrecordtypeid", Courtage}, {"iscalculationdisabled", true}});
    Insert(QStringLiteral("nwmgc_dealedvolsettings"), {{"producttypedbid", 0}, {"dvolfactor", 2.0}});
  }

  struct TImport {
    bool Ok = false;
    QStringList Log;
    QStringList Counts;
  };
  TImport Import(const QString& ABody) {
    TImport result;
    QByteArray document = (QStringLiteral("<qvxmldata>\n") + ABody + QStringLiteral("\n</qvxmldata>")).toUtf8();
    QBuffer buffer(&document);
    buffer.open(QIODevice::ReadOnly);
    IntfPtr<TQVXMLImportSession> session(
        NewInterfaced<TQVXMLImportSession>(Db(), TQVXMLImportOptions{}, [&](const QString& ALine) { result.Log << ALine; }));
    TQVXMLReader reader(session.get());
    result.Ok = reader.Read(&buffer, QStringLiteral("doc")) && !session->AnyFailure();
    for (const auto& [part, counts] : session->Counts())
      result.Counts << QStringLiteral("%1 %2 %3 %4 %5 %6")
                           .arg(part)
                           .arg(counts.Inserted)
                           .arg(counts.Updated)
                           .arg(counts.Unchanged)
                           .arg(counts.Skipped)
                           .arg(counts.Failed);
    return result;
  }
  QStringList Table(const char* ATable, const QStringList& AFields) { return Rows(QLatin1String(ATable), AFields); }
  QStringList Expected(const QStringList& ARows, const QList<qint64>& AMore = {}) const {
    return Filled(ARows, QList<qint64>{Eva, Eva2, Company, Insurer, C1, C2, C3, Courtage} + AMore);
  }
  // A run of the commissions item; a failure's message in FRunError.
  bool RunCommissions(TDateTime ATo = TCalcRunFixture::CalcTo) {
    FRunError.clear();
    try {
      return FRunControl->ExecuteCalcModules({Commissions}, ATo);
    } catch (const Exception& e) {
      FRunError = e.Message();
      return false;
    }
  }
  QString FRunError;

  qint64 Eva = -1, Eva2 = -1, Company = -1, Insurer = -1, Life = -1, C1 = -1, C2 = -1, C3 = -1, Courtage = -1;
};

const QString Statement = QStringLiteral(R"(
<nwm_contractrecord importsource="IGB2B" identfields="pnumber,valdate">
 <nwm_contractrecord_item pnumber="ab 12-34" valdate="2023-03-15" amount="1000" commission_baseamount="500"
    customerfirstname="Eva" customerlastname="Kunde" customerzip="1010" societyname="aur" commissiontypeid="Courtage"
    commissiontypeid--sourcefield="descr" descr="April">
  <nwm_contractrecord_detail qvxml_command="ReImport" identfields="descr,commtype">
   <nwm_contractrecord_detail_item descr="first year" commtype="AP" amount="600"/>
   <nwm_contractrecord_detail_item descr="renewal" commtype="FP" amount="400"/>
  </nwm_contractrecord_detail>
 </nwm_contractrecord_item>
 <nwm_contractrecord_item pnumber="x9" valdate="2023-03-20" amountincome="50" dvol="7" customercompanyname="business ag"
    societyname="Aurum  Insurance" commissiontypeid="Courtage" commissiontypeid--sourcefield="descr" descr="same"/>
 <nwm_contractrecord_item pnumber="x9" valdate="2023-03-20" amountincome="50" dvol="7" customercompanyname="business ag"
    societyname="Aurum  Insurance" commissiontypeid="Courtage" commissiontypeid--sourcefield="descr" descr="same"/>
</nwm_contractrecord>)");

const QStringList CommissionFields{"id", "calcpassid", "contractid", "valdate", "amount", "amountincome", "dvol",
                                   "customername", "guessedcustomerid", "guessedsocietyid", "recordflags"};
const QStringList AccountFields{"calcpassid", "productid", "payrecordtypeid", "valdate", "amount", "dvol",
                                "sourcecommissionid", "descr"};

// The statement through the import and the commissions item: missing amounts, names and flags filled;
// the lines matched at import, the policy numbers whatever their blanks, hyphens and case; the customer found among two
// same-named addresses by zip; the insurer by its link and by name; the two equal lines stay two. Imported
// again nothing changes, its details neither, also when the file sends other details. A further run books
// nothing; deleting the pass reopens the commissions and a new run books the same rows.
TEST_F(CalvaneCommissionsTest, StatementImportedMatchedAndBooked) {
  StartAll([this] { Organisation(); });
  const TImport first = Import(Statement);
  ASSERT_TRUE(first.Ok) << first.Log.join(u'\n').toStdString();
  EXPECT_EQ(first.Counts, (QStringList{"nwm_contractrecord 3 0 0 0 0", "nwm_contractrecord_detail 2 0 0 0 0"}))
      << "three commissions, two details, counted apart";
  const QStringList imported = Table("nwmgc_commissions", CommissionFields);
  ASSERT_EQ(imported.size(), 3);
  const qint64 k1 = imported[0].section(u' ', 0, 0).toLongLong();
  // Matched to their contracts as they come in, as the run would match them.
  EXPECT_EQ(imported, Expected({"%9 0 %5 45000 1000 1000 0 Eva Kunde %1 %4 2", "%10 0 %6 45005 50 50 7 business ag %3 %4 2",
                                "%11 0 %6 45005 50 50 7 business ag %3 %4 2"},
                               {k1, k1 + 1, k1 + 2}));
  EXPECT_EQ(Table("nwmgc_commission_details", {"commissionid", "descr", "commtype", "amount"}),
            Expected({"%9 first year AP 600", "%9 renewal FP 400"}, {k1}));
  const QStringList details = Table("nwmgc_commission_details", {"id", "commissionid", "descr", "commtype", "amount"});
  EXPECT_EQ(Import(Statement).Counts, (QStringList{"nwm_contractrecord 0 0 3 0 0"})) << "found again, left with their details";
  EXPECT_EQ(Table("nwmgc_commissions", CommissionFields), imported) << "imported twice before a run";
  EXPECT_EQ(Table("nwmgc_commission_details", {"id", "commissionid", "descr", "commtype", "amount"}), details);
  // A line found again keeps its details, whatever the file sends with it now.
  QString changed = Statement;
  changed.replace(QStringLiteral(R"(descr="first year" commtype="AP" amount="600")"), QStringLiteral(R"(descr="first year" commtype="AP" amount="650")"))
      .replace(QStringLiteral(R"(descr="renewal" commtype="FP")"), QStringLiteral(R"(descr="bonus" commtype="BP")"));
  EXPECT_EQ(Import(changed).Counts, (QStringList{"nwm_contractrecord 0 0 3 0 0"}));
  EXPECT_EQ(Table("nwmgc_commission_details", {"id", "commissionid", "descr", "commtype", "amount"}), details);

  ASSERT_TRUE(RunCommissions()) << LogOf(LastPass()).join(u'\n').toStdString();
  const qint64 pass = LastPass();
  const QStringList booked = Expected({"%12 %5 45000 1000 1000 0 Eva Kunde %1 %4 2", "%12 %6 45005 50 50 7 business ag %3 %4 2",
                                       "%12 %6 45005 50 50 7 business ag %3 %4 2"},
                                      {k1, k1 + 1, k1 + 2, pass});
  QStringList rows = Table("nwmgc_commissions", CommissionFields);
  for (QString& row : rows)
    row = row.section(u' ', 1);
  EXPECT_EQ(rows, booked);
  const QStringList accounts = Expected({"%12 %5 %8 45000 1000 1000 %9 April", "%12 %6 %8 45005 50 7 %10 same",
                                         "%12 %6 %8 45005 50 7 %11 same"},
                                        {k1, k1 + 1, k1 + 2, pass});
  EXPECT_EQ(Table("nwm_productaccountrecords", AccountFields).mid(2), accounts) << "base 500 x factor 2 for the first";

  EXPECT_EQ(Import(Statement).Counts, (QStringList{"nwm_contractrecord 0 0 0 3 0"})) << "settled: left, details skipped";
  EXPECT_EQ(Table("nwmgc_commission_details", {"commissionid"}).size(), 2);
  ASSERT_TRUE(RunCommissions(TCalcRunFixture::CalcTo + 1)) << LogOf(LastPass()).join(u'\n').toStdString();
  EXPECT_EQ(Table("nwm_productaccountrecords", AccountFields).mid(2), accounts) << "a further run books nothing";

  ASSERT_TRUE(FRunControl->DeleteCalculation(LastPass()));
  ASSERT_TRUE(FRunControl->DeleteCalculation(pass));
  EXPECT_EQ(Table("nwmgc_commissions", {"calcpassid"}), (QStringList{"0", "0", "0"}));
  ASSERT_TRUE(RunCommissions()) << LogOf(LastPass()).join(u'\n').toStdString();
  EXPECT_EQ(Table("nwm_productaccountrecords", AccountFields).mid(2),
            Expected({"%9 %5 %8 45000 1000 1000 %10 April", "%9 %6 %8 45005 50 7 %11 same", "%9 %6 %8 45005 50 7 %12 same"},
                     {LastPass(), k1, k1 + 1, k1 + 2}));
}

// Each finding of the pre-check is logged with its jump, then one abort: nothing is booked and the
// guessed ids stay. "AutoMoveVD" on moves a settled or missing value date to the day after the last pass
// (or the first of the calc-to month without a pass).
TEST_F(CalvaneCommissionsTest, PreCheckFindingsAbortBeforeAnyBooking) {
  StartAll([this] { Organisation(); });
  const auto commission = [&](const QVariantMap& AValues) {
    QVariantMap row{{"pnumber", "AB-12/34"}, {"valdate", TCalcRunFixture::Day - 10}, {"amount", 10.0}, {"descr", "c"},
                    {"customername", "Eva Kunde"}, {"commissiontypeid", 1}};
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      row.insert(it.key(), it.value());
    return Insert(QStringLiteral("nwmgc_commissions"), row);
  };
  HostGlobalSettingsRef().WriteBoolean(QStringLiteral("FinanceCommissions"), QStringLiteral("AutoMoveVD"), false);
  const qint64 good = commission({});
  commission({{"pnumber", "UNKNOWN"}});
  commission({{"commissiontypeid", 0}});
  commission({{"commissiontypeid", 2}});
  commission({{"pnumber", "NOSELLER"}, {"customername", ""}});
  commission({{"valdate", QVariant()}});
  const qint64 off = commission({{"commissiontypeid", 3}, {"pnumber", "UNKNOWN"}});
  QStringList jumps;
  FRunControl->SetOnWriteLog([&](const QString&, TLogType AType, TQVCalcErrorJumpType AJump, qint64 AID) {
    if (AType == ltError)
      jumps << QStringLiteral("%1 %2").arg(int(AJump)).arg(AID);
  });
  EXPECT_FALSE(RunCommissions());
  FRunControl->SetOnWriteLog({});
  EXPECT_EQ(FRunError, QStringLiteral("Precheck failed, calculation aborted"));
  // Each finding jumps to its commission (the undated one first), the missing seller to the contract.
  const QList<qint64> ids = [&] {
    QList<qint64> all;
    for (const QString& row : Table("nwmgc_commissions", {"id"}))
      all << row.toLongLong();
    return all;
  }();
  EXPECT_EQ(jumps.mid(0, 5), Expected({"4 %14", "4 %10", "4 %11", "4 %12", "1 %7"}, ids))
      << jumps.join(u'\n').toStdString();
  const QStringList log = LogOf(LastPass());
  const QString text = log.join(u'\n');
  for (const char* line : {"('Number: UNKNOWN; c; Customer: Eva Kunde; Value date 21/03/2023') is not assigned to any contract/policy!",
                           "There is no commission type defined on the commission",
                           "has not defined a booking type. Commission is not calculated!",
                           "Sales person on contract 'NOSELLER' missing!",
                           "The value date of the commission 'Number: AB-12/34; c; Customer: Eva Kunde; Value date ' is in a period that has already been settled!"})
    EXPECT_TRUE(text.contains(QLatin1String(line))) << line << "\n" << text.toStdString();
  EXPECT_EQ(text.count(QStringLiteral("is not assigned")), 1) << "the disabled type's commission is not examined";
  EXPECT_EQ(Table("nwm_productaccountrecords", AccountFields).size(), 2) << "nothing booked";
  EXPECT_EQ(Table("nwmgc_commissions", {"id", "calcpassid", "contractid", "guessedcustomerid"}).first(),
            Expected({"%9 0 %5 %1"}, {good}).first())
      << "matching is kept";
  EXPECT_EQ(Table("nwmgc_commissions", {"calcpassid"}).count(QStringLiteral("0")), 7);
  Q_UNUSED(off);

  // With the move on and no pass booked before, a line without value date is booked on the first of the
  // month; its value date stays empty.
  TClientSQL clear(Db(), QStringLiteral("nwmgc_commissions"), csaDelete);
  clear.Filters().AddFilter(QStringLiteral("id"), good, qftNotEqual);
  clear.Filters().AddFilter(QStringLiteral("id"), off, qftNotEqual);
  clear.Execute();
  const qint64 undated = commission({{"valdate", QVariant()}});
  HostGlobalSettingsRef().WriteBoolean(QStringLiteral("FinanceCommissions"), QStringLiteral("AutoMoveVD"), true);
  ASSERT_TRUE(RunCommissions()) << LogOf(LastPass()).join(u'\n').toStdString();
  EXPECT_EQ(Table("nwmgc_commissions", {"id", "calcpassid", "valdate", "bookdate"}),
            Expected({"%9 %12 45006 45006", "%10 0 45006 -", "%11 %12 - 44986"}, {good, off, undated, LastPass()}))
      << "the disabled type's commission is left open";
  // A later commission dated before that pass is booked on the day after it and keeps its value date.
  const qint64 late = commission({{"valdate", TCalcRunFixture::Day - 5}});
  ASSERT_TRUE(RunCommissions(TCalcRunFixture::CalcTo + 10)) << LogOf(LastPass()).join(u'\n').toStdString();
  EXPECT_EQ(Table("nwmgc_commissions", {"id", "valdate", "bookdate"}).last(), Expected({"%9 45011 45017"}, {late}).first());
}

// Contracts with commissions are protected against deletion as a whole; a commission takes its details
// with it; deleting a pass resets exactly its rows of the commissions, their details and the account
// extension.
TEST_F(CalvaneCommissionsTest, DeletionProtectionCascadeAndUndo) {
  StartAll([this] { Organisation(); });
  const qint64 k = Insert(QStringLiteral("nwmgc_commissions"), {{"contractid", C1}, {"commissiontypeid", 1}, {"amount", 5.0},
                                                                {"valdate", TCalcRunFixture::Day - 1}});
  ASSERT_TRUE(RunCommissions()) << LogOf(LastPass()).join(u'\n').toStdString();
  const qint64 pass = LastPass();
  const qint64 other = Insert(QStringLiteral("nwmgc_commissions"), {{"contractid", C1}, {"calcpassid", pass + 1}});
  Insert(QStringLiteral("nwmgc_commission_details"), {{"commissionid", k}, {"calcpassid", pass}});
  Insert(QStringLiteral("nwmgc_commission_details"), {{"commissionid", other}, {"calcpassid", pass + 1}});
  Insert(QStringLiteral("nwmgc_nwm_account_ext"), {{"cancellationcalcpassid", pass}});
  Insert(QStringLiteral("nwmgc_nwm_account_ext"), {{"cancellationcalcpassid", pass + 1}});

  TClientSQL both(Db(), QStringLiteral("nwm_products"), csaDelete);
  both.Filters().AddFilter(QStringLiteral("id"), QVariantList{C1, C2}, qftIn);
  EXPECT_THROW(both.Execute(), ESQLEditRefused);
  EXPECT_EQ(Table("nwm_products", {"id"}).size(), 5);
  EXPECT_FALSE(TQVRecordDependencyHandlerClient::ExecuteAction(Db(), QStringLiteral("nwm_products"), {C2, C1}, false));
  EXPECT_TRUE(TQVRecordDependencyHandlerClient::ExecuteAction(Db(), QStringLiteral("nwm_products"), {C2}, false));

  ASSERT_TRUE(FRunControl->DeleteCalculation(pass));
  EXPECT_EQ(Table("nwmgc_commissions", {"calcpassid"}), Expected({"0", "%9"}, {pass + 1}));
  EXPECT_EQ(Table("nwmgc_commission_details", {"calcpassid"}), Expected({"0", "%9"}, {pass + 1}));
  EXPECT_EQ(Table("nwmgc_nwm_account_ext", {"cancellationcalcpassid"}), Expected({"0", "%9"}, {pass + 1}));

  TClientSQL del(Db(), QStringLiteral("nwmgc_commissions"), csaDelete);
  del.Filters().AddFilter(QStringLiteral("id"), k);
  EXPECT_EQ(del.Execute(), 1);
  EXPECT_EQ(Table("nwmgc_commission_details", {"commissionid"}), Expected({"%9"}, {other}));
}

// A selling partner's statement of the persons module hands its contract records to the commission part,
// under the contract it imported. (The persons module's own mapping of "payrecordtypeid" onto the type
// stays with its processor: the record arrives without type.)
TEST_F(CalvaneCommissionsTest, SellingPartnerStatementRecordsBecomeCommissions) {
  StartAll([this] { Organisation(); });
  const TImport result = Import(QStringLiteral(R"(
<nwm_sellingpartnerdata importsource="VP">
 <nwm_sellingpartnerdata_item>
  <nwm_contract><nwm_contract_item nwm_contract_ident="C9" pnumber="P-9">
   <nwm_contractrecord><nwm_contractrecord_item nwm_contractrecord_ident="R1" amount="12,5" descr="fee" payrecordtypeid="Courtage" valdate="2023-03-10"/></nwm_contractrecord>
  </nwm_contract_item></nwm_contract>
 </nwm_sellingpartnerdata_item>
</nwm_sellingpartnerdata>)"));
  ASSERT_TRUE(result.Ok) << result.Log.join(u'\n').toStdString();
  const QString contract = Table("nwm_products", {"id", "pnumber"}).last().section(u' ', 0, 0);
  EXPECT_EQ(Table("nwmgc_commissions", {"contractid", "commissiontypeid", "amount", "amountincome", "descr", "valdate", "recordflags"}),
            QStringList{contract + " 1 12.5 12.5 fee 44995 2"}) << "the pay record type names the commission type";
}

}  // namespace
