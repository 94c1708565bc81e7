// Look-ups of contracts and claims run as real queries: the filters the calculation data module adds
// for a base row, the rows they leave; address list sources with the contact-persons entry; contract
// placeholders of notifications; the product-type look-ups, also from a worker thread.
#include "NWMCalculationsFixture.h"

#include "host/framework/QVLookupDataHandlerClient.h"
#include "host/framework/QVPopupMenu.h"
#include "host/framework/SettingsStore.h"
#include "host/modules/AdrivoPlugin.h"

#include <optional>
#include <thread>

namespace {

// Keys of the look-up handler's filter sets. Each test passes one as AIdentifier so that
// SetLookupFilters adds the filters of that entry to the query.
const QString CustomerItem = QStringLiteral("{BB64D969-8A0F-4E46-BF5F-97881630AC9F}");
const QString SocietyItem = QStringLiteral("{E3BE35DA-0B42-49BD-BA3D-CD29ED325E60}");
const QString ContractsOfCustomerItem = QStringLiteral("{B759B6F4-BB23-4E61-88D5-CE63C0C50B83}");
const QString CustomerOfContractItem = QStringLiteral("{7427432E-EFB3-4680-9D65-FED78D5E07E2}");
const QString ContractsOfClaimCustomerItem = QStringLiteral("{25FD70B7-9FB3-49F2-9E3E-B6C5F2F85EA1}");
const QString ContractsOfClaimItem = QStringLiteral("{438634A0-DC71-4648-94E5-757DFB0A0D4F}");

class NWMLookupsTest : public NWMCalculationsFixture {
protected:
  // The rows here are the data every expectation below counts on. Anna and Bert are customers, and
  // Bert is also VIP. Paul has no assignment and is Anna's contact person. Alpha and Beta
  // Insurance are providers. Olga owns contracts but has no assignment.
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    // The ADDRESSES section stores the descriptions "Customer" and "Provider" under two keys. The
    // default customer look-up returns Anna and Bert, and the society look-up returns Alpha and
    // Beta Insurance, which are the holders of those descriptions.
    HostGlobalSettingsRef().WriteString(QStringLiteral("ADDRESSES"), QStringLiteral("{BB62A26E-0273-4C0A-95D1-7B4190863A50}"),
                                        QStringLiteral("Customer"));
    HostGlobalSettingsRef().WriteString(QStringLiteral("ADDRESSES"), QStringLiteral("{C07CDFE3-AFD6-4DBE-9A43-783A14394AFA}"),
                                        QStringLiteral("Provider"));
    const qint64 customers = Insert("adr_assignments", {{"descr", "Customer"}});
    const qint64 providers = Insert("adr_assignments", {{"descr", "Provider"}});
    // Vip is kept as a field because Car's cust_assignmentid points at it. That narrows the
    // customer look-up for Car contracts to Bert alone.
    Vip = Insert("adr_assignments", {{"descr", "VIP"}});
    C1 = Address("Anna", {customers});
    C2 = Address("Bert", {customers, Vip});
    P1 = Address("Paul", {});
    S1 = Address("Alpha Insurance", {providers});
    S2 = Address("Beta Insurance", {providers});
    O1 = Address("Olga", {});
    // This link makes Paul show up next to Anna in the insured-persons look-up and in the address
    // lists built with the ALLCP option.
    Insert("adrivo_contactpersons", {{"addressid", P1}, {"parentaddressid", C1}});
    // Life has group 7 and cust_assignmentid 0, so its customer look-up falls back to the default.
    // Car names VIP and gets no group, so GetProductTypeGroupID is only checked for Life.
    Life = Insert("nwm_producttypes", {{"descr", "Life"}, {"globalrecuid", "{L}"}, {"producttypegroupid", 7}, {"cust_assignmentid", 0}});
    Car = Insert("nwm_producttypes", {{"descr", "Car"}, {"globalrecuid", "{C}"}, {"cust_assignmentid", Vip}});
    // K1 is Anna's Life contract with owner Olga, society Alpha and insured Paul. K2 is Bert's Car
    // contract with society Beta. K3 is Bert's Life contract with no owner.
    K1 = Insert("nwm_products", {{"pnumber", "K-1"}, {"prtypeid", Life}, {"customerid", C1}, {"ownerid", O1}, {"societyid", S1},
                                 {"insuredaddressid", P1}});
    K2 = Insert("nwm_products", {{"pnumber", "K-2"}, {"prtypeid", Car}, {"customerid", C2}, {"ownerid", O1}, {"societyid", S2}});
    K3 = Insert("nwm_products", {{"pnumber", "K-3"}, {"prtypeid", Life}, {"customerid", C2}, {"societyid", S2}});
    // The claim is Anna's and has K1 as its own contract. K2 is linked to it through
    // nwm_claimcontracts, so the claim's contracts come to K-1 and K-2.
    Claim = Insert("nwm_claims", {{"title", "Hail"}, {"customerid", C1}, {"contractid", K1}});
    Insert("nwm_claimcontracts", {{"claimid", Claim}, {"contractid", K2}});
  }

  // Inserts an address and one adr_addressassignments row per id, then returns the new address id.
  // An empty list leaves the address without any assignment, as for Paul and Olga.
  qint64 Address(const QString& AName, const QList<qint64>& AAssignments) {
    const qint64 id = Insert("adresses", {{"name", AName}});
    for (qint64 assignment : AAssignments)
      Insert("adr_addressassignments", {{"addressid", id}, {"assignmentid", assignment}});
    return id;
  }

  // The rows of ATable that the handler's filters for the base row leave, as names.
  QStringList Lookup(const QString& AIdentifier, const QString& ATable, const TQVLookupBase* ABase, bool* AResult = nullptr,
                     const QString& ADisplay = QStringLiteral("id")) {
    // Ordering by id keeps the returned list in insertion order, so a case can compare whole
    // lists. The return value of SetLookupFilters must be true for every identifier used here.
    // AResult reports separately, and is false when the base's product type has no row.
    TQVRecordSet rows(db(), ATable);
    rows.AddOrder(QStringLiteral("id"));
    EXPECT_TRUE(TQVLookupDataHandlerClient::SetLookupFilters(AIdentifier, ABase, rows.Filters(), AResult)) << AIdentifier.toStdString();
    rows.Open();
    QStringList names;
    for (rows.First(); !rows.Eof(); rows.Next())
      names.append(rows.AsString(ADisplay));
    return names;
  }
  QStringList Addresses(const QString& AIdentifier, const TQVLookupBase* ABase, bool* AResult = nullptr) {
    return Lookup(AIdentifier, QStringLiteral("adresses"), ABase, AResult, QStringLiteral("name"));
  }
  QStringList Contracts(const QString& AIdentifier, const TQVLookupBase* ABase) {
    return Lookup(AIdentifier, QStringLiteral("nwm_products"), ABase, nullptr, QStringLiteral("pnumber"));
  }
  // Only the columns the handler reads are set in ARecord. AField is used only where a look-up
  // depends on the field being edited.
  static TQVLookupBase Base(const QString& ATable, const QVariantMap& ARecord, const QString& AField = {}) {
    return {ATable, ARecord, AField};
  }

  // Ids of the rows SetUp inserts. They are zero until SetUp has run.
  qint64 Vip = 0, C1 = 0, C2 = 0, P1 = 0, S1 = 0, S2 = 0, O1 = 0, Life = 0, Car = 0, K1 = 0, K2 = 0, K3 = 0, Claim = 0;
};

TEST_F(NWMLookupsTest, AddressLookupsFollowTheProductTypesAssignmentOrTheirDefault) {
  struct TCase {
    const char* Name;
    QString Item;
    std::optional<TQVLookupBase> Base;
    QStringList Rows;
    bool Result;
  };
  // The whole adresses table in id order, which is what the query returns when the handler adds no
  // filter.
  const QStringList everyone{"Anna", "Bert", "Paul", "Alpha Insurance", "Beta Insurance", "Olga"};
  // A claim base with prtypeid Car still gets the default customers, so only a base from
  // nwm_products takes the product type's assignment. The id Car + 100 has no row, so no filter is
  // added and the result is false.
  const TCase cases[] = {
      {"contract of a type without assignment: the customers", CustomerItem, Base("nwm_products", {{"prtypeid", Life}}), {"Anna", "Bert"}, true},
      {"contract of a type with assignment 'VIP': that assignment alone", CustomerItem, Base("nwm_products", {{"prtypeid", Car}}), {"Bert"}, true},
      {"a claim gets the default", CustomerItem, Base("nwm_claims", {{"prtypeid", Car}}), {"Anna", "Bert"}, true},
      {"no base record gets the default", CustomerItem, std::nullopt, {"Anna", "Bert"}, true},
      {"a product type without a row adds nothing", CustomerItem, Base("nwm_products", {{"prtypeid", Car + 100}}), everyone, false},
      {"societies by their address type", SocietyItem, Base("nwm_products", {{"prtypeid", Life}}), {"Alpha Insurance", "Beta Insurance"}, true},
  };
  for (const TCase& c : cases) {
    bool result = false;
    // A case without a Base passes nullptr, which is how a look-up with no base record is checked.
    EXPECT_EQ(Addresses(c.Item, c.Base ? &*c.Base : nullptr, &result), c.Rows) << c.Name;
    EXPECT_EQ(result, c.Result) << c.Name;
  }
}

TEST_F(NWMLookupsTest, ContractAndClaimLookupsTakeOnlyTheBaseValuesThatAreSet) {
  // With customer C2 and type Life, only K-3 is both Bert's and a Life contract.
  const TQVLookupBase customerAndType = Base("nwm_claims", {{"customerid", C2}, {"prtypeid", Life}});
  EXPECT_EQ(Contracts(ContractsOfCustomerItem, &customerAndType), QStringList{"K-3"});
  // A customerid of 0 drops the customer filter, which leaves both Life contracts: K-1 and K-3.
  const TQVLookupBase typeOnly = Base("nwm_claims", {{"customerid", 0}, {"prtypeid", Life}});
  EXPECT_EQ(Contracts(ContractsOfCustomerItem, &typeOnly), (QStringList{"K-1", "K-3"}));
  const TQVLookupBase contract = Base("nwm_contractinvoices", {{"contractid", K2}});
  EXPECT_EQ(Addresses(CustomerOfContractItem, &contract), QStringList{"Bert"});
  // The claim's customer is Anna, and together with Life this leaves K-1 alone.
  const TQVLookupBase claimAndType = Base("nwm_contractdetails", {{"claimid", Claim}, {"prtypeid", Life}});
  EXPECT_EQ(Contracts(ContractsOfClaimCustomerItem, &claimAndType), QStringList{"K-1"});
  const TQVLookupBase claim = Base("nwm_claimpayments", {{"claimid", Claim}});
  EXPECT_EQ(Contracts(ContractsOfClaimItem, &claim), (QStringList{"K-1", "K-2"})) << "linked contracts or the claim's own";
  // A claimid of 0 adds no filter, so every contract is returned.
  const TQVLookupBase noClaim = Base("nwm_claimpayments", {{"claimid", 0}});
  EXPECT_EQ(Contracts(ContractsOfClaimItem, &noClaim), (QStringList{"K-1", "K-2", "K-3"}));

  // The answers for ptypeid and PTYPEID differ, so the field name is matched with its case.
  for (const auto& [field, required] : {std::pair{"ptypeid", false}, {"customerid", true}, {"PTYPEID", true}})
    EXPECT_EQ(FDm->QVLookupDataHandlerClientGetFieldIsRequired(0, QLatin1String(field)), required) << field;
}

TEST_F(NWMLookupsTest, InsuredPersonsAndContractFieldPicksNarrowToTheBaseRow) {
  // adrivo_contactpersons_self returns the customer herself and her contact persons. For C1 that
  // is Anna and Paul.
  const TQVLookupBase contract = Base("nwm_products", {{"customerid", C1}});
  EXPECT_EQ(Lookup(QStringLiteral("LookupDataHandlerInsPersons"), QStringLiteral("adrivo_contactpersons_self"), &contract, nullptr,
                   QStringLiteral("name")),
            (QStringList{"Anna", "Paul"}))
      << "the customer and the customer's contact persons";

  // Rows for every society, product type or field, and rows for this one; never another's.
  for (const auto& [descr, society, type, field] :
       {std::tuple{"all", qint64(0), qint64(0), ""}, {"this society", S1, qint64(0), "option"}, {"this type", qint64(0), Life, ""},
        {"other society", S2, qint64(0), ""}, {"other type", qint64(0), Car, "option"}, {"other field", qint64(0), qint64(0), "extra"},
        {"exact", S1, Life, "option"}})
    Insert("nwm_contracttypedlookupdata", {{"descr", descr}, {"societyid", society}, {"prtypeid", type}, {"contractfieldname", field}});
  // The base row has society S1, type Life and field "option". A stored zero or empty value
  // matches any base. "other society", "other type" and "other field" each differ in one column
  // and are dropped.
  const TQVLookupBase row = Base("test_policies", {{"societyid", S1}, {"prtypeid", Life}}, QStringLiteral("option"));
  EXPECT_EQ(Lookup(QStringLiteral("QVLookupDataHandlerClientContractFields"), QStringLiteral("nwm_contracttypedlookupdata"), &row, nullptr,
                   QStringLiteral("descr")),
            (QStringList{"all", "this society", "this type", "exact"}));
}

TEST_F(NWMLookupsTest, FilterEventsAndProductTypeLookupsRunOnAWorkerThread) {
  QStringList rows;
  bool result = false;
  QString name, unknownName, recUID;
  qint64 group = 0, unknownGroup = 0;
  // Every result is captured by reference and read only after join, so the main thread never reads
  // while the worker writes.
  std::thread worker([&] {
    const TQVLookupBase car = Base("nwm_products", {{"prtypeid", Car}});
    rows = Addresses(CustomerItem, &car, &result);
    name = FDm->GetProductTypeName(Life);
    recUID = FDm->GetProductTypeRecUID(Car);
    group = FDm->GetProductTypeGroupID(Life);
    unknownName = FDm->GetProductTypeName(Car + 100);
    unknownGroup = FDm->GetProductTypeGroupID(Car + 100);
  });
  worker.join();
  EXPECT_EQ(rows, QStringList{"Bert"});
  EXPECT_TRUE(result);
  EXPECT_EQ(name, "Life");
  EXPECT_EQ(recUID, "{C}");
  EXPECT_EQ(group, 7);
  // For an id without a row, the name comes back empty and the group is -1.
  EXPECT_EQ(unknownName, "");
  EXPECT_EQ(unknownGroup, -1);
  EXPECT_EQ(FDm->GetProductTypeRecUID(Car + 100), "") << "and on the main thread";
}

TEST_F(NWMLookupsTest, AddressListsOfContractsWithOrWithoutContactPersons) {
  for (const qint64 id : {C1, C2, P1, S1, S2})
    Insert("adrivo_addresses_det", {{"id", id}});
  // The sources are addressed by position. Index 0 gives contract owners: Life's contracts give
  // Olga, since K3 has none. Index 1 gives customers by product type, 2 societies, 3 customers by
  // provider and 4 salesmen.
  const QList<TAddressListSourceItem*> sources = TAdrivoPlugin::AllListSources();
  ASSERT_EQ(sources.size(), 7);
  TAddressListSourceItem& customersByType = *sources[1];
  // An empty list with true takes every contract. With {Car} and false, only K2's customer, Bert,
  // is left.
  EXPECT_EQ(customersByType.Build({}, true), (QList<qint64>{C1, C2})) << "the customers of every contract";
  EXPECT_EQ(customersByType.Build({Car}, false), QList<qint64>{C2});
  TAddressListSourceItem& customersByProvider = *sources[3];
  EXPECT_EQ(customersByProvider.Build({S1}, false), QList<qint64>{C1});
  // ALLCP is set in the options and Rebuild is called, which adds Paul as Anna's contact person.
  // Addresses then reads the rebuilt list.
  customersByProvider.GetOptions().insert(QStringLiteral("ALLCP"), true);
  customersByProvider.Rebuild();
  EXPECT_EQ(customersByProvider.Addresses(), (QList<qint64>{C1, P1})) << "with the customer's contact persons";
  EXPECT_EQ(sources[0]->Build({Life}, false), QList<qint64>{O1});
  EXPECT_EQ(sources[2]->Build({}, true), (QList<qint64>{S1, S2}));
  TDBSchemaFilters pick;
  sources[0]->PickFilters(pick);
  EXPECT_TRUE(pick.IsEmpty()) << "product-type pick lists are not narrowed";
  // Salesmen: the selling partners' assignment, then each product type's, 0 included, any of them.
  TDBSchemaFilters salesmen;
  // Three ptypeid filters joined by qflOr let a salesman match any one of them. The second one
  // holds 0.
  sources[4]->PickFilters(salesmen);
  ASSERT_EQ(salesmen.Count(), 3);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(salesmen[i].FieldName, "ptypeid");
    EXPECT_EQ(salesmen[i].Link, qflOr);
  }
  EXPECT_EQ(salesmen[1].Value.toLongLong(), 0);
}

TEST_F(NWMLookupsTest, TheContactPersonsEntryIsOfferedEverywhereAndClickedTwiceRestoresItsOption) {
  // A fresh menu is filled per source, and each one must hold exactly the single unchecked entry.
  const QList<TAddressListSourceItem*> sources = TAdrivoPlugin::AllListSources();
  for (TAddressListSourceItem* source : sources) {
    TQVPopupMenu menu;
    source->FillPopUpMenu(menu, menu.Root);
    ASSERT_EQ(menu.Root.Count(), 1) << source->Identifier.toStdString();
    EXPECT_EQ(menu.Root.Item(0)->Caption, "Include all contract persons");
    EXPECT_FALSE(menu.Root.Item(0)->Checked);
  }
  TAddressListSourceItem& source = *sources[1];
  // This Build counts as the first of the three builds checked below. Each click of the entry then
  // rebuilds once more.
  source.Build({}, true);
  TQVPopupMenu menu;
  source.FillPopUpMenu(menu, menu.Root);
  TQVMenuItem& entry = *menu.Root.Item(0);
  // The first click sets ALLCP to true and rebuilds, adding Paul. The second click stores false
  // and drops him again.
  entry.Click();
  EXPECT_TRUE(entry.Checked);
  EXPECT_EQ(source.GetOptions().value(QStringLiteral("ALLCP")), QVariant(true));
  EXPECT_EQ(source.Addresses(), (QList<qint64>{C1, C2, P1})) << "rebuilt with the contact persons";
  entry.Click();
  EXPECT_FALSE(entry.Checked);
  EXPECT_EQ(source.GetOptions().value(QStringLiteral("ALLCP")), QVariant(false));
  EXPECT_EQ(source.BuildCount(), 3) << "the list is rebuilt on each click";
  EXPECT_EQ(source.Addresses(), (QList<qint64>{C1, C2}));
}

TEST_F(NWMLookupsTest, NotificationPlaceholdersTakeTheContractsValues) {
  // The table part of a placeholder matches regardless of case, since both Contract and contract
  // are filled in. customerid is shown as the look-up's text, Anna, not as an id.
  QString subject = QStringLiteral("Contract [Contract.pnumber] ends");
  QString body = QStringLiteral("Dear [contract.customerid], [Contract.nosuchfield] [Other.pnumber]");
  // K1 is the id of the contract whose values fill the placeholders. Subject and body are changed
  // in place.
  FDm->QVCRMNotificationClientReplaceData(QStringLiteral("insurance_productfields.DUEDATE"), K1, subject, body);
  EXPECT_EQ(subject, "Contract K-1 ends");
  EXPECT_EQ(body, "Dear Anna, [Contract.nosuchfield] [Other.pnumber]") << "the look-up's text; what is not known stays";
}

}  // namespace
