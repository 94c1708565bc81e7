// The calculation run form's behaviour without a screen, over the engine in this process with three
// executors of a test client: the module list and its ticks, the proposed calc-to date, the refusals and
// confirmations of a run (refusals before the question), the deletion of a run's passes, and the progress window routed to the engine.
#include "plugins/persons/EngineTest.h"

#include "plugins/src/persons-ui/_NWMCalculationsForm.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/calc/CalcPassUndo.h"
#include "host/data/ClientSQL.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"

#include <QProcess>
#include <QSysInfo>

namespace {

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

class CalculationsFormTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    HostClock::setFixed(EncodeDate(2024, 3, 10));
    auto messages = std::make_unique<TScriptedMessageService>();
    Messages = messages.get();
    FMain->SetMessages(std::move(messages));
    GrantRunRight(true);
    // Three executors of their own; the fixture's executor stays unticked.
    FClient->Unregister();
    Client = std::make_unique<TNWMCalcClient>();
    for (const char* id : {"EXA", "EXB", "EXC"}) {
      TNWMCalcItem* item = Client->Add();
      item->Identifier = QLatin1String(id);
      item->Caption = QStringLiteral("Module ") + QLatin1String(id);
      item->ModuleType = motCalcExecutor;
      item->Priority = 100 + int(id[2] - 'A');
      item->OnExecute = [this, id](TNWMCalcItem*, qint64 APass, TDateTime, bool& AResult) {
        Executed.append(QStringLiteral("%1 %2").arg(QLatin1String(id)).arg(APass));
        AResult = true;
      };
    }
    Client->Loaded();
    Form = std::make_unique<TNWMCalculationsForm>(Calc(), *FMain, QStringLiteral("en"));
    Form->AfterShow(true);
  }
  void TearDown() override {
    Form.reset();
    Client.reset();
    HostClock::reset();
    EngineTest::TearDown();
  }
  void GrantRunRight(bool AGrant) {
    const qint64 user = TUserAccess::EnsureUser(db(), AGrant ? QStringLiteral("clerk") : QStringLiteral("viewer"));
    if (AGrant)
      TUserAccess::Grant(db(), user, FPlugin->ModuleGUID(), 112);
    FUser = std::make_unique<TUserAccess>(db(), user);
    TUserAccess::SetCurrent(FUser.get());
  }
  QStringList Titles() const {
    QStringList titles;
    for (const auto& item : Form->RunItems())
      titles.append(item.Title + (item.Ticked ? QStringLiteral(" +") : QStringLiteral(" -")));
    return titles;
  }
  void TickOnly(const QStringList& AIDs) {
    for (int i = 0; i < Form->RunItems().size(); ++i)
      Form->SetTicked(i, AIDs.contains(Form->RunItems()[i].ModuleID));
  }
  int IndexOf(const QString& AID) const {
    for (int i = 0; i < Form->RunItems().size(); ++i)
      if (Form->RunItems()[i].ModuleID == AID)
        return i;
    return -1;
  }
  // "id module state" of every pass.
  QStringList Passes() {
    QStringList rows;
    for (const QVariantList& row : Rows(QStringLiteral("nwm_calcpasses"), {"id", "calcmodule", "calcpassstateid"}))
      rows.append(QStringLiteral("%1 %2 %3").arg(row[0].toLongLong()).arg(row[1].toString()).arg(row[2].toInt()));
    return rows;
  }
  // Runs the three modules up to ADate, confirmed.
  void RunAll(const QDate& ADate) {
    TickOnly({"EXA", "EXB", "EXC"});
    Form->SetCalcTo(ADate);
    Messages->Expect(QStringLiteral("Do you really want to calculate"), mrYes);
    Form->ExecuteCalc();
  }

  TScriptedMessageService* Messages = nullptr;
  std::unique_ptr<TNWMCalcClient> Client;
  std::unique_ptr<TNWMCalculationsForm> Form;
  QStringList Executed;
};

TEST_F(CalculationsFormTest, FirstShowListsTheExecutorsAndProposesTheLastMonth) {
  EXPECT_EQ(Form->CalcedToText(), QStringLiteral("Calculated until: -"));
  EXPECT_EQ(Form->CalcTo(), QDate(2024, 2, 29));
  EXPECT_EQ(Titles(), (QStringList{"Module EXA +", "Module EXB +", "Module EXC +"}));
  EXPECT_EQ(Form->ModuleFilterItems(), (QStringList{"<All>", "Module EXA", "Module EXB", "Module EXC"}));
  // A stored "0" unticks; the XML import starts unticked until something is stored for it.
  FClient->Register();
  Calc().GetGlobalSettings()->WriteString(QStringLiteral("NWMCS"), QStringLiteral("EXB"), QStringLiteral("0"));
  Form->AfterShow(false);
  EXPECT_EQ(Titles().filter(QStringLiteral("EX")).size(), 3);
  EXPECT_TRUE(Titles().contains(QStringLiteral("Module EXB -")));
  EXPECT_TRUE(Titles().contains(QStringLiteral("exec +"))) << Titles().join(u',').toStdString();
  // Ticks reach the settings when the form closes.
  Form->SetTicked(IndexOf(QStringLiteral("EXB")), true);
  Form->FormClose();
  EXPECT_NE(Calc().GetGlobalSettings()->ReadString(QStringLiteral("NWMCS"), QStringLiteral("EXB")), QStringLiteral("0"));
}

// The refusals come in their order: the date, a module not ready, nothing ticked, the confirmation.
TEST_F(CalculationsFormTest, RunRefusalsAndConfirmation) {
  RunAll(QDate(2024, 1, 31));
  ASSERT_EQ(Executed.size(), 3);
  EXPECT_EQ(Form->CalcedToText().left(17), QStringLiteral("Calculated until:"));
  EXPECT_EQ(Form->CalcTo(), QDate(2024, 2, 29)) << "the month after the latest pass";
  Executed.clear();
  const struct {
    const char* Name;
    QDate CalcTo;
    QStringList Ticked;
    const char* Unready;
    int Answer;  // the confirmation's answer; 0: none asked
    const char* Refusal;
  } cases[] = {{"same day again", QDate(2024, 1, 31), {"EXA"}, "", 0, "Allready calculated until"},
               {"not ready before the confirmation", QDate(2024, 2, 29), {"EXA", "EXB"}, "EXB", 0, "is not ready"},
               {"nothing ticked", QDate(2024, 2, 29), {}, "", 0, ""},
               {"No", QDate(2024, 2, 29), {"EXA"}, "", mrNo, ""},
               {"Cancel", QDate(2024, 2, 29), {"EXA"}, "", mrCancel, ""},
               {"a day after today, not confirmed", QDate(2024, 3, 31), {"EXA"}, "", mrNo, ""}};
  for (const auto& c : cases) {
    for (int i = 0; i < Client->Count(); ++i)
      Client->Items(i)->State = Client->Items(i)->Identifier == QLatin1String(c.Unready) ? mosUnused : mosReady;
    TickOnly(c.Ticked);
    Form->SetCalcTo(c.CalcTo);
    if (c.Answer && c.CalcTo > QDate(2024, 3, 10))
      Messages->Expect(QStringLiteral("31/03/2024 is after today"), c.Answer);
    else if (c.Answer)
      Messages->Expect(QStringLiteral("Do you really want to calculate everything up to 29/02/2024"), c.Answer);
    if (c.Ticked.isEmpty())
      Messages->Expect(QStringLiteral("No modules were selected"));
    try {
      Form->ExecuteCalc();
      EXPECT_EQ(*c.Refusal, '\0') << c.Name;
    } catch (const Exception& e) {
      EXPECT_TRUE(*c.Refusal && e.Message().contains(QLatin1String(c.Refusal))) << c.Name << ": " << e.Message().toStdString();
    }
    EXPECT_TRUE(Messages->Unanswered().isEmpty()) << c.Name;
    EXPECT_TRUE(Executed.isEmpty()) << c.Name;
    EXPECT_EQ(Passes().size(), 3) << c.Name;
  }
}

// One deletion removes every pass of the focused pass's run, newest first, from whichever pass and
// whatever module the list is filtered by.
TEST_F(CalculationsFormTest, DeletingAPassDeletesItsWholeRunNewestFirst) {
  const struct {
    int Filter;  // module choice of the protocol tab
    int Focused;
  } cases[] = {{0, 0}, {0, 1}, {0, 2}, {2, 0}};
  for (const auto& c : cases) {
    RunAll(QDate(2024, 1, 31));
    ASSERT_EQ(Calc().GetLatestExecuteCalcPass(), EndOfTheDay(EncodeDate(2024, 1, 31)));
    const QStringList before = Passes();
    Form->SetModuleFilter(c.Filter);
    QStringList undone;
    FClient->Unregister();
    for (int i = 0; i < Client->Count(); ++i)
      Client->Items(i)->OnUndoCalculation = [&undone, i](TNWMCalcItem*, qint64 APass, bool& AResult) {
        if (i == 0)
          undone.append(QString::number(APass));
        AResult = true;
      };
    Messages->Expect(QStringLiteral("revert this calculation run"), mrYes);
    Form->DeleteSelectedPasses({}, c.Focused);
    const qint64 first = before.last().section(u' ', 0, 0).toLongLong() - 2;
    EXPECT_EQ(undone, (QStringList{QString::number(first + 2), QString::number(first + 1), QString::number(first)}))
        << c.Filter << '/' << c.Focused;
    EXPECT_EQ(Calc().GetLatestExecuteCalcPass(), MinDateTime) << c.Filter << '/' << c.Focused;
    EXPECT_EQ(Form->CalcedToText(), QStringLiteral("Calculated until: -"));
  }
}

TEST_F(CalculationsFormTest, MultiSelectionDeletesOnlyExecutedPassesAndAnOlderPassIsRefused) {
  RunAll(QDate(2024, 1, 31));
  RunAll(QDate(2024, 2, 29));
  Form->SetHideDeletedPasses(false);
  // The focused older pass: IDS_CDC, nothing deleted.
  TQVRecordSet& passes = Form->CalcPasses();
  ASSERT_EQ(passes.RecordCount(), 6);
  Messages->Expect(QStringLiteral("revert this calculation run"), mrYes);
  Messages->Expect(QStringLiteral("can no longer be undone"));
  Form->DeleteSelectedPasses({}, 5);
  EXPECT_EQ(Passes().filter(QStringLiteral(" 2")).size(), 0);
  // Delete the newest pass alone, then select it (deleted) with the next one: only the executed one goes.
  Messages->Expect(QStringLiteral("revert this calculation run"), mrYes);
  Form->DeleteSelectedPasses({0, 1}, 0);
  EXPECT_EQ(Passes(), (QStringList{"1 EXA 1", "2 EXB 1", "3 EXC 1", "4 EXA 1", "5 EXB 2", "6 EXC 2"}));
  Messages->Expect(QStringLiteral("revert this calculation run"), mrYes);
  Form->DeleteSelectedPasses({0, 1, 2}, 0);  // rows: 6 (deleted), 5 (deleted), 4
  EXPECT_EQ(Passes(), (QStringList{"1 EXA 1", "2 EXB 1", "3 EXC 1", "4 EXA 2", "5 EXB 2", "6 EXC 2"}));
}

// Statements delivered that show a run's bookings are named before its undo, as exported payouts are: No
// keeps the run, Yes undoes it. Mia's January statement and the contract's show the run's money; her
// December statement, Tom's January one (nothing booked on him) and Mia's letter of another source do not.
TEST_F(CalculationsFormTest, TheUndoNamesTheDeliveredStatementsThatShowTheRunsMoney) {
  const qint64 mia = Insert(QStringLiteral("adresses"), {{"firstname", "Mia"}, {"name", "Middle"}});
  const qint64 tom = Insert(QStringLiteral("adresses"), {{"firstname", "Tom"}, {"name", "Top"}});
  const qint64 contract = Contract(QStringLiteral("AB1001"));
  Client->Items(0)->OnExecute = [&](TNWMCalcItem*, qint64 APass, TDateTime, bool& AResult) {
    Insert(QStringLiteral("nwm_accountrecords"), {{"adressid", mia}, {"productid", contract}, {"valdate", EncodeDate(2024, 1, 20)},
                                                  {"amount", 120.0}, {"descr", "commission"}, {"calcpassid", APass}});
    AResult = true;
  };
  const auto delivered = [&](const char* ASource, qint64 ARecipient, const QString& AKey, const char* AFile) {
    Insert(QStringLiteral("crm_outbox"), {{"deliveryidentifier", ASource}, {"recipientid", ARecipient}, {"deliverykey", AKey},
                                          {"folder", QStringLiteral("/outbox/%1").arg(ARecipient)}, {"files", AFile},
                                          {"creadate", EncodeDate(2024, 2, 2)}});
  };
  delivered("exrepBtnPersons", mia, QStringLiteral("2024-01-01..2024-01-31"), "Mia Middle.pdf");
  delivered("exrepBtnPersons", mia, QStringLiteral("2023-12-01..2023-12-31"), "Mia December.pdf");
  delivered("exrepBtnPersons", tom, QStringLiteral("2024-01-01..2024-01-31"), "Tom Top.pdf");
  delivered("exrepBtnContracts", 500, QStringLiteral("%1 2024-01-01..2024-01-31").arg(contract), "AB1001.pdf");
  delivered("letters", mia, QStringLiteral("2024-01-01..2024-01-31"), "Letter.pdf");
  RunAll(QDate(2024, 1, 31));
  const QStringList passes = Passes();
  for (const int answer : {mrNo, mrYes}) {
    Form->RefreshPasses();
    Messages->Expect(QStringLiteral("revert this calculation run"), mrYes);
    Messages->Expect(QStringLiteral("Statements showing bookings of this calculation run were delivered"), answer);
    const qsizetype shown = Messages->Shown().size();
    Form->DeleteSelectedPasses({}, 0);
    ASSERT_EQ(Messages->Shown().size(), shown + 2);
    const QString question = Messages->Shown().last();
    EXPECT_TRUE(question.contains(QStringLiteral(", 01/01/2024 to 31/01/2024, delivered on 02/02/2024: '/outbox/%1/Mia Middle.pdf'").arg(mia)))
        << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("delivered on 02/02/2024: '/outbox/500/AB1001.pdf'"))) << question.toStdString();
    for (const char* other : {"Mia December.pdf", "Tom Top.pdf", "Letter.pdf"})
      EXPECT_FALSE(question.contains(QLatin1String(other))) << question.toStdString();
    EXPECT_TRUE(question.contains(QStringLiteral("each replaces the one delivered before"))) << question.toStdString();
    if (answer == mrNo) {
      EXPECT_EQ(Passes(), passes) << "No keeps the run";
    }
  }
  EXPECT_EQ(Calc().GetLatestExecuteCalcPass(), MinDateTime);
  EXPECT_TRUE(Rows(QStringLiteral("nwm_accountrecords"), {"id"}).isEmpty());
}

// Without the run right, or while another process holds the run claim, a run and a deletion are refused
// before their question is asked, and nothing is booked or deleted.
TEST_F(CalculationsFormTest, RefusalsComeBeforeTheQuestionAndChangeNothing) {
  RunAll(QDate(2024, 1, 31));
  Executed.clear();
  const QStringList passes = Passes();
  TickOnly({"EXA"});
  Form->RefreshPasses();  // the passes tab shows them: its first row is focused
  const auto refused = [&](const std::function<void()>& AAction, const QString& AMessage) {
    const qsizetype shownBefore = Messages->Shown().size();
    try {
      AAction();
      ADD_FAILURE() << "no refusal";
    } catch (const Exception& e) {
      EXPECT_TRUE(e.Message().contains(AMessage)) << e.Message().toStdString();
    }
    EXPECT_EQ(Messages->Shown().mid(shownBefore), QStringList()) << "a question before the refusal";
    EXPECT_TRUE(Executed.isEmpty());
    EXPECT_EQ(Passes(), passes);
    EXPECT_FALSE(Form->JobRunning());
  };
  GrantRunRight(false);
  const QString right = QStringLiteral("lacks the right \"Write access to sales person accounts\"");
  refused([&] { Form->ExecuteCalc(); }, right);
  refused([&] { Form->ExecuteModule(IndexOf(QStringLiteral("EXA"))); }, right);
  refused([&] { Form->DeleteSelectedPasses({}, 0); }, right);

  // A run of another machine holds the claim (on PostgreSQL its connection holds the lock).
  GrantRunRight(true);
  auto other = FTestDb->OpenAnother(FTestDb->Catalogues());
  if (FTestDb->IsPostgres())
    other->Connection().Select(QStringLiteral("SELECT pg_advisory_lock(hashtext('nwm.claim.calculation'))"), {}, [](const TDbRow&) {});
  other->Connection().Exec(QStringLiteral("INSERT INTO nwm_databaseclaims (claim, work, userlogin, hostname, pid) VALUES (?, ?, ?, ?, ?)"),
                           {QStringLiteral("calculation"), QStringLiteral("a calculation run"), QStringLiteral("night"),
                            QStringLiteral("another-machine"), 4242});
  // In the user's language, whichever language the holder wrote its claim in.
  for (const auto& [language, busy] : {std::pair{"en", "The database is busy: a calculation run started by night"},
                                       std::pair{"de", "Die Datenbank ist belegt: ein Abrechnungslauf, gestartet von night"}}) {
    TCVBLang::SetLanguageOverride(QLatin1String(language));
    refused([&] { Form->ExecuteCalc(); }, QString::fromUtf8(busy));
    refused([&] { Form->DeleteSelectedPasses({}, 0); }, QString::fromUtf8(busy));
  }
  TCVBLang::SetLanguageOverride(QStringLiteral("en"));
}

// A run whose process died leaves its committed passes in the claim's record. The form's run removes
// them first, as nwmhost calc does, and then books the day: a half-booked period is never "already
// calculated". A pass of a module not loaded here (the client that ran it had it) is undone by what its
// pass row keeps.
TEST_F(CalculationsFormTest, ARunRemovesWhatARunOfADeadProcessLeftFirst) {
  const qint64 invoice = Insert(QStringLiteral("nwm_contractinvoices"), {{"calcpassid", 0}});
  TNWMCalcClient other;
  TNWMCalcItem* elsewhere = other.Add();
  elsewhere->Identifier = QStringLiteral("EXD");
  elsewhere->Caption = QStringLiteral("Module EXD");
  elsewhere->ModuleType = motCalcExecutor;
  elsewhere->Priority = 110;
  elsewhere->OnExecute = [this, invoice](TNWMCalcItem*, qint64 APass, TDateTime, bool& AResult) {
    TClientSQL mark(db(), QStringLiteral("nwm_contractinvoices"), csaUpdate);
    mark.AddField(QStringLiteral("calcpassid"), APass);
    mark.Filters().AddFilter(QStringLiteral("id"), invoice);
    mark.Execute();
    AResult = true;
  };
  elsewhere->OnStoredUndo = [](TNWMCalcItem*) {
    return QList<TCalcPassUndoStep>{{QStringLiteral("nwm_contractinvoices"), QStringLiteral("calcpassid"),
                                     TCalcPassUndoStep::cuaReset, {{QStringLiteral("calcpassid"), 0}}}};
  };
  QProcess gone;  // a process id that no longer runs
  gone.start(QStringLiteral("true"), QStringList{});
  ASSERT_TRUE(gone.waitForStarted());
  const qint64 deadPid = gone.processId();
  gone.waitForFinished();
  const struct {
    const char* Name;
    QDate Day;
    QStringList Dead;  // the modules whose passes the dead run committed
    bool Elsewhere;    // EXD's module is not loaded by the healing process
  } cases[] = {
      {"killed after the first of three passes", QDate(2023, 10, 31), {"EXA"}, false},
      {"killed after its last pass", QDate(2023, 11, 30), {"EXA", "EXB", "EXC"}, false},
      {"a pass of a module not loaded here", QDate(2023, 12, 31), {"EXA", "EXD"}, true},
  };
  for (const auto& c : cases) {
    if (c.Elsewhere)
      other.Loaded();
    QList<TCalcModule*> modules;
    for (const QString& id : c.Dead)
      modules.append(Calc().CalcModules().ByModuleID(id));
    const qsizetype before = Passes().size();
    ASSERT_TRUE(Calc().ExecuteCalcModules(modules, EndOfTheDay(QDateToDateTime(c.Day)))) << c.Name;
    QStringList dead;
    for (const QString& pass : Passes().mid(before))
      dead.append(pass.section(u' ', 0, 0));
    TClientSQL claim(db(), QStringLiteral("nwm_databaseclaims"), csaInsert);
    claim.AddField(QStringLiteral("claim"), QStringLiteral("calculation"));
    claim.AddField(QStringLiteral("work"), QStringLiteral("a calculation run"));
    claim.AddField(QStringLiteral("userlogin"), QStringLiteral("clerk"));
    claim.AddField(QStringLiteral("started"), Now());
    claim.AddField(QStringLiteral("hostname"), QSysInfo::machineHostName());
    claim.AddField(QStringLiteral("pid"), deadPid);
    claim.AddField(QStringLiteral("request"), c.Day.toString(Qt::ISODate));
    claim.AddField(QStringLiteral("committed"), dead.join(u' '));
    claim.Execute();
    if (c.Elsewhere)
      other.Unregister();
    Executed.clear();
    RunAll(c.Day);
    EXPECT_EQ(Executed.size(), 3) << c.Name << ": " << Messages->Shown().join(u'\n').toStdString();
    QStringList states;
    for (const QString& pass : Passes().mid(before))
      states.append(pass.section(u' ', 1));
    QStringList expected;
    for (const QString& id : c.Dead)
      expected.append(id + QStringLiteral(" 2"));
    expected << "EXA 1" << "EXB 1" << "EXC 1";
    EXPECT_EQ(states, expected) << c.Name;
    EXPECT_EQ(Rows(QStringLiteral("nwm_contractinvoices"), {"calcpassid"}).value(0).value(0).toLongLong(), 0) << c.Name;
    EXPECT_TRUE(Rows(QStringLiteral("nwm_databaseclaims"), {"claim"}).isEmpty()) << c.Name;
    EXPECT_EQ(Form->CalcTo(), c.Day.addDays(1).addMonths(1).addDays(-1)) << c.Name;
  }
}

// The progress window follows the run: begin and end events, the engine's warnings as entries, the
// result; no job starts while one runs.
TEST_F(CalculationsFormTest, TheProgressWindowFollowsARunAndNoJobStartsInsideIt) {
  QString nested;
  Client->Items(1)->OnExecute = [&](TNWMCalcItem* AItem, qint64, TDateTime, bool& AResult) {
    AItem->Client()->GetPlugin()->Do_WriteLog(QStringLiteral("careful"), ltWarning);
    EXPECT_TRUE(Form->Progress().Running());
    EXPECT_TRUE(Form->Progress().CancelEnabled());
    try {
      Form->ExecuteModule(0);
    } catch (const Exception& e) {
      nested = e.Message();
    }
    AResult = true;
  };
  RunAll(QDate(2024, 1, 31));
  EXPECT_EQ(nested, QStringLiteral("A calculation job is already running. Please wait until it has ended."));
  EXPECT_FALSE(Form->Progress().Running());
  EXPECT_EQ(Form->Progress().Result(), TfrmPluginNWMCalcProgress::rSuccess);
  ASSERT_EQ(Form->Progress().Entries().size(), 1);
  EXPECT_TRUE(Form->Progress().Entries()[0].Text.endsWith(QStringLiteral("careful")));
  EXPECT_EQ(Passes(), (QStringList{"1 EXA 1", "2 EXB 1", "3 EXC 1"}));
}

// The window shows each job's own time: a run of three modules is one job, and a run started while the
// window of the last one is still open does not count the minute the clerk looked at it.
TEST_F(CalculationsFormTest, TheProgressWindowShowsEachJobsOwnTime) {
  quint64 now = 1000;
  Form->Progress().Ticks = [&now] { return now; };
  for (int i = 0; i < 3; ++i)
    Client->Items(i)->OnExecute = [&now](TNWMCalcItem*, qint64, TDateTime, bool& AResult) {
      now += 100;
      AResult = true;
    };
  RunAll(QDate(2024, 1, 31));
  ASSERT_TRUE(Form->Progress().Visible());
  EXPECT_EQ(Form->Progress().TimeText(), QStringLiteral("0.30 s"));
  now += 60000;
  RunAll(QDate(2024, 2, 29));
  EXPECT_EQ(Form->Progress().TimeText(), QStringLiteral("0.30 s"));
}

// The person list ("Liste erstellen") runs its template over the chosen month's bookings: the company by
// its address, the partners and the dealers by their address assignment.
TEST_F(CalculationsFormTest, ThePersonListReportFiltersByTheChosenGroup) {
  dmPluginQVNWMMain->SetSellingPartnerAssignmentDBID(7);
  dmPluginQVNWMMain->SetHandlerAssignmentDBID(8);
  const struct {
    int Group;
    qint64 AddressID, AssignmentID;
  } cases[] = {{0, -1, 7}, {1, -1, 8}, {2, dmPluginQVNWMMain->CompanyDBID(), -1}};
  Form->InitStatementChoice();
  TdmPluginNWMCalculations::TReportParameters& parameters = Calc().ReportParameters();
  for (const auto& c : cases) {
    parameters.DealerAssignmentID = 99;
    Form->StatementChoice().PersonGroup = c.Group;
    TReportButton& button = Form->PersonListReport();
    bool canExecute = true;
    TReportButton::TReportInstanceData data;
    button.OnCanExecute(&button, QStringLiteral("2"), 0, raShow, -1, {}, canExecute, data);
    EXPECT_TRUE(canExecute) << c.Group;
    EXPECT_EQ(parameters.AddressID, c.AddressID) << c.Group;
    EXPECT_EQ(parameters.AddressAssignmentID, c.AssignmentID) << c.Group;
    EXPECT_EQ(parameters.DealerAssignmentID, -1) << c.Group;
    EXPECT_EQ(parameters.FromDate, EncodeDate(2024, 2, 1)) << c.Group;
    EXPECT_EQ(parameters.ToDate, EndOfTheDay(EncodeDate(2024, 2, 29))) << c.Group;
  }
  EXPECT_EQ(Form->PersonListReport().TemplateSourceIdentifier, QStringLiteral("2"));
  EXPECT_EQ(Form->PersonListReport().DefaultAction, int(raShow));
}

// The summary tick and the kind of period are the user's: kept in his local settings when the form
// closes, restored when it opens again; another user starts with the defaults. While the month is the
// choice, the free period's dates show that month.
TEST_F(CalculationsFormTest, TheStatementTicksAreKeptPerUser) {
  TLocalSettings mine(db(), FUser->UserID());
  Form->SetUserSettings(&mine);
  Form->InitStatementChoice();
  TStatementRunRequest& choice = Form->StatementChoice();
  EXPECT_TRUE(choice.Periodic);
  EXPECT_FALSE(choice.Summary);
  EXPECT_EQ(choice.Month, 2);
  EXPECT_EQ(choice.From, QDate(2024, 2, 1));
  EXPECT_EQ(choice.To, QDate(2024, 2, 29));
  choice.Summary = true;
  choice.Periodic = false;
  Form->FormClose();

  Form = std::make_unique<TNWMCalculationsForm>(Calc(), *FMain, QStringLiteral("en"));
  Form->SetUserSettings(&mine);
  Form->InitStatementChoice();
  EXPECT_TRUE(Form->StatementChoice().Summary);
  EXPECT_FALSE(Form->StatementChoice().Periodic);

  TLocalSettings other(db(), TUserAccess::EnsureUser(db(), QStringLiteral("other")));
  Form->SetUserSettings(&other);
  Form->InitStatementChoice();
  EXPECT_FALSE(Form->StatementChoice().Summary);
  EXPECT_TRUE(Form->StatementChoice().Periodic);
}

}  // namespace
