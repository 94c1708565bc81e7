#pragma once
// Contract-info lists: the contracts that share in one product type's result, with each contract's
// amount, shares, leverage, currency and dates, and totals per currency and overall in one target
// currency. Items and totals are counted objects: one handed out stays valid as long as its holder
// keeps it, whatever the list does afterwards. Items keep what their late reads need (the list's
// settings and the engine's services), never their list, so there is no reference cycle.

#include "host/calc/IContractInfos.h"

#include <QExplicitlySharedDataPointer>
#include <QList>
#include <QSharedData>
#include <memory>

class TQVCustomRecordSet;

// What contract infos need of the engine after they were made: currency conversion, the max-full
// look-up and the calculation log. The engine detaches it when it goes; later calls then fail.
class IContractInfoServices {
public:
  virtual ~IContractInfoServices() = default;
  // Converts AAmount in place at the stamp; False, with the amount left as it was, when it fails.
  virtual bool ConvertCurrency(qint64 AFromCurrencyDBID, qint64 AToCurrencyDBID, double& AAmount, double& AExRate,
                               qint64 AExRateDBID) = 0;
  // Why the last conversion failed.
  virtual QString LastConversionError() = 0;
  virtual QString CurrencyText(qint64 ACurrencyDBID) = 0;
  // The contract's max-full at the date: no win-part restriction, the latest at or before it.
  virtual double MaxFull(qint64 AContractDBID, TDateTime AValDate) = 0;
  virtual void WriteError(const QString& AMsg) = 0;
};
using TContractInfoServicesPtr = std::shared_ptr<IContractInfoServices>;

// The settings of a list that its items' late reads use, and its items' contract numbers (one text for
// the whole list, each item's number a piece of it: a list of a whole organisation holds a hundred
// thousand numbers and more); shared by the list and its items.
struct TContractInfoContext : QSharedData {
  TContractInfoContext(TContractInfoServicesPtr AServices, qint64 ACurrencyDBID, qint64 AExRateDBID, TDateTime AValDate)
      : Services(std::move(AServices)), CurrencyDBID(ACurrencyDBID), ExRateDBID(AExRateDBID), ValDate(AValDate) {}

  TContractInfoServicesPtr Services;
  qint64 CurrencyDBID = -1;
  qint64 ExRateDBID = -1;
  TDateTime ValDate = MinDateTime;
  QString Names;  // only appended to, by the list
};
using TContractInfoContextPtr = QExplicitlySharedDataPointer<const TContractInfoContext>;

// A text that takes one pointer while it is null, as most contracts' proposal numbers are.
class TSparseText {
public:
  TSparseText& operator=(const QString& AText) {
    FText = AText.isNull() ? nullptr : std::make_unique<QString>(AText);
    return *this;
  }
  QString ToString() const { return FText ? *FText : QString(); }

private:
  std::unique_ptr<QString> FText;
};

// One contract of a list. Kept small, as a list may hold every contract of the organisation for a whole
// calculation pass: what a load sets is a field; what is worked out or set later (converted amount,
// max-full, the values items set, win percent, shares, leverage, handler) lives in a block made on the
// first value that differs from its default.
class TContractInfo : public TInterfacedObject, public IContracInfoItem {
public:
  explicit TContractInfo(TContractInfoContextPtr AContext) : FContext(std::move(AContext)) {}

  // Converts the amount into the list's currency; a failure is logged once per item.
  bool Exchange();
  QStringView ContractName() const;
  void SetWinPercent(double Value);
  void SetShares(double Value);
  void SetLeverage(double Value);

  qint64 Get_ProductTypeDBID() override { return FProductTypeDBID; }
  qint64 Get_CustomerDBID() override { return FCustomerDBID; }
  qint64 Get_SellingpartnerDBID() override { return FSellingpartnerDBID; }
  qint64 Get_HandlerDBID() override { return FLater ? FLater->HandlerDBID : -1; }
  QString Get_ContractName() override { return ContractName().toString(); }
  double Get_OrigAmount() override { return FOrigAmount; }
  qint64 Get_CurrencyDBID() override { return FCurrencyDBID; }
  qint64 Get_SocietyID() override { return FSocietyID; }
  double Get_Amount() override;
  double Get_MaxFull() override;
  double Get_NewMaxFull() override;
  double Get_NewMaxFullDifference() override { return FLater ? FLater->NewMaxFullDifference : 0; }
  double Get_NewAmount() override;
  double Get_Shares() override { return FLater ? FLater->Shares : 0; }
  double Get_ExRate() override { return FLater ? FLater->ExRate : 0; }
  double Get_WinPercent() override { return FLater ? FLater->WinPercent : 0; }
  qint64 Get_DBID() override { return FDBID; }
  void Set_HandlerDBID(qint64 Value) override;
  void Set_NewMaxFull(double Value) override;
  void Set_NewAmount(double Value) override;
  void Set_NewMaxFullDifference(double Value) override;
  double Get_Leverage() override { return FLater ? FLater->Leverage : 1.0; }
  TDateTime Get_StartDate() override { return FStartDate; }
  TDateTime Get_StopDate() override { return FStopDate; }
  TDateTime Get_QuitDate() override { return FQuitDate; }
  QString Get_ProposalNumber() override { return FProposalNumber.ToString(); }

  // Set by the loaders.
  qint64 FDBID = -1;
  double FOrigAmount = 0;
  qint64 FCurrencyDBID = -1;
  qint64 FProductTypeDBID = -1;
  qint64 FCustomerDBID = -1;
  qint64 FSellingpartnerDBID = -1;
  qint64 FSocietyID = -1;
  TDateTime FStopDate = MinDateTime;
  TDateTime FStartDate = MinDateTime;
  TDateTime FQuitDate = MinDateTime;
  TSparseText FProposalNumber;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  friend class TContractInfos;
  struct TLaterValues {
    double Amount = 0;  // the original amount in the list's currency; 0 = not converted yet
    double ExRate = 0;
    double MaxFull = 0;
    double NewMaxFull = 0;
    double NewAmount = 0;
    double NewMaxFullDifference = 0;
    double WinPercent = 0;
    double Shares = 0;
    double Leverage = 1.0;
    qint64 HandlerDBID = -1;
    bool ExchangeFailureLogged = false;
  };
  TLaterValues& Later();
  // Writes AValue into the block unless there is none yet and AValue is the default the block starts with.
  template <class T>
  void SetLater(T TLaterValues::*AField, T AValue);

  TContractInfoContextPtr FContext;
  std::unique_ptr<TLaterValues> FLater;
  quint32 FNameStart = 0;  // the contract number: this piece of the list's names
  quint32 FNameLength = 0;
};

class TContractInfoTotal : public TInterfacedObject, public IContractInfoTotal {
public:
  explicit TContractInfoTotal(qint64 ACurrencyDBID) : FCurrencyDBID(ACurrencyDBID) {}

  double Get_Amount() override { return FAmount; }
  double Get_Shares() override { return FShares; }
  double Get_ExchangedAmount() override { return FAmountInBaseCurr; }
  qint64 Get_CurrencyDBID() override { return FCurrencyDBID; }
  double Get_Custom1() override { return FCustom1; }
  void Set_Custom1(double Value) override { FCustom1 = Value; }

  double FAmount = 0;
  double FAmountLeverage = 0;
  qint64 FCurrencyDBID;
  double FAmountInBaseCurr = 0;
  double FExRate = 0;
  double FCustom1 = 0;
  double FAmountLeverageInBaseCurr = 0;
  double FShares = 0;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;
};

class TContractInfos : public TInterfacedObject, public IContractInfos {
public:
  TContractInfos(TContractInfoServicesPtr ACurrencyPlugin, qint64 ACurrencyDBID, qint64 AExRateDBID,
                 TDateTime AContractStartDate, TDateTime AValDate);

  TContractInfo* Add(qint64 ContractDBID, double Amount, double Shares, qint64 CurrDBID, const QString& ContName,
                     double ALeverage);
  TContractInfo* ItemByDBID(qint64 DBID) const;
  TContractInfo* ItemByName(const QString& AName) const;
  TContractInfo* GetItem(int Index) const;
  TContractInfoTotal* GetTotalItem(qint64 CurrencyDBID);
  double GetTotalSum(bool IncludeLeverage);
  // The totals per currency and overall; raises with the currencies module's text when a conversion fails.
  void Calculate();
  // One item per row of a record set over "nwm_products".
  void LoadFromRecordSet(TQVCustomRecordSet& ARecordSet);
  // Gives back the room kept for further contract numbers, once a list is loaded.
  void Squeeze();
  void SetBreakDownMode(TBreakDownMode AMode) { FBreakDownMode = AMode; }

  // IContractInfos
  qint64 Get_CurrencyDBID() override { return FContext->CurrencyDBID; }
  qint64 Get_ExRateDBID() override { return FContext->ExRateDBID; }
  double Get_TotalSum(bool DIncludeLeverage) override { return GetTotalSum(DIncludeLeverage); }
  double Get_TotalShares() override;
  int Get_Count() override { return int(FItems.size()); }
  IntfPtr<IContracInfoItem> Get_Item(int Index) override { return GetItem(Index); }
  IntfPtr<IContracInfoItem> Get_ItemByDBID(qint64 DBID) override { return ItemByDBID(DBID); }
  IntfPtr<IContracInfoItem> Get_ItemByName(const QString& AName) override { return ItemByName(AName); }
  IntfPtr<IContracInfoItem> Get_ItemByNameEx1(const QString& AName) override { return ItemByName(AName); }
  IntfPtr<IContractInfoTotal> Get_TotalByCurr(qint64 CurrencyDBID) override { return GetTotalItem(CurrencyDBID); }
  int Get_TotalCount() override { return int(FTotalItems.size()); }
  IntfPtr<IContractInfoTotal> Get_Total(int Index) override;
  TDateTime Get_ContractStartDate() override { return FContractStartDate; }
  TDateTime Get_ValDate() override { return FContext->ValDate; }
  TBreakDownMode Get_BreakDownMode() override { return FBreakDownMode; }

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  void MarkNotCalculated();
  void ExchangeTotal(TContractInfoTotal& ATotal);

  QList<IntfPtr<TContractInfo>> FItems;
  QExplicitlySharedDataPointer<TContractInfoContext> FContext;
  double FTotalSum = -1;  // -1: not calculated
  double FTotalShares = -1;
  double FTotalSumLeverage = -1;
  QList<IntfPtr<TContractInfoTotal>> FTotalItems;
  TDateTime FContractStartDate;
  TBreakDownMode FBreakDownMode = bdmAccountValue;
};
