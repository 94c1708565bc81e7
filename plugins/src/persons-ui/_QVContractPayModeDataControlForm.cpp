/*
 * Holds the state of the pay-mode control's inner form: the shown contract item and its period
 * list, the selected period's values in the premium part editor, the grid of expected payments,
 * and the pay-model choice. SetActiveContractItem fills pick lists and captions, rebuilds the list
 * and selects a period; a selection pushes that period into the part items and the grid source,
 * then calls OnPeriodChanged. Edits write into the period item, save the waiting contract row and
 * notify the record set. A counter drops edit events caused by the form's own refresh, and
 * FWritable gates changes.
 */
#include "plugins/src/persons-ui/_QVContractPayModeDataControlForm.h"

#include "plugins/src/persons-ui/_QVContractPayModeDataControlAddPeriodDateDialog.h"
#include "plugins/src/persons-ui/_QVContractPayModeDataControlTexts.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

namespace {
constexpr TContractAmountPartValueType ValueTypes[] = {apvNetto, apvGross, apvComPremium};
constexpr TContractCommissionAmountPartValueType RateTypes[] = {ccvRateAcquisition, ccvRateRecurring};
}  // namespace

// The UI guard: edit events that arrive while the form writes its edits are ignored.
struct TQVContractPayModeDataControlForm::TUIUpdate {
  int& Count;
  // The count rises on construction and falls on scope exit, so nested guards stack and a thrown
  // exception still lowers it.
  explicit TUIUpdate(int& ACount) : Count(ACount) { ++Count; }
  ~TUIUpdate() { --Count; }
};

TQVContractPayModeDataControlForm::TQVContractPayModeDataControlForm(QObject* ALoadingParent)
    : FLoadingParent(ALoadingParent), FFormat(PayModeControlFormat(FLanguage)) {
  // The part editor reports value and commission edits here; both handlers ignore them while a
  // refresh holds FUIUpdateCount raised.
  FPremiumAmountPartControl.OnValueChanged = [this](TCVBItemUIControl*, TCVBCustomUIItem* AItem) { PartValueChanged(AItem); };
  FPremiumAmountPartControl.OnCommissionValueChanged = [this](TCVBItemUIControl*, TCVBCustomUIItem* AItem) {
    CommissionValueChanged(AItem);
  };
  // Record changes and opens of the contract record set refresh the edit state.
  FNotifier.OnRecordSetNotify = [this](TQVRecordSetNotifier*, int ACode) {
    if (ACode == rsnOpened || ACode == rsnRefreshed || ACode == rsnClosed) RefreshEditState();
  };
  FNotifier.OnRecordNotify = [this](TQVRecordSetNotifier*, int ACode, int) {
    // A change of the active row can switch the contract row, and its write right decides
    // FWritable.
    if (ACode == rnActiveChanged || ACode == rnRowUpdated) RefreshEditState();
  };
}

TQVContractPayModeDataControlForm::~TQVContractPayModeDataControlForm() {
  // The data source lets go of the period first, so it holds no pointer into model items; then the
  // part editor drops its items.
  FDataSource.SetPeriodItem(nullptr);
  FPremiumAmountPartControl.Clear();
}

bool TQVContractPayModeDataControlForm::GetInterface(const TGUID& AIID, void** AObj) {
  return GetInterfaceOf<IQVContractPayModeDataControlForm>(this, AIID, AObj) || TUncountedInterfacedObject::GetInterface(AIID, AObj);
}

void TQVContractPayModeDataControlForm::SetRecordSet(TQVCustomRecordSet* ARecordSet) {
  FNotifier.SetRecordSet(ARecordSet);
  RefreshEditState();
}

void TQVContractPayModeDataControlForm::SetPluginComponentOwner(IPluginComponentOwner* AOwner) {
  FPluginComponentOwner = AOwner;
  FPremiumAmountPartControl.SetPluginComponentOwner(AOwner);
  UpdateExpectedCommissionsVisible();
}

void TQVContractPayModeDataControlForm::SetLanguage(const QString& ALanguage) {
  // An empty language falls back to "de", and the number format is rebuilt for the new language.
  FLanguage = ALanguage.isEmpty() ? QStringLiteral("de") : ALanguage;
  FFormat = PayModeControlFormat(FLanguage);
  if (FActiveContractItem) {
    ShowPeriodCaptions();
    // The selection index is carried across the rebuild; a language switch signals no period
    // change.
    const int index = FSelectedPeriodIndex;
    RebuildPeriodList();
    FSelectedPeriodIndex = index;
  }
  Q_EMIT Changed();
}

QString TQVContractPayModeDataControlForm::Text(const QString& AKey) const { return PayModeControlTexts().Text(AKey, FLanguage); }

// Answers -1 when no record set is bound; callers read any negative number as no contract row.
int TQVContractPayModeDataControlForm::ContractRecNo() const { return RecordSet() ? RecordSet()->ActiveRecNo() : -1; }

// --- The shown contract ---

void TQVContractPayModeDataControlForm::SetActiveContractItem(TContractPayModeContractItem* AItem) {
  // The period shown before belongs to a contract item the reload dropped: only its start is kept.
  TDateTime keepStart = MinDateTime;
  // Only a reload of the same saved contract (the same positive DBID) keeps the start of the
  // period shown before; any other contract starts from the default choice.
  if (AItem && AItem->DBID > 0 && AItem->DBID == FShownContractID) keepStart = FKeptPeriodStart;
  FActiveContractItem = AItem;
  FShownContractID = AItem ? AItem->DBID : -1;
  if (AItem) {
    FillPickLists(*AItem->Owner());
    ShowPeriodCaptions();
    // The raised counter makes SetManualPayModelChecked and ChoosePaymentModel ignore events while
    // the box and the model are set.
    ++FPayModelUpdateCount;
    const int recNo = ContractRecNo();
    // The manual box is ticked only when the contract row stores a positive model id, for example
    // 7; 0, a negative value or Null leave it unticked.
    FManualPayModel = recNo >= 0 && VarToInt64Def(RecordSet()->Value(recNo, QStringLiteral("contractpaymodemodelid")), 0) > 0;
    FPaymentModelID = AItem->PayModeModelID;
    --FPayModelUpdateCount;
  }
  ShowPartEditor();
  RebuildPeriodList();
  // The selection comes after the rebuild, so the index matches the new list. It emits Changed and
  // calls OnPeriodChanged itself.
  SelectDefaultPeriod(keepStart);
  Q_EMIT Changed();
  RefreshGrid();
}

void TQVContractPayModeDataControlForm::DropContract() {
  // Only the pointers are dropped: no list rebuild and no signal follow.
  FActiveContractItem = nullptr;
  FDataSource.SetPeriodItem(nullptr);
}

void TQVContractPayModeDataControlForm::FillPickLists(TContractPayModePeriodData& AModel) {
  // The pick lists are filled once; later calls return at once, whatever model they pass.
  if (FEditPropertiesInitialized) return;
  FEditPropertiesInitialized = true;
  TQVCustomRecordSet& types = AModel.PayRecordTypes();
  for (int r = 0; r < types.RecordCount(); ++r) {
    // Only pay record types with usermode 1 are offered, each both as an "id=descr" text and as an
    // id/description pair.
    if (VarToInt64Def(types.Value(r, QStringLiteral("usermode")), 0) != 1) continue;
    const qint64 id = VarToInt64Def(types.Value(r, QStringLiteral("id")), -1);
    const QString descr = VarToStr(types.Value(r, QStringLiteral("descr")));
    FPayRecordTypeItems << QString::number(id) + QLatin1Char('=') + descr;
    FAddExceptionPaymentItems.append({id, descr});
  }
  TQVCustomRecordSet& models = AModel.PaymentModels();
  for (int r = 0; r < models.RecordCount(); ++r)
    FPaymentModels.append({VarToInt64Def(models.Value(r, QStringLiteral("id")), -1), VarToStr(models.Value(r, QStringLiteral("descr")))});
}

void TQVContractPayModeDataControlForm::ShowPeriodCaptions() {
  const int ship = FActiveContractItem->PayModeModelShipPeriodID;
  // Ship period ids 0 to 6 have a text "SP_n" (3 uses "SP_3") that fills %s in the three captions;
  // other ids leave %s empty.
  const QString period = ship >= 0 && ship <= 6 ? Text(QStringLiteral("SP_%1").arg(ship)) : QString();
  FPeriodAmountCaption = Text(QStringLiteral("IDS_PMP1")).replace(QStringLiteral("%s"), period);
  FPeriodAmountGrossCaption = Text(QStringLiteral("IDS_PMPBRUT")).replace(QStringLiteral("%s"), period);
  FPayModelPeriodCaption = Text(QStringLiteral("IDS_PMPC")).replace(QStringLiteral("%s"), period);
}

void TQVContractPayModeDataControlForm::ShowPartEditor() {
  if (!FActiveContractItem) {
    FPartEditorVisible = false;
    return;
  }
  TContractPayModePeriodData& model = *FActiveContractItem->Owner();
  FPremiumAmountPartControl.SetPremiumCompRS(&model.PremiumCompPartRS());
  FPremiumAmountPartControl.SetPremiumCompPartAssignmentRS(&model.PremiumCompPartAssignmentRS());
  FPremiumAmountPartControl.SetProductTypesRS(&model.ProductTypesRS());
  FPremiumAmountPartControl.SetActiveProductTypeID(FActiveContractItem->ProductTypeID);
  FPartEditorVisible = true;
  FPremiumPartsQualifier = QString::number(FActiveContractItem->ProductTypeID);
}

void TQVContractPayModeDataControlForm::RebuildPeriodList() {
  FPeriodItems.clear();
  TContractPayModeContractItem* contract = FActiveContractItem;
  if (!contract) return;
  // A contract whose only period has no start date shows a single entry, the IDS_SP text, instead
  // of a date range.
  if (contract->PeriodCount() == 1 && contract->GetPeriod(0)->PeriodDate <= MinDateTime) {
    FPeriodItems << Text(QStringLiteral("IDS_SP"));
    return;
  }
  for (int i = 0; i < contract->PeriodCount(); ++i) {
    const TContractPayModePeriodItem* period = contract->GetPeriod(i);
    // Each entry reads start - end, with a leading "*" for an exception period.
    FPeriodItems << (period->IsException ? QStringLiteral("*") : QString()) + DateToStr(period->PeriodDate, FFormat) + QStringLiteral(" - ") +
                        DateToStr(period->PeriodEndDate, FFormat);
  }
}

void TQVContractPayModeDataControlForm::SelectDefaultPeriod(TDateTime APreferredStart) {
  int index = -1;
  if (TContractPayModeContractItem* contract = FActiveContractItem) {
    TContractPayModePeriodItem* period = nullptr;
    // Order of preference: the kept start, then the period that holds today, then the first
    // period. The index is -1 only when no contract is shown or it has no periods.
    if (APreferredStart > MinDateTime) period = contract->PeriodByDate(APreferredStart, false);
    if (!period) period = contract->PeriodOfDate(Date(), false);
    index = period ? contract->IndexOfPeriod(period) : -1;
    if (index < 0 && contract->PeriodCount() > 0) index = 0;
  }
  SetSelectedPeriodIndex(index);
}

TContractPayModePeriodItem* TQVContractPayModeDataControlForm::ActivePeriod() const {
  TContractPayModeContractItem* contract = FActiveContractItem;
  if (!contract || FSelectedPeriodIndex < 0 || FSelectedPeriodIndex >= contract->PeriodCount()) return nullptr;
  return contract->GetPeriod(FSelectedPeriodIndex);
}

void TQVContractPayModeDataControlForm::SetSelectedPeriodIndex(int AIndex) {
  {
    // The guard covers only the index write; RefreshPeriodValues raises it again for its own
    // writes.
    TUIUpdate guard(FUIUpdateCount);
    FSelectedPeriodIndex = AIndex;
  }
  TContractPayModePeriodItem* period = ActivePeriod();
  // The start is kept so that a later reload of the same contract can select the same period again
  // in SetActiveContractItem.
  FKeptPeriodStart = period ? period->PeriodDate : MinDateTime;
  RefreshPeriodValues();
  Q_EMIT Changed();
  // OnPeriodChanged runs after Changed, with the form as sender.
  if (OnPeriodChanged) OnPeriodChanged(this);
}

void TQVContractPayModeDataControlForm::SelectPeriod(int AIndex) {
  // Selections from the list that arrive while the form sets its own index are dropped.
  if (FUIUpdateCount > 0) return;
  SetSelectedPeriodIndex(AIndex);
}

void TQVContractPayModeDataControlForm::RefreshPeriodValues() {
  TUIUpdate guard(FUIUpdateCount);
  TContractPayModePeriodItem* period = ActivePeriod();
  if (period) {
    FPeriodAmount = {period->GetContractAmount(apvNetto), period->GetContractAmount(apvGross)};
    // Italic when the period reports amount field 1 as not used.
    FPeriodAmountItalic = !period->GetAmountFieldUsed(1);
    const TPaymentOccurenceTypeSet occurrences = period->GetExistingPaymentOccurences();
    for (int i = 0; i < FPremiumAmountPartControl.ItemCount(); ++i) {
      TCVBPremiumPartUIItem* item = FPremiumAmountPartControl.PartItem(i);
      const int no = item->AmountTypeNo();
      // Item numbers 2 to 21 are premium parts, read from part index no - 2 (item 5 reads part 3);
      // any other number reads the contract totals.
      const bool part = no >= 2 && no <= 21;
      item->SetPaymentOccurenceTypes(occurrences);
      for (TContractAmountPartValueType type : ValueTypes)
        item->SetValue(type, part ? period->GetContractAmountPart(no - 2, type) : period->GetContractAmount(type), period->GetAmountFieldUsed(no));
      // Own commission rates exist only for parts; any other item gets Null rates and the
      // own-values flag off.
      item->SetCommissionValuesUsed(part && period->GetContractCommissionAmountPartDefined(no - 2));
      for (TContractCommissionAmountPartValueType type : RateTypes)
        item->SetCommissionValue(type, part ? period->GetContractCommissionAmountPart(no - 2, type) : QVariant());
      // The default rates are asked of the period shown when they are needed, never of one held here.
      item->OnGetDefaultCommissionValue = [this](TCVBPremiumPartUIItem* ASender, int ANo, double& AValue,
                                                 TContractCommissionAmountPartValueType AType) {
        if (TContractPayModePeriodItem* shown = ActivePeriod()) shown->DoOnCommissionAmountPartDefault(ASender, ANo, AType, AValue);
      };
    }
    // Only an exception period may be deleted.
    FDeleteExceptionEnabled = period->IsException;
  } else {
    FPeriodAmount = {0.0, 0.0};
    FPeriodAmountItalic = true;
    for (int i = 0; i < FPremiumAmountPartControl.ItemCount(); ++i) {
      TCVBPremiumPartUIItem* item = FPremiumAmountPartControl.PartItem(i);
      for (TContractAmountPartValueType type : ValueTypes)
        item->SetValue(type, 0.0, false);
      item->SetCommissionValuesUsed(false);
      for (TContractCommissionAmountPartValueType type : RateTypes)
        item->SetCommissionValue(type, QVariant());
      // With no period shown, the callback is removed so no default rate is asked of a period that
      // is gone.
      item->OnGetDefaultCommissionValue = nullptr;
    }
    FDeleteExceptionEnabled = false;
  }
  // The grid follows the period; GridChanged tells the view to read it again.
  FDataSource.SetPeriodItem(period);
  Q_EMIT GridChanged();
}

void TQVContractPayModeDataControlForm::RefreshGrid() {
  // Used after grid changes: it leaves the part values alone and renews only the grid source and
  // the items' occurrence sets.
  TContractPayModePeriodItem* period = ActivePeriod();
  FDataSource.SetPeriodItem(period);
  if (period) {
    const TPaymentOccurenceTypeSet occurrences = period->GetExistingPaymentOccurences();
    for (int i = 0; i < FPremiumAmountPartControl.ItemCount(); ++i)
      FPremiumAmountPartControl.PartItem(i)->SetPaymentOccurenceTypes(occurrences);
  }
  Q_EMIT GridChanged();
}

// --- Edit state and the right rule ---

void TQVContractPayModeDataControlForm::RefreshEditState() {
  const int recNo = ContractRecNo();
  // Writable needs a bound record set, a current row and the user's write right on that row;
  // read-only also makes the part editor read-only.
  FWritable = RecordSet() && recNo >= 0 && RecordSet()->IsRecordUserWriteable(recNo);
  FPremiumAmountPartControl.SetReadOnly(!FWritable);
  UpdateExpectedCommissionsVisible();
  Q_EMIT Changed();
}

void TQVContractPayModeDataControlForm::UpdateExpectedCommissionsVisible() {
  if (!FPluginComponentOwner) {
    // Without an owner there is no host to ask, so the group stays visible.
    FExpectedCommissionsVisible = true;
    return;
  }
  // The bookings form of the calculation module names the right; a host that cannot say hides the group.
  IMainInterface* main = FPluginComponentOwner->GetMainInterface();
  const TGUID module(CalvaneModuleGUID);
  // With no main interface the right is 0, which hides the group.
  const int right = main ? main->FormManagerRight(module, QString::fromLatin1(BookingsFormClass)) : 0;
  TUserAccess* access = TUserAccess::Current();
  // The group shows only for a positive right number that the current user holds.
  FExpectedCommissionsVisible = right > 0 && access && access->HasRight(module, right, 1);
}

// --- Changes of period values ---

void TQVContractPayModeDataControlForm::EditPeriodAmount(TContractAmountPartValueType AType, const QVariant& AValue) {
  // Ignored while the form writes its own edits, or when the contract is read-only.
  if (FUIUpdateCount > 0 || !FWritable) return;
  TContractPayModePeriodItem* period = ActivePeriod();
  if (!period) return;
  try {
    // An empty edit clears amount field 1; a number sets the edited value type.
    if (AValue.isNull() || !AValue.isValid())
      period->ClearRealContractAmount(1);
    else
      period->SetRealContractAmount(AType, AValue.toDouble());
  } catch (const Exception& e) {
    ShowMessage(mtError, e.Message());
    // After a refused value the edits are filled again from the period, so the edit shows the
    // stored value once more.
    RefreshPeriodValues();
    Q_EMIT Changed();
    return;
  }
  PeriodValuesChanged();
}

void TQVContractPayModeDataControlForm::PartValueChanged(TCVBCustomUIItem* AItem) {
  if (FUIUpdateCount > 0) return;
  auto* item = qobject_cast<TCVBPremiumPartUIItem*>(AItem);
  TContractPayModePeriodItem* period = ActivePeriod();
  if (!item || !period) return;
  const int no = item->AmountTypeNo();
  auto value = [item](TContractAmountPartValueType AType) {
    const QVariant v = item->GetValue(AType);
    return v.isNull() || !v.isValid() ? 0.0 : v.toDouble();
  };
  try {
    // An emptied item clears its field. Item 1 writes the three totals and items 2 to 21 write
    // part no - 2, each batch inside the period's Begin/End update calls.
    if (item->IsNull()) {
      period->ClearRealContractAmount(no);
    } else if (no == 1) {
      period->BeginRealContractAmountUpdate();
      for (TContractAmountPartValueType type : ValueTypes)
        period->SetRealContractAmount(type, value(type));
      period->EndRealContractAmountUpdate();
    } else if (no >= 2 && no <= 21) {
      period->BeginContractAmountPartUpdate();
      for (TContractAmountPartValueType type : ValueTypes)
        period->SetRealContractAmountPart(no - 2, type, value(type));
      period->EndContractAmountPartUpdate();
    }
  } catch (const Exception& e) {
    ShowMessage(mtError, e.Message());
    RefreshPeriodValues();
    return;
  }
  PeriodValuesChanged();
}

void TQVContractPayModeDataControlForm::CommissionValueChanged(TCVBCustomUIItem* AItem) {
  if (FUIUpdateCount > 0) return;
  auto* item = qobject_cast<TCVBPremiumPartUIItem*>(AItem);
  TContractPayModePeriodItem* period = ActivePeriod();
  // Only part items, numbers 2 to 21, carry commission rates.
  if (!item || !period || item->AmountTypeNo() < 2 || item->AmountTypeNo() > 21) return;
  const int part = item->AmountTypeNo() - 2;
  try {
    period->BeginContractCommissionAmountPartUpdate();
    for (TContractCommissionAmountPartValueType type : RateTypes)
      period->SetRealContractCommissionAmountPart(part, type, item->GetCommissionValue(type));
    period->SetContractCommissionAmountPartDefined(part, item->CommissionValuesUsed());
    period->EndContractCommissionAmountPartUpdate();
  } catch (const Exception& e) {
    ShowMessage(mtError, e.Message());
    RefreshPeriodValues();
    return;
  }
  PeriodValuesChanged();
}

void TQVContractPayModeDataControlForm::PeriodValuesChanged() {
  // The save may reload the control: the period is asked for again afterwards.
  SaveContractRecordWhenChanged();
  RefreshPeriodValues();
  Q_EMIT Changed();
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs) return;
  // Other controls on the record set hear of the data change with this form as sender. The script
  // runs only if that notification left the same record set bound.
  rs->ControlNotification(FNotificationSender, rscnDataChanged);
  if (RecordSet() == rs) rs->ExecuteScriptForRecord(rs->ActiveRecNo(), QStringLiteral("DoContractPeriodValuesChanged"));
}

bool TQVContractPayModeDataControlForm::SaveContractRecordWhenChanged() {
  TQVCustomRecordSet* rs = RecordSet();
  const int recNo = ContractRecNo();
  if (!rs || recNo < 0) return false;
  // A row that waits to be written: a tracked change, or the row being edited.
  const bool editing = (rs->State() == rsEdit || rs->State() == rsInsert) && rs->RecNo() == recNo;
  // Returns false and writes nothing when the row has no unsaved flag and is not being edited.
  if (!(rs->GetRecordState(recNo) & rsfUnsaved) && !editing) return false;
  return rs->SaveRecordNumber(recNo, false, false);
}

// --- Pay model ---

void TQVContractPayModeDataControlForm::WriteContractField(const QString& AField, const QVariant& AValue) {
  TQVCustomRecordSet* rs = RecordSet();
  if (!rs || ContractRecNo() < 0) return;
  try {
    // A browsing record set is put into edit first; errors from Edit or SetValue are shown as a
    // message and go no further.
    if (rs->State() == rsBrowse) rs->Edit();
    rs->SetValue(AField, AValue);
  } catch (const Exception& e) {
    ShowMessage(mtError, e.Message());
  }
}

void TQVContractPayModeDataControlForm::SetManualPayModelChecked(bool AChecked) {
  // Ignored during the form's own setup, when read-only, or when the state would not change.
  if (FPayModelUpdateCount > 0 || !FWritable || AChecked == FManualPayModel) return;
  FManualPayModel = AChecked;
  Q_EMIT Changed();
  // Unticking leaves the model to the assignments; ticking alone writes nothing.
  if (!AChecked) WriteContractField(QStringLiteral("contractpaymodemodelid"), -2);
}

void TQVContractPayModeDataControlForm::ChoosePaymentModel(qint64 AID) {
  if (FPayModelUpdateCount > 0 || !PaymentModelsEnabled()) return;
  FPaymentModelID = AID;
  // Ids of 0 or below are written as 0.
  WriteContractField(QStringLiteral("contractpaymodemodelid"), AID > 0 ? AID : 0);
}

// --- Periods ---

void TQVContractPayModeDataControlForm::AddException() {
  // Needs a writable contract and a handler that runs the dialog.
  if (!FWritable || !FActiveContractItem || !OnExecuteAddPeriodDialog) return;
  TQVContractPayModeDataControlAddPeriodDateDialog dialog;
  dialog.SetLanguage(FLanguage);
  if (OnExecuteAddPeriodDialog(dialog) != TQVContractPayModeDataControlAddPeriodDateDialog::mrInsert) return;
  TContractPayModeContractItem* contract = FActiveContractItem;
  // The contract is read again after the modal run, during which the form may have been reloaded.
  if (!contract) return;
  TContractPayModePeriodItem* period = contract->PeriodByDate(dialog.GetSelectedDate(), true);
  // Sorting can move periods, so the period list is rebuilt and the new period's index is looked
  // up from its pointer afterwards.
  contract->SortAndSetupPeriods();
  RebuildPeriodList();
  SetSelectedPeriodIndex(contract->IndexOfPeriod(period));
}

void TQVContractPayModeDataControlForm::DeleteException() {
  TContractPayModePeriodItem* period = ActivePeriod();
  // Only exception periods may be removed, and only on a writable contract.
  if (!FWritable || !period || !period->IsException) return;
  TContractPayModeContractItem* contract = FActiveContractItem;
  try {
    contract->RemovePeriod(period);
  } catch (const Exception& e) {
    ShowMessage(mtError, e.Message());
    return;
  }
  contract->SortAndSetupPeriods();
  RebuildPeriodList();
  // The removed period's start is not kept, so the selection falls back to today's period or the
  // first one.
  SelectDefaultPeriod(MinDateTime);
}

void TQVContractPayModeDataControlForm::ApplyPremiumFromInvoices() {
  TContractPayModePeriodItem* period = ActivePeriod();
  const int recNo = ContractRecNo();
  // This checks the write right on the row directly rather than FWritable.
  if (!period || recNo < 0 || !RecordSet()->IsRecordUserWriteable(recNo)) return;
  try {
    period->ImportPremiumFromInvoices();
  } catch (const Exception& e) {
    ShowMessage(mtError, e.Message());
    return;
  }
  PeriodValuesChanged();
}

// --- Expected commissions ---

TContractPayModeExpectedPaymentItem* TQVContractPayModeDataControlForm::Payment(int ARow) const {
  TContractPayModePeriodItem* period = ActivePeriod();
  return period && ARow >= 0 && ARow < period->ExpectedPaymentCount() ? period->GetExpectedPayment(ARow) : nullptr;
}

void TQVContractPayModeDataControlForm::AddExceptionPayment(qint64 APayRecordTypeID) {
  TContractPayModePeriodItem* period = ActivePeriod();
  if (!FWritable || !period) return;
  // A payment of this type already at the period start is refused with an information message.
  if (period->GetByPayRecordTypeID(APayRecordTypeID, period->PeriodDate)) {
    ShowMessage(mtInformation, Text(QStringLiteral("IDS_BKTARE")));
    return;
  }
  const TPaymentOccurenceTypeSet occurrences = period->ContractItem()->Owner()->GetPaymentTypeOccurenceTypes(APayRecordTypeID);
  const bool acquisition = occurrences.Contains(prtAcquisition), recurring = occurrences.Contains(prtRecurring);
  // The mode follows the type's occurrences: both give premium parts, one alone gives that
  // occurrence's parts, and none gives a fixed amount.
  const TAmountMode mode = acquisition && recurring ? amPremiumParts
                           : acquisition           ? amPremiumPartsAcquisition
                           : recurring             ? amPremiumPartsRecurring
                                                   : amFixed;
  try {
    period->AddPayment(APayRecordTypeID, period->PeriodDate, etException)->SetAmountMode(mode);
  } catch (const Exception& e) {
    ShowMessage(mtError, e.Message());
  }
  // The grid refreshes even when adding failed, so it shows the period as it now stands.
  RefreshGrid();
}

TQVContractPayModeDataControlForm::TGridPopupState TQVContractPayModeDataControlForm::GridPopupState(int AFocusedRow) const {
  TGridPopupState state;
  const TContractPayModeExpectedPaymentItem* payment = Payment(AFocusedRow);
  // With no payment in the row, or a read-only contract, every entry stays off.
  if (!payment || !FWritable) return state;
  // Reset is for saved payments that are not exceptions, and delete is for exceptions. Removal as
  // an exception is allowed only for exception types etNone and etChanged.
  state.ResetExpected = payment->DBID > 0 && !payment->IsException();
  state.DeleteExpectedException = payment->IsException();
  state.DeletePaymentAsException = payment->ExceptionType() == etNone || payment->ExceptionType() == etChanged;
  return state;
}

void TQVContractPayModeDataControlForm::DeletePaymentAsException(int ARow) {
  TContractPayModeExpectedPaymentItem* payment = Payment(ARow);
  // The popup rule is checked again, so a call for a disallowed row, or one with no payment, does
  // nothing.
  if (!GridPopupState(ARow).DeletePaymentAsException) return;
  try {
    payment->Period()->ContractItem()->DeleteExpectedPayment(payment);
  } catch (const Exception& e) {
    ShowMessage(mtError, e.Message());
  }
  RefreshGrid();
}

void TQVContractPayModeDataControlForm::ResetExpected(int ARow) {
  const TGridPopupState state = GridPopupState(ARow);
  TContractPayModeExpectedPaymentItem* payment = Payment(ARow);
  // Reset and delete-exception both use the contract item's reset, which is why
  // DeleteExpectedException just calls this.
  if (!state.ResetExpected && !state.DeleteExpectedException) return;
  try {
    payment->Period()->ContractItem()->ResetExpectedPayment(payment);
  } catch (const Exception& e) {
    ShowMessage(mtError, e.Message());
  }
  RefreshGrid();
}

void TQVContractPayModeDataControlForm::DeleteExpectedException(int ARow) { ResetExpected(ARow); }

bool TQVContractPayModeDataControlForm::IsGridCellEditable(int ARow, int ATag) const {
  const TContractPayModeExpectedPaymentItem* payment = Payment(ARow);
  // The state column is never editable; the pay record type is editable only on exception
  // payments.
  if (!FWritable || !payment || ATag == TContractPayModePeriodItemDataSource::ctState) return false;
  return ATag != TContractPayModePeriodItemDataSource::ctPayRecordType || payment->IsException();
}

bool TQVContractPayModeDataControlForm::SetGridValue(int ARow, int ATag, const QVariant& AValue) {
  if (!IsGridCellEditable(ARow, ATag)) return false;
  try {
    FDataSource.SetValue(ARow, ATag, AValue);
  } catch (const Exception& e) {
    ShowMessage(mtError, e.Message());
    Q_EMIT GridChanged();
    return false;
  }
  // No notification and no script event here: only the waiting contract record is written.
  SaveContractRecordWhenChanged();
  Q_EMIT GridChanged();
  return true;
}

bool TQVContractPayModeDataControlForm::IsRowDeleted(int ARow) const {
  // A row whose state column reads 3 counts as deleted; a missing value reads as -1.
  return VarToInt64Def(FDataSource.GetValue(ARow, TContractPayModePeriodItemDataSource::ctState), -1) == 3;
}

QString TQVContractPayModeDataControlForm::StateText(int AState) const {
  // Only states 0 to 4 have a "stateN" text, and modes 0 to 5 a "modeN" text; any other number
  // shows empty.
  return AState >= 0 && AState <= 4 ? Text(QStringLiteral("state%1").arg(AState)) : QString();
}

QString TQVContractPayModeDataControlForm::AmountModeText(int AMode) const {
  return AMode >= 0 && AMode <= 5 ? Text(QStringLiteral("mode%1").arg(AMode)) : QString();
}

void TQVContractPayModeDataControlForm::ShowMessage(int AKind, const QString& AText) {
  // Messages go through the owner's main interface, falling back to the host's when there is no
  // owner or it gives none. With neither, the message is dropped.
  IMainInterface* main = FPluginComponentOwner ? FPluginComponentOwner->GetMainInterface() : HostMainInterface();
  if (!main) main = HostMainInterface();
  if (main && main->Messages()) main->Messages()->MessageDlg(AText, TMsgDlgType(AKind), mbOK);
}
