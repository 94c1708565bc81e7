#pragma once
// What the next run books for one open received commission line, partner by partner: the line booked as the
// run would book it (the rate of the version it corrects included), inside a transaction that is rolled
// back, so that nothing stays. The module that books received commissions offers it by this interface's GUID.
#include "host/rtl/Interfaces.h"

#include <QList>
#include <QString>

struct TCommissionTrialRow {
  qint64 PersonID = 0;
  qint64 CurrencyID = 0;  // the currency the partner's rows are kept in
  double Amount = 0;
};

class ICommissionTrial : public virtual IInterface {
public:
  NWM_IID("{3E8B2A61-0C4D-4F7A-9B15-6D2E8C0A4F93}");

  // The partners' rows line ALineID would book now, summed per partner and currency. False with AError when
  // the line cannot be booked now (no contract, no rate, a refused booking).
  virtual bool BookingTrial(qint64 ALineID, QList<TCommissionTrialRow>& ARows, QString& AError) = 0;

protected:
  ~ICommissionTrial() = default;
};
