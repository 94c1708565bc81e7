#pragma once
// REST detail tables of the master "adresses"; the details it declares come with the REST handlers.
#include "host/framework/RestDetailHandler.h"

class TCVBRestAPIDatabaseAddressContactsTableDetailHandler : public TCVBRestAPIDatabaseCustomTableDetailHandler {
public:
  static constexpr const char* MasterTable = "adresses";
  void InitializeDetails() override {}
  static const TRestDetailHandlerClass ClassRef;
};
