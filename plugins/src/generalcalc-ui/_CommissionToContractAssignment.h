#pragma once
// What the commission assignment pop-up does, without its widget. For one item of the commission control
// (or one row of the commission list) it shows the customer, insurer, contract and expected period the
// automatic matching guessed, lets the user take each over or choose another, and creates or corrects
// expectations in the contract's pay-mode data. For an expectation no received commission meets it offers
// the contract's available commissions to assign one. Every value written into a commission row is posted
// at once. A booked commission (calcpassid >= 1) keeps its contract.
#include "plugins/src/generalcalc/_CommissionCalculator.h"

#include "host/data/QVRecordSet.h"
#include "host/rtl/DateTime.h"

#include <QList>
#include <QString>
#include <functional>
#include <memory>

class TdmCalvaneMain;
class TCommissionAssignmentCalculator;
class TCommissionAssignmentItem;
class TContractPayModeContractItem;
class TDataChangeNotifyManager;

class TfrmCommissionToContractAssignment {
public:
  enum TGroup { grCustomer, grSociety, grContract, grPeriod, grCount };
  enum TPage { pgCommission, pgContractForecast, pgNoSettings };
  enum TSearchOption { soCustomer, soSociety, soContractNo, soHideAssigned, soCurrentPeriod, soCount };
  // The address category where names taken over are linked to their addresses.
  static const QString CommissionCategory;

  explicit TfrmCommissionToContractAssignment(TdmCalvaneMain& ADm);
  ~TfrmCommissionToContractAssignment();
  TfrmCommissionToContractAssignment(const TfrmCommissionToContractAssignment&) = delete;
  TfrmCommissionToContractAssignment& operator=(const TfrmCommissionToContractAssignment&) = delete;

  QString Text(const QString& AKey) const;

  // The calculator of the control grid (nullptr in the list's pop-up) and the commissions worked on.
  void SetCommissionCalculator(TCommissionAssignmentCalculator* AValue) { FCommissionCalculator = AValue; }
  TCommissionAssignmentCalculator* CommissionCalculator() const { return FCommissionCalculator; }
  void SetCommissionRS(TQVRecordSet* AValue) { FCommissionRS = AValue; }
  TQVRecordSet* CommissionRS() const { return FCommissionRS; }
  int CommissionRecNo() const { return FCommissionRecNo; }
  void SetCommissionRecNo(int ARecNo);
  // A row of the list (the list's pop-up).
  void ShowRow(int ARecNo) {
    FPage = pgCommission;
    SetCommissionRecNo(ARecNo);
  }
  // The control's item (nullptr: none).
  void ShowItem(TCommissionAssignmentItem* AItem);
  TPage Page() const { return FPage; }

  // ---- The four groups
  bool Taken(TGroup AGroup) const { return FTaken[AGroup]; }
  bool GroupEnabled(TGroup AGroup) const { return FEnabled[AGroup]; }
  // The edit and the search controls of a group are enabled while it is enabled and not taken over.
  bool EditEnabled(TGroup AGroup) const { return FEnabled[AGroup] && !FTaken[AGroup]; }
  // The text beside a group's header; the details' header (grComDetails: the period text) by grCount.
  QString GroupInfo(TGroup AGroup) const { return FInfo[AGroup]; }
  QString OnlySocietyCaption() const;
  // The edits: customer, insurer and contract ids (-1: empty).
  qint64 Edit(TGroup AGroup) const { return FEdit[AGroup]; }
  void SetEdit(TGroup AGroup, qint64 AID);
  QString SearchText(TGroup AGroup) const { return FSearch[AGroup]; }
  // Searches customers and insurers with the address module's search by name, contracts by number within
  // the group's contracts; the first row found fills the edit (for addresses one linked to the name in the
  // commission category, or named so exactly, first).
  void Search(TGroup AGroup, const QString& AText);
  TQVRecordSet& Customers() { return *FCustomer; }
  TQVRecordSet& Societies() { return *FSociety; }
  TQVRecordSet& Contracts() { return *FProducts; }
  bool OnlySociety() const { return FOnlySociety; }
  void SetOnlySociety(bool AValue);

  // The apply button of a group: takes over or gives back. Answers true when the pop-up closes (all four
  // taken over).
  bool Apply(TGroup AGroup);

  // ---- Expected periods
  struct TPeriodEntry {
    QString Text;
    TDateTime Value;
  };
  const QList<TPeriodEntry>& ExpectedPeriods() const { return FPeriods; }
  // The chosen entry's value, MinDateTime when none.
  TDateTime ExpectedPeriod() const { return FPeriodValue; }
  void SetExpectedPeriod(TDateTime AValue) { FPeriodValue = AValue; }
  void LoadExpectedPeriods();
  bool CanAddValidException() const { return FPeriodValue <= MinDateTime; }
  bool CanAddDiffAsException() const { return FCanAddDiff; }
  // Expectation actions; each answers true when it changed something (the pop-up closes).
  bool AddValidException();
  bool AddDiffAsException();
  bool DeleteForecast();

  // ---- Received commissions of the shown expectation
  struct TAssignedLine {
    int RecNo;
    QString Period, Type, Amount;
  };
  bool AssignedVisible() const { return FAssignedVisible; }
  QString AssignedInfo() const { return FAssignedInfo; }
  const QList<TAssignedLine>& AssignedLines() const { return FAssigned; }
  void SelectAssigned(int AIndex);

  // ---- Available commissions (an expectation without received commission)
  TCommissionRecordSet& AvailableCommissions() { return *FCommissions; }
  bool SearchOption(TSearchOption AOption) const { return FSearchOptions[AOption]; }
  void SetSearchOption(TSearchOption AOption, bool AValue);
  void RefreshAvailable();
  // Assigns the active available commission to the contract; true when done (the pop-up closes).
  bool AssignCommission();
  // Appends a commission with the expectation's values and assigns it (the record set posts it).
  void AppendCommission();
  // "Michael Peter Smith" -> "Peter Smith Michael"; empty for companies and single words.
  static QString SwappedName(const QString& AUpperName);
  static QString GetPeriodText(TDateTime APeriodFrom, TDateTime APeriodTo, TDateTime AValDate);

  // ---- Contracts
  // "Police öffnen" of the contract group; true when the editor showed (lists read again).
  bool EditContract();
  // "Police öffnen" of the available commissions.
  bool OpenContract();
  // The pop-up or its form was activated: contracts saved meanwhile in an editor opened from here are read
  // again.
  void Activated();
  // A new contract of the product type for the customer; true when one was made.
  bool AddContract(qint64 AProductTypeID);
  // "Kunde hinzufügen" / "Gesellschaft hinzufügen": a new address with the commission's name; true when
  // one was saved (it fills the group's edit).
  bool AddAddress(TGroup AGroup);
  // Reloads the calculator's data keeping the shown commission.
  void ReloadAssignmentData(bool ARefetchContracts, bool ARefetchCommissions);
  // Whether the shown commission is booked (its pass, else 0).
  qint64 BookedPass() const;
  qint64 ContractDBID() const { return FContractDBID; }

  // Told when the pop-up closes itself, and after any change its widget shows.
  std::function<void()> OnClose;
  std::function<void()> OnChanged;

private:
  void LoadCommission();
  void UpdateContractGroup();
  // After a contract editor: the contracts, the calculator's data and the expected periods read again.
  void ReadContractsAgain();
  // Reads the group's contracts narrowed by the number searched; all of them when none matches.
  void RefreshContracts();
  // The contracts offered, read as the door of one who may change the lines.
  void RefreshProducts();
  void ClearGroups();
  void ChooseFirst(TGroup AGroup);
  // After an expectation was added, changed or deleted: the data and periods read again, the pop-up closed.
  bool ExpectationChanged();
  QVariant Field(const QString& AField) const;
  bool HasRow() const;
  void WriteRow(const QList<QPair<QString, QVariant>>& AValues);
  void AssignToContract(TQVRecordSet& ARows, bool AWithAmounts, bool AWithContract);
  bool Confirm(const QString& AText) const;
  void Error(const QString& AText) const;
  TContractPayModeContractItem* ContractItem() const;
  int ContractRow() const;
  QString Caption(qint64 APayRecordTypeID) const;
  void Changed() const;
  void AvailableFilter(TDBSchemaFilters& AFilters);
  void ProductsFilter(TDBSchemaFilters& AFilters);
  bool CloseWhenAllTaken();

  TdmCalvaneMain& FDm;
  int FLoadingLockCount = 0;
  TQVRecordSet* FCommissionRS = nullptr;
  int FCommissionRecNo = -1;
  TCommissionAssignmentCalculator* FCommissionCalculator = nullptr;
  int FContractLockedCount = 0;
  int FLoadAssignmentDataUpdate = 0;
  qint64 FContractDBID = -1;
  TDateTime FContractExpectedPayDate = MinDateTime;
  qint64 FContractExpectedPayRecordTypID = 0;
  double FContractExpectedPayAmount = 0;
  TDateTime FContractPeriodDate = MinDateTime;
  double FIncomeAmount = 0;

  std::unique_ptr<TQVRecordSet> FCustomer, FSociety;
  std::unique_ptr<TCommissionRecordSet> FProducts, FCommissions;
  TPage FPage = pgNoSettings;
  bool FTaken[grCount] = {};
  bool FEnabled[grCount] = {};
  qint64 FEdit[grCount] = {-1, -1, -1, -1};
  QString FSearch[grCount];
  QString FInfo[grCount + 1];
  bool FOnlySociety = false;
  QString FContractSearch;
  QList<TPeriodEntry> FPeriods;
  TDateTime FPeriodValue = MinDateTime;
  bool FCanAddDiff = false;
  bool FAssignedVisible = false;
  QString FAssignedInfo;
  QList<TAssignedLine> FAssigned;
  bool FSearchOptions[soCount] = {false, false, true, true, true};
  bool FForecastShown = false;
  // Contracts changed since a contract editor opened from here.
  std::unique_ptr<TDataChangeNotifyManager> FContractChanges;
  bool FWatchContracts = false;
};

// The pop-up of the commission list: no calculator, so no expectation group, period list or reloads.
class TfrmCommissionListPopUp : public TfrmCommissionToContractAssignment {
public:
  using TfrmCommissionToContractAssignment::TfrmCommissionToContractAssignment;
};
