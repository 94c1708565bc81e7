/*
 * Declares a contract's REST details, each linked by its contract id. The notes instead use the
 * shared note store filtered to "nwm_products". Two further details are added only on condition:
 * commissions when their schema exists and the caller holds the commission right of the general
 * calculation module, and shares when their schema exists.
 */
#include "plugins/src/persons/_CVBRestAPIDatabaseContractsTableDetailHandler.h"

#include "plugins/src/persons/_CVBRestAPINotesDetail.h"

#include "host/framework/RestService.h"

const TRestDetailHandlerClass TCVBRestAPIDatabaseContractsTableDetailHandler::ClassRef{"TCVBRestAPIDatabaseContractsTableDetailHandler", []() -> TCVBRestAPIDatabaseCustomTableDetailHandler* { return new TCVBRestAPIDatabaseContractsTableDetailHandler; }};

namespace {
// The general calculation module and its right to see commissions.
const TGUID CommissionModule = TGUID::fromString(QStringLiteral("{0D40BB37-C17D-446B-A3A1-D302A5B5356D}"));
constexpr int CommissionRight = 101;
}  // namespace

// Without a REST service this is false, so no commission detail is offered.
bool TCVBRestAPIDatabaseContractsTableDetailHandler::HasCommissionRight() const {
  // The right is asked of the running REST service for the module GUID above.
  return RestService() && RestService()->GetHasRight(CommissionModule, CommissionRight);
}

void TCVBRestAPIDatabaseContractsTableDetailHandler::InitializeDetails() {
  TCVBRestAPIDatabaseCustomTableDetailHandler::InitializeDetails();
  // Every detail except the notes joins its table to the contract through "contractid".
  const QString contract = QStringLiteral("contractid");
  InitDetail(QStringLiteral("contract_details"), QStringLiteral("nwm_contractdetails"), contract, QStringLiteral("title"));
  InitDetail(QStringLiteral("contract_tariffs"), QStringLiteral("nwm_contracttariff"), contract, QStringLiteral("productname"));
  InitDetail(QStringLiteral("contract_products"), QStringLiteral("nwm_contracttypedproducts"), contract,
             QStringLiteral("contracttypedproductid"));
  InitDetail(QStringLiteral("contract_productscoverage"), QStringLiteral("nwm_contracttypedproductscoverage"), contract,
             QStringLiteral("contracttypedproductcoveragetypeid"));
  InitDetail(QStringLiteral("contract_invoices"), QStringLiteral("nwm_contractinvoices"), contract, QString());
  InitDetail(QStringLiteral("contract_statehistory"), QStringLiteral("nwm_contractstateshistory"), contract,
             QStringLiteral("contractstateid"));
  InitDetail(QStringLiteral("contract_journal"), QStringLiteral("crm_actions_allfields"), contract, QString());
  InitDetail(QStringLiteral("contract_claims"), QStringLiteral("nwm_claims"), contract, QString());
  const QString notes = QStringLiteral("contract_notes");
  InitNotesDetail(*this, InitDetail(notes, QStringLiteral("rtfnotes_simplestore"), QStringLiteral("arecordid"), QStringLiteral("notedata")),
                  notes, QLatin1String(MasterTable));
  // The schema is asked first, then the right.
  TCVBCustomRestService* service = RestService();
  // With no service the schema test passes, but HasCommissionRight is then false. So commissions
  // need both a service with the schema and the right.
  if ((!service || service->SchemaExists(QStringLiteral("nwmgc_commissions"))) && HasCommissionRight())
    InitDetail(QStringLiteral("contract_commission"), QStringLiteral("nwmgc_commissions"), contract, QString());
  // HasSharesRight always returns true, so shares depend only on the schema test, or on there
  // being no service.
  if ((!service || service->SchemaExists(QStringLiteral("insurance_contractshares"))) && HasSharesRight())
    InitDetail(QStringLiteral("contract_shares"), QStringLiteral("insurance_contractshares"), contract, QString());
}
