/*
 * Shows a TCVBCustomPremiumAmountPartControl's items as widgets in a flow layout and sends user
 * input back to them. One part widget per item draws the caption, edits and button at the
 * positions the item computed, and redraws whenever the item signals Changed. The panel widget
 * rebuilds all part widgets on ItemsChanged. On CallOutRequested it lazily builds one pop-up
 * around the factory-made call-out widget and shows it at the matching part widget.
 */
#include "plugins/src/persons-ui/_CVBPremiumAmountPartControlWidget.h"

#include "host/ui/QVFieldEdit.h"
#include "host/ui/SmallWidgets.h"

#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
constexpr TContractAmountPartValueType ValueTypes[] = {apvNetto, apvGross, apvComPremium};
}

// --- TCVBPremiumPartUIItemWidget ---

TCVBPremiumPartUIItemWidget::TCVBPremiumPartUIItemWidget(TCVBPremiumPartUIItem* AItem, const TFormatSettings& AFormat,
                                                         QWidget* AParent)
    : QWidget(AParent), FItem(AItem), FCaption(new QLabel(this)), FButton(new QToolButton(this)) {
  // The name is taken from the amount type number, which RebuildItems keeps unique within a panel.
  setObjectName(QStringLiteral("PartItem%1").arg(AItem->AmountTypeNo()));
  FButton->setText(QStringLiteral("..."));
  connect(FButton, &QToolButton::clicked, this, [this] { FItem->ShowCallOut(); });
  for (TContractAmountPartValueType type : ValueTypes) {
    auto* edit = new TCurrencyEdit(this);
    edit->setObjectName(type == apvNetto ? QStringLiteral("edtNetto") : type == apvGross ? QStringLiteral("edtGross") : QStringLiteral("edtComPremium"));
    edit->SetFormatSettings(AFormat);
    // The value goes to the item when the user leaves the edit, not with every key.
    connect(edit, &QLineEdit::editingFinished, this, [this, edit, type] {
      // Text the edit rejects is ignored, so the item keeps its previous value.
      if (edit->IsValid()) FItem->ValueControl(type)->EditValue(edit->Value());
    });
    FEdits[type] = edit;
    FEditCaptions[type] = new QLabel(this);
    FEditCaptions[type]->setBuddy(edit);  // names the amount in a refusal
  }
  // The widget keeps no state of its own and redraws everything from the item on each change.
  connect(AItem, &TCVBCustomUIItem::Changed, this, &TCVBPremiumPartUIItemWidget::ShowItem);
  ShowItem();
}

void TCVBPremiumPartUIItemWidget::ShowItem() {
  // The item's margins lie around it (spacing to its neighbours); inside, the caption tops the edits.
  const int margin = FItem->Margin();
  setContentsMargins(margin, margin, margin, margin);
  // The item's size excludes its margin: a 150 by 64 item with margin 10 gives a 170 by 84 widget.
  setFixedSize(FItem->Width() + 2 * margin, FItem->Height() + 2 * margin);
  FCaption->setText(FItem->Caption());
  FCaption->setGeometry(margin, margin, FItem->Width(), TPartValueEdit::CaptionHeight);
  const int top = margin + TPartValueEdit::CaptionHeight;
  for (TContractAmountPartValueType type : ValueTypes) {
    const TPartValueEdit& state = *FItem->ValueControl(type);
    TCurrencyEdit* edit = FEdits[type];
    QLabel* caption = FEditCaptions[type];
    edit->setVisible(state.Visible());
    caption->setVisible(state.Visible() && state.CaptionVisible());
    if (!state.Visible()) continue;
    const int left = margin + state.Left();
    int y = top;
    if (state.CaptionVisible()) {
      caption->setText(state.Caption());
      caption->setGeometry(left, y, state.Width(), TPartValueEdit::CaptionHeight);
      y += TPartValueEdit::CaptionHeight;
    }
    edit->setGeometry(left, y, state.Width(), TPartValueEdit::EditHeight);
    // A focused edit is not overwritten, so a redraw caused by another item does not discard what
    // the user is typing.
    if (!edit->hasFocus()) edit->SetValue(state.Value());
    QFont font = edit->font();
    font.setItalic(state.Italic());
    edit->setFont(font);
    edit->setToolTip(state.Hint());
    edit->setReadOnly(FItem->ReadOnly());
  }
  // The button sits level with the edits.
  const bool captions = FItem->VisibleCount() > 1;
  // With captions shown the button drops one caption height. For width 150 and margin 10 it lands
  // at x 132 and y 44.
  FButton->setGeometry(margin + FItem->ButtonLeft(), top + (captions ? TPartValueEdit::CaptionHeight : 0),
                       TCVBPremiumPartUIItem::ButtonWidth, TPartValueEdit::EditHeight);
}

// --- TCVBPremiumAmountPartControlWidget ---

TCVBPremiumAmountPartControlWidget::TCVBPremiumAmountPartControlWidget(TCVBCustomPremiumAmountPartControl* AControl,
                                                                       QWidget* AParent)
    : QWidget(AParent), FControl(AControl), FLayout(new TFlowLayout(this, 0)) {
  FLayout->setContentsMargins(0, 0, 0, 0);
  connect(AControl, &TCVBItemUIControl::ItemsChanged, this, &TCVBPremiumAmountPartControlWidget::RebuildItems);
  connect(AControl, &TCVBCustomPremiumAmountPartControl::CallOutRequested, this, &TCVBPremiumAmountPartControlWidget::PopUp);
  RebuildItems();
}

TCVBPremiumAmountPartControlWidget::~TCVBPremiumAmountPartControlWidget() = default;

void TCVBPremiumAmountPartControlWidget::SetFormatSettings(const TFormatSettings& AFormat) {
  // Kept so that part widgets built by a later rebuild get the same format.
  FFormat = AFormat;
  for (TCVBPremiumPartUIItemWidget* item : FItemWidgets)
    for (TContractAmountPartValueType type : ValueTypes)
      item->Edit(type)->SetFormatSettings(AFormat);
}

void TCVBPremiumAmountPartControlWidget::RebuildItems() {
  // All old part widgets go, even for items that survived, so references to them held elsewhere
  // become invalid.
  qDeleteAll(FItemWidgets);
  FItemWidgets.clear();
  for (int i = 0; i < FControl->ItemCount(); ++i) {
    auto* item = new TCVBPremiumPartUIItemWidget(FControl->PartItem(i), FFormat, this);
    FLayout->addWidget(item);
    FItemWidgets.append(item);
  }
  updateGeometry();
}

void TCVBPremiumAmountPartControlWidget::PopUp(TCVBPremiumPartUIItem* AItem) {
  if (!FCallOutFactory || !FControl->CallOutForm()) return;
  // The pop-up and its call-out widget are built once and reused for every item.
  if (!FPopup) {
    FPopup = new TCallOutPopup(this);
    FCallOutWidget = FCallOutFactory(FControl->CallOutForm(), FPopup);
    auto* layout = new QVBoxLayout(FPopup);
    layout->setContentsMargins(4, 4, 4, 4);
    layout->addWidget(FCallOutWidget);
  }
  QWidget* anchor = this;
  for (TCVBPremiumPartUIItemWidget* item : FItemWidgets)
    if (item->Item() == AItem) anchor = item;
  FPopup->ShowAt(anchor);
}
