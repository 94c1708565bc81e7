/*
 * Writes one complete contract, with the catalogue rows it depends on, into a fresh database and
 * returns every id it made. ContractFixtureCatalogues names the catalogue files a database for
 * this fixture is built from, and InsertRow inserts one row from a column map.
 * WriteContractFixture calls InsertRow in dependency order: product type, provider and customer
 * addresses, payment settings, premium components, the contract, its two yearly periods, product
 * states and products, an invoice, and coverage groups, types and one coverage. Later rows refer
 * to the ids of earlier ones, so the order of the inserts must be kept.
 */
#include "ContractFixtureData.h"

#include "host/data/ClientSQL.h"
#include "host/rtl/DateTime.h"

QStringList ContractFixtureCatalogues() {
  return {QStringLiteral("host/modules/catalogue/addresses.json"), QStringLiteral("plugins/src/persons/data/catalogue.json"),
          QStringLiteral("plugins/src/persons/data/calculation.json")};
}

// Columns are added in QVariantMap's sorted key order, not the order written at the call site;
// Execute's result is returned as the new row's id.
qint64 InsertRow(TDatabase& ADatabase, const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(ADatabase, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
  return sql.Execute();
}

TContractFixtureIds WriteContractFixture(TDatabase& ADatabase) {
  auto insert = [&](const QString& ATable, const QVariantMap& AValues) { return InsertRow(ADatabase, ATable, AValues); };
  TContractFixtureIds ids;
  // dbschema names nwm_products, the table the contract below is written to.
  ids.ProductType = insert("nwm_producttypes", {{"descr", "Leben"}, {"dbschema", "nwm_products"}, {"globalrecuid", "{5B0F7A52-3C1E-4D7A-9A61-2F4C8E0B7D13}"}});
  // The provider is a company address; it is the society of both the payment-model assignment and
  // the contract.
  ids.Provider = insert("adresses", {{"companyname", "Aurum Versicherung"}, {"name", "Aurum"}, {"iscompany", true}});
  ids.Customer = insert("adresses", {{"firstname", "Paula"}, {"name", "Berger"}});
  ids.PayMode = insert("nwm_paymentmods", {{"descr", "monatlich"}, {"shipperiodid", 1}});
  ids.PaymentModel = insert("nwm_contractpaymodemodels",
                            {{"descr", "jährlich"}, {"shipperiodid", 5}, {"usemainsettlement", false}, {"endforecastonstopdate", true}});
  // Links the payment model to the same product type and provider pair that the contract has.
  insert("nwm_paymentmodelassignments",
         {{"prtypeid", ids.ProductType}, {"societyid", ids.Provider}, {"contractpaymodemodelid", ids.PaymentModel}});
  // Premium components in order: an amount (field 2), a percent added (field 3), a percent deducted (field 4).
  const QList<QPair<int, int>> comps{{2, 0}, {3, 3}, {4, 1}};
  // One name per component, in the same order as comps.
  const QStringList names{"Grundprämie", "Zuschlag", "Rabatt"};
  for (int i = 0; i < comps.size(); ++i) {
    // The first number of each pair goes to contractamounttypeno and the second to
    // premiumcomptypeid; sortorder runs 1, 2, 3 with i.
    const qint64 comp = insert("nwm_productpremiumcomp", {{"descr", names[i]}, {"prtypeid", ids.ProductType},
                                                          {"contractamounttypeno", comps[i].first},
                                                          {"premiumcomptypeid", comps[i].second}, {"sortorder", i + 1},
                                                          {"amountparts", 1}, {"comoccurencetypes", 3}});
    // Each component is also assigned to the product type, and its id is kept in PremiumComps in
    // order.
    insert("nwm_productpremiumcompassignments", {{"prtypeid", ids.ProductType}, {"productpremiumcompid", comp}});
    ids.PremiumComps << comp;
  }
  // The term runs from 2024-01-01 to 2026-12-31, with the provider, customer, payment mode and
  // payment model written above.
  ids.Contract = insert("nwm_products", {{"pnumber", "V-1001"},
                                         {"prtypeid", ids.ProductType},
                                         {"societyid", ids.Provider},
                                         {"customerid", ids.Customer},
                                         {"startdate", EncodeDate(2024, 1, 1)},
                                         {"stopdate", EncodeDate(2026, 12, 31)},
                                         {"shipperiodid", 1},
                                         {"paymentmodid", ids.PayMode},
                                         {"contractpaymodemodelid", ids.PaymentModel}});
  // Two yearly periods; the second raises the premium. Bits: 0 the mask holds, 2 field 1, 3 field 2 ...
  const qint64 entered = 1 | (1 << 3) | (1 << 4) | (1 << 5);
  // entered is 1 + 8 + 16 + 32 = 57, so under the bit layout above fields 2, 3 and 4 are marked
  // and field 1 is not. The total 104.5 is 100 raised by 10% to 110 and then cut by 5%; the second
  // year's 209 comes from 200 in the same way.
  ids.Periods << insert("nwm_contractpaymodeperioddata", {{"contractid", ids.Contract}, {"perioddate", EncodeDate(2024, 1, 1)},
                                                          {"usedamountfieldsmask", entered}, {"isexception", false},
                                                          {"contractamount", 104.5}, {"contractamount2", 100.0},
                                                          {"contractamount3", 10.0}, {"contractamount4", 5.0}});
  ids.Periods << insert("nwm_contractpaymodeperioddata", {{"contractid", ids.Contract}, {"perioddate", EncodeDate(2025, 1, 1)},
                                                          {"usedamountfieldsmask", entered}, {"isexception", false},
                                                          {"contractamount", 209.0}, {"contractamount2", 200.0},
                                                          {"contractamount3", 10.0}, {"contractamount4", 5.0}});
  // ActiveState has prtypeid 0 and societyid -1, whereas DormantState names this product type; the
  // base product and the rider both start in ActiveState.
  ids.ActiveState = insert("nwm_contracttypedproductstates",
                           {{"descr", "aktiv"}, {"prtypeid", 0}, {"societyid", -1}, {"itemcolor", 0x00A000}});
  ids.DormantState = insert("nwm_contracttypedproductstates",
                            {{"descr", "ruhend"}, {"prtypeid", ids.ProductType}, {"societyid", -1}, {"itemcolor", 0x808080}});
  ids.BaseProduct = insert("nwm_contracttypedproducttypes", {{"descr", "Grundversicherung"}, {"prtypeid", ids.ProductType},
                                                             {"societyid", ids.Provider}, {"itemcolor", 0x0000FF},
                                                             {"newcontracttypedproductstateid", ids.ActiveState}});
  // Like ActiveState, the rider has prtypeid 0 and societyid -1, unlike the base product, which is
  // tied to this product type and provider.
  ids.RiderProduct = insert("nwm_contracttypedproducttypes", {{"descr", "Unfallzusatz"}, {"prtypeid", 0}, {"societyid", -1},
                                                              {"itemcolor", 0xFF0000},
                                                              {"newcontracttypedproductstateid", ids.ActiveState}});
  // The contract's single product is the base product, over the contract's whole term, with the
  // first year's premium of 104.5.
  ids.ContractProduct = insert("nwm_contracttypedproducts", {{"contractid", ids.Contract},
                                                             {"contracttypedproductid", ids.BaseProduct},
                                                             {"startdate", EncodeDate(2024, 1, 1)},
                                                             {"stopdate", EncodeDate(2026, 12, 31)},
                                                             {"contracttypedproductstateid", ids.ActiveState},
                                                             {"premiumamount", 104.5},
                                                             {"coverageamount", 50000.0}});
  // The invoice covers 2025 and repeats the second period's amounts, but its usedamountfieldsmask
  // is 0 rather than 57.
  ids.Invoice = insert("nwm_contractinvoices", {{"contractid", ids.Contract},
                                                {"invoiceno", "R-2025-01"},
                                                {"invoicedate", EncodeDate(2025, 1, 15)},
                                                {"periodfrom", EncodeDate(2025, 1, 1)},
                                                {"periodto", EncodeDate(2025, 12, 31)},
                                                {"guessedprtypeid", ids.ProductType},
                                                {"guessedsocietyid", ids.Provider},
                                                {"guessedcustomerid", ids.Customer},
                                                {"invoicecancelled", false},
                                                {"usedamountfieldsmask", 0},
                                                {"contractamount", 209.0},
                                                {"contractamount2", 200.0},
                                                {"contractamount3", 10.0},
                                                {"contractamount4", 5.0}});
  ids.CoverageGroup = insert("nwm_contracttypedproductcoveragegroup", {{"descr", "Deckung %instno%"}, {"groupuitype", 0}});
  ids.CoverageType = insert("nwm_contracttypedproductcoveragetypes",
                            {{"descr", "Todesfall"}, {"contracttypedproductid", ids.BaseProduct},
                             {"contracttypedproductcoveragegroupid", ids.CoverageGroup}, {"instcount", 2}});
  ids.RiderCoverageGroup = insert("nwm_contracttypedproductcoveragegroup", {{"descr", "Zusatz"}, {"groupuitype", 1}});
  // The rider's coverage type carries its visible fields as JSON text, and its group has
  // groupuitype 1 where the base group has 0.
  ids.RiderCoverageType = insert(
      "nwm_contracttypedproductcoveragetypes",
      {{"descr", "Invalidität"}, {"contracttypedproductid", ids.RiderProduct},
       {"contracttypedproductcoveragegroupid", ids.RiderCoverageGroup}, {"instcount", 1},
       {"visiblefields", R"([{"fieldname": "coverageamount", "caption": "%coveragecaption%"}, {"fieldname": "deductibleamount"}])"}});
  // Only instance 0 of the base coverage type, which allows two instances, is written; it carries
  // the same 50000 coverage amount as the contract product.
  ids.Coverage = insert("nwm_contracttypedproductscoverage",
                        {{"contractid", ids.Contract}, {"contracttypedproductcoveragetypeid", ids.CoverageType}, {"instanceno", 0},
                         {"contracttypedproductcoveragestate", 1}, {"coverageamount", 50000.0}, {"deductibleamount", 500.0}});
  return ids;
}
