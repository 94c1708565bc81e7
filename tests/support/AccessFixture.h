#pragma once
// A small sales organisation for access tests (persons, contracts, journal; catalogues of the host's
// addresses and the persons module):
//
//   selling partners: Anna > Ben > Carl (three levels); Anna > Xaver (another type) > Dora: Dora is
//   outside Anna's downline; Paul and Quinn are each other's boss (a cycle).
//   societies Soc1, Soc2; agencies Agy1, Agy2; broker Kurt with his employee Mia (her address names him);
//   Nora, an address that names no broker.
//   contracts: K1 (customer Cust1, owner Ben, recruiter Carl, broker Kurt, Soc1, Agy1, created by Anna),
//   K2 (Cust2, owner Carl, Soc2, Agy2), K3 (Cust3, owner Dora, Soc1, Agy2),
//   K4 (Cust4, owner, recruiter, broker and creator -1, Soc2), K5 (Cust5, all of them NULL, no society).
//   journal: J1 on Cust1, J2 on Cust2, J4 on Cust4, J5 on Cust5.
#include "host/data/Database.h"

#include <QHash>
#include <QString>

struct TAccessFixture {
  qint64 SellingPartner = -1;  // the selling-partner assignment
  qint64 OtherType = -1;
  QHash<QString, qint64> Id;   // by name: addresses, contracts (K1..K5), journal rows (J1, J2, J4, J5)

  qint64 operator[](const QString& AName) const { return Id.value(AName, -1); }
  // Fills the database (system reads and writes: call it before any user filter is in place).
  static TAccessFixture Fill(TDatabase& ADatabase);
};
