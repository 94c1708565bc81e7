/*
 * Writes the access-test organisation into a database and returns the ids it got, keyed by name.
 * Insert runs one TClientSQL insert and takes what Execute returns as the new row's id. Fill calls
 * it in dependency order: the two assignment types, the nineteen addresses, then persons, broker
 * details, contracts and journal rows, each referring to ids already held in f. Lookups go through
 * f's operator[], which yields -1 for a name not yet inserted, so the order of the inserts
 * matters.
 */
#include "AccessFixture.h"

#include "host/data/ClientSQL.h"

namespace {
qint64 Insert(TDatabase& ADatabase, const QString& ATable, const QList<QPair<QString, QVariant>>& AValues) {
  TClientSQL sql(ADatabase, ATable, csaInsert);
  // Each pair becomes one column of the insert, in the list's order.
  for (const auto& [field, value] : AValues) sql.AddField(field, value);
  return sql.Execute();
}
}  // namespace

TAccessFixture TAccessFixture::Fill(TDatabase& ADatabase) {
  TAccessFixture f;
  // The selling-partner type and one other type, passed as ptypeid so that Xaver's type differs
  // from the others'.
  f.SellingPartner = Insert(ADatabase, QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Selling partner")}});
  f.OtherType = Insert(ADatabase, QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Other")}});
  for (const char* name : {"Anna", "Ben", "Carl", "Xaver", "Dora", "Paul", "Quinn", "Soc1", "Soc2", "Agy1", "Agy2", "Kurt",
                           "Mia", "Nora", "Cust1", "Cust2", "Cust3", "Cust4", "Cust5"})
    f.Id.insert(QLatin1String(name), Insert(ADatabase, QStringLiteral("adresses"), {{QStringLiteral("name"), QLatin1String(name)}}));
  // Cust3 belongs to agency Agy1 by its address.
  {
    TClientSQL sql(ADatabase, QStringLiteral("adresses"), csaUpdate);
    // Cust3's agency is set on its address rather than on a contract, by the address id recorded
    // just above.
    sql.AddField(QStringLiteral("agencyid"), f[QStringLiteral("Agy1")]);
    sql.Filters().AddFilter(QStringLiteral("id"), f[QStringLiteral("Cust3")]);
    sql.Execute();
  }
  // bossid takes an address id, not the id of a person row, so a boss needs no person row of his
  // own yet.
  const auto person = [&](const char* AName, const QVariant& ABoss, qint64 AType) {
    Insert(ADatabase, QStringLiteral("nwm_persons"),
           {{QStringLiteral("adressid"), f[QLatin1String(AName)]}, {QStringLiteral("bossid"), ABoss}, {QStringLiteral("ptypeid"), AType}});
  };
  person("Anna", QVariant(), f.SellingPartner);
  person("Ben", f[QStringLiteral("Anna")], f.SellingPartner);
  person("Carl", f[QStringLiteral("Ben")], f.SellingPartner);
  person("Xaver", f[QStringLiteral("Anna")], f.OtherType);
  person("Dora", f[QStringLiteral("Xaver")], f.SellingPartner);
  // Quinn's address id already exists although his person row is written next, which is how Paul
  // and Quinn close a cycle.
  person("Paul", f[QStringLiteral("Quinn")], f.SellingPartner);
  person("Quinn", f[QStringLiteral("Paul")], f.SellingPartner);
  // Mia's detail row shares her address id and names Kurt as broker; Nora's detail row names -1
  // instead.
  Insert(ADatabase, QStringLiteral("adrivo_addresses_det"), {{QStringLiteral("id"), f[QStringLiteral("Mia")]}, {QStringLiteral("brokerid"), f[QStringLiteral("Kurt")]}});
  Insert(ADatabase, QStringLiteral("adrivo_addresses_det"), {{QStringLiteral("id"), f[QStringLiteral("Nora")]}, {QStringLiteral("brokerid"), -1}});
  const auto contract = [&](const char* ANumber, const char* ACustomer, const QVariant& AOwner, const QVariant& ARecruiter,
                            const QVariant& ABroker, const QVariant& ASociety, const QVariant& AAgency, const QVariant& ACreator) {
    // Contract ids go into the same hash as the addresses, under K1 to K5, so these names must not
    // clash with address names.
    f.Id.insert(QLatin1String(ANumber),
                Insert(ADatabase, QStringLiteral("nwm_products"),
                       {{QStringLiteral("pnumber"), QLatin1String(ANumber)}, {QStringLiteral("customerid"), f[QLatin1String(ACustomer)]},
                        {QStringLiteral("ownerid"), AOwner}, {QStringLiteral("recruiterid"), ARecruiter},
                        {QStringLiteral("brokerid"), ABroker}, {QStringLiteral("societyid"), ASociety},
                        {QStringLiteral("agencyid"), AAgency}, {QStringLiteral("creaid"), ACreator}}));
  };
  // A default QVariant, passed where a contract leaves a role empty; K4 passes -1 in those places
  // instead, so the two cases stay distinct.
  const QVariant none;
  contract("K1", "Cust1", f[QStringLiteral("Ben")], f[QStringLiteral("Carl")], f[QStringLiteral("Kurt")], f[QStringLiteral("Soc1")],
           f[QStringLiteral("Agy1")], f[QStringLiteral("Anna")]);
  contract("K2", "Cust2", f[QStringLiteral("Carl")], none, none, f[QStringLiteral("Soc2")], f[QStringLiteral("Agy2")], none);
  contract("K3", "Cust3", f[QStringLiteral("Dora")], none, none, f[QStringLiteral("Soc1")], f[QStringLiteral("Agy2")], none);
  contract("K4", "Cust4", -1, -1, -1, f[QStringLiteral("Soc2")], -1, -1);
  contract("K5", "Cust5", none, none, none, none, none, none);
  // Each journal row is owned by the customer with the same digit and stored as J plus that digit;
  // there is no J3, so Cust3 has no journal row.
  for (const char* name : {"1", "2", "4", "5"})
    f.Id.insert(QStringLiteral("J") + QLatin1String(name),
                Insert(ADatabase, QStringLiteral("crm_actions"),
                       {{QStringLiteral("ownerid"), f[QStringLiteral("Cust") + QLatin1String(name)]},
                        {QStringLiteral("subject"), QStringLiteral("Call")}}));
  return f;
}
