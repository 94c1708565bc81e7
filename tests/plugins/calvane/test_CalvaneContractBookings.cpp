// The commissions work form's behaviour without a screen (client build): the period, the list's filters
// and locks, the value-date check, the marks, the options per user and the opening on a commission.
#include "CalvaneDataModule.h"

#include "plugins/src/generalcalc-ui/_CalvaneContractBookingsEditor.h"
#include "plugins/src/generalcalc-ui/_CommissionDataSource.h"

#include "host/framework/LocalSettings.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Format.h"

// gtest picks this overload when a check on QString values fails, so both sides print as quoted
// text.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Holds the editor and the local settings it is given, so that each test's form is dropped before
// the base class tears down the database.
class CalvaneContractBookingsTest : public TCalvaneDataModuleTest {
protected:
  // The editor is reset before the settings it points to, and the fixed clock is cleared so that
  // the next test sees the running time again.
  void TearDown() override {
    FEditor.reset();
    FSettings.reset();
    HostClock::reset();
    TCalvaneDataModuleTest::TearDown();
  }
  // Creates the data module on first use. It then builds new settings for the current user and a
  // new editor on that module. A second call replaces both, which is how OptionsPerUser reopens
  // the form and reads back what the first editor stored.
  TCalvaneContractBookingsEditor& Editor() {
    TdmCalvaneMain& dm = FDm ? *FDm : Create();
    FSettings = std::make_unique<TLocalSettings>(db(), FUser->UserID());
    FEditor = std::make_unique<TCalvaneContractBookingsEditor>(dm, FSettings.get());
    return *FEditor;
  }
  // Reads the descr field of every row in the editor's commission record set, in list order, so a
  // test can compare the visible list as plain names. Editor() must have been called first.
  QStringList Listed() {
    QStringList rows;
    for (int i = 0; i < FEditor->Commissions().RecordCount(); ++i)
      rows.append(FEditor->Commissions().Value(i, QStringLiteral("descr")).toString());
    return rows;
  }
  // Formats in invariant form down to milliseconds, so period bounds compare as text. For example,
  // the end of July 2026 gives "2026-07-31 23:59:59.000".
  QString Stamp(TDateTime AValue) { return FormatDateTime(QStringLiteral("yyyy-mm-dd hh:nn:ss.zzz"), AValue, TFormatSettings::Invariant()); }

  std::unique_ptr<TLocalSettings> FSettings;
  std::unique_ptr<TCalvaneContractBookingsEditor> FEditor;
};

// Start and end of each kind of period, and the quarter the first show checks by month.
TEST_F(CalvaneContractBookingsTest, PeriodsOfEachKind) {
  // With the clock fixed at 15 July 2026, InitPeriod picks the month kind, quarter 3 and week 29
  // of that day.
  HostClock::setFixed(EncodeDateTime(2026, 7, 15, 10, 0, 0, 0));
  TCalvaneContractBookingsEditor& editor = Editor();
  editor.InitPeriod();
  EXPECT_EQ(editor.PeriodKind(), TCalvaneContractBookingsEditor::pkMonth);
  EXPECT_EQ(editor.Quarter(), 3);
  EXPECT_EQ(editor.Week(), 29);
  // The caption spans the whole month, from midnight on the 1st to 23:59:59 on the 31st, both
  // formatted with the main form's settings.
  EXPECT_EQ(editor.PeriodCaption(), QStringLiteral("Filter for period [%1 to %2]")
                                         .arg(DateTimeToStr(EncodeDate(2026, 7, 1), FMain->FormatSettings()),
                                              DateTimeToStr(EncodeDateTime(2026, 7, 31, 23, 59, 59, 0), FMain->FormatSettings())));
  // Each case sets year, week, month and quarter together. Only the field that belongs to Kind may
  // change the bounds.
  struct TCase {
    TCalvaneContractBookingsEditor::TPeriodKind Kind;
    int Year, Week, Month, Quarter;
    const char *Start, *End;
  };
  // Week 1 of 2026 starts on Monday 29 December 2025. Week 53 of 2026 runs into 3 January 2027.
  // Week 53 asked for 2025 gives 22–28 December, the last week that year has. February 2024 ends
  // on the 29th. For no kind, or for year 0, both bounds are the same date.
  const TCase cases[] = {
      {TCalvaneContractBookingsEditor::pkWeek, 2026, 1, 1, 1, "2025-12-29 00:00:00.000", "2026-01-04 23:59:59.000"},
      {TCalvaneContractBookingsEditor::pkWeek, 2026, 53, 1, 1, "2026-12-28 00:00:00.000", "2027-01-03 23:59:59.000"},
      {TCalvaneContractBookingsEditor::pkWeek, 2025, 53, 1, 1, "2025-12-22 00:00:00.000", "2025-12-28 23:59:59.000"},
      {TCalvaneContractBookingsEditor::pkMonth, 2024, 1, 2, 1, "2024-02-01 00:00:00.000", "2024-02-29 23:59:59.000"},
      {TCalvaneContractBookingsEditor::pkQuarter, 2024, 1, 1, 3, "2024-07-01 00:00:00.000", "2024-09-30 23:59:59.000"},
      {TCalvaneContractBookingsEditor::pkYear, 2024, 1, 1, 1, "2024-01-01 00:00:00.000", "2024-12-31 23:59:59.000"},
      {TCalvaneContractBookingsEditor::pkNone, 2024, 1, 1, 1, "0100-01-01 00:00:00.000", "0100-01-01 00:00:00.000"},
      {TCalvaneContractBookingsEditor::pkMonth, 0, 1, 1, 1, "0100-01-01 00:00:00.000", "0100-01-01 00:00:00.000"},
  };
  for (const TCase& c : cases) {
    editor.SetPeriodKind(c.Kind);
    editor.SetYear(c.Year);
    editor.SetWeek(c.Week);
    editor.SetMonth(c.Month);
    editor.SetQuarter(c.Quarter);
    // The streamed year, kind and week name the failing case, because several cases share a kind.
    EXPECT_EQ(Stamp(editor.PeriodStart()), QLatin1String(c.Start)) << c.Year << " kind " << c.Kind << " week " << c.Week;
    EXPECT_EQ(Stamp(editor.PeriodEnd()), QLatin1String(c.End)) << c.Year << " kind " << c.Kind << " week " << c.Week;
  }
  // WeeksOfYear depends on the year alone: 2026 gets 53 weeks and 2025 gets 52.
  editor.SetYear(2026);
  EXPECT_EQ(editor.WeeksOfYear(), 53);
  editor.SetYear(2025);
  EXPECT_EQ(editor.WeeksOfYear(), 52) << "week 53 is offered in 2026, not in 2025";
  // InitPeriod is run again at dates near quarter edges: March falls in quarter 1, and October and
  // November in quarter 4.
  for (const auto& [month, quarter] : {std::pair{3, 1}, std::pair{10, 4}, std::pair{11, 4}}) {
    HostClock::setFixed(EncodeDate(2026, month, 2));
    editor.InitPeriod();
    EXPECT_EQ(editor.Quarter(), quarter) << month;
  }
}

// The list's filters: booked and assigned rows hidden by their boxes, the date filter over the period
// start, or the value date of a commission without one.
TEST_F(CalvaneContractBookingsTest, TheListFilters) {
  HostClock::setFixed(EncodeDate(2024, 8, 1));
  // The rows sit around the edges of quarter 3 of 2024. Two have a period start on the quarter's
  // first and last day, one starts the next day, and two have only a value date, at the quarter's
  // last second and at the next midnight.
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "open"}, {"periodfrom", EncodeDate(2024, 7, 1)}});
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "booked"}, {"calcpassid", 3}, {"periodfrom", EncodeDate(2024, 9, 30)}});
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "assigned"}, {"contractid", 7}, {"periodfrom", EncodeDate(2024, 10, 1)}});
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "by value date"}, {"valdate", EncodeDateTime(2024, 9, 30, 23, 59, 59, 0)}});
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "value date after"}, {"valdate", EncodeDate(2024, 10, 1)}});
  TCalvaneContractBookingsEditor& editor = Editor();
  editor.RefreshList();
  // The default boxes hide booked rows but not assigned ones. The date filter is off, so dates
  // play no part yet.
  EXPECT_EQ(Listed(), (QStringList{"open", "assigned", "by value date", "value date after"})) << "booked hidden at first";
  editor.SetOption(TCalvaneContractBookingsEditor::opHideCalced, false);
  editor.SetOption(TCalvaneContractBookingsEditor::opHideAssigned, true);
  editor.RefreshList();
  // With the two boxes swapped, the booked row comes back and the assigned one drops out.
  EXPECT_EQ(Listed(), (QStringList{"open", "booked", "by value date", "value date after"}));
  editor.SetOption(TCalvaneContractBookingsEditor::opHideAssigned, false);
  editor.SetOption(TCalvaneContractBookingsEditor::opFilterComListByDate, true);
  editor.SetPeriodKind(TCalvaneContractBookingsEditor::pkQuarter);
  editor.SetYear(2024);
  editor.SetQuarter(3);
  // Quarter 3 runs up to 30 September 23:59:59 inclusive. So the row valued at that second stays,
  // while rows starting or valued on 1 October are left out.
  editor.RefreshList();
  EXPECT_EQ(Listed(), (QStringList{"open", "booked", "by value date"}));
}

// Booked rows keep their amounts and dates but not their texts; pass, booking date and key are never edited. A changed
// value date on or before the last calculated day is refused with that day; an unchanged one passes.
TEST_F(CalvaneContractBookingsTest, LocksAndTheValueDateCheck) {
  // Value dates are given as date numbers. The pass row below supplies the calctodate that changed
  // value dates are checked against.
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "booked"}, {"calcpassid", 3}, {"valdate", 45000}});
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "open"}, {"valdate", 45010}});
  Insert(QStringLiteral("nwm_calcpasses"), {{"calcmodule", "{E55747E4-0ABC-4FA0-B958-732621B5E983}"}, {"calcpassstateid", 1},
                                            {"calctodate", 45016.5}});
  TCalvaneContractBookingsEditor& editor = Editor();
  editor.SetOption(TCalvaneContractBookingsEditor::opHideCalced, false);
  editor.RefreshList();
  ASSERT_EQ(Listed(), (QStringList{"booked", "open"}));
  struct TLock {
    int Row;
    const char* Field;
    bool Editable;
  };
  // Row 0 is booked: its amount and value date are locked but its texts stay editable. calcpassid,
  // id and bookdate are locked on both rows.
  for (const TLock& lock : {TLock{0, "amount", false}, TLock{0, "valdate", false}, TLock{0, "descr", true},
                            TLock{0, "pnumber", true}, TLock{0, "calcpassid", false}, TLock{1, "amount", true},
                            TLock{1, "descr", true}, TLock{1, "calcpassid", false}, TLock{1, "id", false},
                            TLock{0, "bookdate", false}, TLock{1, "bookdate", false}})
    EXPECT_EQ(editor.IsFieldEditable(lock.Row, QLatin1String(lock.Field)), lock.Editable) << lock.Row << ' ' << lock.Field;
  // CanEditRow follows the current record: false on the booked row, true on the open one.
  // CanOpenContract is false because the open row has no contract.
  editor.Commissions().SetRecNo(0);
  EXPECT_FALSE(editor.CanEditRow());
  editor.Commissions().SetRecNo(1);
  EXPECT_TRUE(editor.CanEditRow());
  EXPECT_FALSE(editor.CanOpenContract());

  TQVRecordSet& rows = editor.Commissions();
  // Only the description changes here, so the post passes without the value-date check.
  rows.Edit();
  rows.SetValue(QStringLiteral("descr"), QStringLiteral("open, edited"));
  rows.Post();  // the value date is not changed: no check
  rows.Edit();
  // 45016.0 lies before the calctodate 45016.5, so Post throws. The message carries that date as
  // DateToStr formats it, and the field index of valdate.
  rows.SetValue(QStringLiteral("valdate"), 45016.0);
  try {
    rows.Post();
    // Reached only if the refused post did not throw.
    ADD_FAILURE() << "refused";
  } catch (const ERecordCheckError& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("It has already been calculated up to %1.\nNo booking can be inserted in a period "
                                          "that has already been finalized!")
                               .arg(DateToStr(45016.5, FMain->FormatSettings())));
    EXPECT_EQ(e.FieldIndex(), rows.IndexOfField(QStringLiteral("valdate")));
  }
  // The record is still in edit after the refusal, so a later value date can be set. It is then
  // stored together with the edited description.
  rows.SetValue(QStringLiteral("valdate"), 45017.0);
  rows.Post();
  // TableRows joins each row's fields with a space. Row 1 is the open commission.
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_commissions"), {"descr", "valdate"}).value(1), QStringLiteral("open, edited 45017"));
}

// "Markieren" sets and clears the not-approved bit, keeping the other flags.
TEST_F(CalvaneContractBookingsTest, MarksKeepOtherFlags) {
  // Row a already has flag 1, which marking must keep.
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "a"}, {"recordflags", 1}});
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "b"}});
  TCalvaneContractBookingsEditor& editor = Editor();
  editor.RefreshList();
  // Marking sets bit 2 on both rows: flags 1 become 3 and an empty value becomes 2.
  editor.MarkRows({0, 1}, true);
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_commissions"), {"recordflags"}), (QStringList{"3", "2"}));
  EXPECT_TRUE(editor.IsMarked(1));
  // Unmarking row 0 clears only bit 2, so 3 goes back to 1. Row 1 is not touched.
  editor.MarkRows({0}, false);
  EXPECT_EQ(TableRows(db(), QStringLiteral("nwmgc_commissions"), {"recordflags"}), (QStringList{"1", "2"}));
  EXPECT_FALSE(editor.IsMarked(0));
}

// The boxes start as built or as the user left them; the single-bookings box always starts unchecked.
TEST_F(CalvaneContractBookingsTest, OptionsPerUser) {
  // These are the defaults while nothing is stored for the user: hide calculated and same-sign
  // matching on, hide assigned off.
  TCalvaneContractBookingsEditor& editor = Editor();
  EXPECT_TRUE(editor.Option(TCalvaneContractBookingsEditor::opHideCalced));
  EXPECT_TRUE(editor.Option(TCalvaneContractBookingsEditor::opMatchOnlySameAmountSign));
  EXPECT_FALSE(editor.Option(TCalvaneContractBookingsEditor::opHideAssigned));
  editor.SetOption(TCalvaneContractBookingsEditor::opHideCalced, false);
  editor.SetOption(TCalvaneContractBookingsEditor::opHideAssigned, true);
  editor.SetOption(TCalvaneContractBookingsEditor::opExactSingleBookingsMode, true);
  // The options are stored per user through the local settings. The next Editor() call builds new
  // settings and a new editor that read them back.
  editor.StoreOptions();
  TCalvaneContractBookingsEditor& again = Editor();
  EXPECT_FALSE(again.Option(TCalvaneContractBookingsEditor::opHideCalced));
  EXPECT_TRUE(again.Option(TCalvaneContractBookingsEditor::opHideAssigned));
  // Exact single-bookings mode is not restored, although it was stored as true.
  EXPECT_FALSE(again.Option(TCalvaneContractBookingsEditor::opExactSingleBookingsMode));
}

// "COMID=": a booked, assigned commission under checked boxes resets the filters and becomes the active
// row; no number, zero or an unknown id change nothing but the last, which leaves the filters reset.
TEST_F(CalvaneContractBookingsTest, OpeningOnACommission) {
  HostClock::setFixed(EncodeDate(2024, 8, 1));
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "open"}, {"periodfrom", EncodeDate(2024, 8, 5)}});
  const qint64 booked = Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "booked"}, {"calcpassid", 3}, {"contractid", 9}});
  // For a missing, non-numeric, zero or negative COMID the result is -1. Ids larger than 32 bits
  // are parsed in full as 64-bit values.
  for (const auto& [params, id] : {std::pair{"COMID=abc", -1LL}, std::pair{"COMID=0", -1LL}, std::pair{"COMID=-4", -1LL},
                                   std::pair{"X=1", -1LL}, std::pair{"COMID=8589934593", 8589934593LL}})
    EXPECT_EQ(TCalvaneContractBookingsEditor::CommissionIDOfParams(QLatin1String(params)), id) << params;
  TCalvaneContractBookingsEditor& editor = Editor();
  editor.InitPeriod();
  // InitPeriod set August 2024, which holds the open row's 5 August start. Hidden assigned rows
  // and hidden booked rows (a default) together keep the booked row out of the list.
  editor.SetOption(TCalvaneContractBookingsEditor::opHideAssigned, true);
  editor.SetOption(TCalvaneContractBookingsEditor::opFilterComListByDate, true);
  int resets = 0;
  // Counts OnFiltersReset calls, to show when ShowCommission had to clear the filters.
  editor.OnFiltersReset = [&] { ++resets; };
  editor.RefreshList();
  EXPECT_EQ(Listed(), QStringList{"open"});
  // The row is filtered out, so ShowCommission clears all three boxes once, lists it and makes it
  // the current record.
  EXPECT_TRUE(editor.ShowCommission(booked));
  EXPECT_EQ(resets, 1);
  EXPECT_FALSE(editor.Option(TCalvaneContractBookingsEditor::opHideCalced));
  EXPECT_FALSE(editor.Option(TCalvaneContractBookingsEditor::opHideAssigned));
  EXPECT_FALSE(editor.Option(TCalvaneContractBookingsEditor::opFilterComListByDate));
  EXPECT_EQ(editor.Commissions().AsInteger(QStringLiteral("id")), booked);
  EXPECT_EQ(Listed(), (QStringList{"open", "booked"}));
  // The row is already listed, so no further reset happens.
  EXPECT_TRUE(editor.ShowCommission(booked)) << "an open form finds it at once";
  EXPECT_EQ(resets, 1);
  // An unknown id still clears the filters before the call returns false.
  EXPECT_FALSE(editor.ShowCommission(booked + 100));
  EXPECT_EQ(resets, 2);
}

// The control grid's rows: none until its page is shown; received commissions without expectation as
// unassigned rows with their amounts in the grid's format (thousands separated, either sign); the bands' and
// columns' captions.
TEST_F(CalvaneContractBookingsTest, TheControlGridsRows) {
  // Two received amounts of the same size but opposite sign, both without an expected commission.
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "plus"}, {"amountincome", 1234.5}, {"amount", 1234.5},
                                               {"periodfrom", EncodeDate(2025, 3, 1)}});
  Insert(QStringLiteral("nwmgc_commissions"), {{"descr", "minus"}, {"amountincome", -1234.5}, {"amount", -1234.5},
                                               {"periodfrom", EncodeDate(2025, 4, 1)}});
  TdmCalvaneMain& dm = Create();
  TcxCommissionDataSource source(dm);
  int resets = 0;
  // Counts ResetDone signals from the data source across the period change and the page
  // activation.
  QObject::connect(&source, &TCustomDataSource::ResetDone, [&] { ++resets; });
  source.SetPeriod(EncodeDate(2025, 1, 1), EncodeDateTime(2025, 12, 31, 23, 59, 59, 0));
  // The period is set, but no rows are built while the view is inactive.
  EXPECT_EQ(source.RowCount(), 0) << "no rows while the page is not shown";
  source.SetIsViewActive(true);
  ASSERT_EQ(source.RowCount(), 2);
  EXPECT_EQ(resets, 2);
  QStringList rows;
  for (int row = 0; row < 2; ++row)
    rows.append(QStringList{source.DisplayText(row, 105), source.DisplayText(row, 211), source.DisplayText(row, 232),
                            source.DisplayText(row, 202), source.DisplayText(row, 1)}
                    .join(u'|'));
  // Amounts appear with comma thousands separators, two decimals and a leading minus for the
  // negative row.
  EXPECT_EQ(rows, (QStringList{"plus|Not assigned|1,234.50|-|", "minus|Not assigned|-1,234.50|-|"}));
  EXPECT_EQ(source.ColumnTags().first(), 211);
  EXPECT_EQ(source.ColumnCaption(232), QStringLiteral("Commission [amount]"));
  EXPECT_EQ(source.ColumnLongCaption(1), QStringLiteral("Expected commission [amount]"));
  EXPECT_EQ(source.BandCaption(2), QStringLiteral("Check"));
  // Column 101 is hidden and the commission amount column is shown.
  EXPECT_TRUE(source.IsColumnHidden(101));
  EXPECT_FALSE(source.IsColumnHidden(232));
}

}  // namespace
