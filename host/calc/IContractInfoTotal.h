#pragma once
// The totals of one currency in a contract-info list.

#include "host/rtl/Interfaces.h"

class IContractInfoTotal : public virtual IInterface {
public:
  NWM_IID("{B3B0F4F8-4BB6-4216-83B5-EF70A9780257}");

  virtual double Get_Amount() = 0;
  virtual double Get_Shares() = 0;
  virtual double Get_ExchangedAmount() = 0;
  virtual qint64 Get_CurrencyDBID() = 0;
  virtual double Get_Custom1() = 0;
  virtual void Set_Custom1(double Value) = 0;

protected:
  ~IContractInfoTotal() = default;
};
