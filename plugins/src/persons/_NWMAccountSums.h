#pragma once
// Account and product sums: the booked sums of the contracts of a product type, of one contract and
// of one sales partner's accounts, converted into a requested currency, with hint lines in the
// calculation log. Contract-info lists of a product type are loaded here too.

#include "_ContractInfos.h"
#include "_NWMContractAccountRows.h"
#include "host/calc/INWMCalcInfo.h"
#include "host/rtl/TSortedIntegerList.h"

#include <memory>

class TdmPluginNWMCalculations;
class TQVRecordSet;

class TNWMAccountSums {
public:
  explicit TNWMAccountSums(TdmPluginNWMCalculations& AOwner);
  ~TNWMAccountSums();

  // One item per contract of the product type with its booked sums; a list created by the caller.
  void CalculateSum(TWinPartMode WinPartMode, TContractInfos& AContractInfos, qint64 ProductTypeDBID,
                    qint64 CurrencyDBID, qint64 ExRateDBID, TDateTime ContractStartDate, TDateTime FromValDate,
                    TDateTime ToValDate, qint64 SellerDBID, bool OnlyActiveBookings, INWMCalcInfo* ANWMCalcInfo);
  // The booked amount of one contract; a negative CurrencyDBID receives the contract's currency.
  double CalculateProductSum(qint64 ProductDBID, qint64 ExRateDBID, TDateTime ContractStartDate,
                             TDateTime FromValDate, TDateTime ToValDate, TWinPartMode WinPartMode,
                             qint64& CurrencyDBID, double& ExRate, double& WinPercent, double& MaxFull,
                             bool OnlyActiveBookings, INWMCalcInfo* ANWMCalcInfo,
                             const TSortedIntegerList* APayRecTypeDBID);
  bool CalculateSellingPartnerAccountSum(TWinPartMode WinPartMode, double& DealedVolTotal, qint64 CurrencyDBID,
                                         qint64 ExRateDBID, TDateTime FromValDate, TDateTime ToValDate,
                                         qint64 SellingPartnerDBID, double& DealedVolEV, double& DealedVolUV,
                                         double& Amount, double& Shares, double& BookingCount, int& ContractCount,
                                         qint64 AccountTypeID, INWMCalcInfo* ANWMCalcInfo, bool AExcludePayOuts,
                                         qint64 PayRecordTypeDBID, TStructBookingMode AStructBookingMode,
                                         bool ABeforeToDate, bool ACountContracts);
  // The contracts of a product type (every type for a negative id) running at the date (every
  // contract for no date).
  void LoadContractInfos(TContractInfos& AContractInfos, qint64 ProductTypeDBID, TDateTime ContractDate);
  // The contract-account rows a running pass keeps; the bookings report their writes to it.
  TNWMContractAccountRows& AccountRows() { return FAccountRows; }

private:
  struct TContractSum;
  void SetWinPartFilter(TWinPartMode WinPartMode);
  void SetActiveBookingsFilter(bool OnlyActiveBookings);
  void SetDateFilter(int AIndex, TDateTime ADate);
  QList<TContractSum> ReadContractSums();
  // The same from the kept rows, with the contracts read alone; False when they cannot answer.
  bool ReadKeptContractSums(QList<TContractSum>& ASums, TWinPartMode WinPartMode, qint64 ProductTypeDBID,
                            TDateTime ContractStartDate, TDateTime ToValDate, qint64 SellerDBID);
  void LogTotals(TContractInfos& AContractInfos, INWMCalcInfo* ANWMCalcInfo);
  void ConvertAccountValue(const QString& AKey, double& AValue, qint64 AFrom, qint64 ATo, qint64 AExRateDBID,
                           double& AExRate);
  QString Amount(const QString& AFormat, double AValue) const;

  TdmPluginNWMCalculations& FOwner;
  std::unique_ptr<TQVRecordSet> qvrsProductAccountRecordsSum;
  std::unique_ptr<TQVRecordSet> qvrsEmptyProducts;
  std::unique_ptr<TQVRecordSet> qvrsSumContracts;
  TNWMContractAccountRows FAccountRows;
};
