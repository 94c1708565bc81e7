/*
 * Builds and runs the premium part editor's plain state from the premium component record sets.
 * SetActiveProductTypeID decides whether a rebuild is due, and RebuildItems then clears the panel
 * inside one update and adds one part item per related component. Each item makes three
 * TPartValueEdit objects and lays out only the value types it both has and shows. A typed value
 * goes from an edit's EditValue through the item's EditValueChanged to the panel's value report.
 * Commission rate changes go from the item straight to the editor's OnCommissionValueChanged, and
 * the call-out form is made once and pointed at the item whose button was pressed.
 */
#include "plugins/src/persons-ui/_CVBPremiumAmountPartControl.h"

#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/framework/HostGlobalTexts.h"
#include "host/framework/PluginBasePanelComponent.h"
#include "host/rtl/Variant.h"

#include <QSet>

namespace {
// Indexed by a type's enum value in SetAmountPartValueType, so the order here must match the enum
// order of ValueTypes below.
const char* const ValueTypeNames[] = {"apvNetto", "apvGross", "apvComPremium"};
constexpr TContractAmountPartValueType ValueTypes[] = {apvNetto, apvGross, apvComPremium};

// Counts only the three known value types, so set bits outside them are ignored; {net, gross}
// gives 2.
int CountOf(TContractAmountPartValueTypeSet ASet) {
  int count = 0;
  for (TContractAmountPartValueType type : ValueTypes)
    if (ASet.Contains(type)) ++count;
  return count;
}

// Null and invalid become an invalid QVariant, and anything else becomes a double, so a
// non-numeric value turns into 0.0.
QVariant NormalValue(const QVariant& AValue) {
  if (AValue.isNull() || !AValue.isValid()) return {};
  return AValue.toDouble();
}
}  // namespace

// --- TPartValueEdit ---

TPartValueEdit::TPartValueEdit(TCVBPremiumPartUIItem* AOwner) : FOwner(AOwner) {}

void TPartValueEdit::SetAmountPartValueType(TContractAmountPartValueType AValue) {
  FAmountPartValueType = AValue;
  // Items get their edits in their constructor, so the component owner must already be set on the
  // editor when an item is created, or the caption and hint stay empty.
  TCVBCustomPremiumAmountPartControl* control = FOwner->PremiumAmountPartControl();
  if (control && control->PluginComponentOwner()) {
    const QString language = control->PluginComponentOwner()->GetLanguage();
    const QString name = QString::fromLatin1(ValueTypeNames[AValue]);
    // The text key is the type name plus a suffix, and the colon is appended after the lookup.
    FCaption = GetGlobalText(name + QStringLiteral("_short"), language) + QLatin1Char(':');
    FHint = GetGlobalText(name + QStringLiteral("_Hint"), language);
  }
  FDisplayFormat = QStringLiteral("#,##0.##");
}

void TPartValueEdit::SetValue(const QVariant& AValue) { FValue = NormalValue(AValue); }

void TPartValueEdit::EditValue(const QVariant& AValue) {
  // Read-only items drop typed input silently, and nothing is reported.
  if (FOwner->ReadOnly()) return;
  const QVariant value = NormalValue(AValue);
  // Two empty values count as equal, so clearing an edit that is already empty reports nothing.
  if (value == FValue && value.isNull() == FValue.isNull()) return;
  FValue = value;
  FOwner->EditValueChanged(this);
}

// --- TCVBPremiumPartUIItem ---

TCVBPremiumPartUIItem::TCVBPremiumPartUIItem(TCVBItemUIControl* AOwner) : TCVBCustomCaptionUIItem(AOwner) {
  // All three edits exist for every item, whatever its amount parts, so ValueControl never returns
  // null for a known type.
  for (TContractAmountPartValueType type : ValueTypes) {
    FValueControls[type] = std::make_unique<TPartValueEdit>(this);
    FValueControls[type]->SetAmountPartValueType(type);
  }
  LayoutEdits();
}

TCVBCustomPremiumAmountPartControl* TCVBPremiumPartUIItem::PremiumAmountPartControl() const {
  return qobject_cast<TCVBCustomPremiumAmountPartControl*>(Owner());
}

void TCVBPremiumPartUIItem::SetAmountParts(TContractAmountPartValueTypeSet AValue) {
  FAmountParts = AValue;
  LayoutEdits();
}

void TCVBPremiumPartUIItem::SetVisibleAmountParts(TContractAmountPartValueTypeSet AValue) {
  FVisibleAmountParts = AValue;
  LayoutEdits();
}

void TCVBPremiumPartUIItem::SetPaymentOccurenceTypes(TPaymentOccurenceTypeSet AValue) {
  // Intersects with the commission occurrences: an input mask of 3 against a commission mask of 1
  // stores 1. Set the commission occurrence types first, because a later change of them does not
  // filter again.
  FPaymentOccurenceTypes = TPaymentOccurenceTypeSet::FromMask(AValue.Mask() & FComOccurenceTypes.Mask());
}

QVariant TCVBPremiumPartUIItem::GetValue(TContractAmountPartValueType AType) const {
  if (FAmountParts.Contains(AType)) return FValueControls[AType]->Value();
  switch (AType) {
  case apvNetto: return 0.0;
  case apvGross: return FAmountParts.Contains(apvNetto) ? FValueControls[apvNetto]->Value() : QVariant();
  case apvComPremium:
    // Only net or gross are accepted as the source, so the recursion is at most one step deep and
    // never calls itself for apvComPremium.
    return FComPremiumSource == apvNetto || FComPremiumSource == apvGross ? GetValue(FComPremiumSource) : QVariant();
  }
  return {};
}

void TCVBPremiumPartUIItem::SetValue(TContractAmountPartValueType AType, const QVariant& AValue, bool AUsed) {
  // The value is stored without a change report, but italics apply to every edit, not only to the
  // one that was set.
  FValueControls[AType]->SetValue(AValue);
  for (const auto& edit : FValueControls)
    edit->SetItalic(!AUsed);
  Q_EMIT Changed();
}

bool TCVBPremiumPartUIItem::IsNull() const {
  for (TContractAmountPartValueType type : ValueTypes)
    if (FAmountParts.Contains(type)) return FValueControls[type]->Value().isNull();
  return true;
}

void TCVBPremiumPartUIItem::SetCommissionValue(TContractCommissionAmountPartValueType AType, const QVariant& AValue) {
  const QVariant value = NormalValue(AValue);
  const QVariant& stored = FCommissionValues[AType];
  // Nothing happens when both values are empty or both hold equal doubles, which avoids a report
  // when the same rate is entered again.
  if (value.isNull() == stored.isNull() && (value.isNull() || value.toDouble() == stored.toDouble())) return;
  FCommissionValues[AType] = value;
  if (auto* control = PremiumAmountPartControl()) control->CommissionValueChanged(this);
}

void TCVBPremiumPartUIItem::SetCommissionValuesUsed(bool AValue) {
  if (FCommissionValuesUsed == AValue) return;
  FCommissionValuesUsed = AValue;
  if (auto* control = PremiumAmountPartControl()) control->CommissionValueChanged(this);
}

double TCVBPremiumPartUIItem::GetDefaultCommissionAmount(TContractCommissionAmountPartValueType AType) {
  double value = 0;
  if (OnGetDefaultCommissionValue) OnGetDefaultCommissionValue(this, FAmountTypeNo, value, AType);
  return value;
}

void TCVBPremiumPartUIItem::ShowCallOut() {
  if (auto* control = PremiumAmountPartControl()) control->ShowCallOut(this);
}

void TCVBPremiumPartUIItem::SetReadOnly(bool AValue) { TCVBCustomUIItem::SetReadOnly(AValue); }

void TCVBPremiumPartUIItem::EditValueChanged(TPartValueEdit* AEdit) {
  Q_UNUSED(AEdit);
  ReportValueChanged();
}

void TCVBPremiumPartUIItem::LayoutEdits() {
  FVisibleCount = 0;
  for (TContractAmountPartValueType type : ValueTypes) {
    TPartValueEdit& edit = *FValueControls[type];
    edit.FVisible = FAmountParts.Contains(type) && FVisibleAmountParts.Contains(type);
    // The first visible edit gets no left gap and each later one 3 pixels.
    if (edit.FVisible) edit.FLeftMargin = FVisibleCount++ == 0 ? 0 : 3;
  }
  for (const auto& edit : FValueControls)
    edit->SetCaptionVisible(FVisibleCount > 1);
  // With two or more visible edits the item needs room for their captions: for example, net and
  // gross both visible give a count of 2, captions on and margin 10.
  SetMargin(FVisibleCount < 2 ? 3 : 10);
  PlaceEdits();
  Q_EMIT Changed();
}

void TCVBPremiumPartUIItem::PlaceEdits() {
  if (FVisibleCount < 1) return;
  // The button and its two margins are taken off before the rest is shared out. For example, width
  // 150 and two visible edits give (150 - 25 - 6) / 2 = 59, so the edits sit at 0 and 62.
  const int width = (Width() - ButtonWidth - 2 * ButtonMargin) / FVisibleCount;
  int left = 0;
  for (const auto& edit : FValueControls) {
    if (!edit->FVisible) continue;
    left += edit->FLeftMargin;
    edit->FLeft = left;
    edit->FWidth = width;
    left += width;
  }
}

// --- TCustomPremiumAmountPartCallOutForm ---

void TCustomPremiumAmountPartCallOutForm::SetUIItem(TCVBPremiumPartUIItem* AItem) {
  FUIItem = AItem;
  RefreshUI();
  Q_EMIT Changed();
}

// --- TCVBCustomPremiumAmountPartControl ---

TCVBCustomPremiumAmountPartControl::TCVBCustomPremiumAmountPartControl(QObject* AParent) : TCVBItemUIControl(AParent) {}

TCVBCustomPremiumAmountPartControl::~TCVBCustomPremiumAmountPartControl() {
  // The form may still point at an item, so it is freed here, in the body, before the members and
  // the base panel's items go.
  FCallOutForm.reset();
}

TCustomPremiumAmountPartCallOutForm* TCVBCustomPremiumAmountPartControl::CallOutForm() {
  // Made on first use rather than in the constructor: the derived editor names its form class.
  if (!FCallOutFormMade) {
    // The flag is set even when CreateCallOutForm returns null, so a form-less editor asks only
    // once.
    FCallOutFormMade = true;
    FCallOutForm = CreateCallOutForm();
  }
  return FCallOutForm.get();
}

void TCVBCustomPremiumAmountPartControl::ShowCallOut(TCVBPremiumPartUIItem* AItem) {
  TCustomPremiumAmountPartCallOutForm* form = CallOutForm();
  if (!form) return;
  // The language is passed before SetUIItem so that the refresh triggered there already uses it.
  if (FPluginComponentOwner) form->SetLanguage(FPluginComponentOwner->GetLanguage());
  form->SetUIItem(AItem);
  Q_EMIT CallOutRequested(AItem);
}

void TCVBCustomPremiumAmountPartControl::Clear() {
  TCVBItemUIControl::Clear();
  // The base has just freed the items, so the form is cut loose from a pointer that would
  // otherwise dangle.
  if (FCallOutForm) FCallOutForm->SetUIItem(nullptr);
  // RebuildItems calls this, which is why SetActiveProductTypeID stores the new id only after the
  // rebuild.
  FActiveProductTypeID = -1;
}

void TCVBCustomPremiumAmountPartControl::SetVisibleAmountParts(TContractAmountPartValueTypeSet AValue) {
  // Kept for items created later, because RebuildItems passes it to each new item.
  FVisibleAmountParts = AValue;
  for (int i = 0; i < ItemCount(); ++i)
    PartItem(i)->SetVisibleAmountParts(AValue);
}

void TCVBCustomPremiumAmountPartControl::SetActiveProductTypeID(qint64 AValue) {
  if (!FPremiumCompRS || !FPremiumCompPartAssignmentRS) return;
  bool refreshed = FPremiumCompRS->CheckForRefresh();
  // The refresh call sits on the left of each ||, so every record set is checked even when an
  // earlier one already refreshed.
  refreshed = FPremiumCompPartAssignmentRS->CheckForRefresh() || refreshed;
  if (FProductTypesRS) refreshed = FProductTypesRS->CheckForRefresh() || refreshed;
  if (!refreshed && AValue == FActiveProductTypeID) return;
  RebuildItems(AValue);
  FActiveProductTypeID = AValue;
}

void TCVBCustomPremiumAmountPartControl::RebuildItems(qint64 AProductTypeID) {
  BeginUpdate();
  Clear();
  // An id of 0 or less leaves the panel empty, though EndUpdate still reports the change.
  if (AProductTypeID > 0) {
    TSortedIntegerList related;
    if (FProductTypesRS)
      TContractPayModePeriodData::FillRelatedPremiumParts(AProductTypeID, *FPremiumCompPartAssignmentRS, *FProductTypesRS, related);
    FMaxActiveAmountPartsCount = 0;
    QSet<int> used;
    const TQVCustomRecordSet& rows = *FPremiumCompRS;
    for (int r = 0; r < rows.RecordCount(); ++r) {
      if (!related.Contains(VarToInt64Def(rows.Value(r, QStringLiteral("id")), -1))) continue;
      const int number = int(VarToInt64Def(rows.Value(r, QStringLiteral("contractamounttypeno")), 0));
      // Rows sharing an amount type number collapse into one item, and the first such row wins.
      if (used.contains(number)) continue;
      used.insert(number);
      auto* item = AddItem<TCVBPremiumPartUIItem>();
      item->SetID(VarToInt64Def(rows.Value(r, QStringLiteral("id")), -1));
      QString caption = VarToStr(rows.Value(r, QStringLiteral("shortdescr")));
      if (caption.isEmpty()) caption = VarToStr(rows.Value(r, QStringLiteral("descr")));
      item->SetVisibleAmountParts(FVisibleAmountParts);
      item->SetComPremiumSource(TContractAmountPartValueType(VarToInt64Def(rows.Value(r, QStringLiteral("compremiumsource")), 0)));
      const auto parts =
          TContractAmountPartValueTypeSet::FromMask(quint32(VarToInt64Def(rows.Value(r, QStringLiteral("amountparts")), 0)) & 7u);
      item->SetAmountParts(parts);
      item->SetPremCompType(TContractPremiumComponenteType(VarToInt64Def(rows.Value(r, QStringLiteral("premiumcomptypeid")), 0)));
      item->SetVisibleMode(TContractPremiumComponenteVisibleMode(VarToInt64Def(rows.Value(r, QStringLiteral("visiblemodeid")), 0)));
      item->SetAmountTypeNo(number);
      item->SetComOccurenceTypes(
          TPaymentOccurenceTypeSet::FromMask(quint32(VarToInt64Def(rows.Value(r, QStringLiteral("comoccurencetypes")), 0)) & 3u));
      const int count = CountOf(parts);
      // With several value types each edit has its own caption, so only single-value items end
      // their caption with a colon.
      if (count < 2) caption += QLatin1Char(':');
      item->SetCaption(caption);
      FMaxActiveAmountPartsCount = qMax(FMaxActiveAmountPartsCount, count);
    }
    // Every item gets the widest item's size: a maximum of 2 parts gives width 150 and height 64.
    SetDefaultItemWidth(ItemWidthPerValueType * FMaxActiveAmountPartsCount);
    SetDefaultItemHeight(FMaxActiveAmountPartsCount < 2 ? SingleValueItemHeight : MultiValueItemHeight);
    for (int i = 0; i < ItemCount(); ++i)
      Item(i)->SetSize(DefaultItemWidth(), DefaultItemHeight());
  }
  EndUpdate();
}

void TCVBCustomPremiumAmountPartControl::CommissionValueChanged(TCVBPremiumPartUIItem* AItem) {
  if (OnCommissionValueChanged) OnCommissionValueChanged(this, AItem);
}
