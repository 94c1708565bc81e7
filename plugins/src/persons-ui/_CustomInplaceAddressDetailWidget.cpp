#include "plugins/src/persons-ui/_CustomInplaceAddressDetailWidget.h"

#include "plugins/src/persons-ui/_CustomInplaceAddressDetail.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/rtl/Variant.h"
#include "host/ui/QVRecordSearchDialog.h"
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

void FindCustomerForSelected(QWidget* AParent, TCustomInplaceAddressDetail& APage, const QString& AHintKey) {
  RunShowingErrors([&] {
    TQVRecordSet& list = APage.List();
    const qint64 current = APage.FocusedID() > 0 ? VarToInt64Def(list.Value(QStringLiteral("customerid")), -1) : APage.VisibleAddressID();
    TQVRecordSearchDialog dialog(HostDatabaseRef(), QStringLiteral("adresses"), APage.Text(QStringLiteral("IDS_SNCDT")), current, AParent);
    dialog.setToolTip(APage.Text(AHintKey));
    if (dialog.exec() == 1 && dialog.ChosenID() > 0) APage.ChangeCustomerOfSelected(dialog.ChosenID());
  });
}

void AddViewOption(QMenu* AMenu, const QString& AText, const char* AName, bool AChecked, const std::function<void(bool)>& ASetter) {
  QAction* action = AMenu->addAction(AText);
  action->setObjectName(QLatin1String(AName));
  action->setCheckable(true);
  action->setChecked(AChecked);
  QObject::connect(action, &QAction::triggered, AMenu, [ASetter](bool AOn) { RunShowingErrors([&] { ASetter(AOn); }); });
}
