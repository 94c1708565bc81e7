// The contracts form without a screen: the schema of the ticked product lines, each filter alone as exact
// contracts (states now, in history and with no state ticked; the sales partner with and without the
// structure; society, customer and insured person; contract products; periods with one end open; the
// quick search), the stored blocks of versions 1 and 2, the product-line change saved or cancelled whole,
// and the contract account: a booking refused in a calculated period, a hand-made booking deleted with its
// pass in one transaction or refused with the row kept, settled rows not changed, the other tabs read-only.
#include "plugins/src/persons-ui/_frmPluginQVNWMProducts.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "plugins/persons/NWMCalculationsFixture.h"
#include "ContractListPrint.h"
#include "FakeRecordSearch.h"

#include "host/data/DbConnection.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/RecordingProgressService.h"
#include "host/framework/NWMPluginMode.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QDataStream>

namespace {

// Module id under which Grant gives the test user its numbered rights.
const TGUID PersonsRights{"{14003704-5069-4B18-AA23-A71F76B231C2}"};

// Builds on NWMCalculationsFixture, which supplies db(), Insert, FMain, FPlugin, FDm and FUser
// used below.
class ContractsFormTest : public NWMCalculationsFixture {
protected:
  // Data used by every test: K1 (Leben, Anna, aktiv, starts 2 Jan 2025, customer Kunde, society
  // Gesellschaft), K2 (Leben, Ben, storniert, starts 1 Dec 2024, aktiv in its history on 1 Jun
  // 2024, product Glas) and K3 (Kfz, Carl, no state, starts 20 Jan 2025, insured Kunde).
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    FMain->SetFormatSettings(TFormatSettings::German());  // the form's texts are German: a German clerk
    // Now is 2 Jan 2025 10:00: K1 starts today, K3 later in the year, K2 last year.
    HostClock::setFixed(EncodeDateTime(2025, 1, 2, 10, 0, 0, 0));  // a Thursday
    // Messages keeps a raw pointer to the scripted service while FMain owns it, so tests can
    // script answers and TearDown can check them.
    auto messages = std::make_unique<TScriptedMessageService>();
    Messages = messages.get();
    FMain->SetMessages(std::move(messages));
    // Sales partners Anna > Ben; Carl on his own.
    const qint64 assignment = Insert(QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Berater")}});
    // The assignment id is stored as text under NWM/VPAss; the nwm_persons rows of that type make
    // Anna, Ben and Carl sales partners.
    TGlobalSettings(db()).WriteString(QStringLiteral("NWM"), QStringLiteral("VPAss"), QString::number(assignment));
    for (const char* name : {"Anna", "Ben", "Carl", "Kunde", "Gesellschaft"})
      Id[QLatin1String(name)] = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QLatin1String(name)}});
    const auto person = [&](const char* AName, const char* ABoss) {
      // An empty boss name writes a null bossid, so Anna and Carl head their own structures and
      // Ben sits under Anna.
      Insert(QStringLiteral("nwm_persons"), {{QStringLiteral("adressid"), Id[QLatin1String(AName)]},
                                             {QStringLiteral("bossid"), *ABoss ? QVariant(Id[QLatin1String(ABoss)]) : QVariant()},
                                             {QStringLiteral("ptypeid"), assignment}});
    };
    person("Anna", "");
    person("Ben", "Anna");
    person("Carl", "");
    Active = Insert(QStringLiteral("nwm_contractstates"), {{QStringLiteral("descr"), QStringLiteral("aktiv")}});
    Cancelled = Insert(QStringLiteral("nwm_contractstates"), {{QStringLiteral("descr"), QStringLiteral("storniert")}});
    Life = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Leben")}});
    Car = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Kfz")}});
    Glass = Insert(QStringLiteral("nwm_contracttypedproducttypes"), {{QStringLiteral("descr"), QStringLiteral("Glas")}, {QStringLiteral("itemcolor"), 255}});
    K1 = Contract("K-1", Life, Id["Anna"], Active, EncodeDate(2025, 1, 2));
    K2 = Contract("K-2", Life, Id["Ben"], Cancelled, EncodeDate(2024, 12, 1));
    K3 = Contract("K-3", Car, Id["Carl"], QVariant(), EncodeDate(2025, 1, 20));
    Update(QStringLiteral("nwm_products"), K1, {{QStringLiteral("customerid"), Id["Kunde"]}, {QStringLiteral("societyid"), Id["Gesellschaft"]}});
    Update(QStringLiteral("nwm_products"), K3, {{QStringLiteral("insuredaddressid"), Id["Kunde"]}});
    // K2's only history row is aktiv on 1 Jun 2024, while its current state is storniert; the
    // history cases rest on this.
    Insert(QStringLiteral("nwm_contractstateshistory"),
           {{QStringLiteral("contractid"), K2}, {QStringLiteral("contractstateid"), Active}, {QStringLiteral("creadate"), EncodeDate(2024, 6, 1)}});
    Insert(QStringLiteral("nwm_contracttypedproducts"), {{QStringLiteral("contractid"), K2}, {QStringLiteral("contracttypedproductid"), Glass}});
    FMainDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    FModes = InstallationPluginModes();
  }
  void TearDown() override {
    // Every scripted message must have been asked for; leftovers are printed in the failure.
    if (Messages) {
      EXPECT_TRUE(Messages->Unanswered().isEmpty()) << Messages->Unanswered().join(u'\n').toStdString();
    }
    SetInstallationPluginModes(FModes);
    FMainDm.reset();
    NWMCalculationsFixture::TearDown();
  }
  // The state is written past the notifications, so that the state history holds only the test's rows.
  qint64 Contract(const char* ANumber, qint64 AType, qint64 AOwner, const QVariant& AState, TDateTime AStart) {
    const qint64 id = Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QLatin1String(ANumber)},
                                                              {QStringLiteral("prtypeid"), AType},
                                                              {QStringLiteral("ownerid"), AOwner},
                                                              {QStringLiteral("startdate"), AStart}});
    // A null state writes nothing, so K3 keeps no state at all, which the "no state ticked" case
    // looks for.
    if (!AState.isNull()) db().Connection().Exec(QStringLiteral("UPDATE nwm_products SET contractstateid = ? WHERE id = ?"), {AState, id});
    return id;
  }
  // One UPDATE of the row with this id, setting each map entry as a field.
  void Update(const QString& ATable, qint64 AID, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaUpdate);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    sql.Filters().AddFilter(QStringLiteral("id"), AID);
    sql.Execute();
  }
  // The rights are written, then the current user object is rebuilt from the database so they take
  // effect; current is cleared first so it never points at the object being replaced.
  void Grant(std::initializer_list<int> ARights) {
    const qint64 user = FUser->UserID();
    for (int right : ARights) TUserAccess::Grant(db(), user, PersonsRights, right);
    TUserAccess::SetCurrent(nullptr);
    FUser = std::make_unique<TUserAccess>(db(), user);
    TUserAccess::SetCurrent(FUser.get());
  }
  QString Query(const QString& ATable, const QString& AField, qint64 AID) {
    TClientSQL sql(db(), ATable, csaSelect);
    sql.AddField(AField);
    sql.Filters().AddFilter(QStringLiteral("id"), AID);
    sql.Execute();
    return sql.Rows().isEmpty() ? QStringLiteral("<none>") : sql.Rows().first().value(0).toString();
  }
  // Ids sorted ascending; a row without an id reads as -1.
  static QList<qint64> IDs(const TQVRecordSet& ARows) {
    QList<qint64> ids;
    for (int row = 0; row < ARows.RecordCount(); ++row) ids << VarToInt64Def(ARows.Value(row, QStringLiteral("id")), -1);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // An empty list switches the product-line filter off; otherwise it is on with exactly these
  // lines checked.
  void Tick(TfrmPluginQVNWMProducts& AForm, const QVariantList& ATypes) {
    TCVBRecordFilter& lines = AForm.FilterBar().Filter(AForm.ProductLinesIndex());
    lines.Active = !ATypes.isEmpty();
    lines.Checked = ATypes;
  }

  TScriptedMessageService* Messages = nullptr;
  TNWMPluginModeSet FModes;
  std::unique_ptr<TdmPluginQVNWMMain> FMainDm;
  QHash<QString, qint64> Id;
  qint64 Active = -1, Cancelled = -1, Life = -1, Car = -1, Glass = -1, K1 = -1, K2 = -1, K3 = -1;
};

// One schema shared by every ticked line with a schema is chosen; two different schemas, or none,
// fall back to nwm_products_allfields. Lines without schema are ignored, so {bare, Car} gives
// Car's nwm_prf_car.
TEST_F(ContractsFormTest, TheTickedProductLinesChooseTheSchema) {
  const qint64 lifeToo = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Leben 2")}});
  Update(QStringLiteral("nwm_producttypes"), Life, {{QStringLiteral("dbschema"), QStringLiteral("nwm_prf_life")}});
  Update(QStringLiteral("nwm_producttypes"), lifeToo, {{QStringLiteral("dbschema"), QStringLiteral("nwm_prf_life")}});
  Update(QStringLiteral("nwm_producttypes"), Car, {{QStringLiteral("dbschema"), QStringLiteral("nwm_prf_car")}});
  const qint64 bare = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Ohne")}});
  TfrmPluginQVNWMProducts form;
  form.InitializeUIState();
  const struct {
    const char* Name;
    QVariantList Ticked;
    const char* Schema;
  } cases[] = {
      {"nothing ticked", {}, "nwm_products_allfields"},
      {"two lines of one schema", {Life, lifeToo}, "nwm_prf_life"},
      {"two schemas", {Life, Car}, "nwm_products_allfields"},
      {"a line without schema does not count", {bare, Car}, "nwm_prf_car"},
      {"only lines without schema", {bare}, "nwm_products_allfields"},
  };
  for (const auto& c : cases) {
    Tick(form, c.Ticked);
    EXPECT_EQ(form.ContractSchemaName(), QLatin1String(c.Schema)) << c.Name;
  }
}

TEST_F(ContractsFormTest, EachFilterAloneAsExactContracts) {
  TfrmPluginQVNWMProducts form;
  form.InitializeUIState();
  form.AfterShow(true);
  // Before any filter every contract is listed, read through the all-fields schema with prtypeid
  // as first column.
  EXPECT_EQ(IDs(form.Products()), (QList<qint64>{K1, K2, K3}));
  EXPECT_EQ(form.Products().SchemaName(), QStringLiteral("nwm_products_allfields"));
  EXPECT_EQ(form.ContractColumns().first(), QStringLiteral("prtypeid"));
  EXPECT_TRUE(form.ContractColumns().contains(QStringLiteral("pnumber")));

  TCVBRecordFilterBar& bar = form.FilterBar();
  TContractStateFilter& states = form.States();
  TContractPersonFilter& person = form.Person();
  TCVBPeriodPresetFilter& period = form.Period();
  const auto lookup = [&](const char* AField, qint64 AID) {
    TCVBRecordFilter& filter = bar.Filter(bar.IndexOf(QLatin1String(AField)));
    filter.Active = true;
    filter.LookupID = AID;
  };
  // Checks exactly the given states and sets the mode; an empty list unticks all.
  const auto tickStates = [&](QList<qint64> AIDs, TContractStateFilter::TMode AMode) {
    for (TContractStateFilter::TState& state : states.States) state.Checked = AIDs.contains(state.ID);
    states.Mode = AMode;
  };
  // Leaves only the start date as the field a period applies to.
  const auto startOnly = [&] {
    for (TCVBPeriodPresetFilter::TField& field : period.Fields) field.Checked = field.Name == u"startdate";
  };
  struct TCase {
    const char* Name;
    std::function<void()> Set;
    QList<qint64> Expected;
  };
  // States now: only K1 is aktiv now. In the history: only K2 has an aktiv row. Now and in the
  // history: K1 has no history row, K2 is not aktiv now, so none.
  const TCase cases[] = {
      {"product line Leben", [&] { Tick(form, {Life}); }, {K1, K2}},
      {"state aktiv now", [&] { tickStates({Active}, TContractStateFilter::smCurrent); }, {K1}},
      {"state aktiv in the history", [&] { tickStates({Active}, TContractStateFilter::smHistory); }, {K2}},
      {"state aktiv now and in the history", [&] { tickStates({Active}, TContractStateFilter::smCurrentAndHistory); }, {}},
      {"state aktiv in the history of this year: none", [&] {
         // K2's aktiv row dates from 1 Jun 2024, outside this year (2025), so nothing answers.
         tickStates({Active}, TContractStateFilter::smHistory);
         period.Preset = TCVBPeriodPresetFilter::ppThisYear;
       }, {}},
      {"state aktiv in the history up to a date, open before it", [&] {
         // With every period field unticked the period bounds only the history date: 1 Jun 2024
         // lies before 1 Jul 2024, so K2 answers.
         tickStates({Active}, TContractStateFilter::smHistory);
         period.Fixed = false;
         period.VariableTo = EncodeDate(2024, 7, 1);
         for (TCVBPeriodPresetFilter::TField& field : period.Fields) field.Checked = false;
       }, {K2}},
      {"no state ticked: the contract without a listed state", [&] { tickStates({}, TContractStateFilter::smCurrent); }, {K3}},
      {"Ben alone", [&] { person.SelectedID = Id["Ben"]; }, {K2}},
      {"Anna and her structure", [&] {
         // With the structure, Anna's K1 and Ben's K2 answer, Ben sitting under Anna; Carl's K3
         // does not.
         person.SelectedID = Id["Anna"];
         person.WholeStructure = true;
       }, {K1, K2}},
      {"nobody selected, without the structure: none", [&] {
         // No person and no structure gives an empty list, not every contract.
         person.SelectedID = -1;
         person.WholeStructure = false;
       }, {}},
      {"society", [&] { lookup("societyid", Id["Gesellschaft"]); }, {K1}},
      {"customer", [&] { lookup("customerid", Id["Kunde"]); }, {K1}},
      {"insured person", [&] { lookup("insuredaddressid", Id["Kunde"]); }, {K3}},
      {"contract product Glas", [&] { form.TypedProducts().ChosenIDs = {Glass}; }, {K2}},
      {"start today (from its first second to its end)", [&] {
         // K1 starts at midnight on 2 Jan 2025 while now is 10:00; it still counts because today
         // runs from its first second to its end.
         startOnly();
         period.Preset = TCVBPeriodPresetFilter::ppToday;
       }, {K1}},
      {"start from 2 January, open to the future", [&] {
         // From 2 Jan open: K1 (2 Jan) and K3 (20 Jan) answer, K2 (1 Dec 2024) does not. Up to 1
         // Jan open: only K2.
         startOnly();
         period.Fixed = false;
         period.VariableFrom = EncodeDate(2025, 1, 2);
       }, {K1, K3}},
      {"start up to 1 January, open to the past", [&] {
         startOnly();
         period.Fixed = false;
         period.VariableTo = EncodeDate(2025, 1, 1);
       }, {K2}},
      {"<Alle>", [&] { period.Preset = TCVBPeriodPresetFilter::ppAll; }, {K1, K2, K3}},
      {"quick search K-3", [&] { form.Search().Text = QStringLiteral("K-3"); }, {K3}},
  };
  // ClearAllFilters before each case so every case runs its filter alone.
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    bar.ClearAllFilters();
    c.Set();
    form.ExecuteFilters();
    EXPECT_EQ(IDs(form.Products()), c.Expected);
  }
}

// Version 2 is written and read back; a version 1 block carries the switch (negated) first.
TEST_F(ContractsFormTest, StoredBlocksOfVersionsOneAndTwo) {
  TfrmPluginQVNWMProducts form;
  form.InitializeUIState();
  TContractStateFilter& states = form.States();
  for (TContractStateFilter::TState& state : states.States) state.Checked = state.ID == Cancelled;
  states.Mode = TContractStateFilter::smHistory;
  form.Person().SelectedID = Id["Ben"];
  form.Person().WholeStructure = true;
  form.TypedProducts().ChosenIDs = {Glass};
  // Settings are stored per user; the second form reads the same block back.
  TLocalSettings settings(db(), FUser->UserID());
  form.StoreFilters(settings);

  TfrmPluginQVNWMProducts read;
  read.InitializeUIState();
  ASSERT_TRUE(read.RestoreFilters(settings));
  EXPECT_EQ(read.States().CheckedIDs(), QList<qint64>{Cancelled});
  EXPECT_EQ(read.States().Mode, TContractStateFilter::smHistory);
  EXPECT_EQ(read.Person().SelectedID, Id["Ben"]);
  EXPECT_TRUE(read.Person().WholeStructure);
  EXPECT_EQ(read.TypedProducts().ChosenIDs, QList<qint64>{Glass});

  // Writes a raw block through AWrite and feeds it to the control's Restore with the given
  // version, so blocks of older layouts can be tested directly.
  const auto restore = [&](TCVBCustomFilterControl& AControl, const std::function<void(QDataStream&)>& AWrite, int AVersion) {
    QByteArray block;
    QDataStream out(&block, QIODevice::WriteOnly);
    AWrite(out);
    QDataStream in(block);
    return AControl.Restore(in, AVersion);
  };
  TCVBRecordFilterBar& bar = read.FilterBar();
  // The bar's switch filters for the state and person controls, which a version 1 block also sets.
  const int stateSwitch = bar.IndexOf(QStringLiteral("edtStatusFilter"));
  const int personSwitch = bar.IndexOf(QStringLiteral("edtVPFilter"));
  // Version 1 state block: the leading true is the switch, read negated, so the state switch ends
  // off; the checked list gives Active, and the mode comes out as current.
  ASSERT_TRUE(restore(read.States(), [&](QDataStream& AOut) { AOut << qint32(1) << true << true << false << false << QList<qint64>{Active}; }, 1));
  EXPECT_FALSE(bar.Filter(stateSwitch).Active);
  EXPECT_EQ(read.States().CheckedIDs(), QList<qint64>{Active});
  EXPECT_EQ(read.States().Mode, TContractStateFilter::smCurrent);
  // Here the leading false, negated, turns the person switch on; Carl is selected without his
  // structure.
  ASSERT_TRUE(restore(read.Person(), [&](QDataStream& AOut) { AOut << qint32(1) << false << false << Id["Carl"]; }, 1));
  EXPECT_TRUE(bar.Filter(personSwitch).Active);
  EXPECT_EQ(read.Person().SelectedID, Id["Carl"]);
  EXPECT_FALSE(read.Person().WholeStructure);
  // A block of version 3 is refused: Restore returns false.
  EXPECT_FALSE(restore(read.States(), [&](QDataStream& AOut) { AOut << qint32(3) << true; }, 3));
}

// Every selected contract in one save; the user's cancel in the progress leaves every contract as it was.
TEST_F(ContractsFormTest, AProductLineChangeIsSavedOrCancelledWhole) {
  TfrmPluginQVNWMProducts form;
  form.InitializeUIState();
  form.AfterShow(true);
  TQVRecordSet& contracts = form.Products();
  QList<int> rows;
  for (int row = 0; row < contracts.RecordCount(); ++row)
    if (VarToInt64Def(contracts.Value(row, QStringLiteral("id")), 0) != K3) rows << row;
  // Every row but K3 is selected, so the change concerns K1 and K2.
  contracts.SetSelectedRecNos(rows);

  // The confirmation naming Kfz is answered No: nothing is changed and the call returns false.
  Messages->Expect(QStringLiteral("Kfz"), mrNo);
  EXPECT_FALSE(form.ChangeProductType(Car, QStringLiteral("Kfz")));
  EXPECT_EQ(Query(QStringLiteral("nwm_products"), QStringLiteral("prtypeid"), K1), QString::number(Life));

  // Cancelled in the progress after the first row: nothing is stored, the rows show what is stored.
  auto progress = std::make_unique<TRecordingProgressService>();
  TRecordingProgressService& recording = *progress;
  FMain->SetProgress(std::move(progress));
  // The progress service cancels at its first update; the progress must still be opened and
  // closed, no pending change stays in the rows, and database and rows both keep Leben.
  recording.CancelAtUpdate(1);
  Messages->Expect(QStringLiteral("Kfz"), mrYes);
  EXPECT_FALSE(form.ChangeProductType(Car, QStringLiteral("Kfz")));
  EXPECT_EQ(recording.Calls().first(), QStringLiteral("open Umteilung wird ausgeführt"));
  EXPECT_EQ(recording.Calls().last(), QStringLiteral("close"));
  EXPECT_FALSE(contracts.HasPendingChanges());
  for (qint64 contract : {K1, K2}) {
    EXPECT_EQ(Query(QStringLiteral("nwm_products"), QStringLiteral("prtypeid"), contract), QString::number(Life));
    ASSERT_TRUE(contracts.Locate(QStringLiteral("id"), contract));
    EXPECT_EQ(VarToInt64Def(contracts.Value(QStringLiteral("prtypeid")), -1), Life);
  }

  // With the cancel point set to 0 the run goes through; the selection is set again first.
  recording.CancelAtUpdate(0);
  contracts.SetSelectedRecNos(rows);
  Messages->Expect(QStringLiteral("Kfz"), mrYes);
  EXPECT_TRUE(form.ChangeProductType(Car, QStringLiteral("Kfz")));
  // K3 was Kfz from the start, so after the change all three contracts read Kfz.
  for (qint64 contract : {K1, K2, K3}) EXPECT_EQ(Query(QStringLiteral("nwm_products"), QStringLiteral("prtypeid"), contract), QString::number(Car));
}

// "Liste drucken" prints the contracts the form lists (the template's own query would read every one),
// read as the list reads them, without moving the list's current contract.
TEST_F(ContractsFormTest, TheListPrintsTheListedContracts) {
  Grant({115, 3});  // the contract lists, and the contracts form the list prints
  FDm->CreateFieldSettings();
  TfrmPluginQVNWMProducts form;
  form.InitializeUIState();
  form.AfterShow(true);
  EXPECT_EQ(form.ListReport().TemplateSourceIdentifier, QStringLiteral("0"));  // the lists of every branch
  Tick(form, {Life});
  form.ExecuteFilters();
  TQVRecordSet& contracts = form.Products();
  ASSERT_EQ(IDs(contracts), (QList<qint64>{K1, K2}));
  // The current row is set before printing; the check below proves the print leaves it there.
  contracts.SetRecNo(1);
  // The helper imports the example templates if the button has none, prints to a CSV file and
  // returns the first column of each data row.
  QStringList printed = PrintedContractNumbers(db(), form.ListReport());
  // Sorted, since only the set of printed contracts is compared here, not their order.
  printed.sort();
  EXPECT_EQ(printed, (QStringList{"K-1", "K-2"}));
  EXPECT_EQ(contracts.RecNo(), 1);
}

// The booking tabs by right, in installations that calculate; none: no booking panel.
TEST_F(ContractsFormTest, TheBookingTabsFollowTheRights) {
  // Calculations installed but no rights yet: the first form shows no booking panel.
  SetInstallationPluginModes({nwmFinanceCalculations, nwmPersons});
  const auto pages = [](const TfrmPluginQVNWMProducts& AForm) {
    QString shown;
    // One character per booking page 0 to 2, '1' where shown; "010" means only the middle page.
    for (int page = 0; page < 3; ++page) shown += AForm.BookingPageVisible(TfrmPluginQVNWMProducts::TBookingPage(page)) ? u'1' : u'0';
    return shown;
  };
  {
    TfrmPluginQVNWMProducts form;
    form.InitializeUIState();
    EXPECT_FALSE(form.AccountsEnabled());
    EXPECT_EQ(pages(form), QStringLiteral("000"));
  }
  // Right 106 alone shows only the middle page, and that page is the current one.
  Grant({106});
  {
    TfrmPluginQVNWMProducts form;
    form.InitializeUIState();
    EXPECT_TRUE(form.AccountsEnabled());
    EXPECT_EQ(pages(form), QStringLiteral("010"));
    EXPECT_EQ(form.BookingPage(), TfrmPluginQVNWMProducts::bpBruttoPayments);
  }
  // Further rights do not help once the installation has no calculations: accounts stay off.
  Grant({105, 107});
  SetInstallationPluginModes({nwmPersons});
  TfrmPluginQVNWMProducts form;
  form.InitializeUIState();
  EXPECT_FALSE(form.AccountsEnabled()) << "no calculations installed";
}

TEST_F(ContractsFormTest, ContractAccountBookingsAndTheirPasses) {
  SetInstallationPluginModes({nwmFinanceCalculations, nwmPersons});
  Grant({105, 106, 107, 112});
  const qint64 type = Insert(QStringLiteral("nwm_payrecordtype"), {{QStringLiteral("descr"), QStringLiteral("Einzahlung")}, {QStringLiteral("usermode"), 1}});
  // Every pass starts in state 1, the value the test later reads back to see whether the pass was
  // deleted.
  const auto pass = [&](TDateTime ATo) {
    return Insert(QStringLiteral("nwm_calcpasses"),
                  {{QStringLiteral("calcmodule"), QStringLiteral("Lauf")}, {QStringLiteral("calcpassstateid"), 1}, {QStringLiteral("calctodate"), ATo},
                   // The run's module is not loaded here: its pass keeps its (empty) undo.
                   {QStringLiteral("undodata"), QStringLiteral("[]")}});
  };
  // The latest pass ends on 31 Dec 2024, which makes it the last calculated day.
  const qint64 older = pass(EncodeDate(2024, 11, 30));
  const qint64 latest = pass(EncodeDate(2024, 12, 31));
  const auto booking = [&](double AAmount, TDateTime ADate, const QVariant& APass, qint64 AExecute) {
    return Insert(QStringLiteral("nwm_productaccountrecords"), {{QStringLiteral("productid"), K1},
                                                                {QStringLiteral("payrecordtypeid"), type},
                                                                {QStringLiteral("amount"), AAmount},
                                                                {QStringLiteral("valdate"), ADate},
                                                                {QStringLiteral("executeid"), AExecute},
                                                                {QStringLiteral("calcpassid"), APass}});
  };
  // Entered by hand: the row's own id as execute id, as the form writes it.
  const auto byHand = [&](qint64 AID) {
    TClientSQL mark(db(), QStringLiteral("nwm_productaccountrecords"), csaUpdate);
    mark.AddField(QStringLiteral("executeid"), AID);
    mark.Filters().AddFilter(QStringLiteral("id"), AID);
    mark.Execute();
    return AID;
  };
  // Two hand entries (execute id equal to their own id), one in each pass; a run booking with the
  // pass as execute id; and a commission with -1, all in the latest pass except inOlder.
  const qint64 inOlder = byHand(booking(10, EncodeDate(2024, 11, 15), older, -1));
  const qint64 inLatest = byHand(booking(20, EncodeDate(2024, 12, 15), latest, -1));
  const qint64 byRun = booking(30, EncodeDate(2024, 12, 20), latest, latest);
  // A received commission: the commission item books with execute id -1.
  const qint64 commission = booking(40, EncodeDate(2024, 12, 18), latest, -1);
  // A row of another table in the latest pass, to show that deleting the pass takes its other rows
  // too.
  const qint64 otherOfLatest = Insert(QStringLiteral("nwm_accountrecords"), {{QStringLiteral("adressid"), Id["Anna"]},
                                                                             {QStringLiteral("productid"), K1},
                                                                             {QStringLiteral("amount"), 2.0},
                                                                             {QStringLiteral("calcpassid"), latest}});

  TfrmPluginQVNWMProducts form;
  form.InitializeUIState();
  ASSERT_TRUE(form.AccountsEnabled());
  form.AfterShow(true);
  // The contract account lists the bookings of the current contract, so K1 is made current first.
  ASSERT_TRUE(form.Products().Locate(QStringLiteral("id"), K1));
  form.SetBookingPage(TfrmPluginQVNWMProducts::bpContractPayments);
  TQVRecordSet& account = form.ContractAccount();
  // All four bookings of K1, whatever the pass or execute id.
  ASSERT_EQ(IDs(account), (QList<qint64>{inOlder, inLatest, byRun, commission}));
  EXPECT_TRUE(form.AccountRecords().ReadOnly());
  EXPECT_TRUE(form.BruttoRecords().ReadOnly());

  // A settled booking is not changed; a booking of the run is not deleted.
  ASSERT_TRUE(account.Locate(QStringLiteral("id"), inLatest));
  // inLatest belongs to a calculated period, so even starting an edit throws.
  EXPECT_THROW(account.Edit(), EQVUserMessageException);
  // Neither a booking of the run nor a received commission is a hand entry: "Buchung löschen" is off
  // and a delete is refused with the reason, the pass and its rows stay.
  for (const qint64 id : {byRun, commission}) {
    ASSERT_TRUE(account.Locate(QStringLiteral("id"), id));
    EXPECT_FALSE(form.CanDeleteBooking()) << id;
    EXPECT_FALSE(form.IsManualBooking(account.RecNo())) << id;
    try {
      account.Delete();
      ADD_FAILURE() << "deleted " << id;
    } catch (const EQVUserMessageException& AError) {
      EXPECT_TRUE(AError.Message().contains(QStringLiteral("nachfolgende Berechnungen"))) << AError.Message().toStdString();
    }
  }
  // After the refused deletes the latest pass is still in state 1 and its other row still holds 2.
  EXPECT_EQ(Query(QStringLiteral("nwm_calcpasses"), QStringLiteral("calcpassstateid"), latest), QStringLiteral("1"));
  EXPECT_EQ(Query(QStringLiteral("nwm_accountrecords"), QStringLiteral("amount"), otherOfLatest), QStringLiteral("2"));

  // A booking dated on the last calculated day is refused at its value date.
  account.Append();
  account.SetValue(QStringLiteral("payrecordtypeid"), type);
  account.SetValue(QStringLiteral("amount"), 5.0);
  // 31 Dec 2024 is the last calculated day, so the post is refused; the error points at valdate
  // and gives the date in the German format set in SetUp.
  account.SetValue(QStringLiteral("valdate"), EncodeDate(2024, 12, 31));
  try {
    account.Post();
    ADD_FAILURE() << "posted";
  } catch (const ERecordCheckError& AError) {
    EXPECT_TRUE(AError.Message().contains(QStringLiteral("31.12.2024"))) << AError.Message().toStdString();
    EXPECT_EQ(AError.FieldIndex(), account.IndexOfField(QStringLiteral("valdate")));
  }
  // Cancel drops the appended row that failed to post.
  account.Cancel();

  // The older pass is not the latest: its booking stays, and the user is told why.
  ASSERT_TRUE(account.Locate(QStringLiteral("id"), inOlder));
  try {
    account.Delete();
    ADD_FAILURE() << "deleted";
  } catch (const EQVUserMessageException& AError) {
    EXPECT_TRUE(AError.Message().contains(QStringLiteral("nachfolgende Berechnungen"))) << AError.Message().toStdString();
  }
  EXPECT_EQ(Query(QStringLiteral("nwm_productaccountrecords"), QStringLiteral("amount"), inOlder), QStringLiteral("10"));

  // The latest pass goes with the booking: its other bookings too, and the pass is marked deleted.
  ASSERT_TRUE(account.Locate(QStringLiteral("id"), inLatest));
  ASSERT_TRUE(form.CanDeleteBooking());
  account.Delete();
  EXPECT_EQ(Query(QStringLiteral("nwm_productaccountrecords"), QStringLiteral("amount"), inLatest), QStringLiteral("<none>"));
  EXPECT_EQ(Query(QStringLiteral("nwm_accountrecords"), QStringLiteral("amount"), otherOfLatest), QStringLiteral("<none>"));
  EXPECT_NE(Query(QStringLiteral("nwm_calcpasses"), QStringLiteral("calcpassstateid"), latest), QStringLiteral("1"));
  EXPECT_EQ(IDs(account), (QList<qint64>{inOlder}));

  // A booking after the last calculated day goes through the engine at once, in the work state (no gross
  // module here: no pass); without pass it is deleted alone.
  auto progress = std::make_unique<TRecordingProgressService>();
  TRecordingProgressService& recording = *progress;
  FMain->SetProgress(std::move(progress));
  account.Append();
  account.SetValue(QStringLiteral("payrecordtypeid"), type);
  account.SetValue(QStringLiteral("amount"), 50.0);
  account.SetValue(QStringLiteral("descr"), QStringLiteral("Zuzahlung"));
  account.SetValue(QStringLiteral("valdate"), EncodeDate(2025, 1, 2));
  account.Post();
  ASSERT_EQ(account.RecordCount(), 2);
  EXPECT_EQ(recording.Calls(), (QStringList{"open Buchung wird berechnet", "close"}));
  ASSERT_TRUE(account.Locate(QStringLiteral("descr"), QStringLiteral("Zuzahlung")));
  const qint64 added = VarToInt64Def(account.Value(QStringLiteral("id")), -1);
  EXPECT_EQ(Query(QStringLiteral("nwm_productaccountrecords"), QStringLiteral("amount"), added), QStringLiteral("50"));
  EXPECT_TRUE(form.IsManualBooking(account.RecNo()));
  // DeleteBooking asks for confirmation; the scripted Yes lets the hand entry, which has no pass,
  // go alone.
  Messages->Expect(QString(), mrYes);
  form.DeleteBooking();
  EXPECT_EQ(Query(QStringLiteral("nwm_productaccountrecords"), QStringLiteral("amount"), added), QStringLiteral("<none>"));
  EXPECT_EQ(IDs(account), (QList<qint64>{inOlder}));

  // The engine refuses a booking of an unknown type: the row is taken out again and the user told why.
  account.Append();
  account.SetValue(QStringLiteral("payrecordtypeid"), 987654);
  account.SetValue(QStringLiteral("amount"), 7.0);
  account.SetValue(QStringLiteral("valdate"), EncodeDate(2025, 1, 2));
  try {
    account.Post();
    ADD_FAILURE() << "posted";
  } catch (const EQVUserMessageException& AError) {
    EXPECT_TRUE(AError.Message().startsWith(QStringLiteral("Beim Berechnen ist ein Fehler aufgetreten"))) << AError.Message().toStdString();
  }
  TClientSQL rows(db(), QStringLiteral("nwm_productaccountrecords"), csaSelect);
  rows.AddField(QStringLiteral("id"));
  rows.Filters().AddFilter(QStringLiteral("productid"), K1);
  EXPECT_EQ(rows.Execute(), 1);
  EXPECT_EQ(IDs(account), (QList<qint64>{inOlder}));
}

// "Kunde zuordnen...": the address module's selection dialog, started at the contract's customer; the
// address chosen is stored as the customer, a cancel changes nothing.
TEST_F(ContractsFormTest, ACustomerChosenInTheSelectionDialog) {
  // The fake search replaces the address module's selection dialog and records how the form opened
  // it.
  auto search = std::make_unique<TFakeRecordSearch>();
  TFakeRecordSearch& dialog = *search;
  FMain->SetRecordSearch(std::move(search));
  TfrmPluginQVNWMProducts form;
  form.InitializeUIState();
  form.AfterShow(true);
  ASSERT_TRUE(form.Products().Locate(QStringLiteral("id"), K1));
  // With no answer set the fake ends as a cancel: SelectCustomer returns false, but the title,
  // text, dialog id and start address are recorded, and K1 keeps Kunde.
  EXPECT_FALSE(form.SelectCustomer()) << "cancelled";
  EXPECT_EQ(dialog.Title, QStringLiteral("Kunde"));
  EXPECT_EQ(dialog.Text, QStringLiteral("Kunde für Police"));
  EXPECT_EQ(dialog.Dialog, TfrmPluginQVNWMProducts::CustomerDialogIdentifier);
  EXPECT_EQ(dialog.StartedAt, Id["Kunde"]);
  EXPECT_EQ(Query(QStringLiteral("nwm_products"), QStringLiteral("customerid"), K1), QString::number(Id["Kunde"]));
  // Once an answer is set, the chosen address is written as K1's customer.
  dialog.Answer = Id["Carl"];
  EXPECT_TRUE(form.SelectCustomer());
  EXPECT_EQ(Query(QStringLiteral("nwm_products"), QStringLiteral("customerid"), K1), QString::number(Id["Carl"]));
}

}  // namespace
