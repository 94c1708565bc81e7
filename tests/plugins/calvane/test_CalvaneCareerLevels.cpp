// Career plans beside the engine, one booking at a time: a booking record and a person structure of the
// test's own hand the walk what it reads, and keep what it books, reports and logs. Levels by mode,
// bands and agreements, the walk's rules, information queries and the fixed settings' destinations.
#include "CalvaneDataModule.h"

#include "host/calc/INWMCalcRecord.h"
#include "host/calc/IPersonStructure.h"

#include <functional>
#include <map>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

const QString K1Ident = QStringLiteral("{6C0B5D4E-1A2B-4C3D-8E9F-00000000C001}");
const QString K2Ident = QStringLiteral("{6C0B5D4E-1A2B-4C3D-8E9F-00000000C002}");
constexpr qint64 A = 101, B = 102, C = 103, D = 104, E = 105, FixedPerson = 300, Company = 900;
constexpr qint64 K1 = 1, K2 = 2, Structure = 11, Overrun = 12, Contract = 77;

class TCareerStructure;

class TCareerPerson : public TUncountedInterfacedObject, public IPersonItem {
public:
  TCareerPerson(TCareerStructure& AOwner, qint64 AID, qint64 ABoss, int ALevel)
      : FOwner(AOwner), FID(AID), FBoss(ABoss), FLevel(ALevel) {}
  qint64 GetBossID() override { return FBoss; }
  qint64 GetID() override { return FID; }
  QString GetAdvDetail(const QString&) override { return {}; }
  int GetLevel(int Kind, const QString&, IPersonItem* Other) override;
  QString GetCaption() override { return QStringLiteral("Person %1").arg(FID); }
  void AddAdvDetail(const QString&) override {}
  qint64 GetPersonCalcModeGroupDBID() override { return -1; }
  qint64 FBossOverride = -1;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return GetInterfaceOf<IPersonItem>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
  }

private:
  friend class TCareerStructure;
  TCareerStructure& FOwner;
  qint64 FID, FBoss;
  int FLevel;
};

// A(101) -> B(102) -> C(103) -> D(104, top), E(105) under C; career levels A 1, B 3, C 2, D 4, E 1.
class TCareerStructure : public TUncountedInterfacedObject, public IPersonStructure {
public:
  TCareerStructure() {
    for (const auto& [id, boss, level] : {std::tuple{A, B, 1}, {B, C, 3}, {C, D, 2}, {D, 0LL, 4}, {E, C, 1}})
      FItems.push_back(std::make_unique<TCareerPerson>(*this, id, boss, level));
  }
  int GetCount() override { return int(FItems.size()); }
  IPersonItem* GetItem(int Index) override { return FItems[size_t(Index)].get(); }
  IPersonItem* GetItemByID(qint64 ID) override {
    for (auto& item : FItems)
      if (item->GetID() == ID)
        return item.get();
    return nullptr;
  }
  TCareerPerson& Person(qint64 AID) { return *static_cast<TCareerPerson*>(GetItemByID(AID)); }

protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return GetInterfaceOf<IPersonStructure>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
  }

private:
  std::vector<std::unique_ptr<TCareerPerson>> FItems;
};

int TCareerPerson::GetLevel(int Kind, const QString&, IPersonItem* Other) {
  if (Kind == 1) {
    int depth = 1;
    for (IPersonItem* boss = FOwner.GetItemByID(FBoss); boss && depth < 10; boss = FOwner.GetItemByID(boss->GetBossID()))
      ++depth;
    return depth;
  }
  if (Kind == 15) {
    if (!Other || Other->GetID() == FID)
      return 1;
    int place = 2;
    for (IPersonItem* boss = FOwner.GetItemByID(Other->GetBossID()); boss && place < 10;
         boss = FOwner.GetItemByID(boss->GetBossID()), ++place)
      if (boss == this)
        return place;
    return 0;
  }
  // The career level of the person; the volume kinds find none stored.
  return Kind == 2 ? FLevel : 0;
}

// One booking of contract 77 ("P-100"): what the walk reads, and what it books, reports and logs.
class TCareerRecord : public TUncountedInterfacedObject, public INWMCalcRecord {
public:
  double Amount = 1000, Income = 1000, Volume = 0;
  qint64 SellingPartner = A, Responsible = -1, Customer = 55, Company = 900, Handler = -1, Broker = -1;
  bool Query = false;
  int QueryType = 0;
  std::map<QString, qint64> Fields;
  QStringList Bookings, Reports, QueryLog;

  bool Get_QueryInformationOnly() override { return Query; }
  void Do_PersonInformationQueryResult(qint64 AAddressID, double AAmount, double APercent, qint64) override {
    Reports.append(QStringLiteral("%1 %2/%3").arg(AAddressID).arg(AAmount, 0, 'f', 2).arg(APercent));
  }
  void Do_InformationQueryWriteLog(const QString& AMsg, TLogType, TLogLevel) override { QueryLog.append(AMsg); }
  int Get_InformationQueryType() override { return QueryType; }
  TCalcRecordDataType Get_DataType(const QString&) override { return crdtInteger; }
  QString Get_Value(const QString&) override { return {}; }
  double Get_AsFloat(const QString&) override { return 0; }
  qint64 Get_AsInteger(const QString& AField, bool) override {
    const auto it = Fields.find(AField);
    return it == Fields.end() ? 0 : it->second;
  }
  TDateTime Get_AsDate(const QString&) override { return MinDateTime; }
  TDateTime Get_AsTime(const QString&) override { return MinDateTime; }
  TDateTime Get_AsDateTime(const QString&) override { return MinDateTime; }
  bool Do_AddProductAccountRecord(IContractInfos*, qint64, qint64, qint64, qint64, TDateTime, const QString&, double,
                                  double, double, INamedVariantListData*, double, qint64) override {
    return false;
  }
  bool Do_AddProductBruttoRecord(IContractInfos*, qint64, qint64, qint64, qint64, qint64, TDateTime, const QString&,
                                 double, double, qint64&, bool, bool, double, const QString&, const QString&,
                                 TAccountBackBookMode, bool, INamedVariantListData*, double, qint64,
                                 TMasterAmountType) override {
    return false;
  }
  bool Do_AddAccountRecord(IContractInfos*, qint64, qint64 AAddressID, double AAmount, TDateTime, const QString& ADescr,
                           qint64 APayRecordType, qint64, qint64, TStructBookingMode AMode, double, qint64, bool,
                           double AFactor, double APercent, bool AOverrun, INamedVariantListData*, qint64, qint64, bool,
                           bool, bool) override {
    static const char* const Modes[] = {"none", "both", "ev", "uv"};
    Bookings.append(QStringLiteral("%1 %2 %3 %4 %5 %6 %7 %8")
                        .arg(AAddressID)
                        .arg(AAmount, 0, 'f', 2)
                        .arg(APayRecordType)
                        .arg(AFactor)
                        .arg(APercent)
                        .arg(QLatin1String(Modes[AMode]), AOverrun ? QStringLiteral("yes") : QStringLiteral("no"), ADescr));
    return true;
  }
  qint64 Get_HandlerID() override { return Handler; }
  qint64 Get_CompanyID() override { return Company; }
  QString Get_CalcName() override { return QStringLiteral("P-100"); }
  qint64 Get_ProductTypeDBID() override { return 5; }
  qint64 Get_CustomerDBID() override { return Customer; }
  qint64 Get_ProductDBID() override { return Contract; }
  qint64 Get_SellingPartnerDBID() override { return SellingPartner; }
  qint64 Get_CustomerResponsibleDBID() override { return Responsible; }
  double Get_Pay_Amount() override { return Amount; }
  qint64 Get_Pay_PayRecordTypeDBID() override { return Structure; }
  QString Get_Pay_Descr(bool) override { return QStringLiteral("P-100"); }
  TDateTime Get_Pay_ValDate() override { return 45016; }
  qint64 Get_Pay_AccountRecDBID() override { return -1; }
  qint64 Get_Pay_BruttoRecDBID() override { return -1; }
  qint64 Get_Pay_ExecuteDBID() override { return 11; }
  IntfPtr<IContractInfos> Get_ContractInfos() override { return {}; }
  double Get_Pay_NewMaxFullDifference() override { return 0; }
  void Set_SchemaName(const QString&) override {}
  QString Get_SchemaName() override { return QStringLiteral("nwm_products"); }
  double Get_Pay_DealedVolume() override { return Volume; }
  double Get_Pay_AmountIncome() override { return Income; }
  IQVDataRecordEx* Get_ContractData() override { return nullptr; }
  TAccountBackBookMode Get_BackBookMode() override { return abbmDefault; }
  INamedVariantListData* Get_Pay_Info() override { return nullptr; }
  double Get_Pay_CancellationHeightPercent() override { return 0; }
  qint64 Get_Pay_PaymentReasonID() override { return -1; }
  qint64 Get_BrokerDBID() override { return Broker; }
  qint64 Get_SocietyDBID() override { return -1; }
  bool Do_AddSpecialProvision(qint64 AAddressID, double AAmount, const QString& ADescr, qint64, TStructBookingMode AMode,
                              double& AUsed, qint64, double, double APercent, qint64, qint64,
                              INamedVariantListData*) override {
    AUsed = AAmount;
    Bookings.append(QStringLiteral("special %1 %2 %3 %4 %5")
                        .arg(AAddressID)
                        .arg(AAmount, 0, 'f', 2)
                        .arg(APercent)
                        .arg(AMode == sbmEV ? QStringLiteral("ev") : QStringLiteral("uv"), ADescr));
    return true;
  }
  qint64 Get_ProductTypeGroupDBID() override { return -1; }

protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return GetInterfaceOf<INWMCalcRecord>(this, iid, obj) || GetInterfaceOf<INWMCalcInfo>(this, iid, obj) ||
           TUncountedInterfacedObject::GetInterface(iid, obj);
  }
};

class CalvaneCareerLevelsTest : public TCalvaneDataModuleTest {
protected:
  // The structure case's career plans: K1 by career level with a fixed setting, overrun rules and
  // forwarding to K2 (by place on the upline).
  void CareerPlans() {
    const QVariantMap texts{{"ownerpmtdescr", "Eigen %PERCENTFMT% %PMTDESCR%"},
                            {"structpmtdescr", "Diff %PERCENTFMT% %PMTDESCR%"},
                            {"overrun_pmtdescr", "Rest %PERCENTFMT% %PMTDESCR%"},
                            {"advprov_pmtdescr", "Bonus %PERCENTFMT% %ADVPROVCAPTION% %PMTDESCR%"}};
    QVariantMap k1{{"id", K1}, {"globalrecuid", K1Ident}, {"title", "K1"}, {"descr", "Career K1"}, {"levelmode", 2},
                   {"overrun_payrecordtypeid", Overrun}, {"overrun_destpersontype", 3}, {"fwdcareertype", K2}};
    k1.insert(texts);
    Insert(QStringLiteral("nwmgc_careertype"), k1);
    QVariantMap k2{{"id", K2}, {"globalrecuid", K2Ident}, {"title", "K2"}, {"descr", "Career K2"}, {"levelmode", 16},
                   {"overrun_destpersontype", 3}};
    k2.insert(texts);
    Insert(QStringLiteral("nwmgc_careertype"), k2);
    const double k1Percent[] = {10, 15, 22, 30}, k2Percent[] = {0, 0, 2, 3};
    for (int level = 1; level <= 4; ++level) {
      Insert(QStringLiteral("nwmgc_careerplan"), {{"carreertypeid", K1}, {"level", level}, {"percent", k1Percent[level - 1]},
                                                 {"percentuv", k1Percent[level - 1]}});
      Insert(QStringLiteral("nwmgc_careerplan"), {{"carreertypeid", K2}, {"level", level}, {"percent", k2Percent[level - 1]},
                                                 {"percentuv", k2Percent[level - 1]}, {"percentmode", 7}});
    }
    Insert(QStringLiteral("nwmgc_careerfixedsettings"), {{"careertypeid", K1}, {"destpersontype", 4}, {"destpersonid", FixedPerson},
                                                         {"percent", 5.0}, {"pmtdescr", "Fix %PERCENTFMT% %PMTDESCR%"}});
    for (const auto& [who, percent] : {std::pair{C, 10.0}, {D, 4.0}, {E, 50.0}})
      Insert(QStringLiteral("nwmgc_carreeroverrun"), {{"carreertypeid", K1}, {"addressid", who}, {"overrunpercent", percent}});
  }
  // A plain career type: one start person and its upline, no fixed settings, no forwarding.
  void Plain(const QVariantMap& AType, const QList<QVariantMap>& ALevels) {
    QVariantMap type{{"id", K1}, {"globalrecuid", K1Ident}, {"title", "K1"}, {"descr", "Career K1"}, {"levelmode", 2},
                     {"overrun_destpersontype", 3}, {"ownerpmtdescr", "Eigen"}, {"structpmtdescr", "Diff"},
                     {"overrun_pmtdescr", "Rest"}};
    type.insert(AType);
    Insert(QStringLiteral("nwmgc_careertype"), type);
    for (QVariantMap level : ALevels) {
      level.insert(QStringLiteral("carreertypeid"), K1);
      Insert(QStringLiteral("nwmgc_careerplan"), level);
    }
  }
  void Set(const QString& ATable, qint64 AId, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaUpdate);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    sql.Filters().AddFilter(QStringLiteral("id"), AId);
    sql.Execute();
  }
  double Execute(TCareerRecord& ARecord, const QString& AIdent = K1Ident) {
    TdmCalvaneMain& dm = FDm ? *FDm : Create();
    bool result = false;
    return dm.ExecuteCarreerCalculation(Item(AIdent), &ARecord, &FStructure, result, false);
  }
  // The level a person holds in K1 for the booking, with its EV percentage: "level/percent".
  QString Level(TCareerRecord& ARecord, qint64 APerson, qint64 AGiven = -1, bool ARaise = false) {
    TdmCalvaneMain& dm = FDm ? *FDm : Create();
    TCareerSettings settings;
    dm.LoadCareerSettings(&ARecord, K1, settings);
    TCareerPlanLevelResult result;
    const double percent = dm.DetermineCareerLevel(Item(K1Ident), &ARecord, &FStructure, FStructure.GetItemByID(APerson),
                                                   AGiven > 0 ? FStructure.GetItemByID(AGiven) : nullptr, K1, 0,
                                                   settings.LevelMode, settings.InvMode, 3, ARaise, result);
    return QStringLiteral("%1/%2").arg(result.Found ? result.Level : -9).arg(percent);
  }
  QString LogText() const { return FLog.join(u'\n'); }
  int HistoryRows() {
    TClientSQL sql(db(), QStringLiteral("nwm_personcarreerlevelhistory"), csaSelect);
    sql.AddField(QStringLiteral("id"));
    sql.Execute();
    return int(sql.Rows().size());
  }

  TCareerStructure FStructure;
};

// An information query over the structure case books nothing and writes no history; it reports each
// paid person, logs the fixed setting it leaves out, and finds contract agreements only as query type 1.
TEST_F(CalvaneCareerLevelsTest, AnInformationQueryReportsWithoutBooking) {
  CareerPlans();
  Insert(QStringLiteral("nwmgc_carrerspecialagreements"),
         {{"sellingpartnerid", A}, {"carreertypeid", K1}, {"contractid", Contract}, {"diffev", 1.0}, {"diffuv", 1.0}});
  TCareerRecord record;
  record.Query = true;
  Execute(record);
  EXPECT_TRUE(record.Bookings.isEmpty());
  EXPECT_EQ(record.Reports, (QStringList{"101 95.00/10", "102 114.00/12", "104 76.00/8", "103 20.00/2", "104 30.00/3"}));
  EXPECT_TRUE(record.QueryLog.contains(
      QStringLiteral("Fixed booking of the career plan above 5.00 percent is not included in the calculation!")));
  EXPECT_TRUE(record.QueryLog.contains(QStringLiteral("Forwarding to next career plan: K2")));
  EXPECT_EQ(HistoryRows(), 0);

  TCareerRecord typeOne;
  typeOne.Query = true;
  typeOne.QueryType = 1;
  Execute(typeOne);
  EXPECT_EQ(typeOne.Reports.value(0), QStringLiteral("101 104.50/11"));
}

// A real booking of the same case, and a second booking of the pass: one history row per person, level
// and percentages.
TEST_F(CalvaneCareerLevelsTest, TheWalkBooksAndWritesTheHistoryOnce) {
  CareerPlans();
  TCareerRecord record;
  EXPECT_DOUBLE_EQ(Execute(record), 385.0);
  EXPECT_EQ(record.Bookings,
            (QStringList{"300 50.00 11 1 5 both no Fix 5.00% P-100", "101 95.00 11 0 10 ev no Eigen 10.00% P-100",
                         "102 114.00 11 0 12 uv no Diff 12.00% P-100", "104 76.00 11 0 8 uv no Diff 8.00% P-100",
                         "103 20.00 11 0 2 uv no Diff 2.00% P-100", "104 30.00 11 0 3 uv no Diff 3.00% P-100",
                         "103 61.50 12 1 10 both yes Rest 10.00% P-100", "104 24.60 12 1 4 both yes Rest 4.00% P-100",
                         "900 528.90 12 1 52.89 both yes Rest 52.89% P-100"}));
  TCareerRecord second;
  Execute(second);
  EXPECT_EQ(HistoryRows(), 8);

  // A cancellation of the booking books every row negated.
  TCareerRecord cancellation;
  cancellation.Amount = cancellation.Income = -1000;
  Execute(cancellation);
  QStringList negated;
  for (const QString& booking : record.Bookings) {
    QStringList fields = booking.split(u' ');
    fields[1] = u'-' + fields[1];
    if (fields[0] == u"900")
      fields[4] = QStringLiteral("52.89");
    negated.append(fields.join(u' '));
  }
  EXPECT_EQ(cancellation.Bookings, negated);
}

// How each stored level mode finds a level: the structure's depth (1), the career level (2), the place on
// the start person's upline (16), a system script's volumes (14: EV; 15: EV and UV), bands and the open top.
TEST_F(CalvaneCareerLevelsTest, LevelModesFindTheirLevels) {
  Plain({}, {{{"level", 1}, {"percent", 10.0}, {"inv", 101.0}, {"invuv", 0.0}},
             {{"level", 2}, {"percent", 15.0}, {"inv", 102.5}, {"invuv", 50.0}},
             {{"level", 3}, {"percent", 22.0}},
             {{"level", 4}, {"percent", 30.0}, {"inv", 500.0}, {"ignoreautosens", 1}}});
  // The EV volume is the person's id; the UV volume 40.
  Insert(QStringLiteral("main_systemscripts"),
         {{"namespace", TdmCalvaneMain::CarreerPlanScriptNameSpace()},
          {"name", "Volumes"},
          {"scripttext", "function Volumes(ACareerType: Int64; ARecord: DINWMCalcRecord; AStruct: DIPersonStructure; "
                   "APerson: DIPersonItem; var EV: Double): Double;\nbegin\n  EV := APerson.GetID;\n  Result := 40;\nend;\n"
                   "begin\nend."}});
  Create();
  TCareerRecord record;
  const struct {
    int Mode;
    qint64 Person, Given;
    const char* Expected;
  } cases[] = {
      {1, A, -1, "4/30"},  {1, D, -1, "1/10"},  {2, B, -1, "3/22"},  {16, C, A, "3/22"}, {16, A, -1, "1/10"},
      {14, A, -1, "1/10"}, {14, B, -1, "2/15"}, {14, C, -1, "3/22"}, {15, C, -1, "2/15"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode * 1000 + c.Person);
    Set(QStringLiteral("nwmgc_careertype"), K1, {{"levelmode", c.Mode}, {"vol_sysscript", "Volumes"}});
    FDm->qvrsCarreerTypes->Refresh();
    EXPECT_EQ(Level(record, c.Person, c.Given), QLatin1String(c.Expected));
  }
  // Without the open top band the volume above every band has no level; a function that is not there
  // leaves both volumes 0.
  TClientSQL remove(db(), QStringLiteral("nwmgc_careerplan"), csaDelete);
  remove.Filters().AddFilter(QStringLiteral("level"), 3);
  remove.Execute();
  Set(QStringLiteral("nwmgc_careertype"), K1, {{"levelmode", 14}});
  FDm->qvrsCarreerTypes->Refresh();
  FDm->qvrsCareerPlan->Refresh();
  EXPECT_EQ(Level(record, C), QStringLiteral("-9/0"));
  Set(QStringLiteral("nwmgc_careertype"), K1, {{"vol_sysscript", "Missing"}});
  FDm->qvrsCarreerTypes->Refresh();
  EXPECT_EQ(Level(record, C), QStringLiteral("1/10"));
  EXPECT_TRUE(LogText().contains(QStringLiteral("Person 'Person 103' has a volume by system script of 0.00"))) << LogText().toStdString();
}

// Person agreements: a fixed EV percentage pays without a level (0.0001 counts, 0 does not); a minimum
// level lifts the level before the plan row is read; plan and contract special agreements add points.
TEST_F(CalvaneCareerLevelsTest, PersonAgreementsChangeLevelAndPercent) {
  Plain({}, {{{"level", 1}, {"percent", 10.0}}, {{"level", 3}, {"percent", 22.0}}});
  const qint64 row = Insert(QStringLiteral("nwmgc_productpersonlevels"),
                            {{"carreertypeid", K1}, {"addressid", A}, {"percentfix", 0.0001}});
  Create();
  TCareerRecord record;
  EXPECT_EQ(Level(record, A), QStringLiteral("-1/0.0001"));
  Set(QStringLiteral("nwmgc_productpersonlevels"), row, {{"percentfix", 0.0}, {"minlevel", 3}});
  FDm->qvrsProductPersonLevels->Refresh();
  EXPECT_EQ(Level(record, A), QStringLiteral("3/22"));
  Insert(QStringLiteral("nwmgc_carrerspecialagreements"),
         {{"sellingpartnerid", A}, {"carreertypeid", K1}, {"validlevel", 3}, {"diffev", 2.0}});
  Insert(QStringLiteral("nwmgc_carrerspecialagreements"),
         {{"sellingpartnerid", A}, {"carreertypeid", 0}, {"contractid", Contract}, {"diffev", 0.5}});
  FDm->qvrsCareerSpecialAgreements->Refresh();
  EXPECT_EQ(Level(record, A), QStringLiteral("3/24.5"));
  // A level the plan lacks stops the run when missing levels are not ignored.
  Set(QStringLiteral("nwmgc_productpersonlevels"), row, {{"minlevel", 2}});
  FDm->qvrsProductPersonLevels->Refresh();
  EXPECT_THROW(Level(record, A, -1, true), EQVUserMessageException);
}

// The walk's rules on one chain A -> B -> C -> D with levels 1, 3, 2, 4.
TEST_F(CalvaneCareerLevelsTest, LevelDifferenceModes) {
  // Factors 1, 1.5, 1.2, 2 and fixed amounts 5, 20, 10, 40 by level.
  Plain({{"maxdeep", 0}, {"overrun_destpersontype", 4}, {"allowoverpay", 1}},
        {{{"level", 1}, {"percent", 10.0}, {"provfactor", 1.0}, {"fixedamountev", 5.0}},
         {{"level", 2}, {"percent", 15.0}, {"provfactor", 1.2}, {"fixedamountev", 10.0}},
         {{"level", 3}, {"percent", 22.0}, {"provfactor", 1.5}, {"fixedamountev", 20.0}},
         {{"level", 4}, {"percent", 30.0}, {"provfactor", 2.0}, {"fixedamountev", 40.0}}});
  Create();
  const struct {
    int Mode;
    QStringList Amounts;
  } cases[] = {
      // Percentages less the reference's on the base scaled by the person's own factor, plus the fixed
      // amount; C (15 less 22) keeps only its fixed amount, and B stays the reference.
      {0, {"105.00", "200.00", "10.00", "200.00"}},
      // Factors less the reference's: the base scaled by the difference (B 0.5, D 0.5); C's factor is 0.
      {1, {"105.00", "130.00", "10.00", "190.00"}},
      // Both: 12 % of 500 + 20, C its fixed amount, 8 % of 500 + 40.
      {2, {"105.00", "80.00", "10.00", "80.00"}},
      // Fixed amounts less the reference's, whole percentages: 22 % of 1500 + 15, 15 % of 1200, 30 % of 2000 + 20.
      {3, {"105.00", "345.00", "180.00", "620.00"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Mode);
    Set(QStringLiteral("nwmgc_careertype"), K1, {{"leveldiffmode", c.Mode}});
    FDm->qvrsCarreerTypes->Refresh();
    TCareerRecord record;
    Execute(record);
    QStringList amounts;
    for (const QString& booking : record.Bookings)
      amounts.append(booking.section(u' ', 1, 1));
    EXPECT_EQ(amounts, c.Amounts) << record.Bookings.join(u'\n').toStdString();
  }
}

// A booking of 0 with an income of 50: no walk, and the rest of 50 goes to the company.
TEST_F(CalvaneCareerLevelsTest, AZeroBookingBooksTheIncomeAsRest) {
  Plain({}, {{{"level", 1}, {"percent", 10.0}}});
  Create();
  TCareerRecord record;
  record.Amount = 0;
  record.Income = 50;
  EXPECT_DOUBLE_EQ(Execute(record), 0.0);
  EXPECT_EQ(record.Bookings, QStringList{"900 50.00 11 1 100 both yes Rest"});
  EXPECT_FALSE(LogText().contains(QStringLiteral("Forwarding 0.00")));
}

// The start person must be in the structure: four aborts, each with its jump and the person's caption.
TEST_F(CalvaneCareerLevelsTest, AMissingStartPersonAbortsWithItsJump) {
  Plain({}, {{{"level", 1}, {"percent", 10.0}}});
  Insert(QStringLiteral("adresses"), {{"id", 555}, {"firstname", "Lost"}, {"name", "Partner"}});
  Create();
  const struct {
    int StructMode;
    qint64 Person;
    int Jump;
    qint64 JumpID;
    const char* Message;
  } cases[] = {
      {0, 555, cejSellingPartner, 555,
       "The sales partner/consultant 'Partner Lost' (int. address no.: 555) does not exist in the person structure"},
      {0, -1, cejContract, Contract, "Contract/policy 'P-100' has no consultant"},
      {1, 555, cejSellingPartner, 555,
       "The customer's account manager 'Partner Lost' (int. address no.: 555) does not exist in the person structure"},
      {1, -1, cejAddress, 55, "The customer '55' (int. address no. 55) has no account manager"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Message);
    Set(QStringLiteral("nwmgc_careertype"), K1, {{"structmode", c.StructMode}});
    FDm->qvrsCarreerTypes->Refresh();
    TCareerRecord record;
    (c.StructMode == 0 ? record.SellingPartner : record.Responsible) = c.Person;
    try {
      Execute(record);
      ADD_FAILURE() << "no abort";
    } catch (const ENWMCalculationAbortError& e) {
      EXPECT_EQ(e.Message(), QLatin1String(c.Message));
      EXPECT_EQ(e.JumpType(), c.Jump);
      EXPECT_EQ(e.JumpID(), c.JumpID);
    }
  }
}

// Where fixed settings book: each destination type, a type 0 or above 7 refused.
TEST_F(CalvaneCareerLevelsTest, FixedSettingsBookToTheirDestination) {
  Plain({{"overrun_destpersontype", 4}, {"maxdeep", 1}}, {{{"level", 1}, {"percent", 0.0}}});
  const qint64 row = Insert(QStringLiteral("nwmgc_careerfixedsettings"),
                            {{"careertypeid", K1}, {"percent", 1.0}, {"destpersonid", 0}, {"pmtdescr", "Fix"}});
  Create();
  const struct {
    int Type;
    qint64 Person;  // 0: refused
  } cases[] = {{0, 0}, {1, 21}, {2, A}, {3, Company}, {4, 300}, {5, 23}, {6, 24}, {7, 25}, {8, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Type);
    Set(QStringLiteral("nwmgc_careerfixedsettings"), row, {{"destpersontype", c.Type}, {"destpersonid", c.Type == 4 ? 300 : 0}});
    FDm->qvrsFixedSettings->Refresh();
    TCareerRecord record;
    record.Handler = 21;
    record.Broker = 23;
    record.Responsible = 24;
    record.Fields[QStringLiteral("recruiterid")] = 25;
    if (c.Person == 0) {
      EXPECT_THROW(Execute(record), Exception);
      continue;
    }
    Execute(record);
    EXPECT_EQ(record.Bookings.value(0).section(u' ', 0, 1), QStringLiteral("%1 10.00").arg(c.Person));
  }
}

// Special provisions of the plan and the advance provisions of the start person's roles.
TEST_F(CalvaneCareerLevelsTest, SpecialAndAdvanceProvisions) {
  Plain({{"maxdeep", 1}, {"overrun_destpersontype", 4}, {"advprov_pmtdescr", "Bonus %ADVPROVCAPTION%"}},
        {{{"level", 1}, {"percent", 10.0}, {"percentspecialprovev", 2.0}, {"specialprovbasetype", 0},
          {"advprovbasetype", 1}, {"advprovbrokerpercent", 50.0}, {"advprovcustresppercent", 10.0}}});
  Create();
  TCareerRecord record;
  record.Responsible = 24;
  record.Fields[QStringLiteral("brokerid")] = 23;
  Execute(record);
  // 2 % of the base beside the own 10 %; the roles on the own amount: broker 50 %, account manager 10 %.
  EXPECT_EQ(record.Bookings, (QStringList{"special 101 20.00 2 ev Eigen", "101 100.00 11 0 10 ev no Eigen",
                                          "23 50.00 11 0 50 uv no Bonus Broker", "24 10.00 11 0 10 uv no Bonus Account Manager"}))
      << LogText().toStdString();
  // Subtracted from the own amount, on the own amount as base.
  Set(QStringLiteral("nwmgc_careerplan"), 1, {{"specialprovmodeid", 1}, {"specialprovbasetype", 1}, {"percentspecialprovev", 10.0}});
  FDm->qvrsCareerPlan->Refresh();
  TCareerRecord subtracted;
  Execute(subtracted);
  EXPECT_EQ(subtracted.Bookings.mid(0, 2), (QStringList{"special 101 10.00 10 ev Eigen", "101 90.00 11 0 10 ev no Eigen"}));
}

// An upline person paid on what the person below it booked (UV value source "child payout").
TEST_F(CalvaneCareerLevelsTest, ChildPayoutTakesThePercentageOfTheAmountBelow) {
  Plain({{"maxdeep", 2}, {"overrun_destpersontype", 4}},
        {{{"level", 1}, {"percent", 10.0}}, {{"level", 3}, {"percent", 30.0}, {"valuesourceuv", 1}}});
  Create();
  TCareerRecord record;
  Execute(record);
  // A books 100; B 20 % (30 less 10) of A's 100.
  EXPECT_EQ(record.Bookings.value(1).section(u' ', 0, 1), QStringLiteral("102 20.00"));
}

// A plan percentage from a commission table, read by the table's key kind at the booking's value date; a
// missing table, a missing or empty cell, or a cell not yet valid leave the plan's percentage.
TEST_F(CalvaneCareerLevelsTest, CommissionTablesReplacePlanPercentages) {
  Plain({}, {{{"level", 1}, {"percent", 10.0}}});
  const auto table = [this](const char* AKind, qint64 AX, qint64 AY, TDateTime AFrom, const QVariant& AValue) {
    const qint64 id = Insert(QStringLiteral("provisiontables"), {{"descr", "Rates"}, {"kind", AKind}});
    Insert(QStringLiteral("provisiontablecells"),
           {{"provisiontableid", id}, {"xkey", AX}, {"ykey", AY}, {"validfrom", AFrom}, {"value", AValue}});
    return id;
  };
  const qint64 byLevel = table("{00000000-0000-0000-0000-0000000000AA}", 0, 1, 44000, 12.5);
  const qint64 byProductType = table("{3CCC1171-DE4A-4AAC-8EC9-657B4AAB75F1}", 0, 5, 44000, 6.0);
  const qint64 otherProductType = table("{3CCC1171-DE4A-4AAC-8EC9-657B4AAB75F1}", 0, 6, 44000, 7.0);
  const qint64 bySeller = table("{656EDD5C-6A16-4E17-BEC9-C980ED2F993F}", 5, A, 44000, 8.0);
  const qint64 empty = table("{00000000-0000-0000-0000-0000000000AA}", 0, 1, 44000, QVariant());
  const qint64 later = table("{00000000-0000-0000-0000-0000000000AA}", 0, 1, 46000, 9.0);
  Create();
  const struct {
    qint64 Table;
    const char* Expected;
  } cases[] = {{byLevel, "1/12.5"}, {byProductType, "1/6"}, {otherProductType, "1/10"}, {bySeller, "1/8"},
               {empty, "1/10"},     {later, "1/10"},       {999, "1/10"}};
  TCareerRecord record;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Table);
    Set(QStringLiteral("nwmgc_careerplan"), 1, {{"percentprovtableid", c.Table}});
    FDm->qvrsCareerPlan->Refresh();
    EXPECT_EQ(Level(record, A), QLatin1String(c.Expected));
  }
}

}  // namespace
