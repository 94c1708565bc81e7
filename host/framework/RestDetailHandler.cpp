/*
 * Implements detail handlers and their registry. Bind stores the request's service, master table
 * and master id, which InitDetail then uses to build a record set filtered on the link field. The
 * static functions add, remove and list handler classes in the host registries under the master
 * table's name.
 */
#include "host/framework/RestDetailHandler.h"

#include "host/framework/HostRegistries.h"
#include "host/framework/RestService.h"

#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"

void TCVBRestAPIDatabaseCustomTableDetailHandler::Bind(TCVBCustomRestService* AService, const QString& AMaster, qint64 AMasterID) {
  FService = AService;
  FMaster = AMaster;
  FMasterID = AMasterID;
}

TQVCustomRecordSet* TCVBRestAPIDatabaseCustomTableDetailHandler::InitDetail(const QString& AName, const QString& ASchema,
                                                                          const QString& ALinkField,
                                                                          const QString& ANameField) {
  // When unbound, the declaration is still appended, with a null record set; the REST service's
  // Answer skips such declarations.
  TRestDetailDeclaration detail{AName, ASchema, ALinkField, ANameField, nullptr};
  if (FService) {
    // A schema the database lacks returns before the append, so the detail is not declared at all.
    if (!FService->SchemaExists(ASchema))
      return nullptr;
    auto rs = std::make_shared<TQVRecordSet>(FService->Database(), ASchema);
    rs->Filters().AddFilter(ALinkField, FMasterID);
    // Ordered by the schema's key, or by the link field when there is none. Answer replaces this
    // order with the key when it pages.
    rs->AddOrder(FService->Database().Catalogue().Schema(ASchema).KeyField.isEmpty()
                     ? ALinkField
                     : FService->Database().Catalogue().Schema(ASchema).KeyField);
    detail.RecordSet = rs;
  }
  FDetails.append(detail);
  return detail.RecordSet.get();
}

void TCVBRestAPIDatabaseCustomTableDetailHandler::RemoveDetail(const QString& AName) {
  // Removes every declaration with that name, not only the first.
  FDetails.removeIf([&AName](const TRestDetailDeclaration& ADetail) { return ADetail.Name == AName; });
}

void TCVBRestAPIDatabaseCustomDetailTableHandler::RegisterDetailHandler(const TRestDetailHandlerClass& AClass,
                                                                        const QString& AMaster) {
  HostRegistries().RestDetailHandlers.Add(AMaster, &AClass);
}

void TCVBRestAPIDatabaseCustomDetailTableHandler::UnRegisterDetailHandler(const TRestDetailHandlerClass& AClass,
                                                                          const QString& AMaster) {
  // With no current registries, nothing is removed, and HandlersOf answers an empty list.
  if (THostRegistries* registries = THostRegistries::Current())
    registries->RestDetailHandlers.Remove(AMaster, [&AClass](const TRestDetailHandlerClass* AEntry) { return AEntry == &AClass; });
}

QList<const TRestDetailHandlerClass*> TCVBRestAPIDatabaseCustomDetailTableHandler::HandlersOf(const QString& AMaster) {
  THostRegistries* registries = THostRegistries::Current();
  return registries ? registries->RestDetailHandlers.FindAll(AMaster) : QList<const TRestDetailHandlerClass*>{};
}
