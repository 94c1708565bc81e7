// The claims overview without a screen: the period over the claims' dates (a week across a year end, one
// end open, "<Alle>", no field ticked), each task status, the check lists and the claim-number search,
// the bold cells, the stored filter states and "Police öffnen".
#include "plugins/src/persons-ui/_frmPluginNWMContractDetailOverview.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "plugins/persons/NWMCalculationsFixture.h"

#include "host/framework/LocalSettings.h"
#include "host/rtl/Variant.h"

namespace {

// Six claims are placed around a fixed Thursday, 2 January 2025, so each date filter keeps or
// drops each claim by a day or by the time of day; every id stays -1 until SetUp inserts it.
class ClaimsOverviewTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    FMainDm = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    // The week presets count from this day: Monday 30 December 2024 to Sunday 5 January 2025,
    // which spans the year end.
    HostClock::setFixed(EncodeDateTime(2025, 1, 2, 10, 0, 0, 0));  // a Thursday
    Theft = Insert(QStringLiteral("nwm_claimtypes"), {{QStringLiteral("descr"), QStringLiteral("Diebstahl")}});
    Fire = Insert(QStringLiteral("nwm_claimtypes"), {{QStringLiteral("descr"), QStringLiteral("Feuer")}});
    const qint64 contract = Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-1")}});
    // MinDateTime marks "no date"; Claim leaves such fields out of the row, so they stay empty in
    // the table.
    const TDateTime none = MinDateTime;
    C1 = Claim("S-1", contract, Theft, EncodeDate(2024, 12, 31), none, none, none);
    // The report at 23:00 on Sunday 5 January checks that the week runs to the end of its last
    // day, not to its midnight start.
    C2 = Claim("S-2", 0, Fire, EncodeDate(2025, 1, 2), EncodeDateTime(2025, 1, 5, 23, 0, 0, 0), none, none);
    C3 = Claim("S-3", 0, Fire, EncodeDate(2025, 1, 6), none, none, none);
    // C4 is the only claim with a finish date, so it is the only closed one.
    C4 = Claim("S-4", 0, Theft, EncodeDate(2024, 12, 29), none, EncodeDate(2024, 12, 1), none);
    // C5 has no damage date; the open-since filter counts it as the earliest damage.
    C5 = Claim("X-5", 0, Theft, none, none, none, EncodeDate(2025, 1, 10));
    C6 = Claim("X-6", 0, Fire, EncodeDate(2024, 11, 1), none, none, EncodeDate(2025, 2, 20));
  }
  void TearDown() override {
    FMainDm.reset();
    NWMCalculationsFixture::TearDown();
  }
  // Only C1 gets a contract, since a contract id of 0 or less is left out; the dates go in only
  // when they are later than MinDateTime.
  qint64 Claim(const char* ANumber, qint64 AContract, qint64 AType, TDateTime ADamage, TDateTime AReport, TDateTime AFinish, TDateTime ADue) {
    QVariantMap values{{QStringLiteral("claimno"), QLatin1String(ANumber)}, {QStringLiteral("claimtypeid"), AType}};
    if (AContract > 0) values.insert(QStringLiteral("contractid"), AContract);
    const std::pair<const char*, TDateTime> dates[] = {{"demagedate", ADamage}, {"reportdate", AReport}, {"finishdate", AFinish}, {"duedate", ADue}};
    for (const auto& [field, date] : dates)
      if (date > MinDateTime) values.insert(QLatin1String(field), date);
    return Insert(QStringLiteral("nwm_claims"), values);
  }
  // The ids are sorted so that comparisons do not depend on the grid's order; a row without a
  // readable id gives -1.
  static QList<qint64> IDs(TfrmPluginNWMContractDetailOverview& AForm) {
    QList<qint64> ids;
    TQVRecordSet& claims = AForm.Claims();
    for (int row = 0; row < claims.RecordCount(); ++row) ids << VarToInt64Def(claims.Value(row, QStringLiteral("id")), -1);
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::unique_ptr<TdmPluginQVNWMMain> FMainDm;
  qint64 Theft = -1, Fire = -1, C1 = -1, C2 = -1, C3 = -1, C4 = -1, C5 = -1, C6 = -1;
};

TEST_F(ClaimsOverviewTest, EachFilterAloneAsExactClaims) {
  TfrmPluginNWMContractDetailOverview form;
  form.SetLanguage(QStringLiteral("de"));
  form.InitializeUIState();
  // Right after InitializeUIState no filter narrows the list, so all six claims appear.
  const QList<qint64> all{C1, C2, C3, C4, C5, C6};
  form.ExecuteFilters();
  EXPECT_EQ(IDs(form), all);

  struct TCase {
    const char* Name;
    std::function<void()> Set;
    QList<qint64> Expected;
  };
  TCVBPeriodPresetFilter& period = form.Period();
  TClaimStatusFilter& status = form.Status();
  const TCase cases[] = {
      {"this week across the year end (Monday 30 December to Sunday 5 January, to its end)",
       [&] { period.Preset = TCVBPeriodPresetFilter::ppThisWeek; }, {C1, C2}},
      {"from 5 January, open to the future", [&] {
         // With an open end, 5 January keeps C2 (report 5 January 23:00), C3 (6 January), C5 (due
         // 10 January) and C6 (due 20 February); C1 and C4 have only earlier dates.
         period.Fixed = false;
         period.VariableFrom = EncodeDate(2025, 1, 5);
       }, {C2, C3, C5, C6}},
      {"<Alle> with every field ticked", [&] { period.Preset = TCVBPeriodPresetFilter::ppAll; }, all},
      {"a week with no field ticked", [&] {
         // With no date field ticked the period limits nothing, so all six claims stay even though
         // a week is chosen.
         period.Preset = TCVBPeriodPresetFilter::ppThisWeek;
         for (TCVBPeriodPresetFilter::TField& field : period.Fields) field.Checked = false;
       }, all},
      {"closed only", [&] { status.Choice = TClaimStatusFilter::csClosed; }, {C4}},
      // Open and damaged 30 days back or more; a claim without damage date counts as the earliest.
      {"open since 30 days", [&] {
         // 30 days back from 2 January is 3 December: C6 (damaged 1 November) and C5 (no damage
         // date) qualify; C1, C2 and C3 are too recent, and C4 is closed.
         status.Choice = TClaimStatusFilter::csOpenSince;
         status.OpenSinceDays = 30;
       }, {C5, C6}},
      {"task due within 10 days", [&] {
         // 2 January plus 10 days is 12 January, which keeps C5 (due 10 January); C6, due 20
         // February, comes in only with 60 days, whose limit is 3 March.
         status.Choice = TClaimStatusFilter::csDueIn;
         status.DueInDays = 10;
       }, {C5}},
      {"task due within 60 days", [&] {
         status.Choice = TClaimStatusFilter::csDueIn;
         status.DueInDays = 60;
       }, {C5, C6}},
      {"claim type Feuer", [&] {
         // The check list is found by its field name, activated, and given only Fire's id; the
         // fire claims are C2, C3 and C6.
         TCVBRecordFilter& types = form.FilterBar().Filter(form.CheckListIndex(QStringLiteral("claimtypeid")));
         types.Active = true;
         types.Checked = {Fire};
       }, {C2, C3, C6}},
      {"claim number S-", [&] { form.Search().Text = QStringLiteral("S-"); }, {C1, C2, C3, C4}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from cleared filters, so only its own filter acts; the date fields are then
    // ticked before c.Set, so a case can still untick them.
    form.FilterBar().ClearAllFilters();
    // The claims' own dates (the creation date is every claim's today).
    for (TCVBPeriodPresetFilter::TField& field : period.Fields)
      field.Checked = QStringList{"demagedate", "reportdate", "finishdate", "duedate"}.contains(field.Name);
    c.Set();
    form.ExecuteFilters();
    EXPECT_EQ(IDs(form), c.Expected);
  }
  // None of the claims: closed and open at once is no status; a claim type nobody has.
  form.FilterBar().ClearAllFilters();
  // Every fire claim is open and only C4, a theft, is closed, so the two filters together leave
  // nothing.
  TCVBRecordFilter& types = form.FilterBar().Filter(form.CheckListIndex(QStringLiteral("claimtypeid")));
  types.Active = true;
  types.Checked = {Fire};
  status.Choice = TClaimStatusFilter::csClosed;
  form.ExecuteFilters();
  EXPECT_TRUE(IDs(form).isEmpty());
}

TEST_F(ClaimsOverviewTest, BoldCellsStoredStatesAndTheContractButton) {
  // The states are stored per user in the test database and read back by a second form.
  TLocalSettings settings(db(), FUser->UserID());
  {
    // This form is destroyed before the restore, so the restored values can only come from the
    // settings.
    TfrmPluginNWMContractDetailOverview form;
    form.InitializeUIState();
    // Each check-list item has the form "id=description".
    EXPECT_EQ(form.FilterBar().Filter(form.CheckListIndex(QStringLiteral("claimtypeid"))).Items,
              (QStringList{QStringLiteral("%1=Diebstahl").arg(Theft), QStringLiteral("%1=Feuer").arg(Fire)}));
    form.Period().Fixed = false;
    // Up to 30 December, open since 30 days keeps C6 (damaged 1 November); C5 is open, but its
    // only date, due 10 January, lies after the end.
    form.Period().VariableTo = EncodeDate(2024, 12, 30);  // open at the start
    form.Status().Choice = TClaimStatusFilter::csOpenSince;
    form.Status().OpenSinceDays = 30;
    // The due-in days are set although open-since is the choice, to check that they are stored as
    // well.
    form.Status().DueInDays = 7;
    form.ExecuteFilters();
    ASSERT_EQ(IDs(form), (QList<qint64>{C6})) << "open since 30 days, a date up to 30 December (a claim without dates lies in no period)";
    TQVRecordSet& claims = form.Claims();
    const int damage = claims.IndexOfField(QStringLiteral("demagedate"));
    // IsInOverallPeriod is asked for the located record, C6, field by field; a cell counts only
    // when it holds a date inside the period.
    ASSERT_TRUE(claims.Locate(QStringLiteral("id"), C6));
    EXPECT_TRUE(form.IsInOverallPeriod(claims.RecNo(), damage)) << "1 November, before the open start's end";
    EXPECT_FALSE(form.IsInOverallPeriod(claims.RecNo(), claims.IndexOfField(QStringLiteral("duedate")))) << "20 February, after the end";
    EXPECT_FALSE(form.IsInOverallPeriod(claims.RecNo(), claims.IndexOfField(QStringLiteral("claimno"))));
    EXPECT_FALSE(form.IsInOverallPeriod(claims.RecNo(), claims.IndexOfField(QStringLiteral("reportdate")))) << "no date: not bold";
    // The current record is C6, which has no contract.
    EXPECT_FALSE(form.CanOpenContract()) << "no contract";
    form.StoreFilters(settings);
  }
  TfrmPluginNWMContractDetailOverview restored;
  restored.InitializeUIState();
  ASSERT_TRUE(restored.RestoreFilters(settings));
  EXPECT_FALSE(restored.Period().Fixed);
  EXPECT_EQ(restored.Period().VariableTo, EncodeDate(2024, 12, 30));
  EXPECT_EQ(restored.Status().Choice, TClaimStatusFilter::csOpenSince);
  EXPECT_EQ(restored.Status().OpenSinceDays, 30);
  EXPECT_EQ(restored.Status().DueInDays, 7);
  restored.ExecuteFilters();
  EXPECT_EQ(IDs(restored), (QList<qint64>{C6}));

  // Clearing: every status, "Fixer Zeitraum" with "<Alle>".
  restored.FilterBar().ClearAllFilters();
  EXPECT_EQ(restored.Status().Choice, TClaimStatusFilter::csAll);
  EXPECT_TRUE(restored.Period().Fixed);
  EXPECT_EQ(restored.Period().Preset, TCVBPeriodPresetFilter::ppAll);
  EXPECT_EQ(IDs(restored).size(), 6);
  ASSERT_TRUE(restored.Claims().Locate(QStringLiteral("id"), C1));
  // C1 is the only claim with a contract, so the button is enabled for it and not for C3.
  EXPECT_TRUE(restored.CanOpenContract());
  ASSERT_TRUE(restored.Claims().Locate(QStringLiteral("id"), C3));
  EXPECT_FALSE(restored.CanOpenContract());
}

}  // namespace
