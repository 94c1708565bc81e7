// The special-agreements dialog's behaviour beside the engine: a trial run of a career or back-booking item
// over one contract of the structure case (A -> B -> C -> D, K1 by career level forwarding to K2), what each
// person receives by the career plan alone and with the agreements, the agreements edited beside it.
#include "CalvaneDataModule.h"

#include "plugins/src/generalcalc/_frmCalvaneSpecialAgreements.h"

#include <QCoreApplication>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

const QString K1Ident = QStringLiteral("{6C0B5D4E-1A2B-4C3D-8E9F-00000000C001}");
const QString K2Ident = QStringLiteral("{6C0B5D4E-1A2B-4C3D-8E9F-00000000C002}");
const QString BackIdent = QStringLiteral("{6C0B5D4E-1A2B-4C3D-8E9F-00000000B001}");
constexpr qint64 A = 101, B = 102, C = 103, D = 104, E = 105, Customer = 55, Company = 900;
constexpr qint64 K1 = 1, K2 = 2, Structure = 11, Overrun = 12;

class CalvaneSpecialAgreementsTest : public TCalvaneDataModuleTest {
protected:
  // Without the persons module's main data module the engine's selling-partner assignment is -1: the
  // structure's persons carry that type.
  void Organisation(int AStructMode = 0) {
    const auto person = [&](qint64 AId, const char* AName, qint64 ABoss, bool AInStructure) {
      Insert(QStringLiteral("adresses"), {{"id", AId}, {"firstname", AName}, {"name", "Partner"}});
      if (AInStructure)
        Insert(QStringLiteral("nwm_persons"), {{"adressid", AId}, {"bossid", ABoss}, {"ptypeid", -1}});
    };
    person(D, "D", 0, true);
    person(C, "C", D, true);
    person(B, "B", C, true);
    person(A, "A", B, true);
    person(E, "E", C, true);
    person(Customer, "Customer", 0, false);
    Insert(QStringLiteral("adresses"), {{"id", Company}, {"name", "Company"}, {"iscompany", true}});
    Insert(QStringLiteral("nwm_globalsettings"), {{"section", "HOST"}, {"name", "COMPANY"}, {"value", QString::number(Company)}});
    FContract = Insert(QStringLiteral("nwm_products"), {{"pnumber", "P-100"}, {"ownerid", A}, {"customerid", Customer}});
    Insert(QStringLiteral("nwm_payrecordtype"), {{"id", Structure}, {"descr", "Structure"}, {"calc_modulecareer", K1Ident}});
    Insert(QStringLiteral("nwm_payrecordtype"), {{"id", Overrun}, {"descr", "Overrun"}});
    Insert(QStringLiteral("nwmgc_careertype"),
           {{"id", K1}, {"globalrecuid", K1Ident}, {"title", "K1"}, {"levelmode", 2}, {"structmode", AStructMode},
            {"overrun_payrecordtypeid", Overrun}, {"overrun_destpersontype", 3}, {"fwdcareertype", K2},
            {"ownerpmtdescr", "Eigen"}, {"structpmtdescr", "Diff"}, {"overrun_pmtdescr", "Rest"}});
    Insert(QStringLiteral("nwmgc_careertype"), {{"id", K2}, {"globalrecuid", K2Ident}, {"title", "K2"}, {"levelmode", 16},
                                                {"overrun_destpersontype", 3}, {"structpmtdescr", "Diff"}});
    const double k1Percent[] = {10, 15, 22, 30}, k2Percent[] = {0, 0, 2, 3};
    for (int level = 1; level <= 4; ++level) {
      Insert(QStringLiteral("nwmgc_careerplan"), {{"carreertypeid", K1}, {"level", level}, {"percent", k1Percent[level - 1]},
                                                 {"percentuv", k1Percent[level - 1]}});
      Insert(QStringLiteral("nwmgc_careerplan"), {{"carreertypeid", K2}, {"level", level}, {"percent", k2Percent[level - 1]},
                                                 {"percentuv", k2Percent[level - 1]}, {"percentmode", 7}});
    }
    for (const auto& [who, level] : {std::pair{A, 1}, {B, 3}, {C, 2}, {D, 4}})
      Insert(QStringLiteral("nwm_personcarreerlevels"), {{"addressid", who}, {"modulident", K1Ident}, {"level", level}});
  }
  TNWMCalcItem* BackItem() {
    for (int i = 0; i < FDm->NWMCalcClientProportionallyBookings.Count(); ++i)
      if (FDm->NWMCalcClientProportionallyBookings.Items(i)->Identifier == BackIdent)
        return FDm->NWMCalcClientProportionallyBookings.Items(i);
    return nullptr;
  }
  std::unique_ptr<TfrmCalvaneSpecialAgreements> Open(TNWMCalcItem* AItem) {
    auto form = std::make_unique<TfrmCalvaneSpecialAgreements>(*FDm);
    form->SetContractID(FContract);
    form->SetCalcItem(AItem);
    form->AfterShow();
    return form;
  }
  // "caption career agreement total extra" per row.
  static QStringList Rows(TfrmCalvaneSpecialAgreements& AForm) {
    QStringList rows;
    TcxAgreementDataSource& source = AForm.AgreementDataSource();
    for (int i = 0; i < source.Count(); ++i)
      rows.append(QStringLiteral("%1 %2 %3 %4%5")
                      .arg(source.GetValue(i, 0).toString())
                      .arg(source.GetValue(i, 1).toDouble(), 0, 'f', 2)
                      .arg(source.GetValue(i, 2).toDouble(), 0, 'f', 2)
                      .arg(source.GetValue(i, 3).toDouble(), 0, 'f', 2)
                      .arg(source.GetValue(i, 4).toBool() ? QStringLiteral(" extra") : QString()));
    return rows;
  }
  int Count(const char* ATable) {
    TClientSQL sql(db(), QLatin1String(ATable), csaSelect);
    sql.AddField(QStringLiteral("id"));
    sql.Execute();
    return int(sql.Rows().size());
  }
  qint64 FContract = 0;
};

// Over the structure case the career column holds each person's share by the career plan (D's two shares of
// K1 and K2 summed); a contract agreement for A changes A's agreement and total (and B's difference). The four info lines
// frame the two runs; nothing is booked and no level history written.
TEST_F(CalvaneSpecialAgreementsTest, TheCareerColumnHoldsEachPersonsShareAndAnAgreementChangesItsPerson) {
  Organisation();
  Create();
  auto form = Open(Item(K1Ident));
  EXPECT_EQ(form->Caption(), QStringLiteral("Special agreements for 'P-100'"));
  EXPECT_TRUE(form->AgreementPagesVisible());
  EXPECT_EQ(Rows(*form), (QStringList{"Partner A 10.00 0.00 10.00", "Partner B 12.00 0.00 12.00",
                                      "Partner C 2.00 0.00 2.00", "Partner D 11.00 0.00 11.00"}));
  ASSERT_GE(form->LogList().size(), 4) << form->LogList().join(u'\n').toStdString();
  EXPECT_EQ(form->LogList().first(), QStringLiteral("Starting calculation without special agreements"));
  EXPECT_EQ(form->LogList().last(), QStringLiteral("Calculation including special agreements finished"));
  EXPECT_EQ(form->LogImageIndex(0), 49);
  EXPECT_EQ(form->SellingPartnerItems().size(), 4);
  // As a grid's source: four columns by tag, nothing editable, a written cell stores nothing.
  TcxAgreementDataSource& source = form->AgreementDataSource();
  EXPECT_EQ(source.ColumnTags(), (QList<int>{0, 1, 2, 3}));
  EXPECT_EQ(source.ColumnCaption(1), QStringLiteral("Career plan %"));
  EXPECT_FALSE(source.IsEditable(0, 1));
  source.SetValue(0, 1, 99.0);
  EXPECT_EQ(source.Value(0, 1).toDouble(), 10.0);

  Insert(QStringLiteral("nwmgc_carrerspecialagreements"),
         {{"sellingpartnerid", A}, {"carreertypeid", K1}, {"contractid", FContract}, {"diffev", 1.0}, {"diffuv", 1.0}});
  int resets = 0;
  QObject::connect(&source, &TCustomDataSource::ResetDone, [&resets] { ++resets; });
  form->LoadAgreements();
  EXPECT_EQ(resets, 2) << "the upline read and the trial run reach a grid as one reset each";
  EXPECT_EQ(Rows(*form).first(), QStringLiteral("Partner A 10.00 1.00 11.00"));
  // B is paid the difference to A's percentage, so A's extra point is B's point less.
  EXPECT_EQ(Rows(*form).mid(1), (QStringList{"Partner B 12.00 -1.00 11.00", "Partner C 2.00 0.00 2.00",
                                             "Partner D 11.00 0.00 11.00"}));
  for (const char* table : {"nwm_accountrecords", "nwm_productaccountrecords", "nwm_personcarreerlevelhistory"})
    EXPECT_EQ(Count(table), 0) << table;

  // In German.
  TCVBLang::SetLanguageOverride(QStringLiteral("de"));
  FDm->SetLanguage();
  form->LoadAgreements();
  EXPECT_EQ(form->Caption(), QStringLiteral("Sondervereinbarungen für 'P-100'"));
  EXPECT_EQ(form->LogList().first(), QStringLiteral("Starte Berechnung ohne Sondervereinbarungen"));
}

// The upline starts at the customer's responsible person under structure mode 1; mode 2 is refused with
// the mapping's error and fills nothing; a cycle of boss links lists each person once.
TEST_F(CalvaneSpecialAgreementsTest, TheUplineFollowsTheStructureMode) {
  Organisation(1);
  Insert(QStringLiteral("nwm_addressfields"), {{"addressid", Customer}, {"responsibleid", C}});
  Create();
  auto form = std::make_unique<TfrmCalvaneSpecialAgreements>(*FDm);
  form->SetContractID(FContract);
  form->SetCalcItem(Item(K1Ident));
  form->AfterShow();
  QStringList names;
  for (const QString& row : Rows(*form))
    names.append(row.section(u' ', 0, 1));
  EXPECT_EQ(names, (QStringList{"Partner C", "Partner D"}));

  TClientSQL mode(db(), QStringLiteral("nwmgc_careertype"), csaUpdate);
  mode.AddField(QStringLiteral("structmode"), 2);
  mode.Execute();
  auto refused = std::make_unique<TfrmCalvaneSpecialAgreements>(*FDm);
  refused->SetContractID(FContract);
  refused->SetCalcItem(Item(K1Ident));
  try {
    refused->AfterShow();
    ADD_FAILURE() << "structure mode 2 was accepted";
  } catch (const Exception& e) {
    EXPECT_EQ(e.Message(), QStringLiteral("Unknown StructureMode!"));
  }
  EXPECT_EQ(refused->AgreementDataSource().Count(), 0);

  TClientSQL back(db(), QStringLiteral("nwmgc_careertype"), csaUpdate);
  back.AddField(QStringLiteral("structmode"), 0);
  back.Execute();
  TClientSQL cycle(db(), QStringLiteral("nwm_persons"), csaUpdate);
  cycle.AddField(QStringLiteral("bossid"), A);
  cycle.Filters().AddFilter(QStringLiteral("adressid"), D);
  cycle.Execute();
  Create();
  auto looped = Open(Item(K1Ident));
  QStringList ids;
  for (int i = 0; i < looped->AgreementDataSource().Count(); ++i)
    if (!looped->AgreementDataSource().GetItem(i).IsUnexpected)
      ids.append(QString::number(looped->AgreementDataSource().GetItem(i).SellingPartnerID));
  EXPECT_EQ(ids, (QStringList{"101", "102", "103", "104"}));
}

// A back-booking item: its own caption, no upline rows and no agreement pages; one run with query type 1
// whose persons are extra rows with their totals. Extra rows go at the next recalculation, double-clicking
// one does nothing; without earlier bookings and fallback the run's error is a log line.
TEST_F(CalvaneSpecialAgreementsTest, ABackBookingItemShowsItsPersonsAsExtraRows) {
  Organisation();
  Insert(QStringLiteral("nwmgc_proportionallybookings"),
         {{"id", 1}, {"globalrecuid", BackIdent}, {"title", "Storno"}, {"payvaluesource", 2}, {"amountsignmode", 1}});
  Insert(QStringLiteral("nwmgc_proportionallybookingsteps"), {{"proportionallybookingsid", 1}, {"sortpriority", 1},
                                                              {"groupindex", 1}, {"sourcepayrecordtypeid", Structure}});
  Create();
  auto empty = Open(BackItem());
  EXPECT_EQ(empty->Caption(), QStringLiteral("Distribution key for 'P-100'"));
  EXPECT_FALSE(empty->AgreementPagesVisible());
  EXPECT_EQ(empty->AgreementDataSource().Count(), 0);
  ASSERT_EQ(empty->LogList().size(), 1);
  EXPECT_EQ(empty->LogType(0), ltError);
  EXPECT_EQ(empty->LogImageIndex(0), 110);
  EXPECT_TRUE(empty->LogList()[0].contains(QStringLiteral("no bookings on this contract"))) << empty->LogList()[0].toStdString();

  for (const auto& [who, amount] : {std::pair{A, 60.0}, {D, 40.0}})
    Insert(QStringLiteral("nwm_accountrecords"), {{"adressid", who}, {"productid", FContract}, {"payrecordtypeid", Structure},
                                                 {"amount", amount}, {"valdate", 45000}, {"calcpassid", 1}});
  auto form = Open(BackItem());
  EXPECT_EQ(Rows(*form), (QStringList{"Partner A 0.00 60.00 60.00 extra", "Partner D 0.00 40.00 40.00 extra"}));
  EXPECT_TRUE(form->LogList().isEmpty()) << form->LogList().join(u'\n').toStdString();
  EXPECT_FALSE(form->AgreementRowActivated(0));
  EXPECT_EQ(form->qvrsSpecialAgreements->RecordCount(), 0);
  EXPECT_EQ(Count("nwmgc_nwm_account_ext"), 0) << "an information-only run writes no mark";

  TClientSQL remove(db(), QStringLiteral("nwm_accountrecords"), csaDelete);
  remove.Filters().AddFilter(QStringLiteral("adressid"), D);
  remove.Execute();
  form->LoadAgreements();
  EXPECT_EQ(Rows(*form), (QStringList{"Partner A 0.00 100.00 100.00 extra"}));
}

// A double-click on an upline person without agreement adds their agreement row (and asks for the page); a
// second one finds it. An edited agreement stored, or one deleted, recalculates after the event, from the
// queued call.
TEST_F(CalvaneSpecialAgreementsTest, EditingAgreementsRecalculatesAfterTheEvent) {
  Organisation();
  Create();
  auto form = Open(Item(K1Ident));
  ASSERT_TRUE(form->AgreementRowActivated(1));
  EXPECT_TRUE(form->ShowCarreerAgreementsPage());
  TQVRecordSet& agreements = *form->qvrsSpecialAgreements;
  ASSERT_EQ(agreements.RecordCount(), 1);
  EXPECT_EQ(agreements.AsInteger(QStringLiteral("sellingpartnerid")), B);
  EXPECT_EQ(agreements.AsInteger(QStringLiteral("contractid")), FContract);
  EXPECT_EQ(agreements.AsInteger(QStringLiteral("carreertypeid")), K1);
  ASSERT_TRUE(form->AgreementRowActivated(1));
  EXPECT_EQ(agreements.RecordCount(), 1);
  EXPECT_EQ(agreements.RecNo(), 0);

  QCoreApplication::processEvents();  // the row's own change
  agreements.Edit();
  agreements.SetValue(QStringLiteral("diffuv"), 2.0);
  agreements.SetValue(QStringLiteral("diffev"), 2.0);
  EXPECT_TRUE(form->NeedReCalc());
  EXPECT_EQ(Rows(*form)[1], QStringLiteral("Partner B 12.00 0.00 12.00")) << "nothing before the event has finished";
  agreements.Post();  // as the grid posts it when the user leaves the row
  EXPECT_EQ(Rows(*form)[1], QStringLiteral("Partner B 12.00 0.00 12.00")) << "nothing before the event has finished";
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->NeedReCalc());
  EXPECT_EQ(agreements.State(), rsBrowse);
  const QString agreed = Rows(*form)[1];
  EXPECT_NE(agreed, QStringLiteral("Partner B 12.00 0.00 12.00"));

  // A failed action asks for nothing unless a recalculation is pending; a delete recalculates.
  form->SpecialAgreementsAfterAction(&agreements, 4, false);
  EXPECT_FALSE(form->NeedReCalc());
  agreements.Delete();
  EXPECT_TRUE(form->NeedReCalc());
  EXPECT_EQ(Rows(*form)[1], agreed);
  QCoreApplication::processEvents();
  EXPECT_FALSE(form->NeedReCalc());
  EXPECT_EQ(Rows(*form)[1], QStringLiteral("Partner B 12.00 0.00 12.00")) << "the agreement deleted: the plan's share again";
}

// An item whose start raises leaves the recalculation pending; from the queued call the error goes to the
// message service and no further.
TEST_F(CalvaneSpecialAgreementsTest, AnErrorOfTheItemsStartGoesToTheMessageService) {
  Organisation();
  Create();
  TNWMCalcItem* item = Item(K1Ident);
  auto form = Open(item);
  item->OnStart = [](TNWMCalcItem*, bool&) { throw Exception(QStringLiteral("start failed")); };
  QStringList shown;
  form->OnError = [&shown](const QString& AText) { shown.append(AText); };
  form->SpecialAgreementsAfterAction(form->qvrsSpecialAgreements.get(), 4, true);
  QCoreApplication::processEvents();
  EXPECT_EQ(shown, QStringList{QStringLiteral("start failed")});
  EXPECT_TRUE(form->NeedReCalc());
}

// The trial record answers each field's data type by the schema's type, reads the contract row and books
// nothing.
TEST_F(CalvaneSpecialAgreementsTest, TheTrialRecordReadsTheContractRow) {
  Organisation();
  Create();
  TfrmCalvaneSpecialAgreements form(*FDm);
  form.SetContractID(FContract);
  form.qvrsContract->Refresh();
  calvane_agreements::TNWMCalcRecord record(&form);
  const std::pair<const char*, TCalcRecordDataType> types[] = {
      {"pnumber", crdtString}, {"ownerid", crdtInteger}, {"shipperiodid", crdtInteger}, {"leverage", crdtFloat},
      {"duedate", crdtDate},   {"startdate", crdtDateTime}};
  for (const auto& [field, type] : types)
    EXPECT_EQ(record.Get_DataType(QLatin1String(field)), type) << field;
  EXPECT_TRUE(record.Get_QueryInformationOnly());
  EXPECT_EQ(record.Get_CalcName(), QStringLiteral("P-100"));
  EXPECT_EQ(record.Get_SellingPartnerDBID(), A);
  EXPECT_EQ(record.Get_ProductDBID(), FContract);
  EXPECT_EQ(record.Get_HandlerID(), -1);
  EXPECT_EQ(record.Get_ContractData(), form.qvrsContract.get());
  EXPECT_EQ(record.Get_Pay_AccountRecDBID(), -1);
  qint64 gross = 0;
  EXPECT_FALSE(record.Do_AddAccountRecord(nullptr, -1, A, 10, 45000, {}, Structure, FContract, -1, sbmBoth, 0, 0, false,
                                          1, 0, false, nullptr, 0, 0, true, true, true));
  EXPECT_FALSE(record.Do_AddProductBruttoRecord(nullptr, -1, -1, FContract, Structure, -1, 45000, {}, 10, 10, gross, false,
                                                false, 0, {}, {}, abbmDefault, false, nullptr, 0, -1, matAmount));
}

}  // namespace

namespace {

// Special agreements are offered to administrators and to users granted right 100 of the module.
TEST_F(CalvaneSpecialAgreementsTest, OnlyRight100OffersSpecialAgreements) {
  Organisation();
  Create();
  TNWMCalcItem* item = Item(K1Ident);
  EXPECT_TRUE(item->Get_SpecialAgreementsAvailable()) << "the administrator";
  const qint64 clerk = TUserAccess::EnsureUser(db(), QStringLiteral("clerk"));
  TUserAccess access(db(), clerk);
  TUserAccess::SetCurrent(&access);
  EXPECT_FALSE(item->Get_SpecialAgreementsAvailable());
  Insert(QStringLiteral("main_userrights"),
         {{"userid", clerk}, {"moduleguid", QLatin1String(CalvaneModuleGUID)}, {"rightid", 100}, {"access", 1}});
  EXPECT_TRUE(item->Get_SpecialAgreementsAvailable());
  TUserAccess::SetCurrent(FUser.get());
}

}  // namespace
