/*
 * Declares one contract's share in a contract-info list as a counted interface found by its GUID,
 * with read slots and a few write slots.
 */
#pragma once
// One contract's share in a contract-info list. (The name is the host's, spelling included.)

#include "host/rtl/DateTime.h"
#include "host/rtl/Interfaces.h"

#include <QString>

class IContracInfoItem : public virtual IInterface {
public:
  NWM_IID("{8E16A9AD-2E93-4E39-87D1-6BB419CC4643}");

  // ORDER: slot order of the host interface and of the script class.
  virtual qint64 Get_ProductTypeDBID() = 0;
  virtual qint64 Get_CustomerDBID() = 0;
  virtual qint64 Get_SellingpartnerDBID() = 0;
  virtual qint64 Get_HandlerDBID() = 0;
  virtual QString Get_ContractName() = 0;
  virtual double Get_OrigAmount() = 0;
  virtual qint64 Get_CurrencyDBID() = 0;
  virtual qint64 Get_SocietyID() = 0;
  virtual double Get_Amount() = 0;
  virtual double Get_MaxFull() = 0;
  virtual double Get_NewMaxFull() = 0;
  virtual double Get_NewMaxFullDifference() = 0;
  virtual double Get_NewAmount() = 0;
  virtual double Get_Shares() = 0;
  virtual double Get_ExRate() = 0;
  virtual double Get_WinPercent() = 0;
  virtual qint64 Get_DBID() = 0;
  // The only writable values are the handler and the three "New" figures. The rest are read-only.
  virtual void Set_HandlerDBID(qint64 Value) = 0;
  virtual void Set_NewMaxFull(double Value) = 0;
  virtual void Set_NewAmount(double Value) = 0;
  virtual void Set_NewMaxFullDifference(double Value) = 0;
  // These slots come after the setters. Under the ORDER rule, adding a slot anywhere but at the
  // end would shift the slots that follow it.
  virtual double Get_Leverage() = 0;
  virtual TDateTime Get_StartDate() = 0;
  virtual TDateTime Get_StopDate() = 0;
  virtual TDateTime Get_QuitDate() = 0;
  virtual QString Get_ProposalNumber() = 0;

protected:
  ~IContracInfoItem() = default;
};
