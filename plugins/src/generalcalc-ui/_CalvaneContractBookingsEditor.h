#pragma once
// What the commissions work form does, without its widget: the period of the form, the options (stored
// per user), the commission list with its filters, detail rows, locks of booked rows, the value-date
// check and the marks, and the opening on one commission ("COMID=").
#include "plugins/src/generalcalc/_CommissionCalculator.h"

#include "host/calc/CommissionDecision.h"

#include "host/data/QVRecordSet.h"
#include "host/rtl/DateTime.h"

#include <QHash>
#include <QList>
#include <QString>
#include <memory>

class TdmCalvaneMain;
class TSettingsStore;

class TCalvaneContractBookingsEditor {
public:
  enum TPeriodKind { pkNone, pkWeek, pkMonth, pkQuarter, pkYear };
  // The option boxes; the first seven are stored per user, the last always starts unchecked.
  enum TOption {
    opHideAssigned,
    opHideCalced,
    opHideExpected,
    opHideUnExpected,
    opFilterComListByDate,
    opUseExactPeriodMatch,
    opMatchOnlySameAmountSign,
    opExactSingleBookingsMode,
    opCount
  };
  // The record flag bit that marks a commission as not approved (drawn bold).
  static constexpr qint64 NotApprovedFlag = 2;

  // AUserSettings: the user's settings store (the options' checks), may be nullptr.
  TCalvaneContractBookingsEditor(TdmCalvaneMain& ADm, TSettingsStore* AUserSettings);
  ~TCalvaneContractBookingsEditor();
  TCalvaneContractBookingsEditor(const TCalvaneContractBookingsEditor&) = delete;
  TCalvaneContractBookingsEditor& operator=(const TCalvaneContractBookingsEditor&) = delete;

  QString Text(const QString& AKey) const;

  // ---- Period
  TPeriodKind PeriodKind() const { return FKind; }
  int Year() const { return FYear; }
  int Week() const { return FWeek; }
  int Month() const { return FMonth; }
  int Quarter() const { return FQuarter; }
  // Each setter answers whether the period changed; a week beyond the year's ISO weeks is clamped.
  void SetPeriodKind(TPeriodKind AKind) { FKind = AKind; }
  void SetYear(int AYear);
  void SetWeek(int AWeek);
  void SetMonth(int AMonth) { FMonth = qBound(1, AMonth, 12); }
  void SetQuarter(int AQuarter) { FQuarter = qBound(1, AQuarter, 4); }
  // The ISO weeks of the chosen year (52 or 53).
  int WeeksOfYear() const;
  // The first show: this year, week, month and quarter, by months.
  void InitPeriod();
  TDateTime PeriodStart() const;
  TDateTime PeriodEnd() const;
  // The caption of the period group with start and end.
  QString PeriodCaption() const;

  // ---- Options
  bool Option(TOption AOption) const { return FOptions[AOption]; }
  void SetOption(TOption AOption, bool AValue);
  static QString OptionKey(TOption AOption);
  // The checks after construction, or as the user left them.
  void RestoreOptions();
  void StoreOptions() const;

  // ---- Commission list
  TQVRecordSet& Commissions() { return *FCommissions; }
  TQVRecordSet& CommissionDetails() { return *FCommissionDetails; }
  TQVRecordSet& PayRecordTypes() { return *FPayRecordTypes; }
  // Reads the list with the filters of the options and the period.
  void RefreshList();
  // The active row changed: its detail rows (closed when the list is not open).
  void ActiveRowChanged();
  // Booked rows (calcpassid >= 1) keep these fields; id and calcpassid are never edited.
  static const QStringList& BookedLockedFields();
  bool IsFieldEditable(int ARecNo, const QString& AField) const;
  bool CanEditRow() const;
  // Whether the user may change commission lines (assign, prepare, mark): their table's write right.
  bool MayChange() const;
  bool CanOpenContract() const;
  // Sets or clears the not-approved mark on the rows and stores each.
  void MarkRows(const QList<int>& ARecNos, bool ANotApproved);
  bool IsMarked(int ARecNo) const;
  // "Police öffnen" (AfterEdit: the editor answered true, the list is read again when changed).
  bool OpenContract();
  // "Automatisch Zuordnung ausführen".
  void AutoPrepare();

  // The marks column in words: the clerk's marks, how the line got its contract, and its place in its chain
  // ("waits for a decision on line 1", "replaced by line 5, taken back in 05/2024", "dropped ...").
  QString MarksText(int ARecNo) const;

  // ---- The clerk's decision on a held line (one that may repeat or correct a stored line)
  using TDecision = CommissionDecision::TAction;
  // Whether the row waits for a decision (open, held, not replaced meanwhile).
  bool IsHeld(int ARecNo) const;
  // The held row and the version in force of the stored line it may repeat or correct (or that it waits
  // alone), for the choice of the decision; empty when the row waits for none.
  QString DecisionLabel(int ARecNo) const;
  // The choices: first an entry that chooses nothing (no decision is preselected), then the three decisions
  // in plain words, in the order of TDecision (index - 1).
  QStringList DecisionChoices() const;
  // Whether the row holds the clerk's decision that is not booked yet and may be taken back.
  bool CanDecideAgain(int ARecNo) const;
  // The question before a decision is taken back.
  QString DecideAgainQuestion(int ARecNo) const;
  // Takes the decision back: the line waits for a decision again; reads the list again.
  void DecideAgain(int ARecNo);
  // What the decision will do, asked before anything is written.
  QString DecisionQuestion(int ARecNo, TDecision ADecision) const;
  // Carries it out as the current user's decision and reads the list again.
  void Decide(int ARecNo, TDecision ADecision);
  // Several held lines decided alike: those of the rows (in id order), or every held line of the row's
  // statement (with its file name); the one question with the totals taken back and booked; the decisions,
  // each against the version it waits on then, answering the refusals (another decision came first).
  QList<qint64> HeldOfRows(const QList<int>& ARecNos) const;
  QList<qint64> HeldOfStatement(int ARecNo) const;
  QString StatementName(int ARecNo) const;
  QString SeveralQuestion(const QList<qint64>& AIDs, TDecision ADecision) const;
  QStringList DecideSeveral(const QList<qint64>& AIDs, TDecision ADecision);
  // "Book again": a line the insurer really paid twice gets an open copy the next run books.
  QString CopyQuestion(int ARecNo) const;
  qint64 CopyLine(int ARecNo);

  // ---- Opening on a commission
  // The id of "COMID=" in the opening's parameters; -1 when missing, not a number or not > 0.
  static qint64 CommissionIDOfParams(const QString& AParams);
  // Makes the commission the active row; when it is not listed the filters are reset (callback first, so
  // the form shows the list page) and it is looked for again. Answers whether it is the active row.
  bool ShowCommission(qint64 AID);
  std::function<void()> OnFiltersReset;

private:
  // The partners whose rows a replacement takes back and those it books the held line for, with amounts.
  QString PartnersText(const CommissionDecision::TLine& AHeld, const CommissionDecision::TLine& AStored) const;
  void ListCustomFilter(TDBSchemaFilters& AFilters);
  void CheckRecord(int ARecNo, bool& AResult, int& AWrongFieldIndex, QString& AErrorMsg);
  QString LineText(const CommissionDecision::TLine& ALine) const;
  qint64 LineID(int ARecNo) const;

  TdmCalvaneMain& FDm;
  TSettingsStore* FUserSettings;
  std::unique_ptr<TCommissionRecordSet> FCommissions;
  std::unique_ptr<TQVRecordSet> FCommissionDetails, FPayRecordTypes;
  TPeriodKind FKind = pkMonth;
  int FYear = 0, FWeek = 1, FMonth = 1, FQuarter = 1;
  // Set while the form itself writes rows (marks, automatic assignment): no hand edit of the clerk.
  bool FSystemWrite = false;
  // The marks in words by id, flags and pass, read again with the list.
  mutable QHash<QString, QString> FMarks;
  bool FOptions[opCount] = {false, true, false, false, false, false, true, false};
};
