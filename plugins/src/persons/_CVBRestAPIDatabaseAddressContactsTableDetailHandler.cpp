#include "plugins/src/persons/_CVBRestAPIDatabaseAddressContactsTableDetailHandler.h"

const TRestDetailHandlerClass TCVBRestAPIDatabaseAddressContactsTableDetailHandler::ClassRef{"TCVBRestAPIDatabaseAddressContactsTableDetailHandler", []() -> TCVBRestAPIDatabaseCustomTableDetailHandler* { return new TCVBRestAPIDatabaseAddressContactsTableDetailHandler; }};
