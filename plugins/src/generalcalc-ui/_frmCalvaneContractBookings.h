#pragma once
// "Kommissionen": the commissions received from insurers, a thin widget over TCalvaneContractBookingsEditor
// (the list page: the editable list with its detail rows) and TcxCommissionDataSource (the control page:
// expected against received commissions for the chosen period).
#include "plugins/src/generalcalc-ui/_CalvaneContractBookingsEditor.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <QHash>
#include <memory>

class QAbstractButton;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QPushButton;
class QRadioButton;
class QSpinBox;
class QStackedWidget;
class QTabWidget;
class QTableView;
class TLocalSettings;
struct TGridSettings;
class TQVDataSourceModel;
class TQVGridView;
class TcxCommissionDataSource;
class TCommissionAssignmentItem;
class TfrmCommissionToContractAssignmentWidget;

class TfrmCalvaneContractBookings : public TPluginForm {
public:
  TfrmCalvaneContractBookings(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmCalvaneContractBookings() override;
  static const TPluginFormClass ClassRef;

  TCalvaneContractBookingsEditor& Editor() { return *FEditor; }
  TcxCommissionDataSource& DataSource() { return *FDataSource; }
  QTabWidget* Pages() const { return FPages; }
  QGroupBox* PeriodGroup() const { return FPeriodGroup; }
  QRadioButton* PeriodKindButton(TCalvaneContractBookingsEditor::TPeriodKind AKind) const { return FKindButtons.value(AKind); }
  QSpinBox* YearEdit() const { return FYear; }
  QSpinBox* WeekEdit() const { return FWeek; }
  QComboBox* MonthEdit() const { return FMonth; }
  QRadioButton* QuarterButton(int AQuarter) const { return FQuarters.value(AQuarter - 1); }
  QCheckBox* OptionBox(TCalvaneContractBookingsEditor::TOption AOption) const { return FOptionBoxes.value(AOption); }
  TQVGridView* CommissionList() const { return FList; }
  TQVGridView* CommissionDetails() const { return FDetails; }
  QTableView* ControlGrid() const { return FControl; }
  QPushButton* PrintButton() const { return FPrint; }
  QMenu* MarkMenu() const { return FMarkMenu; }
  QPushButton* AssignButton() const { return FAssign; }
  // The pop-ups, made on first use and kept (nullptr before).
  TfrmCommissionToContractAssignmentWidget* AssignmentPopUp() const { return FCommissionToContractAssignment; }
  TfrmCommissionToContractAssignmentWidget* ListPopUp() const { return FCommissionListPopUp; }
  void ShowAssignmentPopUp(TCommissionAssignmentItem* AItem);
  void ShowListPopUp();
  void HidePopUps();

  // Named views of the control grid ("Ansicht"), kept under one group for every commission form.
  static const QString ViewGroup;
  QPushButton* ViewButton() const { return FViewButton; }
  QMenu* ViewMenu() const { return FViewMenu; }
  TGridSettings ControlViewSettings() const;
  void ApplyControlViewSettings(const TGridSettings& ASettings);
  QStringList ControlViewNames() const;
  void SaveControlView(const QString& AName, bool AForAll);
  bool LoadControlView(const QString& AName);
  // Back to the columns as built, once the user confirmed.
  void ResetControlView();
  void FillViewMenu();

  void SetLanguage() override;
  void InitializeUIState() override;
  void SetOpenParams(const QString& AParams) override;
  void AfterShow(bool AFirst) override;
  void SaveFormData() override;
  void FormClose() override;

  // Reads the shown page again (nothing before the first show).
  void RefreshView();

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  // The control grid's clicks: a right click on a cell (no shift, not working) opens the pop-up of its
  // item and is handled; any other press hides that pop-up.
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void Guarded(const std::function<void()>& AAction);
  void PeriodChanged();
  void ReadPeriodControls();
  void ShowPeriodControls();
  void OptionClicked(TCalvaneContractBookingsEditor::TOption AOption);
  void UpdateOptionStates();
  void UpdateListButtons();
  void ShowCommissionOfParams();
  void Mark(bool ANotApproved);
  // "Entscheiden...": the held line's three decisions, each confirmed before it is written.
  void DecideLine();
  // "Nochmals buchen...": a copy of a line the insurer paid twice, once confirmed.
  void CopyLine();
  void ResetFilterBoxes();

  std::unique_ptr<TLocalSettings> FUserSettings;
  std::unique_ptr<TCalvaneContractBookingsEditor> FEditor;
  TcxCommissionDataSource* FDataSource = nullptr;
  TQVDataSourceModel* FControlModel = nullptr;
  int FPeriodUpdateCount = 0;
  int FCommissionViewUpdateCount = 0;
  bool FShown = false;
  bool FWorking = false;
  QString FPendingParams;

  QGroupBox* FPeriodGroup = nullptr;
  QHash<int, QRadioButton*> FKindButtons;
  QLabel* FYearLabel = nullptr;
  QSpinBox* FYear = nullptr;
  QStackedWidget* FPeriodPages = nullptr;
  QSpinBox* FWeek = nullptr;
  QComboBox* FMonth = nullptr;
  QList<QRadioButton*> FQuarters;
  QGroupBox* FOptionsGroup = nullptr;
  QHash<int, QCheckBox*> FOptionBoxes;
  QTabWidget* FPages = nullptr;
  TQVGridView* FList = nullptr;
  QGroupBox* FDetailsGroup = nullptr;
  TQVGridView* FDetails = nullptr;
  QMenu* FMarkMenu = nullptr;
  QLabel* FControlTitle = nullptr;
  QTableView* FControl = nullptr;
  QPushButton* FPrint = nullptr;
  QPushButton* FAssign = nullptr;
  QPushButton* FViewButton = nullptr;
  QMenu* FViewMenu = nullptr;
  TfrmCommissionToContractAssignmentWidget* FCommissionToContractAssignment = nullptr;
  TfrmCommissionToContractAssignmentWidget* FCommissionListPopUp = nullptr;
};
