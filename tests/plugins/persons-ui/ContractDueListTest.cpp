// The contract due list without a screen: each expiry criterion alone as exact contracts (a quit contract
// and one with the open-end stop date never expire), the main settlement across a year end as a table of
// cases, none ticked (closed), the cancellation criterion on a schema without its fields, the list's schema
// and columns from the product types ticked, the sales partner with and without his downline, and the
// stored states.
#include "plugins/src/persons-ui/_frmPluginContractDueList.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "plugins/persons/NWMCalculationsFixture.h"

#include "host/framework/LocalSettings.h"
#include "host/rtl/Variant.h"

namespace {

// Short form of EncodeDate for the many dates below.
TDateTime D(int AYear, int AMonth, int ADay) { return EncodeDate(AYear, AMonth, ADay); }

class ContractDueListTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    FMainDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    // The clock is fixed at 15 December 2024, so the defaults end at 20 December (due date, 5
    // days) and at 14 January (end date and main settlement, 30 days).
    HostClock::setFixed(EncodeDateTime(2024, 12, 15, 10, 0, 0, 0));
    // The schema and the record uid of each product type link it to the field settings categories
    // used in SchemaAndColumnsFromTheProductTypes.
    Life = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Leben")},
                                                       {QStringLiteral("dbschema"), QStringLiteral("insurance_productfields")},
                                                       {QStringLiteral("globalrecuid"), QStringLiteral("{LIFE}")}});
    Funds = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Fonds")},
                                                        {QStringLiteral("dbschema"), QStringLiteral("finance_productfields")},
                                                        {QStringLiteral("globalrecuid"), QStringLiteral("{FUNDS}")}});
    const qint64 partners = Insert(QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Berater")}});
    // The "Berater" assignment marks sales partners; each person below gets it.
    FMainDm->SetSellingPartnerAssignmentDBID(partners);
    for (const char* name : {"Anna", "Ben", "Carl"}) Person[QLatin1String(name)] = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QLatin1String(name)}});
    // bossid builds the downline Anna > Ben > Carl; Anna has no boss.
    const std::pair<const char*, const char*> bosses[] = {{"Anna", nullptr}, {"Ben", "Anna"}, {"Carl", "Ben"}};
    for (const auto& [name, boss] : bosses) {
      Insert(QStringLiteral("nwm_persons"), {{QStringLiteral("adressid"), Person[QLatin1String(name)]},
                                             {QStringLiteral("bossid"), boss ? QVariant(Person[QLatin1String(boss)]) : QVariant()},
                                             {QStringLiteral("ptypeid"), partners}});
      Insert(QStringLiteral("adr_addressassignments"), {{QStringLiteral("addressid"), Person[QLatin1String(name)]}, {QStringLiteral("assignmentid"), partners}});
    }
    // Due on 18 December, 3 days ahead, is inside the 5-day due window.
    Due = Contract("C-due", Life, "Anna", {{"duedate", D(2024, 12, 18)}});
    // Ending on 10 January, 26 days ahead, is inside the 30-day end window.
    Ending = Contract("C-end", Life, "Ben", {{"stopdate", D(2025, 1, 10)}});
    // The stop date is inside the window, but the quit date keeps the contract off the ending
    // list.
    Quit = Contract("C-quit", Life, "Ben", {{"stopdate", D(2025, 1, 5)}, {"quitdate", D(2024, 12, 1)}});
    // The ending case expects this stop date never to count as expiring.
    OpenEnd = Contract("C-open", Funds, "Carl", {{"stopdate", -657433.0}});
    January = Contract("C-jan", Funds, "Carl", {{"mainsettlementmonth", 1}, {"mainsettlementday", 10}});
    // A main settlement day already past in today's month still counts: 1 December is listed on 15
    // December.
    December = Contract("C-dec", Funds, "Anna", {{"mainsettlementmonth", 12}, {"mainsettlementday", 1}});
    // 20 January lies after the 30-day limit of 14 January; C-late and C-june are never expected,
    // so they need no variables.
    Contract("C-late", Life, "Anna", {{"mainsettlementmonth", 1}, {"mainsettlementday", 20}});
    Contract("C-june", Life, "Anna", {{"mainsettlementmonth", 6}, {"mainsettlementday", 1}, {"stopdate", D(2026, 1, 1)}});
  }
  void TearDown() override {
    FMainDm.reset();
    NWMCalculationsFixture::TearDown();
  }
  // Every contract has a type and an owner; a date or a settlement field is set only when passed
  // in.
  qint64 Contract(const char* ANumber, qint64 AType, const char* AOwner, const QList<std::pair<const char*, QVariant>>& AValues) {
    QVariantMap values{{QStringLiteral("pnumber"), QLatin1String(ANumber)}, {QStringLiteral("prtypeid"), AType},
                       {QStringLiteral("ownerid"), Person[QLatin1String(AOwner)]}};
    for (const auto& [field, value] : AValues) values.insert(QLatin1String(field), value);
    return Insert(QStringLiteral("nwm_products"), values);
  }
  static QList<qint64> IDs(TfrmPluginContractDueList& AForm) {
    QList<qint64> ids;
    const TQVRecordSet& contracts = AForm.Contracts();
    // A closed list gives no ids instead of reading rows.
    for (int row = 0; contracts.Active() && row < contracts.RecordCount(); ++row) ids << VarToInt64Def(contracts.Value(row, QStringLiteral("id")), -1);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  // Sets the four criteria at once, so each case ticks exactly the ones it names.
  static void Only(TDueListPeriodFilter& APeriod, bool ADue, bool AEnd, bool AMain, bool ACancellation = false) {
    APeriod.DueDate = ADue;
    APeriod.EndDate = AEnd;
    APeriod.MainSettlement = AMain;
    APeriod.CancellationRequired = ACancellation;
  }

  std::unique_ptr<TdmPluginQVNWMMain> FMainDm;
  QHash<QString, qint64> Person;
  qint64 Life = -1, Funds = -1, Due = -1, Ending = -1, Quit = -1, OpenEnd = -1, January = -1, December = -1;
};

TEST_F(ContractDueListTest, EachCriterionAloneAsExactContracts) {
  TfrmPluginContractDueList form;
  form.InitializeUIState();
  // The first show runs the query with the default criteria.
  form.AfterShow(true);
  EXPECT_EQ(IDs(form), (QList<qint64>{Due, Ending})) << "the defaults: due date (5 days) and end date (30 days)";
  EXPECT_EQ(form.RecordCountCaption(), QStringLiteral("2 Datensätze"));

  struct TCase {
    const char* Name;
    bool Due, End, Main, Cancellation;
    QList<qint64> Expected;
  };
  const TCase cases[] = {
      {"task due within 5 days", true, false, false, false, {Due}},
      {"ending within 30 days: not the quit one, not the open end", false, true, false, false, {Ending}},
      {"main settlement within 30 days of 15 December: December and January up to the 14th", false, false, true, false, {January, December}},
      {"pending cancellations: the list's schema has no such fields", false, false, false, true, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    Only(form.Period(), c.Due, c.End, c.Main, c.Cancellation);
    form.ExecuteFilters();
    EXPECT_TRUE(form.Contracts().Active());
    EXPECT_EQ(IDs(form), c.Expected);
  }
  // "Policen suchen" by number, under every criterion.
  auto& search = static_cast<TCVBQuickSearchFilter&>(*form.FilterBar().Filter(form.FilterBar().IndexOf(QStringLiteral("edtSearchContracts"))).Control);
  // With three criteria Due, Ending, January and December would be listed; the number search
  // leaves only C-end.
  Only(form.Period(), true, true, true);
  search.Text = QStringLiteral("C-end");
  form.ExecuteFilters();
  EXPECT_EQ(IDs(form), QList<qint64>{Ending});
  search.Text.clear();
  // Nothing ticked: the list is closed.
  Only(form.Period(), false, false, false);
  form.ExecuteFilters();
  EXPECT_FALSE(form.Contracts().Active());
  EXPECT_TRUE(form.RecordCountCaption().isEmpty());
  EXPECT_FALSE(form.HasFocusedContract());
}

// The main settlement: the months from today's to the limit's, in the limit's month up to its day.
TEST_F(ContractDueListTest, MainSettlementAcrossTheYearEnd) {
  QHash<QString, qint64> byDay;
  // Days 1, 14, 15, 28 and 31 of every month, including 31 November; the day is only compared as a
  // number and need not exist.
  for (int month = 1; month <= 12; ++month)
    for (int day : {1, 14, 15, 28, 31}) {
      const QString key = QStringLiteral("%1.%2").arg(day).arg(month);
      byDay[key] = Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), key}, {QStringLiteral("mainsettlementmonth"), month},
                                                            {QStringLiteral("mainsettlementday"), day}});
    }
  struct TCase {
    TDateTime Today;
    int Days;
    QStringList Listed;  // of the days above ("day.month")
  };
  // The limits are 14 January, 31 March, 14 February and 19 January: today's month counts whole,
  // the limit's month up to its day; for example, 20 November plus 60 days keeps January's 1st,
  // 14th and 15th.
  const TCase cases[] = {
      {D(2024, 12, 15), 30, {"1.12", "14.12", "15.12", "28.12", "31.12", "1.1", "14.1"}},
      {D(2025, 3, 1), 30, {"1.3", "14.3", "15.3", "28.3", "31.3"}},
      {D(2025, 1, 15), 30, {"1.1", "14.1", "15.1", "28.1", "31.1", "1.2", "14.2"}},
      {D(2024, 11, 20), 60, {"1.11", "14.11", "15.11", "28.11", "31.11", "1.12", "14.12", "15.12", "28.12", "31.12", "1.1", "14.1", "15.1"}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "today " << c.Today << ", days " << c.Days);
    // Noon, so the time of day does not move the date.
    HostClock::setFixed(c.Today + 0.5);
    TfrmPluginContractDueList form;
    Only(form.Period(), false, false, true);
    form.Period().MainSettlementDays = c.Days;
    form.ExecuteFilters();
    QStringList listed;
    for (int row = 0; row < form.Contracts().RecordCount(); ++row) {
      const QString number = form.Contracts().Value(row, QStringLiteral("pnumber")).toString();
      // The fixture's own contracts are skipped; only the numbers made above are compared.
      if (byDay.contains(number)) listed << number;
    }
    QStringList expected = c.Listed;
    listed.sort();
    expected.sort();
    EXPECT_EQ(listed, expected);
  }
}

TEST_F(ContractDueListTest, SchemaAndColumnsFromTheProductTypes) {
  FDm->CreateFieldSettings();
  TQVFieldCategories* life = FDm->GetFieldSettingsBySchema(QStringLiteral("insurance_productfields"));
  TQVFieldCategories* funds = FDm->GetFieldSettingsBySchema(QStringLiteral("finance_productfields"));
  ASSERT_TRUE(life && funds);
  life->AddCategory(QStringLiteral("Leben"), QStringLiteral("{LIFE}"), false).Groups = {{QStringLiteral("Vertrag"), {QStringLiteral("pnumber"), QStringLiteral("duedate")}}};
  funds->AddCategory(QStringLiteral("Fonds"), QStringLiteral("{FUNDS}"), false).Groups = {{QStringLiteral("Fonds"), {QStringLiteral("pnumber"), QStringLiteral("coastnet")}}};
  TfrmPluginContractDueList form;
  form.InitializeUIState();
  TCVBRecordFilter& types = form.FieldFilter(QStringLiteral("prtypeid"));
  // The items come in description order, not in insertion order: Fonds before Leben.
  EXPECT_EQ(types.Items, (QStringList{QStringLiteral("%1=Fonds").arg(Funds), QStringLiteral("%1=Leben").arg(Life)}));
  types.Active = true;

  // A single type opens its own schema, with the type column followed by its category's group
  // fields; C-quit is a Life contract but drops out under the default criteria.
  types.Checked = {Life};
  form.ExecuteFilters();
  EXPECT_EQ(form.Contracts().SchemaName(), QStringLiteral("insurance_productfields"));
  EXPECT_EQ(form.Columns(), (QStringList{"prtypeid", "pnumber", "duedate"}));
  EXPECT_EQ(form.ListReportIdentifier(), QStringLiteral("4011"));
  EXPECT_EQ(IDs(form), (QList<qint64>{Due, Ending}));

  // Mixed types fall back to the view of all fields; the columns join both categories in order,
  // and no list report applies.
  types.Checked = {Life, Funds};
  form.ExecuteFilters();
  EXPECT_EQ(form.Contracts().SchemaName(), QStringLiteral("nwm_products_allfields"));
  EXPECT_EQ(form.Columns(), (QStringList{"prtypeid", "pnumber", "duedate", "coastnet"}));
  EXPECT_TRUE(form.ListReportIdentifier().isEmpty());

  // No type ticked: the view with every field as columns.
  types.Active = false;
  form.ExecuteFilters();
  EXPECT_EQ(form.Contracts().SchemaName(), QStringLiteral("nwm_products_allfields"));
  EXPECT_GT(form.Columns().size(), 10);
}

TEST_F(ContractDueListTest, StructureLookUpsAndStoredStates) {
  TfrmPluginContractDueList form;
  form.InitializeUIState();
  form.AfterShow(true);
  Only(form.Period(), true, true, true);
  struct TCase {
    const char* Name;
    const char* Partner;
    bool Downline;
    QList<qint64> Expected;
  };
  const TCase cases[] = {
      {"Ben alone", "Ben", false, {Ending}},
      {"Ben and his downline", "Ben", true, {Ending, January}},
      {"Anna and everybody below", "Anna", true, {Due, Ending, January, December}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    form.Structure().SelectedID = Person[QLatin1String(c.Partner)];
    form.Structure().WholeStructure = c.Downline;
    form.ExecuteFilters();
    EXPECT_EQ(IDs(form), c.Expected);
  }
  // An id of -1 clears the partner selection, so only the society filter acts.
  form.Structure().SelectedID = -1;
  TCVBRecordFilter& society = form.FieldFilter(QStringLiteral("societyid"));
  society.Active = true;
  society.LookupID = Person[QStringLiteral("Anna")];
  form.ExecuteFilters();
  // No contract has a society.
  EXPECT_TRUE(IDs(form).isEmpty()) << "no contract of that society";

  TLocalSettings settings(db(), FUser->UserID());
  society.Active = false;
  form.Period().MainSettlementDays = 45;
  form.Structure().SelectedID = Person[QStringLiteral("Ben")];
  form.Structure().WholeStructure = true;
  form.StoreFilters(settings);
  // This form is not initialized first, so it checks that restoring works on its own.
  TfrmPluginContractDueList restored;
  ASSERT_TRUE(restored.RestoreFilters(settings));
  EXPECT_TRUE(restored.Period().MainSettlement);
  EXPECT_EQ(restored.Period().MainSettlementDays, 45);
  EXPECT_EQ(restored.Structure().SelectedID, Person[QStringLiteral("Ben")]);
  EXPECT_TRUE(restored.Structure().WholeStructure);
  // Clearing leaves only the due-date criterion ticked, although the first show also ticks the end
  // date.
  restored.FilterBar().ClearAllFilters();
  EXPECT_TRUE(restored.Period().DueDate);
  EXPECT_FALSE(restored.Period().EndDate);
  EXPECT_FALSE(restored.Period().MainSettlement);
}

}  // namespace
