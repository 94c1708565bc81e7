#pragma once
// Contract-account, gross and product bookings of the engine: every amount an item books for a
// contract enters here. A contract-account booking keeps the account's max-full and win percentage
// up to date and may forward to a gross item; a gross booking may forward to a career item with the
// pass's person structure. Each forward opens one nested level of the pass, at most MaxForwardLevels.

#include "host/calc/CalcTypes.h"
#include "host/calc/HostDataTypes.h"
#include "host/calc/IContractInfos.h"

#include <QStringList>
#include <memory>

class TCalcModule;
class TClientSQL;
class TdmPluginNWMCalculations;
class TQVRecordSet;
struct TFormatSettings;

class TNWMBookings {
public:
  static constexpr int MaxForwardLevels = 64;

  explicit TNWMBookings(TdmPluginNWMCalculations& AOwner);
  ~TNWMBookings();

  // ProductAccountRecordDBID -1 inserts a row, an id of 0 or more updates that row's booking values.
  // CalcPass receives the nested level's pass when the booking was forwarded, else -1.
  void AddProductAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductDBID,
                               qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate, const QString& Descr,
                               double Amount, double AmountIncome, qint64& CalcPass, qint64 ProductAccountRecordDBID,
                               bool ExecuteCalcModule, bool IgnoreGroup, double DealedVolume,
                               INamedVariantListData* AInfo, double CancellationHeightPercent, qint64 PaymentReasonID);
  void AddProductBruttoRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductAccountRecordDBID,
                              qint64 ProductDBID, qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate,
                              const QString& Descr, double Amount, double AmountIncome, qint64& ABruttoRecDBID,
                              bool DebAccount, bool DebAccountOnly, double DealedVolume,
                              const QString& AForwardCalcModuleID, const QString& AForwardNegCalcModuleID,
                              TAccountBackBookMode ABackBookMode, bool AForwardOnly, INamedVariantListData* AInfo,
                              double CancellationHeightPercent, qint64 PaymentReasonID,
                              TMasterAmountType AMasterAmountType);
  void BookBackContractBookings(IContractInfos* AContractInfos, qint64 AExecuteDBID, qint64 AContractID,
                                qint64 APayRecordTypeDBID, TDateTime ValDate, double& AAmount, double& AAmountIncome,
                                qint64& ABruttoRecDBID, const QString& Descr, TAccountBackBookMode ABackBookMode,
                                const QString& AForwardCalcModuleID, const QString& AForwardNegCalcModuleID,
                                INamedVariantListData* AInfo, double CancellationHeightPercent,
                                qint64 PaymentReasonID);
  // Recomputes the booking values of the rows after ProductAccountRecordDBID (-1: after the row
  // valid at ValDate).
  void CalculateMaxFullToTop(qint64 ProductDBID, qint64 ProductAccountRecordDBID, TDateTime ValDate);
  double GetMaxFull(qint64 ProductDBID, TDateTime ToValDate, TDateTime& AtValDate, TWinPartMode WinPartMode,
                    bool SkipFirst, bool GiveFirst);
  // AMissing (when given) receives the id of an item the pay record type forwards to that is not
  // registered (a deleted career type's), when no item is found.
  TCalcModule* GetProductCalcModule(TModuleType AModuleType, bool& AIsIndirect, qint64 PayRecordTypeDBID,
                                    bool AForNegAmount, QString* AMissing = nullptr);
  // Books the pass's group sums; False (with an error line unless aborted) when anything failed.
  bool BookGroupPayments();
  void CalcWinPercentAndMaxFull(double& NewMaxFull, double& WinPercent, qint64 PayRecordTypeDBID,
                                double PercentBase, double Sum, double AmountIncome, double MaxFull, bool& IsWinBook,
                                bool& CalcMFDown, bool& GroupPayment, bool IgnoreGroup);

private:
  struct TAccountBooking;
  class TForwardLevel;
  void ComputeBookingValues(TAccountBooking& ABooking);
  void InsertAccountRecord(TAccountBooking& ABooking);
  // Answers the nested level's pass.
  qint64 ForwardAccountRecord(TAccountBooking& ABooking, TCalcModule* AModule);
  qint64 InsertBruttoRecord(qint64 ExecuteDBID, qint64 ProductAccountRecordDBID, qint64 ProductDBID,
                            qint64 PayRecordTypeDBID, TDateTime ValDate, double Amount, double AmountIncome,
                            double DealedVolume, INamedVariantListData* AInfo);
  TCalcModule* CareerModule(double AMasterAmount, qint64 PayRecordTypeDBID, const QString& AForwardCalcModuleID,
                            const QString& AForwardNegCalcModuleID, QString* AMissing);
  // A booking that would go to an item no longer registered is kept, and the log says it went nowhere.
  void WarnMissingForward(qint64 PayRecordTypeDBID, qint64 ProductDBID, const QString& AModuleID);
  // Adds the booking's extra columns; each must be a column of the table the engine does not write itself.
  void AddInfoColumns(TClientSQL& ASQL, INamedVariantListData* AInfo, const QStringList& AEngineColumns) const;
  QString FormatAmount(double AValue) const;
  TFormatSettings UserFormatSettings() const;

  TdmPluginNWMCalculations& FOwner;
  std::unique_ptr<TQVRecordSet> qvrsContractMaxFull;
  std::unique_ptr<TQVRecordSet> qvrsMaxFullToTop;
  std::unique_ptr<TQVRecordSet> qvrsGroupPayments;
  int FForwardLevels = 0;
};
