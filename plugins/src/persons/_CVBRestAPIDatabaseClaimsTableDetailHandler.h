#pragma once
// REST detail tables of the master "nwm_claims": payments, journal and notes of a claim.
#include "host/framework/RestDetailHandler.h"

class TCVBRestAPIDatabaseClaimsTableDetailHandler : public TCVBRestAPIDatabaseCustomTableDetailHandler {
public:
  static constexpr const char* MasterTable = "nwm_claims";
  void InitializeDetails() override;
  void WithdrawDetail(const QString& AName) { RemoveDetail(AName); }
  static const TRestDetailHandlerClass ClassRef;
};
