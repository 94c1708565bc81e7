// The plain classes of the desktop forms: palette component classes, the filter bar, grid settings, the
// work state and the rights of form-manager entries.
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBRecordFilterBar.h"
#include "host/framework/FormDesignerPalette.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/GridSettings.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/PluginBasePanelComponent.h"
#include "host/framework/QVPluginFormManager.h"
#include "host/framework/WorkState.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TfsScript.h"

#include "TestDatabase.h"

#include <QSignalSpy>

namespace {

// A panel component that claims to edit record data and logs each save and cancel, so a test can
// see which calls reached it.
class Marker : public TPluginBasePanelComponent {
public:
  using TPluginBasePanelComponent::TPluginBasePanelComponent;
  bool EditsRecordSetData() override { return true; }
  void SaveData() override { Log << "save"; }
  void CancelChanges(bool AReload) override { Log << QStringLiteral("cancel %1").arg(AReload); }
  QStringList Log;
};

TEST(FormFramework, ScriptsUseAPanelComponentThroughItsScriptClass) {
  Marker marker;
  QSignalSpy changed(&marker, &TPluginBasePanelComponent::Changed);
  TfsScript script;
  // The marker is registered under the script class TPluginBasePanelComponent, so the script
  // reaches the overrides only through that class's methods.
  script.AddObject(QStringLiteral("Control"), &marker, QStringLiteral("TPluginBasePanelComponent"));
  script.Lines = QStringLiteral("begin\n  Control.SaveData;\n  Control.CancelChanges(True);\n"
                                "  if Control.Visible then Control.Visible := False;\nend.").split(u'\n');
  ASSERT_TRUE(script.Compile()) << script.ErrorMsg().toStdString();
  script.Execute();
  // The script's True reaches CancelChanges and is logged as 1.
  EXPECT_EQ(marker.Log, (QStringList{"save", "cancel 1"}));
  EXPECT_FALSE(marker.Visible());
  // Over the whole script, exactly one Changed signal is expected.
  EXPECT_EQ(changed.count(), 1);
}

TEST(FormFramework, ComponentClassesGoWithTheModuleThatRegisteredThem) {
  // The registries live only in this test; RemoveOwner on them later undoes what was registered
  // under &owner.
  THostRegistries registries;
  int owner = 0;
  TPluginComponentClasses::Register(&owner, QStringLiteral("Test Controls"),
                                    {{QStringLiteral("TMarker"), [](QObject* AOwner) { return new Marker(AOwner); }}});
  EXPECT_EQ(PaletteClasses(QStringLiteral("Test Controls")), QStringList{"TMarker"});
  QObject form;
  // The class is found by a name in another case, and the new component gets the form as its
  // parent.
  TPluginBasePanelComponent* component = TPluginComponentClasses::Create(QStringLiteral("tmarker"), &form);
  ASSERT_NE(component, nullptr);
  EXPECT_EQ(component->parent(), &form);
  EXPECT_TRUE(component->EditsRecordSetData());

  registries.RemoveOwner(&owner);  // the data module goes with its library
  EXPECT_TRUE(PaletteClasses(QStringLiteral("Test Controls")).isEmpty());
  EXPECT_TRUE(TPluginComponentClasses::ClassNames(QStringLiteral("Test Controls")).isEmpty());
  // Once the owner is removed, creating the class raises an Exception whose message names the
  // class.
  try {
    TPluginComponentClasses::Create(QStringLiteral("TMarker"));
    FAIL() << "created a class whose module is gone";
  } catch (const Exception& e) {
    EXPECT_TRUE(e.Message().contains("TMarker")) << e.Message().toStdString();
  }
}

// TWorkScope begins work and ends it when the block closes. A nested BeginWork raises the depth to
// 2, and EndWork brings it back to 1 while work goes on. WorkingChanged fires only when working
// starts (true) and stops (false), so two signals are expected. An EndWork with no work left
// raises.
TEST(FormFramework, WorkNestsAndIsToldOnceEachWay) {
  TWorkState& state = TWorkState::Instance();
  QSignalSpy spy(&state, &TWorkState::WorkingChanged);
  {
    TWorkScope outer;
    state.BeginWork();
    EXPECT_EQ(state.Depth(), 2);
    state.EndWork();
    EXPECT_TRUE(state.Working());
  }
  EXPECT_FALSE(state.Working());
  ASSERT_EQ(spy.count(), 2);
  EXPECT_TRUE(spy[0][0].toBool());
  EXPECT_FALSE(spy[1][0].toBool());
  EXPECT_THROW(state.EndWork(), Exception);
}

TEST(FormFramework, TheMainInterfaceAnswersTheRightOfAFormManagerEntry) {
  THostRegistries registries;
  THostMainInterface main;
  const TGUID module = TGUID::fromString(QStringLiteral("{0C1B8E55-3C43-4C1E-9F5D-2F6A8E9B7D10}"));
  TQVPluginFormManager manager(nullptr, module, {QStringLiteral("Modul"), QStringLiteral("Module")});
  TFormManagerEntry bookings;
  bookings.FormClass = QStringLiteral("TfrmBookings");
  bookings.Right = 101;
  manager.Add(bookings);
  TFormManagerEntry other;
  other.FormClass = QStringLiteral("TfrmOther");
  manager.Add(other);
  // The main interface is never handed the manager; it finds the entry by module GUID and form
  // class.
  EXPECT_EQ(main.FormManagerRight(module, QStringLiteral("TfrmBookings")), 101);
  // An entry without a Right set answers 0, and so does an unknown module.
  EXPECT_EQ(main.FormManagerRight(module, QStringLiteral("TfrmOther")), 0);
  EXPECT_EQ(main.FormManagerRight(TGUID::fromString(QStringLiteral("{11111111-1111-1111-1111-111111111111}")),
                                  QStringLiteral("TfrmBookings")),
            0);
}

class FilterBarTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral(":/nwm/catalogue/framework.json"), QStringLiteral("tests/host/framework/data/filters.json")};
  }
  void SetUp() override {
    DbTest::SetUp();
    // 1 anna (kind 1), 2 bernd_x (kind 2, owner 1), 3 carla (kind 3, owner 1), 4 100% (kind 2, no date)
    const struct {
      const char* Name;
      int Kind;
      QVariant Owner;
      QVariant Start;
    } rows[] = {{"anna", 1, {}, EncodeDate(2024, 1, 15)},
                {"bernd_x", 2, 1, EncodeDate(2024, 2, 29)},
                {"carla", 3, 1, EncodeDate(2024, 3, 1)},
                {"100%", 2, {}, {}}};
    for (const auto& row : rows) {
      TClientSQL sql(db(), QStringLiteral("nwm_filterrows"), csaInsert);
      sql.AddField(QStringLiteral("name"), QString::fromUtf8(row.Name));
      sql.AddField(QStringLiteral("kind"), row.Kind);
      sql.AddField(QStringLiteral("ownerid"), row.Owner);
      sql.AddField(QStringLiteral("startdate"), row.Start);
      sql.Execute();
    }
  }
  // Ids lists the id column in the record set's current row order.
  static QList<qint64> Ids(TQVCustomRecordSet& rs) {
    QList<qint64> ids;
    for (int r = 0; r < rs.RecordCount(); ++r) ids << rs.Value(r, QStringLiteral("id")).toLongLong();
    return ids;
  }
  // Make sets only the kind and the field; every value of the filter stays at its default until a
  // test sets it.
  static TCVBRecordFilter Make(TCVBRecordFilterKind AKind, const char* AField) {
    TCVBRecordFilter f;
    f.Kind = AKind;
    f.FieldName = QString::fromLatin1(AField);
    return f;
  }
};

TEST_F(FilterBarTest, EachKindOfFilterNarrowsTheRowsWhileSwitchedOn) {
  TQVRecordSet rs(db(), QStringLiteral("nwm_filterrows"));
  rs.AddOrder(QStringLiteral("id"));
  // The set's own filter (id <= 4) stays in force beside the bar's filters; every case below keeps
  // within rows 1 to 4.
  rs.Filters().AddFilter(QStringLiteral("id"), 4, qftLessEqual);  // the form's own condition stays
  TCVBRecordFilterBar bar(rs, QStringLiteral("TfrmTest"));
  // AddFilter returns the index used with Filter().
  const int kinds = bar.AddFilter(Make(rfkCheckList, "kind"));
  const int owner = bar.AddFilter(Make(rfkLookup, "ownerid"));
  const int period = bar.AddFilter(Make(rfkPeriod, "startdate"));
  const int text = bar.AddFilter(Make(rfkText, "name"));
  int before = 0;
  bar.BeforeRefreshRecordSet = [&](TCVBRecordFilterBar*) { ++before; };

  struct Case {
    const char* What;
    std::function<void()> Set;
    QList<qint64> Ids;
  };
  // Each case expects: kinds 2 and 3 give rows 2, 3 and 4; owner 1 gives rows 2 and 3; "from Feb
  // 1" keeps Feb 29 and Mar 1; Jan 1 to Feb 29 keeps both ends. "ERN" matches "bernd_x" in any
  // case. "_" and "%" are matched literally: "_" finds only "bernd_x", and "0%" finds only "100%".
  const Case cases[] = {
      {"check list", [&] { bar.Filter(kinds).Checked = {2, 3}; }, {2, 3, 4}},
      {"look-up", [&] { bar.Filter(owner).LookupID = 1; }, {2, 3}},
      {"period from", [&] { bar.Filter(period).From = EncodeDate(2024, 2, 1); }, {2, 3}},  // a row without date is before every date
      {"period both ends, whole days", [&] { bar.Filter(period).From = EncodeDate(2024, 1, 1), bar.Filter(period).To = EncodeDate(2024, 2, 29); }, {1, 2}},
      {"text, any case", [&] { bar.Filter(text).Text = QStringLiteral("ERN"); }, {2}},
      {"text, wildcards as plain characters", [&] { bar.Filter(text).Text = QStringLiteral("_"); }, {2}},
      {"text %", [&] { bar.Filter(text).Text = QStringLiteral("0%"); }, {4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Each case starts from cleared filters, sets one value while every filter is switched off,
    // and checks that nothing narrows. Only then are all filters switched on; the cleared ones
    // still narrow nothing.
    bar.ClearAllFilters();
    c.Set();
    bar.ExecuteFilters();
    EXPECT_EQ(Ids(rs), (QList<qint64>{1, 2, 3, 4})) << "a filter switched off narrows nothing";
    for (int i = 0; i < bar.Count(); ++i) bar.Filter(i).Active = true;
    bar.ExecuteFilters();
    EXPECT_EQ(Ids(rs), c.Ids);
  }
  EXPECT_GT(before, 0);
  // ClearAllFilters refreshes the rows itself; no ExecuteFilters is needed to get all four back.
  bar.ClearAllFilters();
  EXPECT_EQ(Ids(rs), (QList<qint64>{1, 2, 3, 4}));
}

TEST_F(FilterBarTest, StoredFiltersComeBackForTheSameUserAndForm) {
  TQVRecordSet rs(db(), QStringLiteral("nwm_filterrows"));
  rs.AddOrder(QStringLiteral("id"));
  TCVBRecordFilterBar bar(rs, QStringLiteral("TfrmTest"));
  bar.AddFilter(Make(rfkCheckList, "kind"));
  bar.AddFilter(Make(rfkText, "name"));
  bar.AddFilter(Make(rfkPeriod, "startdate"));
  bar.Filter(0).Active = true;
  bar.Filter(0).Checked = {1, 2};
  bar.Filter(1).Text = QStringLiteral("a");  // kept though switched off
  bar.Filter(2).Active = true;
  bar.Filter(2).To = EncodeDate(2024, 1, 31);
  TLocalSettings mine(db(), 1);
  // The filters are stored in the user's local settings under the form name given to the bar.
  bar.Store(mine);

  TQVRecordSet again(db(), QStringLiteral("nwm_filterrows"));
  again.AddOrder(QStringLiteral("id"));
  TCVBRecordFilterBar reopened(again, QStringLiteral("TfrmTest"));
  // Filters are restored by field, not by position, so the kind filter is now at index 1 and the
  // text filter at index 2.
  reopened.AddFilter(Make(rfkPeriod, "startdate"));  // another order of the same fields
  reopened.AddFilter(Make(rfkCheckList, "kind"));
  reopened.AddFilter(Make(rfkText, "name"));
  TLocalSettings someoneElse(db(), 2);
  // Another user's settings hold nothing for this form, so Restore answers false.
  EXPECT_FALSE(reopened.Restore(someoneElse));
  ASSERT_TRUE(reopened.Restore(mine));
  EXPECT_TRUE(reopened.Filter(1).Active);
  EXPECT_EQ(reopened.Filter(1).Checked, (QVariantList{1, 2}));
  EXPECT_EQ(reopened.Filter(2).Text, "a");
  EXPECT_FALSE(reopened.Filter(2).Active);
  reopened.ExecuteFilters();
  // Kinds 1 and 2 keep rows 1, 2 and 4. The end date Jan 31 drops row 2, and row 4, which has no
  // date, is left out too.
  EXPECT_EQ(Ids(again), (QList<qint64>{1}));

  // Something else stored under the key is not taken.
  mine.WriteString(QStringLiteral("FilterBar.TfrmTest"), QStringLiteral("Filters"), QStringLiteral("AAAAAg=="));
  // A value under the bar's key that is not a stored filter list makes Restore answer false.
  EXPECT_FALSE(reopened.Restore(mine));
}

TEST_F(FilterBarTest, GridSettingsAndNamedViewsPerUserOrForEverybody) {
  TLocalSettings mine(db(), 1), theirs(db(), 2);
  TGlobalSettings everybody(db());
  TGridSettings settings;
  settings.Columns = {{QStringLiteral("name"), 120, true}, {QStringLiteral("kind"), 0, false}, {QStringLiteral("id"), 40, true}};
  settings.Save(mine, QStringLiteral("TfrmTest.grid"));
  TGridSettings back;
  ASSERT_TRUE(back.Load(mine, QStringLiteral("TfrmTest.grid")));
  EXPECT_EQ(back.Columns, settings.Columns);
  // Grid settings saved in one user's local settings are not found in another user's.
  EXPECT_FALSE(back.Load(theirs, QStringLiteral("TfrmTest.grid")));

  TGridSettings narrow;
  narrow.Columns = {{QStringLiteral("name"), 80, true}};
  TGridSettings::SavePreset(everybody, QStringLiteral("TfrmTest.grid"), QStringLiteral("Short"), narrow);
  TGridSettings::SavePreset(mine, QStringLiteral("TfrmTest.grid"), QStringLiteral("Mine"), settings);
  // A user sees their own views together with the ones stored for everybody; another user sees
  // only the shared ones.
  EXPECT_EQ(TGridSettings::PresetNames(mine, everybody, QStringLiteral("TfrmTest.grid")), (QStringList{"Mine", "Short"}));
  EXPECT_EQ(TGridSettings::PresetNames(theirs, everybody, QStringLiteral("TfrmTest.grid")), QStringList{"Short"});
  TGridSettings preset;
  ASSERT_TRUE(TGridSettings::LoadPreset(theirs, everybody, QStringLiteral("TfrmTest.grid"), QStringLiteral("Short"), preset));
  EXPECT_EQ(preset.Columns, narrow.Columns);
  // A user's own view of the same name comes first.
  TGridSettings::SavePreset(mine, QStringLiteral("TfrmTest.grid"), QStringLiteral("Short"), settings);
  ASSERT_TRUE(TGridSettings::LoadPreset(mine, everybody, QStringLiteral("TfrmTest.grid"), QStringLiteral("Short"), preset));
  EXPECT_EQ(preset.Columns, settings.Columns);
  TGridSettings::DeletePreset(mine, QStringLiteral("TfrmTest.grid"), QStringLiteral("Mine"));
  // DeletePreset removes the user's view "Mine", and no shared view of that name exists to fall
  // back to.
  EXPECT_FALSE(TGridSettings::LoadPreset(mine, everybody, QStringLiteral("TfrmTest.grid"), QStringLiteral("Mine"), preset));
}

}  // namespace
