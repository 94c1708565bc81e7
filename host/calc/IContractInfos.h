#pragma once
// The contracts that share in one product type's result, with totals per currency and overall.

#include "host/calc/CalcTypes.h"
#include "host/calc/IContracInfoItem.h"
#include "host/calc/IContractInfoTotal.h"

class IContractInfos : public virtual IInterface {
public:
  NWM_IID("{77A172BD-9B4D-4D5E-AE4A-F0ABAFCA2F62}");

  // ORDER: slot order of the host interface and of the script class. Item and total results are
  // handed out for the length of the caller's use; see the implementation for their lifetime.
  virtual qint64 Get_CurrencyDBID() = 0;
  virtual qint64 Get_ExRateDBID() = 0;
  virtual double Get_TotalSum(bool DIncludeLeverage = false) = 0;
  virtual double Get_TotalShares() = 0;
  virtual int Get_Count() = 0;
  virtual IntfPtr<IContracInfoItem> Get_Item(int Index) = 0;
  virtual IntfPtr<IContracInfoItem> Get_ItemByDBID(qint64 DBID) = 0;
  virtual IntfPtr<IContracInfoItem> Get_ItemByName(const QString& AName) = 0;
  virtual IntfPtr<IContracInfoItem> Get_ItemByNameEx1(const QString& AName) = 0;
  virtual IntfPtr<IContractInfoTotal> Get_TotalByCurr(qint64 CurrencyDBID) = 0;
  virtual int Get_TotalCount() = 0;
  virtual IntfPtr<IContractInfoTotal> Get_Total(int Index) = 0;
  virtual TDateTime Get_ContractStartDate() = 0;
  virtual TDateTime Get_ValDate() = 0;
  virtual TBreakDownMode Get_BreakDownMode() = 0;

protected:
  ~IContractInfos() = default;
};
