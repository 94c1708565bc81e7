// Scripts inside a calculation pass, through the loaded PertrixServer: the run test modules' script executor
// and script gross item run script texts from the settings against "FinanceCore" and the booking record
// they are handed. The scripts write what they see into the calculation log; the test reads it back with
// the rows booked. Ids of the contract, its seller, the handler, the pay record type and the pass lie above
// 2^31.
#include "host/data/AccessScope.h"
#include "CalcRunFixture.h"
#include "host/framework/MappedLibraries.h"

#include "host/calc/INWMCalcRunControl.h"
#include "host/data/ClientSQL.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TfsScript.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

// Lets googletest print a QString in a failed expectation as its quoted text, so that empty
// strings and leading or trailing spaces show.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Every Big id is above 2147483647, the largest signed 32-bit value, so a narrowing anywhere
// between the script, the engine and the tables would change the numbers that the expected log
// lines and rows contain.
constexpr qint64 BigPartner = 3000000001LL;
constexpr qint64 BigContract = 3000000002LL;
constexpr qint64 BigPayType = 3000000003LL;
constexpr qint64 BigHandler = 3000000004LL;
// This is 53 above 2147483647, and the test asserts that the run's pass id is greater than it, so
// the pass id under test needs more than 32 bits as well.
constexpr qint64 PassBefore = 2147483700LL;  // a deleted pass: the run's passes come after it

// Starts a host session with the server module and the two calcrun test modules over a fresh test
// database. It seeds the calcrun fixture and the big-id rows, and keeps the run control interface
// that the tests drive.
class CalcRunScriptsTest : public ::testing::Test {
protected:
  // The order matters: the modules are loaded, the database is opened, the seed rows are written,
  // and only then are the modules started and the run control looked up.
  void SetUp() override {
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {BuildPath(QStringLiteral("plugins/PertrixServer.so")),
                       BuildPath(QStringLiteral("tests/plugins/CalcRunExecutorModule.so")),
                       BuildPath(QStringLiteral("tests/plugins/CalcRunForwardModule.so"))};
    options.Language = QStringLiteral("en");
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    // A fatal assertion here makes googletest skip the test body, and the joined load errors are
    // shown.
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    {
      // The scope object ends at the closing brace, so the seeding runs under it but StartModules
      // and the later runs do not.
      TSystemAccessScope seeding;  // the rows the test starts from, written before anybody logs in
      FFixture = std::make_unique<TCalcRunFixture>(FSession->Database());
      AddBigIds();
    }
    const QStringList started = FSession->StartModules();
    ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
    void* obj = nullptr;
    // The session must have started a module that offers INWMCalcRunControl; without one, SetUp
    // stops here.
    ASSERT_TRUE(HostMainInterface()->GetPluginInterface(INWMCalcRunControl::IID, &obj));
    FRunControl = IntfPtr<INWMCalcRunControl>::adopt(static_cast<INWMCalcRunControl*>(obj));
  }
  // The objects are released in reverse order of creation: the run control came from the session's
  // modules, and the session works on the test database.
  void TearDown() override {
    FRunControl.reset();
    FSession.reset();
    FTestDb.reset();
  }

  TDatabase& Db() { return FSession->Database(); }
  // Each map entry becomes one field of the insert, in the map's sorted key order. AddBigIds uses
  // the result of Execute as the new row's id, for example as the parentconditionid of the
  // condition items.
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(Db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // A partner under Top with a contract of the fund, a pay record type forwarding to the script gross item,
  // a condition and a formula on the contract's leverage, and a storno rule whose first item is bound to the
  // contract's society.
  void AddBigIds() {
    // The partner, the contract, the pay record type and the earlier pass take explicit ids above
    // 2^31. The condition, the formula and the storno rule take whatever id the insert hands back,
    // kept in Condition, Formula and Rule.
    const TCalcRunFixture& f = *FFixture;
    Insert("adresses", {{"id", BigPartner}, {"firstname", "Big"}, {"name", "Partner"}});
    Insert("nwm_addressfields", {{"addressid", BigPartner}, {"currencyid", f.Eur}});
    Insert("nwm_persons", {{"adressid", BigPartner}, {"bossid", f.Top}, {"ptypeid", 1}});
    // The owner is the big partner, which the gross script reads back through
    // Get_AsInteger('ownerid'). The leverage of 2.5 is what the condition item compares against,
    // and the society Top is what makes the bound storno item match.
    Insert("nwm_products", {{"id", BigContract}, {"pnumber", "K-BIG"}, {"prtypeid", f.Fund}, {"ownerid", BigPartner},
                            {"currencyid", f.Eur}, {"leverage", 2.5}, {"startdate", TCalcRunFixture::Day - 60},
                            {"societyid", f.Top}});
    // The pay record type's calc_module names the script gross item, so a booking of this type is
    // forwarded to the SCRIPTGROSS script.
    Insert("nwm_payrecordtype", {{"id", BigPayType}, {"descr", "Script commission"}, {"calc_module", "RUNSCRIPTGROSS"}});
    // This pass's dates lie 400 days before the fixture day, well before the run under test.
    Insert("nwm_calcpasses", {{"id", PassBefore}, {"calcmodule", "RUNSCRIPT"}, {"calcpassstateid", 2},
                              {"calctodate", TCalcRunFixture::Day - 400}, {"passdate", TCalcRunFixture::Day - 400}});
    Condition = Insert("nwm_contractformulaconditions", {{"descr", "Big contract"}});
    Insert("nwm_contractformulaconditionitems", {{"parentconditionid", Condition}, {"leftkind", 1}, {"leftfield", "leverage"},
                                                 {"comparison", 1}, {"rightkind", 0}, {"rightvalue", 2.5}});
    Formula = Insert("nwm_contractformulas", {{"descr", "Leverage"}});
    Insert("nwm_contractformulaitems", {{"parentformulaid", Formula}, {"operation", 3}, {"operandkind", 1},
                                        {"operandfield", "leverage"}});
    Rule = Insert("nwm_stornorules", {{"descr", "Society"}});
    // Two storno items: the first (sortpriority 1) holds only for society Top at 40, and the
    // second has no society at 90. The test expects 40 because the contract's society is Top.
    Insert("nwm_stornoruleitems", {{"stornoruleid", Rule}, {"validsocietyid", f.Top}, {"percent", 40.0}, {"sortpriority", 1}});
    Insert("nwm_stornoruleitems", {{"stornoruleid", Rule}, {"percent", 90.0}, {"sortpriority", 2}});
  }
  // Writes into the CALCRUN section of the global settings. The tests use the keys SCRIPTEXEC and
  // SCRIPTGROSS for the two script texts.
  void Set(const char* AKey, const QString& AValue) {
    HostGlobalSettingsRef().WriteString(QStringLiteral("CALCRUN"), QLatin1String(AKey), AValue);
  }
  // The script text with the ids filled in.
  QString Text(QString AText) const {
    const TCalcRunFixture& f = *FFixture;
    return AText.replace("%PARTNER%", QString::number(BigPartner))
        .replace("%CONTRACT%", QString::number(BigContract))
        .replace("%PAYTYPE%", QString::number(BigPayType))
        .replace("%HANDLER%", QString::number(BigHandler))
        .replace("%PAYOUT%", QString::number(f.Payout))
        .replace("%DAY%", QString::number(TCalcRunFixture::Day))
        .replace("%COND%", QString::number(Condition))
        .replace("%FORM%", QString::number(Formula))
        .replace("%RULE%", QString::number(Rule));
  }
  // Runs the script executor; an exception's text is the outcome.
  QString Run(TDateTime ACalcTo = TCalcRunFixture::CalcTo) {
    try {
      return FRunControl->ExecuteCalcModules({QStringLiteral("RUNSCRIPT")}, ACalcTo) ? QStringLiteral("ok")
                                                                                      : QStringLiteral("failed");
    } catch (const Exception& e) {
      return e.Message();
    }
  }
  // Each row comes back as one string with its field values separated by spaces; the expectations,
  // such as "%1 %2 %3 100 4242", are written in that form.
  QStringList Rows(const QString& ATable, const QStringList& AFields) { return TCalcRunFixture::Rows(Db(), ATable, AFields); }
  // The tests take the last id that Rows yields for the passes table as the pass just run.
  qint64 LastPass() { return Rows(QStringLiteral("nwm_calcpasses"), {"id"}).last().toLongLong(); }
  // The pass's log lines of one type (0 error, 2 information), in order.
  QStringList LogOf(qint64 APass, int AType = 2) {
    // The query filters on both the pass and the entry type, and each returned row's single field
    // is the message.
    TClientSQL sql(Db(), QStringLiteral("nwm_calclog"), csaSelect);
    sql.AddField(QStringLiteral("logmessage"));
    sql.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
    sql.Filters().AddFilter(QStringLiteral("entrytype"), AType);
    sql.Execute();
    QStringList lines;
    for (const QVariantList& row : sql.Rows())
      lines.append(row[0].toString());
    return lines;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TCalcRunFixture> FFixture;
  IntfPtr<INWMCalcRunControl> FRunControl;
  // These stay -1 until AddBigIds stores the ids of the inserted condition, formula and storno
  // rule.
  qint64 Condition = -1, Formula = -1, Rule = -1;
};

// The executor script logs the career and executor module list and the big partner's place in a
// new person structure. It books one product account record of 100 whose extra info carries
// sourcecommissionid 4242, which forwards to the gross item, and it logs the engine's current pass
// id beside the one Execute was given.
const char* ExecutorScript = R"(
function Execute(CalcPass: Int64): Boolean;
var
  L: DIStringListData;
  S: DIPersonStructure;
  P: DIPersonItem;
  I: Integer;
  T: String;
  Info: DINamedVariantListData;
begin
  L := FinanceCore.Get_CalcModuleList(OmotCareer + OmotCalcExecutor);
  T := '';
  for I := 0 to L.GetCount - 1 do
    T := T + L.GetItem(I) + ';';
  FinanceCore.Do_WriteLog('modules ' + T);
  S := FinanceCore.Get_NewPersonStructure(-2);
  P := S.GetItemByID(%PARTNER%);
  FinanceCore.Do_WriteLog('structure ' + IntToStr(S.GetCount) + ' ' + IntToStr(P.GetID) + ' boss ' +
    IntToStr(P.GetBossID) + ' level ' + IntToStr(P.GetLevel(1, '', nil)));
  Info := DINamedVariantListData.Create;
  Info.SetValueByName('sourcecommissionid', 4242);
  Result := FinanceCore.Do_AddProductAccountRecord(nil, 11, %CONTRACT%, %PAYTYPE%, %HANDLER%, %DAY%, 'script booking',
    100, 100, 0, Info);
  FinanceCore.do_writelog('pass ' + IntToStr(FinanceCore.get_currentcalcpassid) + ' ' + IntToStr(CalcPass));
end;
begin
end.
)";

// The gross script runs once for each forwarded booking. It logs the record's ids, a field's data
// type, the product type look-ups, the contract data, and the condition, formula, collection and
// storno results. It then books a gross record to the payout and a person account record of 30
// tied to that gross record through Id.
const char* GrossScript = R"(
function Gross(Rec: DINWMCalcRecord): Boolean;
var
  Id: Int64;
  D: DIQVDataRecordEx;
  F: DIRecordFormulas;
  C: DIRecordConditions;
  P: Double;
begin
  FinanceCore.Do_WriteLog('ids ' + IntToStr(Rec.Get_ProductDBID) + ' ' + IntToStr(Rec.Get_SellingPartnerDBID) + ' ' +
    IntToStr(Rec.Get_HandlerID) + ' ' + IntToStr(Rec.Get_Pay_PayRecordTypeDBID) + ' ' + IntToStr(Rec.Get_AsInteger('ownerid')));
  FinanceCore.Do_WriteLog('datatype ' + IntToStr(Rec.Get_DataType('startdate')));
  FinanceCore.Do_WriteLog('type ' + FinanceCore.Get_ProductTypeName(Rec.Get_ProductTypeDBID) + ' ' +
    IntToStr(FinanceCore.Get_ProductTypeGroupID(Rec.Get_ProductTypeDBID)) + ' ' + IntToStr(Rec.Get_ProductTypeGroupDBID) +
    ' [' + FinanceCore.Get_ProductTypeRecUID(-5) + ']');
  D := Rec.Get_ContractData;
  FinanceCore.Do_WriteLog('data ' + D.Get_FieldValue('pnumber', -1));
  F := FinanceCore.Get_ContractFormulas;
  C := F.Get_Conditions;
  if C.Do_Evaluate(%COND%, D, -2, False) then
    FinanceCore.Do_WriteLog('condition holds');
  FinanceCore.Do_WriteLog('formula ' + FloatToStr(F.Do_Evaluate(%FORM%, D, 0, 10)));
  FinanceCore.Do_WriteLog('collection ' + IntToStr(C.Get_CollectionIDByName('BIG CONTRACT')));
  if not Rec.Get_QueryInformationOnly then
    FinanceCore.Do_WriteLog('booking, no query ' + IntToStr(Rec.Get_InformationQueryType));
  P := 0;
  if FinanceCore.Get_StornoRuleSettings(%RULE%, %DAY% - 10, %DAY%, P, D, -2) then
    FinanceCore.Do_WriteLog('storno ' + FloatToStr(P));
  Id := 0;
  Result := Rec.Do_AddProductBruttoRecord(Rec.Get_ContractInfos, Rec.Get_Pay_ExecuteDBID, Rec.Get_Pay_AccountRecDBID,
    Rec.Get_ProductDBID, %PAYOUT%, Rec.Get_HandlerID, Rec.Get_Pay_ValDate, 'script gross', Rec.Get_Pay_Amount,
    Rec.Get_Pay_AmountIncome, Id);
  FinanceCore.Do_WriteLog('gross ' + IntToStr(Id));
  Result := Result and Rec.Do_AddAccountRecord(Rec.Get_ContractInfos, Rec.Get_Pay_ExecuteDBID,
    Rec.Get_SellingPartnerDBID, 30, Rec.Get_Pay_ValDate, 'script person', Rec.Get_Pay_PayRecordTypeDBID,
    Rec.Get_ProductDBID, Id, sbmEV);
end;
begin
end.
)";

TEST_F(CalcRunScriptsTest, ScriptsSeeTheEngineTheBookingRecordAndItsContractWithFullIds) {
  Set("SCRIPTEXEC", Text(ExecutorScript));
  Set("SCRIPTGROSS", Text(GrossScript));
  // If the run does not answer "ok", the error lines (type 0) of the newest pass are printed with
  // the failure.
  ASSERT_EQ(Run(), "ok") << LogOf(LastPass(), 0).join(u'\n').toStdString();
  const qint64 pass = LastPass();
  // Being above PassBefore means the pass id is above 2^31, so the pass line and every row below
  // carry a 64-bit pass id.
  ASSERT_GT(pass, PassBefore);
  const QStringList log = LogOf(pass);
  // Answers the first information line that starts with APrefix. If there is none, it answers a
  // text naming the prefix and the whole log joined by '|', so a mismatch shows what the scripts
  // did write.
  const auto line = [&](const QString& APrefix) {
    for (const QString& l : log)
      if (l.startsWith(APrefix))
        return l;
    return QStringLiteral("(no line %1 in: %2)").arg(APrefix, log.join(u'|'));
  };
  EXPECT_EQ(line("modules "), QStringLiteral("modules RUNCAREER=Run career item;RUNEXEC=Run executor;RUNEXEC2=Second run executor;"
                                            "RUNSCRIPT=Script executor;"))
      << "the career and executor items in registry order, no gross item";
  // The structure holds 5 persons; the big partner's boss is Top and its level is 2.
  EXPECT_EQ(line("structure "), QStringLiteral("structure 5 %1 boss %2 level 2").arg(BigPartner).arg(FFixture->Top));
  // Both numbers must be the new pass: the engine's current pass id and the CalcPass argument
  // Execute received.
  EXPECT_EQ(line("pass "), QStringLiteral("pass %1 %1").arg(pass));
  // The fifth value repeats the partner (%2) because the contract's ownerid is BigPartner.
  EXPECT_EQ(line("ids "), QStringLiteral("ids %1 %2 %3 %4 %2").arg(BigContract).arg(BigPartner).arg(BigHandler).arg(BigPayType));
  EXPECT_EQ(line("datatype "), "datatype 5");
  EXPECT_EQ(line("type "), "type Fund 5 5 []") << "the product type's look-ups and the record's group in a pass";
  EXPECT_EQ(line("data "), "data K-BIG");
  EXPECT_EQ(line("condition "), "condition holds");
  EXPECT_EQ(line("formula "), "formula 25");
  // The script asks for 'BIG CONTRACT' while the condition was stored as "Big contract", so this
  // expectation needs the name look-up to ignore case; the id it gives is the condition's own id.
  EXPECT_EQ(line("collection "), QStringLiteral("collection %1").arg(Condition));
  EXPECT_EQ(line("storno "), "storno 40") << "the item bound to the contract's society applies";
  EXPECT_EQ(line("booking, no query "), "booking, no query 0") << "a DINWMCalcInfo method on a DINWMCalcRecord";

  // This is the executor's booking: pass, contract, pay type, amount 100, and the 4242 from the
  // script's extra info.
  EXPECT_EQ(Rows("nwm_productaccountrecords", {"calcpassid", "productid", "payrecordtypeid", "amount", "sourcecommissionid"}).last(),
            QStringLiteral("%1 %2 %3 100 4242").arg(pass).arg(BigContract).arg(BigPayType));
  const QStringList gross = Rows("nwm_productbruttorecords", {"id", "calcpassid", "productid"});
  ASSERT_EQ(gross.size(), 1);
  // mid(6) drops the six characters of "gross ", leaving the Id that Do_AddProductBruttoRecord
  // handed back to the script; it must equal the only gross row's id.
  EXPECT_EQ(gross.first(), QStringLiteral("%1 %2 %3").arg(line("gross ").mid(6)).arg(pass).arg(BigContract));
  const QStringList person = {"calcpassid", "adressid", "productid", "amount"};
  // The person row must be the only one, for the big partner on the big contract with the script's
  // amount of 30.
  EXPECT_EQ(Rows("nwm_accountrecords", person), QStringList{QStringLiteral("%1 %2 %3 30").arg(pass).arg(BigPartner).arg(BigContract)});

  // Deleting the pass must remove the rows it booked, which the two checks below read back.
  ASSERT_TRUE(FRunControl->DeleteCalculation(pass));
  EXPECT_EQ(Rows("nwm_accountrecords", person), QStringList()) << "the person row of a pass above 2^31 goes with it";
  EXPECT_EQ(Rows("nwm_productbruttorecords", {"id"}), QStringList());
}

// A script executor that books the big contract twice, each forwarded to the script gross item.
const char* TwoBookings = R"(
function Execute(CalcPass: Int64): Boolean;
begin
  Result := FinanceCore.Do_AddProductAccountRecord(nil, 11, %CONTRACT%, %PAYTYPE%, -1, %DAY%, 'first', 100, 100) and
    FinanceCore.Do_AddProductAccountRecord(nil, 11, %CONTRACT%, %PAYTYPE%, -1, %DAY%, 'second', 100, 100);
end;
begin
end.
)";

// What the engine's guards and the script's errors leave: the run's outcome (an error of the executor's
// script reaches the caller with its position; one of the gross item's script fails the guarded booking
// that forwarded to it) and the pass's error and information lines.
TEST_F(CalcRunScriptsTest, FailuresReachTheScriptOrTheLogAsTheOperationSays) {
  // One run of the script executor with its own scripts, the expected outcome of Run, and the
  // pass's error lines and script-written information lines.
  struct TCase {
    const char* Name;
    QString Executor;
    QString Gross;
    QString Outcome;
    QStringList Errors;
    QStringList Infos;  // the lines the scripts wrote, marked "S ", in order
  };
  // A gross script that accepts every forwarded booking, for cases whose point lies in the
  // executor script.
  const QString noGross = "function Gross(Rec: DINWMCalcRecord): Boolean; begin Result := True; end; begin end.";
  // In the two TwoBookings cases the first forward keeps something and the second forward uses it.
  // A booking through the kept record answers False and logs its line, while a read raises a
  // script error with its position; either way the run fails.
  const QList<TCase> cases{
      {"no editor opens in a run: the edit answers False",
       "function Execute(CalcPass: Int64): Boolean;\nbegin\n  Result := FinanceCore.Do_EditContract(%CONTRACT%);\n"
       "  if not Result then FinanceCore.Do_WriteLog('S no editor');\nend;\nbegin end.",
       noGross, "failed", {}, {"S no editor"}},
      {"a guarded operation answers False with its log line",
       "function Execute(CalcPass: Int64): Boolean;\nvar C: DIContractInfos;\nbegin\n"
       "  if not FinanceCore.Do_CalculateSum(-1, -1, -1, 0, 0, %DAY%, wpmNone, -1, C) and (C = nil) then\n"
       "    FinanceCore.Do_WriteLog('S sum refused');\n  Result := True;\nend;\nbegin end.",
       noGross, "ok", {"ProductTypeDBID can not be -1!"}, {"S sum refused"}},
      {"a booking record kept after its forward: bookings answer False, reads end the script",
       TwoBookings,
       "var Kept: DINWMCalcRecord;\nfunction Gross(Rec: DINWMCalcRecord): Boolean;\nvar Id: Int64;\nbegin\n"
       "  Result := True;\n  if Kept = nil then begin Kept := Rec; Exit; end;\n"
       "  if not Kept.Do_AddProductBruttoRecord(nil, 1, -1, %CONTRACT%, %PAYOUT%, -1, %DAY%, 'late', 1, 1, Id) then\n"
       "    FinanceCore.Do_WriteLog('S late booking refused');\n  Kept.Get_CalcName;\nend;\nbegin end.",
       "failed",
       {"INWMCalcRecord.Do_AddProductBruttoRecord: the booking record of contract 3000000002 was used after its forward returned",
        "script 9:8: INWMCalcRecord.contract field: the booking record of contract 3000000002 was used after its forward returned"},
       {"S late booking refused"}},
      {"contract data kept after its forward",
       TwoBookings,
       "var Kept: DIQVDataRecordEx;\nfunction Gross(Rec: DINWMCalcRecord): Boolean;\nbegin\n  Result := True;\n"
       "  if Kept = nil then Kept := Rec.Get_ContractData\n  else FinanceCore.Do_WriteLog(Kept.Get_FieldValue('pnumber', -2));\n"
       "end;\nbegin end.",
       "failed",
       {"script 6:37: The record data is no longer available: its owner has gone (a booking record's contract data lasts as "
        "long as its forward)"},
       {}},
  };
  // All cases share one session. Each one overwrites both scripts and makes a new pass, whose
  // lines are read through LastPass.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Set("SCRIPTEXEC", Text(c.Executor));
    Set("SCRIPTGROSS", Text(c.Gross));
    EXPECT_EQ(Run(), c.Outcome);
    const qint64 pass = LastPass();
    EXPECT_EQ(LogOf(pass, 0), c.Errors);
    QStringList written;
    // Only lines starting with "S " came from the scripts; other information lines of the pass are
    // ignored.
    for (const QString& l : LogOf(pass))
      if (l.startsWith(QLatin1String("S ")))
        written.append(l);
    EXPECT_EQ(written, c.Infos);
    // Only the passes of successful runs are deleted; those of failed runs stay in the table.
    if (c.Outcome == u"ok") {
      ASSERT_TRUE(FRunControl->DeleteCalculation(pass));
    }
  }
}

// The installation's limits (global settings "Scripts") hold for every script engine made after they are
// applied, try or not; a setting that is no positive number is an error naming it.
TEST_F(CalcRunScriptsTest, TheInstallationsScriptLimitsHoldForEveryScript) {
  // The destructor puts the production defaults back when the test ends, also after a failed
  // assertion or an exception, so engines made in later tests are not held to 5000 steps and 16
  // MB.
  struct TRestore {
    ~TRestore() { TfsScript::SetDefaultLimits(TfsScript::ProductionStepBudget, TfsScript::ProductionMemoryLimit); }
  } restore;
  TSettingsStore& settings = HostGlobalSettingsRef();
  settings.WriteString(QStringLiteral("Scripts"), QStringLiteral("StepBudget"), QStringLiteral("5000"));
  settings.WriteString(QStringLiteral("Scripts"), QStringLiteral("MemoryLimitMB"), QStringLiteral("16"));
  // The settings take effect only when applied, and only for script engines made afterwards.
  FSession->ApplyScriptLimits();
  Set("SCRIPTGROSS", "function Gross(Rec: DINWMCalcRecord): Boolean; begin Result := True; end; begin end.");
  // The endless loop sits inside try/except, yet the expected outcome is the budget error at 4:16,
  // so exhausting the budget must not be caught by the script's own except.
  Set("SCRIPTEXEC", "function Execute(CalcPass: Int64): Boolean;\nbegin\n  try\n    while True do ;\n  except\n  end;\nend;\n"
                    "begin end.");
  EXPECT_EQ(Run(), "script 4:16: Step budget of 5000 exhausted");
  // SetLength to 2000000 Variants must exceed the 16 MB limit, which fails the run at 4:23.
  Set("SCRIPTEXEC", "function Execute(CalcPass: Int64): Boolean;\nvar a: array of Variant;\nbegin\n  SetLength(a, 2000000);\n"
                    "end;\nbegin end.");
  EXPECT_EQ(Run(), "script 4:23: Script memory limit of 16 MB exceeded");
  // A setting that is not a number must make ApplyScriptLimits throw; if it returns instead,
  // ADD_FAILURE marks the test failed.
  settings.WriteString(QStringLiteral("Scripts"), QStringLiteral("StepBudget"), QStringLiteral("lots"));
  try {
    FSession->ApplyScriptLimits();
    ADD_FAILURE() << "a bad setting was taken";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), "The setting Scripts/StepBudget must be a number from 1 to 1125899906842624, not 'lots'");
  }
}

// A person item a script keeps from one pass is an error in the next: the pass's structure has gone.
TEST_F(CalcRunScriptsTest, APersonItemOfAnEndedPassIsAScriptError) {
  Set("SCRIPTGROSS", "function Gross(Rec: DINWMCalcRecord): Boolean; begin Result := True; end; begin end.");
  // The first run keeps a person item in a global of the script. The second run finds Kept set, so
  // the script's globals last from one run to the next as this test needs.
  Set("SCRIPTEXEC", Text("var Kept: DIPersonItem;\nfunction Execute(CalcPass: Int64): Boolean;\nbegin\n"
                         "  Result := True;\n  if Kept = nil then Kept := FinanceCore.Get_NewPersonStructure(-2).GetItemByID(%PARTNER%)\n"
                         "  else FinanceCore.Do_WriteLog(IntToStr(Kept.GetID));\nend;\nbegin end."));
  ASSERT_EQ(Run(), "ok");
  // CalcTo + 1 gives a second pass. Reading the kept item's GetID there must fail at 6:46 because
  // the earlier pass's structure has ended.
  EXPECT_EQ(Run(TCalcRunFixture::CalcTo + 1),
            "script 6:46: The person structure is no longer available: the calculation pass it belonged to has ended");
}

} // namespace
