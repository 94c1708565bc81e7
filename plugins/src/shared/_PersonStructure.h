#pragma once
// The sales-partner tree. What is here is the surface the persons data module calls; loading, moving and
// the host interfaces come with the person structure itself.
#include "host/rtl/DateTime.h"

#include <QString>

class IMainInterface;

class TPersonStructure {
public:
  explicit TPersonStructure(void* /*AOwner*/) {}
  virtual ~TPersonStructure() = default;

  // Reloads the tree of the persons of FSalesPersonTypeID from "nwm_struct_addressesdata".
  virtual void LoadFromTable() { ++FLoadCount; }
  int LoadCount() const { return FLoadCount; }

  IMainInterface* FMainInterface = nullptr;
  QString FPluginGUID;
  qint64 FSalesPersonTypeID = -1;

private:
  int FLoadCount = 0;
};
