#pragma once
// The pay-mode data control on screen: the pay-model row with the period list and its menu, the period's
// premium edits, the premium parts (folding, its state kept per product type) and the expected
// commissions grid with its pop-up menu, all over the control's plain inner form.
#include "plugins/src/persons-ui/_QVContractPayModeDataControl.h"

#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QMenu;
class QTableView;
class QToolButton;
class TCurrencyEdit;
class TCVBPremiumAmountPartControlWidget;
class TFoldableGroupBox;
class TQVContractPayModeExpectedCommissionsSource;
class TQVDataSourceModel;
class TQVFieldEdit;
class TSettingsStore;

class TQVContractPayModeDataControlWidget : public QWidget {
  Q_OBJECT
public:
  TQVContractPayModeDataControlWidget(TQVContractPayModeDataControl* AControl, QWidget* AParent = nullptr);
  ~TQVContractPayModeDataControlWidget() override;

  // Where the premium-parts group keeps its folded state (per product type); none: not kept.
  void SetSettingsStore(TSettingsStore* AStore);

  QCheckBox* ManualPayModelBox() const { return FManualPayModel; }
  QComboBox* PaymentModelsEdit() const { return FPaymentModels; }
  QComboBox* PeriodEdit() const { return FPeriod; }
  QToolButton* PeriodsButton() const { return FPeriodsButton; }
  QAction* AddExceptionAction() const { return FAddException; }
  QAction* DeleteExceptionAction() const { return FDeleteException; }
  QAction* ApplyPremiumAction() const { return FApplyPremium; }
  TCurrencyEdit* PeriodAmountEdit(TContractAmountPartValueType AType) const { return AType == apvGross ? FAmountGross : FAmount; }
  QLabel* PeriodAmountLabel(TContractAmountPartValueType AType) const { return AType == apvGross ? FAmountGrossLabel : FAmountLabel; }
  TCVBPremiumAmountPartControlWidget* PartEditor() const { return FPartEditor; }
  TFoldableGroupBox* PremiumPartsGroup() const { return FPremiumParts; }
  QGroupBox* ExpectedCommissionsGroup() const { return FExpected; }
  QTableView* ExpectedCommissionsGrid() const { return FGrid; }
  // The grid's pop-up menu as it opens for the focused row.
  QMenu* GridPopupMenu();

private:
  void ShowForm();
  void ShowFieldEdit();

  TQVContractPayModeDataControl* FControl;
  TQVContractPayModeDataControlForm& FForm;
  bool FShowing = false;
  QCheckBox* FManualPayModel;
  QComboBox* FPaymentModels;
  QWidget* FPayModeHolder;
  TQVFieldEdit* FPayMode = nullptr;
  QLabel* FPeriodLabel;
  QComboBox* FPeriod;
  QToolButton* FPeriodsButton;
  QAction* FAddException;
  QAction* FDeleteException;
  QAction* FApplyPremium;
  QLabel* FAmountLabel;
  TCurrencyEdit* FAmount;
  QLabel* FAmountGrossLabel;
  TCurrencyEdit* FAmountGross;
  TFoldableGroupBox* FPremiumParts;
  TCVBPremiumAmountPartControlWidget* FPartEditor;
  QGroupBox* FExpected;
  QTableView* FGrid;
  TQVContractPayModeExpectedCommissionsSource* FSource;
  TQVDataSourceModel* FModel;
  QMenu* FGridMenu;
  TSettingsStore* FStore = nullptr;
  QString FQualifier;
};
