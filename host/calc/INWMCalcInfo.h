#pragma once
// The information-query side of a booking: a booking made only to answer a query reports what it
// would book (and its log lines) here instead of writing.

#include "host/calc/CalcTypes.h"
#include "host/rtl/Interfaces.h"

#include <QString>

class INWMCalcInfo : public virtual IInterface {
public:
  NWM_IID("{416CB186-4B53-4953-BFB4-2C16F0834258}");

  virtual bool Get_QueryInformationOnly() = 0;
  virtual void Do_PersonInformationQueryResult(qint64 AAddressID, double AAmount, double APercent,
                                               qint64 AccountTypeID = 0) = 0;
  virtual void Do_InformationQueryWriteLog(const QString& AMsg, TLogType LogType = ltInfo,
                                           TLogLevel LogLevel = lvNone) = 0;
  virtual int Get_InformationQueryType() = 0;

protected:
  ~INWMCalcInfo() = default;
};
