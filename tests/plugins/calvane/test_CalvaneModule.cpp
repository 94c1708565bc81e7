// The general calculation module loaded by the host as in production, beside the persons module and the
// calcrun test deliverables: what it registers, the items it builds from rows, its interface for other
// modules, and a whole run in which the calcrun executor's contract bookings are forwarded to a stored
// script item.
#include "CalvaneSession.h"

#include "host/calc/CalvanePlugin.h"
#include "host/data/Catalogue.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Exceptions.h"

#include <QThread>

namespace {

const QString CalvaneGUID = QStringLiteral("{0D40BB37-C17D-446B-A3A1-D302A5B5356D}");

// Books half of the commission as gross (routed to the career item), a contract-account row and a
// person row for the seller, inside a nesting of its own.
const char* const GrossScript = R"(
var
  lvl: Integer;
begin
  Calculation.WriteLog('script ' + Calculation.PayDescr(False), ltInfo, lvInc);
  Calculation.AddBrutto(PT_Career, Calculation.PayValDate, 'script gross', Calculation.PayAmount / 2);
  Calculation.AddContractAccount(PT_Debit, Calculation.PayValDate, 'script account', 7);
  Calculation.AddAccount(PT_Debit, Calculation.PayValDate, 'script person', 10, Calculation.SalesPartnerDBID);
  lvl := FinanceCalc.Get_CarreerTypeIDIDByName('none');
  Calculation.WriteLog('script done ' + IntToStr(lvl) + ' ' + FinanceCore.Get_PayRecordTypeCaption(PT_Debit), ltHint, lvDec);
end.
)";

class CalvaneModuleTest : public TCalvaneSessionTest {
protected:
  // What a run with GrossScript books: per contract the executor's commission and the script's own
  // contract-account row (amount and income: the script's amount), the script's gross row (naming no
  // contract-account row of its own: -1) and the career item's and the script's person rows.
  const QStringList GrossFields{"calcpassid", "executeid", "productid", "payrecordtypeid", "amount_brutto", "amount_income",
                                "productaccountrecordid"};
  const QStringList PersonFields{"calcpassid", "adressid", "amount", "accounttypeid", "productid", "descr"};
  QList<qint64> IDs(qint64 APass) const {
    const TCalcRunFixture& f = *FFixture;
    return {APass, f.K1, f.K2, f.Commission, f.Debit, f.Career, f.CommissionAccount, f.ReserveAccount, f.Seller, f.Partner,
            f.Middle, f.BonusAccount, f.Top};
  }
  QStringList ExpectedAccountRows(qint64 APass) const {
    return Filled({"- - %2 %4 500 0 2.5 %1 opening", "- - %3 %4 500 0 2.5 %1 opening", "%1 11 %2 %4 1000 0 5 %1 commission",
                   "%1 11 %2 %5 7 0 0 - script account", "%1 11 %3 %4 1000 0 5 %1 commission",
                   "%1 11 %3 %5 7 0 0 - script account"},
                  IDs(APass));
  }
  QStringList ExpectedGrossRows(qint64 APass) const {
    return Filled({"%1 11 %2 %6 500 500 -1", "%1 11 %3 %6 500 500 -1"}, IDs(APass));
  }
  QStringList ExpectedPersonRows(qint64 APass) const {
    return Filled({"%1 %10 25 %7 %2 career for the partner", "%1 %9 22.5 %8 %2 career own reserve",
                   "%1 %9 202.5 %7 %2 career own 90.00", "%1 %11 35 %7 %2 career structure",
                   "%1 %11 15 %12 %2 career structure", "%1 %13 45 %7 %2 career structure (1 EUR = 0.9000 CHF)",
                   "%1 %9 1 %8 %2 script person reserve", "%1 %9 9 0 %2 script person 90.00",
                   "%1 %11 175 %7 %3 career own", "%1 %11 75 %12 %3 career own",
                   "%1 %13 45 %7 %3 career structure (1 EUR = 0.9000 CHF)", "%1 %11 7 0 %3 script person",
                   "%1 %11 3 %12 %3 script person", "%1 %13 -100 %7 -1 payout"},
                  IDs(APass));
  }

};

TEST_F(CalvaneModuleTest, ExportsInitProcAlone) {
  EXPECT_EQ(ExportedSymbols(BuildPath(QStringLiteral("plugins/CalvaneServer.so"))), QStringList{QStringLiteral("InitProc")});
#ifdef NWM_TEST_CLIENT_BUILD
  EXPECT_EQ(ExportedSymbols(BuildPath(QStringLiteral("plugins/Calvane.so"))), QStringList{QStringLiteral("InitProc")});
#endif
}

// Loaded before the persons module, the module still registers every item, and the host's accessor
// answers its interface.
TEST_F(CalvaneModuleTest, LoadedBeforeTheEngineItRegistersItsItems) {
  Start({QStringLiteral("plugins/CalvaneServer.so"), QStringLiteral("plugins/PertrixServer.so")},
        [this] {
          Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{S1}"}, {"title", "Script"}, {"scripttypeid", 1}});
          Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", "{S3}"}, {"title", "Other"}, {"scripttypeid", 3}});
          Insert(QStringLiteral("nwmgc_careertype"), {{"globalrecuid", "{C1}"}, {"title", "Career"}, {"levelmode", 5}});
        });
  EXPECT_EQ(Engine()->Get_CalcModuleList({motCareer, motBruttoCalculation, motCalcExecutor}),
            (QStringList{"{E55747E4-0ABC-4FA0-B958-732621B5E983}=Fixed bookings (before)", "{C1}=Career", "{S3}=Other", "{S1}=Script",
                         "{A9B4D51E-ACD0-4F14-AB42-6ECE0F335AFA}=Commissions",
                         "{5F9403F1-B61A-4403-9EB7-4D5FE776997A}=Product accounts",
                         "{4CFAB06B-07BE-4192-932F-9415DCA8E391}=Fixed bookings (after)",
                         "{C1636D33-AF64-4322-8E64-FB46A9F09A4A}=Payouts"}));
  EXPECT_TRUE(TCalvanePlugin().GetPlugin());
  EXPECT_EQ(Db().Catalogue().ValueList(QStringLiteral("nwmgc_proportionallybookings"), QStringLiteral("fallbackcareermoduleid")),
            (QStringList{"=(Automatic)", "{C1}=Career"}));
}

// The executor's commission of each contract is forwarded to the script, which books half of it as gross
// (forwarded on to the career item), a contract-account row (amount and income: the script's amount) and a
// person row for the seller; deleting the pass takes every booking of it back.
TEST_F(CalvaneModuleTest, AScriptItemBooksThroughTheEngineAndItsPassIsDeletedWhole) {
  StartAll([this] { AddScriptItem(QLatin1String(GrossScript)); });
  ASSERT_TRUE(Run()) << LogOf(LastPass()).join(u'\n').toStdString();
  const qint64 pass = LastPass();
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), TCalcRunFixture::AccountFields), ExpectedAccountRows(pass));
  EXPECT_EQ(Rows(QStringLiteral("nwm_productbruttorecords"), GrossFields), ExpectedGrossRows(pass));
  EXPECT_EQ(Rows(QStringLiteral("nwm_accountrecords"), PersonFields), ExpectedPersonRows(pass));
  // The script's lines nest inside the forward; the gross booking's forward nests inside the script's.
  const QStringList log = LogOf(pass);
  const qsizetype at = log.indexOf(QStringLiteral("3 Forward payment to module Script gross"));
  ASSERT_GE(at, 0) << log.join(u'\n').toStdString();
  EXPECT_EQ(log.mid(at, 6), (QStringList{"3 Forward payment to module Script gross", "2 script commission",
                                         "  2 Gross-Account-Booking: 500.00 Career (script gross)",
                                         "  3 Forward payment to module Run career item",
                                         "  2 Person-Accoount-Booking: 25.00 Career (career for the partner) to account Commission",
                                         "  2 Person-Accoount-Booking: 22.50 Career (career own reserve) to account Reserve"}));
  EXPECT_TRUE(log.contains(QStringLiteral("3 script done -1 Debit"))) << "FinanceCalc and FinanceCore answer the script";

  ASSERT_TRUE(FRunControl->DeleteCalculation(pass));
  int left = 0;
  for (const char* table : {"nwm_productbruttorecords", "nwm_accountrecords", "nwm_payoutrecords"})
    left += int(Rows(QLatin1String(table), {"id"}).size());
  EXPECT_EQ(left, 0);
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"calcpassid"}), (QStringList{"-", "-"}));
}

void SetScript(TDatabase& ADb, const QString& AText) {
  TClientSQL update(ADb, QStringLiteral("nwmgc_scripts"), csaUpdate);
  update.AddField(QStringLiteral("scriptdata"), AText);
  update.Execute();
}

// A booking the script forwards back to itself runs the script again inside its execution; the outer
// execution's later bookings still book.
TEST_F(CalvaneModuleTest, ASelfForwardKeepsTheOuterScriptsLaterBookings) {
  StartAll([this] {
    AddScriptItem(QStringLiteral(
        "begin\n"
        "  if Calculation.PayAmount > 100 then\n"
        "    Calculation.AddContractAccount(PT_Commission, Calculation.PayValDate, 'inner', 100);\n"
        "  Calculation.AddAccount(PT_Debit, Calculation.PayValDate, 'after ' + FloatToStr(Calculation.PayAmount), 10,\n"
        "    Calculation.SalesPartnerDBID);\n"
        "end."));
  });
  ASSERT_TRUE(Run()) << LogOf(LastPass()).join(u'\n').toStdString();
  const TCalcRunFixture& f = *FFixture;
  EXPECT_EQ(Rows(QStringLiteral("nwm_accountrecords"), {"adressid", "amount", "descr"}),
            Filled({"%1 1 after 100 reserve", "%1 9 after 100 90.00", "%1 1 after 1000 reserve", "%1 9 after 1000 90.00",
                    "%2 7 after 100", "%2 3 after 100", "%2 7 after 1000", "%2 3 after 1000", "%3 -100 payout"},
                   {f.Seller, f.Middle, f.Top}));
}

// Each way a script can fail a run, in a run of its own over one session: the run fails, its pass is
// rolled back (only the bookings of no pass stay) and the log says why.
TEST_F(CalvaneModuleTest, AFailingScriptFailsTheRun) {
  StartAll([this] { AddScriptItem(QStringLiteral("begin end.")); });
  const struct {
    const char* Name;
    const char* Text;
    const char* Career;  // "CALCRUN"/"CAREER"
    QString Line;        // a line of the pass's log
  } cases[] = {
      {"not compiled", "begin\n  x := 1;\nend.", "",
       "0 Script calculation Script gross ({7A1C2E3F-0000-4000-8000-00000000A001}) is not compiled: 2:3: Undeclared identifier: 'x'"},
      {"run-time error", "var n: Integer;\nbegin\n  n := 0;\n  n := 10 div n;\nend.", "", "0 4:11: Division by zero"},
      {"aborted", "begin\n  Calculation.AbortCalculation('no rate for this contract');\nend.", "", "0 no rate for this contract"},
      {"a booking refused", "begin\n  Calculation.AddBrutto(PT_Career, Calculation.PayValDate, 'g', 1);\n  Calculation.WriteLog('never');\nend.",
       "refuse", ""},
      {"endless self-forward",
       "begin\n  Calculation.AddContractAccount(PT_Commission, Calculation.PayValDate, 'again', 1);\nend.", "",
       "0 Script entered again too deeply"},
  };
  for (const auto& c : cases) {
    SetScript(Db(), QLatin1String(c.Text));
    HostGlobalSettingsRef().WriteString(QStringLiteral("CALCRUN"), QStringLiteral("CAREER"), QLatin1String(c.Career));
    EXPECT_FALSE(Run()) << c.Name;
    const qint64 pass = LastPass();
    EXPECT_EQ(Rows(QStringLiteral("nwm_calcpasses"), {"calcpassstateid"}).last(), QStringLiteral("2")) << c.Name;
    int rows = 0;
    for (const char* table : {"nwm_productaccountrecords", "nwm_productbruttorecords", "nwm_accountrecords", "nwm_payoutrecords"})
      rows += int(Rows(QLatin1String(table), {"id"}).size());
    EXPECT_EQ(rows, 2) << c.Name << ": only the bookings of no pass";
    const QStringList log = LogOf(pass);
    if (!c.Line.isEmpty())
      EXPECT_TRUE(log.contains(c.Line)) << c.Name << "\n" << log.join(u'\n').toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("2 never"))) << c.Name;
  }
}

// nwmhost calc with the module loaded books what the run in the host books; nwmhost delete-pass takes it
// back.
TEST_F(CalvaneModuleTest, TheCommandLineBooksTheSameRows) {
  StartAll([this] { AddScriptItem(QLatin1String(GrossScript)); });
  FRunControl.reset();
  FSession.reset();
  QStringList args{"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules"};
  for (const char* module : {"plugins/PertrixServer.so", "plugins/CalvaneServer.so", "tests/plugins/CalcRunExecutorModule.so",
                             "tests/plugins/CalcRunForwardModule.so"})
    args << QStringLiteral("--module") << BuildPath(QLatin1String(module));
  const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), args + QStringList{"calc", "--to", "2023-03-31", "--module", "RUNEXEC"});
  ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("Gross-Account-Booking: 500.00 Career (script gross)"))) << run.Out.toStdString();
  // The modules' catalogues travel in their libraries: a session loads them to read the rows.
  THostOptions options;
  options.DatabaseUrl = FTestDb->Url();
  for (const char* module : {"plugins/PertrixServer.so", "plugins/CalvaneServer.so"})
    options.Modules.append(BuildPath(QLatin1String(module)));
  THostSession reader(options);
  reader.LoadModules();
  reader.OpenDatabase(false);
  TDatabase& db = reader.Database();
  const QString pass = TCalcRunFixture::Rows(db, QStringLiteral("nwm_calcpasses"), {"id"}).value(0);
  ASSERT_FALSE(pass.isEmpty());
  EXPECT_EQ(TCalcRunFixture::Rows(db, QStringLiteral("nwm_productaccountrecords"), TCalcRunFixture::AccountFields),
            ExpectedAccountRows(pass.toLongLong()));
  EXPECT_EQ(TCalcRunFixture::Rows(db, QStringLiteral("nwm_productbruttorecords"), GrossFields), ExpectedGrossRows(pass.toLongLong()));
  EXPECT_EQ(TCalcRunFixture::Rows(db, QStringLiteral("nwm_accountrecords"), PersonFields), ExpectedPersonRows(pass.toLongLong()));
  const THostProgramRun deleted = RunHostProgram(QStringLiteral("nwmhost"), args + QStringList{"delete-pass", pass});
  ASSERT_EQ(deleted.ExitCode, 0) << deleted.Out.toStdString() << deleted.Err.toStdString();
  EXPECT_TRUE(TCalcRunFixture::Rows(db, QStringLiteral("nwm_productbruttorecords"), {"id"}).isEmpty());
  EXPECT_TRUE(TCalcRunFixture::Rows(db, QStringLiteral("nwm_accountrecords"), {"id"}).isEmpty());
}

// nwmhost modules lists the items registered with the engine, in registry order.
TEST_F(CalvaneModuleTest, TheModulesCommandListsTheCalculationItems) {
  StartAll([this] { AddScriptItem(QLatin1String(GrossScript)); });
  FRunControl.reset();
  FSession.reset();
  const THostProgramRun run = RunHostProgram(
      QStringLiteral("nwmhost"), {"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules",
                                  "--module", BuildPath(QStringLiteral("plugins/PertrixServer.so")), "--module",
                                  BuildPath(QStringLiteral("plugins/CalvaneServer.so")), "modules"});
  ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  const QString items = run.Out.mid(run.Out.indexOf(QStringLiteral("Calculation items:")));
  EXPECT_EQ(items.split(u'\n', Qt::SkipEmptyParts),
            (QStringList{"Calculation items: 6",
                         "  {E55747E4-0ABC-4FA0-B958-732621B5E983} \"Fixed bookings (before)\" executor 0 ready",
                         "  {7A1C2E3F-0000-4000-8000-00000000A001} \"Script gross\" gross 0 ready",
                         "  {A9B4D51E-ACD0-4F14-AB42-6ECE0F335AFA} \"Commissions\" executor 10000 ready",
                         "  {5F9403F1-B61A-4403-9EB7-4D5FE776997A} \"Product accounts\" executor 501000 ready",
                         "  {4CFAB06B-07BE-4192-932F-9415DCA8E391} \"Fixed bookings (after)\" executor 1000000 ready",
                         "  {C1636D33-AF64-4322-8E64-FB46A9F09A4A} \"Payouts\" executor 2000000 ready"}));
}

// A script row without identifier names no item: a pay record type without gross item books its
// contract-account row and forwards nothing.
TEST_F(CalvaneModuleTest, AnEmptyIdentifierNamesNoItem) {
  StartAll([this] { AddScriptItem(QLatin1String(GrossScript), QString()); });
  ASSERT_TRUE(Run()) << LogOf(LastPass()).join(u'\n').toStdString();
  const TCalcRunFixture& f = *FFixture;
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"productid", "amount", "descr"}),
            Filled({"%1 500 opening", "%2 500 opening", "%1 1000 commission", "%2 1000 commission"}, {f.K1, f.K2}));
  EXPECT_TRUE(Rows(QStringLiteral("nwm_productbruttorecords"), {"id"}).isEmpty());
  EXPECT_FALSE(LogOf(LastPass()).join(u'\n').contains(QStringLiteral("Forward payment")));
}

// A contract and a selling partner with ids above 2^31 reach the script whole, and the booking lands on
// that contract.
TEST_F(CalvaneModuleTest, IdsAboveTwoToThe31ReachTheScript) {
  const qint64 contract = Q_INT64_C(3000000007);
  StartAll([&] {
    const TCalcRunFixture& f = *FFixture;
    Insert(QStringLiteral("nwm_products"), {{"id", contract}, {"pnumber", "K-3"}, {"prtypeid", f.Fund}, {"ownerid", f.Seller},
                                            {"currencyid", f.Eur}, {"leverage", 1.0}, {"startdate", TCalcRunFixture::Day - 60}});
    AddScriptItem(QStringLiteral("begin\n"
                                 "  if Calculation.ContractDBID > 2147483647 then begin\n"
                                 "    Calculation.WriteLog('contract ' + IntToStr(Calculation.ContractDBID) + ' seller ' +\n"
                                 "      IntToStr(Calculation.SalesPartnerDBID));\n"
                                 "    Calculation.AddContractAccount(PT_Debit, Calculation.PayValDate, 'large', 1);\n"
                                 "  end;\n"
                                 "end."));
  });
  ASSERT_TRUE(Run()) << LogOf(LastPass()).join(u'\n').toStdString();
  EXPECT_TRUE(LogOf(LastPass()).contains(QStringLiteral("2 contract 3000000007 seller %1").arg(FFixture->Seller)))
      << LogOf(LastPass()).join(u'\n').toStdString();
  EXPECT_EQ(Rows(QStringLiteral("nwm_productaccountrecords"), {"productid", "descr"}).filter(QStringLiteral("large")),
            QStringList{QStringLiteral("3000000007 large")});
}

// What the script reads of a real booking: its text with and without the default booking text (a booking
// the script forwards back to itself without text), the contract row's fields by type, and a structure
// only career items get; an unknown field is a clear error of the script.
TEST_F(CalvaneModuleTest, TheScriptReadsTheBookingAndItsContract) {
  StartAll([this] {
    HostGlobalSettingsRef().WriteString(QStringLiteral("NWM"), QStringLiteral("DefBKText"), QStringLiteral("default text"));
    AddScriptItem(QStringLiteral(
        "var s: String; f: Double; i: Int64; d: TDateTime;\n"
        "begin\n"
        "  if Calculation.PayDescr(False) = '' then\n"
        "    Calculation.WriteLog('inner [' + Calculation.PayDescr(True) + ']')\n"
        "  else if Calculation.PayAmount > 500 then begin\n"
        "    s := Calculation.FieldValue('pnumber');\n"
        "    f := Calculation.FieldValue('leverage');\n"
        "    i := Calculation.FieldValue('prtypeid');\n"
        "    d := Calculation.FieldValue('startdate');\n"
        "    Calculation.WriteLog('outer [' + Calculation.PayDescr(False) + '|' + Calculation.PayDescr(True) + '] ' + s + ' ' +\n"
        "      FloatToStr(f * 2) + ' ' + IntToStr(i - Calculation.ProductDBID) + ' ' + FormatDateTime('yyyy-mm-dd', d) + ' ' +\n"
        "      IntToStr(Calculation.PersonStructure.Count) + ' ' +\n"
        "      BoolToStr(Calculation.PersonStructure.ItemByID(Calculation.SalesPartnerDBID) = nil, True));\n"
        "    Calculation.AddContractAccount(PT_Commission, Calculation.PayValDate, '', 1);\n"
        "  end;\n"
        "end."));
  });
  ASSERT_TRUE(Run()) << LogOf(LastPass()).join(u'\n').toStdString();
  const QStringList log = LogOf(LastPass());
  EXPECT_TRUE(log.contains(QStringLiteral("2 outer [commission|commission] K-1 2 0 2023-01-30 0 True"))) << log.join(u'\n').toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("2 outer [commission|commission] K-2 2 0 2023-01-30 0 True")));
  EXPECT_EQ(log.filter(QStringLiteral("inner [default text]")).size(), 2);

  SetScript(Db(), QStringLiteral("begin\n  Calculation.WriteLog(Calculation.FieldValue('nosuch'));\nend."));
  EXPECT_FALSE(Run());
  EXPECT_TRUE(LogOf(LastPass()).filter(QStringLiteral("nosuch")).size() > 0) << LogOf(LastPass()).join(u'\n').toStdString();
}

// The script's booking lines in the log follow the language and the user's formats.
TEST_F(CalvaneModuleTest, LogLinesFollowLanguageAndFormats) {
  const struct {
    const char* Language;
    TFormatSettings Formats;
    const char* Line;
  } cases[] = {{"en", TFormatSettings::English(), "  2 Gross-Account-Booking: 500.00 Career (script gross)"},
               {"de", TFormatSettings::German(), "  2 Brutto-Konto-Buchung: 500,00 Career (script gross)"}};
  for (const auto& c : cases) {
    FRunControl.reset();
    FSession.reset();
    FLanguage = QLatin1String(c.Language);
    FFormats = c.Formats;
    StartAll([this] { AddScriptItem(QLatin1String(GrossScript)); });
    ASSERT_TRUE(Run()) << c.Language;
    EXPECT_TRUE(LogOf(LastPass()).contains(QLatin1String(c.Line))) << LogOf(LastPass()).join(u'\n').toStdString();
  }
}

// The module's catalogue holds no view over the persons module's tables: a database with this module
// alone is created.
TEST_F(CalvaneModuleTest, InitWithThisModuleAlone) {
  FTestDb = std::make_unique<TestDatabase>();
  const THostProgramRun run = RunHostProgram(
      QStringLiteral("nwmhost"), {"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules",
                                  "--module", BuildPath(QStringLiteral("plugins/CalvaneServer.so")), "init", "--verbose"});
  ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("nwmgc_payoutsettings"))) << run.Out.toStdString();
}

}  // namespace
