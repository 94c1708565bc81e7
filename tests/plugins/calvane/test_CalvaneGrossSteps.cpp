// Table-driven gross calculations in whole runs over the calcrun organisation: the calcrun executor books a
// commission of 1000 on K-1 (the seller's) and K-2 (the middle's), both forwarded to a step table whose
// gross rows go on to the calcrun career item.
#include "CalvaneSession.h"

#include "host/framework/SettingsStore.h"
#include "host/rtl/Exceptions.h"


namespace {

const QString StepsItem = QStringLiteral("{5C7D1E00-0000-4000-8000-0000000000A2}");

class CalvaneGrossStepsTest : public TCalvaneSessionTest {
protected:
  // The commission forwards to a gross-step calculation; APrepare adds rows before the modules start.
  void StartSteps(const std::function<void()>& APrepare = {}) {
    StartAll([&] {
      FSteps = Insert(QStringLiteral("nwmgc_scripts"), {{"globalrecuid", StepsItem}, {"title", "Steps"}, {"scripttypeid", 2}});
      TClientSQL update(Db(), QStringLiteral("nwm_payrecordtype"), csaUpdate);
      update.AddField(QStringLiteral("calc_module"), StepsItem);
      update.Filters().AddFilter(QStringLiteral("id"), FFixture->Commission);
      update.Execute();
      HostGlobalSettingsRef().WriteString(QStringLiteral("NWM"), QStringLiteral("DefBKText"), QStringLiteral("default %PMTDESCR%"));
      if (APrepare)
        APrepare();
    });
  }
  // A step of the calculation: 60 % of the amount as a career gross row, unless AValues says otherwise.
  void Step(const QVariantMap& AValues) {
    QVariantMap row{{"scriptid", FSteps}, {"percent", 60.0}, {"payrecordtypeid", FFixture->Career}, {"debaccountmode", 1},
                    {"pmtdescr", "%pmtdescr% %PERCENT% %PercentFmt%"}};
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      row.insert(it.key(), it.value());
    Insert(QStringLiteral("nwm_scriptfixed"), row);
  }
  // "contract amount income" of each gross row, in id order.
  QStringList GrossRows() {
    QStringList rows;
    const TCalcRunFixture& f = *FFixture;
    for (const QString& row : Rows(QStringLiteral("nwm_productbruttorecords"), {"productid", "amount_brutto", "amount_income"})) {
      const QStringList parts = row.split(u' ');
      const QString contract = parts[0] == QString::number(f.K1) ? QStringLiteral("K1") : QStringLiteral("K2");
      rows.append(contract + u' ' + QString::number(parts[1].toDouble(), 'g', 12) + u' ' + parts[2]);
    }
    return rows;
  }
  // The contract-account rows the pass booked besides the executor's commissions.
  QStringList CounterRows(qint64 APass) {
    QStringList rows;
    for (const QString& row : Rows(QStringLiteral("nwm_productaccountrecords"), {"calcpassid", "payrecordtypeid", "amount"})) {
      const QStringList parts = row.split(u' ');
      if (parts[0] == QString::number(APass) && parts[1] != QString::number(FFixture->Commission))
        rows.append(parts[2]);
    }
    return rows;
  }
  qint64 FSteps = -1;
};

// Each case: its steps, the run's day and the gross rows and contract-account counter rows it books; each
// run's pass is deleted before the next case.
TEST_F(CalvaneGrossStepsTest, StepsApplyAsTheirRowsSay) {
  StartSteps([this] {
    const TCalcRunFixture& f = *FFixture;
    Insert(QStringLiteral("nwm_paymentreasons"), {{"descr", "Storno"}, {"cancellationtype", 2}});
    // K-2's sum up to the run is 0 (500 - 1500 + 1000): the hurdle has no base there.
    Insert(QStringLiteral("nwm_productaccountrecords"), {{"productid", f.K2}, {"payrecordtypeid", f.Debit},
                                                         {"valdate", TCalcRunFixture::Day - 20}, {"amount", -1500.0}});
  });
  const TDateTime march = TCalcRunFixture::CalcTo;
  const TDateTime december = EncodeDate(2023, 12, 31) + 0.99999;
  const struct {
    const char* Name;
    QList<QVariantMap> Steps;
    TDateTime Day;
    QStringList Gross;
    QStringList Counter;
  } cases[] = {
      {"two of a group: the first books", {{{"groupindex", 1}}, {{"groupindex", 1}, {"percent", 80.0}}, {{"percent", 10.0}}}, march,
       {"K1 100 1000", "K1 600 1000", "K2 100 1000", "K2 600 1000"}, {}},
      {"a percentage of 0 takes the group", {{{"groupindex", 1}, {"percent", 0.0}}, {{"groupindex", 1}}}, march, {}, {}},
      {"a failed hurdle leaves the group free",
       {{{"groupindex", 1}, {"hurdlerate", 70.0}}, {{"groupindex", 1}, {"percent", 50.0}}}, march,
       {"K1 500 1000", "K2 500 1000"}, {}},
      {"a hurdle passed (1000 of 1500: 66.7 %)", {{{"hurdlerate", 60.0}}}, march, {"K1 600 1000"}, {}},
      {"only the return above the hurdle", {{{"hurdlerate", 60.0}, {"percenttypeid", 3}, {"percent", 50.0}}}, march,
       {"K1 50 1000"}, {}},
      {"sign modes at a master amount of 0",
       {{{"masteramounttype", 2}, {"amountsignmode", 1}}, {{"masteramounttype", 2}, {"amountsignmode", 2}}}, march, {}, {}},
      {"a positive master amount", {{{"amountsignmode", 1}}}, march, {"K1 600 1000", "K2 600 1000"}, {}},
      {"cancellations without a payment reason", {{{"validforcancellationtype", -2}}}, march, {}, {}},
      {"per year in March: 9 of 12 months", {{{"percenttypeid", 2}}}, march, {"K1 450 1000", "K2 450 1000"}, {}},
      {"per year in December", {{{"percenttypeid", 2}}}, december,
       {"K1 0 1000", "K2 0 1000"}, {}},
      {"debit modes 2 and 3", {{{"debaccountmode", 2}}, {{"debaccountmode", 3}, {"percent", 10.0}}}, march,
       {"K1 600 1000", "K2 600 1000"}, {"-600", "-100", "-600", "-100"}},
      {"debit mode 4 books the contract account", {{{"debaccountmode", 4}}}, march, {}, {"600", "600"}},
      {"inverted amount and income", {{{"invertamount", true}, {"invertincommingamount", true}, {"fwdzeropayments", true}}}, march,
       {"K1 -600 -1000", "K2 -600 -1000"}, {}},
      {"other filters", {{{"producttypeid", 999}}, {{"sourcepayrecordtypeid", 999}}, {{"validsocietyid", 999}},
                         {{"validforpaymentrasonid", 999}}, {{"producttypegroupid", 999}}, {{"producttypegroupid", 5}}},
       march, {"K1 600 1000", "K2 600 1000"}, {}},
  };
  for (const auto& c : cases) {
    TClientSQL clear(Db(), QStringLiteral("nwm_scriptfixed"), csaDelete);
    clear.Execute();
    for (const QVariantMap& step : c.Steps)
      Step(step);
    ASSERT_TRUE(FRunControl->ExecuteCalcModules({QStringLiteral("RUNEXEC")}, c.Day)) << c.Name << "\n"
                                                                                      << LogOf(LastPass()).join(u'\n').toStdString();
    const qint64 pass = LastPass();
    EXPECT_EQ(GrossRows(), c.Gross) << c.Name;
    EXPECT_EQ(CounterRows(pass), c.Counter) << c.Name;
    ASSERT_TRUE(FRunControl->DeleteCalculation(pass)) << c.Name;
  }
}

// A condition and a percentage formula evaluated on the booking's contract row; the texts with the
// place holders in German formats, and the default booking text for an empty one.
TEST_F(CalvaneGrossStepsTest, ConditionsFormulasAndTexts) {
  FLanguage = QStringLiteral("de");
  FFormats = TFormatSettings::German();
  StartSteps([this] {
    const qint64 condition = Insert(QStringLiteral("nwm_contractformulaconditions"), {{"descr", "the seller's"}});
    Insert(QStringLiteral("nwm_contractformulaconditionitems"),
           {{"parentconditionid", condition}, {"ordindex", 1}, {"leftkind", 1}, {"leftfield", "ownerid"}, {"comparison", 1},
            {"rightkind", 0}, {"rightvalue", double(FFixture->Seller)}});
    const qint64 formula = Insert(QStringLiteral("nwm_contractformulas"), {{"descr", "ten times the leverage"}});
    Insert(QStringLiteral("nwm_contractformulaitems"),
           {{"parentformulaid", formula}, {"ordindex", 1}, {"operation", 0}, {"operandkind", 1}, {"operandfield", "leverage"}});
    Insert(QStringLiteral("nwm_contractformulaitems"),
           {{"parentformulaid", formula}, {"ordindex", 2}, {"operation", 3}, {"operandkind", 0}, {"operandvalue", 12.5}});
    Step({{"contractformulaconditionid", condition}, {"percentcontractformulaid", formula}});
    Step({{"percent", 2.5}, {"pmtdescr", QString()}});
  });
  ASSERT_TRUE(Run()) << LogOf(LastPass()).join(u'\n').toStdString();
  EXPECT_EQ(GrossRows(), (QStringList{"K1 125 1000", "K1 25 1000", "K2 25 1000"}));
  const QString log = LogOf(LastPass()).join(u'\n');
  EXPECT_TRUE(log.contains(QStringLiteral("Brutto-Konto-Buchung: 125,00 Career (commission 12,50 12,50%)"))) << log.toStdString();
  EXPECT_TRUE(log.contains(QStringLiteral("Brutto-Konto-Buchung: 25,00 Career (default commission)"))) << log.toStdString();
}

// Without contract infos the hurdle's base is the contract's booked sum; a sum of 0 skips the step with a
// warning that jumps to the contract, and the group stays free.
TEST_F(CalvaneGrossStepsTest, AHurdleWithoutInvestmentSkipsWithAWarning) {
  StartSteps([this] {
    Insert(QStringLiteral("nwm_productaccountrecords"), {{"productid", FFixture->K2}, {"payrecordtypeid", FFixture->Debit},
                                                         {"valdate", TCalcRunFixture::Day - 20}, {"amount", -1500.0}});
    Step({{"groupindex", 1}, {"hurdlerate", 10.0}});
    Step({{"groupindex", 1}, {"percent", 5.0}});
  });
  QStringList jumps;
  FRunControl->SetOnWriteLog([&](const QString& AMsg, TLogType AType, TQVCalcErrorJumpType AJump, qint64 AID) {
    if (AType == ltWarning)
      jumps.append(QStringLiteral("%1 %2 %3").arg(AMsg.mid(21)).arg(int(AJump)).arg(AID));
  });
  ASSERT_TRUE(Run()) << LogOf(LastPass()).join(u'\n').toStdString();
  EXPECT_EQ(GrossRows(), (QStringList{"K1 600 1000", "K2 50 1000"}));
  EXPECT_EQ(jumps, QStringList{QStringLiteral("Contract K-2 has no investment for the hurdle rate: step of Steps skipped %1 %2")
                                   .arg(int(cejContract))
                                   .arg(FFixture->K2)});
}

// Unknown master-amount types and amount sources fail the run with their texts; nothing of the pass stays.
TEST_F(CalvaneGrossStepsTest, UnknownModesFailTheRun) {
  StartSteps();
  const struct {
    QVariantMap Step;
    const char* Text;
  } cases[] = {{{{"masteramounttype", 3}}, "TMasterAmountType not implemented yet!"},
               {{{"amountsource", 4}}, "Unknown amountsource type on brutto calculation record!"}};
  for (const auto& c : cases) {
    TClientSQL clear(Db(), QStringLiteral("nwm_scriptfixed"), csaDelete);
    clear.Execute();
    Step(c.Step);
    EXPECT_FALSE(Run()) << c.Text;
    EXPECT_TRUE(LogOf(LastPass()).join(u'\n').contains(QLatin1String(c.Text))) << LogOf(LastPass()).join(u'\n').toStdString();
    EXPECT_TRUE(Rows(QStringLiteral("nwm_productbruttorecords"), {"id"}).isEmpty()) << c.Text;
    EXPECT_EQ(Rows(QStringLiteral("nwm_calcpasses"), {"calcpassstateid"}).last(), QStringLiteral("2")) << c.Text;
  }
}

// Back-booking: the contract's earlier gross rows of the target type are booked back first (K-1 had 200 with
// an income of 400) and the step books its percentage of the amount with them (50 % of 1200).
TEST_F(CalvaneGrossStepsTest, BackBookingAddsTheEarlierBookings) {
  StartSteps([this] {
    Insert(QStringLiteral("nwm_productbruttorecords"), {{"productid", FFixture->K1}, {"payrecordtypeid", FFixture->Career},
                                                        {"valdate", TCalcRunFixture::Day - 10}, {"amount_brutto", 200.0},
                                                        {"amount_income", 400.0}});
    Step({{"backbookprev", true}, {"percent", 50.0}});
  });
  ASSERT_TRUE(Run()) << LogOf(LastPass()).join(u'\n').toStdString();
  EXPECT_EQ(GrossRows(), (QStringList{"K1 200 400", "K1 -200 -400", "K1 600 1400", "K2 500 1000"}));
}

// The payment model's commission as the base: without a payment model the income amount stays.
TEST_F(CalvaneGrossStepsTest, ThePaymentModelsCommissionAsBase) {
  StartSteps([this] { Step({{"amountsource", 2}, {"percent", 50.0}}); });
  ASSERT_TRUE(Run()) << LogOf(LastPass()).join(u'\n').toStdString();
  EXPECT_EQ(GrossRows(), (QStringList{"K1 500 1000", "K2 500 1000"}));
}

}  // namespace
