#pragma once
// The start page's contract lists of the logged-in adviser: "Berater Policenliste" (his contracts that
// are not archived; an administrator sees everybody's) and "Berater Policenablaufliste" (of those, the
// ones whose end or main settlement lies within the days before). Edit opens the contract, "Kunde
// anzeigen" its customer. A list shown again reads its rows again only when they went stale.
#include "host/data/QVRecordSet.h"
#include "host/rtl/DateTime.h"

#include <QString>
#include <QStringList>

#include <memory>

class TfrmPluginNWMStartPageContractList {
public:
  static const char* const Schema;  // "nwm_products_allfields"

  TfrmPluginNWMStartPageContractList();
  virtual ~TfrmPluginNWMStartPageContractList();

  virtual void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  QString Text(const QString& AKey) const;
  virtual QString Caption() const { return Text(QStringLiteral("IDS_CAPCONTLIST")); }

  TQVRecordSet& Contracts() const { return *qvrsContracts; }
  // The grid's columns at first.
  static QStringList DefaultColumns();

  // The list's conditions, given the record set's filters at each load: not archived and, unless the
  // host's main interface answers 1 to its mode query (an administrator), the user's own contracts.
  virtual void ApplyListFilter(TDBSchemaFilters& AFilters) const;
  // The list became visible: the first time it reads its rows, later only when they are stale. Answers
  // whether it read.
  bool RefreshIfStale();
  // Why the user may not read the list (the refusal in his language; empty when he may): the list then
  // reads nothing.
  QString ReadRefusal() const;

  bool HasFocusedContract() const;
  // "Kunde anzeigen": the focused contract's customer (nothing without one).
  bool CanShowCustomer() const;
  void ShowCustomer();
  // Edit: the focused contract in the contract editor.
  void EditContract();
  int PositionX = 0;
  int PositionY = 0;

protected:
  QString FLanguage = QStringLiteral("de");

private:
  std::unique_ptr<TQVRecordSet> qvrsContracts;
};

class TfrmPluginNWMStartPageContractDueList : public TfrmPluginNWMStartPageContractList {
public:
  QString Caption() const override { return Text(QStringLiteral("IDS_CAPCONTDUELIST")); }
  int DaysBefore() const { return FDaysBefore; }
  void SetDaysBefore(int ADays) { FDaysBefore = ADays; }
  // The contract list's conditions, then: the end within the days (a contract not quit; the open end is
  // no end) or the main settlement within them, as the contract due list has them.
  void ApplyListFilter(TDBSchemaFilters& AFilters) const override;

private:
  int FDaysBefore = 90;
};
