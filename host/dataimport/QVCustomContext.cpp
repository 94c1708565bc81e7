#include "host/dataimport/QVCustomContext.h"

TQVContextObject* TQVCustomContext::ByName(const QString& AName) const { return FObjects.value(AName).get(); }

void TQVCustomContext::AddObject(const QString& AName, std::unique_ptr<TQVContextObject> AObject)
{
  FObjects.insert(AName, std::shared_ptr<TQVContextObject>(std::move(AObject)));
}

void TQVCustomContext::Clear()
{
  FVariables.clear();
  FObjects.clear();
}
