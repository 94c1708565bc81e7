#pragma once
// One person booking on its way from the storno reserve rules through the payment splitter into
// "nwm_accountrecords": the values every step hands on, changed only where a step says so.
#include "host/calc/CalcTypes.h"
#include "host/calc/IContractInfos.h"
#include "host/calc/INWMCalcRecord.h"
#include "host/calc/HostDataTypes.h"
#include "host/rtl/DateTime.h"

#include <QString>

struct TNWMAccountBooking {
  IContractInfos* ContractInfos = nullptr;  // may be nil
  qint64 ExecuteDBID = -1;
  qint64 AddressID = -1;                     // the person
  double Amount = 0;
  TDateTime ValDate = MinDateTime;
  QString Descr;
  qint64 PayRecordType = -1;
  qint64 ProductDBID = -1;                   // the contract, -1 for none
  qint64 ProductBruttoRecordDBID = -1;       // the gross record that caused the booking
  TStructBookingMode StructBookingMode = sbmNone;
  double DealedVolume = 0;
  qint64 AccountTypeID = 0;
  bool IsPayOut = false;
  double ProvisionsFactor = 1;
  double ProvisionsPercent = 0;
  bool IsOverRun = false;
  INamedVariantListData* Info = nullptr;     // extra columns of the row
  qint64 PaymentSplitterTypeDBID = 0;
  bool BookVol = true;
  bool BookEVVol = true;
  bool BookUVVol = true;
  INWMCalcRecord* CalcRecord = nullptr;      // the booking record, may be nil
};
