#pragma once
// The calculation run form's behaviour, without a screen: the executors to run with their ticks, the
// calc-to date and log depth, runs of the ticked modules or of one module, the pass list with its log and
// the deletion of passes, and the progress window routed to the engine while a job runs. Jobs run on the
// calling (main) thread and call the engine directly; no job starts while one runs. The widget is
// TfrmPluginNWMCalculations.
#include "plugins/src/persons-ui/_frmPluginNWMCalcProgress.h"

#include "host/calc/CalcTypes.h"
#include "host/calc/INWMStatementRunControl.h"
#include "host/reporting/ReportButton.h"
#include "host/rtl/DateTime.h"

#include <QDate>
#include <QList>
#include <QString>
#include <functional>
#include <memory>

class IMainInterface;
class TCalcModule;
class TDatabaseClaim;
class TQVRecordSet;
class TSettingsStore;
class TdmPluginNWMCalculations;

class TNWMCalculationsForm {
public:
  // The executor module "XML Import": unticked until a tick is stored for it.
  static constexpr const char* XMLImportModuleID = "{278C6647-228C-477A-8CA9-661FF5C165F9}";

  struct TRunItem {
    QString ModuleID;
    QString Title;
    bool Ticked = true;
  };
  struct TLogLevelItem {
    int Value;
    QString Text;
  };

  TNWMCalculationsForm(TdmPluginNWMCalculations& AEngine, IMainInterface& AMain, const QString& ALanguage);
  ~TNWMCalculationsForm();

  QString Text(const char* AKey) const;
  QString EngineText(const char* AKey) const;
  // The user switched the language: the texts the form hands out from now on, its progress window's too.
  void SetLanguage(const QString& ALanguage);
  TfrmPluginNWMCalcProgress& Progress() { return FProgress; }

  // Every show: the log depth from the engine, the module list on the first show or when the registry
  // changed, the proposed calc-to date.
  void AfterShow(bool AFirst);
  // The form closes: the log depth and the ticks are stored.
  void FormClose();

  // Run tab.
  const QList<TLogLevelItem>& LogLevels() const { return FLogLevels; }
  int LogLevel() const { return FLogLevel; }
  void SetLogLevel(int AValue) { FLogLevel = AValue; }
  QDate CalcTo() const { return FCalcTo; }
  void SetCalcTo(const QDate& ADate) { FCalcTo = ADate; }
  QString CalcedToText() const { return FCalcedToText; }
  const QList<TRunItem>& RunItems() const { return FRunItems; }
  void SetTicked(int AIndex, bool ATicked);
  // The detail of a module of the list: title, description, the error of a badly configured one.
  QString ModuleTitle(int AIndex) const;
  QString ModuleDescr(int AIndex) const;
  TModulState ModuleState(int AIndex) const;
  QString ModuleError(int AIndex) const;
  void FillModuleList();
  void UpdateCalcedTo();
  void CheckCalcToDate();
  // "Abrechnung ausführen": the ticked modules; "Manuell ausführen": the module AIndex alone.
  void ExecuteCalc();
  void ExecuteModule(int AIndex);

  // Protocol tab.
  QStringList ModuleFilterItems() const;
  int ModuleFilter() const { return FModuleFilter; }
  void SetModuleFilter(int AIndex);
  bool HideDeletedPasses() const { return FHideDeleted; }
  void SetHideDeletedPasses(bool AHide);
  TQVRecordSet& CalcPasses() { return *FCalcPasses; }
  TQVRecordSet& CalcLog() { return *FCalcLog; }
  void RefreshPasses();
  // The pass row focused: its log is read.
  void PassFocused(int ARecNo);
  // A stored log line naming a record (a contract, partner, address or commission) opens it as the
  // progress window's lines do; a line naming none opens nothing (false).
  bool LogLineNamesRecord(int ARecNo) const;
  bool OpenLogLineRecord(int ARecNo);
  // "Abrechnung rückbuchen": several selected rows (only those in state 1) or the focused one with every
  // pass of its run (same calc-to date, read from the database), newest first.
  void DeleteSelectedPasses(const QList<int>& ASelectedRecNos, int AFocusedRecNo);
  // The title of a module id as the pass grid shows it.
  QString ModuleTitleOf(const QString& AModuleID) const;

  // Statements tab: the period (last month; the free period's dates show the same month), the product
  // type (the first, or all), the person group (the sales partners); the ticks of the summary and of the
  // period kind as the user left them (his local settings, when given).
  TStatementRunRequest& StatementChoice() { return FStatements; }
  QStringList MonthItems() const;
  QStringList PersonGroupItems() const;
  const QList<QPair<qint64, QString>>& ProductTypes() const { return FProductTypes; }
  void SetUserSettings(TSettingsStore* ASettings) { FUserSettings = ASettings; }
  void InitStatementChoice();
  // The report buttons of the tab: a template chosen from the contract or person statements' pop-up runs
  // the statements of the choice with it (the pop-up runs nothing itself); the person list ("Liste
  // erstellen") runs its template for the person group of the choice.
  TReportButton& ContractReport() { return FContractReport; }
  TReportButton& PersonReport() { return FPersonReport; }
  TReportButton& PersonListReport() { return FPersonListReport; }
  // The engine's report parameters for the person list of the chosen group and month.
  void SetPersonListParameters();
  // "Kontoauszüge versenden": a refused input shows its information, then the folder is asked (a cancel
  // ends here) and the statements are written with the progress window.
  void RunStatements(TStatementRunRequest::TKind AKind);
  // "Per CRM versenden": the statements go to their recipients through the CRM delivery into the outbox
  // (global setting "CRM"/"Outbox"); a person delivery's summary is saved where the save dialog says.
  void DeliverStatements(TStatementRunRequest::TKind AKind);
  const TStatementRunResult& LastStatementRun() const { return FLastStatementRun; }
  // "Auszahlungen exportieren": the exchange definitions that export payouts (their collection's
  // identifier), and an entry's export: the payouts of the month (ship period 1) into the file chosen,
  // as part APartName (none: the default) by the definition AMXCFileName (none: plain QVXML).
  static constexpr const char* PayoutExportsID = "{23038BBD-D419-4336-940B-F5A536E6E253}";
  void ExportPayouts(const QString& AFileName, const QString& APartName, const QString& AMXCFileName);

  bool JobRunning() const { return FJobRunning; }
  // Told before and after each job (the widget makes the progress window modal, ends background work).
  std::function<void(bool ARunning)> OnJobStateChanged;

private:
  class TJob;
  void HookEngine();
  void BeginProgress(const QString& AModuleTitle, const QString& AModuleStr, const QString& ATypeCaption);
  void EndProgress(bool Success, bool CloseOnSuccess);
  void StoreLogLevel();
  void RunConfirmed(const QList<TCalcModule*>& AModules);
  void StoreModuleTicks();
  bool Confirm(const QString& AText);
  bool ConfirmRun();
  TCalcModule* Module(const QString& AModuleID) const;
  void DeletePass(qint64 AID);
  std::unique_ptr<TDatabaseClaim> ClaimCalculation(const QString& AWork);

  TdmPluginNWMCalculations& FEngine;
  IMainInterface& FMain;
  QString FLanguage;
  TfrmPluginNWMCalcProgress FProgress;
  QList<TLogLevelItem> FLogLevels;
  int FLogLevel = 3;
  QDate FCalcTo;
  QString FCalcedToText;
  QList<TRunItem> FRunItems;
  QStringList FFilterModules;  // module ids of the protocol's module choice after "<All>"
  int FModuleFilter = 0;
  bool FHideDeleted = true;
  std::unique_ptr<TQVRecordSet> FCalcPasses;
  std::unique_ptr<TQVRecordSet> FCalcLog;
  bool FJobRunning = false;
  bool FStatementJob = false;        // the running job is a statement run
  bool FUndoJob = false;             // the running job reverts calculation passes
  bool FStatementCancelled = false;  // its Cancel was pressed
  TStatementRunRequest FStatements;
  TStatementRunResult FLastStatementRun;
  QList<QPair<qint64, QString>> FProductTypes;
  TSettingsStore* FUserSettings = nullptr;
  TReportButton FContractReport;
  TReportButton FPersonReport;
  TReportButton FPersonListReport;
  void SetUpReportButtons();
  void StoreStatementTicks();
  INWMStatementRunControl& StatementRuns() const;
  INWMStatementRunControl* CheckedStatementRuns(const TStatementRunRequest& ARequest);
  void RunStatementJob(INWMStatementRunControl& ARuns, const TStatementRunRequest& ARequest);
  // The engine's begin and end events as this form set them (Destroy clears them only while still its own).
  std::shared_ptr<int> FHookToken;
};
