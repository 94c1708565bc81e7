// Writes the contract editing controls' example contract (the ui tests' fixture) into a database and
// prints the ids of its rows, so that the controls can be tried in the desktop client:
//   contract_fixture --db sqlite:contracts.sqlite
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"
#include "tests/support/ContractFixtureData.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  QTextStream out(stdout);
  QTextStream err(stderr);
  const QStringList args = app.arguments();
  const int at = args.indexOf(QStringLiteral("--db"));
  if (at < 0 || at + 1 >= args.size() || args.size() != 3) {
    err << "usage: contract_fixture --db URL\n";
    return 2;
  }
  try {
    QStringList catalogues;
    for (const QString& file : ContractFixtureCatalogues()) catalogues << QStringLiteral(NWM_SOURCE_DIR "/") + file;
    TDatabase db(args[at + 1], catalogues);
    db.CreateOrUpgrade();
    const TContractFixtureIds ids = WriteContractFixture(db);
    out << "contract " << ids.Contract << " (nwm_products)\n"
        << "premium invoice " << ids.Invoice << " (nwm_contractinvoices)\n"
        << "product type " << ids.ProductType << ", provider " << ids.Provider << ", customer " << ids.Customer << "\n"
        << "pay mode " << ids.PayMode << ", payment model " << ids.PaymentModel << "\n"
        << "periods " << ids.Periods[0] << " " << ids.Periods[1] << ", contract product " << ids.ContractProduct << "\n"
        << "Open them: nwmclient --db " << args[at + 1] << " --open nwm_products:" << ids.Contract
        << " (or nwm_contractinvoices:" << ids.Invoice << ")\n";
    return 0;
  } catch (const Exception& e) {
    err << e.Message() << "\n";
    return 1;
  }
}
