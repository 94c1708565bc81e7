// The record editor window behind the record-editor service, offscreen: a field edit per field, look-ups
// offering the rows the user may see, OK storing, Esc dropping the change, a failed save keeping it.
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVRecordEditorWindow.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/rtl/DateTime.h"

#include "support/TestDatabase.h"

#include <QApplication>
#include <QComboBox>
#include <QDataWidgetMapper>
#include <QKeyEvent>
#include <QLineEdit>
#include <QValidator>
#include <QStandardItemModel>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

// The fixture loads the grid catalogue and inserts three rows named "row 1" to "row 3" with
// amounts 10, 20 and 30. The later checks show that row id 2 holds amount 20.
class RecordEditorWindowTest : public DbTest {
protected:
  QStringList Catalogues() const override { return {QStringLiteral("tests/host/ui/catalogues/grid.json")}; }
  void SetUp() override {
    DbTest::SetUp();
    for (int i = 1; i <= 3; ++i) {
      TClientSQL sql(db(), QStringLiteral("nwm_gridrows"), csaInsert);
      sql.AddField(QStringLiteral("name"), QStringLiteral("row %1").arg(i));
      sql.AddField(QStringLiteral("amount"), 10.0 * i);
      sql.Execute();
    }
  }
  // Reads one field of one row back from the database as text. If the filter matches no row,
  // value(0) yields an invalid QVariant and the result is an empty string.
  QString Stored(qint64 AId, const QString& AField) {
    TClientSQL sql(db(), QStringLiteral("nwm_gridrows"), csaSelect);
    sql.AddField(AField);
    sql.Filters().AddFilter(QStringLiteral("id"), AId);
    sql.Execute();
    return sql.Rows().value(0).value(0).toString();
  }
  // Runs AWork on the editor window once it shows.
  static void WhenShown(std::function<void(TQVRecordEditorWindow&)> AWork) {
    // EditRecord blocks in the modal loop, so a timer polls every 10 ms for the active modal
    // editor. On the first hit it stops and schedules its own deletion, so AWork runs only once.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, AWork] {
      if (auto* window = qobject_cast<TQVRecordEditorWindow*>(QApplication::activeModalWidget())) {
        timer->stop();
        timer->deleteLater();
        AWork(*window);
      }
    });
    timer->start(10);
  }
  // As a member, the application is built when the fixture is constructed, before SetUp and any
  // widget work in the test body.
  QApplication FApp{argc, argv};
};

TEST_F(RecordEditorWindowTest, OkStoresTheRowAndLookUpsOfferTheRowsTheUserMaySee) {
  db().SetAccessFilterHook([](const QString& ASchema, TDBSchemaFilters& AFilters, int) {
    if (ASchema == QLatin1String("nwm_gridrows")) AFilters.AddFilter(QStringLiteral("id"), 2, qftLessEqual);
  });
  TCVBNonModalRecordSet rs(db());
  rs.SetSchemaName(QStringLiteral("nwm_gridrows"));
  rs.InitByDBID(rsaEdit, 1);
  TQtRecordEditorService service;
  QStringList offered;
  WhenShown([&](TQVRecordEditorWindow& AWindow) {
    auto* combo = qobject_cast<QComboBox*>(AWindow.FieldEdit(QStringLiteral("ownerid"))->Editor());
    for (int i = 0; i < combo->count(); ++i) offered << combo->itemText(i);
    // findData(2) selects the item whose data is id 2, which is "row 2".
    combo->setCurrentIndex(combo->findData(2));  // as chosen: the combo tells the window
    auto* name = qobject_cast<QLineEdit*>(AWindow.FieldEdit(QStringLiteral("name"))->Editor());
    name->setText(QStringLiteral("renamed"));
    // setText does not emit textEdited, so the signal is emitted by hand to make the window treat
    // the text as typed input.
    emit name->textEdited(name->text());  // as typed
    AWindow.accept();
  });
  bool closedSaved = false;
  // After accept stores the row, EditRecord returns true and passes true to the close callback.
  EXPECT_TRUE(service.EditRecord(rs, nullptr, rsmModal, [&](bool ASaved) { closedSaved = ASaved; }));
  EXPECT_TRUE(closedSaved);
  EXPECT_EQ(offered, (QStringList{"", "row 1", "row 2"}));
  EXPECT_EQ(Stored(1, QStringLiteral("name")), "renamed");
  EXPECT_EQ(Stored(1, QStringLiteral("ownerid")), "2");
  db().SetAccessFilterHook({});
}

TEST_F(RecordEditorWindowTest, EscapeDropsTheChangeAndAFailedSaveKeepsTheWindowWithTheChanges) {
  TCVBNonModalRecordSet rs(db());
  rs.SetSchemaName(QStringLiteral("nwm_gridrows"));
  rs.InitByDBID(rsaEdit, 2);
  TQtRecordEditorService service;
  WhenShown([](TQVRecordEditorWindow& AWindow) {
    AWindow.FieldEdit(QStringLiteral("amount"))->SetValue(99.0);
    // The signal is emitted by hand so the window records 99 as a change. Esc then rejects the
    // window, EditRecord returns false, and the stored amount stays at the seeded 20.
    emit AWindow.FieldEdit(QStringLiteral("amount"))->ValueChanged(99.0);
    QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(&AWindow, &escape);
  });
  EXPECT_FALSE(service.EditRecord(rs, nullptr, rsmModal, {}));
  EXPECT_EQ(Stored(2, QStringLiteral("amount")), "20");

  // Another user changes the row while the window is open: OK fails, the window and the change stay.
  rs.InitByDBID(rsaEdit, 2);
  TQVRecordEditorWindow window(rs, nullptr);
  window.FieldEdit(QStringLiteral("amount"))->SetValue(55.5);
  emit window.FieldEdit(QStringLiteral("amount"))->ValueChanged(55.5);
  // A second writer updates row 2 after the window has loaded it, so the save that accept triggers
  // conflicts.
  TClientSQL other(db(), QStringLiteral("nwm_gridrows"), csaUpdate);
  other.AddField(QStringLiteral("name"), QStringLiteral("theirs"));
  other.Filters().AddFilter(QStringLiteral("id"), 2);
  other.Execute();
  window.show();
  window.accept();
  // After the failed save, the window stays open with an error, and both the field edit and the
  // record set keep 55.5 while the database still holds 20.
  EXPECT_TRUE(window.isVisible());
  EXPECT_FALSE(window.LastError().isEmpty());
  EXPECT_EQ(window.FieldEdit(QStringLiteral("amount"))->Value().toDouble(), 55.5);
  EXPECT_EQ(rs.Value(QStringLiteral("amount")).toDouble(), 55.5);
  EXPECT_EQ(Stored(2, QStringLiteral("amount")), "20");
}

// No database is involved here: the field edits are mapped straight onto a plain
// QStandardItemModel through QDataWidgetMapper.
TEST_F(RecordEditorWindowTest, FieldEditsShareOneValuePathWithTheDataWidgetMapper) {
  TCatalogueField amount;
  amount.Name = QStringLiteral("amount");
  amount.Type = TDbType::Float;
  TCatalogueField start;
  start.Name = QStringLiteral("startdate");
  start.Type = TDbType::DateTime;
  start.DateKind = TDateKind::Date;
  TQVFieldEdit amountEdit(amount), startEdit(start);
  QStandardItemModel model(1, 2);
  model.setData(model.index(0, 0), 1234.5);
  model.setData(model.index(0, 1), QDate(2024, 5, 31));
  QDataWidgetMapper mapper;
  mapper.setModel(&model);
  mapper.addMapping(&amountEdit, 0);
  mapper.addMapping(&startEdit, 1);
  mapper.toFirst();
  // With the default format settings, 1234.5 is shown with a dot as the thousands separator, a
  // comma as the decimal separator and two decimals.
  EXPECT_EQ(qobject_cast<QLineEdit*>(amountEdit.Editor())->text(), "1.234,50");
  EXPECT_EQ(startEdit.Value().toDate(), QDate(2024, 5, 31));
  // Empty is Null, both ways.
  amountEdit.SetValue(QVariant());
  startEdit.SetValue(QVariant());
  // Setting an empty value and submitting writes an invalid QVariant, that is Null, into both
  // model columns.
  mapper.submit();
  EXPECT_FALSE(model.data(model.index(0, 0)).isValid());
  EXPECT_FALSE(model.data(model.index(0, 1)).isValid());
  // Ids keep their 64 bits.
  TCatalogueField owner;
  owner.Name = QStringLiteral("ownerid");
  owner.Type = TDbType::Id;
  TQVFieldEdit ownerEdit(owner);
  auto* ownerLine = qobject_cast<QLineEdit*>(ownerEdit.Editor());
  // 5000000001 exceeds the 32-bit maximum of 2147483647, so both the validator and Value must
  // handle 64-bit ids.
  QString typed = QStringLiteral("5000000001");
  int position = 0;
  EXPECT_EQ(ownerLine->validator()->validate(typed, position), QValidator::Acceptable);
  ownerLine->setText(typed);
  EXPECT_EQ(ownerEdit.Value().toLongLong(), Q_INT64_C(5000000001));
  // English settings swap the separators, so "2,000.25" parses as 2000.25.
  amountEdit.SetFormatSettings(TFormatSettings::English());
  qobject_cast<QLineEdit*>(amountEdit.Editor())->setText(QStringLiteral("2,000.25"));
  EXPECT_EQ(amountEdit.Value().toDouble(), 2000.25);
}

}  // namespace
