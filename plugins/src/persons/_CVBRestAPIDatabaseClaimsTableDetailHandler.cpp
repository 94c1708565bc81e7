#include "plugins/src/persons/_CVBRestAPIDatabaseClaimsTableDetailHandler.h"

const TRestDetailHandlerClass TCVBRestAPIDatabaseClaimsTableDetailHandler::ClassRef{"TCVBRestAPIDatabaseClaimsTableDetailHandler", []() -> TCVBRestAPIDatabaseCustomTableDetailHandler* { return new TCVBRestAPIDatabaseClaimsTableDetailHandler; }};
