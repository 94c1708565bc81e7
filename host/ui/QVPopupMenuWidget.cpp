/*
 * Mirrors the item tree as Qt actions, rebuilt when constructed and again on every aboutToShow
 * after OnPopup runs, so items a filler changes just before showing appear.
 */
#include "host/ui/QVPopupMenuWidget.h"

#include "host/framework/QVPopupMenu.h"

TQVPopupMenuWidget::TQVPopupMenuWidget(TQVPopupMenu& APopup, QWidget* AParent) : QMenu(AParent), FPopup(APopup) {
  connect(this, &QMenu::aboutToShow, this, [this] {
    if (OnPopup) OnPopup();
    Rebuild();
  });
  Rebuild();
}

void TQVPopupMenuWidget::Rebuild() {
  clear();
  Fill(*this, FPopup.Root);
}

void TQVPopupMenuWidget::Fill(QMenu& AMenu, TQVMenuItem& AParent) {
  for (int i = 0; i < AParent.Count(); ++i) {
    TQVMenuItem* item = AParent.Item(i);
    if (item->Caption == QLatin1String("-")) {
      AMenu.addSeparator();
    } else if (item->Count() > 0) {
      Fill(*AMenu.addMenu(item->Caption), *item);
    } else {
      QAction* action = AMenu.addAction(item->Caption);
      // An item whose check is off becomes a plain action, showing no empty check box.
      action->setCheckable(item->Checked);
      action->setChecked(item->Checked);
      connect(action, &QAction::triggered, &AMenu, [item] { item->Click(); });
    }
  }
}
