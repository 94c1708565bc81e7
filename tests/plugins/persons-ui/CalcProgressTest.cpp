// The calculation progress window's behaviour without a screen: the module line, the entries newest first,
// the result, the elapsed time under an injected tick source, the rate of screen updates, jumps once the
// job has ended, Cancel only during a pass, and the copy of rows in each format.
#include "plugins/src/persons-ui/_frmPluginNWMCalcProgress.h"

#include <gtest/gtest.h>

namespace {

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

struct Harness {
  TfrmPluginNWMCalcProgress Progress;
  quint64 Now = 1000;
  int Shows = 0, Hides = 0, Processed = 0;
  QList<QPair<int, qint64>> Jumps;
  int Cancels = 0;
  explicit Harness(const QString& ALanguage = QStringLiteral("en")) {
    Progress.SetLanguage(ALanguage);
    Progress.SetFormatSettings(ALanguage == u"de" ? TFormatSettings::German() : TFormatSettings::English());
    Progress.Ticks = [this] { return Now; };
    Progress.OnShow = [this] { ++Shows; };
    Progress.OnHide = [this] { ++Hides; };
    Progress.OnProcessMessages = [this] { ++Processed; };
    Progress.OnJump = [this](TQVCalcErrorJumpType AType, qint64 AID) { Jumps.append({int(AType), AID}); };
    Progress.OnCancel = [this] { ++Cancels; };
  }
  QStringList Rows() {
    QStringList rows;
    for (int i = 0; i < Progress.Model().rowCount(); ++i)
      rows.append(Progress.Model().data(Progress.Model().index(i), Qt::DisplayRole).toString());
    return rows;
  }
};

TEST(CalcProgress, ModuleLineResultAndEntriesNewestFirst) {
  Harness h;
  h.Progress.SetModuleTypeName(h.Progress.Text("IDS_MOD"));
  h.Progress.Start(QStringLiteral("Commissions"), {});
  EXPECT_EQ(h.Shows, 1);
  EXPECT_EQ(h.Progress.ModuleLine(), QStringLiteral("Module: Commissions"));
  EXPECT_TRUE(h.Progress.Running());
  EXPECT_FALSE(h.Progress.CloseEnabled());
  EXPECT_TRUE(h.Progress.CancelEnabled());
  // Informational lines only pass through the log line; errors and warnings become entries.
  h.Progress.DoWriteLog(QStringLiteral("hint"), ltHint, cejNone, -1);
  h.Progress.DoWriteLog(QStringLiteral("info"), ltInfo, cejNone, -1);
  EXPECT_TRUE(h.Rows().isEmpty());
  EXPECT_EQ(h.Progress.LogLine(), QStringLiteral("info"));
  h.Progress.DoWriteLog(QStringLiteral("first"), ltWarning, cejNone, -1);
  h.Progress.DoWriteLog(QStringLiteral("second"), ltError, cejContract, 17);
  h.Progress.WriteLogOnly(QStringLiteral("third"), ltInfo);
  EXPECT_EQ(h.Rows(), (QStringList{"third", "second", "first"}));
  // A jump only once the job has ended.
  EXPECT_FALSE(h.Progress.CanJump(1));
  h.Progress.JumpClick(1);
  EXPECT_TRUE(h.Jumps.isEmpty());
  h.Progress.Stop(false, true);
  EXPECT_EQ(h.Progress.Result(), TfrmPluginNWMCalcProgress::rFailure);
  EXPECT_EQ(h.Progress.ResultText(), QStringLiteral("Errors occurred during calculation"));
  EXPECT_TRUE(h.Progress.Visible()) << "a failure stays open";
  EXPECT_TRUE(h.Progress.ModuleLine().isEmpty());
  EXPECT_EQ(h.Progress.GaugePosition(), h.Progress.GaugeMax());
  EXPECT_FALSE(h.Progress.CancelEnabled());
  EXPECT_FALSE(h.Progress.CanJump(0)) << "no target";
  h.Progress.JumpClick(1);
  EXPECT_EQ(h.Jumps, (QList<QPair<int, qint64>>{{int(cejContract), 17}}));
  // Success with close-on-success hides; a later line shows the window again.
  h.Progress.Start({}, {});
  EXPECT_EQ(h.Progress.ModuleLine(), QStringLiteral("Module: unknown"));
  EXPECT_FALSE(h.Progress.CancelEnabled()) << "no pass without a module";
  h.Progress.Stop(true, true);
  EXPECT_FALSE(h.Progress.Visible());
  EXPECT_EQ(h.Hides, 1);
  h.Progress.DoWriteLog(QStringLiteral("late"), ltWarning, cejNone, -1);
  EXPECT_TRUE(h.Progress.Visible());
  EXPECT_EQ(h.Rows().size(), 4) << "Start does not clear the list";
  h.Progress.Clear();
  EXPECT_TRUE(h.Rows().isEmpty());
}

TEST(CalcProgress, DeletionTextAndCancelOnlyDuringAPass) {
  Harness h(QStringLiteral("de"));
  h.Progress.SetModuleTypeName(h.Progress.Text("IDS_MOD"));
  h.Progress.Start({}, QStringLiteral("Abrechnung löschen"));
  EXPECT_EQ(h.Progress.ModuleLine(), QStringLiteral("Modul: Abrechnung löschen"));
  h.Progress.CancelClick();
  EXPECT_EQ(h.Cancels, 0);
  h.Progress.Stop(true, false);
  EXPECT_EQ(h.Progress.ResultText(), QStringLiteral("Abrechnung erfolgreich beendet"));
  h.Progress.Start(QStringLiteral("Provisionen"), {});
  h.Progress.CancelClick();
  h.Progress.CancelClick();
  EXPECT_EQ(h.Cancels, 1);
  EXPECT_FALSE(h.Progress.CancelEnabled());
}

// A statement run offers Cancel although no pass runs, and ends with its own result line: what it wrote,
// or why it wrote nothing, on the colour of a job that did nothing.
TEST(CalcProgress, AStatementRunsCancelAndItsOwnResult) {
  Harness h;
  h.Progress.Start({}, {});
  EXPECT_FALSE(h.Progress.CancelEnabled());
  h.Progress.SetCancellable(true);
  EXPECT_TRUE(h.Progress.CancelEnabled());
  h.Progress.CancelClick();
  EXPECT_EQ(h.Cancels, 1);
  h.Progress.StopWith(TfrmPluginNWMCalcProgress::rNothing, QStringLiteral("No statement written: the group has no persons."));
  EXPECT_EQ(h.Progress.Result(), TfrmPluginNWMCalcProgress::rNothing);
  EXPECT_EQ(h.Progress.ResultText(), QStringLiteral("No statement written: the group has no persons."));
  EXPECT_TRUE(h.Progress.Visible()) << "the window stays to be read";
  EXPECT_FALSE(h.Progress.CancelEnabled());
  h.Progress.SetCancellable(true);
  EXPECT_FALSE(h.Progress.CancelEnabled()) << "only while a job runs";
  // The next job's result is its own again.
  h.Progress.Start({}, {});
  h.Progress.Stop(true, false);
  EXPECT_EQ(h.Progress.ResultText(), QStringLiteral("Calculation successfully finished"));
}

TEST(CalcProgress, ElapsedTimeInGermanAndEnglish) {
  const struct {
    double Seconds;
    const char* English;
    const char* German;
  } cases[] = {{12.34, "12.34 s", "12,34 s"}, {59.99, "59.99 s", "59,99 s"}, {60, "1.00 m", "1,00 m"},
               {150, "2.50 m", "2,50 m"},     {3600, "1.00 h", "1,00 h"},   {4500, "1.25 h", "1,25 h"}};
  Harness en, de(QStringLiteral("de"));
  for (const auto& c : cases) {
    EXPECT_EQ(en.Progress.ElapsedText(c.Seconds), QString::fromUtf8(c.English)) << c.Seconds;
    EXPECT_EQ(de.Progress.ElapsedText(c.Seconds), QString::fromUtf8(c.German)) << c.Seconds;
  }
}

// Pending events are processed at most once per 100 ms of ticks; Start and Stop reset the limiter; the
// time counts from the show.
TEST(CalcProgress, ScreenUpdatesAreRateLimited) {
  Harness h;
  h.Progress.Start(QStringLiteral("M"), {});
  h.Progress.DoOnProgress(QStringLiteral("a"), 1, 10);
  EXPECT_EQ(h.Processed, 1) << "the first update after Start is drawn";
  for (int i = 0; i < 50; ++i) {
    h.Now += 2;
    h.Progress.DoWriteLog(QStringLiteral("hint"), ltHint, cejNone, -1);
  }
  EXPECT_EQ(h.Processed, 1) << "100 ms have not passed";
  h.Now += 1;
  h.Progress.DoOnProgress(QStringLiteral("b"), 5, 3);  // Max below the position does not fail
  EXPECT_EQ(h.Processed, 2);
  EXPECT_EQ(h.Progress.GaugePosition(), 5);
  EXPECT_EQ(h.Progress.GaugeMax(), 3);
  EXPECT_EQ(h.Progress.StateLine(), QStringLiteral("Calculation for b"));
  EXPECT_EQ(h.Progress.TimeText(), QStringLiteral("0.10 s"));
}

TEST(CalcProgress, CopyOfThreeRowsInEachFormat) {
  Harness h;
  h.Progress.Start(QStringLiteral("M"), {});
  h.Progress.WriteLogOnly(QStringLiteral("a \"quoted\" line"), ltWarning);
  h.Progress.WriteLogOnly(QStringLiteral("Größe <b> & {x}\\"), ltError);
  h.Progress.WriteLogOnly(QStringLiteral("plain"), ltInfo);
  const QList<int> rows{0, 1, 2};
  EXPECT_EQ(h.Progress.CopyRows(rows, TfrmPluginNWMCalcProgress::cfText),
            QStringLiteral("plain\nGröße <b> & {x}\\\na \"quoted\" line"));
  EXPECT_EQ(h.Progress.CopyRows(rows, TfrmPluginNWMCalcProgress::cfCSV),
            QStringLiteral("\"plain\"\r\n\"Größe <b> & {x}\\\"\r\n\"a \"\"quoted\"\" line\"\r\n"));
  EXPECT_EQ(h.Progress.CopyRows(rows, TfrmPluginNWMCalcProgress::cfHTML),
            QStringLiteral("<html><body><table><tr><td>plain</td></tr><tr><td>Größe &lt;b&gt; &amp; {x}\\</td></tr>"
                           "<tr><td>a &quot;quoted&quot; line</td></tr></table></body></html>"));
  EXPECT_EQ(h.Progress.CopyRows(rows, TfrmPluginNWMCalcProgress::cfRTF),
            QStringLiteral("{\\rtf1\\ansi\\deff0 plain\\par\nGr\\u246?\\u223?e <b> & \\{x\\}\\\\\\par\na \"quoted\" line\\par}"));
}

}  // namespace
