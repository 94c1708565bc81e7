// Expected commission payments of the premium periods: generation from the pay-mode model, stored
// exceptions laid over it, commission amounts per amount mode with their rounding, and the commission of
// the amount parts with default rates from the commission tables and percent formulas.
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include "host/calc/FakeCalcEngine.h"
#include "host/calc/NWMCalcClients.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/formula/IRecordConditions.h"
#include "host/formula/IRecordFormulas.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Format.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

using TData = TContractPayModePeriodData;

// Calendar dates without a time part, as in the load tests.
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }

// "none" for MinDateTime and below, invariant yyyy-mm-dd otherwise.
QString Text(TDateTime ADate) {
  return ADate <= MinDateTime ? QStringLiteral("none")
                              : FormatDateTime(QStringLiteral("yyyy-mm-dd"), ADate, TFormatSettings::Invariant());
}

// Contract formulas of the tests. Conditions: 7 false, 8 true, 9 whether the contract's "proposalnumber"
// (a column the periods do not need) is "yes". Formulas: 20 twice the start value, 21 the start value
// plus 1.
class TestFormulas : public TUncountedInterfacedObject, public IRecordFormulas, public IRecordConditions {
public:
  // No named collections: formulas and conditions go by fixed ids.
  qint64 Get_CollectionIDByName(const QString&) override { return -1; }
  QString Get_NameByCollectionID(qint64) override { return QString(); }
  // Asks for "proposalnumber" once, so the record the periods load carries it and condition 9 can
  // read it.
  void Do_FillRequiredFields(QStringList& AFields) override {
    if (!AFields.contains(QStringLiteral("proposalnumber")))
      AFields << QStringLiteral("proposalnumber");
  }
  QString Get_SchemaName() override { return QStringLiteral("nwm_products"); }
  // The same object serves as the conditions.
  IntfPtr<IRecordConditions> Get_Conditions() override { return IntfPtr<IRecordConditions>(this); }
  double Do_Evaluate(qint64 AID, TQVCustomRecordSet*, int, double AStartValue) override {
    if (AID == 20) return AStartValue * 2;
    if (AID == 21) return AStartValue + 1;
    return AStartValue;
  }
  bool Do_Evaluate(qint64 AID, TQVCustomRecordSet* ARecord, int ARecNo, bool AStartValue) override {
    if (AID == 7) return false;
    if (AID == 8) return true;
    // Reads the given record at ARecNo, so the result depends on the loaded contract row.
    if (AID == 9) return ARecord->Value(ARecNo, QStringLiteral("proposalnumber")).toString() == QLatin1String("yes");
    return AStartValue;
  }
  // Clones are this same object.
  IntfPtr<IRecordFormulas> Do_CreateClone(bool) override { return IntfPtr<IRecordFormulas>(this); }

protected:
  // Answers for the formula, condition and processor interfaces before falling back to the base.
  bool GetInterface(const TGUID& iid, void** obj) override {
    return GetInterfaceOf<IRecordFormulas, IRecordConditions, IRecordProcessor>(this, iid, obj) ||
           TUncountedInterfacedObject::GetInterface(iid, obj);
  }
};

// Fake calc engine whose contract formulas are the test formulas above.
class TestEngine : public FakeCalcEngine {
public:
  TestFormulas Formulas;
  // Points at the member, so it lives as long as the engine.
  IntfPtr<IRecordFormulas> Get_ContractFormulas() override { return IntfPtr<IRecordFormulas>(&Formulas); }
};

// Message service that keeps every text it is given; dialogs answer as if OK was pressed.
class TRecordedMessages : public IMessageService {
public:
  explicit TRecordedMessages(QStringList& AShown) : FShown(AShown) {}
  void ShowMessage(TMsgDlgType, const QString& AText) override { FShown.append(AText); }
  int MessageDlg(const QString& AText, TMsgDlgType, TMsgDlgButtons) override {
    FShown.append(AText);
    return mrOk;
  }

private:
  // The fixture's list, written by ShowMessage and MessageDlg.
  QStringList& FShown;
};

// Each test gets a database with the provision-table catalogue too, a fixed clock, the test engine
// behind the calc clients and a host main interface whose messages go to Shown.
class ContractPayModePaymentsTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral("host/modules/catalogue/addresses.json"), QStringLiteral("host/modules/catalogue/provisiontables.json"),
            QStringLiteral("plugins/src/persons/data/catalogue.json"), QStringLiteral("plugins/src/persons/data/calculation.json"),
            QStringLiteral("tests/plugins/shared/catalogues/paymode.json")};
  }
  void SetUp() override {
    DbTest::SetUp();
    HostClock::setFixed(D(2025, 6, 1));
    // The calc clients find the fixture's engine, so formula and condition ids of model rows and
    // components evaluate through TestFormulas.
    TNWMCalcClients::Instance().SetEngineFinder([this] { return IntfPtr<INWMCalcExtFunc>(&Engine); });
    Main = IntfPtr<THostMainInterface>(NewInterfaced<THostMainInterface>());
    // Messages are recorded in Shown rather than displayed.
    Main->SetMessages(std::make_unique<TRecordedMessages>(Shown));
    SetHostMainInterface(Main.get());
    Data = std::make_unique<TData>(&db());
    // Pay modes with ship periods 1 and 0 and a model with ship period 5, used as monthly, once
    // and yearly.
    Monthly = Insert("nwm_paymentmods", {{"descr", "monthly"}, {"shipperiodid", 1}});
    Once = Insert("nwm_paymentmods", {{"descr", "once"}, {"shipperiodid", 0}});
    Yearly = Insert("nwm_contractpaymodemodels",
                    {{"descr", "yearly"}, {"shipperiodid", 5}, {"usemainsettlement", false}, {"endforecastonstopdate", true}});
  }
  void TearDown() override {
    // Data goes first; the global interface and the engine finder are cleared next, as both point
    // into this fixture.
    Data.reset();
    SetHostMainInterface(nullptr);
    Main = nullptr;
    TNWMCalcClients::Instance().SetEngineFinder({});
    HostClock::reset();
    DbTest::TearDown();
  }

  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // A model row of the yearly model: pay record type, repeat mode, amount mode and amount, and more.
  void Row(qint64 AType, int ARepeat, QVariantMap AValues = {}) {
    // A model id in AValues is kept; otherwise the row belongs to the yearly model.
    AValues.insert("contractpaymodemodelid", AValues.value("contractpaymodemodelid", Yearly));
    AValues.insert("payrecordtypeid", AType);
    AValues.insert("repeatmode", ARepeat);
    // -1 lets the row apply whatever the contract's ship period, which the rows of
    // RowsApplyByValidModeShipPeriodAndCondition without a ship period rely on.
    if (!AValues.contains("validshipperiodid"))
      AValues.insert("validshipperiodid", -1);
    Insert("nwm_cpmexpectedcommissons", AValues);
  }
  // A monthly contract from 1 January 2024 to 31 December 2026 on the yearly model: three periods.
  qint64 Contract(QVariantMap AValues = {}) {
    // Defaults fill only the keys AValues lacks; a null value still counts as given.
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, QVariant>>{
             {"pnumber", "C"}, {"startdate", D(2024, 1, 1)}, {"stopdate", D(2026, 12, 31)},
             {"contractpaymodemodelid", Yearly}, {"paymentmodid", Monthly}})
      if (!AValues.contains(key))
        AValues.insert(key, value);
    return Insert("nwm_products", AValues);
  }
  TContractPayModeContractItem& LoadOne(qint64 AContract) {
    Data->ClearContracts();
    Data->Load(AContract, nullptr, -1, false);
    EXPECT_EQ(Data->ContractCount(), 1);
    return *Data->GetContract(0);
  }
  // "type@date" of every payment of a period, "*" marking a stored one; amount when asked.
  static QStringList Payments(const TContractPayModePeriodItem& APeriod, bool AWithAmount = false) {
    QStringList rows;
    for (int i = 0; i < APeriod.ExpectedPaymentCount(); ++i) {
      const TContractPayModeExpectedPaymentItem& p = *APeriod.GetExpectedPayment(i);
      QString row = QString::number(p.PayRecordTypeID()) + QLatin1Char('@') + Text(p.PeriodDate());
      // A DBID above 0 means the payment came from a stored row.
      if (p.DBID > 0)
        row += QLatin1Char('*');
      if (AWithAmount)
        row += QLatin1Char(' ') + QString::number(p.Amount());
      rows << row;
    }
    return rows;
  }

  TestEngine Engine;
  IntfPtr<THostMainInterface> Main;
  QStringList Shown;
  std::unique_ptr<TData> Data;
  qint64 Monthly = 0, Once = 0, Yearly = 0;
  qint64 ContractID = 0;
};

TEST_F(ContractPayModePaymentsTest, RepeatModesGiveTheirDatesInEachPeriod) {
  // One model row per repeat mode, each with its own pay record type so the results can be told
  // apart.
  Row(1, rmContractStart);
  Row(2, rmContractEnd);
  Row(3, rmPremiumPeriodStart);
  Row(4, rmPremiumPeriodEnd);
  Row(5, rmPaymentPeriod);
  Row(6, 9);  // no such repeat mode: nothing
  const TContractPayModeContractItem& contract = LoadOne(Contract());
  ASSERT_EQ(contract.PeriodCount(), 3);
  const QStringList first = Payments(*contract.GetPeriod(0));
  // Period 0 alone holds the contract start; the payment-period row repeats on the first of each
  // month.
  EXPECT_EQ(first.mid(0, 5), (QStringList{"1@2024-01-01", "3@2024-01-01", "4@2024-12-31", "5@2024-01-01", "5@2024-02-01"}));
  // Three single payments plus twelve monthly ones.
  EXPECT_EQ(first.size(), 3 + 12) << "a monthly contract in a yearly period pays 12 times";
  EXPECT_EQ(first.last(), QStringLiteral("5@2024-12-01"));
  const QStringList middle = Payments(*contract.GetPeriod(1));
  // The middle period has neither contract start nor contract end.
  EXPECT_EQ(middle.mid(0, 2), (QStringList{"3@2025-01-01", "4@2025-12-31"}));
  EXPECT_EQ(middle.size(), 2 + 12);
  const QStringList last = Payments(*contract.GetPeriod(2));
  // Only the last period holds the contract end, 2026-12-31.
  EXPECT_EQ(last.mid(0, 3), (QStringList{"2@2026-12-31", "3@2026-01-01", "4@2026-12-31"}));
  const TContractPayModeExpectedPaymentItem& payment = *contract.GetPeriod(0)->GetExpectedPayment(0);
  // A generated payment has no exception type, a valid repeat mode and no stored row.
  EXPECT_EQ(payment.ExceptionType(), etNone);
  EXPECT_TRUE(payment.RepeateModeValid);
  EXPECT_EQ(payment.DBID, -1);

  // Paid once: one payment at the period start.
  const TContractPayModeContractItem& once = LoadOne(Contract({{"paymentmodid", Once}}));
  EXPECT_EQ(Payments(*once.GetPeriod(1)), (QStringList{"3@2025-01-01", "4@2025-12-31", "5@2025-01-01"}));
}

TEST_F(ContractPayModePaymentsTest, RowsApplyByValidModeShipPeriodAndCondition) {
  // validmode 1 keeps a row in regular periods and 2 only in exception periods, as periods 1 and 2
  // below show.
  Row(1, rmPremiumPeriodStart, {{"validmode", 1}});
  Row(2, rmPremiumPeriodStart, {{"validmode", 2}});
  // Ship period 1 matches the monthly pay mode; 3 does not.
  Row(3, rmPremiumPeriodStart, {{"validshipperiodid", 1}});
  Row(4, rmPremiumPeriodStart, {{"validshipperiodid", 3}});
  // Conditions: 7 false, 8 true, 9 true here because the contract's proposal number is "yes".
  Row(5, rmPremiumPeriodStart, {{"contractformulaconditionid", 7}});
  Row(6, rmPremiumPeriodStart, {{"contractformulaconditionid", 8}});
  Row(7, rmPremiumPeriodStart, {{"contractformulaconditionid", 9}});
  // Two rows of type 8: only one payment of type 8 is expected, with the amount 20 of the later
  // row.
  Row(8, rmPremiumPeriodStart, {{"amountmode", 0}, {"commissionamount", 10}});
  Row(8, rmPremiumPeriodStart, {{"amountmode", 1}, {"commissionamount", 20}, {"amountcontractformulaid", 20},
                                {"percentcontractformulaid", 21}});
  const qint64 id = Contract({{"proposalnumber", "yes"}});
  // 1 July is off the yearly grid, so this row makes an exception period, the fourth period.
  Insert("nwm_contractpaymodeperioddata", {{"contractid", id}, {"perioddate", D(2025, 7, 1)}, {"usedamountfieldsmask", 1}});
  const TContractPayModeContractItem& contract = LoadOne(id);
  ASSERT_EQ(contract.PeriodCount(), 4);
  EXPECT_EQ(Payments(*contract.GetPeriod(1), true),
            (QStringList{"1@2025-01-01 0", "3@2025-01-01 0", "6@2025-01-01 0", "7@2025-01-01 0", "8@2025-01-01 20"}))
      << "the condition reads a contract column loaded for the formulas";
  EXPECT_EQ(Payments(*contract.GetPeriod(2)),
            (QStringList{"2@2025-07-01", "3@2025-07-01", "6@2025-07-01", "7@2025-07-01", "8@2025-07-01"}))
      << "an exception period";
  const TContractPayModeExpectedPaymentItem& later = *contract.GetPeriod(1)->GetExpectedPayment(4);
  // amountmode 1 reads back as percent of premium; PercentValue is 21, what formula 21 gives from
  // 20.
  EXPECT_EQ(later.AmountMode(), amPercentOfPremium);
  EXPECT_EQ(later.ContractFormulaID(), 20);
  EXPECT_EQ(later.PercentContractFormulaID(), 21);
  EXPECT_DOUBLE_EQ(later.PercentValue(), 21);

  // Without a model only the stored payments stay.
  const qint64 none = Contract({{"contractpaymodemodelid", QVariant()}});
  // A stored exception payment of a contract without model.
  Insert("nwm_expectedcontractpayments", {{"contractid", none}, {"planedperioddate", D(2025, 3, 1)}, {"perioddate", D(2025, 3, 1)},
                                          {"payrecordtypeid", 9}, {"exceptiontype", etException}, {"amountmode", 0},
                                          {"commissionamount", 5}});
  TContractPayModeContractItem& bare = LoadOne(none);
  QStringList all;
  for (int i = 0; i < bare.PeriodCount(); ++i)
    all << Payments(*bare.GetPeriod(i));
  // No model rows: only the stored payment, marked "*".
  EXPECT_EQ(all, QStringList{"9@2025-03-01*"});
  TContractPayModePeriodItem& holder = *bare.PeriodOfDate(D(2025, 3, 1), true);
  // Regenerating the period keeps the stored payment and adds none.
  holder.FillExpectedPayments();
  EXPECT_EQ(Payments(holder), QStringList{"9@2025-03-01*"});
}

TEST_F(ContractPayModePaymentsTest, StoredPaymentsLieOverTheGeneratedOnes) {
  // Row 3 in percent mode with amount 2, row 4 with the defaults.
  Row(3, rmPremiumPeriodStart, {{"amountmode", 1}, {"commissionamount", 2}});
  Row(4, rmPremiumPeriodEnd);
  const qint64 id = Contract();
  // Stores a payment row of the contract with a fixed amount, its planned day and its actual day.
  const auto stored = [&](qint64 AType, TDateTime APlanned, TDateTime AActual, int AException, double AAmount) {
    return Insert("nwm_expectedcontractpayments",
                  {{"contractid", id}, {"planedperioddate", APlanned}, {"perioddate", AActual}, {"payrecordtypeid", AType},
                   {"exceptiontype", AException}, {"amountmode", 0}, {"commissionamount", AAmount}});
  };
  stored(3, D(2025, 1, 1), D(2025, 2, 15), etChanged, 50);  // moved by a user
  stored(4, D(2025, 12, 31), D(2025, 12, 31), 0, 60);          // no type stored: a changed generated one
  stored(9, D(2025, 3, 1), D(2025, 3, 1), etException, 70);    // added by a user
  // Planned in 2031, after the last period.
  const qint64 outside = stored(9, D(2031, 1, 1), D(2031, 1, 1), etException, 80);
  TContractPayModeContractItem& contract = LoadOne(id);
  TContractPayModePeriodItem& period = *contract.GetPeriod(1);
  // Each stored row takes the place of the generated payment of its type and planned day, with its
  // own day, amount and fixed mode; type 9 has no model row and is added.
  EXPECT_EQ(Payments(period, true), (QStringList{"3@2025-02-15* 50", "4@2025-12-31* 60", "9@2025-03-01* 70"}));
  EXPECT_EQ(period.GetExpectedPayment(0)->ExceptionType(), etChanged);
  EXPECT_EQ(period.GetExpectedPayment(0)->AmountMode(), amFixed);
  // Stored with exception type 0 but matching a generated payment, it loads as changed.
  EXPECT_EQ(period.GetExpectedPayment(1)->ExceptionType(), etChanged);
  EXPECT_EQ(period.GetExpectedPayment(2)->ExceptionType(), etException);
  EXPECT_TRUE(period.GetExpectedPayment(2)->IsException());
  EXPECT_EQ(Payments(*contract.GetPeriod(2)), (QStringList{"3@2026-01-01", "4@2026-12-31", "9@2031-01-01*"}))
      << "planned after every period: shown in the last until it is regenerated";

  // Regenerating finds the moved payment again by its planned day and keeps the added one.
  period.FillExpectedPayments();
  EXPECT_EQ(Payments(period, true), (QStringList{"3@2025-02-15* 50", "4@2025-12-31* 60", "9@2025-03-01* 70"}));
  // The moved payment keeps its planned day, 1 January.
  EXPECT_EQ(period.GetExpectedPayment(0)->PlanedPeriodDate, D(2025, 1, 1));
  contract.GetPeriod(2)->FillExpectedPayments();
  // After the last period is regenerated the 2031 payment no longer shows.
  EXPECT_EQ(Payments(*contract.GetPeriod(2)), (QStringList{"3@2026-01-01", "4@2026-12-31"}));
  EXPECT_EQ(TableRows(db(), "nwm_expectedcontractpayments", {"id"}).size(), 4) << "its row stays";
  Q_UNUSED(outside);

  // All three payments of the period are fixed, the stored rows having replaced the model's mode.
  EXPECT_TRUE(period.HasExpectedPayments({amFixed}));
  EXPECT_FALSE(period.HasExpectedPayments({amFormula, amPremiumParts}));
  // MinDateTime finds the type-9 payment planned on 1 March.
  EXPECT_EQ(period.GetByPayRecordTypeID(9, MinDateTime), period.GetExpectedPayment(2));
  // A payment is found by its planned day, not by the day it was moved to.
  EXPECT_EQ(period.GetByPayRecordTypeID(3, D(2025, 1, 1) + 0.5), period.GetExpectedPayment(0));
  EXPECT_EQ(period.GetByPayRecordTypeID(3, D(2025, 2, 15)), nullptr);
  period.ClearExpectedPayments(false);
  EXPECT_EQ(period.ExpectedPaymentCount(), 3) << "only unchanged generated payments go";
  // With true every payment goes.
  period.ClearExpectedPayments(true);
  EXPECT_EQ(period.ExpectedPaymentCount(), 0);
}

TEST_F(ContractPayModePaymentsTest, OccurrencesLeaveOutDeletedPayments) {
  // Two pay record types with occurrence masks; the expectations read 1 as acquisition and 2 as
  // recurring.
  const qint64 acquisition = Insert("nwm_payrecordtype", {{"descr", "acquisition"}, {"occurencetypes", 1 | 256}});
  const qint64 recurring = Insert("nwm_payrecordtype", {{"descr", "recurring"}, {"occurencetypes", 2}});
  Row(acquisition, rmPremiumPeriodStart);
  Row(recurring, rmPremiumPeriodEnd);
  const qint64 id = Contract();
  // A stored deletion of the recurring payment at the end of 2025.
  Insert("nwm_expectedcontractpayments", {{"contractid", id}, {"planedperioddate", D(2025, 12, 31)}, {"perioddate", D(2025, 12, 31)},
                                          {"payrecordtypeid", recurring}, {"exceptiontype", etDeleted}, {"amountmode", 0}});
  const TContractPayModeContractItem& contract = LoadOne(id);
  // Period 0 has both occurrences; period 1 leaves out its deleted recurring payment.
  EXPECT_EQ(contract.GetPeriod(0)->GetExistingPaymentOccurences(), (TPaymentOccurenceTypeSet{prtAcquisition, prtRecurring}));
  EXPECT_EQ(contract.GetPeriod(1)->GetExistingPaymentOccurences(), TPaymentOccurenceTypeSet{prtAcquisition});
}

// One commission-amount case: mode, amount, premiums, ship periods of model and contract, payment
// date and expected value in cents.
struct TAmountCase {
  const char* Name;
  int Mode;
  double Amount;
  double Premium, PreviousPremium;  // PreviousPremium < 0: the first period
  int ModelShip, ContractShip;
  TDateTime Date;
  double Expected;
};

TEST_F(ContractPayModePaymentsTest, CommissionAmountPerModeInCentsTiesToEven) {
  // A stored contract whose id each case's contract takes.
  ContractID = Contract();
  // Traced: 1000 - 1200 gives -200 and 10 % of it -20, while nothing before the first period
  // leaves 1200; 12 % of 1000 is 120 a year, paid monthly 10; 5.3 % of 1000 is 53, over the 53
  // weeks of 2020 1 and over the 52 of 2021 1.019, so 1.02; formula 20 doubles 1.255 to 2.51.
  const QList<TAmountCase> cases = {
      {"fixed 2.675 (stored just below the half)", amFixed, 2.675, 0, -1, 5, 1, D(2025, 1, 1), 2.67},
      {"fixed 0.125", amFixed, 0.125, 0, -1, 5, 1, D(2025, 1, 1), 0.12},
      {"fixed 0.375", amFixed, 0.375, 0, -1, 5, 1, D(2025, 1, 1), 0.38},
      {"fixed -0.125", amFixed, -0.125, 0, -1, 5, 1, D(2025, 1, 1), -0.12},
      {"3 % of 150.50", amPercentOfPremium, 3, 150.50, -1, 5, 1, D(2025, 1, 1), 4.52},
      {"5 % of 40.30", amPercentOfPremium, 5, 40.30, -1, 5, 1, D(2025, 1, 1), 2.01},
      {"difference in the first period", amDiffPremBefore, 0, 1200, -1, 5, 1, D(2025, 1, 1), 1200},
      {"falling premium", amDiffPremBefore, 0, 1000, 1200, 5, 1, D(2025, 1, 1), -200},
      {"percent of the difference", amPercentDiffPremBefore, 10, 1000, 1200, 5, 1, D(2025, 1, 1), -20},
      {"yearly model, monthly contract", amPercentOfPayment, 12, 1000, -1, 5, 1, D(2025, 1, 1), 10},
      {"weekly in 2020 (53 weeks)", amPercentOfPayment, 5.3, 1000, -1, 5, 6, D(2020, 3, 2), 1},
      {"weekly in 2021 (52 weeks)", amPercentOfPayment, 5.3, 1000, -1, 5, 6, D(2021, 3, 1), 1.02},
      {"formula", amFormula, 1.255, 0, -1, 5, 1, D(2025, 1, 1), 2.51},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    // Each case starts from new data, so nothing from an earlier case is reused.
    TData data(&db());
    TContractPayModeContractItem& contract = *data.AddContract();
    contract.DBID = ContractID;
    contract.PayModeModelShipPeriodID = c.ModelShip;
    contract.ShipPeriodID = c.ContractShip;
    // A previous period one year earlier, for the modes that read the premium before.
    if (c.PreviousPremium >= 0)
      contract.AddPeriod(IncYear(c.Date, -1));
    TContractPayModePeriodItem& period = *contract.AddPeriod(c.Date);
    // Sorting after both periods are added makes the earlier one period 0, which setting the
    // previous premium below relies on.
    contract.SortAndSetupPeriods();
    period.SetContractAmount(apvComPremium, c.Premium);
    if (c.PreviousPremium >= 0)
      contract.GetPeriod(0)->SetContractAmount(apvComPremium, c.PreviousPremium);
    TContractPayModeExpectedPaymentItem& payment = *period.AddPayment(1, c.Date, etNone);
    // Mode, amount and formula are set between BeginUpdate and EndUpdate; the amount is read only
    // after.
    payment.BeginUpdate();
    payment.SetAmountMode(TAmountMode(c.Mode));
    payment.SetAmount(c.Amount);
    if (c.Mode == amFormula)
      payment.SetContractFormulaID(20);
    payment.EndUpdate();
    EXPECT_DOUBLE_EQ(payment.CommissionAmount(), c.Expected);
  }
}

TEST_F(ContractPayModePaymentsTest, AnUnknownAmountModeRaisesAndDisplaysZero) {
  // A single period and payment whose amount mode 9 has no handling.
  TData data(&db());
  TContractPayModeContractItem& contract = *data.AddContract();
  contract.DBID = Contract();
  TContractPayModePeriodItem& period = *contract.AddPeriod(D(2025, 1, 1));
  contract.SortAndSetupPeriods();
  TContractPayModeExpectedPaymentItem& payment = *period.AddPayment(1, D(2025, 1, 1), etNone);
  payment.SetAmountMode(TAmountMode(9));
  const QString text = QStringLiteral("TContractPayModeExpectedPaymentItem.CommissionAmount: AmountMode 9 not implemented yet.");
  try {
    // CommissionAmount raises an Exception naming the mode.
    payment.CommissionAmount();
    ADD_FAILURE() << "no error";
  } catch (const Exception& error) {
    EXPECT_EQ(error.Message(), text);
  }
  // The display value catches it: the text goes to the message service once and 0 is returned.
  EXPECT_EQ(payment.CommissionAmountDisplayValue(), 0);
  EXPECT_EQ(payment.CommissionAmountDisplayValue(), 0);
  EXPECT_EQ(Shown, QStringList{text}) << "shown once, then the cached 0";
  payment.SetAmountMode(amFixed);
  payment.SetAmount(3.5);
  EXPECT_EQ(payment.CommissionAmountDisplayValue(), 3.5) << "a change drops the cached value";
}

// Components of product type PT: part 0 with the acquisition rate of a table by component and society,
// refined by formula 21 (+1); part 1 with a table by product type ("xaxiscolnumber" 0); part 2 with a
// table that does not exist. Society 5.
TEST_F(ContractPayModePaymentsTest, PartCommissionsTakeEnteredRatesElseTableRatesRefinedByFormulas) {
  // Two provision-table kinds registered for this test: one keyed by premium component and
  // society, one by "xaxiscolnumber" and product type.
  THostRegistries registries;
  const QString byComponent = QStringLiteral("{B386FDE6-326E-43E5-A79D-11A39725C644}");
  const QString byProductType = QStringLiteral("{3CCC1171-DE4A-4AAC-8EC9-657B4AAB75F1}");
  registries.ProvisionTables.Add(byComponent, {nullptr, byComponent, "Gesellschaft => Prämienkomponente",
                                               "nwmproductpremiumcompid", "", "societyid", ""});
  registries.ProvisionTables.Add(byProductType, {nullptr, byProductType, "Produktsparte => Wert", "xaxiscolnumber", "",
                                                 "nwmproducttypeid", ""});
  const qint64 pt = Insert("nwm_producttypes", {{"descr", "life"}});
  const qint64 byComponentTable = Insert("provisiontables", {{"descr", "by component"}, {"kind", byComponent}});
  const qint64 byProductTypeTable = Insert("provisiontables", {{"descr", "by product type"}, {"kind", byProductType}});
  // Each component takes its acquisition rate from ATable refined by AFormula (-1 for none) and is
  // assigned to product type pt.
  const auto component = [&](int AField, qint64 ATable, qint64 AFormula, int ASort) {
    const qint64 id = Insert("nwm_productpremiumcomp",
                             {{"descr", "part"}, {"contractamounttypeno", AField}, {"premiumcomptypeid", 0},
                              {"comacquisitionprovisiontableid", ATable}, {"comacquisitionformulaid", AFormula}, {"sortorder", ASort}});
    Insert("nwm_productpremiumcompassignments", {{"prtypeid", pt}, {"productpremiumcompid", id}});
    return id;
  };
  const qint64 first = component(2, byComponentTable, 21, 1);
  component(3, byProductTypeTable, -1, 2);
  // 999 is a table id with no row.
  component(4, 999, -1, 3);
  // The cell for component first and society 5 holds 4.
  Insert("provisiontablecells", {{"provisiontableid", byComponentTable}, {"xkey", first}, {"ykey", 5}, {"validfrom", D(2020, 1, 1)}, {"value", 4}});
  Insert("provisiontablecells", {{"provisiontableid", byProductTypeTable}, {"xkey", 0}, {"ykey", pt}, {"validfrom", D(2020, 1, 1)}, {"value", 2}});
  // A later cell of the product-type table, valid from 2026.
  Insert("provisiontablecells", {{"provisiontableid", byProductTypeTable}, {"xkey", 0}, {"ykey", pt}, {"validfrom", D(2026, 1, 1)}, {"value", 3}});

  TContractPayModeContractItem& contract = LoadOne(Contract({{"prtypeid", pt}, {"societyid", 5}}));
  TContractPayModePeriodItem& period = *contract.GetPeriod(1);
  for (int part = 0; part < 3; ++part)
    period.SetContractAmountPart(part, apvComPremium, 1000.0 / (part + 1));
  // The table's 4 for the component and society 5, plus 1 from formula 21.
  EXPECT_DOUBLE_EQ(period.GetContractCommissionAmountPartDefault(0, ccvRateAcquisition), 5);
  EXPECT_DOUBLE_EQ(period.GetContractCommissionAmountPartDefault(1, ccvRateAcquisition), 2);
  EXPECT_DOUBLE_EQ(contract.GetPeriod(2)->GetContractCommissionAmountPartDefault(1, ccvRateAcquisition), 3) << "valid from 2026";
  EXPECT_DOUBLE_EQ(period.GetContractCommissionAmountPartDefault(2, ccvRateAcquisition), 0) << "no such table";
  EXPECT_DOUBLE_EQ(period.GetContractCommissionAmountPartDefault(0, ccvRateRecurring), 0) << "neither table nor formula";
  EXPECT_DOUBLE_EQ(period.GetContractCommissionAmountPartDefault(5, ccvRateAcquisition), 0) << "no component";
  double value = -1;
  // With 2 and no record it yields the same 5 as part 0.
  period.DoOnCommissionAmountPartDefault(nullptr, 2, ccvRateAcquisition, value);
  EXPECT_DOUBLE_EQ(value, 5);

  // Traced: 5 % of 1000 is 50 and 2 % of 500 is 10; part 2 has no table and adds 0.
  EXPECT_DOUBLE_EQ(period.GetCommissionAmountFromAmountParts(ccvRateAcquisition), 50 + 10);
  period.SetContractCommissionAmountPart(1, ccvRateAcquisition, 0.0);  // entered 0: none for that part
  period.SetContractCommissionAmountPart(2, ccvRateRecurring, 1.5);
  EXPECT_DOUBLE_EQ(period.GetCommissionAmountFromAmountParts(ccvRateAcquisition), 50);
  // The entered 1.5 % of 333.33 gives 5, while parts 0 and 1 have no recurring rate.
  EXPECT_DOUBLE_EQ(period.GetCommissionAmountFromAmountParts(ccvRateRecurring), 5);

  // A payment in 2025 of the monthly contract on the yearly model.
  TContractPayModeExpectedPaymentItem& payment = *period.AddPayment(1, period.PeriodDate, etNone);
  struct {
    TAmountMode Mode;
    bool PerPayment;
    double Expected;
  } cases[] = {{amPremiumParts, false, 55}, {amPremiumPartsAcquisition, false, 50}, {amPremiumPartsRecurring, false, 5},
               {amPremiumParts, true, 4.58}, {amPremiumPartsRecurring, true, 0.42}};
  // Traced: all parts give 50 + 5 = 55 a year; per payment the monthly contract pays a twelfth, 55
  // / 12 = 4.583 to 4.58 and 5 / 12 = 0.417 to 0.42.
  for (const auto& c : cases) {
    payment.SetAmountMode(c.Mode);
    payment.RepeateModeValid = c.PerPayment;
    payment.RepeatMode = rmPaymentPeriod;
    EXPECT_DOUBLE_EQ(payment.CommissionAmount(), c.Expected) << int(c.Mode) << " " << c.PerPayment;
  }
}

}  // namespace
