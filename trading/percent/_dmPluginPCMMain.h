#pragma once
// The percent-earnings module's data module: the settlement item "Erträge in Prozent", which applies the
// percent trading results of a product type (or of every product type of a group) to the contracts'
// account values or shares and books the pieces its calculation rows define.
#include "host/calc/CalcPassUndo.h"
#include "host/calc/CalcTypes.h"
#include "host/calc/NWMCalcClient.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginClasses.h"
#include "host/framework/QVPluginFormManager.h"
#include "host/modules/CurrenciesPlugin.h"

#include <QSet>
#include "host/rtl/DateTime.h"

#include <QList>
#include <memory>
#include <vector>

class IContractInfos;
class INWMCalcExtFunc;
class TNWMCalcItem;

// What a calculation row's percent applies to.
enum TPercentBase { pbDealedResult = 0, pbInvestment = 1, pbAmountLeft = 2 };

// One trading result: a percent on a value date, of a trader.
struct TBookingItem {
  double FPercent = 0;
  TDateTime FValDate = MinDateTime;
  qint64 FHandlerID = 0;
  QString FCaption;
};

// One product type's trading results in load order, with what its settings row says of them.
class TProductTypeBookingList {
public:
  explicit TProductTypeBookingList(qint64 AProductTypeID) : FProductTypeID(AProductTypeID) {}

  void Add(const TBookingItem& AItem);
  int Count() const { return int(FItems.size()); }
  TBookingItem& GetBooking(int AIndex) { return FItems[AIndex]; }
  // The summed percent of every result, created on first use.
  TBookingItem& SummaryItem();
  // One item per trader in first-appearance order, each with that trader's summed percent.
  TBookingItem& ByDealer(int AIndex);
  int DealerCount();
  const std::vector<TBookingItem>& GetDealerItems();
  QString GetBookingCaptionFmt(int AMode) const;
  void SetBookingCaptionFmt(int AMode, const QString& AText);

  qint64 FProductTypeID;
  bool FHasSettings = false;
  bool FGroupBookings = false;
  TWinPartMode FWinPartMode = wpmNone;
  TBreakDownMode FBreakDownMode = bdmAccountValue;
  qint64 FCurrencyID = -1;
  QString FCaption;

private:
  std::vector<TBookingItem> FItems;
  QString FBookingCaptionFmt[3];
  std::unique_ptr<TBookingItem> FSummaryItem;
  std::unique_ptr<std::vector<TBookingItem>> FDealerTotalList;
};

// Every product type's list, in creation order.
class TBookingCalcList {
public:
  TProductTypeBookingList& ByProductType(qint64 AProductTypeID);
  TProductTypeBookingList& Add(qint64 AProductTypeID);
  int Count() const { return int(FItems.size()); }
  TProductTypeBookingList& GetItem(int AIndex) { return *FItems[AIndex]; }

private:
  std::vector<std::unique_ptr<TProductTypeBookingList>> FItems;
};

class TdmPluginPCMMain : public TPluginBaseDataModule {
public:
  static const TDataModuleClass ClassRef;
  static constexpr const char* CalcItemIdentifier = "{1BD1550F-C5F0-49EE-8312-CA10979D0AF6}";

  explicit TdmPluginPCMMain(TClientPluginBase* AOwner);
  ~TdmPluginPCMMain() override;

  void SetLanguage() override;
  const TCVBLang* Texts() const override { return &siLang; }
  // The module's rights: writing trades, and the settlement settings.
  static constexpr int TradesRight = 100;
  static constexpr int SettingsRight = 101;
  void AfterStartup() override;

  void ApplyItemTexts();
  void NWMCalcClientCalcItems0Execute(TNWMCalcItem* AItem, qint64 CalcPass, TDateTime CalcToDate, bool& AResult);
  void NWMCalcClientCalcItems0UndoCalculation(TNWMCalcItem* AItem, qint64 CalcPass, bool& AAllow);
  static QList<TCalcPassUndoStep> PassUndo();
  void NWMCalcClientCalcItems0Start(TNWMCalcItem* AItem);
  void NWMCalcClientCalcItems0Stop(TNWMCalcItem* AItem);
  void NWMCalcClientCalcItems0BeforeGetState(TNWMCalcItem* AItem);

  // The ids of the results no product type of the item takes.
  QSet<qint64> GroupBookingsByProductType(TQVRecordSet& ABookings, TBookingCalcList& AList);
  void SettleProductBookings(TBookingCalcList& AList, TDateTime CalcToDate);
  void SettleBooking(TProductTypeBookingList& AList, TBookingItem& ABooking, TQVRecordSet& ACalcRows);
  void PostBookingByMode(int BookingMode, IContractInfos* CInfo, int AContractIndex, qint64 ExecuteDBID,
                         qint64 HandlerDBID, qint64 PayRecordTypeDBID, TDateTime ValDate, double Amount,
                         double AmountIncome, const QString& Descr);
  QString PercentModeCaption(int AMode) const;
  void WriteCalcLog(const QString& Msg);

  QString GetText(const QString& AKey) const { return siLang.Text(AKey); }
  QString FormatText(const QString& AKey, const QVariantList& AArgs) const { return siLang.Format(AKey, AArgs); }

  TNWMCalcClient NWMCalcClient;
  std::unique_ptr<TQVRecordSet> qvrsProductTypeCalcSettings;
  TCurrenciesPlugin CurrenciesPlugin;
  TQVPluginFormManager QVPluginFormManager;

private:
  void DeclareForms();
  INWMCalcExtFunc& Engine() const;
  TFormatSettings Formats() const;

  TCVBLang siLang;
};

// The module's one data module, set while it exists.
extern TdmPluginPCMMain* dmPluginPCMMain;
