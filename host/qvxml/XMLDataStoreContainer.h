#pragma once
// A list of owned data stores, e.g. the attribute stores of the items read so far in one part.
#include "host/qvxml/QVXMLExport.h"
#include "host/qvxml/XMLDataStore.h"

#include <memory>
#include <vector>

class NWM_QVXML_EXPORT TXMLDataStoreContainer {
public:
  virtual ~TXMLDataStoreContainer() = default;
  virtual void Clear() { FStores.clear(); }
  int Count() const { return int(FStores.size()); }
  TXMLDataStore& Store(int AIndex) { return *FStores.at(AIndex); }
  TXMLDataStore& AddStore() { return *FStores.emplace_back(std::make_unique<TXMLDataStore>()); }

private:
  std::vector<std::unique_ptr<TXMLDataStore>> FStores;
};
