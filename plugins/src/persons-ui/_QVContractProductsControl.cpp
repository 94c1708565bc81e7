/*
 * Implements the contract products control on top of TQVContractControlBase. It passes each
 * lifecycle call (bind, load, clear, save, cancel) on to the TQVContractProductsControlForm it
 * owns. gClass registers a factory under the control's class name. Changes in the form are
 * reported to the bound contract record set as a data-changed control notification.
 */
#include "plugins/src/persons-ui/_QVContractProductsControl.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Exceptions.h"

namespace {
const TQVContractControlClass gClass(QStringLiteral("TQVContractProductsControl"),
                                     [](QObject* AOwner) -> TPluginBasePanelComponent* { return new TQVContractProductsControl(AOwner); });
}

TQVContractProductsControl::TQVContractProductsControl(QObject* AOwner)
    : TQVContractControlBase(AOwner), FUIForm(std::make_unique<TQVContractProductsControlForm>()) {
  // ppcoSavesWithForm is added to the base options rather than replacing them.
  SetOptions(Options() | ppcoSavesWithForm);
  FUIForm->SetLanguage(GetLanguage());
  // The notification is forwarded only while a record set is bound.
  FUIForm->OnNotifyChange = [this] {
    if (ContractRecordSet()) ContractRecordSet()->ControlNotification(this, rscnDataChanged);
  };
}

TQVContractProductsControl::~TQVContractProductsControl() { SetBoundRecordSet(nullptr); }

bool TQVContractProductsControl::GetInterface(const TGUID& AIID, void** AObj) {
  return GetInterfaceOf<IQVContractProductsControl>(this, AIID, AObj) || TQVContractControlBase::GetInterface(AIID, AObj);
}

void TQVContractProductsControl::BindInnerForm(TQVCustomRecordSet* ARecordSet) { FUIForm->SetContractRecordSet(ARecordSet); }

void TQVContractProductsControl::SetEnabledColumns(TContractProductsColumns AColumns) {
  // Bits outside ContractProductsAllColumns are dropped before ColumnsChanged is emitted.
  FEnabledColumns = AColumns & ContractProductsAllColumns;
  Q_EMIT ColumnsChanged();
}

void TQVContractProductsControl::SetColumnHeaderVisible(bool AVisible) {
  FColumnHeaderVisible = AVisible;
  Q_EMIT ColumnsChanged();
}

// Rows of a contract kept in memory live with the contract row: nothing is saved first.
bool TQVContractProductsControl::SkipsAutoSave() const { return ContractRecordSet() && ContractRecordSet()->MemoryTable(); }

bool TQVContractProductsControl::ShouldLoad(int ARecNo) const {
  // With a memory-table record set, any non-negative record loads whatever the base would decide;
  // negative record numbers still go to the base.
  if (ARecNo >= 0 && ContractRecordSet() && ContractRecordSet()->MemoryTable()) return true;
  return TQVContractControlBase::ShouldLoad(ARecNo);
}

void TQVContractProductsControl::LoadRecord(int) { FUIForm->LoadRecordSetData(); }

void TQVContractProductsControl::ClearRecord() { FUIForm->ClearData(); }

void TQVContractProductsControl::SaveData() { FUIForm->SaveData(); }

void TQVContractProductsControl::CancelChanges(bool AReload) { FUIForm->CancelChanges(AReload); }
