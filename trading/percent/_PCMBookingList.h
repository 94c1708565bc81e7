#pragma once
// The behaviour of the percent trading results list: the product-type groups and, per group, its results
// filtered by value-date period and settled rows; which rows may be changed and the list's commands. No
// widget: TfrmPluginPCMBookings shows it.
#include "host/data/QVRecordSet.h"
#include "host/data/QVRecordSetControl.h"
#include "host/framework/CVBLang.h"
#include "trading/shared/ListPeriod.h"

#include <QList>
#include <QPair>
#include <functional>
#include <memory>

class TDatabase;

using TChoiceList = QList<QPair<QVariant, QString>>;

class TPCMBookingList {
public:
  explicit TPCMBookingList(TDatabase& ADb);
  ~TPCMBookingList();
  TPCMBookingList(const TPCMBookingList&) = delete;
  TPCMBookingList& operator=(const TPCMBookingList&) = delete;

  TQVRecordSet& Groups() const { return *qvrsProductTypeGroups; }
  TQVRecordSet& Bookings() const { return *qvrsBookings; }
  const TCVBLang& Lang() const { return FLang; }
  void SetLanguage(const QString& ALanguage) { FLang.SetLanguage(ALanguage); }

  // The form is shown: at the first show the period starts with the current month and has no end; the
  // groups are read, and the results of the current group.
  void AfterShow();
  // The current group's id; 0 when there is no current group.
  qint64 CurrentGroupID() const;

  const TListPeriod& Period() const { return FPeriod; }
  void SetDateFrom(const QDate& ADate);
  void SetDateTo(const QDate& ADate);
  void MonthBack();
  void MonthForward();
  void WholeYear();
  bool DontShowCalced() const { return FDontShowCalced; }
  void SetDontShowCalced(bool AValue);

  // The product types a result of the current group may name: those of the group this module settles.
  TChoiceList LookupChoices(const QString& AField) const;
  // Why the user may not write results (the table's write right, in the active language); empty when he may.
  // The list is then read-only: no new, copied, changed or deleted result.
  QString ReadOnlyReason() const;
  // Whether the current result may be edited or deleted: the user may write results, there is one and it
  // is not settled.
  bool CanEditCurrent() const;
  std::function<void(bool ACanEdit)> OnCanEditChanged;
  // Told what went wrong where no caller can be told (a pending result dropped when the group changes).
  std::function<void(const QString& AMessage)> OnError;

  // Commands. New: a result of the current group valued today, not yet stored. Copy: the current result as
  // a new open one, not yet stored. Delete: the selected results (else the current one), refused whole
  // when one of them is settled.
  void NewBooking();
  void CopyBooking();
  void DeleteBookings();

  // A result added, copied or changed and not yet stored: stored before the list is read again and before
  // the next command; a refusal raises and keeps it. Deleting drops it.
  bool HasPending() const;
  void PostPending();
  void CancelPending();

private:
  void GroupChanged();
  void CustomFilter();
  void RefreshIfShown();
  void BeforeWrite(int ARecNo);

  TDatabase& FDb;
  TCVBLang FLang;
  std::unique_ptr<TQVRecordSet> qvrsProductTypeGroups;
  std::unique_ptr<TQVRecordSet> qvrsBookings;
  TQVRecordSetNotifier FNotifier;
  TListPeriod FPeriod;
  bool FDontShowCalced = true;
  bool FInDateProbChange = false;
  bool FShown = false;
};
