#pragma once
// The claims overview ("Übersicht Schadenfälle"): the claims of all customers under a filter bar — a
// period over the date fields ticked, the task status, check lists of cover type, claim type and claim
// state, and the claim-number search. Dates of a claim inside the period are drawn bold. From a claim the
// user opens its contract, adds or edits claims in the claim editor, and sends the claim list or the claim.
#include "host/framework/CVBFilterControls.h"
#include "host/framework/CVBRecordFilterBar.h"
#include "host/reporting/ReportButton.h"

#include <QString>
#include <functional>
#include <memory>

class TQVRecordSet;
class TSettingsStore;

// The task status: all claims, the closed ones, those open since n days (by damage date) or those whose
// task is due within n days.
class TClaimStatusFilter : public TCVBCustomFilterControl {
public:
  enum { csAll = 0, csClosed, csOpenSince, csDueIn };
  int Choice = csAll;
  int OpenSinceDays = 0;
  int DueInDays = 0;

  bool Narrows() const override { return Choice != csAll; }
  void AddConditions(TDBSchemaFilters& AFilters) const override;
  void Clear() override { Choice = csAll; }
  int StoreVersion() const override { return 1; }
  void Store(QDataStream& AOut) const override;
  bool Restore(QDataStream& AIn, int AVersion) override;
};

class TfrmPluginNWMContractDetailOverview {
public:
  static const char* const ClaimSearchMode;  // the quick-search mode of the claim number

  TfrmPluginNWMContractDetailOverview();
  ~TfrmPluginNWMContractDetailOverview();

  void SetLanguage(const QString& ALanguage) { FLanguage = ALanguage; }
  const QString& Language() const { return FLanguage; }
  QString Text(const QString& AKey) const;
  QString Caption() const { return Text(QStringLiteral("frmPluginNWMContractDetailOverview")); }

  TQVRecordSet& Claims() const { return *qvrsClaims; }
  TCVBRecordFilterBar& FilterBar() const { return *FFilterBar; }
  TCVBPeriodPresetFilter& Period() const { return *FPeriod; }
  TClaimStatusFilter& Status() const { return *FStatus; }
  TCVBQuickSearchFilter& Search() const { return *FSearch; }
  // The filter bar's index of the check list on the field (claimcovertypeid, claimtypeid, claimstateid).
  int CheckListIndex(const QString& AField) const { return FFilterBar->IndexOf(AField); }

  // The date fields of the period and the check lists' entries (the main data module's lists read again
  // when stale); the filters' captions in the language.
  void InitializeUIState();
  // Reads the claims under the filters.
  void ExecuteFilters();
  // The user's stored filter states (false: none stored).
  void StoreFilters(TSettingsStore& ASettings) const;
  bool RestoreFilters(TSettingsStore& ASettings);

  // Whether a claim's date cell lies in the period (drawn bold).
  bool IsInOverallPeriod(int ARecNo, int AField) const;

  // "Police öffnen": the focused claim's contract in the contract editor.
  bool CanOpenContract() const;
  void OpenContract();
  // Add and edit through the claim editor (non-modal; the list is read again when it closes).
  void AddClaim();
  void EditClaim();
  bool CanEditClaim() const;

  // "Versand Schadenliste" (the claims listed: selected, else all) and "Versand Schadenfall" (the focused).
  TReportButton& ListReport() { return FListReport; }
  TReportButton& ClaimReport() { return FClaimReport; }
  // The delivery data's record set is handed in by the client (its records as delivery data).
  std::function<QVariant(TQVRecordSet* ARecordSet)> RecordSetDeliveryData;
  // The editor's position on screen.
  int PositionX = 0;
  int PositionY = 0;

private:
  void EditClaimAction(int AAction);
  QList<qint64> ListedIDs() const;
  qint64 FocusedID() const;

  QString FLanguage = QStringLiteral("de");
  std::unique_ptr<TQVRecordSet> qvrsClaims;
  std::unique_ptr<TCVBRecordFilterBar> FFilterBar;
  std::shared_ptr<TCVBPeriodPresetFilter> FPeriod;
  std::shared_ptr<TClaimStatusFilter> FStatus;
  std::shared_ptr<TCVBQuickSearchFilter> FSearch;
  TReportButton FListReport;
  TReportButton FClaimReport;
};
