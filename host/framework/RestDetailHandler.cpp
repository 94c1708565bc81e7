#include "host/framework/RestDetailHandler.h"

#include "host/framework/HostRegistries.h"

TQVCustomRecordSet* TCVBRestAPIDatabaseCustomTableDetailHandler::InitDetail(const QString& AName, const QString& ASchema,
                                                                          const QString& ALinkField,
                                                                          const QString& ANameField) {
  FDetails.append({AName, ASchema, ALinkField, ANameField});
  return nullptr;  // the REST service opens detail record sets itself
}

void TCVBRestAPIDatabaseCustomDetailTableHandler::RegisterDetailHandler(const TRestDetailHandlerClass& AClass,
                                                                        const QString& AMaster) {
  HostRegistries().RestDetailHandlers.Add(AMaster, &AClass);
}

void TCVBRestAPIDatabaseCustomDetailTableHandler::UnRegisterDetailHandler(const TRestDetailHandlerClass& AClass,
                                                                          const QString& AMaster) {
  if (THostRegistries* registries = THostRegistries::Current())
    registries->RestDetailHandlers.Remove(AMaster, [&AClass](const TRestDetailHandlerClass* AEntry) { return AEntry == &AClass; });
}

QList<const TRestDetailHandlerClass*> TCVBRestAPIDatabaseCustomDetailTableHandler::HandlersOf(const QString& AMaster) {
  THostRegistries* registries = THostRegistries::Current();
  return registries ? registries->RestDetailHandlers.FindAll(AMaster) : QList<const TRestDetailHandlerClass*>{};
}
