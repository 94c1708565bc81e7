#pragma once
// A module's pop-up menu (TQVPopupMenu) as a Qt menu: the items under the root in order, an item with
// items of its own as a sub-menu, "-" as a separator, a check mark where the item has one; a click runs
// the item's OnClick. The Qt menu reads the items again each time it is about to show.
#include "host/ui/UiExport.h"

#include <QMenu>

class TQVPopupMenu;
class TQVMenuItem;

class NWM_UI_EXPORT TQVPopupMenuWidget : public QMenu {
public:
  // APopup must outlive the menu. AOnPopup runs before the items are read (a filler may change them).
  TQVPopupMenuWidget(TQVPopupMenu& APopup, QWidget* AParent = nullptr);
  // Reads the items again.
  void Rebuild();
  std::function<void()> OnPopup;

private:
  static void Fill(QMenu& AMenu, TQVMenuItem& AParent);
  TQVPopupMenu& FPopup;
};
