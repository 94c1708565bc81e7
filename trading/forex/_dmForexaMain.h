#pragma once
// The forex module's data module: the settlement item "Erträge in PIP", which books the results and the
// company commissions of closed forex trades over the contracts of the trade's product type, and the
// settings it reads.
#include "host/calc/NWMCalcClient.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginClasses.h"
#include "host/framework/QVGlobalMenuClient.h"
#include "host/framework/QVPluginFormManager.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/DateTime.h"
#include "trading/forex/_ForexSettings.h"

#include <QMap>
#include <functional>
#include <memory>

class IContractInfos;
class INWMCalcExtFunc;
class TNWMCalcItem;


class TdmForexaMain : public TPluginBaseDataModule {
public:
  static const TDataModuleClass ClassRef;
  static constexpr const char* CalcItemIdentifier = "{49289F7B-2126-442B-8A0C-B0464530897E}";
  // BreakDown's booking mode for the trade result (every other value books a commission).
  static constexpr int TradeResultMode = -1;

  explicit TdmForexaMain(TClientPluginBase* AOwner);
  ~TdmForexaMain() override;

  void SetLanguage() override;
  void AfterStartup() override;

  // Settings of section "Forex", read from the store on every access.
  TForexSettings Settings() const;
  qint64 TradeWinPayTypeID() const;
  void SetTradeWinPayTypeID(qint64 AValue);
  QString PmtDescr() const;
  void SetPmtDescr(const QString& AValue);
  // The stored mode; a stored value outside 0 to 3 raises, naming it.
  TCalcMode CalcMode() const;
  void SetCalcMode(TCalcMode AValue);
  bool NoPipRealData() const;
  void SetNoPipRealData(bool AValue);

  // The settlement item's handlers.
  void NWMCalcClientCalcItems0Execute(TNWMCalcItem* AItem, qint64 CalcPass, TDateTime CalcToDate, bool& AResult);
  void NWMCalcClientCalcItems0UndoCalculation(TNWMCalcItem* AItem, qint64 CalcPass, bool& AAllow);
  void NWMCalcClientCalcItems0Start(TNWMCalcItem* AItem);
  void NWMCalcClientCalcItems0Stop(TNWMCalcItem* AItem);
  void NWMCalcClientCalcItems0BeforeGetState(TNWMCalcItem* AItem);

  void CalculateTrades(qint64 CalcPass, TDateTime CalcToDate);
  void ValidateTrades();
  double GetCompanyPIP(qint64& PayRecordTypeDBID, int& BookingMode, qint64 ProductTypeDBID, qint64 HandlerDBID);
  double GetPIPFactor(qint64 CurrencyDBID);
  void BreakDown(qint64 ExecuteDBID, IContractInfos* CInfo, TDateTime TradeDate, TDateTime ValDate,
                 double TradeAmount, qint64 HandlerDBID, const QString& TradeName, qint64 PayRecordTypeDBID,
                 int BookingMode, const QString& HandlerName, double DealedVolume);
  void WriteCalcLog(const QString& Msg, TLogType LogType, TLogLevel LogLevel);

  // Report filter of the trades list: set by the list before one of its reports runs.
  TDateTime FRep_TradeFrom = MinDateTime;
  TDateTime FRep_TradeTo = MinDateTime;
  qint64 FRep_TradeProductTypeDBID = -1;

  // "Trades Importieren" of the import menu: runs the trade import and, when it succeeded, tells the
  // open trade lists (TradesImported).
  void QVGlobalMenuClientTradesImportClick();
  // Trade import: answers whether trades were imported.
  bool DataImportDialog();
  // Open trade lists follow an import: each registers a call-back while it lives (the answer removes it).
  int AddTradesImportedListener(std::function<void()> AListener);
  void RemoveTradesImportedListener(int AHandle);
  void TradesImported();

  QString GetText(const QString& AKey) const { return siLang.Text(AKey); }
  QString FormatText(const QString& AKey, const QVariantList& AArgs) const { return siLang.Format(AKey, AArgs); }

  TNWMCalcClient NWMCalcClient;
  std::unique_ptr<TQVRecordSet> qvrsForexTrades;
  std::unique_ptr<TQVRecordSet> qvrsProductPIPSettings;
  std::unique_ptr<TQVRecordSet> qvrsHandlerPIPSettings;
  std::unique_ptr<TQVRecordSet> qvrsCurrPIPFactor;
  TCurrenciesPlugin CurrenciesPlugin;
  TQVPluginFormManager QVPluginFormManager;
  TQVGlobalMenuClient QVGlobalMenuClient;

private:
  void DeclareForms();
  INWMCalcExtFunc& Engine() const;
  QString AmountText(double AValue, qint64 ACurrencyDBID) const;
  QString HandlerText(qint64 AHandlerDBID) const;

  TCVBLang siLang;
  QMap<int, std::function<void()>> FImportListeners;
  int FNextListener = 0;
};

// The module's one data module, set while it exists.
extern TdmForexaMain* dmForexaMain;
