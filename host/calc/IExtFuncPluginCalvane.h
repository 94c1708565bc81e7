#pragma once
// The general calculation module's interface for other modules and, as "FinanceCalc", for scripts.
#include "host/calc/IExtFuncPlugin.h"

class IExtFuncPluginCalvane : public IExtFuncPlugin {
public:
  NWM_IID("{6A55B077-BB5A-43EE-945D-6F746DF3A66D}");

  // ORDER: the first operation of the host interface.
  // Opens the commission form on that commission; nothing when the form is not registered.
  virtual void Do_ShowCommission(qint64 ACommissionID) = 0;
  // Id of the first commission type of that name.
  virtual qint64 Get_CommissionTypeIDByName(const QString& AName) = 0;
  // The pay record type of a commission type.
  virtual qint64 Get_CommissionPayRecordTypeID(qint64 ACommissionTypeID) = 0;
  // The first default commission type of a pay record type; -1 when none.
  virtual qint64 Get_DefaultCommissionTypeByPayRecordTypeID(qint64 APayRecordTypeID) = 0;
  // Id of the first career type of that title; -1 when none.
  virtual qint64 Get_CarreerTypeIDIDByName(const QString& AName) = 0;
  // A person's fixed level settings for a career type and product type: the level, or 0 and every
  // output 0 when no row applies.
  virtual int Get_OptionalPersonProductLevel(qint64 CarreerTypeID, qint64 ProductTypeDBID, qint64 AddressID,
                                             int& MinLevel, int& MaxLevel, double& PercentFix, double& PercentUVFix,
                                             double& ProvisionFactor, double& ProvisionFactorUV, double& AdvVolEV,
                                             double& AdvVolUV) = 0;

protected:
  ~IExtFuncPluginCalvane() = default;
};
