// Proportional back-bookings in whole runs over the career organisation: pass 1 books the structure walk
// of 1,000.00; later passes forward a negative gross booking to a back-booking definition, which books it
// back over the persons of pass 1 in proportion to what each received.
#include "CareerOrganisation.h"

#include "host/framework/QVLookupDataHandlerClient.h"

#include <QRegularExpression>

namespace {

using namespace career;

const QString BackIdent = QStringLiteral("{6C0B5D4E-1A2B-4C3D-8E9F-00000000B001}");
constexpr qint64 Back = 21, Definition = 1;
constexpr TDateTime Pass2To = TCalcRunFixture::CalcTo + 30, Pass3To = TCalcRunFixture::CalcTo + 60;
const char* const AllPlaceholders =
    "%percent%|%PERCENTFMT%|%OVPERCENT%|%OVPERCENTFMT%|%RULEPERCENT%|%RULEPERCENTFMT%|%CANCELLATIONPERCENT%|"
    "%CANCELLATIONPERCENTFMT%|%PROVFACTOR%|%PMTDESCR%|%SOURCEPMTDESCR%";

class CalvaneBackBookingTest : public CalvaneCareerTest {
protected:
  // The career organisation with a definition: amount source "Betrag Abrechnung", only positive earlier
  // bookings; step 1 books type 11 rows not yet handled in proportion to the total and marks them, step 2
  // (same group) collects type 12 rows not yet handled into group bookings and marks them.
  void StartBackCase(const std::function<void()>& AChange = {}) {
    StartCase([this, AChange] {
      Insert(QStringLiteral("nwm_payrecordtype"), {{"id", Back}, {"descr", "Back"}, {"calc_modulecareer", BackIdent}});
      Insert(QStringLiteral("nwmgc_proportionallybookings"),
             {{"id", Definition}, {"globalrecuid", BackIdent}, {"title", "Storno"}, {"payvaluesource", 2},
              {"amountsignmode", 1}, {"ownerpmtdescr", QString::fromLatin1(AllPlaceholders)},
              {"structpmtdescr", QString::fromLatin1(AllPlaceholders)}});
      Step({{"sortpriority", 1}, {"groupindex", 1}, {"sourcepayrecordtypeid", Structure}, {"validcancellationcalcpass", 1},
            {"updatecancellationcalcpass", true}});
      Step({{"sortpriority", 2}, {"groupindex", 1}, {"sourcepayrecordtypeid", Overrun}, {"bookasgroupedsum", true},
            {"validcancellationcalcpass", 1}, {"updatecancellationcalcpass", true}});
      if (AChange)
        AChange();
    });
  }
  qint64 Step(QVariantMap AValues) {
    AValues.insert(QStringLiteral("proportionallybookingsid"), Definition);
    return Insert(QStringLiteral("nwmgc_proportionallybookingsteps"), AValues);
  }
  // The next passes forward AAmount to the definition.
  void ForwardToDefinition(double AAmount) {
    TGlobalSettings settings(Db());
    settings.WriteString(QStringLiteral("CALCRUN"), QStringLiteral("CAREERTYPE"), QString::number(Back));
    settings.WriteString(QStringLiteral("CALCRUN"), QStringLiteral("AMOUNT"), QString::number(AAmount));
  }
  bool RunTo(TDateTime ATo) { return FRunControl->ExecuteCalcModules({QStringLiteral("RUNEXEC")}, ATo); }
  // The persons' rows of the pass: "person amount type factor percent mode overrun".
  QStringList PassBookings(qint64 APass) {
    TClientSQL sql(Db(), QStringLiteral("nwm_accountrecords"), csaSelect);
    sql.AddField(QStringLiteral("id"));
    sql.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
    sql.Execute();
    QSet<qint64> ids;
    for (const QVariantList& row : sql.Rows())
      ids.insert(row[0].toLongLong());
    QStringList all = Bookings(), ofPass;
    const QStringList allIds = Rows(QStringLiteral("nwm_accountrecords"), {"id"});
    for (int i = 0; i < all.size(); ++i)
      if (ids.contains(allIds[i].toLongLong()))
        ofPass.append(all[i]);
    return ofPass;
  }
  QStringList PassTexts(qint64 APass) {
    TClientSQL sql(Db(), QStringLiteral("nwm_accountrecords"), csaSelect);
    sql.AddField(QStringLiteral("descr"));
    sql.Filters().AddFilter(QStringLiteral("calcpassid"), APass);
    sql.Execute();
    QStringList texts;
    for (const QVariantList& row : sql.Rows())
      texts.append(row[0].toString());
    return texts;
  }
  // The earlier-booking view: "id amount mark" per account row.
  QStringList View() { return Rows(QStringLiteral("nwmgc_accountrecords_backbock"), {"id", "amount", "cancellationcalcpassid"}); }
  QStringList Marks() { return Rows(QStringLiteral("nwmgc_accountrecords_backbock"), {"cancellationcalcpassid"}); }
  QString LogText(qint64 APass) { return LogOf(APass).join(u'\n'); }
};

// Pass 2 books half of each earlier booking back; D's two rows of type 11 are one earlier booking.
const QStringList Pass2Rows{"101 -47.50 11 0 9.5 ev no", "102 -57.00 11 0 11.4 uv no", "103 -10.00 11 0 2 uv no",
                            "104 -53.00 11 0 10.6 uv no", "300 -25.00 11 0 5 - no", "103 -30.75 12 0 50 uv yes",
                            "104 -12.30 12 0 50 uv yes", "900 -264.45 12 0 50 - yes"};

TEST_F(CalvaneBackBookingTest, ANegativeBookingIsBookedBackInProportionAndMarksEveryRowBehindIt) {
  StartBackCase();
  ASSERT_TRUE(Run()) << Log().toStdString();
  ASSERT_EQ(Bookings(), StructureRows);
  const QStringList afterPass1 = View();

  ForwardToDefinition(-500);
  ASSERT_TRUE(RunTo(Pass2To)) << LogText(LastPass()).toStdString();
  const qint64 pass2 = LastPass();
  EXPECT_EQ(PassBookings(pass2), Pass2Rows) << LogText(pass2).toStdString();
  const QStringList texts = PassTexts(pass2);
  ASSERT_EQ(texts.size(), 8);
  EXPECT_EQ(texts[3], QStringLiteral("50.00|50.00%|10.60|10.60%|100.00|100.00%|100.00|100.00%|0.0000|P-100|Diff 8.00% P-100"));
  // A group booking fills its percent and the payment text; the other placeholders stay.
  EXPECT_EQ(texts[7], QStringLiteral("50.00|50.00%|%OVPERCENT%|%OVPERCENTFMT%|%RULEPERCENT%|%RULEPERCENTFMT%|"
                                     "%CANCELLATIONPERCENT%|%CANCELLATIONPERCENTFMT%|%PROVFACTOR%|P-100|%SOURCEPMTDESCR%"));
  // Every row of pass 1 carries pass 2's mark, D's two rows too; pass 2's own rows none.
  QStringList marks;
  for (const QString& row : View())
    marks.append(row.section(u' ', 2, 2));
  EXPECT_EQ(marks.mid(0, 9), QStringList(9, QString::number(pass2)));
  EXPECT_EQ(marks.mid(9), QStringList(marks.size() - 9, QStringLiteral("0")));

  // Pass 3: every earlier booking is handled; nothing is booked on a person.
  ASSERT_TRUE(RunTo(Pass3To)) << LogText(LastPass()).toStdString();
  const qint64 pass3 = LastPass();
  EXPECT_TRUE(PassBookings(pass3).isEmpty()) << LogText(pass3).toStdString();

  // Deleting passes 3 and 2 leaves the bookings and the marks as after pass 1.
  ASSERT_TRUE(FRunControl->DeleteCalculation(pass3));
  ASSERT_TRUE(FRunControl->DeleteCalculation(pass2));
  EXPECT_EQ(Bookings(), StructureRows);
  EXPECT_EQ(View(), afterPass1);
}

// A pass that fails after it has marked rows leaves no mark behind.
TEST_F(CalvaneBackBookingTest, APassFailingAfterMarksLeavesThemAsBefore) {
  StartBackCase([this] {
    Step({{"sortpriority", 3}, {"sourcepayrecordtypeid", Overrun}, {"backbookmode", 3}});
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  const QStringList afterPass1 = View();
  ForwardToDefinition(-500);
  EXPECT_FALSE(RunTo(Pass2To));
  const QString log = LogText(LastPass());
  EXPECT_TRUE(log.contains(QStringLiteral("There is no EV volume on contract"))) << log.toStdString();
  EXPECT_EQ(Bookings(), StructureRows);
  EXPECT_EQ(View(), afterPass1);
}

// Applying the earlier bookings' provision percent takes the amount-weighted mean of a grouped booking:
// D's half of 106.00 is -53.00, x (76 x 8 + 30 x 3) / 106 % = -3.49 (the summed percents would give -5.83).
TEST_F(CalvaneBackBookingTest, AGroupedBookingsProvisionPercentIsTheAmountWeightedMean) {
  StartBackCase([this] {
    TClientSQL update(Db(), QStringLiteral("nwmgc_proportionallybookingsteps"), csaUpdate);
    update.AddField(QStringLiteral("applyorigprovpercent"), true);
    update.Execute();
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  ForwardToDefinition(-500);
  ASSERT_TRUE(RunTo(Pass2To)) << LogText(LastPass()).toStdString();
  const QStringList rows = PassBookings(LastPass());
  ASSERT_EQ(rows.size(), 8) << LogText(LastPass()).toStdString();
  EXPECT_EQ(rows[3].section(u' ', 0, 1), QStringLiteral("104 -3.49"));
}

// The gross-against-payout factor sums the contract's gross rows one by one: a correction of -400.00 in
// pass 1 beside its 1,000.00 leaves the positive gross total at 1,000.00, so the total of -500.00 is charged
// as it stands (netting the pass first would charge -500 x 1,000 / 600 = -833.33).
TEST_F(CalvaneBackBookingTest, TheGrossFactorCountsACorrectionOfThePassApart) {
  StartBackCase([this] {
    TClientSQL update(Db(), QStringLiteral("nwmgc_proportionallybookingsteps"), csaUpdate);
    update.AddField(QStringLiteral("backbookmode"), 1);
    update.AddField(QStringLiteral("applybruttovspayoutfactor"), 1);
    update.Filters().AddFilter(QStringLiteral("sortpriority"), 1);
    update.Execute();
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  TClientSQL gross(Db(), QStringLiteral("nwm_productbruttorecords"), csaSelect);
  for (const char* field : {"productid", "payrecordtypeid", "calcpassid", "executeid", "valdate", "amount_brutto"})
    gross.AddField(QLatin1String(field));
  gross.Execute();
  ASSERT_EQ(gross.Rows().size(), 1);
  const QVariantList row = gross.Rows().first();
  ASSERT_EQ(row[5].toDouble(), 1000.0);
  Insert(QStringLiteral("nwm_productbruttorecords"),
         {{"productid", row[0]}, {"payrecordtypeid", row[1]}, {"calcpassid", row[2]}, {"executeid", row[3]},
          {"valdate", row[4]}, {"amount_brutto", -400.0}, {"amount_income", -400.0}});
  ForwardToDefinition(-500);
  ASSERT_TRUE(RunTo(Pass2To)) << LogText(LastPass()).toStdString();
  // Each earlier booking of the step gets the total: D's first row too.
  const QStringList dRows = PassBookings(LastPass()).filter(QRegularExpression(QStringLiteral("^104 ")));
  ASSERT_FALSE(dRows.isEmpty()) << LogText(LastPass()).toStdString();
  EXPECT_EQ(dRows.first().section(u' ', 0, 2), QStringLiteral("104 -500.00 11")) << LogText(LastPass()).toStdString();
}

// A back-booking gross step in front of the definition: the storno of -500.00 first books back the
// contract's earlier gross rows of the type (+1,000.00 and -400.00) as one row of -600.00, which goes to the
// definition. Its own row leaves the positive gross total at 1,000.00: D is charged -600.00 (netting the
// passes first would charge -600 x 1,000 / 600 = -1,000.00).
TEST_F(CalvaneBackBookingTest, ABackBookedGrossRowCountsApartFromThePositiveTotal) {
  const QString stepsItem = QStringLiteral("{6C0B5D4E-1A2B-4C3D-8E9F-00000000B002}");
  StartBackCase([&, this] {
    TClientSQL update(Db(), QStringLiteral("nwmgc_proportionallybookingsteps"), csaUpdate);
    update.AddField(QStringLiteral("backbookmode"), 1);
    update.AddField(QStringLiteral("applybruttovspayoutfactor"), 1);
    update.Filters().AddFilter(QStringLiteral("sortpriority"), 1);
    update.Execute();
    const qint64 steps =
        Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", stepsItem}, {"title", "Steps"}, {"scripttypeid", 2}});
    Insert(QStringLiteral("nwm_scriptfixed"), {{"scriptid", steps}, {"percent", 0.0}, {"payrecordtypeid", Structure},
                                               {"debaccountmode", 1}, {"backbookprev", true}, {"fwdnegmoduleid", BackIdent}});
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  TClientSQL gross(Db(), QStringLiteral("nwm_productbruttorecords"), csaSelect);
  for (const char* field : {"productid", "payrecordtypeid", "calcpassid", "executeid", "valdate"})
    gross.AddField(QLatin1String(field));
  gross.Execute();
  ASSERT_EQ(gross.Rows().size(), 1);
  const QVariantList row = gross.Rows().first();
  Insert(QStringLiteral("nwm_productbruttorecords"),
         {{"productid", row[0]}, {"payrecordtypeid", row[1]}, {"calcpassid", row[2]}, {"executeid", row[3]},
          {"valdate", row[4]}, {"amount_brutto", -400.0}, {"amount_income", -400.0}});
  TClientSQL toSteps(Db(), QStringLiteral("nwm_payrecordtype"), csaUpdate);
  toSteps.AddField(QStringLiteral("calc_module"), stepsItem);
  toSteps.Filters().AddFilter(QStringLiteral("id"), FFixture->Commission);
  toSteps.Execute();
  TGlobalSettings(Db()).WriteString(QStringLiteral("CALCRUN"), QStringLiteral("AMOUNT"), QStringLiteral("-500"));
  ASSERT_TRUE(RunTo(Pass2To)) << LogText(LastPass()).toStdString();
  const QStringList dRows = PassBookings(LastPass()).filter(QRegularExpression(QStringLiteral("^104 ")));
  ASSERT_FALSE(dRows.isEmpty()) << LogText(LastPass()).toStdString();
  EXPECT_EQ(dRows.first().section(u' ', 0, 2), QStringLiteral("104 -600.00 11")) << LogText(LastPass()).toStdString();
}

// No earlier booking: the fallback career item books the amount; with none to be found the run stops.
TEST_F(CalvaneBackBookingTest, AContractWithoutBookingsTakesTheFallback) {
  StartBackCase([this] {
    Update(QStringLiteral("nwmgc_proportionallybookings"), Definition, {{"fallbackcareermoduleid", K1Ident}});
    ForwardToDefinition(1000);
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  QStringList amounts;
  for (const QString& row : Bookings())
    amounts.append(row.section(u' ', 0, 1));
  QStringList expected;
  for (const QString& row : StructureRows)
    expected.append(row.section(u' ', 0, 1));
  EXPECT_EQ(amounts, expected) << Log().toStdString();
  ASSERT_TRUE(FRunControl->DeleteCalculation(LastPass()));

  // Automatic: the pay record type names only the definition itself, no career item.
  Update(QStringLiteral("nwmgc_proportionallybookings"), Definition, {{"fallbackcareermoduleid", QString()}});
  EXPECT_FALSE(Run());
  EXPECT_TRUE(Log().contains(QStringLiteral("Proportional splitting with plan 'Storno' not determinable"))) << Log().toStdString();
  EXPECT_TRUE(Bookings().isEmpty());
}

// What the definition's switches and a step's settings change in pass 2, each set and taken back in one
// session: D's row (type 11) or the run's failure.
TEST_F(CalvaneBackBookingTest, SwitchesAndStepSettings) {
  StartBackCase();
  ASSERT_TRUE(Run()) << Log().toStdString();
  ForwardToDefinition(-500);
  const auto definition = [this](const char* AField, const QVariant& AValue) {
    return [=, this] { Update(QStringLiteral("nwmgc_proportionallybookings"), Definition, {{QLatin1String(AField), AValue}}); };
  };
  const auto firstStep = [this](const char* AField, const QVariant& AValue) {
    return [=, this] {
      TClientSQL update(Db(), QStringLiteral("nwmgc_proportionallybookingsteps"), csaUpdate);
      update.AddField(QLatin1String(AField), AValue);
      update.Filters().AddFilter(QStringLiteral("sortpriority"), 1);
      update.Execute();
    };
  };
  struct TCase {
    const char* Name;
    std::function<void()> Set, Back;
    const char* DRow;  // D's first row of the pass; empty: the run stops
    const char* Log;   // a text of the pass's log
  };
  // A contract formula reading the contract's row: its leverage times -250.
  const qint64 formula = Insert(QStringLiteral("nwm_contractformulas"), {{"descr", "leverage x -250"}});
  Insert(QStringLiteral("nwm_contractformulaitems"), {{"parentformulaid", formula}, {"ordindex", 1}, {"operation", 0},
                                                      {"operandkind", 1}, {"operandfield", "leverage"}});
  Insert(QStringLiteral("nwm_contractformulaitems"), {{"parentformulaid", formula}, {"ordindex", 2}, {"operation", 3},
                                                      {"operandkind", 0}, {"operandvalue", -250.0}});
  // The contract's positive gross rows without income, and back.
  const auto grossIncome = [this](bool ABack) {
    TClientSQL sql(Db(), QStringLiteral("nwm_productbruttorecords"), csaSelect);
    for (const char* field : {"id", "amount_brutto", "amount_income"})
      sql.AddField(QLatin1String(field));
    sql.Execute();
    for (const QVariantList& row : sql.Rows())
      if (row[1].toDouble() > 0)
        Update(QStringLiteral("nwm_productbruttorecords"), row[0].toLongLong(),
               {{"amount_income", ABack ? row[1].toDouble() : 0.0}});
  };
  // The earlier person-account bookings moved by days.
  const auto moveBookings = [this](int ADays) {
    TClientSQL sql(Db(), QStringLiteral("nwm_accountrecords"), csaSelect);
    sql.AddField(QStringLiteral("id"));
    sql.AddField(QStringLiteral("valdate"));
    sql.Execute();
    for (const QVariantList& row : sql.Rows())
      Update(QStringLiteral("nwm_accountrecords"), row[0].toLongLong(), {{"valdate", row[1].toDouble() + ADays}});
  };
  const qint64 stornoRule = Insert(QStringLiteral("nwm_stornorules"), {{"descr", "Forty"}});
  Insert(QStringLiteral("nwm_stornoruleitems"), {{"stornoruleid", stornoRule}, {"percent", 40.0}});
  const char* const noBookings = "Proportional splitting with plan 'Storno' not determinable";
  const char* const dGrouped = "104 -12.30 12 0 50 uv yes";  // D's group booking of type 12 alone
  const TCase cases[] = {
      {"only negative earlier bookings: none, no fallback", definition("amountsignmode", 2), definition("amountsignmode", 1),
       "", noBookings},
      {"only the forwarded type: none", definition("onlyoriginpayrectypes", true), definition("onlyoriginpayrectypes", false),
       "", noBookings},
      {"at most 10 days back: none", definition("maxdaysback", 10), definition("maxdaysback", 0), "", noBookings},
      {"at most 31 days back", definition("maxdaysback", 31), definition("maxdaysback", 0), "104 -53.00 11 0 10.6 uv no", ""},
      {"a base of 50 % is doubled", definition("payvaluepercentbase", 50.0), definition("payvaluepercentbase", 0.0),
       "104 -106.00 11 0 10.6 uv no", "The amount source's base is 50.00%, converted to 100% it gives -1000.00"},
      {"a payment reason is required", definition("paymentreasionrequired", true),
       definition("paymentreasionrequired", false), "", "the cancellation reason is explicitly required"},
      {"an unknown amount source", definition("payvaluesource", 7), definition("payvaluesource", 2), "",
       "not implemented PayValueSource!"},
      {"the definition is gone", [this] { Update(QStringLiteral("nwmgc_proportionallybookings"), Definition, {{"id", 99}}); },
       [this] { Update(QStringLiteral("nwmgc_proportionallybookings"), 99, {{"id", Definition}}); }, "",
       "Error when loading the settings for the calculation module!"},
      {"amount of the booking", firstStep("backbookmode", 2), firstStep("backbookmode", 0), "104 -106.00 11 0 -10.6 uv no", ""},
      {"the total", firstStep("backbookmode", 1), firstStep("backbookmode", 0), "104 -500.00 11 0 100 uv no", ""},
      {"the factor for others", firstStep("provfactoruv", 2.0), firstStep("provfactoruv", 0.0), "104 -106.00 11 2 10.6 uv no", ""},
      {"inverted", firstStep("invertamount", true), firstStep("invertamount", false), "104 53.00 11 0 10.6 uv no", ""},
      {"gross against payouts: 1,000.00 of 1,000.00", firstStep("applybruttovspayoutfactor", 1),
       firstStep("applybruttovspayoutfactor", 0), "104 -53.00 11 0 10.6 uv no", ""},
      {"a pay record type of its own", firstStep("destpayrecordtypeid", Overrun), firstStep("destpayrecordtypeid", 0),
       "104 -53.00 12 0 10.6 uv no", ""},
      {"full or partial cancellations only: not without a reason", firstStep("validforcancellationtype", -2),
       firstStep("validforcancellationtype", 0), dGrouped, ""},
      {"another product type", firstStep("sourceproducttypeid", 999), firstStep("sourceproducttypeid", 0), dGrouped, ""},
      {"only later value dates: skipped", firstStep("onlyfuturevaluta", true), firstStep("onlyfuturevaluta", false), dGrouped,
       "Booking for person Partner D over 106.00 lies in the past and is ignored."},
      {"handled bookings only: none is", firstStep("validcancellationcalcpass", 2), firstStep("validcancellationcalcpass", 1),
       dGrouped, ""},
      {"cancellation height 0 books nothing", firstStep("applycancellationheight", true),
       firstStep("applycancellationheight", false), dGrouped, "Payment for 'Partner D' is 0.00, the payment is not made (percent: 10.60%)."},
      {"a formula on the contract's row: leverage (1) x -250", definition("amountcontractformulaid", formula),
       definition("amountcontractformulaid", 0), "104 -26.50 11 0 10.6 uv no", ""},
      {"gross income against payouts with no gross income: nothing, no division by 0",
       [&] { firstStep("applybruttovspayoutfactor", 2)(); grossIncome(false); },
       [&] { firstStep("applybruttovspayoutfactor", 0)(); grossIncome(true); }, dGrouped,
       "Payment for 'Partner D' is 0.00, the payment is not made"},
      {"earlier bookings dated after the payment: none", [&] { moveBookings(100); }, [&] { moveBookings(-100); }, "",
       noBookings},
      {"... unless the value date is ignored", [&] { moveBookings(100); definition("ignorevaldate", true)(); },
       [&] { moveBookings(-100); definition("ignorevaldate", false)(); }, "104 -53.00 11 0 10.6 uv no", ""},
      {"a storno rule of 40 %", firstStep("stornoruleid", stornoRule), firstStep("stornoruleid", 0),
       "104 -21.20 11 0 10.6 uv no", "Calculating with storno rule at 40.00 percent gives a liability over amount -21.20"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    c.Set();
    const bool ok = RunTo(Pass2To);
    const qint64 pass = LastPass();
    const QString log = LogText(pass);
    EXPECT_TRUE(log.contains(QLatin1String(c.Log))) << log.toStdString();
    if (!*c.DRow) {
      EXPECT_FALSE(ok);
    } else {
      ASSERT_TRUE(ok) << log.toStdString();
      QString dRow;
      for (const QString& row : PassBookings(pass))
        if (dRow.isEmpty() && row.startsWith(QStringLiteral("104 ")))
          dRow = row;
      EXPECT_EQ(dRow, QLatin1String(c.DRow)) << log.toStdString();
      ASSERT_TRUE(FRunControl->DeleteCalculation(pass));
    }
    EXPECT_EQ(Bookings(), StructureRows);
    c.Back();
  }
}

// The command line runs the same passes and deletes them.
TEST_F(CalvaneBackBookingTest, TheCommandLineBooksBackAndDeletes) {
  StartBackCase();
  FRunControl.reset();
  FSession.reset();
  QStringList args{"--db", FTestDb->Url(), "--language", "en", "--user", "tester", "--no-default-modules"};
  for (const char* module : {"plugins/PertrixServer.so", "plugins/CalvaneServer.so", "tests/plugins/CalcRunExecutorModule.so",
                             "tests/plugins/CalcRunForwardModule.so"})
    args << QStringLiteral("--module") << BuildPath(QLatin1String(module));
  const auto run = [&](const QStringList& ACommand) { return RunHostProgram(QStringLiteral("nwmhost"), args + ACommand); };
  THostProgramRun pass1 = run({"calc", "--to", "2023-03-31", "--module", "RUNEXEC"});
  ASSERT_EQ(pass1.ExitCode, 0) << pass1.Out.toStdString() << pass1.Err.toStdString();
  THostOptions options;
  options.DatabaseUrl = FTestDb->Url();
  for (const char* module : {"plugins/PertrixServer.so", "plugins/CalvaneServer.so"})
    options.Modules.append(BuildPath(QLatin1String(module)));
  const auto reopen = [&] {
    FSession = std::make_unique<THostSession>(options);
    FSession->LoadModules();
    FSession->OpenDatabase(false);
  };
  reopen();
  const QStringList afterPass1 = View();
  ForwardToDefinition(-500);
  FSession.reset();
  THostProgramRun pass2 = run({"calc", "--to", "2023-04-30", "--module", "RUNEXEC"});
  ASSERT_EQ(pass2.ExitCode, 0) << pass2.Out.toStdString() << pass2.Err.toStdString();
  EXPECT_TRUE(pass2.Out.contains(QStringLiteral("-53.00"))) << pass2.Out.toStdString();
  reopen();
  EXPECT_EQ(PassBookings(LastPass()), Pass2Rows);
  const QString pass2Id = QString::number(LastPass());
  FSession.reset();
  THostProgramRun deletion = run({"delete-pass", pass2Id});
  ASSERT_EQ(deletion.ExitCode, 0) << deletion.Out.toStdString() << deletion.Err.toStdString();
  reopen();
  EXPECT_EQ(Bookings(), StructureRows);
  EXPECT_EQ(View(), afterPass1);
}

// D is paid in CHF (1 EUR = 0.90 CHF): D's earlier booking is converted into the contract's euros before it
// counts, so the amount of the booking backs out CHF 95.40 as CHF -95.40 (EUR -106.00), not as EUR -95.40.
TEST_F(CalvaneBackBookingTest, EarlierBookingsCountInTheContractsCurrency) {
  StartBackCase([this] {
    TClientSQL update(Db(), QStringLiteral("nwm_addressfields"), csaUpdate);
    update.AddField(QStringLiteral("currencyid"), FFixture->Chf);
    update.Filters().AddFilter(QStringLiteral("addressid"), D);
    update.Execute();
    TClientSQL step(Db(), QStringLiteral("nwmgc_proportionallybookingsteps"), csaUpdate);
    step.AddField(QStringLiteral("backbookmode"), 2);
    step.Filters().AddFilter(QStringLiteral("sortpriority"), 1);
    step.Execute();
  });
  ASSERT_TRUE(Run()) << Log().toStdString();
  ASSERT_EQ(Bookings().value(3).section(u' ', 0, 1), QStringLiteral("104 68.40"));
  ForwardToDefinition(-500);
  ASSERT_TRUE(RunTo(Pass2To)) << LogText(LastPass()).toStdString();
  QStringList dRows;
  for (const QString& row : PassBookings(LastPass()))
    if (row.startsWith(QStringLiteral("104 ")))
      dRows.append(row.section(u' ', 0, 2));
  EXPECT_EQ(dRows, (QStringList{"104 -95.40 11", "104 -11.07 12"})) << LogText(LastPass()).toStdString();

  // Without a rate at the booking's date the run stops naming the contract and both currencies.
  ASSERT_TRUE(FRunControl->DeleteCalculation(LastPass()));
  TClientSQL remove(Db(), QStringLiteral("exrates"), csaDelete);
  remove.Execute();
  EXPECT_FALSE(RunTo(Pass2To));
  const QString log = LogText(LastPass());
  EXPECT_TRUE(log.contains(QStringLiteral("Contract 'P-100': an earlier booking in CHF cannot be converted into the "
                                          "contract's currency EUR"))) << log.toStdString();
}

// The destination person of a fixed agreement: traders hold the dealer assignment, the upline's person
// types the selling-partner assignment; a company or no type offers nobody.
TEST_F(CalvaneBackBookingTest, TheDestinationPersonLookUpFollowsTheDestinationType) {
  StartBackCase();
  const auto filters = [](int AType) {
    TDBSchemaFilters result;
    EXPECT_TRUE(TQVLookupDataHandlerClient::SetLookupFilters(QStringLiteral("{0D40BB37-C17D-446B-A3A1-D302A5B5356E}"),
                                                             QStringLiteral("nwmgc_carrerspecialfixedagreements"),
                                                             {{"destpersontype", AType}}, result));
    QStringList text;
    for (int i = 0; i < result.Count(); ++i)
      text.append(result[i].FieldName + u'=' + result[i].Value.toString());
    return text.join(u';');
  };
  const QString none = QStringLiteral("id=-1");
  for (int type : {0, 3})
    EXPECT_EQ(filters(type), none) << type;
  // The organisation has no dealer assignment: no trader is offered.
  EXPECT_EQ(filters(1), none);
  const QString partner = filters(2);
  EXPECT_NE(partner, none);
  for (int type : {4, 5, 6, 7})
    EXPECT_EQ(filters(type), partner) << type;
}

}  // namespace
