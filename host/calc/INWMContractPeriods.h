#pragma once
// The premium periods of a contract as the persons module loads them, for the host's own programs
// (nwmhost periods). The persons main data module provides it by GUID.

#include "host/rtl/DateTime.h"
#include "host/rtl/Interfaces.h"

#include <QList>
#include <QString>
#include <array>

// Amounts by value type: net, gross, commission-relevant.
using TContractPeriodAmount = std::array<double, 3>;

// An expected commission payment of a period.
struct TContractPeriodPayment {
  qint64 PayRecordTypeID = -1;
  TDateTime PeriodDate = MinDateTime;       // due date
  TDateTime PlanedPeriodDate = MinDateTime;  // the day the model plans it on
  int ExceptionType = 0;                    // 1 generated, 2 added, 3 changed, 4 deleted, 5 added and changed
  int AmountMode = 0;
  double Amount = 0;                        // fixed amount or percent
  double Commission = 0;                    // the commission amount, 0 when Error says why not
  QString Error;
};

struct TContractPeriodRow {
  TDateTime PeriodDate = MinDateTime;
  TDateTime PeriodEndDate = MinDateTime;
  bool IsException = false;
  qint64 DBID = -1;                    // the stored row; -1 for a period not stored
  QList<int> EnteredFields;            // 1 the contract amount, 2 to 21 amount parts 0 to 19
  TContractPeriodAmount Amount{};      // effective contract amount
  QList<TContractPeriodAmount> Parts;  // effective amount parts 0 to 19
  QList<TContractPeriodPayment> Payments;
};

struct TContractPeriods {
  qint64 ContractID = -1;
  QString Number;
  int ShipPeriodID = -1;
  qint64 PayModeModelID = -1;
  int PayModeModelShipPeriodID = -1;
  QList<TContractPeriodRow> Periods;
};

class INWMContractPeriods : public virtual IInterface {
public:
  NWM_IID("{516EC7ED-31DE-4EA3-86AB-E57555601583}");

  // False when no contract has that id.
  virtual bool GetContractPeriods(qint64 AContractID, TContractPeriods& APeriods) = 0;

protected:
  ~INWMContractPeriods() = default;
};
