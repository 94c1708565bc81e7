// The parts of the commission handling one by one, on the data module beside the engine: the dealed
// volume rules, the commission texts under both languages, and the import's handling of commission
// items and their details.
#include "CalvaneDataModule.h"

#include "plugins/src/generalcalc/_CommissionCalculator.h"
#include "plugins/src/persons/_ContractInfos.h"

#include "host/dataimport/QVXMLImportSession.h"
#include "host/framework/RecordingProgressService.h"
#include "host/qvxml/QVXMLReader.h"
#include "host/rtl/DateTime.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Fixture over the data module with four helpers: a hand-built contract list, a dealed volume rule
// table holding at most one row, a QVXML import run from an in-memory document, and table rows
// read back as space-joined strings that tests compare whole.
class CommissionPartsTest : public TCalvaneDataModuleTest {
protected:
  // One contract (id 7, product type 3, leverage 2) from 2020-01-01 to 2030-01-01, cancelled 2025-01-01.
  IntfPtr<TContractInfos> Infos(TDateTime AStop = EncodeDate(2030, 1, 1), TDateTime AQuit = EncodeDate(2025, 1, 1)) {
    // The list is built empty and filled by hand, so the volume tests look contracts up in it and
    // never in the database tables.
    IntfPtr<TContractInfos> infos(NewInterfaced<TContractInfos>(nullptr, -1, -1, MinDateTime, MinDateTime));
    // The returned item is changed in place below; tests ask for contract 7, and the failure
    // message for an open end quotes "C-7".
    TContractInfo* item = infos->Add(7, 100, 0, -1, QStringLiteral("C-7"), 2);
    // Rules keyed by product type 3 match this contract; the rule for type 4 does not, so the
    // default or no rule applies.
    item->FProductTypeDBID = 3;
    item->FStartDate = EncodeDate(2020, 1, 1);
    // With the defaults, start to cancellation is 2020-01-01 to 2025-01-01: 5 × 365 + 2 leap days
    // (2020, 2024) = 1827 days.
    item->FStopDate = AStop;
    item->FQuitDate = AQuit;
    return infos;
  }
  // Replaces every rule by the one given; an empty map leaves the table empty, which is the "no
  // rule at all" case.
  void Rule(const QVariantMap& AValues) {
    // A delete with no filter clears the whole table, so no earlier case's rule can win over the
    // new one.
    TClientSQL clear(db(), QStringLiteral("nwmgc_dealedvolsettings"), csaDelete);
    clear.Execute();
    if (!AValues.isEmpty())
      Insert(QStringLiteral("nwmgc_dealedvolsettings"), AValues);
    // The module reads rules through this record set, so it is refreshed after every change to the
    // table.
    FDm->qvrsDealedVolSettings->Refresh();
  }

  struct TImport {
    bool Ok = false;
    QStringList Log;
  };
  // Ok is false when the reader fails or when the session reports any failed item, so one bad item
  // makes the whole result fail even though the other items are stored.
  TImport Import(const QString& ABody) {
    TImport result;
    // The body is wrapped in the qvxmldata root element, so tests pass only the parts; the byte
    // array must outlive the buffer that reads from it.
    QByteArray document = (QStringLiteral("<qvxmldata>\n") + ABody + QStringLiteral("\n</qvxmldata>")).toUtf8();
    QBuffer buffer(&document);
    buffer.open(QIODevice::ReadOnly);
    // The log lambda captures the result by reference; this is sound only because the session is
    // destroyed before the function returns.
    IntfPtr<TQVXMLImportSession> session(
        NewInterfaced<TQVXMLImportSession>(db(), TQVXMLImportOptions{}, [&](const QString& ALine) { result.Log << ALine; }));
    TQVXMLReader reader(session.get());
    result.Ok = reader.Read(&buffer, QStringLiteral("doc")) && !session->AnyFailure();
    return result;
  }
  // Fields come back in the order given and each row becomes one string, e.g. id 1, pnumber A,
  // amounts 10 and 10, name Muster, flags 2 give "1 A 10 10 Muster 2".
  QStringList Rows(const QString& ATable, const QStringList& AFields) {
    TClientSQL sql(db(), ATable, csaSelect);
    for (const QString& field : AFields)
      sql.AddField(field);
    sql.Execute();
    QStringList rows;
    for (const QVariantList& row : sql.Rows()) {
      QStringList values;
      for (const QVariant& value : row)
        values << (value.isNull() ? QStringLiteral("-") : value.toString());
      rows << values.join(u' ');
    }
    return rows;
  }
};

// Rules by product type, then the default; leverage; each interval unit from the start or value date to
// the cancellation or end date; the bounds.
TEST_F(CommissionPartsTest, DealedVolumeByRule) {
  Create();
  const IntfPtr<TContractInfos> infos = Infos();
  const TDateTime valdate = EncodeDate(2024, 1, 1);
  // Worked values below with base 100: weeks 1827 / 7 = 261, so 26100; years 1827 / 365.25 ≈
  // 5.002, so about 500.2; capped at 3 years gives 300; lifted to 10 years gives 1000.
  const double toQuit = EncodeDate(2025, 1, 1) - EncodeDate(2020, 1, 1);  // 1827 days
  // Each case replaces the rule and passes base amount 100. Without an interval the length counts
  // as 1, so factor 3 gives 300 and a minimum of 2 gives 200. From the value date to the end the
  // period is 2024 to 2030, 2192 days, about 6.001 years, so about 600.1.
  const struct {
    const char* Name;
    QVariantMap Rule;
    double Volume;
  } cases[] = {
      {"no rule at all: the base, without leverage", {}, 100},
      {"another type's rule only", {{"producttypedbid", 4}, {"dvolfactor", 5.0}}, 100},
      {"default rule", {{"producttypedbid", 0}, {"dvolfactor", 3.0}}, 300},
      {"leverage", {{"producttypedbid", 3}, {"dvolfactor", 1.0}, {"inclleverage", true}}, 200},
      {"no interval, minimum lifts the length", {{"producttypedbid", 3}, {"dvolfactor", 1.0}, {"minperiodinterval", 2.0}}, 200},
      {"days to the cancellation", {{"producttypedbid", 3}, {"dvolfactor", 1.0}, {"periodintervalmode", 1}}, 100 * toQuit},
      {"weeks", {{"producttypedbid", 3}, {"dvolfactor", 1.0}, {"periodintervalmode", 2}}, 100 * toQuit / 7},
      {"months", {{"producttypedbid", 3}, {"dvolfactor", 1.0}, {"periodintervalmode", 3}}, 100 * toQuit / 30.4375},
      {"years from the value date to the end",
       {{"producttypedbid", 3}, {"dvolfactor", 1.0}, {"periodintervalmode", 4}, {"periodstartmode", 1}, {"periodendmode", 2}},
       100 * (EncodeDate(2030, 1, 1) - valdate) / 365.25},
      {"years to the cancellation date",
       {{"producttypedbid", 3}, {"dvolfactor", 1.0}, {"periodintervalmode", 4}, {"periodendmode", 1}}, 100 * toQuit / 365.25},
      {"capped at the maximum", {{"producttypedbid", 3}, {"dvolfactor", 1.0}, {"periodintervalmode", 4}, {"maxperiodinterval", 3.0}}, 300},
      {"a maximum equal to the minimum does not cap",
       {{"producttypedbid", 3}, {"dvolfactor", 1.0}, {"periodintervalmode", 4}, {"minperiodinterval", 3.0}, {"maxperiodinterval", 3.0}},
       100 * toQuit / 365.25},
      {"the minimum lifts",
       {{"producttypedbid", 3}, {"dvolfactor", 1.0}, {"periodintervalmode", 4}, {"minperiodinterval", 10.0}, {"maxperiodinterval", 20.0}},
       1000},
  };
  for (const auto& c : cases) {
    // Names the failing case in the gtest output, since every case shares one EXPECT.
    SCOPED_TRACE(c.Name);
    Rule(c.Rule);
    // The absolute tolerance is 1e-9, so the expected fractions must follow the same day-count
    // divisors as the module.
    EXPECT_NEAR(FDm->CalculateDealedVolumeAmount(7, 100, valdate, infos.get()), c.Volume, 1e-9);
  }
  // The first rule of the type wins over a later one and over the default.
  Rule({{"producttypedbid", 0}, {"dvolfactor", 9.0}});
  // The default is row 0, then two rules for type 3 follow in that order.
  Insert(QStringLiteral("nwmgc_dealedvolsettings"), {{"producttypedbid", 3}, {"dvolfactor", 4.0}});
  Insert(QStringLiteral("nwmgc_dealedvolsettings"), {{"producttypedbid", 3}, {"dvolfactor", 5.0}});
  FDm->qvrsDealedVolSettings->Refresh();
  // The first type-3 rule, the second row, is the one found; type 8 has no rule of its own and
  // gets 0.
  EXPECT_EQ(FDm->FindDealedVolSettingsRow(3), 1);
  EXPECT_EQ(FDm->FindDealedVolSettingsRow(8), 0);
  // Closed, the rules are read on demand.
  FDm->qvrsDealedVolSettings->Close();
  // Even with the record set closed the rules are still found: base 100 × factor 4 of the first
  // type-3 rule = 400.
  EXPECT_DOUBLE_EQ(FDm->CalculateDealedVolumeAmount(7, 100, valdate, infos.get()), 400);
}

TEST_F(CommissionPartsTest, DealedVolumeFailures) {
  Create();
  const TDateTime valdate = EncodeDate(2024, 1, 1);
  // Returns the abort's message, or "no error" when the calculation returns; other exception types
  // pass through and fail the test.
  const auto message = [&](const QVariantMap& ARule, IContractInfos* AInfos, qint64 AContract = 7) -> QString {
    Rule(ARule);
    try {
      FDm->CalculateDealedVolumeAmount(AContract, 100, valdate, AInfos);
    } catch (const ENWMCalculationAbortError& e) {
      return e.Message();
    }
    return QStringLiteral("no error");
  };
  const IntfPtr<TContractInfos> infos = Infos();
  // Contract 8 is not in the list, so the lookup aborts before any rule mode is read.
  EXPECT_EQ(message({}, infos.get(), 8), QStringLiteral("Contract/Police with DBID 8 not found!"));
  EXPECT_EQ(message({{"periodintervalmode", 1}, {"periodstartmode", 2}}, infos.get()),
            QStringLiteral("Period start for period runtime not implemented!"));
  EXPECT_EQ(message({{"periodintervalmode", 1}, {"periodendmode", 3}}, infos.get()),
            QStringLiteral("Period end for period runtime not implemented!"));
  EXPECT_EQ(message({{"periodintervalmode", 5}}, infos.get()),
            QStringLiteral("Calculation interval for period runtime not implemented!"));
  // Modes that an interval does not use are not read.
  EXPECT_EQ(message({{"periodstartmode", 7}, {"periodendmode", 7}}, infos.get()), QStringLiteral("no error"));
  // An open end (no date, or the open-ended stop date) needs an upper bound.
  const IntfPtr<TContractInfos> open = Infos(-657433.0, MinDateTime);
  EXPECT_EQ(message({{"periodintervalmode", 4}}, open.get()),
            QStringLiteral("Contract/policy 'C-7': the start or end of the period for the volume is not set and no upper bound is configured!"));
  const IntfPtr<TContractInfos> noEnd = Infos(MinDateTime, MinDateTime);
  // Only that some abort happens is checked, not its text.
  EXPECT_NE(message({{"periodintervalmode", 4}, {"periodendmode", 2}}, noEnd.get()), QStringLiteral("no error"));
  // With a maximum of 5 years the open period is capped instead of aborting: 100 × 5 × factor 1 =
  // 500.
  Rule({{"periodintervalmode", 4}, {"maxperiodinterval", 5.0}, {"dvolfactor", 1.0}});
  EXPECT_DOUBLE_EQ(FDm->CalculateDealedVolumeAmount(7, 100, valdate, open.get()), 500);
}

// The commission's text for messages in the language, its value date in the user's formats.
TEST_F(CommissionPartsTest, CommissionTextInBothLanguages) {
  Create();
  Insert(QStringLiteral("nwmgc_commissions"), {{"pnumber", "P-1"}, {"descr", "April 1.234,50"}, {"customername", "Eva"},
                                               {"valdate", EncodeDate(2024, 4, 30)}});
  Insert(QStringLiteral("nwmgc_commissions"), {{"pnumber", "P-2"}});
  // English formats give the day/month/year date with slashes seen in the expected texts.
  FMain->SetFormatSettings(TFormatSettings::English());
  TCommissionCalculator calculator(FDm.get());
  calculator.CalcToDate = EncodeDate(2024, 5, 1);
  calculator.RefreshCommissions(true);
  // Two rows are loaded, and index 0 is the commission without a value date, so the ordering puts
  // undated rows first.
  ASSERT_EQ(calculator.Commissions().RecordCount(), 2) << "without value date first";
  EXPECT_EQ(calculator.GetCommissionText(1), QStringLiteral("Number: P-1; April 1.234,50; Customer: Eva; Value date 30/04/2024"));
  // Missing values leave empty slots, but every label and separator stays.
  EXPECT_EQ(calculator.GetCommissionText(0), QStringLiteral("Number: P-2; ; Customer: ; Value date "));
  TCVBLang::SetLanguageOverride(QStringLiteral("de"));
  // The language override takes effect only once the module re-reads its texts; the calculator
  // already holds the rows.
  FDm->SetLanguage();
  // The date follows the user's formats, not the language.
  EXPECT_EQ(calculator.GetCommissionText(1), QStringLiteral("Nummer: P-1; April 1.234,50; Kunde: Eva; Valuta 30/04/2024"));
  // Only switching the formats changes the date, to the dotted German form.
  FMain->SetFormatSettings(TFormatSettings::German());
  EXPECT_EQ(calculator.GetCommissionText(1), QStringLiteral("Nummer: P-1; April 1.234,50; Kunde: Eva; Valuta 30.04.2024"));
  EXPECT_EQ(FDm->GetText(QStringLiteral("IDS_PIEM2")), QStringLiteral("Enddatum Vertrag/Police"));
  // Entry 4 of the catalogue's value list for the interval mode is also translated once the
  // language is German.
  EXPECT_EQ(db().Catalogue().ValueList(QStringLiteral("nwmgc_dealedvolsettings"), QStringLiteral("periodintervalmode")).value(4),
            QStringLiteral("4=Interval in Jahren"));
}

// Commission items: missing amounts and names completed; details follow their commission, replaced on
// "reimport" in any letter case and added without it; details after a failed or settled commission and
// unknown items do not reach any commission; one bad amount fails its item alone.
TEST_F(CommissionPartsTest, ImportOfCommissionsAndDetails) {
  Create();
  // Item 1 has only an amount, item 2 only an income amount and split names, item 3 both amounts
  // and a given name, and item 4 an amount that is not a number.
  TImport result = Import(QStringLiteral(R"(
<nwm_contractrecord importsource="T">
 <nwm_contractrecord_item nwm_contractrecord_ident="1" pnumber="A" amount="10" customerlastname="Muster"/>
 <nwm_contractrecord_item nwm_contractrecord_ident="2" pnumber="B" amountincome="20" customercompanyname="Firma"
    customerfirstname="Max" customerlastname="Muster" recordflags="5">
  <nwm_contractrecord_detail><nwm_contractrecord_detail_item descr="b1"/></nwm_contractrecord_detail>
 </nwm_contractrecord_item>
 <nwm_contractrecord_item nwm_contractrecord_ident="3" pnumber="C" amount="1" amountincome="2" customername="Given"/>
 <nwm_contractrecord_item nwm_contractrecord_ident="4" pnumber="D" amount="x">
  <nwm_contractrecord_detail><nwm_contractrecord_detail_item descr="lost"/></nwm_contractrecord_detail>
 </nwm_contractrecord_item>
</nwm_contractrecord>)"));
  // Item 4's bad amount fails the run as a whole, while items 1 to 3 are still stored.
  EXPECT_FALSE(result.Ok);
  EXPECT_TRUE(result.Log.join(u'\n').contains(QStringLiteral("amount"))) << result.Log.join(u'\n').toStdString();
  // A missing amount is copied from the other one; the company, first and last names are joined
  // into customername unless one is given; recordflags default to 2 unless sent.
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_commissions"), {"id", "pnumber", "amount", "amountincome", "customername", "recordflags"}),
            (QStringList{"1 A 10 10 Muster 2", "2 B 20 20 Firma Max Muster 5", "3 C 1 2 Given 2"}));
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_commission_details"), {"commissionid", "descr"}), QStringList{"2 b1"})
      << "the failed commission's detail reaches no other commission";

  // Again: without a command the details are added, with "ReImport" they are replaced.
  result = Import(QStringLiteral(R"(
<nwm_contractrecord importsource="T">
 <nwm_contractrecord_item nwm_contractrecord_ident="2" pnumber="B" amountincome="20">
  <nwm_contractrecord_detail><nwm_contractrecord_detail_item descr="b2"/></nwm_contractrecord_detail>
 </nwm_contractrecord_item>
 <nwm_contractrecord_item nwm_contractrecord_ident="1" pnumber="A" amount="10">
  <nwm_contractrecord_detail qvxml_command="ReImport"><nwm_contractrecord_detail_item descr="a1"/></nwm_contractrecord_detail>
 </nwm_contractrecord_item>
</nwm_contractrecord>)"));
  EXPECT_TRUE(result.Ok) << result.Log.join(u'\n').toStdString();
  // Commission 2 keeps b1 and gains b2 because its detail part had no command; commission 1's
  // ReImport writes a1 as its only detail.
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_commission_details"), {"commissionid", "descr"}), (QStringList{"2 b1", "2 b2", "1 a1"}));

  // A settled commission is left with its details; details of a part before any commission are skipped.
  Update(QStringLiteral("nwmgc_commissions"), QStringLiteral("calcpassid"), 9);
  result = Import(QStringLiteral(R"(
<nwm_contractrecord importsource="T">
 <nwm_contractrecord_item nwm_contractrecord_ident="2" pnumber="B" amount="99">
  <nwm_contractrecord_detail qvxml_command="reimport"><nwm_contractrecord_detail_item descr="b3"/></nwm_contractrecord_detail>
 </nwm_contractrecord_item>
</nwm_contractrecord>)"));
  EXPECT_TRUE(result.Ok) << result.Log.join(u'\n').toStdString();
  // B's amount 99 is not taken, and its lower-case "reimport" does not remove b1 or b2 or add b3.
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_commissions"), {"amount"}), (QStringList{"10", "20", "1"}));
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_commission_details"), {"descr"}), (QStringList{"b1", "b2", "a1"}));
  // A detail part with no enclosing commission item is dropped; only the row count is checked, not
  // Ok.
  result = Import(QStringLiteral(R"(<nwm_contractrecord_detail><nwm_contractrecord_detail_item descr="orphan"/></nwm_contractrecord_detail>)"));
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_commission_details"), {"descr"}).size(), 3);

  // An item element the commission part does not know fails the import and is named in the log.
  result = Import(QStringLiteral(R"(<nwm_contractrecord><nwm_contractrecord_thing pnumber="Z"/></nwm_contractrecord>)"));
  EXPECT_FALSE(result.Ok);
  EXPECT_TRUE(result.Log.join(u'\n').contains(QStringLiteral("Unknown XML-Import-Part item: 'nwm_contractrecord_thing'!")))
      << result.Log.join(u'\n').toStdString();
}

// The menu entry "Import / Kommissionen..." runs the commission import definition of the qvxml folder.
TEST_F(CommissionPartsTest, TheImportMenuEntryRunsTheCommissionDefinition) {
  Create();
  // The directory and both files are removed when it goes out of scope at the end of the test.
  QTemporaryDir dir;
  QFile definition(dir.filePath(QStringLiteral("commissions.qvximport")));
  ASSERT_TRUE(definition.open(QIODevice::WriteOnly));
  // Inputs names the statement file beside the definition, so the two must sit in the same folder.
  definition.write("[Import]\nID={59F6BDAC-14FC-4950-A30C-F65A8DD0F2C0}\nInputs=statement.qvxml\n");
  definition.close();
  QFile statement(dir.filePath(QStringLiteral("statement.qvxml")));
  ASSERT_TRUE(statement.open(QIODevice::WriteOnly));
  statement.write(R"(<qvxmldata><nwm_contractrecord importsource="M"><nwm_contractrecord_item pnumber="M-1" amount="3"/></nwm_contractrecord></qvxmldata>)");
  statement.close();
  // The variable is unset right after the click so later tests do not read this temporary folder.
  qputenv("NWM_QVXML_DIR", dir.path().toUtf8());
  FDm->QVGlobalMenuClientGlobalMenus0Menus0SubMenus0Click();
  qunsetenv("NWM_QVXML_DIR");
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_commissions"), {"pnumber", "amount"}), QStringList{"M-1 3"});
}

// Outside a run the commission forms match their commissions with the host's progress display; a cancel
// stops the matching, the commissions done so far stay matched.
TEST_F(CommissionPartsTest, AutoPrepareOutsideARunShowsProgressAndStopsOnCancel) {
  Create();
  const qint64 type = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Life"}, {"dbschema", "nwm_products"}});
  for (const char* number : {"A-1", "A-2", "A-3"}) {
    Insert(QStringLiteral("nwm_products"), {{"pnumber", number}, {"prtypeid", type}, {"startdate", EncodeDate(2024, 1, 1)}});
    // Commission numbers are written lower case without the hyphen ("a1" for "A-1"); the matched
    // contract ids below show that the match ignores both.
    Insert(QStringLiteral("nwmgc_commissions"), {{"pnumber", QString::fromLatin1(number).toLower().remove(u'-')}});
  }
  auto progress = std::make_unique<TRecordingProgressService>();
  TRecordingProgressService& recorded = *progress;
  // The recorder cancels on the third update call, that is after a1 and a2 are matched but before
  // a3.
  recorded.CancelAtUpdate(3);
  // Ownership moves to the main object while the reference is kept for reading calls; the progress
  // service is reset at the end, after which the reference must not be used.
  FMain->SetProgress(std::move(progress));
  // Ordered by id, so the progress updates come in a1, a2, a3 order as expected.
  TQVRecordSet commissions(db(), QStringLiteral("nwmgc_commissions"));
  commissions.AddOrder(QStringLiteral("id"));
  commissions.Open();
  FDm->AutoPrepareCommissions(commissions);
  // Each update is posted before its commission is matched, with the count done so far, the total
  // and the number.
  EXPECT_EQ(recorded.Calls(), (QStringList{"open Automatic assignment of policies", "update 0/3 a1", "update 1/3 a2",
                                           "update 2/3 a3", "close"}));
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_commissions"), {"pnumber", "contractid"}), (QStringList{"a1 1", "a2 2", "a3 -"}));
  FMain->SetProgress(nullptr);
}

}  // namespace
