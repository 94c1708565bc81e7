#pragma once
// What the address card's page widgets share: their tool buttons (a report button's pop-up read each time it
// shows, ending with the CRM delivery when one is named), "Kunde umteilen" (related addresses and the
// address search; the chosen address becomes the selected rows' customer) and the check items of the view options.
#include <QString>

#include <functional>

class QMenu;
class QObject;
class QToolButton;
class QWidget;
class TCustomInplaceAddressDetail;
class TQVPopupMenu;
class TQVPopupMenuWidget;
class TReportButton;

QToolButton* MakePageButton(QWidget* AParent, const char* AName);
// A button that opens AMenu (named after the button).
QToolButton* MakePageMenuButton(QWidget* AParent, const char* AName, QMenu* AMenu);
QToolButton* MakePageReportButton(QWidget* AParent, TReportButton& AButton, const char* AName, const QString& ADeliverText = {});
// "Kunde umteilen": the card address's related addresses and "Kunde suchen..." (the address search), built
// afresh when the card shows another address or language; an item's work shows its errors, then AAfter runs.
TQVPopupMenuWidget* MakeChangeCustomerMenu(QWidget* AParent, TCustomInplaceAddressDetail& APage, TQVPopupMenu& AItems,
                                           const std::function<void()>& AAfter);
// A check item of a view option: clicking it hands the new state to ASetter.
void AddViewOption(QMenu* AMenu, const QString& AText, const char* AName, bool AChecked, const std::function<void(bool)>& ASetter);
