#pragma once
// The pay-mode part call-out on screen over its plain form: the premiums, the surcharge, the commission
// rates with their default boxes and the expected commissions.
#include "plugins/src/persons-ui/_QVContractPayModeDataControlCallOutForm.h"

#include <QWidget>

class QCheckBox;
class QDoubleSpinBox;
class QLabel;

class TQVContractPayModeDataControlCallOutFormWidget : public QWidget {
  Q_OBJECT
public:
  TQVContractPayModeDataControlCallOutFormWidget(TQVContractPayModeDataControlCallOutForm* AForm, QWidget* AParent = nullptr);
  QLabel* Label(const QString& AName) const;
  QCheckBox* PrevPeriodBox() const { return FPrevPeriod; }
  QCheckBox* DefaultBox(TContractCommissionAmountPartValueType AType) const { return FDefault[AType]; }
  QDoubleSpinBox* RateEdit(TContractCommissionAmountPartValueType AType) const { return FRate[AType]; }

private:
  void ShowForm();

  TQVContractPayModeDataControlCallOutForm* FForm;
  bool FShowing = false;
  QCheckBox* FPrevPeriod;
  std::array<QCheckBox*, 2> FDefault{};
  std::array<QDoubleSpinBox*, 2> FRate{};
  std::array<QWidget*, 2> FRatePanel{};
  QWidget* FCommissionPanel;
};
