// Item models over a record set and over a form's own rows keep Qt's model contract while the rows
// change, and show numbers and dates as the host's settings say.
#include "host/ui/QVRecordSetModel.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CustomDataSource.h"
#include "host/framework/HostMainInterface.h"
#include "host/rtl/DateTime.h"

#include "support/TestDatabase.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

namespace {

// QApplication keeps references to argc and argv, so they are namespace-scope globals that outlive
// each fixture's FApp; the single entry gives the program a name.
int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

// SetUp inserts three rows into nwm_gridrows, so every test here starts from r1, r2 and r3 in id
// order and reads exactly the values set below.
class RecordSetModelTest : public DbTest {
protected:
  QStringList Catalogues() const override { return {QStringLiteral("tests/host/ui/catalogues/grid.json")}; }
  void SetUp() override {
    DbTest::SetUp();
    // Row i gets amount 1234.5 * i (1234.5, 2469, 3703.5), and flag is true only for row 1; for
    // example, model row index 1 shows 2469 as "2.469,00" in German.
    for (int i = 1; i <= 3; ++i) {
      TClientSQL sql(db(), QStringLiteral("nwm_gridrows"), csaInsert);
      sql.AddField(QStringLiteral("name"), QStringLiteral("r%1").arg(i));
      sql.AddField(QStringLiteral("amount"), 1234.5 * i);
      // Row 2 is left without a start date so that the tests can check how an empty date field is
      // shown, edited and cleared.
      if (i != 2) sql.AddField(QStringLiteral("startdate"), EncodeDate(2024, 3, i));
      sql.AddField(QStringLiteral("flag"), i == 1);
      sql.Execute();
    }
  }
  // The application is a fixture member, so it lives for exactly one test and is destroyed along
  // with the fixture.
  QApplication FApp{argc, argv};
};

// A control of the record set that changes a field, as an editor bound to it would.
class FieldControl : public IQVRecordSetControl {};

TEST_F(RecordSetModelTest, KeepsTheModelContractThroughEveryChangeOfTheRecordSet) {
  // The same sequence runs twice, once posting each change at once and once with rsoTrackChanges;
  // the table rows written in the first round are still there in the second, because SetUp runs
  // once per test.
  for (bool tracked : {false, true}) {
    SCOPED_TRACE(tracked ? "tracking changes" : "posting at once");
    TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
    if (tracked) rs.SetOptions(TQVRecordSet::rsoTrackChanges);
    rs.AddOrder(QStringLiteral("id"));
    TQVRecordSetModel model(&rs);
    // Fatal mode stops the test at the first breach of QAbstractItemModel's rules that the tester
    // finds while it follows the model's signals.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    QStringList errors;
    // Errors the model reports are collected instead of shown, and the round ends by requiring
    // that there are none.
    model.OnError = [&](const QString& AMessage) { errors << AMessage; };
    const int amount = 2;  // id, name, amount, ...

    rs.Open();
    ASSERT_EQ(model.rowCount(), 3);
    EXPECT_EQ(model.headerData(amount, Qt::Horizontal).toString(), "Amount");
    // Refresh reloads the same rows; the count must come back unchanged, with the tester watching
    // the reload.
    rs.Refresh();
    EXPECT_EQ(model.rowCount(), 3);

    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    // Append shows a provisional fourth row at once, and Cancel removes it again.
    rs.Append();
    EXPECT_EQ(model.rowCount(), 4);
    rs.Cancel();
    EXPECT_EQ(model.rowCount(), 3);

    rs.SetRecNo(1);
    rs.Edit();
    rs.SetValue(QStringLiteral("amount"), tracked ? 8 : 7);  // a control's field change (the rows stay from round one)
    // A field change made while editing must be reported before Post, and the last dataChanged
    // must start at that very cell, row 1 in the amount column.
    EXPECT_GE(changed.count(), 1);
    EXPECT_EQ(changed.last().at(0).toModelIndex(), model.index(1, amount));
    rs.Post();
    // No format settings were given, so the amount shows with a comma and two decimals, as in
    // "7,00".
    EXPECT_EQ(model.data(model.index(1, amount)).toString(), tracked ? "8,00" : "7,00");

    // Column 1 is name: editing through the model writes into the record set, and the cell reads
    // back the new text.
    ASSERT_TRUE(model.setData(model.index(0, 1), QStringLiteral("first")));
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "first");

    rs.Append();
    rs.SetValue(QStringLiteral("name"), QStringLiteral("r4"));
    rs.Post();
    EXPECT_EQ(model.rowCount(), 4);
    // In round one, deleting index 2 removes r3; in round two it removes the r4 left over from
    // round one; either way the freshly appended r4 ends up at row 2.
    rs.SetRecNo(2);
    rs.Delete();
    EXPECT_EQ(model.rowCount(), 3);
    rs.SaveData();
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "r4");
    // With tracking on, CancelChanges drops a row that was appended and posted but never saved, so
    // the count returns to 3.
    if (tracked) {
      rs.Append();
      rs.Post();
      rs.CancelChanges();
      EXPECT_EQ(model.rowCount(), 3);
    }
    // A sort sets the record set's order and loads again.
    model.sort(amount, Qt::DescendingOrder);
    // Row "first" keeps its 1234.5 from SetUp, which is larger than r2's 7 or 8, so it leads the
    // descending sort.
    EXPECT_EQ(model.data(model.index(0, 1)).toString(), "first");
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "r4");  // no amount: last when descending
    // Closing the record set must leave an empty model without any breach the tester would catch.
    rs.Close();
    EXPECT_EQ(model.rowCount(), 0);
    EXPECT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();
  }
}

TEST_F(RecordSetModelTest, ShowsValuesAsTheHostsSettingsSayAndHandsEditorsRawValues) {
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  TQVRecordSetModel model(&rs);
  // The column numbers are taken from the record set's field indexes, on the expectation that the
  // model's columns follow the record set's field order.
  const int amount = rs.IndexOfField(QStringLiteral("amount"));
  const int start = rs.IndexOfField(QStringLiteral("startdate"));
  const int flag = rs.IndexOfField(QStringLiteral("flag"));
  // The same cells are read under two settings: 2469 becomes "2.469,00" in German and "2,469.00"
  // in English, and the first row's date is day, month, year, separated by dots or by slashes.
  model.SetFormatSettings(TFormatSettings::German());
  EXPECT_EQ(model.data(model.index(1, amount)).toString(), "2.469,00");
  EXPECT_EQ(model.data(model.index(0, start)).toString(), "01.03.2024");
  model.SetFormatSettings(TFormatSettings::English());
  EXPECT_EQ(model.data(model.index(1, amount)).toString(), "2,469.00");
  EXPECT_EQ(model.data(model.index(0, start)).toString(), "01/03/2024");

  // EditRole hands editors the raw value, a double or a QDate, rather than the text that is
  // displayed.
  EXPECT_EQ(model.data(model.index(1, amount), Qt::EditRole).toDouble(), 2469.0);
  EXPECT_EQ(model.data(model.index(0, start), Qt::EditRole).toDate(), QDate(2024, 3, 1));
  // An empty date field still yields a QDate in EditRole, a null one, so a date editor receives
  // the right type, while its display text is empty.
  const QVariant noDate = model.data(model.index(1, start), Qt::EditRole);
  EXPECT_EQ(noDate.typeId(), QMetaType::QDate);
  EXPECT_TRUE(noDate.toDate().isNull());
  EXPECT_EQ(model.data(model.index(1, start)).toString(), "");
  // Row 0 was inserted with flag true, so the check-state role reports Checked.
  EXPECT_EQ(model.data(model.index(0, flag), Qt::CheckStateRole).toInt(), Qt::Checked);

  // A date from an editor is stored; a null date clears the field.
  ASSERT_TRUE(model.setData(model.index(1, start), QDate(2025, 1, 31)));
  // The record set keeps a date as the number EncodeDate yields, so the stored value is compared
  // as a double.
  EXPECT_EQ(rs.Value(1, QStringLiteral("startdate")).toDouble(), EncodeDate(2025, 1, 31));
  ASSERT_TRUE(model.setData(model.index(1, start), QDate()));
  EXPECT_TRUE(rs.Value(1, QStringLiteral("startdate")).isNull());

  // Not editable where the record set cannot be written; a refused value answers false and is shown.
  QStringList errors;
  model.OnError = [&](const QString& AMessage) { errors << AMessage; };
  // Text that is not a number is refused: setData answers false, exactly one error is reported,
  // the record set is back in browse state, and the cell still shows the old amount.
  EXPECT_FALSE(model.setData(model.index(0, amount), QStringLiteral("many")));
  EXPECT_EQ(errors.size(), 1);
  EXPECT_EQ(rs.State(), rsBrowse);
  EXPECT_EQ(model.data(model.index(0, amount)).toString(), "1,234.50");
  // Column 0 is id, the key, and it is not editable even while the record set is writable.
  EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);  // the key
  // Once the record set is read-only, no cell is editable, and setData refuses even a valid
  // number.
  rs.SetReadOnly(true);
  EXPECT_FALSE(model.flags(model.index(0, amount)) & Qt::ItemIsEditable);
  EXPECT_FALSE(model.setData(model.index(0, amount), 3));
}

// An amount is shown with every decimal it has beyond the two, never as another amount; a double's noise
// (beyond ten decimals or the 15 significant digits a double holds) is not shown.
TEST_F(RecordSetModelTest, AmountsShowEveryDecimalTheyHave) {
  // Each case pairs a double with the text expected under the German settings and under the
  // English settings.
  const struct {
    double Value;
    const char* German;
    const char* English;
  } cases[] = {
      {0.001, "0,001", "0.001"},
      {-0.001, "-0,001", "-0.001"},
      {1234.5, "1.234,50", "1,234.50"},
      {0, "0,00", "0.00"},
      {0.1 + 0.2, "0,30", "0.30"},
      {1234567.12, "1.234.567,12", "1,234,567.12"},
      {12.3456789012, "12,3456789012", "12.3456789012"},
      {1.0 / 3.0, "0,3333333333", "0.3333333333"},
      {123456789012.5, "123.456.789.012,50", "123,456,789,012.50"},
  };
  // As a double, 0.1 + 0.2 is slightly above 0.3, yet it must show as "0,30"; 1/3 is cut at ten
  // decimals, while 0.001 keeps its third decimal instead of being rounded to 0,00.
  for (const auto& one : cases) {
    SCOPED_TRACE(one.English);
    EXPECT_EQ(FormatGridValue(one.Value, TFormatSettings::German()), QString::fromUtf8(one.German));
    EXPECT_EQ(FormatGridValue(one.Value, TFormatSettings::English()), QString::fromUtf8(one.English));
  }
  // In a grid cell: a stored 0.001.
  TClientSQL update(db(), QStringLiteral("nwm_gridrows"), csaUpdate);
  update.AddField(QStringLiteral("amount"), 0.001);
  update.Filters().AddFilter(QStringLiteral("id"), 1);
  update.Execute();
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  TQVRecordSetModel model(&rs);
  model.SetFormatSettings(TFormatSettings::German());
  EXPECT_EQ(model.data(model.index(0, rs.IndexOfField(QStringLiteral("amount")))).toString(), "0,001");
}

// Grids show the user's formats from the start (an English window never shows German numbers), and a
// window showing a row's field reads it as the grid does: a date as a date, a look-up by its text.
TEST_F(RecordSetModelTest, GridsAndWindowsShowFieldsInTheUsersFormats) {
  // Row 1 gets ownerid 3; RecordDisplayText must show this look-up as the name of the row it
  // points to, "r3", not as the number.
  TClientSQL owner(db(), QStringLiteral("nwm_gridrows"), csaUpdate);
  owner.AddField(QStringLiteral("ownerid"), 3);
  owner.Filters().AddFilter(QStringLiteral("id"), 1);
  owner.Execute();
  // The model receives no SetFormatSettings call here, so its formats can only come from the host
  // main interface installed in each round before the model is built.
  const IntfPtr<THostMainInterface> main{NewInterfaced<THostMainInterface>()};
  for (const bool english : {true, false}) {
    main->SetFormatSettings(english ? TFormatSettings::English() : TFormatSettings::German());
    SetHostMainInterface(main.get());
    TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
    rs.AddOrder(QStringLiteral("id"));
    rs.Open();
    TQVRecordSetModel model(&rs);
    EXPECT_EQ(model.data(model.index(1, rs.IndexOfField(QStringLiteral("amount")))).toString(), english ? "2,469.00" : "2.469,00");
    const TFormatSettings format = main->FormatSettings();
    EXPECT_EQ(RecordDisplayText(rs, 0, QStringLiteral("startdate"), format), english ? "01/03/2024" : "01.03.2024");
    EXPECT_EQ(RecordDisplayText(rs, 0, QStringLiteral("amount"), format), english ? "1,234.50" : "1.234,50");
    EXPECT_EQ(RecordDisplayText(rs, 0, QStringLiteral("ownerid"), format), "r3");
    EXPECT_EQ(RecordDisplayText(rs, 1, QStringLiteral("startdate"), format), "");
    // It is unset each round, so nothing reads the interface after the test frees it.
    SetHostMainInterface(nullptr);
  }
}

// Destroying the record set must empty the model: RecordSet() turns null and rowCount becomes 0,
// all while the tester is watching.
TEST_F(RecordSetModelTest, AFreedRecordSetLeavesAnEmptyModel) {
  auto rs = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_gridrows"));
  rs->Open();
  TQVRecordSetModel model(rs.get());
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  EXPECT_EQ(model.rowCount(), 3);
  rs.reset();
  EXPECT_EQ(model.RecordSet(), nullptr);
  EXPECT_EQ(model.rowCount(), 0);
}

// A form's own rows: a list of amounts with one editable column.
class Amounts : public TCustomDataSource {
public:
  QList<double> Values;
  int RowCount() const override { return int(Values.size()); }
  // Tags 10 and 20 become model columns 0 and 1, which is why the test addresses the amount as
  // column 1.
  QList<int> ColumnTags() const override { return {10, 20}; }
  QString ColumnCaption(int ATag) const override { return ATag == 10 ? QStringLiteral("No.") : QStringLiteral("Amount"); }
  QVariant Value(int ARow, int ATag) const override {
    // The "No." column is built from the amount itself, so it changes whenever the amount changes.
    return ATag == 10 ? QVariant(QStringLiteral("#%1").arg(Values[ARow])) : QVariant(Values[ARow]);
  }
  bool IsEditable(int, int ATag) const override { return ATag == 20; }
  void SetValue(int ARow, int ATag, const QVariant& AValue) override {
    // Negative values are passed to the base class's SetValue; the test below expects the model's
    // setData to answer false for such a value and to report one error.
    if (AValue.toDouble() < 0) TCustomDataSource::SetValue(ARow, ATag, AValue);
    Values[ARow] = AValue.toDouble();
    Q_EMIT ValueChanged(ARow, ATag);
    // The second signal covers the "No." column, whose text is derived from the value that just
    // changed.
    Q_EMIT ValueChanged(ARow, 10);
  }
  void Add(double AValue) {
    // Begin and End bracket each change to Values so the model can announce row changes in the
    // order Qt requires.
    BeginInsertRows(int(Values.size()), int(Values.size()));
    Values << AValue;
    EndInsertRows(int(Values.size()) - 1, int(Values.size()) - 1);
  }
  void RemoveFirst() {
    BeginRemoveRows(0, 0);
    Values.removeFirst();
    EndRemoveRows(0, 0);
  }
  void Replace(QList<double> AValues) {
    BeginReset();
    Values = AValues;
    EndReset();
  }
};

TEST_F(RecordSetModelTest, TheDataSourceModelFollowsItsSource) {
  Amounts source;
  TQVDataSourceModel model(&source);
  QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
  QStringList errors;
  model.OnError = [&](const QString& AMessage) { errors << AMessage; };
  source.Add(1.5);
  source.Add(1000);
  EXPECT_EQ(model.rowCount(), 2);
  EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "Amount");
  // With neither SetFormatSettings nor a host interface, the model formats as in German here.
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), "1.000,00");
  model.SetFormatSettings(TFormatSettings::English());
  EXPECT_EQ(model.data(model.index(1, 1)).toString(), "1,000.00");
  EXPECT_TRUE(model.setData(model.index(0, 1), 2.25));
  EXPECT_EQ(source.Values[0], 2.25);
  EXPECT_FALSE(model.setData(model.index(0, 1), -1));
  EXPECT_TRUE(errors.isEmpty()) << "a view may be committing its editor: the refusal waits for the event loop";
  QCoreApplication::processEvents();
  EXPECT_EQ(errors.size(), 1);
  EXPECT_FALSE(model.setData(model.index(0, 0), 9));  // not editable
  source.RemoveFirst();
  EXPECT_EQ(model.data(model.index(0, 1), Qt::EditRole).toDouble(), 1000.0);
  source.Replace({1, 2, 3});
  EXPECT_EQ(model.rowCount(), 3);
}

}  // namespace
