#pragma once
// The tree of sales partners as calculation items of every module read it.

#include "host/calc/IPersonItem.h"

class IPersonStructure : public virtual IInterface {
public:
  NWM_IID("{92659343-B2AF-43B9-9B6F-5E2EF7E122D6}");

  virtual int GetCount() = 0;
  virtual IPersonItem* GetItem(int Index) = 0;
  // nullptr when no loaded person has that id.
  virtual IPersonItem* GetItemByID(qint64 ID) = 0;

protected:
  ~IPersonStructure() = default;
};
