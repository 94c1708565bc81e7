// The special agreements' trial with the modules loaded as the host loads them: through the module's
// interface in process and through `nwmhost agreements`, over the career organisation.
#include "CareerOrganisation.h"

#include "host/calc/ISpecialAgreementsTrial.h"

namespace {

using namespace career;

class CalvaneAgreementsCommandTest : public CalvaneCareerTest {
protected:
  IntfPtr<ISpecialAgreementsTrial> Trial() {
    void* obj = nullptr;
    if (!HostMainInterface()->GetPluginInterface(ISpecialAgreementsTrial::IID, &obj))
      return {};
    return IntfPtr<ISpecialAgreementsTrial>::adopt(static_cast<ISpecialAgreementsTrial*>(obj));
  }
  qint64 Contract() { return Rows(QStringLiteral("nwm_products"), {"id"}).value(0).toLongLong(); }
  THostProgramRun Command(const QStringList& AArgs, const QString& AUser = QStringLiteral("tester")) {
    QStringList args{"--db", FTestDb->Url(), "--language", "en", "--user", AUser, "--no-default-modules"};
    for (const char* module : {"plugins/PertrixServer.so", "plugins/CalvaneServer.so"})
      args << QStringLiteral("--module") << BuildPath(QLatin1String(module));
    return RunHostProgram(QStringLiteral("nwmhost"), args + AArgs);
  }
};

// In process: the career column per person of the upline, a contract agreement for A, the log lines; no
// booking is written. Unknown contracts and items are refused with their texts.
TEST_F(CalvaneAgreementsCommandTest, TheTrialIsOfferedByTheModule) {
  StartCase();
  Insert(QStringLiteral("nwmgc_carrerspecialagreements"),
         {{"sellingpartnerid", A}, {"carreertypeid", K1}, {"contractid", Contract()}, {"diffev", 1.0}, {"diffuv", 1.0}});
  const IntfPtr<ISpecialAgreementsTrial> trial = Trial();
  ASSERT_TRUE(trial);
  QList<TSpecialAgreementTrialRow> rows;
  QList<TSpecialAgreementTrialLine> log;
  QString error;
  ASSERT_TRUE(trial->RunSpecialAgreementsTrial(Contract(), K1Ident, rows, log, error)) << error.toStdString();
  QStringList shown;
  for (const TSpecialAgreementTrialRow& row : rows)
    shown.append(QStringLiteral("%1 %2/%3/%4").arg(row.SellingPartnerID).arg(row.CarreerPercent).arg(row.DiffPercent).arg(row.TotalPercent));
  EXPECT_EQ(shown, (QStringList{"101 10/1/11", "102 12/-1/11", "103 2/0/2", "104 11/0/11"}));
  ASSERT_FALSE(log.isEmpty());
  EXPECT_EQ(log.first().LogType, ltInfo);
  EXPECT_TRUE(Rows(QStringLiteral("nwm_accountrecords"), {"id"}).isEmpty());

  EXPECT_FALSE(trial->RunSpecialAgreementsTrial(999999, K1Ident, rows, log, error));
  EXPECT_EQ(error, QStringLiteral("Contract 999999 not found"));
  EXPECT_FALSE(trial->RunSpecialAgreementsTrial(Contract(), QStringLiteral("{NONE}"), rows, log, error));
  EXPECT_EQ(error, QStringLiteral("No career plan or distribution calculation '{NONE}'"));
}

// The command prints a line per person and the log lines with their types; an unknown contract or item and
// a user without the right end with exit status 1.
TEST_F(CalvaneAgreementsCommandTest, TheCommandPrintsTheTrial) {
  StartCase();
  const QString contract = QString::number(Contract());
  FRunControl.reset();
  FSession.reset();
  const THostProgramRun run = Command({"agreements", contract, K1Ident});
  ASSERT_EQ(run.ExitCode, 0) << run.Out.toStdString() << run.Err.toStdString();
  const QStringList lines = run.Out.split(u'\n', Qt::SkipEmptyParts);
  ASSERT_GE(lines.size(), 5) << run.Out.toStdString();
  EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Partner A"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[1].simplified().endsWith(QStringLiteral("10.00 0.00 10.00 no"))) << lines[1].toStdString();
  EXPECT_TRUE(lines[4].simplified().endsWith(QStringLiteral("11.00 0.00 11.00 no"))) << lines[4].toStdString();
  EXPECT_TRUE(run.Out.contains(QStringLiteral("info: Starting calculation without special agreements"))) << run.Out.toStdString();

  EXPECT_EQ(Command({"agreements", "999999", K1Ident}).ExitCode, 1);
  const THostProgramRun unknown = Command({"agreements", contract, "{NONE}"});
  EXPECT_EQ(unknown.ExitCode, 1);
  EXPECT_TRUE(unknown.Err.contains(QStringLiteral("{NONE}"))) << unknown.Err.toStdString();
  EXPECT_EQ(Command({"agreements", contract}).ExitCode, 2);

  ASSERT_EQ(Command({"user", "add", "clerk"}).ExitCode, 0);
  const THostProgramRun refused = Command({"agreements", contract, K1Ident}, QStringLiteral("clerk"));
  EXPECT_EQ(refused.ExitCode, 1);
  EXPECT_TRUE(refused.Err.contains(QStringLiteral("No right to special agreements"))) << refused.Err.toStdString();
}

// A seller paid by a fixed percentage keeps the contract's agreement: of a gross 800.00 A's fixed 10 % and
// the agreement's 5 % pay 120.00 (80.00 without the agreement), B gets the difference to its level's 22 %;
// the trial shows the agreement on A's line.
TEST_F(CalvaneAgreementsCommandTest, AFixedPercentageKeepsTheContractsAgreement) {
  qint64 agreement = -1;
  StartCase([&] {
    TClientSQL fixedSettings(Db(), QStringLiteral("nwmgc_careerfixedsettings"), csaDelete);
    fixedSettings.Execute();
    TGlobalSettings(Db()).WriteString(QStringLiteral("CALCRUN"), QStringLiteral("AMOUNT"), QStringLiteral("800"));
    Insert(QStringLiteral("nwmgc_productpersonlevels"),
           {{"carreertypeid", K1}, {"addressid", A}, {"percentfix", 10.0}, {"percentuvfix", 10.0}});
    agreement = Insert(QStringLiteral("nwmgc_carrerspecialagreements"), {{"sellingpartnerid", A}, {"carreertypeid", K1},
                                                                         {"contractid", Contract()}, {"diffev", 5.0}, {"diffuv", 5.0}});
  });
  const auto sellerRows = [this] { return Bookings().mid(0, 2); };
  ASSERT_TRUE(Run()) << Log().toStdString();
  EXPECT_EQ(sellerRows(), (QStringList{"101 120.00 11 0 15 ev no", "102 56.00 11 0 7 uv no"})) << Log().toStdString();
  EXPECT_TRUE(Log().contains(QStringLiteral("Person 'Partner A' has fixed defined 10.0000% (no level)"))) << Log().toStdString();

  const IntfPtr<ISpecialAgreementsTrial> trial = Trial();
  ASSERT_TRUE(trial);
  QList<TSpecialAgreementTrialRow> rows;
  QList<TSpecialAgreementTrialLine> log;
  QString error;
  ASSERT_TRUE(trial->RunSpecialAgreementsTrial(Contract(), K1Ident, rows, log, error)) << error.toStdString();
  ASSERT_FALSE(rows.isEmpty());
  EXPECT_EQ(QStringLiteral("%1 %2/%3/%4").arg(rows[0].SellingPartnerID).arg(rows[0].CarreerPercent).arg(rows[0].DiffPercent)
                .arg(rows[0].TotalPercent),
            QStringLiteral("101 10/5/15"));

  ASSERT_TRUE(FRunControl->DeleteCalculation(LastPass()));
  TClientSQL remove(Db(), QStringLiteral("nwmgc_carrerspecialagreements"), csaDelete);
  remove.Filters().AddFilter(QStringLiteral("id"), agreement);
  remove.Execute();
  ASSERT_TRUE(Run()) << Log().toStdString();
  EXPECT_EQ(sellerRows(), (QStringList{"101 80.00 11 0 10 ev no", "102 96.00 11 0 12 uv no"})) << Log().toStdString();
}

}  // namespace
