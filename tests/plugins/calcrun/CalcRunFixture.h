#pragma once
// The organisation a whole calculation run books in: three levels of selling partners (Top paid in CHF,
// Middle in a group with a payment splitter, Seller in a group with a storno reserve rule) and a
// provision participant of the Seller; a fund broken down by share value with two contracts; pay record
// types that route a commission to the run's gross item and its gross booking to the career item; and
// the "CALCRUN" settings that make the run test modules book it, a payout of Top and the fund's total.
#include "host/data/Database.h"
#include "host/rtl/DateTime.h"

#include <QStringList>

struct TCalcRunFixture {
  static constexpr TDateTime CalcTo = 45016.99999999;  // 2023-03-31, end of the day
  static constexpr TDateTime Day = 45016;

  qint64 Eur = -1, Chf = -1, Stamp = -1;
  qint64 CommissionAccount = -1, ReserveAccount = -1, BonusAccount = -1;
  qint64 Top = -1, Middle = -1, Seller = -1, Partner = -1;
  qint64 Fund = -1, K1 = -1, K2 = -1;
  qint64 Commission = -1, Career = -1, Payout = -1, Debit = -1;

  explicit TCalcRunFixture(TDatabase& ADb);

  // The rows a successful run of "RUNEXEC" books, per table, each row's fields joined by " " in id
  // order (amounts as plain numbers, no value as "-").
  static const QStringList AccountFields, GrossFields, PersonFields, PayoutFields, ProductTypeFields;
  QStringList ExpectedAccountRows(qint64 APass) const;
  QStringList ExpectedGrossRows(qint64 APass) const;
  QStringList ExpectedPersonRows(qint64 APass) const;
  QStringList ExpectedPayoutRows(qint64 APass) const;
  QStringList ExpectedProductTypeRows(qint64 APass) const;

  // The rows of a table in id order, as the expectations give them.
  static QStringList Rows(TDatabase& ADb, const QString& ATable, const QStringList& AFields);

private:
  qint64 Insert(const QString& ATable, const QVariantMap& AValues);
  void Persons();
  void Contracts();
  void Settings();

  TDatabase& FDb;
};
