#pragma once
// The forex module's data module: the settlement item "Erträge in PIP", which books the results and the
// company commissions of closed forex trades over the contracts of the trade's product type, and the
// settings it reads.
#include "host/calc/CalcPassUndo.h"
#include "host/calc/NWMCalcClient.h"
#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/dataimport/QVCustomContext.h"
#include "host/dataimport/QVXMLImportContainer.h"
#include "host/framework/CVBLang.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginClasses.h"
#include "host/framework/QVGlobalMenuClient.h"
#include "host/framework/QVPluginFormManager.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/reporting/ReportingPlugin.h"
#include "host/rtl/DateTime.h"
#include "trading/forex/_ForexSettings.h"

#include <QMap>
#include <functional>
#include <memory>

class IContractInfos;
class INWMCalcExtFunc;
class TNWMCalcItem;
class TXMLImportPartHandler;

// What the import of single trades keeps while its part runs: the progress display (main thread only)
// and, as the object "TRRS", the record set that finds and writes each trade.
class TQVTradeImportContext : public TQVCustomContext {
public:
  int FProgressCount = 0;
  int FProgressCurrent = 0;
  int FProgressHandle = 0;
};


class TdmForexaMain : public TPluginBaseDataModule {
public:
  static const TDataModuleClass ClassRef;
  static constexpr const char* CalcItemIdentifier = "{49289F7B-2126-442B-8A0C-B0464530897E}";
  // BreakDown's booking mode for the trade result (every other value books a commission).
  static constexpr int TradeResultMode = -1;

  explicit TdmForexaMain(TClientPluginBase* AOwner);
  ~TdmForexaMain() override;

  void SetLanguage() override;
  const TCVBLang* Texts() const override { return &siLang; }
  // The module's rights: writing trades, and the settlement settings.
  static constexpr int TradesRight = 100;
  static constexpr int SettingsRight = 101;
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
  void ApplyItemTexts();
  void NWMCalcClientCalcItems0Execute(TNWMCalcItem* AItem, qint64 CalcPass, TDateTime CalcToDate, bool& AResult);
  void NWMCalcClientCalcItems0UndoCalculation(TNWMCalcItem* AItem, qint64 CalcPass, bool& AAllow);
  QList<TCalcPassUndoStep> PassUndo(bool AImported);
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

  // "Trades Importieren" of the import menu: runs the trade import and, when it succeeded, tells the
  // open trade lists (TradesImported).
  void QVGlobalMenuClientTradesImportClick();
  // Trade import: answers whether trades were imported.
  bool DataImportDialog();
  // Open trade lists follow an import: each registers a call-back while it lives (the answer removes it).
  int AddTradesImportedListener(std::function<void()> AListener);
  void RemoveTradesImportedListener(int AHandle);
  void TradesImported();
  // The QVXML import: part 0 "forex_trades_vp" (a partner's trade values, inside a run only), part 1
  // "forex_trades" (single trades by order id).
  void QVXMLImportContainerBeginPart(TXMLImportPartHandler& APartHandler, const TXMLDataStore& Data);
  void QVXMLImportContainerImportData(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& Data);
  void QVXMLImportContainerEndPart(TXMLImportPartHandler& APartHandler);
  // The interactive import of a broker's trade list: the import definition "broker CSV" (ID
  // BrokerCSVImportID, in the host's "qvxml" folder) through the host's import dialog, titled "Trade
  // Import". True when it imported every trade.
  static constexpr const char* BrokerCSVImportID = "{5D923662-AC08-4ED8-BE2B-CF24F9D28E99}";
  bool RunTradeImport();
  // The field of "forex_trades" a "tr" attribute sets; empty: the attribute is ignored.
  static QString MapImportFieldName(const QString& ASourceName);

  // The trades report (template source 4100): the period and product type of the trades list.
  void ReportingPluginExecute(TReportingPlugin* Sender, int Number, TReportEngine& AEngine, int Action);
  // Report parameters by name ("Rep_TradeFrom", "Rep_TradeTo": YYYY-MM-DD, empty for none;
  // "Rep_TradeProductTypeDBID": an id, negative for every product type).
  bool SetReportParameter(const QString& AName, const QString& AValue, QString& AError);

  // Report filter of the trades list
  TDateTime FRep_TradeFrom = 0;
  TDateTime FRep_TradeTo = 0;
  qint64 FRep_TradeProductTypeDBID = -1;
  QString FGlobalRepProdName;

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
  std::unique_ptr<TQVXMLImportContainer> QVXMLImportContainer;
  std::unique_ptr<TClientSQL> csqlImportTrades;
  std::unique_ptr<TReportingPlugin> ReportingPlugin;

private:
  void SetUpImport();
  void SetUpReport();
  qint64 CurrentImportPass() const;
  void ImportTradeValue(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& Data);
  void ImportTrade(TXMLImportPartHandler& APartHandler, const QString& AName, const TXMLDataStore& Data);

  INWMCalcExtFunc& Engine() const;
  QString AmountText(double AValue, qint64 ACurrencyDBID) const;
  QString HandlerText(qint64 AHandlerDBID) const;

  TCVBLang siLang;
  QMap<int, std::function<void()>> FImportListeners;
  int FNextListener = 0;
  int FXMLImportCount = 0;
  int FXMLImportStep = 0;
  TQVTradeImportContext FTradeImportContext;
};

// The module's one data module, set while it exists.
extern TdmForexaMain* dmForexaMain;
