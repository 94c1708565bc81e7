// The commission control beside the engine: a contract expecting 100.00 of type T1 at the start of each
// yearly period (2024 to 2026), commissions received on it, and how the calculator sets them against each
// other for 2025.
#include "CalvaneDataModule.h"

#include "plugins/src/generalcalc-ui/_CommissionAssignmentCalculator.h"
#include "plugins/src/generalcalc-ui/_CommissionToContractAssignment.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"
#include "host/data/Catalogue.h"
#include "host/data/CatalogueSchema.h"
#include "host/framework/CVBNonModalRecordSet.h"
#include "host/framework/RecordEditorService.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Format.h"

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }
QString Day(TDateTime ADate) {
  return ADate <= MinDateTime ? QStringLiteral("-") : FormatDateTime(QStringLiteral("yyyy-mm-dd"), ADate, TFormatSettings::Invariant());
}

class CalvaneCommissionAssignmentTest : public TCalvaneDataModuleTest {
protected:
  void SetUp() override {
    TCalvaneDataModuleTest::SetUp();
    HostClock::setFixed(D(2025, 6, 1));
    T1 = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Acquisition"}});
    T2 = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Recurring"}});
    CT1 = Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "acq"}, {"payrecordtypeid", T1}, {"isdefault", true}});
    CT2 = Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "rec"}, {"payrecordtypeid", T2}});
    Disabled = Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "off"}, {"payrecordtypeid", T1}, {"iscontrollingdisabled", true}});
    Model = Insert(QStringLiteral("nwm_contractpaymodemodels"),
                                {{"descr", "yearly"}, {"shipperiodid", 5}, {"usemainsettlement", false}, {"endforecastonstopdate", true}});
    Insert(QStringLiteral("nwm_cpmexpectedcommissons"), {{"contractpaymodemodelid", Model}, {"payrecordtypeid", T1},
                                                         {"repeatmode", int(rmPremiumPeriodStart)}, {"amountmode", 0},
                                                         {"commissionamount", 100.0}, {"validshipperiodid", -1}});
    Yearly = Insert(QStringLiteral("nwm_paymentmods"), {{"descr", "yearly"}, {"shipperiodid", 5}});
    Insert(QStringLiteral("adresses"), {{"id", 55}, {"name", "Miller"}});
    Insert(QStringLiteral("adresses"), {{"id", 66}, {"name", "Insurer"}});
    Contract = AddContract(QStringLiteral("P-1"));
  }
  qint64 AddContract(const QString& ANumber) {
    return Insert(QStringLiteral("nwm_products"), {{"pnumber", ANumber}, {"startdate", D(2024, 1, 1)}, {"stopdate", D(2026, 12, 31)},
                                                   {"contractpaymodemodelid", Model}, {"paymentmodid", Yearly},
                                                   {"customerid", 55}, {"societyid", 66}});
  }
  void TearDown() override {
    FCalc.reset();
    HostClock::reset();
    TCalvaneDataModuleTest::TearDown();
  }
  qint64 Commission(QVariantMap AValues) {
    for (const auto& [key, value] : std::initializer_list<std::pair<const char*, QVariant>>{
             {"contractid", Contract}, {"commissiontypeid", CT1}, {"amountincome", 100.0}, {"amount", 100.0}})
      if (!AValues.contains(QLatin1String(key)))
        AValues.insert(QLatin1String(key), value);
    return Insert(QStringLiteral("nwmgc_commissions"), AValues);
  }
  TCommissionAssignmentCalculator& Calc(bool ASingle = false) {
    Create();
    FCalc = std::make_unique<TCommissionAssignmentCalculator>(FDm.get());
    FCalc->SetCalcClient(&FDm->NWMCalcClient);
    FCalc->FCalcFromDate = D(2025, 1, 1);
    FCalc->CalcToDate = D(2025, 12, 31);
    FCalc->OnItemsChanged = [this](TCommissionAssignmentCalculator*) { ++FChanges; };
    FCalc->LockUpdate();
    FCalc->SetExactSingleBookingsMode(ASingle);
    FCalc->UnLockUpdate();
    FCalc->Load(false);
    return *FCalc;
  }
  // "expected-from..to type amount | income count cancellation | assignment" per item.
  QStringList Items() {
    QStringList rows;
    for (int i = 0; i < FCalc->Count(); ++i) {
      TCommissionAssignmentItem* item = FCalc->GetItem(i);
      rows.append(QStringLiteral("%1..%2 %3 %4 | %5 %6 %7 | %8")
                      .arg(Day(item->FExpectedPaymentDate), Day(item->FExpectedPaymentDateTo))
                      .arg(item->FIsExpectedAssignment ? item->FExpectedPayRecordTypeID == T1 ? "T1" : "T?" : "-")
                      .arg(item->FExpectedPaymentAmount, 0, 'f', 2)
                      .arg(item->FIncomeAmount, 0, 'f', 2)
                      .arg(item->GetIncomeBookingCount())
                      .arg(item->FIncomeCancellationAmount, 0, 'f', 2)
                      .arg(FCalc->GetValue(item, 211).toInt()));
    }
    return rows;
  }
  QString CommissionField(const char* AField, qint64 AId) {
    TClientSQL sql(db(), QStringLiteral("nwmgc_commissions"), csaSelect);
    sql.AddField(QLatin1String(AField));
    sql.Filters().AddFilter(QStringLiteral("id"), AId);
    sql.Execute();
    return sql.Rows().isEmpty() ? QString() : sql.Rows()[0][0].toString();
  }
  qint64 T1 = 0, T2 = 0, CT1 = 0, CT2 = 0, Disabled = 0, Model = 0, Yearly = 0, Contract = 0;
  std::unique_ptr<TCommissionAssignmentCalculator> FCalc;
  int FChanges = 0;
};

// The commissions of 2025 and a year either side are read, but not those of a type left out of the control;
// by period two commissions of one period and type add up on its expectation (count 2, the cancellation
// summed), a commission without contract is an item of its own, hidden by the unexpected filter.
TEST_F(CalvaneCommissionAssignmentTest, CommissionsAddUpOnTheirPeriodsExpectation) {
  Commission({{"periodfrom", D(2025, 3, 1)}});
  Commission({{"periodfrom", D(2025, 4, 1)}, {"amountincome", -30.0}});
  Commission({{"periodfrom", D(2025, 5, 1)}, {"commissiontypeid", Disabled}});
  Commission({{"periodfrom", D(2022, 5, 1)}});
  Commission({{"valdate", D(2025, 2, 1)}, {"contractid", 0}, {"customername", "Nobody"}, {"amountincome", 7.0}});
  TCommissionAssignmentCalculator& calc = Calc();
  EXPECT_EQ(calc.Commissions().RecordCount(), 3) << "the old one and the disabled type are not read";
  EXPECT_EQ(Items(), (QStringList{"2025-01-01..2025-12-31 T1 100.00 | 70.00 2 -30.00 | 1", "-..- - 0.00 | 7.00 0 0.00 | 0"}));
  EXPECT_EQ(calc.FiltredCount(), 2);
  calc.SetFilterHideUnExpected(true);
  EXPECT_EQ(calc.FiltredCount(), 1);
  EXPECT_EQ(calc.GetFiltredItems(0), calc.GetItem(0));
}

// A fixed expected payment date wins over the pay record type; outside single bookings a commission before
// the first expectation lands on it, one after the last period of a cancelled contract on the last one.
TEST_F(CalvaneCommissionAssignmentTest, DatesFindTheirExpectations) {
  Commission({{"periodfrom", D(2025, 9, 1)}, {"commissiontypeid", CT2}, {"contractexppaydate", D(2025, 1, 1)}});
  Calc();
  EXPECT_EQ(Items(), (QStringList{"2025-01-01..2025-12-31 T1 100.00 | 100.00 1 0.00 | 1"}));

  TClientSQL quit(db(), QStringLiteral("nwm_products"), csaUpdate);
  quit.AddField(QStringLiteral("quitdate"), D(2025, 6, 30));
  quit.Execute();
  TClientSQL clear(db(), QStringLiteral("nwmgc_commissions"), csaDelete);
  clear.Execute();
  Commission({{"periodfrom", D(2023, 12, 1)}});
  Commission({{"periodfrom", D(2027, 3, 1)}});
  TCommissionAssignmentCalculator& calc = Calc();
  calc.FCalcFromDate = D(2023, 1, 1);
  calc.CalcToDate = D(2027, 12, 31);
  calc.Load(false);
  QStringList incomes;
  for (int i = 0; i < calc.Count(); ++i)
    if (calc.GetItem(i)->FIncomeAssigned)
      incomes.append(Day(calc.GetItem(i)->FExpectedPaymentDate) + u' ' + Day(calc.GetItem(i)->FIncomePeriodDate));
  ASSERT_EQ(incomes.size(), 2) << Items().join(u'\n').toStdString();
  EXPECT_EQ(incomes[0], QStringLiteral("2024-01-01 2023-12-01"));
  EXPECT_TRUE(incomes[1].endsWith(QStringLiteral(" 2027-03-01"))) << incomes[1].toStdString();
  EXPECT_NE(incomes[1].left(10), QStringLiteral("2024-01-01"));
}

// In single bookings with same-sign matching a cancellation does not land on a positive expectation: it is
// assigned to the contract without expectation. Options set inside a lock do not reload; the caller reloads.
TEST_F(CalvaneCommissionAssignmentTest, ACancellationStaysApartInSingleBookings) {
  Commission({{"periodfrom", D(2025, 3, 1)}, {"amountincome", -50.0}});
  TCommissionAssignmentCalculator& calc = Calc(true);
  EXPECT_EQ(Items(), (QStringList{"2025-01-01..2025-12-31 T1 100.00 | 0.00 0 0.00 | 0", "-..- - 0.00 | -50.00 0 0.00 | 2"}));
  const int changes = FChanges;
  calc.LockUpdate();
  calc.SetMatchOnlySameAmountSign(false);
  calc.SetUseExactPeriodMatch(false);
  calc.UnLockUpdate();
  EXPECT_EQ(FChanges, changes);
  EXPECT_EQ(calc.Count(), 2);
  calc.LoadAssignmentData(false, false, false);
  EXPECT_EQ(FChanges, changes + 1);
  EXPECT_EQ(Items(), (QStringList{"2025-01-01..2025-12-31 T1 100.00 | -50.00 1 -50.00 | 1"}));
}

// Each contract's commissions fall on its own expectations only, those with a fixed expected payment date
// first; a commission falling on an expectation outside the period goes with it; the commissions on none
// follow the expectations in the order of their rows. By period and in single bookings.
TEST_F(CalvaneCommissionAssignmentTest, EachContractsCommissionsFallOnItsOwnExpectations) {
  const qint64 second = AddContract(QStringLiteral("P-2"));
  Commission({{"contractid", second}, {"periodfrom", D(2025, 3, 1)}, {"amountincome", 40.0}});
  Commission({{"periodfrom", D(2025, 5, 1)}, {"amountincome", 60.0}});
  Commission({{"contractid", 0}, {"valdate", D(2025, 2, 1)}, {"amountincome", 7.0}});
  Commission({{"contractid", second}, {"periodfrom", D(2024, 6, 1)}, {"amountincome", 30.0}});
  Commission({{"periodfrom", D(2025, 7, 1)}, {"contractexppaydate", D(2025, 1, 1)}, {"amountincome", 20.0}});
  TCommissionAssignmentCalculator& calc = Calc(false);
  EXPECT_EQ(Items(), (QStringList{"2025-01-01..2025-12-31 T1 100.00 | 80.00 2 0.00 | 1",
                                  "2025-01-01..2025-12-31 T1 100.00 | 40.00 1 0.00 | 1", "-..- - 0.00 | 7.00 0 0.00 | 0"}));
  EXPECT_EQ(calc.GetItem(0)->GetIncomeComRecNoList().Items(), (QList<qint64>{1, 4})) << "the rows on it, in order";
  EXPECT_EQ(calc.GetItem(1)->GetIncomeComRecNoList().Items(), QList<qint64>{0});
  Calc(true);
  EXPECT_EQ(Items(), (QStringList{"2025-01-01..2025-12-31 T1 100.00 | 20.00 1 0.00 | 1",
                                  "2025-01-01..2025-12-31 T1 100.00 | 40.00 1 0.00 | 1", "-..- - 0.00 | 60.00 0 0.00 | 2",
                                  "-..- - 0.00 | 7.00 0 0.00 | 0"}));
}

// The grid's cells by range: contract fields need a contract row, commission fields a commission row,
// comparisons an expectation with income (empty on an expected 0), and 200 and unknown indexes are Null.
TEST_F(CalvaneCommissionAssignmentTest, CellsByRange) {
  const qint64 commission = Commission({{"periodfrom", D(2025, 3, 1)}, {"amountincome", 80.0}, {"descr", "March"}});
  TCommissionAssignmentCalculator& calc = Calc(true);
  TCommissionAssignmentItem* item = calc.GetItem(0);
  ASSERT_TRUE(item->FIncomeAssigned);
  const struct {
    int Index;
    QVariant Value;
  } cases[] = {{1, 100.0}, {5, "P-1"}, {8, "yearly"}, {11, Contract}, {12, D(2025, 1, 1)}, {105, "March"},
               {117, commission}, {200, QVariant()}, {201, -20.0}, {202, 80.0}, {204, -20.0}, {211, 1},
               {232, 80.0}, {234, 1}, {235, 0.0}, {999, QVariant()}};
  for (const auto& c : cases) {
    const QVariant value = calc.GetValue(item, c.Index);
    EXPECT_EQ(value.isNull(), c.Value.isNull()) << c.Index;
    if (!c.Value.isNull())
      EXPECT_EQ(value.toString(), c.Value.toString()) << c.Index;
  }
  item->FExpectedPaymentAmount = 0;
  for (int index : {202, 204})
    EXPECT_TRUE(calc.GetValue(item, index).isNull()) << index;
  EXPECT_TRUE(calc.GetValue(item, 203).isNull()) << "no net amount in the period";

  TCommissionAssignmentItem bare(&calc);
  for (int index : {1, 101, 201, 211, 232})
    EXPECT_EQ(calc.GetValue(&bare, index).isNull(), index != 211) << index;
}

// A guessed customer is written to the commissions of that name (ignoring case) without contract; with
// both guesses the contract is found by its number. The same guess again changes and reloads nothing. (The
// commission is settled, so the automatic matching of the load leaves it alone.)
TEST_F(CalvaneCommissionAssignmentTest, GuessesAreWrittenBack) {
  const qint64 commission = Commission({{"contractid", 0}, {"periodfrom", D(2025, 3, 1)}, {"pnumber", "p 1"},
                                        {"customername", "MR MILLER"}, {"calcpassid", 5}, {"societyname", "Insurer"}, {"guessedsocietyid", 66}});
  TCommissionAssignmentCalculator& calc = Calc();
  ASSERT_EQ(calc.Count(), 2);
  const int changes = FChanges;
  calc.UpdateCommissionsByGuessedCustomer(QStringLiteral("Mr Miller"), 55);
  EXPECT_EQ(CommissionField("guessedcustomerid", commission), QStringLiteral("55"));
  EXPECT_EQ(CommissionField("contractid", commission), QString::number(Contract));
  EXPECT_EQ(FChanges, changes + 1);
  EXPECT_EQ(Items(), (QStringList{"2025-01-01..2025-12-31 T1 100.00 | 100.00 1 0.00 | 1"}));
  calc.UpdateCommissionsByGuessedSociety(QStringLiteral("insurer"), 66);
  EXPECT_EQ(FChanges, changes + 1) << "nothing changed, nothing reloaded";
}

// The contracts are read through the module's view, which carries every column of the contracts table.
TEST_F(CalvaneCommissionAssignmentTest, TheContractViewCarriesEveryContractColumn) {
  TCommissionAssignmentCalculator& calc = Calc();
  const TCatalogueSchema& products = db().Catalogue().Schema(QStringLiteral("nwm_products"));
  for (const TCatalogueField& field : products.Fields)
    if (field.Name != u"rowversion")  // the host's own column
      EXPECT_TRUE(calc.Contracts().SelectFields().contains(field.Name)) << field.Name.toStdString();
  EXPECT_EQ(calc.Contracts().RecordCount(), 1);
}

}  // namespace

namespace {

// Cancels when asked to show the commissions' progress.
class TCancellingProgress : public IProgressService {
public:
  QStringList Texts;
  int Open(const QString& ACaption, qint64, qint64, bool) override {
    Texts.append(ACaption);
    return ++FHandles;
  }
  bool IsShown(int) override { return true; }
  bool Update(int, qint64, qint64, const QString& AText) override {
    Texts.append(AText);
    return !AText.startsWith(QStringLiteral("Provision"));
  }
  void Close(int) override {}

private:
  int FHandles = 0;
};

// A load cancelled while the commissions are placed stops silently: the expectations built so far stay and
// the change is still announced.
TEST_F(CalvaneCommissionAssignmentTest, ACancelledLoadKeepsItsItems) {
  Commission({{"periodfrom", D(2025, 3, 1)}});
  TCommissionAssignmentCalculator& calc = Calc();
  auto progress = std::make_unique<TCancellingProgress>();
  TCancellingProgress& shown = *progress;
  FMain->SetProgress(std::move(progress));
  const int changes = FChanges;
  EXPECT_THROW(calc.Load(false), EAbort);
  EXPECT_EQ(FChanges, changes + 1);
  EXPECT_EQ(Items(), (QStringList{"2024-01-01..2024-12-31 T1 100.00 | 0.00 0 0.00 | 0",
                                  "2025-01-01..2025-12-31 T1 100.00 | 0.00 0 0.00 | 0",
                                  "2026-01-01..2026-12-31 T1 100.00 | 0.00 0 0.00 | 0"}))
      << "every expectation, none outside the period removed yet";
  EXPECT_TRUE(shown.Texts.contains(QStringLiteral("Loading data for controlling..."))) << shown.Texts.join(u'|').toStdString();
  EXPECT_TRUE(shown.Texts.contains(QStringLiteral("Contract 1 of 1"))) << shown.Texts.join(u'|').toStdString();
  FMain->SetProgress(nullptr);
}

}  // namespace

namespace {

// One expectation per monthly payment: January's span reaches 1 February, yet a commission fixed on
// 1 February lands on February's expectation, the one starting on that day.
TEST_F(CalvaneCommissionAssignmentTest, AnItemStartingOnTheDateWinsOverAnEarlierOneHoldingIt) {
  const qint64 monthly = Insert(QStringLiteral("nwm_paymentmods"), {{"descr", "monthly"}, {"shipperiodid", 1}});
  TClientSQL update(db(), QStringLiteral("nwm_products"), csaUpdate);
  update.AddField(QStringLiteral("paymentmodid"), monthly);
  update.Execute();
  TClientSQL rows(db(), QStringLiteral("nwm_cpmexpectedcommissons"), csaUpdate);
  rows.AddField(QStringLiteral("repeatmode"), int(rmPaymentPeriod));
  rows.Execute();
  Commission({{"periodfrom", D(2025, 2, 1)}, {"contractexppaydate", D(2025, 2, 1)}});
  TCommissionAssignmentCalculator& calc = Calc(true);
  QStringList landed;
  for (int i = 0; i < calc.Count(); ++i)
    if (calc.GetItem(i)->FIncomeAssigned)
      landed.append(Day(calc.GetItem(i)->FExpectedPaymentDate) + QStringLiteral("..") + Day(calc.GetItem(i)->FExpectedPaymentDateTo));
  EXPECT_EQ(landed, QStringList{QStringLiteral("2025-02-01..2025-03-01")});
  EXPECT_EQ(calc.Count(), 12);
}

}  // namespace

namespace {

// The assignment pop-up over the calculator's items.
class CommissionPopUpTest : public CalvaneCommissionAssignmentTest {
protected:
  void TearDown() override {
    FPopUp.reset();
    CalvaneCommissionAssignmentTest::TearDown();
  }
  TfrmCommissionToContractAssignment& PopUp() {
    FPopUp = std::make_unique<TfrmCommissionToContractAssignment>(*FDm);
    FPopUp->SetCommissionCalculator(FCalc.get());
    FPopUp->SetCommissionRS(&FCalc->Commissions());
    FPopUp->OnClose = [this] { ++FClosed; };
    return *FPopUp;
  }
  // The item of the commission (by id), or the first expectation without income (0), of that type when given.
  TCommissionAssignmentItem* ItemOf(qint64 ACommission, qint64 AType = 0) {
    for (int i = 0; i < FCalc->Count(); ++i) {
      TCommissionAssignmentItem* item = FCalc->GetItem(i);
      if (ACommission == 0 && item->FComRecNo < 0 && !item->FIncomeAssigned && item->FContractRecNo >= 0 &&
          (AType == 0 || item->FExpectedPayRecordTypeID == AType))
        return item;
      int row = item->FComRecNo;
      if (row < 0 && item->GetIncomeBookingCount() > 0)
        row = item->GetIncomeComRecNoList()[0];
      if (ACommission > 0 && row >= 0 && FCalc->Commissions().Value(row, QStringLiteral("id")).toLongLong() == ACommission)
        return item;
    }
    return nullptr;
  }
  TScriptedMessageService& Messages() {
    auto messages = std::make_unique<TScriptedMessageService>();
    TScriptedMessageService& result = *messages;
    FMain->SetMessages(std::move(messages));
    return result;
  }
  QString DayText(TDateTime ADate) { return DateToStr(ADate, FMain->FormatSettings()); }
  std::unique_ptr<TfrmCommissionToContractAssignment> FPopUp;
  int FClosed = 0;
};

// A commission without contract whose customer and insurer were guessed opens with both taken over and
// the customer's contract offered. Taking over contract and period closes the pop-up; the customer given
// back and taken over again removes and writes the link of the name, so the name search finds the address
// by that name only meanwhile.
TEST_F(CommissionPopUpTest, GroupsAreTakenOverAndGivenBack) {
  // Its number names no contract, so the automatic matching leaves it open.
  const qint64 commission = Commission({{"contractid", 0}, {"periodfrom", D(2025, 3, 1)}, {"pnumber", "X-9"},
                                        {"customername", "Big Spender"}, {"guessedcustomerid", 55},
                                        {"societyname", "Insurer"}, {"guessedsocietyid", 66}, {"calcpassid", 0}});
  Calc();
  TfrmCommissionToContractAssignment& popUp = PopUp();
  popUp.ShowItem(ItemOf(commission));
  EXPECT_EQ(popUp.Page(), TfrmCommissionToContractAssignment::pgCommission);
  using P = TfrmCommissionToContractAssignment;
  EXPECT_TRUE(popUp.Taken(P::grCustomer));
  EXPECT_TRUE(popUp.Taken(P::grSociety));
  EXPECT_FALSE(popUp.EditEnabled(P::grCustomer));
  EXPECT_TRUE(popUp.EditEnabled(P::grContract));
  EXPECT_EQ(popUp.Edit(P::grContract), Contract);
  EXPECT_EQ(popUp.GroupInfo(P::grPeriod), QStringLiteral("[Automatic]"));
  EXPECT_EQ(popUp.OnlySocietyCaption(), QStringLiteral("Show only Insurer-contracts"));

  QList<qint64> found;
  TAdrivoPlugin addresses(FDm.get());
  const auto linked = [&] { return addresses.SearchByName(QStringLiteral("Big Spender"), P::CommissionCategory, {}, found); };
  EXPECT_FALSE(popUp.Apply(P::grCustomer)) << "given back";
  EXPECT_EQ(CommissionField("guessedcustomerid", commission), QStringLiteral("-1"));
  EXPECT_TRUE(popUp.EditEnabled(P::grCustomer));
  EXPECT_FALSE(popUp.GroupEnabled(P::grContract)) << "no contracts without a customer";
  EXPECT_FALSE(linked());
  // The look-up's search by name: the address named so; with the name linked to another address that one
  // too, and it is chosen first.
  const qint64 named = Insert(QStringLiteral("adresses"), {{"name", "Big"}, {"firstname", "Spender"}});
  const auto lookUp = [&] {
    QList<qint64> ids;
    for (int row = 0; row < popUp.Customers().RecordCount(); ++row)
      ids << popUp.Customers().Value(row, QStringLiteral("id")).toLongLong();
    return ids;
  };
  popUp.Search(P::grCustomer, QStringLiteral("big spender"));
  EXPECT_EQ(lookUp(), QList<qint64>{named});
  EXPECT_EQ(popUp.Edit(P::grCustomer), named);
  addresses.AddCategoryName(P::CommissionCategory, QStringLiteral("BIG SPENDER"), 55);
  popUp.Search(P::grCustomer, QStringLiteral("Big Spender"));
  EXPECT_EQ(lookUp(), (QList<qint64>{named, 55}));
  EXPECT_EQ(popUp.Edit(P::grCustomer), 55);
  addresses.RemoveCategoryName(P::CommissionCategory, QStringLiteral("BIG SPENDER"), 55);
  popUp.SetEdit(P::grCustomer, 55);
  EXPECT_FALSE(popUp.Apply(P::grCustomer));
  EXPECT_EQ(CommissionField("guessedcustomerid", commission), QStringLiteral("55"));
  EXPECT_TRUE(linked());
  EXPECT_EQ(found, QList<qint64>{55});
  popUp.Search(P::grCustomer, QStringLiteral("Big Spender"));
  EXPECT_EQ(lookUp(), (QList<qint64>{named, 55})) << "found by the link written";

  // The contract taken over preselects the period holding the commission's date, of its type: all four
  // are taken over and the pop-up closes.
  EXPECT_TRUE(popUp.Apply(P::grContract));
  EXPECT_EQ(FClosed, 1);
  EXPECT_EQ(CommissionField("contractid", commission), QString::number(Contract));
  ASSERT_EQ(popUp.ExpectedPeriods().size(), 2);
  EXPECT_EQ(popUp.ExpectedPeriods()[0].Text, QStringLiteral("<unexpected>"));
  EXPECT_EQ(popUp.ExpectedPeriods()[1].Text, QStringLiteral("100.00 Acquisition | 1.1.2025 - 31.12.2025"));
  EXPECT_EQ(popUp.ExpectedPeriod(), D(2025, 1, 1));
  EXPECT_TRUE(popUp.Taken(P::grPeriod));
  EXPECT_FALSE(popUp.Apply(P::grPeriod)) << "given back";
  EXPECT_EQ(CommissionField("contractexppaydate", commission), QString());
  EXPECT_TRUE(popUp.Apply(P::grPeriod));
  EXPECT_EQ(FClosed, 2);
  EXPECT_EQ(CommissionField("contractexppaydate", commission).toDouble(), D(2025, 1, 1));
  EXPECT_EQ(popUp.GroupInfo(P::grPeriod), QStringLiteral("[Manually assigned]"));
}

// A booked commission keeps its contract: the contract group is read-only and the available commissions
// refuse it, naming the pass. An open one is assigned with the contract's customer and insurer.
TEST_F(CommissionPopUpTest, ABookedCommissionKeepsItsContract) {
  const qint64 booked = Commission({{"contractid", 0}, {"periodfrom", D(2025, 3, 1)}, {"pnumber", "P-1"}, {"calcpassid", 7},
                                    {"customername", "Miller"}, {"guessedcustomerid", 55}, {"guessedsocietyid", 66}});
  Calc();
  TfrmCommissionToContractAssignment& popUp = PopUp();
  using P = TfrmCommissionToContractAssignment;
  popUp.ShowItem(ItemOf(booked));
  EXPECT_TRUE(popUp.Taken(P::grCustomer));
  EXPECT_FALSE(popUp.GroupEnabled(P::grContract));
  EXPECT_FALSE(popUp.Apply(P::grContract));
  EXPECT_EQ(CommissionField("contractid", booked), QStringLiteral("0"));

  const qint64 open = Commission({{"contractid", 0}, {"periodfrom", D(2025, 4, 1)}, {"pnumber", "p-1"}, {"customername", "x"}});
  Commission({{"contractid", 0}, {"periodfrom", D(2025, 4, 1)}, {"pnumber", "P-2"}});
  popUp.ShowItem(ItemOf(0));
  ASSERT_EQ(popUp.Page(), P::pgContractForecast);
  TQVRecordSet& available = popUp.AvailableCommissions();
  ASSERT_EQ(available.RecordCount(), 2) << "by number, ignoring case; not the other number";
  TScriptedMessageService& messages = Messages();
  messages.Expect(QStringLiteral("calculation pass 7"));
  available.SetRecNo(0);
  EXPECT_FALSE(popUp.AssignCommission());
  EXPECT_EQ(CommissionField("contractid", booked), QStringLiteral("0"));
  available.SetRecNo(1);
  EXPECT_TRUE(popUp.AssignCommission());
  EXPECT_EQ(FClosed, 1);
  EXPECT_EQ(CommissionField("contractid", open), QString::number(Contract));
  EXPECT_EQ(CommissionField("guessedcustomerid", open), QStringLiteral("55"));
  EXPECT_EQ(CommissionField("customername", open), QStringLiteral("Miller"));
  EXPECT_EQ(CommissionField("contractexppaydate", open).toDouble(), D(2025, 1, 1));
  EXPECT_TRUE(messages.Unanswered().isEmpty());
}

// Expectation actions: a commission of a type the period does not expect is booked as an exception of
// its amount; a difference is put on the expectation (100 expected, 80 received: 80); an expectation is
// deleted. Each asks first; a date without premium period stores nothing.
TEST_F(CommissionPopUpTest, ExpectationsAreAddedChangedAndDeleted) {
  const qint64 other = Commission({{"periodfrom", D(2025, 3, 1)}, {"commissiontypeid", CT2}, {"amountincome", 40.0}});
  const qint64 partial = Commission({{"periodfrom", D(2025, 5, 1)}, {"amountincome", 80.0}});
  // A contract without start has no premium periods.
  const qint64 unstarted = Insert(QStringLiteral("nwm_products"), {{"pnumber", "P-2"}, {"paymentmodid", Yearly}, {"customerid", 55}});
  const qint64 lost = Commission({{"periodfrom", D(2025, 3, 1)}, {"contractid", unstarted}, {"commissiontypeid", CT2}});
  Calc();
  TfrmCommissionToContractAssignment& popUp = PopUp();
  TScriptedMessageService& messages = Messages();
  const auto payments = [&] {
    return TableRows(db(), QStringLiteral("nwm_expectedcontractpayments"), {"payrecordtypeid", "commissionamount", "exceptiontype"});
  };
  popUp.ShowItem(ItemOf(lost));
  ASSERT_EQ(popUp.ContractDBID(), unstarted);
  messages.Expect(QStringLiteral("There is no premium period for date %1 on this contract!").arg(DayText(D(2025, 3, 1))));
  EXPECT_FALSE(popUp.AddValidException());
  EXPECT_TRUE(payments().isEmpty());
  EXPECT_EQ(CommissionField("contractexppaydate", lost), QString());

  popUp.ShowItem(ItemOf(partial));
  EXPECT_TRUE(popUp.CanAddDiffAsException());
  messages.Expect(QStringLiteral("adjusted the Acquisition forecast from %1 about 100.0 to the new amount of 80.0?").arg(DayText(D(2025, 1, 1))),
                  mrYes);
  EXPECT_TRUE(popUp.AddDiffAsException());
  EXPECT_TRUE(payments().contains(QStringLiteral("%1 80 %2").arg(T1).arg(int(etChanged)))) << payments().join(u'|').toStdString();

  popUp.ShowItem(ItemOf(other));
  EXPECT_TRUE(popUp.CanAddValidException()) << "no expectation of its type";
  messages.Expect(QStringLiteral("receipt over 40.0 be booked as an exception (to the regular expectation of the premium model) to "
                                 "the period 1.1.2025 - 31.12.2025?"),
                  mrNo);
  EXPECT_FALSE(popUp.AddValidException());
  EXPECT_EQ(payments().size(), 1) << "the changed expectation only";
  messages.Expect(QStringLiteral("receipt over 40.0"), mrYes);
  EXPECT_TRUE(popUp.AddValidException());
  EXPECT_TRUE(payments().contains(QStringLiteral("%1 40 %2").arg(T2).arg(int(etException)))) << payments().join(u'|').toStdString();
  EXPECT_EQ(CommissionField("contractexppaydate", other).toDouble(), D(2025, 3, 1));

  TClientSQL clear(db(), QStringLiteral("nwmgc_commissions"), csaDelete);
  clear.Filters().AddFilter(QStringLiteral("id"), QVariantList{partial, other}, qftIn);
  clear.Execute();
  popUp.ReloadAssignmentData(false, true);
  popUp.ShowItem(ItemOf(0, T1));
  ASSERT_EQ(popUp.Page(), TfrmCommissionToContractAssignment::pgContractForecast);
  messages.Expect(QStringLiteral("delete the forecast from %1 about").arg(DayText(D(2025, 1, 1))), mrYes);
  EXPECT_TRUE(popUp.DeleteForecast());
  EXPECT_TRUE(payments().join(u'|').contains(QStringLiteral(" %1").arg(int(etDeleted)))) << payments().join(u'|').toStdString();
  EXPECT_TRUE(messages.Unanswered().isEmpty());
}

// The record editor of a test: saves or cancels each new row at once.
class TSavingEditor : public IRecordEditorService {
public:
  bool Save = true;
  bool EditRecord(TCVBNonModalRecordSet& ARecordSet, const TRecordSetActionPositionSender* ASender, int,
                  const std::function<void(bool)>& AOnClose) override {
    TCVBRecordEditor editor(ARecordSet, ASender);
    if (Save)
      editor.Post();
    else
      editor.Cancel();
    AOnClose(Save);
    return Save;
  }
};

// "Kunde hinzufügen" makes an address named as the commission's customer (first name, last name) and puts it
// in the group's edit;
// a cancelled editor changes nothing.
TEST_F(CommissionPopUpTest, ANewCustomerFillsItsGroup) {
  const qint64 commission = Commission({{"contractid", 0}, {"periodfrom", D(2025, 3, 1)}, {"pnumber", "X-9"},
                                        {"customername", "Nora Neu"}, {"societyname", "Insurer"}});
  Calc();
  auto editor = std::make_unique<TSavingEditor>();
  TSavingEditor& saving = *editor;
  FMain->SetRecordEditor(std::move(editor));
  TfrmCommissionToContractAssignment& popUp = PopUp();
  using P = TfrmCommissionToContractAssignment;
  popUp.ShowItem(ItemOf(commission));
  ASSERT_TRUE(popUp.EditEnabled(P::grCustomer));
  saving.Save = false;
  EXPECT_FALSE(popUp.AddAddress(P::grCustomer));
  EXPECT_EQ(TableRows(db(), QStringLiteral("adresses"), {"name"}).size(), 2);
  saving.Save = true;
  EXPECT_TRUE(popUp.AddAddress(P::grCustomer));
  const QStringList names = TableRows(db(), QStringLiteral("adresses"), {"id", "firstname", "name"});
  ASSERT_EQ(names.size(), 3);
  EXPECT_TRUE(names.last().endsWith(QStringLiteral(" Nora Neu"))) << names.last().toStdString();
  EXPECT_EQ(popUp.Edit(P::grCustomer), names.last().section(u' ', 0, 0).toLongLong());
  EXPECT_FALSE(popUp.Taken(P::grCustomer)) << "taken over by its apply button";
  FMain->SetRecordEditor(nullptr);
}

// The contract editor opened from the pop-up stays open; the contract it saved is read when the pop-up is
// next activated, and only then.
class TOpenEditor : public IRecordEditorService {
public:
  int Opened = 0;
  bool EditRecord(TCVBNonModalRecordSet&, const TRecordSetActionPositionSender*, int, const std::function<void(bool)>&) override {
    ++Opened;
    return true;
  }
};

TEST_F(CommissionPopUpTest, AContractSavedInItsEditorIsReadAgain) {
  const qint64 commission = Commission({{"periodfrom", D(2025, 3, 1)}, {"calcpassid", 0}});
  const qint64 life = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Life"}, {"dbschema", "nwm_products"}});
  TClientSQL typed(db(), QStringLiteral("nwm_products"), csaUpdate);
  typed.AddField(QStringLiteral("prtypeid"), life);
  typed.Execute();
  Calc();
  auto editor = std::make_unique<TOpenEditor>();
  TOpenEditor& open = *editor;
  FMain->SetRecordEditor(std::move(editor));
  TfrmCommissionToContractAssignment& popUp = PopUp();
  using P = TfrmCommissionToContractAssignment;
  popUp.ShowItem(ItemOf(commission));
  ASSERT_EQ(popUp.Edit(P::grContract), Contract);
  popUp.Activated();
  ASSERT_TRUE(popUp.EditContract());
  EXPECT_EQ(open.Opened, 1);
  const auto number = [&] { return popUp.Contracts().Value(0, QStringLiteral("pnumber")).toString(); };
  EXPECT_EQ(number(), QStringLiteral("P-1"));
  TClientSQL save(db(), QStringLiteral("nwm_products"), csaUpdate);
  save.AddField(QStringLiteral("pnumber"), QStringLiteral("P-1a"));
  save.Filters().AddFilter(QStringLiteral("id"), Contract);
  save.Execute();
  EXPECT_EQ(number(), QStringLiteral("P-1"));
  popUp.Activated();
  EXPECT_EQ(number(), QStringLiteral("P-1a"));
  EXPECT_EQ(popUp.Edit(P::grContract), Contract);
  FMain->SetRecordEditor(nullptr);
}

// Names searched swapped, and period texts.
TEST(CommissionPopUpTexts, SwappedNamesAndPeriodTexts) {
  const std::pair<const char*, const char*> names[] = {
      {"MAX MUSTER", "MUSTER MAX"}, {"W1 W2 W3", "W2 W3 W1"}, {"MUSTER AG", ""}, {"MEIER GMBH", ""}, {"SINGLE", ""}, {" X", ""}};
  for (const auto& [name, swapped] : names)
    EXPECT_EQ(TfrmCommissionToContractAssignment::SwappedName(QLatin1String(name)), QLatin1String(swapped)) << name;
  EXPECT_EQ(TfrmCommissionToContractAssignment::GetPeriodText(D(2025, 1, 1), D(2025, 3, 31), D(2025, 2, 1)), QStringLiteral("1.1.2025 - 31.3.2025"));
  EXPECT_EQ(TfrmCommissionToContractAssignment::GetPeriodText(MinDateTime, D(2025, 3, 31), 0), QStringLiteral("31.3.2025"));
  EXPECT_EQ(TfrmCommissionToContractAssignment::GetPeriodText(MinDateTime, MinDateTime, D(2025, 2, 1)), QStringLiteral("1.2.2025"));
  EXPECT_EQ(TfrmCommissionToContractAssignment::GetPeriodText(MinDateTime, MinDateTime, 0), QString());
}

}  // namespace
