#pragma once
// The calculation items of one plug-in, as a client hands them to the engine's registry.

#include "host/calc/INWMCalc.h"

class INWMCalcClient : public virtual IInterface {
public:
  NWM_IID("{5950B917-53E5-48F9-8B33-66A2E93435D4}");

  virtual int Get_Count() = 0;
  virtual INWMCalc* Get_Calc(int Index) = 0;

protected:
  ~INWMCalcClient() = default;
};
