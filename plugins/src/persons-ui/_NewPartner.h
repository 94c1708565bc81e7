#pragma once
// A new sales partner placed in the structure ("Neuer Partner" of the sales partners form): an address
// (a new one or one that is no partner yet) under a superior, with what a partner needs to be paid: the
// person's row (its superior and the superior's person type) and its calculation settings (career level,
// currency). Without a superior the partner is the first of his line, directly under the company, in the
// sales structure's person type. A new address is kept unsaved until the partner is stored: the address,
// the person and his settings are written through record sets in one transaction, so the data layer's
// rights hold: the structure's "Edit structure" (101), which the form asks first, and the addresses' own.
#include <QList>
#include <QString>

#include <memory>

class TDatabase;
class TNewAddress;

// The levels of the career plan, ascending: of every career type, or of the one whose identifier (its
// calculation item's) is ACareerType. Empty when the plan has none. APlanKnown tells whether the
// installation has career plans at all (the general calculation module's); without them any level counts.
QList<int> CareerPlanLevels(TDatabase& ADatabase, const QString& ACareerType = {}, bool* APlanKnown = nullptr);

class TNewPartner {
public:
  struct TCurrency {
    qint64 ID = -1;
    QString Code;
  };

  // ABossID: the superior (0 or less: the top level, under the company).
  TNewPartner(TDatabase& ADatabase, qint64 ABossID);
  ~TNewPartner();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  qint64 BossID() const { return FBossID; }
  QString BossCaption() const;
  // A stored address chosen (-1: none, or a new one is pending).
  qint64 AddressID() const { return FAddressID; }
  void SetAddressID(qint64 AAddressID);
  // A new address, not stored yet: it is stored with the partner (and dropped with him).
  void SetNewAddress(std::unique_ptr<TNewAddress> AAddress);
  bool HasNewAddress() const { return FNewAddress != nullptr; }
  QString AddressCaption() const;
  // The career level: one of the levels of the career plan (Levels).
  int Level() const { return FLevel; }
  void SetLevel(int ALevel) { FLevel = ALevel; }
  // The levels of the career plan, ascending; empty when the plan has none (or the general calculation is
  // not part of the installation: then any level from 1 is taken).
  QList<int> Levels() const;
  qint64 CurrencyID() const { return FCurrencyID; }
  void SetCurrencyID(qint64 AID) { FCurrencyID = AID; }
  QList<TCurrency> Currencies() const;

  // Whether the user may add partners; else why not (the right by caption, for the user).
  static bool Allowed();
  QString Refusal() const;
  // What keeps the partner from being stored as it is (a text for the user), empty when nothing does.
  QString Problem() const;
  // Stores the partner (and his new address); raises with Problem's text or the data layer's refusal
  // (nothing stored then, a new address still pending). Answers the partner's address id.
  qint64 Save();

private:
  QString Text(const char* AKey) const;
  QVariant BossValue(const QString& ATable, const QString& AKeyField, const QString& AField) const;
  // The person type the partner takes: the superior's; without one the sales structure's.
  QVariant PersonType() const;
  bool PlanKnown() const;

  TDatabase& FDatabase;
  QString FLanguage = QStringLiteral("de");
  qint64 FBossID;
  qint64 FAddressID = -1;
  std::unique_ptr<TNewAddress> FNewAddress;
  int FLevel = 1;
  qint64 FCurrencyID = -1;
};
