/*
 * Registers the coverage control under its class name and implements it as a shell over
 * TQVContractProductCoverageControlForm, which holds the data. Loading, saving and language calls
 * go on to the form. The control links the form to a pay-mode control's shown period in two ways:
 * a period-change listener, and a ShownPeriodSource callback that reads that control's active
 * period on each call. A data change reported by a products control saves coverages and products,
 * then reloads the active record.
 */
#include "plugins/src/persons-ui/_QVContractProductCoverageControl.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

namespace {
// A namespace-scope object, built at static initialization with the class name and a factory that
// creates the control with the given owner.
const TQVContractControlClass gClass(QStringLiteral("TQVContractProductCoverageControl"),
                                     [](QObject* AOwner) -> TPluginBasePanelComponent* { return new TQVContractProductCoverageControl(AOwner); });
}

TQVContractProductCoverageControl::TQVContractProductCoverageControl(QObject* AOwner)
    : TQVContractControlBase(AOwner), FUIForm(std::make_unique<TQVContractProductCoverageControlForm>()) {
  SetOptions(Options() | ppcoSavesWithForm);
  FUIForm->SetLanguage(GetLanguage());
  // Asked afresh each time: no period is kept across a call that may reload the pay-mode control.
  FUIForm->ShownPeriodSource = [this](bool& AIsFirst, TDateTime& AStart) {
    TContractPayModePeriodItem* period = FPayModeDataControl ? FPayModeDataControl->ActivePeriod() : nullptr;
    TContractPayModeContractItem* contract = FPayModeDataControl ? FPayModeDataControl->ActiveContractItem() : nullptr;
    if (!period) return false;
    // A period counts as the first only when it is the same object as GetPeriod(0); the form then
    // uses the smallest date in place of its start.
    AIsFirst = contract && contract->PeriodCount() > 0 && contract->GetPeriod(0) == period;
    AStart = period->PeriodDate;
    return true;
  };
  connect(FUIForm.get(), &TQVContractProductCoverageControlForm::Changed, this, &TPluginBasePanelComponent::Changed);
}

TQVContractProductCoverageControl::~TQVContractProductCoverageControl() {
  // Unhooks the period listener and the destroyed connection before the form is destroyed, so
  // neither can call into this control afterwards.
  SetPayModeDataControl(nullptr);
  SetBoundRecordSet(nullptr);
}

void TQVContractProductCoverageControl::SetComponentProperty(const QString& AName, TPluginBasePanelComponent* AComponent) {
  if (AName != QStringLiteral("PayModeDataControl"))
    throw Exception(QStringLiteral("%1 has no component property \"%2\"").arg(metaObject()->className(), AName));
  auto* payMode = qobject_cast<TQVContractPayModeDataControl*>(AComponent);
  if (AComponent && !payMode) throw Exception(QStringLiteral("\"%1\" is no pay-mode data control").arg(AComponent->objectName()));
  SetPayModeDataControl(payMode);
}

// Setting the same control does nothing. Otherwise the old listener is removed by its key and the
// old destroyed connection is dropped before the new control is hooked up. Passing nullptr leaves
// no link.
void TQVContractProductCoverageControl::SetPayModeDataControl(TQVContractPayModeDataControl* AControl) {
  if (FPayModeDataControl == AControl) return;
  if (FPayModeDataControl) FPayModeDataControl->RemovePeriodChangeListener(FPeriodListenerKey);
  disconnect(FPayModeGone);
  FPeriodListenerKey = 0;
  FPayModeDataControl = AControl;
  if (!AControl) return;
  // A period change goes to the form, which saves and then shows each coverage's row for the new
  // period.
  FPeriodListenerKey = AControl->AddPeriodChangeListener([this](QObject*) { FUIForm->ViewPeriodChanged(); });
  // A pay-mode control that goes clears the property.
  FPayModeGone = connect(AControl, &QObject::destroyed, this, [this] {
    FPayModeDataControl = nullptr;
    FPeriodListenerKey = 0;
  });
}

void TQVContractProductCoverageControl::SaveData() { FUIForm->SaveData(); }

void TQVContractProductCoverageControl::CancelChanges(bool AReload) { FUIForm->CancelChanges(AReload); }

// Only rscnDataChanged from a control that is a products control acts here; every other
// notification is ignored.
void TQVContractProductCoverageControl::NotifyControl(TQVCustomRecordSet*, IQVRecordSetControl* ASender, int ACode, const QVariant&) {
  if (ACode != rscnDataChanged) return;
  IQVContractProductsControl* products = AsProductsControl(ASender);
  if (!products) return;
  // The coverages entered so far are saved before the products' save and the reload drop them.
  FUIForm->SaveData();
  products->SaveData();
  ReloadActiveRecord();
}

// Reserved codes 2 and 3 answer false.
QVariant TQVContractProductCoverageControl::GetInfo(quint8 ACode, const QVariant&) {
  switch (ACode) {
    case pciReserved2:
    case pciReserved3: return false;
    default: return {};  // 0, 1, 4 and unknown codes: Null
  }
}
