/*
 * The pay-mode control loads the bound contract row into a TContractPayModePeriodData model that
 * its inner form shows. It reloads when one of the model's required contract fields changes, or
 * when a products control or a pay-mode inner form reports changed data. It relays the form's
 * period changes to listeners in the order they were added, keyed by increasing integers. Through
 * GetInfo it claims two contract fields as its own.
 */
#include "plugins/src/persons-ui/_QVContractPayModeDataControl.h"

#include "host/data/QVCustomRecordSet.h"

namespace {
const TQVContractControlClass gClass(QStringLiteral("TQVContractPayModeDataControl"),
                                     [](QObject* AOwner) -> TPluginBasePanelComponent* { return new TQVContractPayModeDataControl(AOwner); });

// The fields this control edits; GetInfo compares names against them case-insensitively.
const QStringList OwnFields = {QStringLiteral("contractpaymodemodelid"), QStringLiteral("paymentmodid")};
}  // namespace

TQVContractPayModeDataControl::TQVContractPayModeDataControl(QObject* AOwner)
    : TQVContractControlBase(AOwner), FContractPayModePeriodData(std::make_unique<TContractPayModePeriodData>()),
      FUIForm(std::make_unique<TQVContractPayModeDataControlForm>(this)) {
  FContractPayModePeriodData->RequiredContractFieldsEnabled = true;
  FUIForm->SetPluginComponentOwner(this);
  // The inner form reaches the host through this control and sends notifications as it; its period
  // changes run PeriodChanged.
  FUIForm->SetNotificationSender(this);
  FUIForm->OnPeriodChanged = [this](QObject*) { PeriodChanged(); };
}

TQVContractPayModeDataControl::~TQVContractPayModeDataControl() {
  SetBoundRecordSet(nullptr);
  // The form goes before the model, since the form may still point at one of the model's
  // contracts.
  FUIForm.reset();
  FContractPayModePeriodData.reset();
}

int TQVContractPayModeDataControl::AddPeriodChangeListener(TPeriodChangeHandler AHandler) {
  // Keys only increase and are never reused by one control; removing an unknown key does nothing.
  const int key = FNextListenerKey++;
  FPeriodChangeListener.append({key, std::move(AHandler)});
  return key;
}

void TQVContractPayModeDataControl::RemovePeriodChangeListener(int AKey) {
  for (int i = 0; i < FPeriodChangeListener.size(); ++i)
    if (FPeriodChangeListener[i].first == AKey) {
      FPeriodChangeListener.removeAt(i);
      return;
    }
}

void TQVContractPayModeDataControl::PeriodChanged() {
  // A handler may remove itself (or others) while it is told: work on a copy.
  const auto handlers = FPeriodChangeListener;
  for (const auto& handler : handlers)
    if (handler.second) handler.second(this);
}

QVariant TQVContractPayModeDataControl::GetInfo(quint8 ACode, const QVariant& AParam) {
  switch (ACode) {
  case pciOwnsField: return OwnFields.contains(AParam.toString(), Qt::CaseInsensitive);
  case pciAddOwnFields:
    // AParam carries a QStringList pointer as an object reference; a 0 reference appends nothing.
    if (auto* list = FromObjectReference<QStringList>(AParam)) list->append(OwnFields);
    return {};
  default: return TQVContractControlBase::GetInfo(ACode, AParam);
  }
}

void TQVContractPayModeDataControl::NotifyControl(TQVCustomRecordSet* ARecordSet, IQVRecordSetControl* ASender, int ACode,
                                                  const QVariant& AData) {
  Q_UNUSED(ARecordSet);
  // Only data-change notifications from other controls matter here.
  if (ACode != rscnDataChanged) return;
  if (IQVContractProductsControl* products = AsProductsControl(ASender)) {
    // A products control's rows are written first so that the reload reads the changed products.
    products->SaveData();
    ReloadActiveRecord();
    return;
  }
  auto* object = AData.value<QObject*>();
  // Only senders that pass a pay-mode inner form as data cause a reload; others are ignored.
  if (object && dynamic_cast<IQVContractPayModeDataControlForm*>(object)) ReloadActiveRecord();
}

void TQVContractPayModeDataControl::BeforeUnInit() { TQVContractControlBase::BeforeUnInit(); }

void TQVContractPayModeDataControl::BindInnerForm(TQVCustomRecordSet* ARecordSet) { FUIForm->SetRecordSet(ARecordSet); }

void TQVContractPayModeDataControl::BeforeReload() {
  TContractPayModePeriodData& model = *FContractPayModePeriodData;
  // The id is kept so LoadRecord can tell the model whether the same contract is loaded again. For
  // example, a previous id of 42 and a row with id 42 pass true. With no contract, or several, the
  // id is -1.
  FPreviousContractID = model.ContractCount() == 1 ? model.GetContract(0)->DBID : -1;
  // Every reload drops the model's contracts: the form lets go of them first.
  FUIForm->DropContract();
  model.ClearContracts();
}

void TQVContractPayModeDataControl::LoadRecord(int ARecNo) {
  TContractPayModePeriodData& model = *FContractPayModePeriodData;
  const qint64 id = RecordDBID(ContractRecordSet(), ARecNo);
  model.Load(-1, ContractRecordSet(), ARecNo, id == FPreviousContractID);
  // The form shows the model's first contract, or nothing when the load yielded none.
  FUIForm->SetActiveContractItem(model.ContractCount() > 0 ? model.GetContract(0) : nullptr);
}

void TQVContractPayModeDataControl::ClearRecord() { FUIForm->SetActiveContractItem(nullptr); }

bool TQVContractPayModeDataControl::ReloadsOnFieldChange(int AFieldIndex) const {
  TQVCustomRecordSet* rs = ContractRecordSet();
  // A field index outside the record set's fields never triggers a reload.
  if (!rs || AFieldIndex < 0 || AFieldIndex >= rs->FieldCount()) return false;
  return FContractPayModePeriodData->RequiredContractFields().contains(rs->FieldName(AFieldIndex), Qt::CaseInsensitive);
}

void TQVContractPayModeDataControl::InnerLanguageChanged(const QString& ALanguage) { FUIForm->SetLanguage(ALanguage); }
