#pragma once
// The pay-mode control's premium part editor and its call-out: a part's net, gross and commission premium
// (signed and formatted by the part's kind), the surcharge, the commission rates per occurrence with their
// defaults and the expected commissions. Changing a rate writes it into the part item, which tells the
// editor's OnCommissionValueChanged. A read-only item's call-out takes no input.
#include "plugins/src/persons-ui/_CVBPremiumAmountPartControl.h"

#include "host/rtl/Format.h"

class TQVContractPayModeDataControlCallOutForm : public TCustomPremiumAmountPartCallOutForm {
  Q_OBJECT
public:
  static constexpr const char* RateDisplayFormat = "0.####";

  explicit TQVContractPayModeDataControlCallOutForm(QObject* AParent = nullptr);

  void SetLanguage(const QString& ALanguage) override;
  const QString& Language() const { return FLanguage; }
  // A text of the call-out in its language (labels by component name).
  QString Text(const QString& AKey) const;

  // Shown values.
  const QString& NetText() const { return FNetText; }
  const QString& GrossText() const { return FGrossText; }
  const QString& NetGrossDifText() const { return FNetGrossDifText; }
  const QString& NetGrossDifRateText() const { return FNetGrossDifRateText; }
  const QString& ComPremiumText() const { return FComPremiumText; }
  const QString& ComAmountText(TContractCommissionAmountPartValueType AType) const { return FComAmountText[AType]; }
  const QString& DefaultRateCaption(TContractCommissionAmountPartValueType AType) const { return FDefaultCaption[AType]; }
  bool PrevPeriodComRate() const { return FPrevPeriodComRate; }
  bool DefaultRate(TContractCommissionAmountPartValueType AType) const { return FDefaultRate[AType]; }
  // The rate edit's value (a double, or Null when empty).
  const QVariant& RateValue(TContractCommissionAmountPartValueType AType) const { return FRateValue[AType]; }

  // Layout.
  bool CommissionVisible() const { return FCommissionVisible; }
  bool OccurrenceVisible(TContractCommissionAmountPartValueType AType) const { return FOccurrenceVisible[AType]; }
  bool NetVisible() const { return FNetVisible; }
  bool GrossVisible() const { return FGrossVisible; }
  bool SurchargeVisible() const { return FSurchargeVisible; }
  bool DefaultRateEnabled() const { return !FPrevPeriodComRate && !ReadOnly(); }
  bool RateEditEnabled(TContractCommissionAmountPartValueType AType) const {
    return !FDefaultRate[AType] && !FPrevPeriodComRate && !ReadOnly();
  }
  bool ReadOnly() const { return !UIItem() || UIItem()->ReadOnly(); }

  // User commands (ignored while the call-out fills itself and for a read-only item).
  void EditRate(TContractCommissionAmountPartValueType AType, const QVariant& AValue);
  void SetDefaultRate(TContractCommissionAmountPartValueType AType, bool AChecked);
  void SetPrevPeriodComRate(bool AChecked);

protected:
  void RefreshUI() override;

private:
  bool Locked() const { return FUILoadingLockCount > 0 || ReadOnly(); }
  void TakeRate(TContractCommissionAmountPartValueType AType);
  void Layout();
  QString Rate(double AValue) const;

  QString FLanguage = QStringLiteral("de");
  TFormatSettings FFormat;
  int FUILoadingLockCount = 0;
  std::array<double, 2> FDefComRate{0, 0};
  QString FNetText, FGrossText, FNetGrossDifText, FNetGrossDifRateText, FComPremiumText;
  std::array<QString, 2> FComAmountText, FDefaultCaption;
  bool FPrevPeriodComRate = false;
  std::array<bool, 2> FDefaultRate{false, false};
  std::array<QVariant, 2> FRateValue;
  bool FCommissionVisible = false;
  std::array<bool, 2> FOccurrenceVisible{false, false};
  bool FNetVisible = false, FGrossVisible = false, FSurchargeVisible = false;
};

// The premium part editor of the pay-mode control: the base editor with the pay-mode call-out.
class TCVBContractPremiumAmountPartControl : public TCVBCustomPremiumAmountPartControl {
  Q_OBJECT
public:
  using TCVBCustomPremiumAmountPartControl::TCVBCustomPremiumAmountPartControl;

protected:
  std::unique_ptr<TCustomPremiumAmountPartCallOutForm> CreateCallOutForm() override {
    return std::make_unique<TQVContractPayModeDataControlCallOutForm>();
  }
};
