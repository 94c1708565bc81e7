#pragma once
// REST detail tables of the master "nwm_products"; the details it declares come with the REST handlers.
#include "host/framework/RestDetailHandler.h"

class TCVBRestAPIDatabaseContractsTableDetailHandler : public TCVBRestAPIDatabaseCustomTableDetailHandler {
public:
  static constexpr const char* MasterTable = "nwm_products";
  void InitializeDetails() override {}
  static const TRestDetailHandlerClass ClassRef;
};
