// The "XML Import" item of the desktop client: a partner-account file booked into the running pass,
// each row a product-account booking forwarded to the gross item, with its confirmation, its file choice
// and its failures rolled back with the pass.
#include "EngineTest.h"

#include "host/dataimport/DataImportPlugin.h"
#include "host/framework/PluginOptions.h"
#include "host/framework/ScriptedFileChoiceService.h"
#include "host/framework/ScriptedMessageService.h"

#include <QFile>
#include <QTemporaryDir>

// Lets googletest print QString values as quoted text in failure messages.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// The id by which RunImport finds the registered import item among the calculation modules.
const QString XMLImport = QLatin1String(TdmPluginNWMCalculations::XMLImportModuleID);

class XMLBookingImportTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The item registers where the module's option says so: the data module is made again with it.
    TPluginOptions::Write(db(), FPlugin->ModuleGUID(), QStringLiteral("XMLIMPORT"), QStringLiteral("1"));
    FClient.reset();
    FCalc.reset();
    FCalc = std::make_unique<TdmPluginNWMCalculations>(FPlugin.get());
    // Drops the first 21 characters of each logged message and stores the rest with its log type;
    // the warning test compares that remaining text.
    FCalc->OnWriteLog = [this](TdmPluginNWMCalculations*, const QString& AMsg, TLogType AType, TQVCalcErrorJumpType, qint64) {
      FLog.append({AType, AMsg.mid(21)});
    };
    // Records each progress step as "caption current/max" for the progress check.
    FCalc->OnProgress = [this](const QString& ACaption, int ACurrent, int AMax) {
      Progress << QStringLiteral("%1 %2/%3").arg(ACaption).arg(ACurrent).arg(AMax);
    };
    FGrossItems = std::make_unique<TNWMCalcClient>();
    TNWMCalcItem* gross = FGrossItems->Add();
    gross->Identifier = QLatin1String(Gross);
    gross->ModuleType = motBruttoCalculation;
    gross->OnExecuteCalcRecord = [this](TNWMCalcItem*, INWMCalcRecord* ARecord, IPersonStructure*, bool& AResult) {
      Forwarded << QStringLiteral("%1 %2").arg(ARecord->Get_ProductDBID()).arg(ARecord->Get_Pay_Amount());
      AResult = true;
    };
    FGrossItems->Loaded();
    // FMain takes ownership of both scripted services. The fixture keeps raw pointers to queue
    // answers and inspect what was asked.
    auto files = std::make_unique<TScriptedFileChoiceService>();
    Files = files.get();
    FMain->SetFileChoice(std::move(files));
    auto messages = std::make_unique<TScriptedMessageService>();
    Messages = messages.get();
    FMain->SetMessages(std::move(messages));
    // The commission pay record type names the gross module in calc_module; rows booked with it
    // are the ones the item above receives.
    FCommission = PayRecordType(QStringLiteral("Commission"), {{"calc_module", QLatin1String(Gross)}});
    FK1 = Contract(QStringLiteral("K-1"));
    FK2 = Contract(QStringLiteral("K-2"));
  }
  void TearDown() override {
    FGrossItems.reset();
    EngineTest::TearDown();
  }

  // A partner-account file with a header and the given parts (element texts below the root).
  QString File(const QString& AParts, const QString& AName = QStringLiteral("in.cfxb")) {
    // The publisher and receiver attributes feed the confirmation text, and the application
    // attribute feeds the log line checked later.
    const QString path = FDir.filePath(AName);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvxmldata application=\"Sender NWM\" version=\"1\">"
                "<publisher index0=\"Sender AG\" index1=\"Main Street 1\"/>"
                "<receiver index0=\"Alpha GmbH\" index1=\"Anna\"/>" +
                AParts + "</qvxmldata>")
                   .toUtf8());
    return path;
  }
  static QString Part(const QString& ACount, const QString& ARows, const QString& APerson = QStringLiteral("Max Muster")) {
    // A null ACount leaves out the count attribute entirely. An empty but non-null string would
    // write count="".
    return QStringLiteral("<forex_contbookings_vp fromdate=\"45000\" todate=\"45030,5\" sellingpartner=\"%1\"%2>%3"
                          "</forex_contbookings_vp>")
        .arg(APerson, ACount.isNull() ? QString() : QStringLiteral(" count=\"%1\"").arg(ACount), ARows);
  }
  static QString Row(const QString& ANumber, const QString& AAmount, const QString& APayRecordType = QStringLiteral("Commission"),
                     const QString& AName = QStringLiteral("cbk")) {
    // ANumber is matched against the contract's pnumber. AName is the row's element name, which
    // the import checks.
    return QStringLiteral("<%1 nwm_contracts.pnumber=\"%2\" payrecordtypeid=\"%3\" valdate=\"45010\" amount=\"%4\" descr=\"contract bonus\"/>")
        .arg(AName, ANumber, APayRecordType, AAmount);
  }
  // Runs the item in a pass of its own; the answer is the pass's success.
  bool RunImport() {
    // A missing item fails the test but returns false instead of crashing. The pass runs on Day1 +
    // 30.
    TCalcModule* item = Calc().CalcModules().ByModuleID(XMLImport);
    EXPECT_TRUE(item);
    return item && Calc().ExecuteCalcModule(item, Day1 + 30, nullptr);
  }
  QStringList Bookings() {
    QStringList rows;
    for (const QVariantList& row : Rows(QStringLiteral("nwm_productaccountrecords"),
                                        {"productid", "payrecordtypeid", "valdate", "amount", "descr"}))
      rows << QStringLiteral("%1 %2 %3 %4 %5").arg(row[0].toLongLong()).arg(row[1].toLongLong()).arg(row[2].toDouble())
                  .arg(row[3].toDouble()).arg(row[4].toString());
    return rows;
  }

  QTemporaryDir FDir;
  std::unique_ptr<TNWMCalcClient> FGrossItems;
  TScriptedFileChoiceService* Files = nullptr;
  TScriptedMessageService* Messages = nullptr;
  QStringList Progress;
  QStringList Forwarded;
  qint64 FCommission = -1, FK1 = -1, FK2 = -1;
};

// The first part's "12,5" is booked as 12.5. The second part has no count, and its "COMMISSION" is
// booked with the Commission type. The empty trades part with count 0 does not stop the import.
TEST_F(XMLBookingImportTest, TwoPartsAreConfirmedOnceAndBookedForwardedToTheGrossItem) {
  const QString file = File(Part("2", Row("K-1", "12,5") + Row("K-2", "1000.25")) +
                            Part(QString(), Row("K-1", "3", "COMMISSION"), QStringLiteral("Eva KG")) +
                            "<forex_trades_vp currency=\"EUR\" count=\"0\"/>");
  Files->Expect(file);
  // A single confirmation covers the whole file, both parts included.
  Messages->Expect(QStringLiteral("Booking import for '") + file + QStringLiteral("' from "), mrYes);
  ASSERT_TRUE(RunImport()) << TakeErrors().join('\n').toStdString();
  EXPECT_EQ(Files->Asked(), QStringList({"open Buchungen importieren [corvane forex Buchungen|*.cfxb] *.cfxb"}));
  ASSERT_EQ(Messages->Shown().size(), 1);
  EXPECT_TRUE(Messages->Shown()[0].contains(QStringLiteral("Publisher:\nSender AG\nMain Street 1\n\nFor:\nAlpha GmbH\nAnna")))
      << Messages->Shown()[0].toStdString();
  const QString k1 = QString::number(FK1), k2 = QString::number(FK2), pay = QString::number(FCommission);
  // The rows are booked in file order, and each is forwarded to the gross item with the same
  // amount.
  EXPECT_EQ(Bookings(), QStringList({k1 + " " + pay + " 45010 12.5 contract bonus", k2 + " " + pay + " 45010 1000.25 contract bonus",
                                     k1 + " " + pay + " 45010 3 contract bonus"}));
  EXPECT_EQ(Forwarded, QStringList({k1 + " 12.5", k2 + " 1000.25", k1 + " 3"}));
  EXPECT_TRUE(TakeLog().contains(QStringLiteral("Importing Contract-Account bookings from 'Sender NWM'")));
  // Each part's progress from 0 to its count; a part without count reports none for its rows.
  EXPECT_EQ(Progress.filter(QStringLiteral("Account import")),
            QStringList({"Account import for contracts from Max Muster 0/2", "Account import for contracts from Max Muster 1/2",
                         "Account import for contracts from Max Muster 2/2", "Account import for contracts from Eva KG 0/0"}));
}

TEST_F(XMLBookingImportTest, RefusalsAndFailuresBookNothing) {
  struct Case {
    const char* What;
    QString Parts;
    int Answer;        // of the confirmation; mrNone: none is asked
    QString Error;     // in the calculation log's errors
  };
  // In the unknown contract and tvp cases, rows before the failing one are read first. The empty
  // bookings afterwards show that the pass rollback removes them too.
  const QList<Case> cases{
      {"no", Part("1", Row("K-1", "1")), mrNo, "XML-Import canceled by user"},
      {"cancel", Part("1", Row("K-1", "1")), mrCancel, "XML-Import canceled by user"},
      {"unknown contract", Part("2", Row("K-1", "1") + Row("K-9", "1")), mrYes, "Contract with number 'K-9' not found!"},
      {"unknown pay record type", Part("1", Row("K-1", "1", "Bonus")), mrYes, "Paymenttype 'Bonus' not found!"},
      {"tvp row", Part("2", Row("K-1", "1") + Row("K-2", "1", "Commission", "tvp") + Row("K-2", "2")), mrYes,
       "Unknown row-type 'tvp' in contbookings!"},
      {"another part", Part("1", Row("K-1", "1")) + "<nwm_contract count=\"0\"/>", mrYes, "nwm_contract"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    // Every case gets a fresh file and its own pass. Each expected answer is queued before the
    // run.
    Files->Expect(File(c.Parts));
    if (c.Answer != mrNone)
      Messages->Expect(QString(), c.Answer);
    EXPECT_FALSE(RunImport());
    const QStringList errors = TakeErrors();
    EXPECT_TRUE(errors.join('\n').contains(c.Error)) << errors.join('\n').toStdString();
    EXPECT_EQ(Bookings(), QStringList()) << "the failed pass is rolled back";
    // Every queued answer is consumed, so the confirmation is asked before any of these failures.
    EXPECT_EQ(Messages->Unanswered(), QStringList());
  }
}

TEST_F(XMLBookingImportTest, NoFileOrNoRunBooksNothing) {
  // An empty choice fails the pass with one error and asks for no confirmation.
  Files->Expect(QString());
  EXPECT_FALSE(RunImport());
  EXPECT_EQ(TakeErrors(), QStringList({"No file selected for import"}));
  // Outside a run the container refuses the part before anything is asked.
  TQVXMLImportOptions options;
  QString error;
  // Called directly with no calculation running, the import is refused with an error text, and
  // nothing is booked.
  EXPECT_FALSE(TDataImportPlugin().ImportQVXMLFile(File(Part("1", Row("K-1", "1"))), options, {}, error));
  EXPECT_TRUE(error.contains(QStringLiteral("Can execute XML-Import only during calculation!"))) << error.toStdString();
  EXPECT_EQ(Bookings(), QStringList());
}

TEST_F(XMLBookingImportTest, TradesWithoutTheirModuleArePassedOverWithOneWarning) {
  // The trades part declares count 3 and holds one row. Because no loaded module imports trades,
  // the part is skipped with a warning while the booking part is still imported.
  Files->Expect(File(Part("1", Row("K-1", "2")) + "<forex_trades_vp currency=\"EUR\" count=\"3\"><tvp amount=\"1\"/></forex_trades_vp>"));
  Messages->Expect(QString(), mrYes);
  ASSERT_TRUE(RunImport()) << TakeErrors().join('\n').toStdString();
  EXPECT_EQ(Bookings().size(), 1);
  QStringList warnings;
  for (const auto& line : FLog)
    if (line.first == ltWarning)
      warnings << line.second;
  EXPECT_EQ(warnings, QStringList({"Part 'forex_trades_vp' (count 3) passed over: no loaded module imports it"}));
  // Deleting the pass removes every booking of the import.
  ASSERT_TRUE(Calc().DeleteCalculation(Rows(QStringLiteral("nwm_calcpasses"), {"id"}).last()[0].toLongLong(), true));
  EXPECT_EQ(Bookings(), QStringList());
}

}  // namespace
