#pragma once
// The trial run of a contract's special agreements, as the special-agreements dialog shows it: which
// person of the upline receives which percentage of the pay amount by the career plan alone, what the
// agreements change, and the total. A module offers it by this interface's GUID.
#include "host/calc/CalcTypes.h"
#include "host/rtl/Interfaces.h"

#include <QList>
#include <QString>

struct TSpecialAgreementTrialRow {
  QString Caption;
  qint64 SellingPartnerID = 0;
  double CarreerPercent = 0;
  double DiffPercent = 0;
  double TotalPercent = 0;
  bool IsUnexpected = false;  // not on the upline, but received a share in the trial run
};

struct TSpecialAgreementTrialLine {
  QString Text;
  TLogType LogType = ltInfo;
};

class ISpecialAgreementsTrial : public virtual IInterface {
public:
  NWM_IID("{7A51D0C2-6F0B-4E7D-9C3A-2B8E4D1F6A91}");

  // Runs the trial of the calculation item AModuleIdent over contract AContractID. False with AError for
  // an unknown contract or item, an item that offers no special agreements, or a user without the right.
  virtual bool RunSpecialAgreementsTrial(qint64 AContractID, const QString& AModuleIdent,
                                         QList<TSpecialAgreementTrialRow>& ARows,
                                         QList<TSpecialAgreementTrialLine>& ALog, QString& AError) = 0;

protected:
  ~ISpecialAgreementsTrial() = default;
};
