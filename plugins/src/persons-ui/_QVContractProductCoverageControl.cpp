#include "plugins/src/persons-ui/_QVContractProductCoverageControl.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

TQVContractProductCoverageControl::TQVContractProductCoverageControl(QObject* AOwner)
    : TPluginBasePanelComponent(AOwner), FUIForm(std::make_unique<TQVContractProductCoverageControlForm>()) {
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
  SetContractRecordSet(nullptr);
}

bool TQVContractProductCoverageControl::GetInterface(const TGUID& AIID, void** AObj) {
  return GetInterfaceOf<IPluginComponentInfo>(this, AIID, AObj) || TPluginBasePanelComponent::GetInterface(AIID, AObj);
}

void TQVContractProductCoverageControl::SetContractRecordSet(TQVCustomRecordSet* ARecordSet) {
  if (FContractRecordSet == ARecordSet) return;
  if (FContractRecordSet) FContractRecordSet->UnRegisterControl(this);
  FContractRecordSet = ARecordSet;
  FUIForm->SetContractRecordSet(ARecordSet);
  if (ARecordSet) ARecordSet->RegisterControl(this, false);
  Q_EMIT Changed();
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

int TQVContractProductCoverageControl::ContractRecNo() const { return FContractRecordSet ? FContractRecordSet->ActiveRecNo() : -1; }

void TQVContractProductCoverageControl::ReloadContractData(int ARecNo) {
  if (FContractLoadCount != 0) return;
  ++FContractLoadCount;
  try {
    TQVCustomRecordSet* rs = FContractRecordSet;
    const auto id = [&] { return rs && ARecNo >= 0 ? VarToInt64Def(rs->Value(ARecNo, QStringLiteral("id")), 0) : 0; };
    if (rs && FAutoSaveContract && ARecNo >= 0 && id() <= 0) rs->SaveRecordNumber(ARecNo, false, true);
    if (rs && ARecNo >= 0 && id() > 0)
      FUIForm->LoadRecordSetData();
    else
      FUIForm->ClearData();
  } catch (...) {
    --FContractLoadCount;
    throw;
  }
  --FContractLoadCount;
}

void TQVContractProductCoverageControl::SaveData() { FUIForm->SaveData(); }

void TQVContractProductCoverageControl::CancelChanges(bool AReload) { FUIForm->CancelChanges(AReload); }

void TQVContractProductCoverageControl::NotifyRecordSet(int ACode) {
  switch (ACode) {
    case rsnOpened:
    case rsnRefreshed: ReloadContractData(ContractRecNo()); break;
    case rsnBeforeSaveData: SaveData(); break;
    case rsnFreed:
      // The record set unregisters its controls itself as it goes.
      FContractRecordSet = nullptr;
      FUIForm->SetContractRecordSet(nullptr);
      Q_EMIT Changed();
      break;
    default: break;
  }
}

void TQVContractProductCoverageControl::NotifyRecord(int ACode, int ARecNo) {
  switch (ACode) {
    case rnBeforeWrite: SaveData(); break;
    case rnActiveChanged: ReloadContractData(ContractRecNo()); break;
    case rnRowUpdated:
      if (ARecNo == ContractRecNo()) ReloadContractData(ARecNo);
      break;
    default: break;
  }
}

void TQVContractProductCoverageControl::NotifyControl(TQVCustomRecordSet*, IQVRecordSetControl* ASender, int ACode, const QVariant&) {
  if (ACode != rscnDataChanged) return;
  IQVContractProductsControl* products = ContractProductsControlOf(ASender);
  if (!products) return;
  // The coverages entered so far are saved before the products' save and the reload drop them.
  FUIForm->SaveData();
  products->SaveData();
  ReloadContractData(ContractRecNo());
}

QVariant TQVContractProductCoverageControl::GetInfo(quint8 ACode, const QVariant&) {
  switch (ACode) {
    case pciReserved2:
    case pciReserved3: return false;
    default: return {};  // 0, 1, 4 and unknown codes: Null
  }
}
