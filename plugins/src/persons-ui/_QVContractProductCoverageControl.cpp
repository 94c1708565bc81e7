#include "plugins/src/persons-ui/_QVContractProductCoverageControl.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

namespace {
const TQVContractControlClass gClass(QStringLiteral("TQVContractProductCoverageControl"),
                                     [](QObject* AOwner) -> TPluginBasePanelComponent* { return new TQVContractProductCoverageControl(AOwner); });
}

TQVContractProductCoverageControl::TQVContractProductCoverageControl(QObject* AOwner)
    : TQVContractControlBase(AOwner), FUIForm(std::make_unique<TQVContractProductCoverageControlForm>()) {
  SetOptions(Options() | ppcoSavesWithForm);
  // Asked afresh each time: no period is kept across a call that may reload the pay-mode control.
  FUIForm->ShownPeriodSource = [this](bool& AIsFirst, TDateTime& AStart) {
    auto* view = dynamic_cast<IQVContractPeriodView*>(FPayModeDataControl.data());
    return view && view->ShownPeriod(AIsFirst, AStart);
  };
  connect(FUIForm.get(), &TQVContractProductCoverageControlForm::Changed, this, &TPluginBasePanelComponent::Changed);
}

TQVContractProductCoverageControl::~TQVContractProductCoverageControl() {
  SetPayModeDataControl(nullptr);
  SetBoundRecordSet(nullptr);
}

void TQVContractProductCoverageControl::SetRecordSetProperty(const QString& AName, TQVCustomRecordSet* ARecordSet) {
  if (AName != QStringLiteral("ContractRecordSet"))
    throw Exception(QStringLiteral("%1 has no record set property \"%2\"").arg(metaObject()->className(), AName));
  SetContractRecordSet(ARecordSet);
}

void TQVContractProductCoverageControl::SetComponentProperty(const QString& AName, TPluginBasePanelComponent* AComponent) {
  if (AName != QStringLiteral("PayModeDataControl"))
    throw Exception(QStringLiteral("%1 has no component property \"%2\"").arg(metaObject()->className(), AName));
  if (AComponent && !dynamic_cast<IQVContractPeriodView*>(AComponent))
    throw Exception(QStringLiteral("\"%1\" shows no premium periods").arg(AComponent->objectName()));
  SetPayModeDataControl(AComponent);
}

void TQVContractProductCoverageControl::SetPayModeDataControl(TPluginBasePanelComponent* AControl) {
  if (FPayModeDataControl == AControl) return;
  if (auto* old = dynamic_cast<IQVContractPeriodView*>(FPayModeDataControl.data())) old->RemovePeriodChangeListener(this);
  disconnect(FPayModeGone);
  FPayModeDataControl = AControl;
  if (auto* view = dynamic_cast<IQVContractPeriodView*>(AControl)) {
    view->AddPeriodChangeListener(this, [this](QObject*) { FUIForm->ViewPeriodChanged(); });
    FPayModeGone = connect(AControl, &QObject::destroyed, this, [this] { FPayModeDataControl = nullptr; });
  }
}

void TQVContractProductCoverageControl::SaveData() { FUIForm->SaveData(); }

void TQVContractProductCoverageControl::CancelChanges(bool AReload) { FUIForm->CancelChanges(AReload); }

void TQVContractProductCoverageControl::NotifyControl(TQVCustomRecordSet*, IQVRecordSetControl* ASender, int ACode, const QVariant&) {
  if (ACode != rscnDataChanged) return;
  IQVContractProductsControl* products = AsProductsControl(ASender);
  if (!products) return;
  // The coverages entered so far are saved before the products' save and the reload drop them.
  FUIForm->SaveData();
  products->SaveData();
  ReloadActiveRecord();
}

QVariant TQVContractProductCoverageControl::GetInfo(quint8 ACode, const QVariant&) {
  switch (ACode) {
    case pciReserved2:
    case pciReserved3: return false;
    default: return {};  // 0, 1, 4 and unknown codes: Null
  }
}
