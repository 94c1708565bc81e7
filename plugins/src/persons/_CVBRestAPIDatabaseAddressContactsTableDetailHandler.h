#pragma once
// REST detail tables of the master "adresses": the customer's contracts.
#include "host/framework/RestDetailHandler.h"

class TCVBRestAPIDatabaseAddressContactsTableDetailHandler : public TCVBRestAPIDatabaseCustomTableDetailHandler {
public:
  static constexpr const char* MasterTable = "adresses";
  void InitializeDetails() override;
  static const TRestDetailHandlerClass ClassRef;
};
