// Sizes are logical pixels: the same widgets measured in processes under Qt's scale factors 1 and 1.5 show
// the same logical sizes (and the second draws with 1.5 device pixels to one).
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordEditorWindow.h"
#include "host/ui/SmallWidgets.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBNonModalRecordSet.h"

#include "support/TestDatabase.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QMap>
#include <QProcess>
#include <QTextStream>

#include <gtest/gtest.h>

namespace {

// Run by ScaledSizesTest in a process of its own under the scale factor given: prints "size NAME W H"
// lines and "ratio R".
class ScaleProbe : public DbTest {
protected:
  QStringList Catalogues() const override { return {QStringLiteral("tests/host/ui/catalogues/grid.json")}; }
  void SetUp() override {
    // RunProbe alone sets NWM_SCALE_PROBE, so an ordinary test run skips the probe.
    if (qEnvironmentVariableIsEmpty("NWM_SCALE_PROBE")) GTEST_SKIP() << "run by ScaledSizesTest";
    static int argc = 1;
    static char name[] = "probe";
    static char* argv[] = {name, nullptr};
    FApp = std::make_unique<QApplication>(argc, argv);  // before the database, which would make a core application
    DbTest::SetUp();
  }
  std::unique_ptr<QApplication> FApp;
};

TEST_F(ScaleProbe, PrintsLogicalSizes) {
  QApplication& app = *FApp;
  QTextStream out(stdout);
  const auto print = [&out](const char* AName, QSize ASize) { out << "size " << AName << ' ' << ASize.width() << ' ' << ASize.height() << '\n'; };
  TClientSQL sql(db(), QStringLiteral("nwm_gridrows"), csaInsert);
  sql.AddField(QStringLiteral("name"), QStringLiteral("row"));
  sql.AddField(QStringLiteral("amount"), 12.5);
  const qint64 id = sql.Execute();

  TQVRecordSet rows(db(), QStringLiteral("nwm_gridrows"));
  rows.SetSelectFields({QStringLiteral("name"), QStringLiteral("amount")});
  rows.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rows);
  TGridSettings settings = grid.Settings();
  // Columns get fixed logical widths, 140 for name and 90 for the others; the parent test expects
  // to read the same numbers back at factor 1.5.
  for (TGridColumnSetting& column : settings.Columns) column.Width = column.Field == u"name" ? 140 : 90;
  grid.ApplySettings(settings);
  grid.resize(400, 200);
  grid.show();
  QCoreApplication::processEvents();
  // The id column is left out of the printed sizes.
  for (const TGridColumnSetting& column : grid.Settings().Columns)
    if (column.Field != u"id") print(qPrintable(QStringLiteral("column-") + column.Field), QSize(column.Width, 0));
  print("grid", grid.size());
  print("grid-viewport", grid.viewport()->size());

  const QIcon icon = ColourIcon(Qt::red, 16);
  // The pixmap is requested at the application's device pixel ratio; its device-independent size
  // must stay 16 by 16 under both factors.
  const QPixmap pixmap = icon.pixmap(QSize(16, 16), app.devicePixelRatio());
  print("icon", pixmap.deviceIndependentSize().toSize());
  TFoldableGroupBox group(QStringLiteral("Group"));
  print("foldable", group.sizeHint());

  TCVBNonModalRecordSet rs(db());
  rs.SetSchemaName(QStringLiteral("nwm_gridrows"));
  // The inserted row is opened for editing so that the editor window lays out its field edits,
  // including the amount edit measured below.
  rs.InitByDBID(rsaEdit, id);
  TQVRecordEditorWindow editor(rs, nullptr);
  editor.show();
  QCoreApplication::processEvents();
  print("editor", editor.sizeHint());
  print("editor-amount", editor.FieldEdit(QStringLiteral("amount"))->size());
  editor.reject();
  // Two ratios are printed, the grid's and the pixmap's, and the parent expects both to be 1 at
  // factor 1 and 1.5 at factor 1.5.
  out << "ratio " << grid.devicePixelRatioF() << ' ' << pixmap.devicePixelRatio() << '\n';
}

struct TProbe {
  QMap<QString, QString> Sizes;
  QStringList Ratios;
  QString Error;
};

// RunProbe starts this same test binary again, filtered to the probe, with the scale factor and
// the offscreen platform in its environment; on a timeout or a non-zero exit it returns all of the
// output as the error.
TProbe RunProbe(const QString& AFactor) {
  QProcess process;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("NWM_SCALE_PROBE"), QStringLiteral("1"));
  env.insert(QStringLiteral("QT_SCALE_FACTOR"), AFactor);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  process.setProcessEnvironment(env);
  // /proc/self/exe names the running executable; this lookup works only on Linux.
  process.start(QFile::symLinkTarget(QStringLiteral("/proc/self/exe")), {QStringLiteral("--gtest_filter=ScaleProbe.*")});
  TProbe probe;
  if (!process.waitForFinished(120000) || process.exitCode() != 0) {
    probe.Error = QString::fromLocal8Bit(process.readAllStandardOutput() + process.readAllStandardError());
    return probe;
  }
  for (const QString& line : QString::fromLocal8Bit(process.readAllStandardOutput()).split(u'\n')) {
    // Taking sections 2 onward keeps the width and height together, e.g. "140 0" is stored under
    // "column-name".
    if (line.startsWith(QStringLiteral("size "))) probe.Sizes.insert(line.section(u' ', 1, 1), line.section(u' ', 2));
    if (line.startsWith(QStringLiteral("ratio "))) probe.Ratios = line.mid(6).split(u' ');
  }
  return probe;
}

TEST(ScaledSizesTest, LogicalSizesAreTheSameUnderScaleFactorsOneAndOneAndAHalf) {
  TestDatabase::EnsureApplication();
  const TProbe one = RunProbe(QStringLiteral("1"));
  const TProbe scaled = RunProbe(QStringLiteral("1.5"));
  ASSERT_TRUE(one.Error.isEmpty()) << one.Error.toStdString();
  ASSERT_TRUE(scaled.Error.isEmpty()) << scaled.Error.toStdString();
  EXPECT_EQ(one.Ratios, (QStringList{"1", "1"}));
  EXPECT_EQ(scaled.Ratios, (QStringList{"1.5", "1.5"})) << "the scale factor took effect";
  // Factor 1 must yield nine sizes, which catches a probe that printed too few lines; each of them
  // must then match the value measured at 1.5.
  ASSERT_EQ(one.Sizes.size(), 9);
  EXPECT_EQ(one.Sizes.value(QStringLiteral("column-name")), "140 0");
  EXPECT_EQ(one.Sizes.value(QStringLiteral("icon")), "16 16");
  for (auto it = one.Sizes.cbegin(); it != one.Sizes.cend(); ++it)
    EXPECT_EQ(scaled.Sizes.value(it.key()), it.value()) << it.key().toStdString();
}

}  // namespace
