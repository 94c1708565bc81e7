// Special provisions: which participant rows apply, their parts and percents, the booking each part
// becomes, and the information query that only reports them.
#include "EngineTest.h"

#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/rtl/Exceptions.h"
#include "plugins/src/persons/_NWMCalcRecord.h"
#include "plugins/src/persons/_NWMSpecialProvisions.h"

namespace {

// Plain address ids with no address rows behind them; Seller is the addressid of the default
// participant row and Partner its participant.
constexpr qint64 Seller = 600;
constexpr qint64 Partner = 700;
constexpr qint64 Other = 701;

// A booking record that is an information query: it keeps what it is told.
class TInformationQueryRecord : public TNWMCalcRecord {
public:
  using TNWMCalcRecord::TNWMCalcRecord;
  // Answering true makes the provision code report each part through the hooks below, and no
  // account record is written.
  bool Get_QueryInformationOnly() override { return true; }
  void Do_PersonInformationQueryResult(qint64 AAddressID, double AAmount, double APercent,
                                       qint64 AAccountTypeID) override {
    // Throwing for FailFor lets a test make one participant fail; the default -1 matches no
    // participant.
    if (AAddressID == FailFor)
      throw Exception(QStringLiteral("participant %1 unknown").arg(AAddressID));
    Results.append({AAddressID, AAmount, APercent, AAccountTypeID});
  }
  void Do_InformationQueryWriteLog(const QString& AMsg, TLogType LogType, TLogLevel) override {
    // Keeps log lines on the record, so a test can check that the query's error lands here.
    Log.append({LogType, AMsg});
  }
  qint64 FailFor = -1;
  QList<QVariantList> Results;
  QList<QPair<TLogType, QString>> Log;
};

class NWMSpecialProvisionsTest : public EngineTest {
protected:
  void SetUp() override {
    EngineTest::SetUp();
    FGroupedType = Insert(QStringLiteral("nwm_producttypes"), {{"descr", "Grouped"}, {"producttypegroupid", 9}});
    FContract = Contract(QStringLiteral("C1"), {{"prtypeid", FGroupedType}});
  }
  void Participant(const QVariantMap& AValues) {
    // Defaults: a row for Seller naming Partner, amount mode 0 with amount 10 (10 percent, per the
    // percent case), and a description whose %pmtdescr% is replaced, as "Share of May" shows;
    // entries of AValues overwrite these.
    QVariantMap values{{"addressid", Seller}, {"participiantaddressid", Partner}, {"amountmode", 0},
                       {"amount", 10.0},      {"descr", "Share of %pmtdescr%"}};
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      values.insert(it.key(), it.value());
    Insert(QStringLiteral("nwm_provparticipiants"), values);
  }
  template <class TRecord = TNWMCalcRecord>
  IntfPtr<TRecord> Record() {
    // The execute id 31 and brutto record id 32 reappear as executeid and productbruttorecordid of
    // the written parts.
    IntfPtr<TRecord> record(NewInterfaced<TRecord>(&Calc()));
    record->FProductDBID = int(FContract);
    record->FPay_ExecuteDBID = 31;
    record->FPay_BruttoRecDBID = 32;
    record->FPay_ValDate = Day1;
    return record;
  }

  // participant, amount, provision percent of the pass's person account records
  QList<QVariantList> Parts() {
    return Rows(QStringLiteral("nwm_accountrecords"), {"adressid", "amount", "provpercent"}, "calcpassid", LastPass());
  }
  TNWMSpecialProvisions& Provisions() { return Calc().SpecialProvisions(); }

  qint64 FGroupedType = -1;
  qint64 FContract = -1;
};

TEST_F(NWMSpecialProvisionsTest, RowsApplyByProductTypeStructureModeAndSign) {
  // Percent rows take a percent of the amount: 10 of 500 is 50, and their percent 2.0 is 10
  // percent of the 20 passed. Fixed rows, and any amount mode but 0, give the part's share of the
  // amount, as in 25 * 100 / 200 = 12.5, or 0 on a zero amount. Structure mode 1 covers sbmEV and
  // sbmUV, 2 excludes sbmUV, and 0 covers even sbmNone. Sign mode 1 includes zero, 2 skips zero
  // but takes -100, and 3 matches nothing.
  const struct {
    const char* Name;
    QVariantMap Row;
    double Amount;
    TStructBookingMode Mode;
    QList<QVariantList> Parts;  // participant, amount, percent
  } cases[] = {
      {"no row", {{"addressid", Other}}, 500, sbmEV, {}},
      {"percent", {}, 500, sbmEV, {{Partner, 50.0, 2.0}}},
      {"fixed", {{"amountmode", 1}, {"amount", 25.0}}, 200, sbmEV, {{Partner, 25.0, 12.5}}},
      {"fixed on nothing", {{"amountmode", 1}, {"amount", 25.0}}, 0, sbmEV, {{Partner, 25.0, 0.0}}},
      {"other amount mode is fixed", {{"amountmode", 7}, {"amount", 5.0}}, 50, sbmEV, {{Partner, 5.0, 10.0}}},
      {"both covers own", {{"structbookingmode", 1}}, 100, sbmEV, {{Partner, 10.0, 2.0}}},
      {"both covers structure", {{"structbookingmode", 1}}, 100, sbmUV, {{Partner, 10.0, 2.0}}},
      {"own only", {{"structbookingmode", 2}}, 100, sbmUV, {}},
      {"every mode", {{"structbookingmode", 0}}, 100, sbmNone, {{Partner, 10.0, 2.0}}},
      {"plus covers zero", {{"amountsignmode", 1}}, 0, sbmEV, {{Partner, 0.0, 2.0}}},
      {"minus skips zero", {{"amountsignmode", 2}}, 0, sbmEV, {}},
      {"minus", {{"amountsignmode", 2}}, -100, sbmEV, {{Partner, -10.0, 2.0}}},
      {"unknown sign mode", {{"amountsignmode", 3}}, 100, sbmEV, {}},
      {"no participant", {{"participiantaddressid", 0}}, 100, sbmEV, {}},
      {"product type and group", {{"producttypeid", FGroupedType}, {"producttypegroupid", 9}}, 100, sbmEV, {{Partner, 10.0, 2.0}}},
      {"other product type", {{"producttypeid", 999}}, 100, sbmEV, {}},
      {"other group", {{"producttypegroupid", 8}}, 100, sbmEV, {}},
  };
  for (const auto& c : cases) {
    // Each case starts from an empty participant table.
    db().Connection().Exec(QStringLiteral("DELETE FROM nwm_provparticipiants"));
    Participant(c.Row);
    // Starting at -1 shows that the call sets used, to the sum of the parts or to 0 when none
    // apply.
    double used = -1;
    ASSERT_TRUE(Run([&](INWMCalcExtFunc&) {
      Provisions().AddSpecialProvision(Record().get(), Seller, c.Amount, QStringLiteral("May"), 5, c.Mode, used, 3,
                                       0.5, 20, nullptr);
    }));
    EXPECT_EQ(Parts(), c.Parts) << c.Name;
    double sum = 0;
    for (const auto& part : c.Parts)
      sum += part[1].toDouble();
    EXPECT_EQ(used, sum) << c.Name;
  }
}

TEST_F(NWMSpecialProvisionsTest, EachPartIsOneStructureVolumeRecordOfTheParticipantWhateverTheGroupSays) {
  // The participant's group names a storno rule and a splitter: neither applies to the parts.
  const qint64 rule = Insert(QStringLiteral("nwm_stornobookingrules"), {{"pmtdescrfull", "ruled"}});
  Insert(QStringLiteral("nwm_stornobookingruleitems"), {{"stornobookingruleid", rule}, {"percent", 50.0}});
  const qint64 group = Insert(QStringLiteral("nwm_personcalcmodegroups"),
                              {{"descr", "G"}, {"stornobookingruleid", rule}, {"paymentsplittertypeid", 1}});
  const qint64 partner = Insert(QStringLiteral("adresses"), {{"firstname", "Pat"}});
  Insert(QStringLiteral("nwm_addressfields"), {{"addressid", partner}, {"personcalcmodegroupid", group}});
  Participant({{"participiantaddressid", partner}});
  Participant({{"participiantaddressid", Other}, {"amountmode", 1}, {"amount", 7.0}, {"descr", "Fixed"}});
  double used = 0;
  ASSERT_TRUE(Run([&](INWMCalcExtFunc& AExt) {
    // Two parts: 10 percent of 300 is 30 with percent 2.0, plus the fixed 7, whose percent is 7 *
    // 100 / 300; used becomes 37.
    EXPECT_TRUE(AExt.Do_AddSpecialProvision(Record().get(), Seller, 300, QStringLiteral("May"), 5, sbmEV, used, 3,
                                            0.5, 20, 77, 88));
  }));
  EXPECT_EQ(used, 37.0);
  // Each part is its own row at its full amount despite the 50 percent storno rule, with account
  // type 3, factor 0.5 and the record's ids.
  EXPECT_EQ(Rows(QStringLiteral("nwm_accountrecords"),
                 {"executeid", "adressid", "amount", "valdate", "descr", "payrecordtypeid", "productid",
                  "productbruttorecordid", "isuvbooking", "isevbooking", "dvol", "accounttypeid", "ispayout",
                  "provfactor", "provpercent", "isovbooking", "calcpassid"}),
            (QList<QVariantList>{{31, partner, 30.0, Day1, "Share of May", 5, FContract, 32, true, false, 0.0, 3, false,
                                  0.5, 2.0, false, LastPass()},
                                 {31, Other, 7.0, Day1, "Fixed", 5, FContract, 32, true, false, 0.0, 3, false, 0.5,
                                  7.0 * 100 / 300, false, LastPass()}}));
}

TEST_F(NWMSpecialProvisionsTest, AnInformationQueryOnlyReportsThePartsAndReceivesTheErrors) {
  Participant({});
  Participant({{"participiantaddressid", Other}, {"amountmode", 1}, {"amount", 7.0}});
  IntfPtr<TInformationQueryRecord> record = Record<TInformationQueryRecord>();
  double used = 0;
  // Called outside Run, the query record gets both parts, with account type 0 in each result, and
  // no account record is written.
  EXPECT_TRUE(ExtFunc().Do_AddSpecialProvision(record.get(), Seller, 300, QStringLiteral("May"), 5, sbmEV, used, 3,
                                               1, 20));
  EXPECT_EQ(used, 37.0);
  EXPECT_EQ(record->Results, (QList<QVariantList>{{Partner, 30.0, 2.0, 0}, {Other, 7.0, 7.0 * 100 / 300, 0}}));
  EXPECT_TRUE(Rows(QStringLiteral("nwm_accountrecords"), {"id"}).isEmpty());

  record->Results.clear();
  // The Partner part is reported first, then the Other part throws. The call answers false, and
  // the message reaches the record's log as an error, not the engine's error list.
  record->FailFor = Other;
  EXPECT_FALSE(ExtFunc().Do_AddSpecialProvision(record.get(), Seller, 300, QStringLiteral("May"), 5, sbmEV, used));
  EXPECT_EQ(record->Results.size(), 1);
  EXPECT_EQ(record->Log, (QList<QPair<TLogType, QString>>{{ltError, QStringLiteral("participant 701 unknown")}}));
  EXPECT_TRUE(TakeErrors().isEmpty()) << "the query's error stays out of the log";
}

TEST_F(NWMSpecialProvisionsTest, WithoutABookingRecordTheCallFailsWithAnErrorLine) {
  double used = -1;
  // Without a record, the call answers false, sets used to 0 and logs one error.
  EXPECT_FALSE(ExtFunc().Do_AddSpecialProvision(nullptr, Seller, 100, QStringLiteral("May"), 5, sbmEV, used));
  EXPECT_EQ(used, 0.0);
  EXPECT_EQ(TakeErrors().size(), 1);
}

}  // namespace
