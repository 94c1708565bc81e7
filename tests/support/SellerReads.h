#pragma once
// The reads a seller works with (the admin guide's seller): the contracts form's right and "Read addresses".
// His access filters then decide which contracts and customers he reads.
#include "host/data/AccessScope.h"
#include "host/framework/UserAccess.h"

inline void GrantSellerReads(TDatabase& ADatabase, qint64 AUserID) {
  TSystemAccessScope administrator;
  TUserAccess::Grant(ADatabase, AUserID, TGUID("{14003704-5069-4B18-AA23-A71F76B231C2}"), 3);  // Sales/Contracts
  TUserAccess::Grant(ADatabase, AUserID, TGUID("{5C3A6E1D-8B2F-4C7A-9E41-2D6F0B8A7C15}"), 101);  // Read addresses
}
