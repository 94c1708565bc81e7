/*
 * Keeps a module's document targets and links them to the host. Add gives each target its client
 * and position, keeps it on the heap, and, when the client has an owner, declares it in the host's
 * DocumentTargets registry; the destructor removes those declarations again by matching the client
 * pointer. Targets and FindTarget look at the CRM module's own target first, then at every
 * declared one. Storing and value-list refreshes go through the client's two callbacks.
 */
#include "host/modules/CVBDocumentTargetClient.h"

#include "host/modules/CRMPlugin.h"

#include "host/framework/HostRegistries.h"
#include "host/rtl/Exceptions.h"

// With two properties of the same identifier, the first in TargetProps is answered.
TCVBDocumentTargetProp* TCVBDocumentTarget::TargetPropByIdentifier(const QString& AIdentifier) {
  for (TCVBDocumentTargetProp& prop : TargetProps)
    if (prop.Identifier.compare(AIdentifier, Qt::CaseInsensitive) == 0) return &prop;
  return nullptr;
}

// The map is walked instead of looked up because a lookup would be case-sensitive: a key
// "Customer" answers a property "customer".
QVariant TDocumentAttributeValues::ResolvedValue(const TCVBDocumentTargetProp& AProp) const {
  for (auto it = PropertyValues.begin(); it != PropertyValues.end(); ++it)
    if (it.key().compare(AProp.Identifier, Qt::CaseInsensitive) == 0) return it.value();
  return QVariant();
}

// ASchema is not used here; a name already in ANamedValues is overwritten.
void TDocumentAttributeValues::FillNamedValues(const QString&, QVariantMap& ANamedValues) const {
  for (auto it = Attributes.begin(); it != Attributes.end(); ++it) ANamedValues.insert(it.key(), it.value());
}

TCVBDocumentTargetClient::TCVBDocumentTargetClient(TDeclarationOwner AOwner) : FOwner(AOwner) {}

// Only an owned client declared its targets, so only it removes them; the check on Current keeps
// this from running into a null registry.
TCVBDocumentTargetClient::~TCVBDocumentTargetClient() {
  if (FOwner && THostRegistries::Current())
    THostRegistries::Current()->DocumentTargets.RemoveWhere(
        [this](const TDocumentTargetDeclaration& ADeclaration) { return ADeclaration.Target && ADeclaration.Target->Client == this; });
}

// Index is read before the push, so the first target gets 0; the unique_ptr keeps the target's
// address fixed as FTargets grows, which the registry's &target pointer needs.
TCVBDocumentTarget& TCVBDocumentTargetClient::Add(TCVBDocumentTarget ATarget) {
  ATarget.Client = this;
  ATarget.Index = Count();
  FTargets.push_back(std::make_unique<TCVBDocumentTarget>(std::move(ATarget)));
  TCVBDocumentTarget& target = *FTargets.back();
  if (FOwner)
    HostRegistries().DocumentTargets.Add(target.Identifier,
                                         {FOwner, target.Identifier, target.Caption, target.AttributeSchemas, &target});
  return target;
}

void TCVBDocumentTargetClient::InvalidateValueList(TCVBDocumentTarget& AItem, TCVBDocumentTargetProp& AProp) {
  if (OnInvalidateValueList) OnInvalidateValueList(this, AItem, AProp);
}

void TCVBDocumentTargetClient::StoreDocument(TCVBDocumentTarget& AItem, TDocumentAttributeValues& AValues, bool AMoveDocument) {
  if (!OnStoreDocument) throw Exception(QStringLiteral("The document target %1 cannot store documents").arg(AItem.Identifier));
  OnStoreDocument(this, AItem, AValues, AMoveDocument);
}

QList<TCVBDocumentTarget*> TCVBDocumentTargetClient::Targets() {
  QList<TCVBDocumentTarget*> targets{&TCRMPlugin::HostDocumentTarget()};
  if (THostRegistries::Current())
    for (const TDocumentTargetDeclaration& declaration : THostRegistries::Current()->DocumentTargets.Items())
      if (declaration.Target) targets.append(declaration.Target);
  return targets;
}

// The host's target is tried first, so a declared target with the same identifier, ignoring case,
// is never found here.
TCVBDocumentTarget* TCVBDocumentTargetClient::FindTarget(const QString& AIdentifier) {
  for (TCVBDocumentTarget* target : Targets())
    if (target->Identifier.compare(AIdentifier, Qt::CaseInsensitive) == 0) return target;
  return nullptr;
}
