// The grid over a record set, offscreen: current row and selection follow the record set, settled rows
// stay read-only, the user's columns come back, the grid prints; message dialogs asked from a worker.
#include "host/ui/CVBRecordFilterBarWidget.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/QtMessageService.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBRecordFilterBar.h"
#include "host/framework/LocalSettings.h"

#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QHeaderView>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

class GridViewTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral(":/nwm/catalogue/framework.json"), QStringLiteral("tests/host/ui/catalogues/grid.json")};
  }
  void SetUp() override {
    DbTest::SetUp();
    for (int i = 1; i <= 4; ++i) {
      TClientSQL sql(db(), QStringLiteral("nwm_gridrows"), csaInsert);
      sql.AddField(QStringLiteral("name"), QStringLiteral("row %1").arg(i));
      sql.AddField(QStringLiteral("amount"), 100.0 * i);
      sql.Execute();
    }
  }
  QApplication FApp{argc, argv};
};

TEST_F(GridViewTest, CurrentRowAndSelectionFollowTheRecordSet) {
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  grid.show();
  EXPECT_EQ(grid.currentIndex().row(), 0);
  rs.SetRecNo(2);
  EXPECT_EQ(grid.currentIndex().row(), 2);
  grid.setCurrentIndex(grid.model()->index(1, 1));
  EXPECT_EQ(rs.RecNo(), 1);
  grid.selectionModel()->select(grid.model()->index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
  EXPECT_EQ(rs.SelectedRecNos(), (QList<int>{1, 3}));
  rs.Delete();  // row 1: the rest move down
  EXPECT_EQ(grid.model()->rowCount(), 3);
  EXPECT_EQ(grid.currentIndex().row(), 1);
  EXPECT_EQ(grid.model()->data(grid.model()->index(1, 1)).toString(), "row 3");
}

TEST_F(GridViewTest, ASettledRowIsReadOnly) {
  for (int pass : {0, 5}) {
    TClientSQL sql(db(), QStringLiteral("nwm_gridbookings"), csaInsert);
    sql.AddField(QStringLiteral("amount"), 1.0);
    sql.AddField(QStringLiteral("calcpassid"), pass);
    sql.Execute();
  }
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridbookings"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  const int amount = rs.IndexOfField(QStringLiteral("amount"));
  EXPECT_TRUE(grid.model()->flags(grid.model()->index(0, amount)) & Qt::ItemIsEditable);
  EXPECT_FALSE(grid.model()->flags(grid.model()->index(1, amount)) & Qt::ItemIsEditable);
  EXPECT_FALSE(grid.model()->setData(grid.model()->index(1, amount), 2.0));
  EXPECT_EQ(rs.Value(1, QStringLiteral("amount")).toDouble(), 1.0);
}

TEST_F(GridViewTest, WidthsHiddenColumnsAndANamedViewComeBackAfterReopening) {
  TLocalSettings settings(db(), 1);
  {
    TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
    rs.Open();
    TQVGridView grid;
    grid.SetRecordSet(&rs);
    QHeaderView* header = grid.horizontalHeader();
    header->resizeSection(rs.IndexOfField(QStringLiteral("name")), 133);
    header->setSectionHidden(rs.IndexOfField(QStringLiteral("flag")), true);
    header->moveSection(header->visualIndex(rs.IndexOfField(QStringLiteral("amount"))), 0);
    grid.Settings().Save(settings, QStringLiteral("test.grid"));
    TGridSettings narrow = grid.Settings();
    narrow.Columns[0].Width = 61;
    TGridSettings::SavePreset(settings, QStringLiteral("test.grid"), QStringLiteral("Narrow"), narrow);
  }
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  TGridSettings stored;
  ASSERT_TRUE(stored.Load(settings, QStringLiteral("test.grid")));
  grid.ApplySettings(stored);
  QHeaderView* header = grid.horizontalHeader();
  EXPECT_EQ(header->sectionSize(rs.IndexOfField(QStringLiteral("name"))), 133);
  EXPECT_TRUE(header->isSectionHidden(rs.IndexOfField(QStringLiteral("flag"))));
  EXPECT_EQ(header->logicalIndex(0), rs.IndexOfField(QStringLiteral("amount")));
  TGridSettings preset;
  ASSERT_TRUE(TGridSettings::LoadPreset(settings, settings, QStringLiteral("test.grid"), QStringLiteral("Narrow"), preset));
  grid.ApplySettings(preset);
  EXPECT_EQ(header->sectionSize(rs.IndexOfField(QStringLiteral("amount"))), 61);
}

TEST_F(GridViewTest, PrintsTitleAndRowsToPdf) {
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rs);
  grid.RecordSetModel()->SetFormatSettings(TFormatSettings::German());
  grid.horizontalHeader()->setSectionHidden(rs.IndexOfField(QStringLiteral("flag")), true);
  QTemporaryDir dir;
  const QString pdf = dir.filePath(QStringLiteral("grid.pdf"));
  grid.PrintToPdf(pdf, QStringLiteral("Rows of the test"));
  QProcess text;
  text.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
  ASSERT_TRUE(text.waitForFinished(30000));
  const QString out = QString::fromUtf8(text.readAllStandardOutput());
  EXPECT_TRUE(out.contains("Rows of the test")) << out.toStdString();
  EXPECT_TRUE(out.contains("Amount"));
  EXPECT_FALSE(out.contains("Flag"));
  for (const char* cell : {"row 1", "row 4", "400,00"}) EXPECT_TRUE(out.contains(QLatin1String(cell))) << cell;
}

TEST_F(GridViewTest, AMessageAskedFromAWorkerShowsOnTheMainThreadWhileTheWorkerWaits) {
  TQtMessageService messages;
  QTimer answer;
  QThread* shownOn = nullptr;
  QObject::connect(&answer, &QTimer::timeout, [&] {
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
      shownOn = box->thread();
      box->button(QMessageBox::No)->click();
    }
  });
  answer.start(20);
  int result = -1;
  std::atomic<bool> done{false};
  std::thread worker([&] {
    result = messages.MessageDlg(QStringLiteral("Go on?"), mtConfirmation, mbYes | mbNo);
    done = true;
  });
  while (!done) QApplication::processEvents(QEventLoop::AllEvents, 20);
  worker.join();
  EXPECT_EQ(result, mrNo);
  EXPECT_EQ(shownOn, QApplication::instance()->thread());
}

TEST_F(GridViewTest, TheFilterBarWidgetSwitchesEditsExecutesAndClears) {
  TQVRecordSet rs(db(), QStringLiteral("nwm_gridrows"));
  rs.AddOrder(QStringLiteral("id"));
  rs.Open();
  TCVBRecordFilterBar bar(rs, QStringLiteral("TfrmTest"));
  TCVBRecordFilter text;
  text.Kind = rfkText;
  text.FieldName = QStringLiteral("name");
  bar.AddFilter(text);
  TCVBRecordFilter amounts;
  amounts.Kind = rfkCheckList;
  amounts.FieldName = QStringLiteral("amount");
  amounts.Items = {QStringLiteral("100=one hundred"), QStringLiteral("300=three hundred")};
  bar.AddFilter(amounts);
  TCVBRecordFilterBarWidget widget(bar);
  widget.show();
  qobject_cast<QCheckBox*>(widget.Switch(0))->setChecked(true);
  auto* edit = qobject_cast<QLineEdit*>(widget.Editor(0));
  edit->setText(QStringLiteral("ROW"));
  emit edit->textEdited(edit->text());
  qobject_cast<QCheckBox*>(widget.Switch(1))->setChecked(true);
  qobject_cast<QListWidget*>(widget.Editor(1))->item(1)->setCheckState(Qt::Checked);
  const auto click = [&](const char* AText) {
    for (QPushButton* b : widget.findChildren<QPushButton*>())
      if (b->objectName() == QLatin1String(AText)) b->click();
  };
  click("Filter");
  ASSERT_EQ(rs.RecordCount(), 1);
  EXPECT_EQ(rs.Value(0, QStringLiteral("name")).toString(), "row 3");
  click("ClearFilters");
  EXPECT_EQ(rs.RecordCount(), 4);
  EXPECT_FALSE(qobject_cast<QCheckBox*>(widget.Switch(0))->isChecked());
  EXPECT_TRUE(edit->text().isEmpty());
}

}  // namespace
