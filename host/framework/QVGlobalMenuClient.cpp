/*
 * Lets a data module add entries to the host's global-menu registry, stamped with itself as owner,
 * and look up or toggle only the entries it owns.
 */
#include "host/framework/QVGlobalMenuClient.h"

#include "host/framework/HostRegistries.h"

#include "host/rtl/Exceptions.h"

void TQVGlobalMenuClient::Add(TGlobalMenuEntry AEntry) {
  // Stamping the owner here is what lets Entry refuse an entry another module declared under the
  // same identifier.
  AEntry.Owner = FOwner;
  const QString name = AEntry.Identifier;
  HostRegistries().GlobalMenuEntries.Add(name, std::move(AEntry));
}

TGlobalMenuEntry* TQVGlobalMenuClient::Entry(const QString& AIdentifier) {
  auto* entry = const_cast<TGlobalMenuEntry*>(HostRegistries().GlobalMenuEntries.Find(AIdentifier));
  return entry && entry->Owner == FOwner ? entry : nullptr;
}

void TQVGlobalMenuClient::SetVisible(const QString& AIdentifier, bool AVisible) {
  TGlobalMenuEntry* entry = Entry(AIdentifier);
  if (!entry) throw Exception(QStringLiteral("Global menu: no entry \"%1\"").arg(AIdentifier));
  entry->Visible = AVisible;
}
