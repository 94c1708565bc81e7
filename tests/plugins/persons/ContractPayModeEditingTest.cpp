// Entering premiums per period and the brackets that batch them, saving and removing periods and
// expected payments, the premium import from invoices, and the expected-payments grid source.
#include "plugins/src/persons/_ContractPayModePeriodItemDataSource.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <cmath>

namespace {

using TData = TContractPayModePeriodData;

// TDateTime values for the contract, period, payment and invoice date fields.
TDateTime D(int y, int m, int d) { return EncodeDate(y, m, d); }
// Field n is bit n + 1 of a used-fields mask: FieldBit(1) is 4, so 1 | FieldBit(1) is 5.
qint64 FieldBit(int AField) { return qint64(1) << (AField + 1); }

// A monthly contract from 2024 to 2026 on a yearly model with a payment at every period start (pay
// record type 3); product type PT splits premiums into parts 0 and 1 (shares).
class ContractPayModeEditingTest : public DbTest {
protected:
  QStringList Catalogues() const override {
    return {QStringLiteral("host/modules/catalogue/addresses.json"), QStringLiteral("plugins/src/persons/data/catalogue.json"),
            QStringLiteral("plugins/src/persons/data/calculation.json")};
  }
  void SetUp() override {
    DbTest::SetUp();
    // Fixed clock and German language, so the results and the compared messages do not depend on
    // when or where the test runs.
    HostClock::setFixed(D(2025, 6, 1));
    TCVBLang::SetLanguageOverride(QStringLiteral("de"));
    const qint64 monthly = Insert("nwm_paymentmods", {{"descr", "monthly"}, {"shipperiodid", 1}});
    Model = Insert("nwm_contractpaymodemodels",
                               {{"descr", "yearly"}, {"shipperiodid", 5}, {"usemainsettlement", false}, {"endforecastonstopdate", true}});
    // One expected commission on the model: pay record type 3, at each premium period start, 10
    // percent of the premium; with a premium of 500 that is 50 in the grid test.
    Insert("nwm_cpmexpectedcommissons", {{"contractpaymodemodelid", Model}, {"payrecordtypeid", 3}, {"repeatmode", rmPremiumPeriodStart},
                                         {"amountmode", amPercentOfPremium}, {"commissionamount", 10}, {"validshipperiodid", -1}});
    PT = Insert("nwm_producttypes", {{"descr", "life"}});
    // Amount fields 2 and 3 are premium parts 0 and 1; they are stored in the columns
    // contractamount2 and contractamount3.
    for (int field : {2, 3}) {
      const qint64 component = Insert("nwm_productpremiumcomp", {{"descr", "share"}, {"contractamounttypeno", field},
                                                                 {"premiumcomptypeid", 0}, {"sortorder", field}});
      Insert("nwm_productpremiumcompassignments", {{"prtypeid", PT}, {"productpremiumcompid", component}});
    }
    // From 1 Jan 2024 to 31 Dec 2026 on the yearly model: three periods, 2024, 2025 and 2026.
    ContractID = Insert("nwm_products", {{"pnumber", "C"}, {"startdate", D(2024, 1, 1)}, {"stopdate", D(2026, 12, 31)},
                                         {"contractpaymodemodelid", Model}, {"paymentmodid", monthly}, {"prtypeid", PT}});
    Data = std::make_unique<TData>(&db());
  }
  void TearDown() override {
    // The period data goes first, before the base fixture tears down the database; language and
    // clock are then reset so later tests start from the defaults.
    Data.reset();
    TCVBLang::SetLanguageOverride(QString());
    HostClock::reset();
    DbTest::TearDown();
  }
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    // The result of Execute is kept as the new row's id.
    return sql.Execute();
  }
  // Clears what was loaded and reads the contract again from the database, so the result shows
  // only what was stored.
  TContractPayModeContractItem& Load() {
    Data->ClearContracts();
    Data->Load(ContractID, nullptr, -1, false);
    return *Data->GetContract(0);
  }
  // One string per stored row, its fields joined by spaces in the order asked for.
  QStringList Periods(const QStringList& AFields) { return TableRows(db(), "nwm_contractpaymodeperioddata", AFields); }
  QStringList Payments() {
    return TableRows(db(), "nwm_expectedcontractpayments", {"payrecordtypeid", "exceptiontype", "amountmode", "commissionamount"});
  }
  // The effective net premium of each period in order, carried values included.
  static QList<double> Net(const TContractPayModeContractItem& AContract) {
    QList<double> values;
    for (int i = 0; i < AContract.PeriodCount(); ++i)
      values << AContract.GetPeriod(i)->GetContractAmount(apvNetto);
    return values;
  }

  // The commissions of a period's payments of one pay record type, deleted markers left out, as
  // "day amount" in the period's order.
  static QStringList Commissions(const TContractPayModePeriodItem& APeriod, qint64 AType) {
    QStringList values;
    for (int i = 0; i < APeriod.ExpectedPaymentCount(); ++i) {
      TContractPayModeExpectedPaymentItem& payment = *APeriod.GetExpectedPayment(i);
      // Deleted markers are skipped, so a moved or retyped payment is not counted twice.
      if (payment.PayRecordTypeID() == AType && payment.ExceptionType() != etDeleted)
        values << QStringLiteral("%1 %2").arg(DateTimeToQDate(payment.PeriodDate()).toString(Qt::ISODate)).arg(payment.CommissionAmount());
    }
    return values;
  }
  static int RowOf(const TContractPayModePeriodItem& APeriod, qint64 AType, TDateTime APlanned) {
    // Matches type and planned day only; floor drops any time of day, and -1 means no such
    // payment.
    for (int i = 0; i < APeriod.ExpectedPaymentCount(); ++i)
      if (APeriod.GetExpectedPayment(i)->PayRecordTypeID() == AType &&
          std::floor(APeriod.GetExpectedPayment(i)->PlanedPeriodDate) == std::floor(APlanned))
        return i;
    return -1;
  }

  std::unique_ptr<TData> Data;
  qint64 PT = 0, ContractID = 0, Model = 0;
};

TEST_F(ContractPayModeEditingTest, EntriesRecomputeTheFollowingPeriodsAndWriteTheirPeriod) {
  TContractPayModeContractItem& contract = Load();
  TContractPayModePeriodItem& period = *contract.GetPeriod(1);
  // 1200 entered on 2025: 2024 keeps 0 and 2026 carries the 1200.
  period.SetRealContractAmount(apvNetto, 1200);
  EXPECT_EQ(Net(contract), (QList<double>{0, 1200, 1200}));
  // Only the 2025 period is stored, as an entry and not as an exception.
  EXPECT_EQ(Periods({"perioddate", "contractamount", "usedamountfieldsmask", "isexception"}),
            QStringList{QStringLiteral("%1 1200 %2 false").arg(D(2025, 1, 1)).arg(1 | FieldBit(1))});

  // A rate leaves the entered premium alone.
  period.SetRealContractCommissionAmountPart(0, ccvRateAcquisition, 3.5);
  EXPECT_EQ(Periods({"contractamount", "usedamountfieldsmask", "commissionrate2"}),
            QStringList{QStringLiteral("1200 %1 3.5").arg(1 | FieldBit(1))});

  // A part replaces the whole amount by the total of the parts.
  period.SetRealContractAmountPart(0, apvNetto, 700);
  EXPECT_EQ(Net(contract), (QList<double>{0, 700, 700}));
  EXPECT_EQ(Periods({"contractamount", "contractamount2", "usedamountfieldsmask"}),
            QStringList{QStringLiteral("0 700 %1").arg(1 | FieldBit(2))});

  // Cleared, the part carries from the previous period again.
  period.ClearRealContractAmount(2);
  EXPECT_EQ(Net(contract), (QList<double>{0, 0, 0}));
  EXPECT_EQ(Periods({"contractamount2", "usedamountfieldsmask"}), QStringList{QStringLiteral("0 1")});

  // What was written loads again.
  contract.GetPeriod(2)->SetRealContractAmount(apvNetto, 900);
  // The reload shows the cleared 2025 row as 0 and 2026's own 900.
  EXPECT_EQ(Net(Load()), (QList<double>{0, 0, 900}));
}

TEST_F(ContractPayModeEditingTest, BracketsWriteOnceAtTheEndOfTheOutermost) {
  TContractPayModeContractItem& contract = Load();
  TContractPayModePeriodItem& period = *contract.GetPeriod(1);
  period.SetRealContractAmount(apvNetto, 100);
  // The row's version goes up by one with each write, so it counts writes.
  const auto version = [&] { return Periods({"rowversion"}).value(0); };
  const QString before = version();

  // Two nested brackets: the inner EndUpdate writes nothing.
  period.BeginUpdate();
  period.BeginUpdate();
  period.SetRealContractAmount(apvNetto, 999);
  for (int part = 0; part < 2; ++part) {
    period.SetRealContractAmountPart(part, apvNetto, 10.0 * (part + 1));
    period.SetAmountFieldUsed(part + 2, true);
  }
  // A parts bracket inside the outer bracket also waits for the outer end.
  period.BeginContractAmountPartUpdate();
  period.SetRealContractAmountPart(1, apvNetto, 30);
  period.EndContractAmountPartUpdate();
  period.EndUpdate();
  EXPECT_EQ(version(), before) << "nothing written inside the outer bracket";
  period.EndUpdate();
  EXPECT_EQ(version().toInt(), before.toInt() + 1) << "one write at its end";
  // Part 1 was set to 20 and then to 30, so the parts make 10 + 30 = 40.
  EXPECT_EQ(Net(contract), (QList<double>{0, 40, 40})) << "the parts replace the whole amount";
  EXPECT_EQ(Periods({"contractamount", "contractamount2", "contractamount3"}), QStringList{"0 10 30"});

  // A rate bracket writes once and leaves the premium alone.
  period.BeginContractCommissionAmountPartUpdate();
  period.SetRealContractCommissionAmountPart(0, ccvRateAcquisition, 2);
  // An empty rate is stored as an empty column but still marks field 3 in the commission mask.
  period.SetRealContractCommissionAmountPart(1, ccvRateRecurring, QVariant());
  period.EndContractCommissionAmountPartUpdate();
  EXPECT_EQ(version().toInt(), before.toInt() + 2);
  EXPECT_EQ(Net(contract), (QList<double>{0, 40, 40}));
  EXPECT_EQ(Periods({"usedcommissionfieldsmask", "commissionrate2", "commissionraterecurring3"}),
            QStringList{QStringLiteral("%1 2 ").arg(1 | FieldBit(2) | FieldBit(3))});

  // An entered-amount bracket ends by clearing the parts and marking the whole amount.
  period.BeginRealContractAmountUpdate();
  period.SetRealContractAmount(apvNetto, 500);
  period.SetRealContractAmount(apvGross, 550);
  period.EndRealContractAmountUpdate();
  EXPECT_EQ(Periods({"contractamount", "contractamountgross", "contractamount2", "usedamountfieldsmask"}),
            QStringList{QStringLiteral("500 550 0 %1").arg(1 | FieldBit(1))});
}

TEST_F(ContractPayModeEditingTest, NothingIsWrittenUnderAContractWithoutStoredID) {
  // Added in memory and never loaded, so the contract has no stored id.
  TContractPayModeContractItem& contract = *Data->AddContract();
  contract.StartDate = D(2025, 1, 1);
  contract.AddPeriod(D(2025, 1, 1));
  contract.SortAndSetupPeriods();
  TContractPayModePeriodItem& period = *contract.GetPeriod(0);
  // The German text, since SetUp asks for German.
  const QString german = QStringLiteral("Der Vertrag ist noch nicht gespeichert: bitte speichern Sie ihn, bevor Sie Prämien erfassen.");
  try {
    period.SetRealContractAmount(apvNetto, 100);
    ADD_FAILURE();
  } catch (const EQVUserMessageException& error) {
    EXPECT_EQ(error.Message(), german);
  }
  EXPECT_EQ(period.GetRealContractAmount(apvNetto), 0) << "nothing changed";
  // From here on the same refusal comes in English.
  TCVBLang::SetLanguageOverride(QStringLiteral("en"));
  EXPECT_THROW(period.SetRealContractAmountPart(0, apvNetto, 1), EQVUserMessageException);
  // Inside a bracket the value is taken, and the refusal comes only at EndUpdate.
  period.BeginUpdate();
  period.SetRealContractAmount(apvNetto, 100);
  try {
    period.EndUpdate();
    ADD_FAILURE();
  } catch (const EQVUserMessageException& error) {
    EXPECT_EQ(error.Message(), QStringLiteral("The contract is not saved yet: save it before entering premiums."));
  }
  // Payments refuse as well; neither table gets a row.
  TContractPayModeExpectedPaymentItem& payment = *period.AddPayment(3, D(2025, 1, 1), etNone);
  EXPECT_THROW(payment.SetAmount(5), EQVUserMessageException);
  EXPECT_TRUE(Periods({"id"}).isEmpty());
  EXPECT_TRUE(Payments().isEmpty());
}

TEST_F(ContractPayModeEditingTest, DeletedPaymentsStayAsMarkersUntilReset) {
  TContractPayModeContractItem& contract = Load();
  TContractPayModePeriodItem& period = *contract.GetPeriod(1);
  // Deleting the generated payment of type 3 stores a marker row instead of removing it.
  contract.DeleteExpectedPayment(period.GetExpectedPayment(0));
  EXPECT_EQ(Payments(), QStringList{"3 4 1 10"});
  // The reload still shows the payment, marked deleted.
  EXPECT_EQ(Load().GetPeriod(1)->GetExpectedPayment(0)->ExceptionType(), etDeleted);
  // Load replaced the contract object, so it is taken from Data again.
  TContractPayModeContractItem& again = *Data->GetContract(0);
  // Resetting removes the stored marker; the payment is generated again, unstored (DBID -1) and
  // with no exception.
  again.ResetExpectedPayment(again.GetPeriod(1)->GetExpectedPayment(0));
  EXPECT_TRUE(Payments().isEmpty());
  ASSERT_EQ(again.GetPeriod(1)->ExpectedPaymentCount(), 1);
  EXPECT_EQ(again.GetPeriod(1)->GetExpectedPayment(0)->ExceptionType(), etNone);
  EXPECT_EQ(again.GetPeriod(1)->GetExpectedPayment(0)->DBID, -1);
}

TEST_F(ContractPayModeEditingTest, OnlyExceptionPeriodsAreRemoved) {
  // A stored period starting 1 July 2025 splits 2025, making four periods.
  Insert("nwm_contractpaymodeperioddata", {{"contractid", ContractID}, {"perioddate", D(2025, 7, 1)}, {"usedamountfieldsmask", 1}});
  TContractPayModeContractItem& contract = Load();
  ASSERT_EQ(contract.PeriodCount(), 4);
  // Index 1 is a generated period and stays; index 2, the stored exception, goes, and after
  // sorting 2025 ends on 31 Dec again.
  contract.RemovePeriod(contract.GetPeriod(1));
  EXPECT_EQ(contract.PeriodCount(), 4);
  contract.RemovePeriod(contract.GetPeriod(2));
  contract.SortAndSetupPeriods();
  EXPECT_EQ(contract.PeriodCount(), 3);
  EXPECT_EQ(contract.GetPeriod(1)->PeriodEndDate, D(2025, 12, 31));
  EXPECT_TRUE(Periods({"id"}).isEmpty());
}

TEST_F(ContractPayModeEditingTest, InvoicesOfThePeriodReplaceItsEnteredAmounts) {
  // Each invoice covers a single day and carries the same amount as contractamount and
  // contractamountcom.
  const auto invoice = [&](TDateTime AFrom, qint64 AMask, double AAmount, double APart, bool ACancelled = false) {
    Insert("nwm_contractinvoices", {{"contractid", ContractID}, {"periodfrom", AFrom}, {"periodto", AFrom}, {"usedamountfieldsmask", AMask},
                                    {"contractamount", AAmount}, {"contractamountcom", AAmount}, {"contractamount2", APart},
                                    {"invoicecancelled", ACancelled}});
  };
  invoice(D(2025, 2, 1), 1 | FieldBit(1) | FieldBit(2), 100, 60);
  invoice(D(2025, 12, 31) + 0.75, 0, 50, 999);  // an older invoice without mask: its whole amount, no part
  invoice(D(2025, 3, 1), 1 | FieldBit(1), 1000, 0, true);
  invoice(D(2026, 1, 1), 1 | FieldBit(1), 7000, 0);
  TContractPayModeContractItem& contract = Load();
  // A stored 2024 row, so the 2025 period's row is the second in Periods below.
  contract.GetPeriod(0)->SetRealContractAmount(apvNetto, 80);
  TContractPayModePeriodItem& period = *contract.GetPeriod(1);
  period.SetRealContractAmountPart(1, apvNetto, 5);
  // Only the Feb invoice and the 31 Dec evening invoice fall in 2025; the cancelled one and the
  // 2026 one do not. Amount 100 + 50 = 150, part 0 is 60 from the masked invoice only, and the
  // entered part 1 of 5 goes to 0.
  period.ImportPremiumFromInvoices();
  EXPECT_EQ(period.ContractInvoices()->RecordCount(), 2);
  EXPECT_EQ(Periods({"perioddate", "contractamount", "contractamountcom", "contractamount2", "contractamount3", "usedamountfieldsmask"}).value(1),
            QStringLiteral("%1 150 150 60 0 %2").arg(D(2025, 1, 1)).arg(1 | FieldBit(1) | FieldBit(2)));
  EXPECT_DOUBLE_EQ(period.GetContractAmount(apvNetto), 150);

  // A period without invoices: the entered amounts go and carry from the previous period.
  TContractPayModePeriodItem& next = *contract.GetPeriod(2);
  // Adds a cancelled 2026 invoice and cancels the 7000 invoice, so period 2 has no valid invoice.
  Insert("nwm_contractinvoices", {{"contractid", ContractID}, {"periodfrom", D(2026, 1, 1)}, {"invoicecancelled", true}});
  TClientSQL cancel(db(), QStringLiteral("nwm_contractinvoices"), csaUpdate);
  cancel.AddField(QStringLiteral("invoicecancelled"), true);
  cancel.Filters().AddFilter(QStringLiteral("periodfrom"), D(2026, 1, 1));
  cancel.Execute();
  // Read before 333 is entered, so it is the value carried from 2025.
  const double carried = next.GetContractAmount(apvNetto);
  next.SetRealContractAmount(apvNetto, 333);
  next.ImportPremiumFromInvoices();
  EXPECT_FALSE(next.GetAmountFieldUsed(1));
  EXPECT_DOUBLE_EQ(next.GetContractAmount(apvNetto), carried);
  // The row stays, but with 0 and the mask's value-1 flag only.
  EXPECT_EQ(Periods({"contractamount", "usedamountfieldsmask"}).value(2), QStringLiteral("0 1"));
}

// A payment is found by its pay record type and planned day: March's payment set to 0 and moved onto
// April's day keeps its 0 on the next load, April's own payment its 200 (not 200 on the moved one beside
// a generated 100).
TEST_F(ContractPayModeEditingTest, AMovedPaymentIsFoundByItsPlannedDay) {
  // A second commission of type 5, fixed at 100, paid each payment period: twelve in 2025.
  Insert("nwm_cpmexpectedcommissons", {{"contractpaymodemodelid", Model}, {"payrecordtypeid", 5}, {"repeatmode", rmPaymentPeriod},
                                       {"amountmode", amFixed}, {"commissionamount", 100}, {"validshipperiodid", -1}});
  TContractPayModeContractItem& contract = Load();
  TContractPayModePeriodItem& period = *contract.GetPeriod(1);
  ASSERT_EQ(Commissions(period, 5).size(), 12);
  TContractPayModePeriodItemDataSource source;
  source.SetPeriodItem(&period);
  // Column 5 is the commission and column 0 the date: March's payment gets 0 and moves onto 1
  // April; April's own then gets 200.
  source.SetValue(RowOf(period, 5, D(2025, 3, 1)), 5, 0.0);
  source.SetValue(RowOf(period, 5, D(2025, 3, 1)), 0, D(2025, 4, 1));
  source.SetValue(RowOf(period, 5, D(2025, 4, 1)), 5, 200.0);
  const QStringList april{"2025-04-01 0", "2025-04-01 200"};
  // After the move, positions 2 and 3 in period order are both 1 April.
  EXPECT_EQ(Commissions(period, 5).mid(2, 2), april);
  const TContractPayModePeriodItem& loaded = *Load().GetPeriod(1);
  const QStringList shown = Commissions(loaded, 5);
  EXPECT_EQ(shown.size(), 12);
  EXPECT_EQ(shown.filter(QStringLiteral("2025-04-01")), april);
  EXPECT_TRUE(shown.filter(QStringLiteral("2025-03-01")).isEmpty());
}

// Changing a generated payment's pay record type stores a deleted marker of the old type and keeps the
// payment as an exception of the new one: the next load shows the 150 set, not the old type's generated
// 100 beside it.
TEST_F(ContractPayModeEditingTest, ChangingAPaymentsTypeDoesNotDoubleIt) {
  TContractPayModeContractItem& contract = Load();
  // A premium of 1000 makes the generated commission of type 3 equal to 100.
  contract.GetPeriod(1)->SetRealContractAmount(apvComPremium, 1000);
  TContractPayModePeriodItemDataSource source;
  source.SetPeriodItem(contract.GetPeriod(1));
  // Column 5 sets the commission to 150 and column 4 the pay record type to 7.
  source.SetValue(0, 5, 150.0);
  source.SetValue(0, 4, 7);
  QStringList stored;
  for (const QString& row : Payments())
    stored << row.section(u' ', 0, 1);
  // Two rows: the payment kept under type 7, and a marker of the old type 3.
  EXPECT_EQ(stored, (QStringList{"7 5", "3 4"}));
  const TContractPayModePeriodItem& loaded = *Load().GetPeriod(1);
  EXPECT_TRUE(Commissions(loaded, 3).isEmpty());
  EXPECT_EQ(Commissions(loaded, 7), QStringList{"2025-01-01 150"});
}

TEST_F(ContractPayModeEditingTest, TheGridShowsAndEditsThePeriodsPayments) {
  TContractPayModeContractItem& contract = Load();
  contract.GetPeriod(0)->SetRealContractAmount(apvComPremium, 500);
  TContractPayModePeriodItemDataSource source;
  int refreshed = 0;
  source.OnDataChanged = [&] { ++refreshed; };
  // With no period set, no records and null values.
  EXPECT_EQ(source.RecordCount(), 0);
  EXPECT_TRUE(source.GetValue(0, 0).isNull());
  source.SetPeriodItem(contract.GetPeriod(0));
  // Setting a period raises OnDataChanged once.
  EXPECT_EQ(refreshed, 1);
  ASSERT_EQ(source.RecordCount(), 1);
  EXPECT_EQ(source.GetValue(0, 0), QVariant(D(2024, 1, 1)));
  EXPECT_EQ(source.GetValue(0, 1), QVariant(0));
  EXPECT_EQ(source.GetValue(0, 2), QVariant(int(amPercentOfPremium)));
  EXPECT_EQ(source.GetValue(0, 3), QVariant(10.0));
  EXPECT_EQ(source.GetValue(0, 4), QVariant(qint64(3)));
  // 10 percent of the premium of 500 entered on period 0.
  EXPECT_EQ(source.GetValue(0, 5), QVariant(50.0));
  EXPECT_TRUE(source.GetValue(0, 6).isNull());

  // Overriding the commission makes a fixed amount of a changed payment, written once.
  source.SetValue(0, 5, 42.5);
  // The stored amount mode moves from percent (1, as in the rows below) to 0.
  EXPECT_EQ(Payments(), QStringList{"3 3 0 42.5"});
  EXPECT_EQ(source.GetValue(0, 5), QVariant(42.5));

  // Dates: before the start only in the first period, after the end only in the last.
  source.SetValue(0, 0, D(2023, 12, 15));
  EXPECT_EQ(TableRows(db(), "nwm_expectedcontractpayments", {"perioddate", "planedperioddate"}),
            QStringList{QStringLiteral("%1 %2").arg(D(2023, 12, 15)).arg(D(2024, 1, 1))});
  source.SetPeriodItem(contract.GetPeriod(1));
  // Compared word for word with the message the data source raises.
  const QString german = QStringLiteral("Ungültiges Datum! Das Datum muss gundsätzlich innerhalb der Periode liegen.\r\n"
                                        "Bei der ersten Periode darf es auch davor und bei der Letzten danach liegen.");
  struct {
    const char* Name;
    QVariant Value;
  } refused[] = {{"before a later period", D(2024, 12, 31)}, {"after a period not the last", D(2026, 1, 1)},
                 {"empty", QVariant()}, {"no date", QStringLiteral("soon")}};
  for (const auto& c : refused) {
    try {
      source.SetValue(0, 0, c.Value);
      ADD_FAILURE() << c.Name;
    } catch (const EQVUserMessageException& error) {
      EXPECT_EQ(error.Message(), german) << c.Name;
    }
  }
  // Modes 9, -1 and 2.5 are refused.
  for (const QVariant& mode : {QVariant(9), QVariant(-1), QVariant(2.5)})
    EXPECT_THROW(source.SetValue(0, 2, mode), EQVUserMessageException) << mode.toString().toStdString();
  EXPECT_EQ(Payments().size(), 1) << "refused values write nothing";
  EXPECT_EQ(contract.GetPeriod(1)->GetExpectedPayment(0)->ExceptionType(), etNone);

  // The last day at noon is accepted in the 2025 period.
  source.SetValue(0, 0, D(2025, 12, 31) + 0.5);  // a time of day on the last day lies inside
  source.SetValue(0, 2, QStringLiteral("x"));    // not a number: percent of the premium
  // The second stored row: type 3 with mode 1 and the model's 10.
  EXPECT_EQ(Payments().value(1), QStringLiteral("3 3 1 10"));
  source.SetPeriodItem(contract.GetPeriod(2));
  // The last period accepts a date after its end, which stores a third row.
  source.SetValue(0, 0, D(2027, 3, 1));
  EXPECT_EQ(Payments().size(), 3);
}

}  // namespace
