#pragma once
// The host's list of records of named values (INamedVariantListRecords): a contract's product list, for one.
#include "host/calc/HostDataTypes.h"
#include "host/qvxml/NamedVariantList.h"
#include "host/rtl/Exceptions.h"

#include <QList>

class TNamedVariantListRecords : public TInterfacedObject, public INamedVariantListRecords {
public:
  int GetCount() override { return int(FRecords.size()); }
  IntfPtr<INamedVariantListData> GetRecord(int AIndex) override {
    if (AIndex < 0 || AIndex >= FRecords.size())
      throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    return IntfPtr<INamedVariantListData>(FRecords[AIndex].get());
  }
  // Appends an empty record and answers it.
  TNamedVariantList* Add() {
    FRecords.append(IntfPtr<TNamedVariantList>(NewInterfaced<TNamedVariantList>()));
    return FRecords.last().get();
  }

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override {
    return GetInterfaceOf<INamedVariantListRecords>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
  }

private:
  QList<IntfPtr<TNamedVariantList>> FRecords;
};
