// The undo of a run whose payouts have left the house, from the command line, over the example organisation
// after its April run (Mia 144.00, Sam 96.00): a payout marked transferred keeps the whole run, named in the
// refusal in both languages; an exported payout is recorded with its file and undone only when asked for.
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/rtl/DateTime.h"

#include "support/NwmhostTest.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

class nwmhostPayouts : public NwmhostTest {
protected:
  void SetUp() override {
    NwmhostTest::SetUp();
    ImportExampleAprilRun();
  }
  // The rows' values as they are (in place of NwmhostTest::Rows's text).
  QList<QVariantList> Rows(const char* ATable, const QStringList& AFields) {
    TDatabase db(FTestDb->Url(), Catalogues());
    TClientSQL sql(db, QLatin1String(ATable), csaSelect);
    for (const QString& field : AFields) sql.AddField(field);
    sql.Execute();
    return sql.Rows();
  }
  void SetTransferred(const QVariant& ADate) {
    TDatabase db(FTestDb->Url(), Catalogues());
    TClientSQL sql(db, QStringLiteral("nwm_payoutrecords"), csaUpdate);
    sql.AddField(QStringLiteral("payedoutdate"), ADate);
    sql.Filters().AddFilter(QStringLiteral("addressid"), 3);  // Mia
    sql.Execute();
  }
  // The passes not deleted, newest first.
  QStringList LivePasses() {
    QStringList live;
    for (const QVariantList& row : Rows("nwm_calcpasses", {QStringLiteral("id"), QStringLiteral("calcpassstateid")}))
      if (row[1].toInt() == 1) live.prepend(row[0].toString());
    return live;
  }
};

TEST_F(nwmhostPayouts, ATransferredPayoutKeepsItsRunAndAnExportedOneIsUndoneOnlyWhenAskedFor) {
  const QStringList passes = LivePasses();
  ASSERT_GE(passes.size(), 2);
  ASSERT_EQ(Rows("nwm_payoutrecords", {QStringLiteral("id")}).size(), 2);

  // Mia's payout transferred: every pass of the run is refused, whichever is named, and she is named.
  SetTransferred(QVariant::fromValue(EncodeDate(2024, 5, 2)));
  const struct {
    const char* Language;
    QString Pass, Said;
  } refusals[] = {
      {"en", passes.first(), "Transferred payouts are not booked back: Middle, Mia (Graz) 144.00, transferred on 02/05/2024."},
      {"de", passes.last(), "Überwiesene Auszahlungen werden nicht rückgebucht: Middle, Mia (Graz) 144,00, überwiesen am 02.05.2024."},
  };
  for (const auto& c : refusals) {
    const THostProgramRun refused = Run({QStringLiteral("delete-pass"), c.Pass}, QLatin1String(c.Language));
    EXPECT_EQ(refused.ExitCode, 1) << c.Language;
    EXPECT_TRUE(refused.Err.contains(c.Said)) << refused.Err.toStdString();
    EXPECT_EQ(LivePasses(), passes) << c.Language;
    EXPECT_EQ(Rows("nwm_payoutrecords", {QStringLiteral("id")}).size(), 2) << c.Language;
  }

  // Not transferred, but exported: the export is recorded; the undo names it and waits for the option.
  SetTransferred(QVariant());
  QTemporaryDir out;
  const QString file = out.filePath(QStringLiteral("payouts.qvxml"));
  Host({QStringLiteral("export"), QStringLiteral("--out"), file, QStringLiteral("--part"), QStringLiteral("nwm_payout")});
  const QList<QVariantList> exports = Rows("nwm_payoutexports", {QStringLiteral("exportfile"), QStringLiteral("exportuser")});
  ASSERT_EQ(exports.size(), 2);
  for (const QVariantList& row : exports) {
    EXPECT_EQ(row[0].toString(), QFileInfo(file).absoluteFilePath());
    EXPECT_FALSE(row[1].toString().isEmpty());
  }
  const THostProgramRun asked = Run({QStringLiteral("delete-pass"), passes.first()});
  EXPECT_EQ(asked.ExitCode, 1);
  EXPECT_TRUE(asked.Err.contains(QStringLiteral("exported on 02/05/2024 by ")) && asked.Err.contains(QStringLiteral(" to '%1'").arg(file)) &&
              asked.Err.contains(QStringLiteral("new payouts for the receiving system")) && asked.Err.contains(QStringLiteral("--undo-exported")))
      << asked.Err.toStdString();
  EXPECT_EQ(LivePasses(), passes);
  const THostProgramRun undone = Run({QStringLiteral("delete-pass"), QStringLiteral("--undo-exported"), passes.first()});
  EXPECT_EQ(undone.ExitCode, 0) << undone.Err.toStdString();
  EXPECT_TRUE(LivePasses().isEmpty());
  EXPECT_TRUE(Rows("nwm_payoutrecords", {QStringLiteral("id")}).isEmpty());
  EXPECT_EQ(Rows("nwm_payoutexports", {QStringLiteral("id")}).size(), 2) << "what left the house stays recorded";
}

}  // namespace
