/*
 * Declares the contract list of a customer as a REST detail of the address master, linked by the
 * contract's customer id.
 */
#include "plugins/src/persons/_CVBRestAPIDatabaseAddressContactsTableDetailHandler.h"

// The factory creates a fresh handler each time it is called.
const TRestDetailHandlerClass TCVBRestAPIDatabaseAddressContactsTableDetailHandler::ClassRef{"TCVBRestAPIDatabaseAddressContactsTableDetailHandler", []() -> TCVBRestAPIDatabaseCustomTableDetailHandler* { return new TCVBRestAPIDatabaseAddressContactsTableDetailHandler; }};

void TCVBRestAPIDatabaseAddressContactsTableDetailHandler::InitializeDetails() {
  // The base details come first; the contract detail is then added on top of them.
  TCVBRestAPIDatabaseCustomTableDetailHandler::InitializeDetails();
  InitDetail(QStringLiteral("customer_contracts"), QStringLiteral("nwm_products_allfields"), QStringLiteral("customerid"),
             QStringLiteral("pnumber"));
}
