// Premium period data beside the calculation engine: the contract formula's columns among the fields
// a load needs, a container on a worker thread, and the next date by pay mode of the call-back interface.
#include "EngineTest.h"

#include "host/data/QVRecordSet.h"
#include "host/formula/FormulaDefinitions.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include <QThread>

namespace {

// The contract columns the loader is expected to list first and in this order; any formula operand
// columns follow after them.
const QStringList ContractColumns{"pnumber", "paymentmodid", "startdate", "stopdate", "contractpaymodemodelid", "societyid",
                                  "prtypeid", "coastnet", "quitdate", "mainsettlementmonth", "mainsettlementday"};

class ContractPayModeEngineTest : public EngineTest {
protected:
  // The extra formula has one item that sets its value from the field "leverage", which makes
  // "leverage" a column that loading contracts must read.
  void SetUp() override {
    EngineTest::SetUp();
    const qint64 formula = Insert("nwm_contractformulas", {{"descr", "leverage"}});
    Insert("nwm_contractformulaitems",
           {{"parentformulaid", formula}, {"operation", foSet}, {"operandkind", okField}, {"operandfield", "leverage"}});
    // The single contract runs from Day1 - 100 to Day1 + 400, which gives the loaded container
    // periods to count.
    FContract = Contract("A", {{"stopdate", Day1 + 400}});
  }
  qint64 FContract = 0;
};

TEST_F(ContractPayModeEngineTest, RequiredFieldsAddTheContractFormulasColumns) {
  TContractPayModePeriodData data(&db());
  data.Load(FContract, nullptr, -1, false);
  ASSERT_EQ(data.ContractCount(), 1);
  const QStringList fields = data.RequiredContractFields();
  EXPECT_EQ(fields.mid(0, 11), ContractColumns);
  // "leverage" is not among the fixed columns, so its presence shows the formula's operand field
  // was added.
  EXPECT_TRUE(fields.contains("leverage")) << fields.join(',').toStdString();
  EXPECT_EQ(data.ContractRecord()->SelectFields(), fields);

  // With a record set the list stays as it was unless asked for.
  TContractPayModePeriodData withRecordSet(&db());
  TQVRecordSet products(db(), "nwm_products");
  products.Open();
  // Loading from an open record set at row 0 leaves the field list empty unless
  // RequiredContractFieldsEnabled is set before the load.
  withRecordSet.Load(-1, &products, 0, false);
  EXPECT_TRUE(withRecordSet.RequiredContractFields().isEmpty());
  withRecordSet.RequiredContractFieldsEnabled = true;
  withRecordSet.Load(-1, &products, 0, false);
  EXPECT_EQ(withRecordSet.RequiredContractFields(), fields);
  EXPECT_EQ(withRecordSet.ContractCount(), 2);
}

// The container reaches the engine on any thread without a calculation client of its own.
TEST_F(ContractPayModeEngineTest, AContainerOnAWorkerThreadUsesTheEngineItFinds) {
  QStringList fields;
  int periods = 0;
  QString error;
  // The container is built and loaded entirely on the worker; an engine exception is caught there
  // and kept in error, since it cannot reach the test thread, which checks it after wait.
  QThread* worker = QThread::create([&] {
    try {
      TContractPayModePeriodData data(&db());
      data.Load(FContract, nullptr, -1, false);
      fields = data.RequiredContractFields();
      periods = data.GetContract(0)->PeriodCount();
    } catch (const Exception& e) {
      error = e.Message();
    }
  });
  worker->start();
  worker->wait();
  delete worker;
  EXPECT_EQ(error, QString());
  EXPECT_TRUE(fields.contains("leverage"));
  EXPECT_GT(periods, 0);
  // The client made by SetUp stays registered after the worker's load.
  EXPECT_TRUE(FClient->Registered());
}

TEST_F(ContractPayModeEngineTest, NextDateByPaymentModeMovesOnePeriod) {
  const qint64 monthly = Insert("nwm_paymentmods", {{"descr", "monthly"}, {"shipperiodid", 1}});
  const qint64 yearly = Insert("nwm_paymentmods", {{"descr", "yearly"}, {"shipperiodid", 5}});
  const TDateTime endOfJanuary = EncodeDate(2024, 1, 31);
  // The mode with shipperiodid 1 moves a January month end to the last day of February, the 29th
  // in a leap year.
  EXPECT_EQ(ExtFunc().Get_NextDateByPaymentModeID(endOfJanuary, monthly), EncodeDate(2024, 2, 29));
  // From February 29 the mode with shipperiodid 5 lands on February 28 a year later, when that
  // year has no 29th.
  EXPECT_EQ(ExtFunc().Get_NextDateByPaymentModeID(EncodeDate(2024, 2, 29), yearly), EncodeDate(2025, 2, 28));
  // A payment mode id that does not exist answers the given date unchanged.
  EXPECT_EQ(ExtFunc().Get_NextDateByPaymentModeID(endOfJanuary, yearly + 100), endOfJanuary);
  TDateTime onThread = 0;
  // The same call made from a worker thread must give the same date.
  QThread* worker = QThread::create([&] { onThread = ExtFunc().Get_NextDateByPaymentModeID(endOfJanuary, monthly); });
  worker->start();
  worker->wait();
  delete worker;
  EXPECT_EQ(onThread, EncodeDate(2024, 2, 29));
}

}  // namespace
