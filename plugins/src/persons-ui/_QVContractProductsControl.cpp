#include "plugins/src/persons-ui/_QVContractProductsControl.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

TQVContractProductsControl::TQVContractProductsControl(QObject* AOwner)
    : TPluginBasePanelComponent(AOwner), FUIForm(std::make_unique<TQVContractProductsControlForm>()) {
  SetOptions(Options() | ppcoSavesWithForm);
  FUIForm->OnNotifyChange = [this] {
    if (FContractRecordSet) FContractRecordSet->ControlNotification(this, rscnDataChanged);
  };
}

TQVContractProductsControl::~TQVContractProductsControl() { SetContractRecordSet(nullptr); }

bool TQVContractProductsControl::GetInterface(const TGUID& AIID, void** AObj) {
  return GetInterfaceOf<IPluginComponentInfo, IQVContractProductsControl>(this, AIID, AObj) ||
         TPluginBasePanelComponent::GetInterface(AIID, AObj);
}

void TQVContractProductsControl::SetContractRecordSet(TQVCustomRecordSet* ARecordSet) {
  if (FContractRecordSet == ARecordSet) return;
  if (FContractRecordSet) FContractRecordSet->UnRegisterControl(this);
  FContractRecordSet = ARecordSet;
  FUIForm->SetContractRecordSet(ARecordSet);
  if (ARecordSet) ARecordSet->RegisterControl(this, false);
  Q_EMIT Changed();
}

void TQVContractProductsControl::SetRecordSetProperty(const QString& AName, TQVCustomRecordSet* ARecordSet) {
  if (AName != QStringLiteral("ContractRecordSet")) throw Exception(QStringLiteral("%1 has no record set property \"%2\"").arg(metaObject()->className(), AName));
  SetContractRecordSet(ARecordSet);
}

int TQVContractProductsControl::ContractRecNo() const { return FContractRecordSet ? FContractRecordSet->ActiveRecNo() : -1; }

void TQVContractProductsControl::SetEnabledColumns(TContractProductsColumns AColumns) {
  FEnabledColumns = AColumns & ContractProductsAllColumns;
  Q_EMIT ColumnsChanged();
}

void TQVContractProductsControl::SetColumnHeaderVisible(bool AVisible) {
  FColumnHeaderVisible = AVisible;
  Q_EMIT ColumnsChanged();
}

void TQVContractProductsControl::ReloadContractData(int ARecNo) {
  if (FContractLoadCount != 0) return;
  ++FContractLoadCount;
  try {
    TQVCustomRecordSet* rs = FContractRecordSet;
    const bool memoryTable = false;  // memory tables come with the data layer's rows kept in memory
    const auto id = [&] { return rs && ARecNo >= 0 ? VarToInt64Def(rs->Value(ARecNo, QStringLiteral("id")), 0) : 0; };
    if (rs && FAutoSaveContract && ARecNo >= 0 && id() <= 0 && !memoryTable) rs->SaveRecordNumber(ARecNo, false, true);
    if (rs && ARecNo >= 0 && (memoryTable || id() > 0))
      FUIForm->LoadRecordSetData();
    else
      FUIForm->ClearData();
  } catch (...) {
    --FContractLoadCount;
    throw;
  }
  --FContractLoadCount;
}

void TQVContractProductsControl::SaveData() { FUIForm->SaveData(); }

void TQVContractProductsControl::CancelChanges(bool AReload) { FUIForm->CancelChanges(AReload); }

void TQVContractProductsControl::NotifyRecordSet(int ACode) {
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

void TQVContractProductsControl::NotifyRecord(int ACode, int ARecNo) {
  switch (ACode) {
    case rnBeforeWrite: SaveData(); break;
    case rnActiveChanged: ReloadContractData(ContractRecNo()); break;
    case rnRowUpdated:
      if (ARecNo == ContractRecNo()) ReloadContractData(ARecNo);
      break;
    default: break;
  }
}

QVariant TQVContractProductsControl::GetInfo(quint8 ACode, const QVariant& AParam) {
  Q_UNUSED(AParam);
  switch (ACode) {
    case pciBoundRecordSet: return FContractRecordSet ? QVariant(qint64(reinterpret_cast<quintptr>(FContractRecordSet))) : QVariant();
    case pciOwnsField:
    case pciReserved2:
    case pciReserved3: return false;
    case pciAddOwnFields: return {};
    default: return {};
  }
}
