// Quick searches over N generated contracts: contracts by number prefix, contracts by id and customers by
// contract number, each as a record set reads them (quick-search mode, access filters, look-ups off),
// once unrestricted and once for a selling partner who sees his own contracts and the persons and
// customers of his downline; against plain indexed QtSql statements that give the same rows in the same
// run (checked). Reported per search: the ratio to the plain statement and the time's growth against
// half the contracts. Times are the fastest of three passes over twenty texts. SQLite (a file) always;
// PostgreSQL when NWM_TEST_PG_URL names a server. NWM_BENCH_SHORT=1 runs a seconds-long size;
// NWM_BENCH_CONTRACTS sets the full size (default 4000, then doubled).
#include "bench/BenchSupport.h"
#include "SellerReads.h"
#include "TestDatabase.h"

#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/NWMPluginMode.h"
#include "host/framework/QVFilterHandlerClient.h"
#include "host/framework/UserAccess.h"

#include <benchmark/benchmark.h>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <algorithm>
#include <functional>
#include <map>

namespace {
const bool Short = qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1;
const TGUID PersonsModule{"{14003704-5069-4B18-AA23-A71F76B231C2}"};
constexpr int Texts = 20;

int FullSize() {
  const int contracts = qEnvironmentVariableIntValue("NWM_BENCH_CONTRACTS");
  return contracts > 0 ? contracts : 4000;
}

qint64 Insert(TDatabase& ADb, const QString& ATable, const QList<QPair<QString, QVariant>>& AValues) {
  TClientSQL sql(ADb, ATable, csaInsert);
  for (const auto& [field, value] : AValues) sql.AddField(field, value);
  return sql.Execute();
}

QString IdList(const QList<qint64>& AIDs) {
  QStringList texts;
  for (qint64 id : AIDs) texts << QString::number(id);
  return texts.join(u',');
}

// The organisation: selling partners in a four-way tree (the user is the root's first child), one
// customer per two contracts, contract numbers K0000000.., each contract owned by a partner in turn.
struct TOrganisation {
  QList<qint64> Partners;
  QList<qint64> Downline;  // the user's address and every partner below it
  QList<qint64> Contracts;
  qint64 User = -1;         // the restricted user
  qint64 UserAddress = -1;

  void Generate(TDatabase& ADb, int AContracts, qint64 ASellingPartner) {
    TScopedTransaction scope(ADb);
    const int partners = std::max(21, AContracts / 40);
    for (int i = 0; i < partners; ++i) {
      const qint64 address = Insert(ADb, QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Partner %1").arg(i)}});
      Partners << address;
      Insert(ADb, QStringLiteral("nwm_persons"), {{QStringLiteral("adressid"), address}, {QStringLiteral("ptypeid"), ASellingPartner},
                                                  {QStringLiteral("bossid"), i == 0 ? QVariant() : QVariant(Partners[(i - 1) / 4])}});
    }
    UserAddress = Partners[1];
    // Partner i is below partner 1 when walking up the tree reaches 1.
    for (int i = 1; i < partners; ++i) {
      int at = i;
      while (at > 1) at = (at - 1) / 4;
      if (at == 1) Downline << Partners[i];
    }
    QList<qint64> customers;
    for (int i = 0; i < (AContracts + 1) / 2; ++i)
      customers << Insert(ADb, QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Customer %1").arg(i)}});
    for (int i = 0; i < AContracts; ++i)
      Contracts << Insert(ADb, QStringLiteral("nwm_products"),
                          {{QStringLiteral("pnumber"), QStringLiteral("K%1").arg(i, 7, 10, QLatin1Char('0'))},
                           {QStringLiteral("proposalnumber"), QStringLiteral("A%1").arg(i)},
                           {QStringLiteral("customerid"), customers[i / 2]},
                           {QStringLiteral("ownerid"), Partners[i % partners]}});
    scope.Commit();
  }
};

// One search: a quick-search mode on a schema, and the plain statement giving its rows.
struct TSearch {
  const char* Name;
  QString Schema;
  int Mode;
  std::function<QString(int)> Text;                                  // the i-th text searched
  std::function<QString(const QString& AText, bool ARestricted)> Plain;  // the plain statement
};

QList<qint64> Sorted(QList<qint64> AIDs) {
  std::sort(AIDs.begin(), AIDs.end());
  return AIDs;
}

QList<qint64> ReadRecordSet(TDatabase& ADb, const TdmPluginQVNWMMain& ADm, const TSearch& ASearch, const QString& AText) {
  TQVRecordSet rows(ADb, ASearch.Schema);
  rows.SetSelectFields({QStringLiteral("id")});
  rows.SetLoadLookupValues(QStringLiteral("id"), false);
  TQuickSearch::Apply(ADb, ASearch.Schema, ADm.QVFilterHandlerClient.Item(ASearch.Mode).Identifier, AText, rows.Filters());
  rows.Open();
  QList<qint64> ids;
  for (rows.First(); !rows.Eof(); rows.Next()) ids << rows.AsInteger(QStringLiteral("id"));
  return ids;
}

QList<qint64> ReadPlain(TDatabase& ADb, const QString& ASql) {
  QSqlQuery query = ADb.Connection().Query(ASql);
  QList<qint64> ids;
  while (query.next()) ids << query.value(0).toLongLong();
  return ids;
}

struct TTimes {
  double RecordSet = 0;
  double Plain = 0;
};

std::map<std::tuple<bool, int, int>, double> SecondsBySize;  // (postgres, search, contracts) -> record-set time

void BM_Searches(benchmark::State& AState, bool APostgres) {
  const int contracts = int(AState.range(0));
  const QByteArray saved = qgetenv("NWM_TEST_PG_URL");
  if (!APostgres) qunsetenv("NWM_TEST_PG_URL");
  TestDatabase testDb(THostSession::CatalogueFiles());
  qputenv("NWM_TEST_PG_URL", saved);
  TDatabase& db = testDb.db();
  THostRegistries registries;
  IntfPtr<THostMainInterface> main(NewInterfaced<THostMainInterface>());
  SetHostMainInterface(main.get());
  SetHostDatabase(&db);
  TCVBDynamicACLFilter::Install(db);
  TUserAccess admin(db, TUserAccess::EnsureUser(db, QStringLiteral("admin")));
  TUserAccess::SetCurrent(&admin);
  SetInstallationPluginModes(TNWMPluginModeSet{nwmFinanceCalculations, nwmPersons, nwmEnterpriseACL});
  IntfPtr<TClientPluginBase> plugin(NewInterfaced<TClientPluginBase>(PersonsModule.toString(), nullptr, nullptr, true));
  auto dm = std::make_unique<TdmPluginQVNWMMain>(plugin.get());
  const qint64 sellingPartner = Insert(db, QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Selling partner")}});
  dm->SetSellingPartnerAssignmentDBID(sellingPartner);
  TOrganisation org;
  org.Generate(db, contracts, sellingPartner);
  org.User = TUserAccess::AddUser(db, QStringLiteral("partner"), false);
  TUserAccess::SetAddressID(db, org.User, org.UserAddress);
  GrantSellerReads(db, org.User);  // a partner reads contracts and customers; his filters decide which
  for (const auto& filter : dm->ACLFilters())
    if (QStringList{"DOWNLINEACL", "DOWNLINECUSTACL", "SALESPERSONCONTRACTACL"}.contains(filter->Identifier()))
      TUserAccess::GrantFilter(db, org.User, filter->Module(), filter->RightID());

  const TDbDialect& dialect = db.Dialect();
  const auto range = [&](const char* AField, const QString& APrefix) {
    const QString key = dialect.LikeKey(QLatin1String(AField));
    const QString prefix = APrefix.toLower();
    return QStringLiteral("(%1 >= '%2' AND %1 < '%3')").arg(key, prefix, TDbDialect::PrefixUpperBound(prefix));
  };
  const QString downline = IdList(org.Downline);
  const QString own = QString::number(org.UserAddress);
  // Prefixes of ten contracts each, spread over the numbers; ids of the user's own contracts.
  const auto prefix = [&](int i) { return QStringLiteral("K%1").arg((qint64(i) * contracts / Texts) / 10, 6, 10, QLatin1Char('0')); };
  QList<qint64> ownContracts;
  for (int i = 0; i < org.Contracts.size(); ++i)
    if (i % org.Partners.size() == 1) ownContracts << org.Contracts[i];
  const QList<TSearch> searches = {
      {"contracts_by_number", QStringLiteral("nwm_products"), 2, prefix,
       [&](const QString& AText, bool ARestricted) {
         return QStringLiteral("SELECT id FROM nwm_products WHERE (%1 OR %2)%3")
             .arg(range("pnumber", AText), range("proposalnumber", AText),
                  ARestricted ? QStringLiteral(" AND ownerid IN (%1)").arg(own) : QString());
       }},
      {"contracts_by_id", QStringLiteral("nwm_products"), 5,
       [&](int i) { return QString::number(ownContracts[(i * ownContracts.size()) / Texts]); },
       [&](const QString& AText, bool ARestricted) {
         return QStringLiteral("SELECT id FROM nwm_products WHERE id = %1%2")
             .arg(AText, ARestricted ? QStringLiteral(" AND ownerid IN (%1)").arg(own) : QString());
       }},
      {"customers_by_contract_number", QStringLiteral("adresses"), 0, prefix,
       [&](const QString& AText, bool ARestricted) {
         // The contracts looked up are those the user reads: his own.
         QString sql = QStringLiteral("SELECT id FROM adresses WHERE id IN (SELECT customerid FROM nwm_products WHERE (%1 OR %2)%3)")
                           .arg(range("pnumber", AText), range("proposalnumber", AText),
                                ARestricted ? QStringLiteral(" AND ownerid IN (%1)").arg(own) : QString());
         if (ARestricted)
           sql += QStringLiteral(" AND (id IN (%1) OR id IN (SELECT customerid FROM nwm_products WHERE ownerid IN (%1)))").arg(downline);
         return sql;
       }},
  };

  std::map<std::pair<int, bool>, TTimes> times;
  bool same = true;
  QString mismatch;
  for (auto _ : AState) {
    double total = 0;
    for (bool restricted : {false, true}) {
      std::unique_ptr<TUserAccessScope> scope;
      if (restricted) scope = std::make_unique<TUserAccessScope>(db, org.User);
      for (int s = 0; s < searches.size(); ++s) {
        const TSearch& search = searches[s];
        // Once through before anything is timed; the rows must agree, and some must be found.
        const QString what = QLatin1String(search.Name) + (restricted ? QStringLiteral(" (restricted)") : QString());
        qsizetype found = 0;
        for (int i = 0; i < Texts; ++i) {
          const QString text = search.Text(i);
          const QList<qint64> a = Sorted(ReadRecordSet(db, *dm, search, text));
          const QList<qint64> b = Sorted(ReadPlain(db, search.Plain(text, restricted)));
          found += a.size();
          if (a != b) {
            same = false;
            mismatch = QStringLiteral("%1 \"%2\": %3 rows against %4").arg(what, text).arg(a.size()).arg(b.size());
          }
        }
        if (found == 0) {
          same = false;
          mismatch = what + QStringLiteral(": no rows found");
        }
        TTimes& t = times[{s, restricted}];
        for (int pass = 0; pass < 3; ++pass) {
          QElapsedTimer timer;
          timer.start();
          for (int i = 0; i < Texts; ++i) benchmark::DoNotOptimize(ReadRecordSet(db, *dm, search, search.Text(i)).size());
          const double recordSet = timer.nsecsElapsed() / 1e9;
          timer.restart();
          for (int i = 0; i < Texts; ++i) benchmark::DoNotOptimize(ReadPlain(db, search.Plain(search.Text(i), restricted)).size());
          const double plain = timer.nsecsElapsed() / 1e9;
          t.RecordSet = pass == 0 ? recordSet : std::min(t.RecordSet, recordSet);
          t.Plain = pass == 0 ? plain : std::min(t.Plain, plain);
        }
        total += t.RecordSet;
      }
    }
    AState.SetIterationTime(total);
  }
  const std::string error = ("different rows: " + mismatch).toStdString();
  if (!same) AState.SkipWithError(error.c_str());
  AState.counters["contracts"] = contracts;
  for (const auto& [key, t] : times) {
    const std::string name = std::string(searches[key.first].Name) + (key.second ? "_filtered" : "");
    AState.counters[name + "_ratio"] = t.RecordSet / t.Plain;
    const int search = key.first * 2 + (key.second ? 1 : 0);
    SecondsBySize[{APostgres, search, contracts}] = t.RecordSet;
    const auto half = SecondsBySize.find({APostgres, search, contracts / 2});
    if (half != SecondsBySize.end()) AState.counters[name + "_growth"] = t.RecordSet / half->second;
  }
  dm.reset();
  plugin.reset();
  TUserAccess::SetCurrent(nullptr);
  db.SetAccessFilterHook({});
  SetHostDatabase(nullptr);
  SetHostMainInterface(nullptr);
}

void Register() {
  const int size = Short ? 100 : FullSize();
  RegisterOnEachDatabase("PersonsSearches", BM_Searches, {size, size * 2}, benchmark::kMillisecond);
}
}  // namespace

int main(int argc, char** argv) { return RunBenchmarks(argc, argv, Register); }
