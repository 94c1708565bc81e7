#pragma once
// "Kommission zuordnen": the assignment pop-up of the commission work form, a thin widget over
// TfrmCommissionToContractAssignment shown in a call-out pop-up. The work form makes one for its control
// grid and one (without the expectation group) for its list, and keeps them.
#include "plugins/src/generalcalc-ui/_CommissionToContractAssignment.h"

#include <QHash>
#include <QWidget>
#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QTreeWidget;
class TCallOutPopup;
class TQVDetailViewer;
class TQVGridView;

class TfrmCommissionToContractAssignmentWidget : public QWidget {
public:
  // AListPopUp: the list's pop-up (no calculator, no expectation group).
  TfrmCommissionToContractAssignmentWidget(TdmCalvaneMain& ADm, bool AListPopUp, QWidget* AParent);
  ~TfrmCommissionToContractAssignmentWidget() override;

  TfrmCommissionToContractAssignment& Form() { return *FForm; }
  TCallOutPopup* PopUp() const { return FPopUp; }
  void SetCommissionRS(TQVRecordSet* ARecordSet);
  // Opens the pop-up below AOwnerControl, on an item of the control or on a row of the list.
  void ShowAsPopUp(QWidget* AOwnerControl, TCommissionAssignmentItem* AItem);
  void ShowAsPopUp(QWidget* AOwnerControl, int ARecNo);
  void PostHidePopUp();
  void SetLanguage();

  using TGroup = TfrmCommissionToContractAssignment::TGroup;
  QGroupBox* Group(TGroup AGroup) const { return FGroups.value(AGroup); }
  QComboBox* GroupEdit(TGroup AGroup) const { return FEdits.value(AGroup); }
  QLineEdit* GroupSearch(TGroup AGroup) const { return FSearches.value(AGroup); }
  QToolButton* ApplyButton(TGroup AGroup) const { return FApply.value(AGroup); }
  QPushButton* AddValidExceptionButton() const { return FAddValid; }
  QPushButton* AddDiffButton() const { return FAddDiff; }
  QPushButton* EditContractButton() const { return FEditContract; }
  QPushButton* AddAddressButton(TGroup AGroup) const { return FAddAddress.value(AGroup); }
  QPushButton* AssignCommissionButton() const { return FAssign; }
  QPushButton* DeleteForecastButton() const { return FDeleteForecast; }
  QStackedWidget* Pages() const { return FPages; }
  TQVGridView* AvailableGrid() const { return FAvailable; }
  QTreeWidget* AssignedList() const { return FAssignedList; }
  TQVDetailViewer* Details() const { return FDetails; }

protected:
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void Guarded(const std::function<void()>& AAction);
  void ShowState();
  void FillLookup(TGroup AGroup);
  QGroupBox* MakeGroup(TGroup AGroup, const QString& AName, QWidget* AParent);

  std::unique_ptr<TfrmCommissionToContractAssignment> FForm;
  TdmCalvaneMain& FDm;
  bool FListPopUp;
  bool FShowing = false;
  TCallOutPopup* FPopUp = nullptr;
  QStackedWidget* FPages = nullptr;
  QHash<int, QGroupBox*> FGroups;
  QHash<int, QLabel*> FSearchTitles;
  QHash<int, QLineEdit*> FSearches;
  QHash<int, QComboBox*> FEdits;
  QHash<int, QToolButton*> FApply;
  QHash<int, QLabel*> FStates;
  QCheckBox* FOnlySociety = nullptr;
  QHash<int, QPushButton*> FAddAddress;
  QPushButton* FEditContract = nullptr;
  QPushButton* FCreateContract = nullptr;
  QMenu* FAddContractMenu = nullptr;
  QPushButton* FAddValid = nullptr;
  QPushButton* FAddDiff = nullptr;
  QGroupBox* FAssignedGroup = nullptr;
  QTreeWidget* FAssignedList = nullptr;
  QGroupBox* FDetailsGroup = nullptr;
  TQVDetailViewer* FDetails = nullptr;
  QGroupBox* FAvailableGroup = nullptr;
  TQVGridView* FAvailable = nullptr;
  QGroupBox* FSearchGroup = nullptr;
  QHash<int, QCheckBox*> FSearchOptions;
  QPushButton* FAssign = nullptr;
  QPushButton* FOpenContract = nullptr;
  QPushButton* FDeleteForecast = nullptr;
  QLabel* FNoSettings = nullptr;
};
