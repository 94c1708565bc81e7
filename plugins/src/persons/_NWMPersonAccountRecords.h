#pragma once
// The rows of a person's account ("nwm_accountrecords"): each booking converted from the contract's
// currency into the person's, its dealed volume counted as own volume, structure volume or neither.
#include "plugins/src/persons/_NWMAccountBooking.h"

class IPersonStructure;
class TNWMPersonAccountServices;

class TNWMPersonAccountRecords {
public:
  explicit TNWMPersonAccountRecords(TNWMPersonAccountServices& AServices) : FServices(AServices) {}

  // The new row's id (0 inside a booking batch, which sends the row). A refused conversion or an insert without id raises; nothing is written then.
  qint64 AddPersonAccountRecord(const TNWMAccountBooking& ABooking);
  // True when APersonID is AStartID or one of its bosses in AStructure. The walk takes at most as many
  // steps as the structure has persons, so boss links that form a cycle end it too. Without a
  // structure only the start person itself is on its upline.
  static bool IsPersonOnUpline(IPersonStructure* AStructure, qint64 APersonID, qint64 AStartID);

private:
  struct TCurrencies {
    qint64 Contract = -1;
    qint64 Person = -1;
  };
  void ConvertToPersonCurrency(const TNWMAccountBooking& ABooking, const TCurrencies& ACurrencies, double& AAmount,
                               double& ADealedVolume, QString& ADescr);
  TStructBookingMode VolumeKind(const TNWMAccountBooking& ABooking, qint64 ASellingPartnerDBID);
  qint64 Insert(const TNWMAccountBooking& ABooking, double AAmount, double ADealedVolume, const QString& ADescr,
                qint64 ACurrencyDBID, TStructBookingMode AVolumeKind);
  QString FormatAmount(double AValue);

  TNWMPersonAccountServices& FServices;
};
