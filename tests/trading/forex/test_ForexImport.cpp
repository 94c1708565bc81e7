// The forex module's QVXML import: a partner's trade values taken into a run by the persons module's
// "XML Import" item (desktop build) and settled by the forex item in the same request, and single trades
// imported by order id from the command line.
#include "../TradingSession.h"
#include "host/apps/HostProgram.h"
#include "host/framework/PluginOptions.h"
#include "host/framework/ScriptedFileChoiceService.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/UserAccess.h"

#include <QFile>
#include <QTemporaryDir>

namespace {
// The forex item's identifier; Request lists it after XMLImportItem, so in one request the import
// pass is made first and the forex pass second, which is the order the tests read from LivePasses.
const QString ForexItem = QStringLiteral("{49289F7B-2126-442B-8A0C-B0464530897E}");
// The persons module's "XML Import" item, reached here only through Request on a desktop session
// that StartDesktop prepared with the XMLIMPORT option.
const QString XMLImportItem = QStringLiteral("{278C6647-228C-477A-8CA9-661FF5C165F9}");
// The module under which StartDesktop writes the XMLIMPORT plugin option.
constexpr TGUID PersonsModule("{14003704-5069-4B18-AA23-A71F76B231C2}");

// The example's broker-list import definition written to APath, naming this build's csv.qip (the example
// names the tree's default build folder); AWithList: with the example's list as its input.
void WriteBrokerDefinition(const QString& APath, bool AWithList) {
  // The function uses ASSERT_TRUE, so it must return void; callers wrap it in
  // ASSERT_NO_FATAL_FAILURE so that a file that cannot be opened stops the test itself.
  QFile ini(APath);
  ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
  // %2 stands twice (Config and Inputs) and the single arg call at the end fills every occurrence,
  // so both point into the example folder.
  QString text = QStringLiteral("[Import]\nID={5D923662-AC08-4ED8-BE2B-CF24F9D28E99}\nCaption=broker CSV\nPreProcessor=%1\n"
                                "Config=%2broker-csv.ini\n");
  // Without an Inputs line the definition names no list, and the list has to be given on the
  // command line, as the broken-line test does with its own file.
  if (AWithList) text += QStringLiteral("Inputs=%2broker-csv.csv\n");
  // The QFile closes when it goes out of scope, so the definition is on disk before any nwmhost
  // child reads it.
  ini.write(text.arg(BuildPath(QStringLiteral("lib/csv.qip")), TestDatabase::SourcePath(QStringLiteral("examples/forex/"))).toUtf8());
}

// nwmhost in English (or ALanguage) on ADb with the forex module.
THostProgramRun ForexHost(const TestDatabase& ADb, const QStringList& ACommand, const QString& ALanguage = QStringLiteral("en")) {
  // ACommand follows the fixed options, so it may begin with further global options, as the
  // README's calc command does with --today.
  return RunHostProgram(QStringLiteral("nwmhost"),
                        QStringList{"--db", ADb.Url(), "--module", BuildPath(QStringLiteral("plugins/Forexa.so")), "--language", ALanguage} + ACommand);
}

// The trades ADb holds, each row's AFields joined with ' '.
QStringList StoredTrades(const TestDatabase& ADb, const QStringList& AFields) {
  // Opens a connection of its own with the catalogues that describe forex_trades, so the rows can
  // be read after an nwmhost child has written them and no test session is open.
  TDatabase check(ADb.Url(), {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                              TestDatabase::SourcePath("host/modules/catalogue/currencies.json"),
                              TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                              TestDatabase::SourcePath("plugins/src/persons/data/calculation.json"),
                              TestDatabase::SourcePath("trading/forex/data/catalogue.json")});
  // Each row comes back as its fields joined with ' ', in the order AFields gives.
  return TableRows(check, QStringLiteral("forex_trades"), AFields);
}

// Contracts C1 (EUR 10,000.00, leverage 1) and C2 (CHF 20,000.00, leverage 2) of product type FX, settled
// by the trade's amount (mode 0); a second exchange-rate stamp lies in the future.
class ForexImportTest : public TTradingSessionTest {
protected:
  // Overrides the engine library the session loads, so these runs use the persons engine.
  QString EngineLibrary() const override { return QStringLiteral("plugins/Pertrix.so"); }
  void Contracts() override {
    // bkdmode 0 and calc_module set to ForexItem make FX a product type the forex item settles;
    // companypip 0 leaves no company share.
    FX = Insert("nwm_producttypes", {{"descr", "FX"}, {"dbschema", "nwm_products"}, {"bkdmode", 0}, {"currencyid", Eur},
                                     {"calc_module", ForexItem}, {"companypip", 0.0}, {"bookingmode", 1}});
    // The breakdown base is 30,000: C1 10,000 at leverage 1, and C2 20,000 francs at half the
    // value (10,000) times leverage 2; a 1 % result gives 100.00 on C1 and 400.00 francs on C2.
    C1 = Contract("C1", FX, Eur, 1.0, 10000);
    C2 = Contract("C2", FX, Chf, 2.0, 20000);
    // A stamp valid long after Day, so the stamp dialog offers one entry besides the session's
    // own; the test expects it unmarked, while the Q1 stamp carries the '*'.
    Insert("exratestamps", {{"validfrom", Day + 10000}, {"descr", "Future"}});
    TGlobalSettings settings(Db());
    // The pay record type that settles a value whose own type is unknown (-1); the second value's
    // bookings show Commission for this reason.
    settings.WriteString(QStringLiteral("Forex"), QStringLiteral("TRWPT"), QString::number(Commission));
    // The booking text; it shows the trade's share in percent, e.g. 1.000000000000000 for 300 over
    // 30,000, and -0.098360655737705 for -30 over 30,500.
    settings.WriteString(QStringLiteral("Forex"), QStringLiteral("PMTD"), QStringLiteral("%WINPERCENTTRADE%"));
    // Mode 0, the settlement by the trade's amount with no PIP.
    settings.WriteString(QStringLiteral("Forex"), QStringLiteral("CM"), QStringLiteral("0"));
  }
  // The desktop build with the "XML Import" item, a scripted file choice and scripted messages.
  void StartDesktop() {
    // The option is written inside the Start callback with the rest of the setup, so the session
    // built afterwards offers the "XML Import" item.
    Start([&] { TPluginOptions::Write(Db(), PersonsModule, QStringLiteral("XMLIMPORT"), QStringLiteral("1")); });
    // Ownership of the service passes to the session; Files keeps a raw pointer so the test can
    // script the file to be chosen afterwards.
    auto files = std::make_unique<TScriptedFileChoiceService>();
    Files = files.get();
    FSession->Main().SetFileChoice(std::move(files));
    // As with the files: Messages lets the test set expected answers and read the choices offered,
    // while the session owns the service.
    auto messages = std::make_unique<TScriptedMessageService>();
    Messages = messages.get();
    FSession->Main().SetMessages(std::move(messages));
  }
  QString File(const QString& ABody, const QString& AName = QStringLiteral("in.cfxb")) {
    // Every file goes into FDir; the same name is overwritten, so each loop round of a test writes
    // a fresh in.cfxb.
    const QString path = FDir.filePath(AName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    // The envelope every part needs: XML declaration, the qvxmldata root with its application and
    // version, publisher and receiver; ABody goes between them.
    file.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvxmldata application=\"Sender NWM\" version=\"1\">"
                "<publisher index0=\"Sender AG\"/><receiver index0=\"Receiver AG\"/>" +
                ABody + "</qvxmldata>")
                   .toUtf8());
    return path;
  }
  // The user tester's server session over the test database with the forex module, after the command line
  // has written to it.
  void OpenServerSession() {
    // A new session on the same test database, opened as the tester user the test added, with the
    // server build of the persons module and the forex module.
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {BuildPath(QStringLiteral("plugins/PertrixServer.so")), BuildPath(QStringLiteral("plugins/Forexa.so"))};
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    // The test expects LoadModules to report nothing; otherwise it stops here before opening the
    // database.
    ASSERT_TRUE(FSession->LoadModules().isEmpty());
    FSession->OpenDatabase(true);
  }
  // A part of trade values as a partner-account file carries it.
  static QString Values(const QStringList& ARows, const QString& ACurrency = QStringLiteral("EUR")) {
    // The period as day numbers on the scale of the trades' dates (45005.44 is 2023-03-20 10:30 in
    // the command-line test), so 44986 to 45016 spans March 2023; count is the number of rows
    // joined in.
    return QStringLiteral("<forex_trades_vp fromdate=\"44986\" todate=\"45016\" currency=\"%1\" count=\"%2\">%3</forex_trades_vp>")
        .arg(ACurrency)
        .arg(ARows.size())
        .arg(ARows.join(QString()));
  }
  static QString Value(const QString& AAmount, const QString& AValDate, const QString& AProduct = QStringLiteral("FX"),
                       const QString& APayRecordType = QStringLiteral("Trade result")) {
    // Every row carries the same id, address and description; only amount, product, value date and
    // the pay record type's name change, the last one named by its text, so an unknown text like
    // "Unknown" shows how such a name is kept.
    return QStringLiteral("<tvp id=\"17\" adressid=\"3\" amount=\"%1\" prtypeid=\"%2\" valdate=\"%3\" payrecordtypeid=\"%4\" "
                          "descr=\"Forex\"/>")
        .arg(AAmount, AProduct, AValDate, APayRecordType);
  }
  // Passes whose state id is 1; the tests expect two after a successful request and none once both
  // have been deleted.
  QStringList LivePasses() { return Rows("nwm_calcpasses", {"id"}, QStringLiteral("calcpassstateid"), 1); }
  // One request runs both items up to CalcTo; it returns false when either refuses, and the tests
  // then expect no pass left.
  bool Request() { return FRunControl->ExecuteCalcModules({XMLImportItem, ForexItem}, CalcTo); }

  // Removed with the fixture, so the files it holds survive the TearDown calls inside a test, as
  // the exported statement must.
  QTemporaryDir FDir;
  TScriptedFileChoiceService* Files = nullptr;
  TScriptedMessageService* Messages = nullptr;
  // Set by Contracts; -1 until then.
  qint64 FX = -1, C1 = -1, C2 = -1;
};

// The order of the fields in the expected strings of the pass tests.
const QStringList TradeFields = {"amount", "descr", "producttypeid", "tradedate", "tradeenddate", "payrecordtypeid",
                                 "currencyid", "importcalcpassid", "calcpassid"};

// 300.00 over 30,000 (10,000 + 20,000 CHF at half the value, leverage 2): 1 % per contract; the second
// value is broken down over the accounts the first one raised (30,500). Its unknown pay record type is
// kept as -1 and settled with the setting's pay record type.
TEST_F(ForexImportTest, APartnersTradeValuesAreImportedIntoThePassSettledAndUndone) {
  // Both decimal separators must read alike; each round starts its own desktop session and calls
  // TearDown at its end before the next one begins.
  for (const char* separator : {".", ","}) {
    SCOPED_TRACE(separator);
    StartDesktop();
    const QString dot = QLatin1String(separator);
    // "300.0"/"300,0" and "45014.5"/"45014,5" both end up as 300.00 and 45014.50; the second value
    // names the pay record type "Unknown".
    Files->Expect(File(Values({Value("300" + dot + "0", "45014" + dot + "5"), Value("-30", "45015", "FX", "Unknown")})));
    // The answer the scripted messages give when a choice with this title is asked.
    Messages->ExpectChoice(QStringLiteral("Exchange-rate stamp for the import"), 1);
    ASSERT_TRUE(Request()) << Log().toStdString();
    // Exactly one choice is asked, and the list of offered entries is kept for the checks below.
    ASSERT_EQ(Messages->Choices().size(), 1);
    const QStringList offered = Messages->Choices().first();
    ASSERT_EQ(offered.size(), 3);
    // The future stamp stands unmarked, the Q1 stamp marked with '*'.
    EXPECT_TRUE(offered[1].endsWith(QLatin1String("Future")) && !offered[1].startsWith(u'*')) << offered[1].toStdString();
    EXPECT_TRUE(offered[2].endsWith(QLatin1String("Q1")) && offered[2].startsWith(u'*')) << offered[2].toStdString();

    const QStringList passes = LivePasses();
    ASSERT_EQ(passes.size(), 2);
    const QString importPass = passes[0], forexPass = passes[1];
    // Both dates take the value date; the unknown pay record type stays -1; each trade names the
    // import pass that brought it and the forex pass that settled it.
    EXPECT_EQ(Rows("forex_trades", TradeFields),
              QStringList({"300.00 - " + N(FX) + " 45014.50 45014.50 " + N(Result) + " " + N(Eur) + " " + importPass + " " + forexPass,
                           "-30.00 - " + N(FX) + " 45015.00 45015.00 -1 " + N(Eur) + " " + importPass + " " + forexPass}));
    // Both trades carry the stamp that was chosen.
    EXPECT_EQ(Rows("forex_trades", {"exratestampid"}), QStringList({"1", "1"}));
    const QStringList trades = Rows("forex_trades", {"id"});
    // Trade 0: 300 over 30,000 is 1 %: 100.00 on C1 and 400.00 on C2. Trade 1: -30 over 30,500
    // (the accounts after the first bookings) is -0.0983606 %: C1 10,100 gives -9.93, C2 20,400
    // francs at leverage 2 gives -40.13; the pay record type comes from TRWPT.
    EXPECT_EQ(Rows("nwm_productaccountrecords", {"executeid", "productid", "payrecordtypeid", "valdate", "amount", "descr"},
                   QStringLiteral("calcpassid"), forexPass.toLongLong()),
              QStringList({trades[0] + " " + N(C1) + " " + N(Result) + " 45014.50 100.00 1.000000000000000",
                           trades[0] + " " + N(C2) + " " + N(Result) + " 45014.50 400.00 1.000000000000000",
                           trades[1] + " " + N(C1) + " " + N(Commission) + " 45015.00 -9.93 -0.098360655737705",
                           trades[1] + " " + N(C2) + " " + N(Commission) + " 45015.00 -40.13 -0.098360655737705"}));

    // Deleting the forex pass first reopens the trades (calcpassid back to 0) but keeps them.
    ASSERT_TRUE(FRunControl->DeleteCalculation(forexPass.toLongLong()));
    EXPECT_EQ(Rows("forex_trades", {"calcpassid"}), QStringList({"0", "0"}));
    // Deleting the import pass then removes the trades it brought in.
    ASSERT_TRUE(FRunControl->DeleteCalculation(importPass.toLongLong()));
    EXPECT_TRUE(LivePasses().isEmpty());
    EXPECT_TRUE(Rows("forex_trades", {"id"}).isEmpty());
    // The two deposits Contract booked stay.
    EXPECT_EQ(Rows("nwm_productaccountrecords", {"id"}).size(), 2);  // the deposits alone
    TearDown();
  }
}

// Each refusal fails the request and leaves no trade, no booking and no pass.
TEST_F(ForexImportTest, AFailedPartLeavesNothing) {
  struct TCase {
    const char* Name;
    QString Body;
    // Where the choice is asked, -1 answers it with no stamp.
    int Choice;  // the stamp chosen (-1: none; -2: no choice is offered)
    const char* Message;
  };
  const QList<TCase> cases = {
      {"unknown product", Values({Value("300", "45014"), Value("30", "45014", "Gold"), Value("1", "45014")}), 0,
       "tvp: Can't finde product 'Gold'!"},
      {"unknown row", Values({QStringLiteral("<cbk amount=\"1\"/>")}), 0, "Unknown row-type 'cbk' in import-data!"},
      {"not a number", Values({Value("300", "45014"), Value("3e", "45014")}), 0, "'3e' is not a valid number"},
      // Read as every importer reads a number: "1.300,00" is 1300, a lone comma before three digits is ambiguous.
      {"a lone comma", Values({Value("1,300", "45014")}), 0, "tvp: \"amount\": \"1,300\" is ambiguous"},
      {"past the cent", Values({Value("300.005", "45014")}), 0, "tvp: \"amount\": '300.005' has more decimals than the 2 its field keeps"},
      {"no stamp chosen", Values({Value("300", "45014")}), -1, "No exchange rate was chosen for the import of the trades"},
      {"unknown currency", Values({Value("300", "45014")}, QStringLiteral("XAU")), 0, "Currency 'XAU' is not available"},
  };
  // Each case runs on a new desktop session and ends with TearDown, so the checks of one case do
  // not see rows of another.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    StartDesktop();
    Files->Expect(File(c.Body));
    Messages->ExpectChoice(QStringLiteral("Exchange-rate stamp"), c.Choice);
    EXPECT_FALSE(Request());
    // The refusal's text has to be found in the run's log, here compared with the message as it
    // stands.
    EXPECT_TRUE(Log().contains(QLatin1String(c.Message))) << Log().toStdString();
    EXPECT_TRUE(Rows("forex_trades", {"id"}).isEmpty());
    EXPECT_TRUE(LivePasses().isEmpty());
    // Only the two deposits: the refused part booked nothing.
    EXPECT_EQ(Rows("nwm_productaccountrecords", {"id"}).size(), 2);
    TearDown();
  }
  // Where nobody can choose (the neutral messages) the part stops the same way.
  StartDesktop();
  // Without scripted messages nobody answers the stamp question, and the request fails as a
  // cancelled choice does.
  FSession->Main().SetMessages(nullptr);
  Files->Expect(File(Values({Value("300", "45014")})));
  EXPECT_FALSE(Request());
  EXPECT_TRUE(Log().contains(QLatin1String("No exchange rate was chosen"))) << Log().toStdString();
  EXPECT_TRUE(Rows("forex_trades", {"id"}).isEmpty());
}

// Single trades from the command line: inserted or updated by order id, each row on its own.
TEST_F(ForexImportTest, TradesAreImportedByOrderIdFromTheCommandLine) {
  qint64 open = -1, settled = -1;
  // An open trade T-2 to be updated, a settled T-3 (pass 7) that must be refused, and the tester
  // user the command line logs in as.
  Start([&] {
    open = Insert("forex_trades", {{"descr", "T-2"}, {"producttypeid", FX}, {"sideid", 1}, {"ordertype", 1}, {"amount", 5.0}});
    settled = Insert("forex_trades", {{"descr", "T-3"}, {"calcpassid", 7}, {"amount", 6.0}});
    TUserAccess::AddUser(Db(), QStringLiteral("tester"), true);
  });
  // The test's own session is closed before the nwmhost child writes, and OpenServerSession opens
  // a new one afterwards to read the result.
  FRunControl.reset();
  FSession.reset();
  // T-1 is new and its id, passes, bkdsum and import pass are not taken (it is stored with the
  // next id and zeros), and the unknown attribute is passed over; T-2 updates by order id; T-3 is
  // settled; T-4 names an unknown currency; the last row has no order id.
  const QString file = File(QStringLiteral(
      "<forex_trades count=\"5\">"
      "<tr orderid=\"T-1\" id=\"99\" calcpassid=\"5\" bkdsum=\"7\" importcalcpassid=\"3\" producttypeid=\"FX\" currencyid=\"CHF\" "
      "handlerid=\"Trader\" tradedate=\"2023-03-20T10:30:00\" tradeenddate=\"2023-03-29\" amount=\"12.5\" sideid=\"Short\" "
      "ordertype=\"Open\" posdescr=\"EUR/CHF\" unknown=\"x\"/>"
      "<tr orderid=\"T-2\" sideid=\"S\" ordertype=\"close\" amount=\"-2.25\" exrate1=\"1.1\"/>"
      "<tr orderid=\"T-3\" amount=\"1\"/>"
      "<tr orderid=\"T-4\" currencyid=\"XAU\"/>"
      "<tr amount=\"1\"/>"
      "</forex_trades>"),
                            QStringLiteral("trades.qvxml"));
  QStringList args{"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules"};
  for (const char* module : {"plugins/PertrixServer.so", "plugins/Forexa.so"})
    args << QStringLiteral("--module") << BuildPath(QLatin1String(module));
  const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), args + QStringList{"import", file});
  // Any failed row makes the exit code 1, even though the other rows were stored.
  EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString() << run.Err.toStdString();
  // Two rows stored (T-1 inserted, T-2 updated), three failed, as the three messages below name
  // them.
  EXPECT_TRUE(run.Out.contains(QStringLiteral("Trades: inserted 1, updated 1, skipped 0, failed 3"))) << run.Out.toStdString();
  for (const char* message : {"Can't update trade 'T-3' because this trade has allready calculated at 7",
                              "Trade 'T-4': field 'currencyid' names no row: 'XAU'",
                              "No orderid found on trade. Need a unique orderid on each trade!"})
    EXPECT_TRUE(run.Err.contains(QLatin1String(message))) << message << "\n" << run.Err.toStdString();

  ASSERT_NO_FATAL_FAILURE(OpenServerSession());
  const QStringList fields = {"id", "descr", "producttypeid", "currencyid", "handlerid", "tradedate", "tradeenddate", "amount",
                              "sideid", "ordertype", "posdescr", "exrate1", "calcpassid", "bkdsum", "importcalcpassid"};
  // T-2 keeps its product type and takes amount -2.25, side "S" as 2, order type "close" as 2 and
  // rate 1.10; T-3 still holds 6.00 and pass 7; T-1's 10:30 on 2023-03-20 becomes 45005.44 (10.5
  // hours are 0.4375 of a day), "Short" is 2 and "Open" 1.
  EXPECT_EQ(Rows("forex_trades", fields),
            QStringList({N(open) + " T-2 " + N(FX) + " - - - - -2.25 2 2 - 1.10 0 0.00 0",
                         N(settled) + " T-3 - - - - - 6.00 - - - - 7 0.00 0",
                         N(settled + 1) + " T-1 " + N(FX) + " " + N(Chf) + " " + N(Trader) + " 45005.44 45014.00 12.50 2 1 EUR/CHF - 0 0.00 0"}));
}

// The trades report from the command line, as CSV: the period's trades of every product type (no product
// filter: parameter 2 Null), then those of FX.
TEST_F(ForexImportTest, TheTradesReportTakesThePeriodAndTheProductType) {
  // Day is 2023-03-31: T-1 closes on 03-29 (FX), T-2 on 03-30 (another product type), T-3 after
  // the period (FX).
  Start([&] {
    const qint64 other = Insert("nwm_producttypes", {{"descr", "Metals"}, {"dbschema", "nwm_products"}, {"currencyid", Eur}});
    Insert("forex_trades", {{"descr", "T-1"}, {"producttypeid", FX}, {"tradeenddate", Day - 2}, {"amount", 10.0}});
    Insert("forex_trades", {{"descr", "T-2"}, {"producttypeid", other}, {"tradeenddate", Day - 1}, {"amount", 20.0}});
    Insert("forex_trades", {{"descr", "T-3"}, {"producttypeid", FX}, {"tradeenddate", Day + 15}, {"amount", 40.0}});
    TUserAccess::AddUser(Db(), QStringLiteral("tester"), true);
  });
  FRunControl.reset();
  FSession.reset();
  QStringList args{"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules"};
  for (const char* module : {"plugins/PertrixServer.so", "plugins/Forexa.so"})
    args << QStringLiteral("--module") << BuildPath(QLatin1String(module));
  // Stores the example's report definition in the database; the report commands below name it by
  // its source.
  const THostProgramRun stored = RunHostProgram(
      QStringLiteral("nwmhost"), args + QStringList{"report", "import", TestDatabase::SourcePath(QStringLiteral("examples/reports/forex-trades.json"))});
  ASSERT_EQ(stored.ExitCode, 0) << stored.Err.toStdString();
  // Runs the stored report for March with any extra parameters appended and returns the CSV it
  // wrote; every call writes the same file again.
  const auto report = [&](const QStringList& AParams) {
    const QString out = FDir.filePath(QStringLiteral("trades.csv"));
    QStringList command{"report", "--source", "{FE63B1D5-7646-4AB2-936A-1ACE0D472F59}", "--template-source", "0",
                        "--param", "Rep_TradeFrom=2023-03-01", "--param", "Rep_TradeTo=2023-03-31", "--out", out};
    const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), args + command + AParams);
    EXPECT_EQ(run.ExitCode, 0) << run.Err.toStdString();
    QFile file(out);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly));
    return QString::fromUtf8(file.readAll());
  };
  const QString header = QStringLiteral("\"Ticket\",\"Product type\",\"Closed\",\"Result\",\"Pass\"\n");
  // Without the product-type parameter both March trades of every product type come out, T-3 lying
  // after the period.
  EXPECT_EQ(report({}), header + "\"T-1\",\"FX\",\"2023-03-29\",\"10.00\",\"0\"\n"
                                 "\"T-2\",\"Metals\",\"2023-03-30\",\"20.00\",\"0\"\n");
  // With FX's id only T-1 is left.
  EXPECT_EQ(report({"--param", "Rep_TradeProductTypeDBID=" + N(FX)}), header + "\"T-1\",\"FX\",\"2023-03-29\",\"10.00\",\"0\"\n");
  const QString out = FDir.filePath(QStringLiteral("wrong.csv"));
  const THostProgramRun wrong = RunHostProgram(
      QStringLiteral("nwmhost"), args + QStringList{"report", "--source", "{FE63B1D5-7646-4AB2-936A-1ACE0D472F59}", "--template-source",
                                                    "0", "--param", "Rep_TradeProductTypeDBID=FX", "--out", out});
  // A product-type parameter that is no whole number stops the report with exit code 2.
  EXPECT_EQ(wrong.ExitCode, 2);
  EXPECT_TRUE(wrong.Err.contains(QLatin1String("\"FX\" is no whole number"))) << wrong.Err.toStdString();
}

// The road of a partner's trade values: the statement export of one database writes them, the "XML
// Import" of another takes them into its run, where the forex item settles them. The file's contract
// bookings (the deposits) come along into the import pass, so the 300.00 are broken down over 60,000.
TEST_F(ForexImportTest, AStatementExportedByOneDatabaseIsSettledInAnother) {
  Start([&] {
    // The C1 contract's id, for the trade value booked on it.
    const QStringList contracts = Rows("nwm_products", {"id"}, QStringLiteral("pnumber"), QStringLiteral("C1"));
    // An open trade value of 300.00 on C1 three days before Day; the statement export writes it as
    // the forex_trades_vp part.
    Insert("nwm_accountrecords", {{"adressid", Seller}, {"payrecordtypeid", Result}, {"productid", contracts.value(0)},
                                  {"valdate", Day - 3}, {"descr", "trade value"}, {"amount", 300.0}, {"currencyid", Eur},
                                  {"calcpassid", 0}});
    Insert("nwm_addressfields", {{"addressid", Seller}, {"currencyid", Eur}});
    TUserAccess::AddUser(Db(), QStringLiteral("tester"), true);
  });
  FRunControl.reset();
  FSession.reset();
  const QString file = FDir.filePath(QStringLiteral("statement.cfxb"));
  // The export runs with the persons server module alone and writes the seller's statement for
  // March as cfxb.
  const THostProgramRun exported = RunHostProgram(
      QStringLiteral("nwmhost"),
      {"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules", "--module",
       BuildPath(QStringLiteral("plugins/PertrixServer.so")), "export", "--out", file, "--statement", N(Seller), "--from",
       "2023-03-01", "--to", "2023-03-31", "--format", "cfxb"});
  ASSERT_EQ(exported.ExitCode, 0) << exported.Out.toStdString() << exported.Err.toStdString();
  QFile written(file);
  ASSERT_TRUE(written.open(QIODevice::ReadOnly));
  const QByteArray document = written.readAll();
  // One value, the period ending at the last moment of March 31.
  EXPECT_TRUE(document.contains("<forex_trades_vp fromdate=\"44986\" todate=\"45016.99999999\" currency=\"EUR\" count=\"1\">"))
      << document.toStdString();
  // Ends the first session; the statement stays in FDir for the desktop session that follows.
  TearDown();

  StartDesktop();
  Files->Expect(file);
  // Answering yes brings the file's contract bookings (the deposits) into the import pass.
  Messages->Expect(QStringLiteral("Booking import"), mrYes);
  Messages->ExpectChoice(QStringLiteral("Exchange-rate stamp"), 1);
  ASSERT_TRUE(Request()) << Log().toStdString();
  const QStringList passes = LivePasses();
  ASSERT_EQ(passes.size(), 2);
  // One trade at the value's date, 45013 (Day - 3), imported by the first pass and settled by the
  // second.
  EXPECT_EQ(Rows("forex_trades", TradeFields),
            QStringList({"300.00 - " + N(FX) + " 45013.00 45013.00 " + N(Result) + " " + N(Eur) + " " + passes[0] + " " + passes[1]}));
  const QString trade = Rows("forex_trades", {"id"}).value(0);
  // With the deposits doubled the base is 60,000 (C1 20,000, C2 40,000 francs at half the value
  // times leverage 2), so 300 is 0.5 %: 100.00 on C1 and 400.00 francs on C2.
  EXPECT_EQ(Rows("nwm_productaccountrecords", {"executeid", "productid", "payrecordtypeid", "valdate", "amount", "descr"},
                 QStringLiteral("calcpassid"), passes[1].toLongLong()),
            QStringList({trade + " " + N(C1) + " " + N(Result) + " 45013.00 100.00 0.500000000000000",
                         trade + " " + N(C2) + " " + N(Result) + " 45013.00 400.00 0.500000000000000"}));
  // Undone in reverse order: the settlement, then the import, which takes the trade and the
  // imported deposits with it, leaving the two of Contracts.
  ASSERT_TRUE(FRunControl->DeleteCalculation(passes[1].toLongLong()));
  ASSERT_TRUE(FRunControl->DeleteCalculation(passes[0].toLongLong()));
  EXPECT_TRUE(Rows("forex_trades", {"id"}).isEmpty());
  EXPECT_EQ(Rows("nwm_productaccountrecords", {"id"}).size(), 2);
}

// The broker CSV example through its import definition and csv.qip: two trades, the same again after a
// second import of the file (found by their tickets and updated).
TEST_F(ForexImportTest, TheBrokerCSVExampleImportsItsTrades) {
  // Only the tester user is added; the trades come from the broker list.
  Start([&] { TUserAccess::AddUser(Db(), QStringLiteral("tester"), true); });
  FRunControl.reset();
  FSession.reset();
  const QString definition = FDir.filePath(QStringLiteral("broker-csv.qvximport"));
  // The definition names the example's list, so the import command needs no list of its own.
  ASSERT_NO_FATAL_FAILURE(WriteBrokerDefinition(definition, true));
  QStringList args{"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules"};
  for (const char* module : {"plugins/PertrixServer.so", "plugins/Forexa.so"})
    args << QStringLiteral("--module") << BuildPath(QLatin1String(module));
  // The counts say what each import did.
  for (const char* counts : {"Trades: inserted 2, updated 0, skipped 0, failed 0",
                             "Trades: inserted 0, updated 0, unchanged 2, skipped 0, failed 0"}) {
    const THostProgramRun run =
        RunHostProgram(QStringLiteral("nwmhost"), args + QStringList{"import", "--definition", definition});
    ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_TRUE(run.Out.contains(QLatin1String(counts))) << run.Out.toStdString();
  }
  ASSERT_NO_FATAL_FAILURE(OpenServerSession());
  const QStringList fields = {"descr", "producttypeid", "currencyid", "handlerid", "sideid", "ordertype", "tradedate",
                              "tradeenddate", "exrate1", "exrate2", "dealedvol", "amount", "amountcom", "calcpassid"};
  const QString common = " " + N(FX) + " ";
  // The list's 2023-03-20 10:30:00 is 45005.44; both trades stay open (pass 0).
  EXPECT_EQ(Rows("forex_trades", fields),
            QStringList({"B-1001" + common + N(Eur) + " " + N(Trader) + " 1 2 45005.44 45014.67 1.10 1.10 60000.00 300.00 18.00 0",
                         "B-1002" + common + N(Chf) + " " + N(Trader) + " 2 2 45006.38 45015.51 0.99 0.99 20000.00 100.00 6.00 0"}));
}
}  // namespace

namespace {

// The example's README on a new database: its organisation, the broker list through its definition, and a
// run that books the deposits and settles both trades over the two contracts.
TEST(ForexExample, TheReadmesCommandsRunOnANewDatabase) {
  // The application's files must exist before a TestDatabase is made and nwmhost runs on it.
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const QString examples = TestDatabase::SourcePath(QStringLiteral("examples/forex/"));
  QTemporaryDir dir;
  const QString definition = dir.filePath(QStringLiteral("broker-csv.qvximport"));
  ASSERT_NO_FATAL_FAILURE(WriteBrokerDefinition(definition, true));
  // A new database, the example's organisation, the broker list, then a run up to March 31 with
  // today fixed, the forex item named last.
  const QList<QStringList> commands{
      {"init"},
      {"import", examples + "organisation.qvxml"},
      {"import", "--definition", definition},
      {"--today", "2023-04-03", "calc", "--to", "2023-03-31", "--summary", "--module", "{E55747E4-0ABC-4FA0-B958-732621B5E983}",
       "--module", "{49289F7B-2126-442B-8A0C-B0464530897E}"}};
  QString output;
  // Each command runs as its own process and stops the test on any exit code but 0; only the last
  // output, the calc summary, is kept.
  for (const QStringList& command : commands) {
    const THostProgramRun run = ForexHost(testDb, command);
    ASSERT_EQ(run.ExitCode, 0) << command.join(u' ').toStdString() << ": " << run.Out.toStdString() << run.Err.toStdString();
    output = run.Out;
  }
  // Both trades were settled in the second pass.
  EXPECT_EQ(StoredTrades(testDb, {"descr", "calcpassid"}), (QStringList{"B-1001 2", "B-1002 2"})) << output.toStdString();
  // Deposits: 10,000.00 euro, Bert's in francs (never added to the euro); then each trade's result over
  // the contracts.
  EXPECT_TRUE(output.contains(QStringLiteral("Pass 1\n  nwm_productaccountrecords: 2 rows, sum 10,000.00 EUR, sum 20,000.00 CHF\n")))
      << output.toStdString();
  // Two trades over two contracts give four bookings.
  EXPECT_TRUE(output.contains(QStringLiteral("Pass 2\n  nwm_productaccountrecords: 4 rows"))) << output.toStdString();
}


// A product type's trading settings come in with it, the forex item's from the example's organisation and
// the percent item's from a file of their own, and `export --part nwm_product` writes them so that another
// database reads them back unchanged.
TEST(ForexExample, AProductTypesTradingSettingsImportAndExport) {
  TestDatabase::EnsureApplication();
  QTemporaryDir dir;
  const auto write = [&](const QString& AName, const QByteArray& ABody) {
    const QString path = dir.filePath(AName);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write("<qvxmldata>" + ABody + "</qvxmldata>");
    return path;
  };
  // nwmhost with the forex module and the percent module, whose product-type fields the expected
  // rows include.
  const auto host = [](TestDatabase& ADb, const QStringList& ACommand) {
    QStringList args{"--db", ADb.Url(), "--language", "en"};
    for (const char* module : {"plugins/Forexa.so", "plugins/Pecuma.so"})
      args << QStringLiteral("--module") << BuildPath(QLatin1String(module));
    return RunHostProgram(QStringLiteral("nwmhost"), args + ACommand);
  };
  // Reads the product types with only the catalogues that describe them, without the forex
  // catalogue.
  const auto products = [](TestDatabase& ADb) {
    TDatabase check(ADb.Url(), {TestDatabase::SourcePath("host/modules/catalogue/addresses.json"),
                                TestDatabase::SourcePath("host/modules/catalogue/currencies.json"),
                                TestDatabase::SourcePath("plugins/src/persons/data/catalogue.json"),
                                TestDatabase::SourcePath("plugins/src/persons/data/calculation.json")});
    return TableRows(check, QStringLiteral("nwm_producttypes"),
                     {"descr", "currencyid", "bkdmode", "calc_module", "companypip", "payrecordtypeid", "bookingmode", "producttypegroupid",
                      "pcm_bookingtype", "pcm_invmode", "pcm_bookingfmtstr", "pcm_bookingfmtstri", "pcm_bookingfmtstrl"});
  };
  // A percent product type of a group, its commissions of the organisation's pay record type.
  const QByteArray group = R"(
 <nwm_producttypegroups importsource="P"><nwm_producttypegroups_item nwm_producttypegroups_ident="funds" descr="Fonds"/></nwm_producttypegroups>)";
  // P1 names its group, pay record type and currency by name and code, and the import resolves
  // them.
  const QString percent = write(QStringLiteral("percent.qvxml"), group + R"(
 <nwm_product importsource="P"><nwm_product_item nwm_product_ident="p1" descr="P1" dbschema="nwm_products" currencyid="CHF"
   calc_module="{1BD1550F-C5F0-49EE-8312-CA10979D0AF6}" producttypegroupid="Fonds" payrecordtypeid="Handelsergebnis" bookingmode="3"
   pcm_bookingtype="1" pcm_invmode="2" pcm_bookingfmtstr="%PERCENT% of %TRNUMBER%" pcm_bookingfmtstri="%PERCENT% invested"
   pcm_bookingfmtstrl="%PERCENT% left"/></nwm_product>)");
  // FX has no commission pay record type, group or percent texts.
  const QStringList expected{"FX 1 0 {49289F7B-2126-442B-8A0C-B0464530897E} 0  1  0 1   ",
                             "P1 2 0 {1BD1550F-C5F0-49EE-8312-CA10979D0AF6} 0 2 3 1 1 2 %PERCENT% of %TRNUMBER% %PERCENT% invested %PERCENT% left"};

  TestDatabase first;
  ASSERT_EQ(host(first, {"init"}).ExitCode, 0);
  const THostProgramRun organisation = host(first, {"import", TestDatabase::SourcePath(QStringLiteral("examples/forex/organisation.qvxml"))});
  ASSERT_EQ(organisation.ExitCode, 0) << organisation.Err.toStdString();
  // The import must pass no field over with an "is not imported" message.
  EXPECT_FALSE(organisation.Err.contains(QStringLiteral("is not imported"))) << organisation.Err.toStdString();
  const THostProgramRun settings = host(first, {"import", percent});
  ASSERT_EQ(settings.ExitCode, 0) << settings.Err.toStdString();
  EXPECT_FALSE(settings.Err.contains(QStringLiteral("is not imported"))) << settings.Err.toStdString();
  EXPECT_EQ(products(first), expected);
  const QString exported = dir.filePath(QStringLiteral("products.qvxml"));
  // Writes the product types alone, so another database can read them back.
  const THostProgramRun out = host(first, {"export", "--part", "nwm_product", "--out", exported});
  ASSERT_EQ(out.ExitCode, 0) << out.Err.toStdString();

  TestDatabase second;
  ASSERT_EQ(host(second, {"init"}).ExitCode, 0);
  // What the product types name: currencies, pay record types, the group.
  const THostProgramRun prepared = host(second, {"import", write(QStringLiteral("references.qvxml"), group + R"(
 <currencies importsource="P"><currencies_item currencies_ident="eur" code="EUR" isbase="1"/><currencies_item currencies_ident="chf" code="CHF"/></currencies>
 <nwm_payrecordtype importsource="P"><nwm_payrecordtype_item nwm_payrecordtype_ident="deposit" descr="Einzahlung"/>
  <nwm_payrecordtype_item nwm_payrecordtype_ident="result" descr="Handelsergebnis"/></nwm_payrecordtype>)")});
  ASSERT_EQ(prepared.ExitCode, 0) << prepared.Err.toStdString();
  const THostProgramRun in = host(second, {"import", exported});
  ASSERT_EQ(in.ExitCode, 0) << in.Err.toStdString() << in.Out.toStdString();
  // Both product types arrive as new rows, equal to those of the first database.
  EXPECT_TRUE(in.Out.contains(QStringLiteral("Products: inserted 2"))) << in.Out.toStdString();
  EXPECT_FALSE(in.Err.contains(QStringLiteral("is not imported"))) << in.Err.toStdString();
  EXPECT_EQ(products(second), expected);
}

}  // namespace

namespace {

// A broker list with a value its field cannot take is refused: exit 1, the trade not stored, and the message
// names the list, the line in it (not in the document made of it) and the field.
TEST(ForexExample, ABrokenListLineIsRefusedNamingFileLineAndField) {
  TestDatabase::EnsureApplication();
  TestDatabase testDb;
  const QString examples = TestDatabase::SourcePath(QStringLiteral("examples/forex/"));
  QTemporaryDir dir;
  const QString definition = dir.filePath(QStringLiteral("broker-csv.qvximport"));
  // Without the example's list, so each case names its own broken file on the command line.
  ASSERT_NO_FATAL_FAILURE(WriteBrokerDefinition(definition, false));
  // A new database with the organisation, so the list's product type, currency and trader are
  // known.
  for (const QStringList& command : QList<QStringList>{{"init"}, {"import", examples + "organisation.qvxml"}}) {
    const THostProgramRun run = ForexHost(testDb, command);
    ASSERT_EQ(run.ExitCode, 0) << run.Err.toStdString();
  }
  // Thirteen columns; the "a value too few" case drops the last one and so gives twelve.
  const QString header = QStringLiteral("Ticket;ProductType;Currency;Trader;Side;OrderType;Opened;Closed;OpenRate;CloseRate;Volume;Result;Commission\n");
  const QString good = QStringLiteral("\"B-1001\";FX;EUR;Trader;long;close;2023-03-20 10:30:00;2023-03-29 16:00:00;1.1000;1.1050;60000;300.00;18.00");
  const struct {
    const char* Name;
    QString From, To;  // replaced in the trade's line
    QString Expected;  // in the error, %1 standing for the list's file name
    QString Language = QStringLiteral("en");
  } cases[] = {
      {"a side that is none", ";long;", ";sideways;", "(%1:3) failed: Trade 'B-1001': field 'sideid': 'sideways' is none of long/l (1) or short/s (2)"},
      {"a rate that is no number", ";1.1000;", ";1.1O00;", "(%1:3) failed: Trade 'B-1001': field 'exrate1': '1.1O00' is not a valid XML float value"},
      {"a date that is none", ";2023-03-20 10:30:00;", ";2023-02-30 10:30:00;",
       "(%1:3) failed: Trade 'B-1001': field 'tradedate': '2023-02-30 10:30:00' is not a valid XML date-time value"},
      {"a line with a value too few", ";18.00", "", "%1:3: the record has 12 values where 13 are expected"},
      {"a result no currency holds", ";300.00;", ";1e308;",
       "(%1:3) failed: Trade 'B-1001': field 'amount': '1e308' is beyond the range of an amount (at most 999,999,999,999.99 either side of zero)"},
      {"a commission not quite that large", ";18.00", ";-1000000000000", "(%1:3) failed: Trade 'B-1001': field 'amountcom': '-1000000000000' is beyond"},
      // Numbers are read as every importer reads them: a lone comma before three digits is ambiguous, an amount
      // keeps the cent.
      {"an open rate with a lone comma", ";1.1000;", ";1,105;",
       "(%1:3) failed: Trade 'B-1001': field 'exrate1': \"1,105\" is ambiguous: a lone comma before exactly three digits"},
      {"a result with a lone comma", ";300.00;", ";1,500;", "(%1:3) failed: Trade 'B-1001': field 'amount': \"1,500\" is ambiguous"},
      {"a result past the cent", ";300.00;", ";300.005;",
       "(%1:3) failed: Trade 'B-1001': field 'amount': '300.005' has more decimals than the 2 its field keeps"},
      {"a result with a lone comma, in German", ";300.00;", ";1,500;",
       "(%1:3) fehlgeschlagen: Trade 'B-1001': Feld 'amount': \"1,500\" ist mehrdeutig", QStringLiteral("de")},
      {"a side that is none, in German", ";long;", ";sideways;",
       "(%1:3) fehlgeschlagen: Trade 'B-1001': Feld 'sideid': 'sideways' ist keines von long/l (1) oder short/s (2)", QStringLiteral("de")},
      {"a rate that is no number, in German", ";1.1000;", ";1.1O00;",
       "(%1:3) fehlgeschlagen: Trade 'B-1001': Feld 'exrate1': '1.1O00' ist keine Zahl", QStringLiteral("de")},
      {"a result no currency holds, in German", ";300.00;", ";1e308;",
       "(%1:3) fehlgeschlagen: Trade 'B-1001': Feld 'amount': '1e308' liegt außerhalb des Bereichs eines Betrags "
       "(höchstens 999.999.999.999,99 über oder unter null)",
       QStringLiteral("de")},
  };
  // Each case writes broken.csv anew (Truncate) from the good line with one piece replaced, and
  // imports it in the case's language.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const QString list = dir.filePath(QStringLiteral("broken.csv"));
    QFile file(list);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // An empty line before the trade: the list's line 3 is the document's item 1.
    file.write((header + QStringLiteral("\n") + QString(good).replace(c.From, c.To) + QStringLiteral("\n")).toUtf8());
    file.close();
    const THostProgramRun run = ForexHost(testDb, {"import", "--definition", definition, list}, c.Language);
    EXPECT_EQ(run.ExitCode, 1) << run.Out.toStdString() << run.Err.toStdString();
    EXPECT_TRUE(run.Err.contains(c.Expected.arg(QStringLiteral("broken.csv")))) << run.Err.toStdString();
    const QString nothing = c.Language == u"de" ? QStringLiteral("von '%1' wurde nichts gespeichert") : QStringLiteral("nothing of '%1' was stored");
    // The closing message names the list by its full path.
    EXPECT_TRUE(run.Err.contains(nothing.arg(list))) << run.Err.toStdString();
    // Every case fails as a whole, so the database still holds no trade.
    EXPECT_TRUE(StoredTrades(testDb, {"descr"}).isEmpty());
  }
}

}  // namespace
