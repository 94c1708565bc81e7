/*
 * Keeps providers in a flat list with at most one entry per interface GUID, since Register refuses
 * a second one; Find asks that provider for the interface, and RemoveOwner drops every entry one
 * owner made.
 */
#include "host/framework/InterfaceRegistry.h"

#include "host/rtl/Exceptions.h"

void TInterfaceRegistry::Register(const TGUID& AIID, IInterface* AProvider, TDeclarationOwner AOwner) {
  if (Contains(AIID)) throw Exception(QStringLiteral("Interface %1 has a provider already").arg(AIID.toString()));
  FEntries.append({AIID, AProvider, AOwner});
}

void TInterfaceRegistry::RemoveOwner(TDeclarationOwner AOwner) {
  FEntries.removeIf([AOwner](const TEntry& AEntry) { return AEntry.Owner == AOwner; });
}

bool TInterfaceRegistry::Find(const TGUID& AIID, void** AObj) const {
  *AObj = nullptr;
  for (const TEntry& entry : FEntries)
    if (entry.IID == AIID) return entry.Provider->QueryInterface(AIID, AObj) == S_OK;
  return false;
}

bool TInterfaceRegistry::Contains(const TGUID& AIID) const {
  for (const TEntry& entry : FEntries)
    if (entry.IID == AIID) return true;
  return false;
}
