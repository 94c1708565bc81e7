/*
 * Items of a UI control keep their read-only flag, size and caption, and signal Changed when these
 * change. The control owns its items. It gives each adopted item the default size and its own
 * read-only state, and it signals ItemsChanged, collapsed into one signal between BeginUpdate and
 * EndUpdate. An item's value change reaches the control's OnValueChanged callback.
 */
#include "plugins/src/persons-ui/_CVBItemUIControl.h"

TCVBCustomUIItem::TCVBCustomUIItem(TCVBItemUIControl* AOwner) : FOwner(AOwner) {}

TCVBCustomUIItem::~TCVBCustomUIItem() = default;

void TCVBCustomUIItem::SetReadOnly(bool AValue) {
  // An unchanged value emits nothing; SetSize, by contrast, always emits.
  if (FReadOnly == AValue) return;
  FReadOnly = AValue;
  Q_EMIT Changed();
}

void TCVBCustomUIItem::SetSize(int AWidth, int AHeight) {
  FWidth = AWidth;
  FHeight = AHeight;
  Resized();
  Q_EMIT Changed();
}

void TCVBCustomUIItem::ReportValueChanged() {
  if (FOwner) FOwner->ItemValueChanged(this);
}

void TCVBCustomCaptionUIItem::SetCaption(const QString& AValue) {
  if (FCaption == AValue) return;
  FCaption = AValue;
  Q_EMIT Changed();
}

TCVBItemUIControl::TCVBItemUIControl(QObject* AParent) : QObject(AParent) {}

TCVBItemUIControl::~TCVBItemUIControl() = default;

void TCVBItemUIControl::SetReadOnly(bool AValue) {
  if (FReadOnly == AValue) return;
  FReadOnly = AValue;
  // The control's flag is pushed to every item it owns.
  for (const auto& item : FItems)
    item->SetReadOnly(AValue);
}

TCVBCustomUIItem* TCVBItemUIControl::ItemByID(qint64 AID) const {
  for (const auto& item : FItems)
    if (item->ID() == AID) return item.get();
  return nullptr;
}

void TCVBItemUIControl::AdoptItem(std::unique_ptr<TCVBCustomUIItem> AItem) {
  // An adopted item takes the control's default size and read-only state before it joins the list.
  AItem->SetSize(FDefaultItemWidth, FDefaultItemHeight);
  AItem->SetReadOnly(FReadOnly);
  FItems.push_back(std::move(AItem));
  NotifyItemsChanged();
}

void TCVBItemUIControl::Clear() {
  // Clearing inside an update makes removing many items yield a single ItemsChanged.
  BeginUpdate();
  while (!FItems.empty())
    FItems.pop_back();
  FItemsChangedInUpdate = true;
  EndUpdate();
}

void TCVBItemUIControl::EndUpdate() {
  // The guard makes a surplus EndUpdate harmless. With Begin, Begin, Adopt, End, End, the first
  // End leaves the count at 1, and only the second emits, once.
  if (FUpdateCount > 0 && --FUpdateCount == 0 && FItemsChangedInUpdate) {
    FItemsChangedInUpdate = false;
    Q_EMIT ItemsChanged();
  }
}

void TCVBItemUIControl::NotifyItemsChanged() {
  if (Updating())
    FItemsChangedInUpdate = true;
  else
    Q_EMIT ItemsChanged();
}

void TCVBItemUIControl::ItemValueChanged(TCVBCustomUIItem* AItem) {
  if (OnValueChanged) OnValueChanged(this, AItem);
}
