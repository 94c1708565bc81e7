#pragma once
// A small contract for the contract editing controls' tests and examples/contracts: a life product type
// whose premium splits into three components (an amount, a percent added, a percent deducted), a provider
// and a customer, a monthly pay mode on a yearly payment model, two premium periods, two typed product
// types (one for this product type, one for every type) with two states, one product on the contract and
// a premium invoice assigned to it. Tests of further controls add their rows in their own set-up.
#include "host/data/Database.h"

#include <QStringList>
#include <QVariantMap>


struct TContractFixtureIds {
  qint64 ProductType = 0;       // "nwm_producttypes"
  qint64 Provider = 0;          // "adresses" (a company): the contract's society
  qint64 Customer = 0;          // "adresses"
  qint64 PayMode = 0;           // "nwm_paymentmods", monthly
  qint64 PaymentModel = 0;      // "nwm_contractpaymodemodels", yearly
  QList<qint64> PremiumComps;   // "nwm_productpremiumcomp" (net only): field 2 amount added, 3 percent added, 4 percent deducted
  qint64 Contract = 0;          // "nwm_products"
  QList<qint64> Periods;        // "nwm_contractpaymodeperioddata": 2024-01-01 and 2025-01-01
  qint64 BaseProduct = 0;       // "nwm_contracttypedproducttypes" of the product type
  qint64 RiderProduct = 0;      // "nwm_contracttypedproducttypes" for every product type (prtypeid 0, societyid -1)
  qint64 ActiveState = 0;       // "nwm_contracttypedproductstates", the base product's state for new rows
  qint64 DormantState = 0;
  qint64 ContractProduct = 0;   // "nwm_contracttypedproducts": the base product on the contract
  qint64 Invoice = 0;           // "nwm_contractinvoices" assigned to the contract
  qint64 CoverageGroup = 0;     // "nwm_contracttypedproductcoveragegroup": a grid, "Deckung %instno%"
  qint64 CoverageType = 0;      // "nwm_contracttypedproductcoveragetypes" of the base product, two instances
  qint64 RiderCoverageGroup = 0;  // a list group
  qint64 RiderCoverageType = 0;   // of the rider product, in the list group
  qint64 Coverage = 0;          // "nwm_contracttypedproductscoverage": the base product's first instance, no date
};

// The catalogues the fixture's tables live in.
QStringList ContractFixtureCatalogues();
// Writes the fixture into the database and answers its ids.
TContractFixtureIds WriteContractFixture(TDatabase& ADatabase);
// Inserts one row and answers its id.
qint64 InsertRow(TDatabase& ADatabase, const QString& ATable, const QVariantMap& AValues);

