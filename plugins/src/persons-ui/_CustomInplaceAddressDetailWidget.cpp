/*
 * Builders for the tool buttons and menus of the address card's pages. The widgets are parented to
 * AParent. The callbacks capture the page, the menu items and the report button by reference, so
 * those objects must outlive the widgets.
 */
#include "plugins/src/persons-ui/_CustomInplaceAddressDetailWidget.h"

#include "plugins/src/persons-ui/_CustomInplaceAddressDetail.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/QVPopupMenu.h"
#include "host/rtl/Variant.h"
#include "host/ui/QVPopupMenuWidget.h"
#include "host/ui/ReportPopupMenu.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>

QToolButton* MakePageButton(QWidget* AParent, const char* AName) {
  auto* button = new QToolButton(AParent);
  button->setObjectName(QLatin1String(AName));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

// InstantPopup opens the menu on any click; the menu's name is the button's name plus "Menu".
QToolButton* MakePageMenuButton(QWidget* AParent, const char* AName, QMenu* AMenu) {
  QToolButton* button = MakePageButton(AParent, AName);
  button->setPopupMode(QToolButton::InstantPopup);
  AMenu->setObjectName(QLatin1String(AName) + QStringLiteral("Menu"));
  button->setMenu(AMenu);
  return button;
}

QToolButton* MakePageReportButton(QWidget* AParent, TReportButton& AButton, const char* AName, const QString& ADeliverText) {
  QToolButton* button = MakePageButton(AParent, AName);
  button->setPopupMode(QToolButton::InstantPopup);
  auto* popup = new TReportPopupMenu(AButton, HostDatabaseRef(), button);
  popup->setObjectName(QLatin1String(AName) + QStringLiteral("Menu"));
  // The pop-up is filled on every aboutToShow. The delivery item is appended only when
  // ADeliverText is not empty, and errors from the delivery are shown through RunShowingErrors.
  QObject::connect(popup, &QMenu::aboutToShow, popup, [popup, &AButton, ADeliverText] {
    popup->Fill();
    if (ADeliverText.isEmpty()) return;
    popup->addSeparator();
    QAction* deliver = popup->addAction(ADeliverText);
    deliver->setObjectName(QStringLiteral("mnuDeliver"));
    QObject::connect(deliver, &QAction::triggered, popup, [&AButton] { RunShowingErrors([&AButton] { AButton.ExecuteCRMDelivery(); }); });
  });
  button->setMenu(popup);
  return button;
}

TQVPopupMenuWidget* MakeChangeCustomerMenu(QWidget* AParent, TCustomInplaceAddressDetail& APage, TQVPopupMenu& AItems,
                                           const std::function<void()>& AAfter) {
  auto* menu = new TQVPopupMenuWidget(AItems, AParent);
  // Handlers are wrapped only when FillChangeCustomerMenu rebuilt the items. An unchanged menu
  // keeps its already wrapped handlers, which would otherwise be wrapped again on every pop-up.
  // Items without OnClick, such as the "-" separator, are left alone. AAfter is called once the
  // wrapped click returns from RunShowingErrors.
  menu->OnPopup = [&APage, &AItems, AAfter] {
    if (!APage.FillChangeCustomerMenu(AItems)) return;
    for (int i = 0; i < AItems.Root.Count(); ++i) {
      TQVMenuItem* item = AItems.Root.Item(i);
      if (!item->OnClick) continue;
      item->OnClick = [AAfter, click = item->OnClick](TQVMenuItem* ASender) {
        RunShowingErrors([&] { click(ASender); });
        AAfter();
      };
    }
  };
  return menu;
}

void AddViewOption(QMenu* AMenu, const QString& AText, const char* AName, bool AChecked, const std::function<void(bool)>& ASetter) {
  QAction* action = AMenu->addAction(AText);
  action->setObjectName(QLatin1String(AName));
  action->setCheckable(true);
  action->setChecked(AChecked);
  // triggered carries the action's new checked state, and that state is passed to ASetter.
  QObject::connect(action, &QAction::triggered, AMenu, [ASetter](bool AOn) { RunShowingErrors([&] { ASetter(AOn); }); });
}
