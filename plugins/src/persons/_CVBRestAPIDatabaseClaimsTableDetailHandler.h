#pragma once
// REST detail tables of the master "nwm_claims"; the details it declares come with the REST handlers.
#include "host/framework/RestDetailHandler.h"

class TCVBRestAPIDatabaseClaimsTableDetailHandler : public TCVBRestAPIDatabaseCustomTableDetailHandler {
public:
  static constexpr const char* MasterTable = "nwm_claims";
  void InitializeDetails() override {}
  static const TRestDetailHandlerClass ClassRef;
};
