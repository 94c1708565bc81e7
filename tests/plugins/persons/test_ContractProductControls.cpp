// The contents of the contract products and product coverage controls without a screen: pick lists,
// saving the products of a contract all or nothing, coverage groups by instance and group, the coverage
// row shown per period and its copy, saving coverages, and a cleared control saving nothing.
#include "plugins/src/persons-ui/_QVContractProductCoverageControl.h"
#include "plugins/src/persons-ui/_QVContractProductsControl.h"

#include "host/calc/RecordScripts.h"
#include "host/data/ClientSQL.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/HostSession.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

namespace {

// Dispatcher that claims one named function of ident nwm_products_schema and counts its calls; it
// registers itself on construction, so the event counts as handled only while an instance lives.
struct EventCounter : TCustomCVBFunctionDispatcher {
  QString Event;
  int Calls = 0;
  int Rows = -1;
  explicit EventCounter(QString AEvent) : Event(std::move(AEvent)) { RegisterFunctionDispatcher(this); }
  bool SupportsFunction(const QString& AIdent, const QString& AName) override {
    return AIdent == QStringLiteral("nwm_products_schema") && AName == Event;
  }
  // Counts each call and answers true; the arguments are ignored.
  bool CallFunction(const QString&, const QString&, INamedVariantListData*) override {
    ++Calls;
    return true;
  }
};

// Base fixture: a fresh test database built from the host session's catalogue files and then
// created or upgraded, plus helpers that insert, update and read rows through the client SQL and
// record set classes.
class ContractControlsData : public ::testing::Test {
protected:
  void SetUp() override {
    // The application object is ensured before the database is built.
    TestDatabase::EnsureApplication();
    FTestDb = std::make_unique<TestDatabase>(THostSession::CatalogueFiles());
    db().CreateOrUpgrade();
  }
  TDatabase& db() { return FTestDb->db(); }
  // Inserts one row from field/value pairs and returns Execute's result, which the tests use as
  // the new row's id.
  qint64 Insert(const char* ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), QLatin1String(ATable), csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // Changes one row by id outside any control; the tests use it as another user's write that makes
  // a later save fail.
  void Update(const char* ATable, qint64 AID, const QVariantMap& AValues) {
    TClientSQL sql(db(), QLatin1String(ATable), csaUpdate);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    sql.Filters().AddFilter(QStringLiteral("id"), AID);
    sql.Execute();
  }
  // The contract record set positioned on the contract.
  std::unique_ptr<TQVRecordSet> OpenContract(qint64 AID) {
    auto rs = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_products"));
    rs->Filters().AddFilter(QStringLiteral("id"), AID);
    rs->Open();
    return rs;
  }
  // Reads the given fields of every row whose AMaster field equals AMasterID, ordered by id;
  // look-up values are switched off, so id fields come back as stored ids rather than display
  // text.
  QList<QVariantList> Rows(const char* ATable, const QStringList& AFields, const char* AMaster, qint64 AMasterID) {
    TQVRecordSet rs(db(), QLatin1String(ATable));
    rs.SetSelectFields(AFields);
    rs.Filters().AddFilter(QLatin1String(AMaster), AMasterID);
    rs.AddOrder(QStringLiteral("id"));
    for (const QString& f : AFields) rs.SetLoadLookupValues(f, false);
    rs.Open();
    QList<QVariantList> rows;
    for (int r = 0; r < rs.RecordCount(); ++r) {
      QVariantList row;
      for (const QString& f : AFields) row << rs.Value(r, f);
      rows << row;
    }
    return rows;
  }
  std::unique_ptr<TestDatabase> FTestDb;
};

// --- Products ---

class ContractProductsData : public ContractControlsData {
protected:
  void SetUp() override {
    ContractControlsData::SetUp();
    // States exist for product type 0 and for 99. Any fits product type 0 with societyid -1 and
    // brings State as its new state; Own fits the contract's type and society 7; OtherSociety has
    // society 8; Linked and Unlinked belong to OtherPrType, and only Linked is tied to the
    // contract's type through nwm_producttypeproducts.
    State = Insert("nwm_contracttypedproductstates", {{"descr", "active"}, {"prtypeid", 0}});
    OtherState = Insert("nwm_contracttypedproductstates", {{"descr", "other type"}, {"prtypeid", 99}});
    PrType = Insert("nwm_producttypes", {{"descr", "Health"}});
    OtherPrType = Insert("nwm_producttypes", {{"descr", "Life"}});
    Society = 7;
    Any = Insert("nwm_contracttypedproducttypes", {{"descr", "Any"}, {"prtypeid", 0}, {"societyid", -1},
                                                   {"newcontracttypedproductstateid", State}});
    Own = Insert("nwm_contracttypedproducttypes", {{"descr", "Own"}, {"prtypeid", PrType}, {"societyid", Society}});
    OtherSociety = Insert("nwm_contracttypedproducttypes", {{"descr", "Other society"}, {"prtypeid", PrType}, {"societyid", 8}});
    Linked = Insert("nwm_contracttypedproducttypes", {{"descr", "Linked"}, {"prtypeid", OtherPrType}});
    Unlinked = Insert("nwm_contracttypedproducttypes", {{"descr", "Unlinked"}, {"prtypeid", OtherPrType}});
    Insert("nwm_producttypeproducts", {{"prtypeid", PrType}, {"contracttypedproductid", Linked}});
    // The contract has product type PrType and society 7, which decide the pick lists.
    Contract = Insert("nwm_products", {{"pnumber", "C-1"}, {"prtypeid", PrType}, {"societyid", Society}});
    ContractRs = OpenContract(Contract);
    Form.SetContractRecordSet(ContractRs.get());
    // Counts change notifications from the form.
    Form.OnNotifyChange = [this] { ++Notified; };
    // Loads last, once the contract record set and the notification handler are set.
    Form.LoadRecordSetData();
  }
  // Product ids in the order the pick list gives them.
  QList<qint64> Ids(const QList<TContractProductsPickItem>& AItems) {
    QList<qint64> ids;
    for (const auto& item : AItems) ids << item.ID;
    return ids;
  }
  // Product and amount of each stored product row of the contract, in id order.
  QList<QVariantList> StoredProducts() {
    return Rows("nwm_contracttypedproducts", {"contracttypedproductid", "amount"}, "contractid", Contract);
  }
  qint64 State = 0, OtherState = 0, PrType = 0, OtherPrType = 0, Society = 0;
  qint64 Any = 0, Own = 0, OtherSociety = 0, Linked = 0, Unlinked = 0, Contract = 0;
  std::unique_ptr<TQVRecordSet> ContractRs;
  TQVContractProductsControlForm Form;
  int Notified = 0;
};

TEST_F(ContractProductsData, PickListsFollowProductTypeProviderAndLinks) {
  // Product type 0 with any provider, the contract's own type and provider, and a type linked to the
  // contract's product type are offered; another provider and an unlinked type are not.
  EXPECT_EQ(Ids(Form.ProductItems()), (QList<qint64>{Any, Own, Linked}));
  EXPECT_EQ(Ids(Form.StateItems()), (QList<qint64>{State}));
  ASSERT_TRUE(Form.CanEdit());

  // -1 makes a new row, so Own lands in row 0.
  Form.ChooseProduct(-1, Own);
  // The edit list never offers a product twice, but keeps the edited row's own product.
  EXPECT_EQ(Ids(Form.ProductItems(-1)), (QList<qint64>{Any, Linked}));
  EXPECT_EQ(Ids(Form.ProductItems(0)), (QList<qint64>{Any, Own, Linked}));
  EXPECT_EQ(Ids(Form.ProductItems()), (QList<qint64>{Any, Own, Linked}));
}

// Any brings State as its new state, so the new row gets State, one notification and the modified
// flag.
TEST_F(ContractProductsData, PickingAProductSetsItsNewStateOnlyWhenTheRowHasNone) {
  Form.ChooseProduct(-1, Any);
  EXPECT_EQ(Form.DataSource()->Item(0)->ProductStateID(), State);
  EXPECT_EQ(Notified, 1);
  EXPECT_TRUE(Form.Modified());

  // The row now holds OtherState; switching its product to Own and then setting an empty status
  // leave that state in place.
  Form.DataSource()->SetValue(0, cptStatus, OtherState);
  Form.DataSource()->SetValue(0, cptProduct, Own);
  Form.DataSource()->SetValue(0, cptStatus, QVariant());  // an editor that delivers nothing keeps it
  EXPECT_EQ(Form.DataSource()->Item(0)->ProductStateID(), OtherState);
}

TEST_F(ContractProductsData, SaveWritesDeletesAndSkipsRowsWithoutProduct) {
  Form.ChooseProduct(-1, Any);
  Form.ChooseProduct(-1, Own);
  Form.DataSource()->SetValue(1, cptAmount, 12.5);
  Form.DataSource()->SetValue(1, cptBegin, QDate(2024, 3, 1));
  Form.DataSource()->AppendRecord();  // a new row left without product
  Form.AfterPost();
  ASSERT_TRUE(Form.SaveData());
  EXPECT_FALSE(Form.Modified());
  // Row 2 without a product is not stored; Any's amount was never set and is stored as 0.0.
  EXPECT_EQ(StoredProducts(), (QList<QVariantList>{{Any, 0.0}, {Own, 12.5}}));

  Form.LoadRecordSetData();
  ASSERT_EQ(Form.DataSource()->RowCount(), 2);
  EXPECT_EQ(Form.DataSource()->Value(1, cptBegin).toDate(), QDate(2024, 3, 1));
  EXPECT_TRUE(Form.DataSource()->Value(0, cptEnd).toDate().isNull());  // no date shows empty
  // Id of Any's stored row, compared below with the row made when Any is picked again.
  const qint64 firstID = Rows("nwm_contracttypedproducts", {"id"}, "contractid", Contract).first().first().toLongLong();

  // Deleting a product deletes its row; adding it again makes a new row.
  Form.DeleteRow(0);
  ASSERT_TRUE(Form.SaveData());
  EXPECT_EQ(StoredProducts(), (QList<QVariantList>{{Own, 12.5}}));
  Form.ChooseProduct(-1, Any);
  ASSERT_TRUE(Form.SaveData());
  const auto ids = Rows("nwm_contracttypedproducts", {"id", "contracttypedproductid"}, "contractid", Contract);
  ASSERT_EQ(ids.size(), 2);
  // A different id shows the row was inserted anew rather than restored.
  EXPECT_NE(ids.last().first().toLongLong(), firstID);
}

TEST_F(ContractProductsData, AFailedSaveStoresNothingAndStaysModified) {
  Form.ChooseProduct(-1, Any);
  ASSERT_TRUE(Form.SaveData());
  Form.LoadRecordSetData();
  // The user changes the stored row and adds another while someone else changes the stored row.
  Form.DataSource()->SetValue(0, cptAmount, 5.0);
  Form.ChooseProduct(-1, Own);
  const qint64 stored = Rows("nwm_contracttypedproducts", {"id"}, "contractid", Contract).first().first().toLongLong();
  // Another writer changes the stored row after the form read it.
  Update("nwm_contracttypedproducts", stored, {{"amount", 99.0}});

  // The save throws and keeps nothing: the row still has 99 and Own is not inserted, while the
  // form and both items stay modified and the products record set holds no pending changes for a
  // later save.
  EXPECT_THROW(Form.SaveData(), Exception);
  EXPECT_EQ(StoredProducts(), (QList<QVariantList>{{Any, 99.0}}));
  EXPECT_TRUE(Form.Modified());
  EXPECT_TRUE(Form.DataSource()->Item(0)->Modified());
  EXPECT_TRUE(Form.DataSource()->Item(1)->Modified());
  EXPECT_FALSE(Form.ProductsRecordSet()->HasPendingChanges());
}

// Two rounds. Without a handler for DoContractProductsChanged, the contract's own edit is not
// written ("C-1" stays). With the EventCounter registered, the edit "handled" is written together
// with the products and the event runs once.
TEST_F(ContractProductsData, TheContractIsSavedAndTheEventRunOnlyWhenItsScriptHandlesIt) {
  for (const bool handled : {false, true}) {
    std::unique_ptr<EventCounter> event;
    if (handled) event = std::make_unique<EventCounter>(QStringLiteral("DoContractProductsChanged"));
    ContractRs->Edit();
    ContractRs->SetValue(QStringLiteral("pnumber"), handled ? QStringLiteral("handled") : QStringLiteral("not handled"));
    // Each round picks another product, as the pick list does not offer one the contract already
    // has.
    Form.ChooseProduct(-1, handled ? Own : Any);
    ASSERT_TRUE(Form.SaveData());
    const auto stored = Rows("nwm_products", {"pnumber"}, "id", Contract).first().first().toString();
    EXPECT_EQ(stored, handled ? QStringLiteral("handled") : QStringLiteral("C-1")) << handled;
    if (event) {
      EXPECT_EQ(event->Calls, 1);
    }
    // The unhandled round's contract edit was not written, so it is cancelled before the next
    // round edits again.
    if (!handled) ContractRs->Cancel();
  }
}

TEST_F(ContractProductsData, AContractWithoutIdShowsAndSavesNothing) {
  // The appended contract row has no id yet.
  ContractRs->Append();
  Form.LoadRecordSetData();
  EXPECT_EQ(Form.DataSource()->RowCount(), 0);
  Form.ChooseProduct(-1, Any);
  // With no contract id the save stores nothing and answers false.
  EXPECT_FALSE(Form.SaveData());
  ContractRs->Cancel();
}

TEST_F(ContractProductsData, CancelDropsUnsavedRowsAndReloads) {
  Form.ChooseProduct(-1, Any);
  ASSERT_TRUE(Form.SaveData());
  Form.ChooseProduct(-1, Own);
  // Cancelling with true reloads from the database: the saved Any stays and the unsaved Own is
  // gone.
  Form.CancelChanges(true);
  EXPECT_EQ(Form.DataSource()->RowCount(), 1);
  EXPECT_FALSE(Form.Modified());
}

// --- Coverages ---

class ContractCoverageData : public ContractControlsData {
protected:
  void SetUp() override {
    ContractControlsData::SetUp();
    Product = Insert("nwm_contracttypedproducttypes", {{"descr", "Dental"}});
    Contract = Insert("nwm_products", {{"pnumber", "C-1"}});
    ContractRs = OpenContract(Contract);
    Form.SetContractRecordSet(ContractRs.get());
    // Feeds the form the shown period: PeriodIndex -1 means no period, 0 marks the first period,
    // and the start date comes from Periods.
    Form.ShownPeriodSource = [this](bool& AIsFirst, TDateTime& AStart) {
      if (PeriodIndex < 0) return false;
      AIsFirst = PeriodIndex == 0;
      AStart = Periods.at(PeriodIndex);
      return true;
    };
    // Counts visibility changes of the form's items.
    Form.OnItemVisibilityChanged = [this](QObject*) { ++VisibilityEvents; };
  }
  // Gives a contract a product, which is what its coverage groups are built from.
  void AddProduct(qint64 AContract, qint64 AProduct) {
    Insert("nwm_contracttypedproducts", {{"contractid", AContract}, {"contracttypedproductid", AProduct}});
  }
  // Captions of the visible groups, in the form's order.
  QStringList Captions() {
    QStringList captions;
    for (const auto& group : Form.Groups())
      if (group->Visible()) captions << group->Caption();
    return captions;
  }
  qint64 Product = 0, Contract = 0;
  std::unique_ptr<TQVRecordSet> ContractRs;
  TQVContractProductCoverageControlForm Form;
  // Period starts 1 January, 1 April and 1 July 2024, chosen by PeriodIndex.
  QList<TDateTime> Periods = {EncodeDate(2024, 1, 1), EncodeDate(2024, 4, 1), EncodeDate(2024, 7, 1)};
  int PeriodIndex = -1;
  int VisibilityEvents = 0;
};

TEST_F(ContractCoverageData, InstancesMakeOneGroupEachAndTypesWithoutGroupShareTheirProductsGroup) {
  // groupuitype 0 makes a grid group, which the cast in the second half of this test requires; the
  // descr carries %instno%.
  const qint64 group = Insert("nwm_contracttypedproductcoveragegroup", {{"descr", "Cover %instno%"}, {"groupuitype", 0}});
  // Teeth with instcount 3 gives three instances of its group, numbered 1 to 3 in the captions and
  // 0 to 2 in the names.
  Insert("nwm_contracttypedproductcoveragetypes",
         {{"descr", "Teeth"}, {"contracttypedproductid", Product}, {"contracttypedproductcoveragegroupid", group}, {"instcount", 3}});
  // A and B have no group, so they share one named after their product, "Dental", with one row
  // each.
  Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "A"}, {"contracttypedproductid", Product}, {"instcount", 1}});
  Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "B"}, {"contracttypedproductid", Product}, {"instcount", 1}});
  AddProduct(Contract, Product);
  Form.LoadRecordSetData();

  EXPECT_EQ(Captions(), (QStringList{"Cover 1", "Cover 2", "Cover 3", "Dental"}));
  QStringList names;
  for (const auto& g : Form.Groups()) names << g->Name();
  // Names carry the group id (0 for the product's group), the instance counted from 0, and the
  // caption with its space replaced by an underscore.
  EXPECT_EQ(names, (QStringList{QStringLiteral("CONTPRODCVR_GRP_%1_0_0_Cover_1").arg(group),
                                QStringLiteral("CONTPRODCVR_GRP_%1_0_1_Cover_2").arg(group),
                                QStringLiteral("CONTPRODCVR_GRP_%1_0_2_Cover_3").arg(group), "CONTPRODCVR_GRP_0_0_0_Dental"}));
  EXPECT_EQ(Form.Groups().back()->DataSource()->RowCount(), 2);
  EXPECT_TRUE(Form.HasVisibleItems());
  // One visibility change, from nothing shown to groups shown.
  EXPECT_EQ(VisibilityEvents, 1);

  // The grid's first column is the coverage type, even when the layout names other fields only.
  Update("nwm_contracttypedproductcoveragegroup", group, {{"visiblefields", R"([{"fieldname": "coverageamount"}])"}});
  // A new form is loaded after the layout change.
  TQVContractProductCoverageControlForm fresh;
  fresh.SetContractRecordSet(ContractRs.get());
  fresh.LoadRecordSetData();
  auto* grid = qobject_cast<TContractCoverageGridGroupBox*>(fresh.Groups().front().get());
  ASSERT_NE(grid, nullptr);
  // Two columns: the caption column is put first, then the one named field.
  ASSERT_EQ(grid->Columns().size(), 2);
  EXPECT_EQ(grid->Columns()[0].Tag, cctCaption);
  EXPECT_EQ(grid->Columns()[1].Name, "Col_coverageamount");
}

TEST_F(ContractCoverageData, AContractWithoutProductsHidesTheGroupsAndTellsIt) {
  Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "A"}, {"contracttypedproductid", Product}, {"instcount", 1}});
  AddProduct(Contract, Product);
  Form.LoadRecordSetData();
  ASSERT_TRUE(Form.HasVisibleItems());
  const qint64 empty = Insert("nwm_products", {{"pnumber", "C-2"}});
  auto other = OpenContract(empty);
  // Rebinding to a contract without products and reloading hides every group and fires a second
  // visibility change.
  Form.SetContractRecordSet(other.get());
  Form.LoadRecordSetData();
  EXPECT_FALSE(Form.HasVisibleItems());
  EXPECT_EQ(VisibilityEvents, 2);
  EXPECT_TRUE(Captions().isEmpty());
}

TEST_F(ContractCoverageData, TheRowShownFollowsThePeriodAndAnEditInALaterPeriodCopiesIt) {
  const qint64 type = Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "A"}, {"contracttypedproductid", Product}, {"instcount", 1}});
  AddProduct(Contract, Product);
  // Both coverage rows belong to type A, instance 0; the first has no perioddate, and the April
  // row has one plus a deductible.
  const QVariantMap common{{"contractid", Contract}, {"contracttypedproductcoveragetypeid", type}, {"instanceno", 0}};
  QVariantMap first = common;
  first.insert("coverageamount", 100.0);
  first.insert("coveragecaption", "basic");
  first.insert("contracttypedproductcoveragestate", 2);
  Insert("nwm_contracttypedproductscoverage", first);
  QVariantMap april = common;
  april.insert("perioddate", EncodeDate(2024, 4, 1));
  april.insert("coverageamount", 200.0);
  april.insert("coveragecaption", "more");
  april.insert("contracttypedproductcoveragestate", 3);
  april.insert("deductibleamount", 50.0);
  Insert("nwm_contracttypedproductscoverage", april);
  PeriodIndex = 0;
  Form.LoadRecordSetData();
  TCoverageListDataSource* source = Form.Groups().front()->DataSource();
  const int amount = Form.CoverageData()->IndexOfField("coverageamount");

  // Period 0 (1 January, first) shows the undated 100, 1 April shows the April row's 200, and 1
  // July still shows 200 as the latest row not after it.
  const QList<double> expected = {100.0, 200.0, 200.0};
  for (int p = 0; p < 3; ++p) {
    PeriodIndex = p;
    Form.ViewPeriodChanged();
    EXPECT_EQ(source->Value(0, amount).toDouble(), expected[p]) << "period " << p;
  }
  // The caption column joins the shown row's coveragecaption with the type's description in
  // parentheses.
  EXPECT_EQ(source->Value(0, cctCaption).toString(), "more (A)");

  // Editing in the third period makes a copy dated 1 July with every field but the key.
  source->SetValue(0, amount, 300.0);
  // The loop left 1 July shown, so the edit goes to a copy.
  EXPECT_TRUE(Form.Modified());
  Form.SaveData();
  const auto rows = Rows("nwm_contracttypedproductscoverage",
                         {"perioddate", "coverageamount", "coveragecaption", "contracttypedproductcoveragestate", "deductibleamount"},
                         "contractid", Contract);
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[2], (QVariantList{EncodeDate(2024, 7, 1), 300.0, "more", 3, 50.0}));
  // The April row keeps 200; only the copy takes the edit.
  EXPECT_EQ(rows[1][1].toDouble(), 200.0);
}

TEST_F(ContractCoverageData, SelectingARowByPeriodDate) {
  const qint64 type = Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "A"}, {"contracttypedproductid", Product}, {"instcount", 1}});
  AddProduct(Contract, Product);
  // Inserted in this order, these get record numbers 0 and 1 (1 April), 2 (no date), 3 and 4 (1
  // June).
  const QList<QVariant> dates = {EncodeDate(2024, 4, 1), EncodeDate(2024, 4, 1), QVariant(), EncodeDate(2024, 6, 1),
                                 EncodeDate(2024, 6, 1)};
  for (const QVariant& d : dates)
    Insert("nwm_contracttypedproductscoverage",
           {{"contractid", Contract}, {"contracttypedproductcoveragetypeid", type}, {"perioddate", d}});
  Form.LoadRecordSetData();
  // Each case passes a list of record numbers and a date; an empty list gives -1.
  struct Case { QList<int> Rows; TDateTime Date; int Expected; };
  const Case cases[] = {
      {{}, EncodeDate(2024, 5, 1), -1},
      {{3}, EncodeDate(2020, 1, 1), 3},                      // one row is always shown
      {{0, 1, 3}, EncodeDate(2024, 5, 1), 1},                // the later of equal dates not after it
      {{0, 1, 3, 4}, EncodeDate(2024, 6, 1), 4},             // the same day counts as not after it
      {{3, 4, 0, 1}, EncodeDate(2024, 1, 1), 0},             // all after it: the earliest, the first of a tie
      {{0, 2, 3}, EncodeDate(2024, 1, 1), 2},                // no date is before every date
      {{0, 2, 3}, MinDateTime, 2},
  };
  // Failing cases are told apart by the size of their list.
  for (const Case& c : cases) EXPECT_EQ(Form.SelectPeriodRecNo(c.Rows, c.Date), c.Expected) << c.Rows.size();
}

TEST_F(ContractCoverageData, AListGroupGivesACoverageWithoutRowARowOfTheShownPeriod) {
  // groupuitype 1 makes a list group, which the cast below requires.
  const qint64 group = Insert("nwm_contracttypedproductcoveragegroup", {{"descr", "List"}, {"groupuitype", 1}});
  // visiblefields holds one object and a bare 3; only the object yields an edit, and its caption
  // template fills to "A sum".
  const qint64 type = Insert("nwm_contracttypedproductcoveragetypes",
                             {{"descr", "A"}, {"contracttypedproductid", Product}, {"contracttypedproductcoveragegroupid", group},
                              {"instcount", 1}, {"visiblefields", R"([{"fieldname": "coverageamount", "caption": "%coveragecaption% sum", "align": "left"}, 3])"}});
  AddProduct(Contract, Product);
  // Period 1 is shown, so the row made for the coverage that has no stored row is dated 1 April.
  PeriodIndex = 1;
  Form.LoadRecordSetData();
  auto* list = qobject_cast<TContractCoverageListGroupBox*>(Form.Groups().front().get());
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(list->Items().size(), 1u);
  auto* item = static_cast<TContractCoverageListItem*>(list->Items().front().get());
  ASSERT_EQ(item->Edits().size(), 1);
  EXPECT_EQ(item->Edits()[0].Caption, "A sum");
  EXPECT_EQ(item->Edits()[0].Align, TCoverageEditSpec::alLeft);
  // The item points at record 0, the only coverage record, made by the load for type A.
  ASSERT_EQ(item->DataRecNo(), 0);
  EXPECT_EQ(Form.CoverageData()->Value(0, "contracttypedproductcoveragetypeid").toLongLong(), type);
  EXPECT_EQ(Form.CoverageData()->AsDateTime("perioddate"), EncodeDate(2024, 4, 1));
  EXPECT_FALSE(Form.Modified());  // made by the load: saved with the user's first change
}

TEST_F(ContractCoverageData, SavingRunsTheContractEventAndAFailedSaveStoresNothing) {
  EventCounter event(QStringLiteral("DoContractProductCoverageChanged"));
  // instcount 2 gives two instances; the stored row, with no instanceno given, is instance 0, as
  // the saved rows below show.
  const qint64 type = Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "A"}, {"contracttypedproductid", Product}, {"instcount", 2}});
  AddProduct(Contract, Product);
  const qint64 stored = Insert("nwm_contracttypedproductscoverage",
                               {{"contractid", Contract}, {"contracttypedproductcoveragetypeid", type}, {"coverageamount", 1.0}});
  PeriodIndex = 0;  // the first period shows the row without date
  Form.LoadRecordSetData();
  // Saving with nothing changed does not run the event.
  Form.SaveData();
  EXPECT_EQ(event.Calls, 0);  // nothing changed

  const int amount = Form.CoverageData()->IndexOfField("coverageamount");
  // Instance 0 has the stored row, instance 1 gets a new one.
  Form.Groups()[0]->DataSource()->SetValue(0, amount, 2.0);
  Form.Groups()[1]->DataSource()->SetValue(0, amount, 3.0);
  // Another writer sets the stored row to 9 before the save.
  Update("nwm_contracttypedproductscoverage", stored, {{"coverageamount", 9.0}});
  // The save throws and stores nothing: the row keeps 9, instance 1 gets no row, and the event
  // does not run.
  EXPECT_THROW(Form.SaveData(), Exception);
  EXPECT_EQ(Rows("nwm_contracttypedproductscoverage", {"coverageamount"}, "contractid", Contract), (QList<QVariantList>{{9.0}}));
  EXPECT_TRUE(Form.Modified());
  EXPECT_EQ(event.Calls, 0);

  // Reloads, so instance 0 shows the other writer's 9 and only instance 1 is changed again.
  Form.CancelChanges(true);
  Form.Groups()[1]->DataSource()->SetValue(0, amount, 3.0);
  Form.SaveData();
  EXPECT_EQ(Rows("nwm_contracttypedproductscoverage", {"coverageamount", "instanceno"}, "contractid", Contract),
            (QList<QVariantList>{{9.0, 0}, {3.0, 1}}));
  // The successful save runs the event once.
  EXPECT_EQ(event.Calls, 1);
}

TEST_F(ContractCoverageData, ASaveUndoneByTheContractsTransactionIsMadeAgain) {
  Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "A"}, {"contracttypedproductid", Product}, {"instcount", 1}});
  AddProduct(Contract, Product);
  Form.LoadRecordSetData();
  Form.Groups()[0]->DataSource()->SetValue(0, Form.CoverageData()->IndexOfField("coverageamount"), 5.0);
  {
    // The outer transaction stands for the contract's save, with the form's save running inside
    // it.
    TScopedTransaction contractSave(db());
    Form.SaveData();
    EXPECT_FALSE(Form.Modified());
  }  // the contract's write failed: everything rolls back
  // After the rollback the form is modified again and the table has no row, so the second save
  // stores the 5.
  EXPECT_TRUE(Form.Modified());
  EXPECT_TRUE(Rows("nwm_contracttypedproductscoverage", {"coverageamount"}, "contractid", Contract).isEmpty());
  Form.SaveData();
  EXPECT_EQ(Rows("nwm_contracttypedproductscoverage", {"coverageamount"}, "contractid", Contract), (QList<QVariantList>{{5.0}}));
}

TEST_F(ContractCoverageData, AClearedControlSavesNothingToThePreviousContract) {
  Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "A"}, {"contracttypedproductid", Product}, {"instcount", 1}});
  AddProduct(Contract, Product);
  Form.LoadRecordSetData();
  ASSERT_EQ(Form.Groups().size(), 1u);
  // An unsaved change made before clearing.
  Form.Groups()[0]->DataSource()->SetValue(0, Form.CoverageData()->IndexOfField("coverageamount"), 5.0);
  Form.ClearData();
  EXPECT_FALSE(Form.HasVisibleItems());
  EXPECT_EQ(Form.Groups()[0]->DataSource()->RowCount(), 0);
  // Clearing points the coverage record set's first filter at -1.
  EXPECT_EQ(Form.CoverageRecordSet()->Filters()[0].Value.toLongLong(), -1);
  // Saving after clearing writes nothing to the contract the change was made for.
  Form.SaveData();
  EXPECT_TRUE(Rows("nwm_contracttypedproductscoverage", {"coverageamount"}, "contractid", Contract).isEmpty());
}

TEST_F(ContractCoverageData, DeletingACoverageRowMovesTheOtherRowNumbersDown) {
  const qint64 a = Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "A"}, {"contracttypedproductid", Product}, {"instcount", 1}});
  const qint64 b = Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "B"}, {"contracttypedproductid", Product}, {"instcount", 1}});
  AddProduct(Contract, Product);
  // Type A gets 1.0 undated and 2.0 dated 1 April, type B gets 3.0 undated: records 0, 1 and 2 in
  // that order.
  for (const auto& [type, amount] : {std::pair{a, 1.0}, {a, 2.0}, {b, 3.0}})
    Insert("nwm_contracttypedproductscoverage",
           {{"contractid", Contract}, {"contracttypedproductcoveragetypeid", type}, {"coverageamount", amount},
            {"perioddate", amount == 2.0 ? QVariant(EncodeDate(2024, 4, 1)) : QVariant()}});
  // Showing 1 April puts A's April row (record 1) in row 0 and B's row (record 2) in row 1.
  PeriodIndex = 1;
  Form.LoadRecordSetData();
  TCoverageListDataSource* source = Form.Groups()[0]->DataSource();
  const int amount = Form.CoverageData()->IndexOfField("coverageamount");
  source->DeleteCoverage(0);  // A's April row
  // With record 1 gone, row 0 falls back to A's undated 1.0, and B's record number moves from 2 to
  // 1.
  EXPECT_EQ(source->Value(0, amount).toDouble(), 1.0);
  EXPECT_EQ(source->Value(1, amount).toDouble(), 3.0);
  EXPECT_EQ(source->Item(1)->RecList, (QList<int>{1}));
  Form.SaveData();
  // The save removes the April row from the table.
  EXPECT_EQ(Rows("nwm_contracttypedproductscoverage", {"coverageamount"}, "contractid", Contract), (QList<QVariantList>{{1.0}, {3.0}}));
}

}  // namespace

// --- The controls on a contract record set ---

namespace controls {

// Fixture binding one products control and one coverage control to the same contract record set.
// First has the Dental product and so a Teeth group; Other has no product; Eyes, with its Glasses
// coverage type, is there to be picked. Each form's Changed signal counts as one load.
class ContractControls : public ContractControlsData {
protected:
  void SetUp() override {
    ContractControlsData::SetUp();
    Product = Insert("nwm_contracttypedproducttypes", {{"descr", "Dental"}});
    Second = Insert("nwm_contracttypedproducttypes", {{"descr", "Eyes"}});
    Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "Teeth"}, {"contracttypedproductid", Product}, {"instcount", 1}});
    Insert("nwm_contracttypedproductcoveragetypes", {{"descr", "Glasses"}, {"contracttypedproductid", Second}, {"instcount", 1}});
    First = Insert("nwm_products", {{"pnumber", "C-1"}});
    Other = Insert("nwm_products", {{"pnumber", "C-2"}});
    Insert("nwm_contracttypedproducts", {{"contractid", First}, {"contracttypedproductid", Product}});
    ContractRs = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_products"));
    ContractRs->AddOrder(QStringLiteral("id"));
    ContractRs->SetOptions(TQVCustomRecordSet::rsoTrackChanges);
    Products.SetContractRecordSet(ContractRs.get());
    Coverage.SetContractRecordSet(ContractRs.get());
    QObject::connect(Products.UIForm(), &TQVContractProductsControlForm::Changed, [this] { ++ProductLoads; });
    QObject::connect(Coverage.UIForm(), &TQVContractProductCoverageControlForm::Changed, [this] { ++CoverageLoads; });
  }
  qint64 Product = 0, Second = 0, First = 0, Other = 0;
  std::unique_ptr<TQVRecordSet> ContractRs;
  TQVContractProductsControl Products;
  TQVContractProductCoverageControl Coverage;
  int ProductLoads = 0, CoverageLoads = 0;
};

TEST_F(ContractControls, NotificationsOfTheRecordSetLoadAndSave) {
  ContractRs->Open();  // told 1: both load the first contract
  EXPECT_EQ(Products.UIForm()->DataSource()->RowCount(), 1);
  EXPECT_TRUE(Coverage.HasVisibleItems());
  ContractRs->SetRecNo(1);  // told 1 with the other row
  EXPECT_EQ(Products.UIForm()->DataSource()->RowCount(), 0);
  EXPECT_FALSE(Coverage.HasVisibleItems());
  ContractRs->SetRecNo(0);

  // Each case sends one notification straight to both controls through IQVRecordSetControl and
  // says whether it must reload them.
  struct Case { const char* Name; std::function<void(IQVRecordSetControl&)> Send; bool Reloads; };
  const Case cases[] = {
      {"opened", [](IQVRecordSetControl& c) { c.NotifyRecordSet(rsnOpened); }, true},
      {"refreshed", [](IQVRecordSetControl& c) { c.NotifyRecordSet(rsnRefreshed); }, true},
      {"closed", [](IQVRecordSetControl& c) { c.NotifyRecordSet(rsnClosed); }, false},
      {"active row", [](IQVRecordSetControl& c) { c.NotifyRecord(rnActiveChanged, 0); }, true},
      {"active row written", [](IQVRecordSetControl& c) { c.NotifyRecord(rnRowUpdated, 0); }, true},
      {"another row written", [](IQVRecordSetControl& c) { c.NotifyRecord(rnRowUpdated, 1); }, false},
      {"field changed", [](IQVRecordSetControl& c) { c.NotifyFieldChanged(0, 1); }, false},
  };
  // A reload shows as a rise in the counter since the case was sent.
  for (const Case& c : cases) {
    const int products = ProductLoads, coverage = CoverageLoads;
    c.Send(Products);
    c.Send(Coverage);
    EXPECT_EQ(ProductLoads > products, c.Reloads) << c.Name;
    EXPECT_EQ(CoverageLoads > coverage, c.Reloads) << c.Name;
  }

  // Writing the contract saves the products first (told 0 or 8).
  Products.UIForm()->ChooseProduct(-1, Second);
  ContractRs->Edit();
  ContractRs->SetValue(QStringLiteral("pnumber"), QStringLiteral("C-1a"));
  ContractRs->Post();
  ContractRs->SaveData();
  // Both products are stored once the record set's SaveData has run.
  EXPECT_EQ(Rows("nwm_contracttypedproducts", {"contracttypedproductid"}, "contractid", First),
            (QList<QVariantList>{{Product}, {Second}}));
}

TEST_F(ContractControls, ANewContractIsSavedByTheReloadOnlyWithAutoSave) {
  ContractRs->Open();
  for (const bool autoSave : {false, true}) {
    Products.SetAutoSaveContract(autoSave);
    Coverage.SetAutoSaveContract(autoSave);
    // A new contract row, appended and posted, has no database id until something saves it.
    ContractRs->Append();
    ContractRs->SetValue(QStringLiteral("pnumber"), autoSave ? QStringLiteral("new-on") : QStringLiteral("new-off"));
    ContractRs->Post();
    const int recNo = ContractRs->RecNo();
    // Reloading both controls for the new row saves the contract only when auto-save is on.
    Products.Reload(recNo);
    Coverage.Reload(recNo);
    // 0 stands for no id.
    const qint64 id = VarToInt64Def(ContractRs->Value(recNo, QStringLiteral("id")), 0);
    EXPECT_EQ(id > 0, autoSave) << autoSave;
    // Loaded for the new contract only when it was saved.
    EXPECT_EQ(VarToInt64Def(Products.UIForm()->ProductsRecordSet()->Filters()[0].Value, 0) == id, autoSave) << autoSave;
    EXPECT_EQ(VarToInt64Def(Coverage.UIForm()->CoverageRecordSet()->Filters()[0].Value, 0) == id, autoSave) << autoSave;
    // The unsaved row is dropped before the next round.
    if (!autoSave) ContractRs->CancelChanges();
  }
}

TEST_F(ContractControls, UnbindingAndAFreedRecordSetStopTheNotifications) {
  ContractRs->Open();
  // Unbinding resets the row to -1 and unregisters the control, so a later Refresh does not reload
  // it.
  Products.SetContractRecordSet(nullptr);
  EXPECT_EQ(Products.ContractRecNo(), -1);
  EXPECT_FALSE(ContractRs->IsControlRegistered(&Products));
  const int loads = ProductLoads;
  ContractRs->Refresh();
  EXPECT_EQ(ProductLoads, loads);
  // Freeing the record set unbinds the coverage control that was still bound to it.
  ContractRs.reset();
  EXPECT_EQ(Coverage.ContractRecordSet(), nullptr);
  EXPECT_EQ(Coverage.ContractRecNo(), -1);
}

TEST_F(ContractControls, DesignerInformation) {
  ContractRs->Open();
  QStringList own;
  // Pointers travel as qint64 in a QVariant: the address of own goes in with code 4, and the
  // record set's address is the products control's answer for code 0.
  const QVariant list = qint64(reinterpret_cast<quintptr>(&own));
  const QVariant rs = qint64(reinterpret_cast<quintptr>(ContractRs.get()));
  struct Case { quint8 Code; QVariant Param; QVariant Products; QVariant Coverage; };
  const Case cases[] = {
      {0, {}, rs, QVariant()},
      {1, QStringLiteral("paymentmodid"), false, QVariant()},
      {2, {}, false, false},
      {3, {}, false, false},
      {4, list, QVariant(), QVariant()},
      {5, {}, QVariant(), QVariant()},
  };
  // Each code is asked of both controls with the same parameter.
  for (const Case& c : cases) {
    EXPECT_EQ(Products.GetInfo(c.Code, c.Param), c.Products) << int(c.Code);
    EXPECT_EQ(Coverage.GetInfo(c.Code, c.Param), c.Coverage) << int(c.Code);
  }
  // Neither control adds to the list passed with code 4.
  EXPECT_TRUE(own.isEmpty());
}

TEST_F(ContractControls, AProductChangeMakesTheCoverageControlSaveItselfThenTheProductsAndReload) {
  ContractRs->Open();
  ASSERT_EQ(Coverage.UIForm()->Groups().size(), 1u);
  // A coverage entered, not saved yet, then a second product picked.
  Coverage.UIForm()->Groups()[0]->DataSource()->SetValue(0, Coverage.UIForm()->CoverageData()->IndexOfField("coverageamount"), 7.0);
  Products.UIForm()->ChooseProduct(-1, Second);

  // Picking the second product stored the pending coverage and both products, and the coverage
  // form rebuilt with one group per product.
  EXPECT_EQ(Rows("nwm_contracttypedproductscoverage", {"coverageamount"}, "contractid", First), (QList<QVariantList>{{7.0}}));
  EXPECT_EQ(Rows("nwm_contracttypedproducts", {"contracttypedproductid"}, "contractid", First), (QList<QVariantList>{{Product}, {Second}}));
  QStringList captions;
  for (const auto& group : Coverage.UIForm()->Groups())
    if (group->Visible()) captions << group->Caption();
  EXPECT_EQ(captions, (QStringList{"Dental", "Eyes"}));
  // The products were saved by the pick, so the form is no longer modified.
  EXPECT_FALSE(Products.UIForm()->Modified());
}

}  // namespace controls

namespace controls {

TEST_F(ContractControls, AContractKeptInMemoryKeepsItsProductsAndCoveragesInItsRow) {
  TQVRecordSet memory(db(), QStringLiteral("nwm_products"));
  // rsoMemoryTable keeps the contract rows in memory only, so the appended row gets no database
  // id.
  memory.SetOptions(rsoMemoryTable);
  memory.Open();
  Products.SetContractRecordSet(&memory);
  Coverage.SetContractRecordSet(&memory);
  memory.Append();
  memory.SetValue(QStringLiteral("pnumber"), QStringLiteral("in memory"));
  memory.Post();
  Products.ReloadActiveRecord();  // no database id, but shown: nothing is saved first
  EXPECT_LE(TQVContractControlBase::RecordDBID(&memory, 0), 0);
  Products.UIForm()->ChooseProduct(-1, Product);
  Products.SaveData();
  // Saving put the product into the detail record set of the in-memory row 0, with contractid -1,
  // rather than into the table.
  TQVCustomRecordSet* rows = memory.DetailRecordSet(0, QStringLiteral("nwm_contracttypedproducts"));
  ASSERT_NE(rows, nullptr);
  ASSERT_EQ(rows->RecordCount(), 1);
  EXPECT_EQ(rows->Value(0, QStringLiteral("contracttypedproductid")).toLongLong(), Product);
  EXPECT_EQ(rows->Value(0, QStringLiteral("contractid")).toLongLong(), -1);
  EXPECT_TRUE(Rows("nwm_contracttypedproducts", {"id"}, "contracttypedproductid", Product).size() == 1);  // only C-1's

  // The coverage control builds from the row's products; saving its rows is refused and keeps them.
  Coverage.UIForm()->LoadRecordSetData();
  ASSERT_TRUE(Coverage.HasVisibleItems());
  Coverage.UIForm()->Groups()[0]->DataSource()->SetValue(0, Coverage.UIForm()->CoverageData()->IndexOfField("coverageamount"), 4.0);
  // Saving coverage rows for a contract without a database id throws, and the form stays modified.
  EXPECT_THROW(Coverage.SaveData(), Exception);
  EXPECT_TRUE(Coverage.UIForm()->Modified());
  // Both controls are unbound before the local record set goes out of scope, since the controls
  // live on in the fixture.
  Products.SetContractRecordSet(nullptr);
  Coverage.SetContractRecordSet(nullptr);
}

}  // namespace controls
