#include "plugins/src/persons/_CVBRestAPIDatabaseContractsTableDetailHandler.h"

const TRestDetailHandlerClass TCVBRestAPIDatabaseContractsTableDetailHandler::ClassRef{"TCVBRestAPIDatabaseContractsTableDetailHandler", []() -> TCVBRestAPIDatabaseCustomTableDetailHandler* { return new TCVBRestAPIDatabaseContractsTableDetailHandler; }};
