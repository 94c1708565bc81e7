#pragma once
// The commission control: the commissions the contracts lead the organisation to expect (the expected
// payments of their pay-mode periods) set against the commissions received from insurers. One list of
// items: expectations with the received commissions that fall on them, and received commissions that fit
// no expectation. Answers the control grid's cells, filters the list and writes guessed customers and
// insurers back to the commissions.
#include "plugins/src/generalcalc/_CommissionCalculator.h"

#include "host/rtl/DateTime.h"
#include "host/rtl/TSortedIntegerList.h"

#include <QHash>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class TContractPayModePeriodData;
class TContractPayModePeriodItem;
class TContractPayModeContractItem;
class TCommissionAssignmentCalculator;
class IContractInfos;

class TCommissionAssignmentItem {
public:
  explicit TCommissionAssignmentItem(TCommissionAssignmentCalculator* AOwner) : FOwner(AOwner) {}

  // Wide fields first, then the narrow ones: no padding between them (a control holds one item per payment).
  TDateTime FExpectedPaymentDate = MinDateTime;
  TDateTime FExpectedPaymentDateTo = MinDateTime;
  qint64 FComCalcPassID = -1;
  double FExpectedPaymentAmount = 0;
  qint64 FExpectedPayRecordTypeID = 0;
  TContractPayModePeriodItem* FPeriodItem = nullptr;
  qint64 FIncomePayRecordTypeID = 0;
  double FIncomeAmount = 0;
  TDateTime FIncomePeriodDate = MinDateTime;
  double FIncomeCancellationAmount = 0;
  int FComRecNo = -1;
  int FContractRecNo = -1;
  int FExpectedPaymentIndex = -1;
  bool FIsExpectedAssignment = false;
  bool FIsFirstPaymentStateValid = false, FIs1stpayment = false;
  bool FIncomeAssigned = false;
  bool FIsLastBeforeQuitPayment = false, FIsLastBeforeQuitPaymentValid = false;

  bool IsDateInPeriod(TDateTime ADate, bool AExactSingleBookingsMode);
  bool IsFirstPayment(bool AExactSingleBookingsMode);
  bool IsLastBeforeQuitPayment();
  int GetIncomeBookingCount() const { return FIncomeComRecNoList ? FIncomeComRecNoList->Count() : FIncomeComRecNo >= 0 ? 1 : 0; }
  TSortedIntegerList& GetIncomeComRecNoList();
  void AddIncomeComRecNo(int ARecNo);

private:
  // The commission rows on the item: the only one held in place, a list made once there is a second (or
  // once the list is asked for).
  int FIncomeComRecNo = -1;
  std::unique_ptr<TSortedIntegerList> FIncomeComRecNoList;
  TCommissionAssignmentCalculator* FOwner;
};

class TCommissionAssignmentItemList : public QList<TCommissionAssignmentItem*> {
public:
  TCommissionAssignmentItem* FindByExpectedPayRecordTypeID(qint64 AExpectedPayRecordTypeID) const;
};

class TCommissionAssignmentCalculator : public TCommissionCalculator {
public:
  explicit TCommissionAssignmentCalculator(TdmCalvaneMain* AOwner);
  ~TCommissionAssignmentCalculator() override;

  void SetCalcClient(TNWMCalcClient* AValue);
  TNWMCalcClient* CalcClient() const { return FCalcClient; }

  void Load(bool APrepareAll);
  void LoadAssignmentData(bool ARefetchContractData, bool ARefetchCommissionData, bool AShowProgress);
  void RefreshCommissions(bool ASetCalcToDate) override;
  void CommissionsCustomFilter(TDBSchemaFilters& AFilters) override;
  void LoadContracts(bool ARefresh);

  // Options: the first three reload, the filters only rebuild the filtered list (none while locked).
  void SetExactSingleBookingsMode(bool AValue);
  void SetMatchOnlySameAmountSign(bool AValue);
  void SetUseExactPeriodMatch(bool AValue);
  void SetFilterHideAssigned(bool AValue);
  void SetFilterHideCalculated(bool AValue);
  void SetFilterHideExpected(bool AValue);
  void SetFilterHideUnExpected(bool AValue);
  bool ExactSingleBookingsMode() const { return FExactSingleBookingsMode; }
  void LockUpdate() { ++FUpdateLockCount; }
  void UnLockUpdate() { --FUpdateLockCount; }

  int Count() const { return int(FItems.size()); }
  TCommissionAssignmentItem* GetItem(int AIndex) const { return FItems.at(size_t(AIndex)).get(); }
  TCommissionAssignmentItem* Add();
  int FiltredCount();
  TCommissionAssignmentItem* GetFiltredItems(int AIndex);
  // A new list the caller frees (it does not own the items).
  TCommissionAssignmentItemList* GetContractItems(qint64 AContractID, bool AIgnoreAssigned, bool AIgnoreExpected,
                                                  bool AIgnoreUnExpected, bool AIgnoreCalculated,
                                                  qint64 APayRecordTypeID);
  bool IsAssignedItem(const TCommissionAssignmentItem* AItem) const;
  bool IsCalculatedItem(const TCommissionAssignmentItem* AItem) const { return AItem->FComCalcPassID > 0; }
  bool IsExpectedItem(const TCommissionAssignmentItem* AItem) const;
  QVariant GetValue(TCommissionAssignmentItem* AItem, int ADataIndex);

  void UpdateCommissionsByGuessedCustomer(const QString& ACustomerName, qint64 ACustomerDBID);
  void UpdateCommissionsByGuessedSociety(const QString& ACustomerName, qint64 ACustomerDBID);

  TQVRecordSet& Contracts() { return *FContracts; }
  TContractPayModePeriodData& PeriodData() { return *FContractPayModePeriodData; }
  TDateTime FCalcFromDate = MinDateTime;
  std::function<void(TCommissionAssignmentCalculator* Sender)> OnItemsChanged;

private:
  void SetupContractRecordSet();
  static void ReleaseRows(TQVCustomRecordSet& ARows);
  void ClearItems();
  void ItemsChanged();
  void LoadFiltredItems();
  void BuildItems(bool AShowProgress);
  struct TProgressWindows;
  void AddExpectedItems(TContractPayModeContractItem* AContract, int AContractRow);
  void AddIncome(TCommissionAssignmentItem* AItem, int ARecNo, TDateTime ADate, qint64 APass, qint64 APayRecordType);
  // The first of the items (of one contract) a commission of the date falls on.
  TCommissionAssignmentItem* ItemOnDate(const TCommissionAssignmentItemList& AItems, TDateTime ADate, bool ASkipComAssigned,
                                        qint64 APayRecordType, double ACommissionAmount, bool AMatchAmount);
  bool InPeriod(const TCommissionAssignmentItem& AItem) const;
  void Reload();
  void UpdateGuessed(const QString& ANameField, const QString& AGuessedField, const QString& AName, qint64 AID);
  qint64 ContractIdOfRow(int ARecNo) const;
  int PaymentModRow(qint64 AID);
  bool ProgressShown() const;
  bool Progress(int& AHandle, const QString& ACaption, int APosition, int AMax, const QString& AText);

  std::vector<std::unique_ptr<TCommissionAssignmentItem>> FItems;
  QList<TCommissionAssignmentItem*> FFiltredItems;
  TNWMCalcClient* FCalcClient = nullptr;
  std::unique_ptr<TQVRecordSet> FContracts;
  bool FFiltredItemsValid = false;
  bool FFilterHideAssigned = false, FFilterHideCalculated = false, FFilterHideExpected = false;
  IntfPtr<IContractInfos> FContractInfos;
  int FUpdateCount = 0;
  bool FDisableFilterOnItemChanged = false;
  bool FFilterHideUnExpected = false;
  std::unique_ptr<TContractPayModePeriodData> FContractPayModePeriodData;
  bool FInfinitBackTime = true;
  TDateTime FMaxCommissionPeriodDate = MinDateTime, FMinCommissionPeriodDate = MinDateTime;
  bool FUseExactPeriodMatch = false;
  bool FMatchOnlySameAmountSign = true;
  int FUpdateLockCount = 0;
  std::unique_ptr<TQVRecordSet> FPaymentMods;
  bool FExactSingleBookingsMode = false;
  TdmCalvaneMain* FDm;
  QHash<qint64, int> FContractRows;  // contract id -> row of FContracts
};
