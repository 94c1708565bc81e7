#pragma once
// The behaviour of the forex trades list: its filters (end-date period, product type, settled trades),
// the columns each settlement mode shows, the check before a trade is stored, which rows may be changed,
// the report filter and the list's commands. No widget: TfrmForexa shows it.
#include "host/data/QVRecordSet.h"
#include "host/data/QVRecordSetControl.h"
#include "host/framework/CVBLang.h"
#include "host/rtl/DateTime.h"
#include "trading/forex/_ForexSettings.h"
#include "trading/shared/ListPeriod.h"

#include <QHash>
#include <QList>
#include <QPair>
#include <functional>
#include <memory>

class TDatabase;
class TSettingsStore;

// A choice of a look-up or value list: the stored value and its text.
using TChoiceList = QList<QPair<QVariant, QString>>;

class TForexTradeList {
public:
  // The columns the settlement mode decides on; the others keep their place.
  static const QStringList ModeColumns;
  // Whether AColumn (one of ModeColumns) shows in AMode; pipwin is edited only in cmSimplePIP.
  static bool ColumnVisible(TCalcMode AMode, const QString& AColumn);
  static bool PipWinEditable(TCalcMode AMode) { return AMode == cmSimplePIP; }

  TForexTradeList(TDatabase& ADb, TSettingsStore& ASettings);
  ~TForexTradeList();
  TForexTradeList(const TForexTradeList&) = delete;
  TForexTradeList& operator=(const TForexTradeList&) = delete;

  TQVRecordSet& Trades() const { return *qvrsForexTrades; }
  const TCVBLang& Lang() const { return FLang; }
  void SetLanguage(const QString& ALanguage) { FLang.SetLanguage(ALanguage); }
  TCalcMode CalcMode() const { return TForexSettings(FSettings, FLang).CalcMode(); }

  // The form is shown: at the first show the period starts with the current month and has no end; the
  // trades are read (again).
  void AfterShow();
  bool Shown() const { return FShown; }

  // Filters. Each change reads the trades again once the list is shown.
  const TListPeriod& Period() const { return FPeriod; }
  void SetDateFrom(const QDate& ADate);
  void SetDateTo(const QDate& ADate);
  void MonthBack();
  void MonthForward();
  void WholeYear();
  bool DontShowCalced() const { return FDontShowCalced; }
  void SetDontShowCalced(bool AValue);
  bool ProdFilter() const { return FProdFilter; }
  // Switching the product filter on with no product type chosen chooses the first one.
  void SetProdFilter(bool AValue);
  qint64 ProductTypeID() const { return FProductTypeID; }
  void SetProductTypeID(qint64 AID);
  // The product types of the product filter, by name.
  TChoiceList ProductTypeChoices() const;

  // The rows a look-up field of the grid offers: product types only those this module settles.
  TChoiceList LookupChoices(const QString& AField) const;
  // The value lists of the grid's list columns (ordertype, sideid); empty for other fields.
  TChoiceList ValueList(const QString& AField) const;

  // Checks row ARecNo before it is stored: false with the field and the reason when its end date lies in
  // a settled period (on or before the latest executed pass).
  bool CheckRecord(int ARecNo, int& AWrongFieldIndex, QString& AErrorMsg) const;
  // Why the user may not write trades (the table's write right, in the active language); empty when he may.
  // The list is then read-only: no new, copied, changed or deleted trade.
  QString ReadOnlyReason() const;
  // Whether the current row may be edited or deleted: the user may write trades, there is one and it is not
  // settled.
  bool CanEditCurrent() const;
  // Told whenever that may have changed.
  std::function<void(bool ACanEdit)> OnCanEditChanged;

  // Commands. New: a trade of the filtered product type ending today, not yet stored. Copy: the current
  // trade as a new open one (not settled, no breakdown total, not imported), not yet stored. Delete: the
  // selected trades (else the current one), refused whole when one of them is settled.
  void NewTrade();
  void CopyTrade();
  void DeleteTrades();

  // The report filter of the "Liste" reports: the period (MinDateTime for an open side) and the product
  // type (-1 without product filter, 0 when none is chosen).
  struct TReportFilter {
    TDateTime From = MinDateTime;
    TDateTime To = MinDateTime;
    qint64 ProductTypeDBID = -1;
  };
  TReportFilter ReportFilter() const;

  // A row added, copied or changed and not yet stored: stored before the list is read again and before
  // the next command; a refusal raises and keeps it. Deleting drops it.
  bool HasPending() const;
  void PostPending();
  void CancelPending();

private:
  void CustomFilter();
  void RefreshIfShown();
  void BeforeWrite(int ARecNo);

  TDatabase& FDb;
  TSettingsStore& FSettings;
  TCVBLang FLang;
  std::unique_ptr<TQVRecordSet> qvrsForexTrades;
  TQVRecordSetNotifier FNotifier;
  TListPeriod FPeriod;
  bool FDontShowCalced = true;
  bool FProdFilter = false;
  qint64 FProductTypeID = 0;
  bool FInDateProbChange = false;
  bool FShown = false;
};
