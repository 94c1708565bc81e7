#pragma once
// A new sales partner placed in the structure ("Neuer Partner" of the sales partners form): an address
// (a new one or one that is no partner yet) under a superior, with what a partner needs to be paid: the
// person's row (its superior and the superior's person type) and its calculation settings (career level,
// currency). Written through record sets in one transaction, so the data layer's rights hold: the
// structure's "Edit structure" (101), which the form asks first.
#include <QList>
#include <QString>

class TDatabase;

class TNewPartner {
public:
  struct TCurrency {
    qint64 ID = -1;
    QString Code;
  };

  // ABossID: the superior (0 or less: the top level).
  TNewPartner(TDatabase& ADatabase, qint64 ABossID);

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  qint64 BossID() const { return FBossID; }
  QString BossCaption() const;
  qint64 AddressID() const { return FAddressID; }
  void SetAddressID(qint64 AAddressID) { FAddressID = AAddressID; }
  QString AddressCaption() const;
  int Level() const { return FLevel; }
  void SetLevel(int ALevel) { FLevel = ALevel; }
  qint64 CurrencyID() const { return FCurrencyID; }
  void SetCurrencyID(qint64 AID) { FCurrencyID = AID; }
  QList<TCurrency> Currencies() const;

  // Whether the user may add partners; else why not (the right by caption, for the user).
  static bool Allowed();
  QString Refusal() const;
  // What keeps the partner from being stored as it is (a text for the user), empty when nothing does.
  QString Problem() const;
  // Stores the partner; raises with Problem's text or the data layer's refusal (nothing stored then).
  // Answers the partner's address id.
  qint64 Save();

private:
  QString Text(const char* AKey) const;
  QVariant BossValue(const QString& ATable, const QString& AKeyField, const QString& AField) const;

  TDatabase& FDatabase;
  QString FLanguage = QStringLiteral("de");
  qint64 FBossID;
  qint64 FAddressID = -1;
  int FLevel = 1;
  qint64 FCurrencyID = -1;
};
