/*
 * Declares the calculation run window as a plugin form that owns its logic object
 * (TNWMCalculationsForm), its progress window and a TLocalSettings object through unique_ptr,
 * while the Qt controls are kept as raw pointers. Callers reach the logic through Form() and the
 * controls through the read-only accessors, which hand out the stored pointers unchanged. The
 * window reacts to being shown and closed, and to events of the objects it watches, through the Qt
 * overrides. It answers the host through SetLanguage, CanClose and FormClose.
 */
#pragma once
// The calculation run form: the run tab (calc-to date, log depth, the executors to run), the statements
// tab (account statements of a month or period, the payouts' export) and the protocol tab (the passes, grouped by calc-to date, with the log of the focused one), a thin widget over
// TNWMCalculationsForm. Its progress window (TfrmPluginNWMCalcProgressWidget) shows every job.
#include "plugins/src/persons-ui/_NWMCalculationsForm.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QTabWidget;
class TLocalSettings;
class TQVGridView;
class TReportButton;
class TfrmPluginNWMCalcProgressWidget;

class TfrmPluginNWMCalculations : public TPluginForm {
public:
  TfrmPluginNWMCalculations(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginNWMCalculations() override;
  static const TPluginFormClass ClassRef;

  // Dereferences FForm without a check, so it may only be called while FForm holds an object.
  TNWMCalculationsForm& Form() { return *FForm; }
  // Hands out the owned window without giving up ownership, so the pointer is valid only as long
  // as this form keeps FProgressWindow.
  TfrmPluginNWMCalcProgressWidget* ProgressWindow() const { return FProgressWindow.get(); }
  QTabWidget* Tabs() const { return FTabs; }
  QListWidget* ModuleList() const { return FModules; }
  QPushButton* RunButton() const { return FRun; }
  QPushButton* RunModuleButton() const { return FRunModule; }
  QDateEdit* CalcToEdit() const { return FCalcTo; }
  TQVGridView* PassGrid() const { return FPassGrid; }
  QWidget* StatementsTab() const { return FStatementsTab; }
  QPushButton* PersonStatementsButton() const { return FPersonStatements; }
  QPushButton* ContractStatementsButton() const { return FContractStatements; }
  QPushButton* PersonListButton() const { return FPersonList; }
  QPushButton* PersonDeliveryButton() const { return FPersonDelivery; }
  QPushButton* ContractDeliveryButton() const { return FContractDelivery; }
  TQVGridView* LogGrid() const { return FLogGrid; }
  void SetLanguage() override;
  bool CanClose() override;
  void FormClose() override;

protected:
  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void Guarded(const std::function<void()>& AAction);
  // The record a line of the protocol's log names, opened (a line naming none opens nothing).
  void OpenLogLine(int ARow);
  void ShowModules();
  void ShowSelectedModule();
  void ShowCalcedTo();
  void ReadControls();
  void BuildStatementsTab();
  void ShowStatementChoice();
  void ReadStatementChoice();
  void EnableStatementControls();
  void ShowMonthAsPeriod();
  QPushButton* ReportButton(QWidget* AParent, TReportButton& AButton, const char* AName);

  // The three owned objects are destroyed in reverse order of declaration: FUserSettings first,
  // then the progress window, and FForm last, so the logic object outlives the progress window
  // during teardown.
  std::unique_ptr<TNWMCalculationsForm> FForm;
  std::unique_ptr<TfrmPluginNWMCalcProgressWidget> FProgressWindow;
  std::unique_ptr<TLocalSettings> FUserSettings;
  bool FShown = false;
  // Every control pointer starts as nullptr, and the accessors return it as stored, so they yield
  // nullptr until the controls have been created.
  QTabWidget* FTabs = nullptr;
  QLabel* FCalcedTo = nullptr;
  QLabel* FCalcToLabel = nullptr;
  QDateEdit* FCalcTo = nullptr;
  QLabel* FLogLevelLabel = nullptr;
  QComboBox* FLogLevel = nullptr;
  QPushButton* FRun = nullptr;
  QGroupBox* FModuleGroup = nullptr;
  QListWidget* FModules = nullptr;
  QGroupBox* FDetail = nullptr;
  QLabel* FDescr = nullptr;
  QLabel* FError = nullptr;
  QPushButton* FRunModule = nullptr;
  QLabel* FFilterLabel = nullptr;
  QComboBox* FModuleFilter = nullptr;
  QCheckBox* FHideDeleted = nullptr;
  TQVGridView* FPassGrid = nullptr;
  TQVGridView* FLogGrid = nullptr;
  // Statements tab.
  QWidget* FStatementsTab = nullptr;
  // Two radio buttons that choose between the month and year pair below and the from and to dates.
  QRadioButton* FPeriodic = nullptr;
  QRadioButton* FFreePeriod = nullptr;
  QLabel* FMonthLabel = nullptr;
  QComboBox* FMonth = nullptr;
  QLabel* FYearLabel = nullptr;
  QSpinBox* FYear = nullptr;
  QLabel* FFromLabel = nullptr;
  QDateEdit* FFrom = nullptr;
  QLabel* FToLabel = nullptr;
  QDateEdit* FTo = nullptr;
  QGroupBox* FProductGroup = nullptr;
  QLabel* FProductTypeLabel = nullptr;
  QComboBox* FProductType = nullptr;
  QCheckBox* FAllProducts = nullptr;
  QPushButton* FContractStatements = nullptr;
  QGroupBox* FPersonGroupBox = nullptr;
  QLabel* FPersonGroupLabel = nullptr;
  QComboBox* FPersonGroup = nullptr;
  QCheckBox* FSummary = nullptr;
  QPushButton* FPersonStatements = nullptr;
  QPushButton* FPersonList = nullptr;
  QPushButton* FExportPayouts = nullptr;
  QPushButton* FContractDelivery = nullptr;
  QPushButton* FPersonDelivery = nullptr;
};
