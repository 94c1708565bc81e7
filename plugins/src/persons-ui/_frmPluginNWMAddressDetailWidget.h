#pragma once
// The contracts page of the address card on screen, registered as "TfrmPluginNWMAddressDetail": the
// contracts grid (several rows selectable; a double click edits; the columns stored per user) and the
// buttons "Neuer Vertrag" (a product line's new contract, also offered on the card itself), "Bearbeiten", "Liste drucken", "Sondervereinbarungen",
// "Sparte ändern", "Versenden", "Kunde umteilen", "Status ändern" and "Ansicht" (the four view options,
// also in the grid header's menu).
#include "plugins/src/persons-ui/_frmPluginNWMAddressDetail.h"

#include "host/framework/PluginClasses.h"
#include "host/framework/QVPopupMenu.h"
#include "host/ui/AddressCard.h"
#include "host/ui/PluginForm.h"

#include <QToolButton>

#include <memory>

class QMenu;
class TQVGridView;
class TQVPopupMenuWidget;
class TSettingsStore;

class TfrmPluginNWMAddressDetailWidget : public TPluginForm, public IAddressDetailInplaceForm, public IAddressCardActions {
public:
  TfrmPluginNWMAddressDetailWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginNWMAddressDetailWidget() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void InitializeUIState() override;
  void SetInplaceHost(IInplaceDetailFormHost* AHost) override { FForm.SetInplaceHost(AHost); }
  void SetVisibleAddressID(qint64 AAddressID) override;
  QString GetPageIdentifier() const override { return QLatin1String(TfrmPluginNWMAddressDetail::PageIdentifier); }
  QString GetMenuCaption() const override { return FForm.Caption(); }
  int GetVisibleRightID() const override { return TfrmPluginNWMAddressDetail::VisibleRightID(); }
  // "Neuer Vertrag" on the card itself: the product lines' menu of the page's button.
  QList<QAction*> CardActions() override;

  TfrmPluginNWMAddressDetail& Form() { return FForm; }
  TQVGridView* Grid() const { return gvContracts; }
  // The buttons' menus (filled each time they show).
  QMenu* AddMenu() const { return FAddMenu; }
  QMenu* ProductTypeMenu() const { return FProductTypeMenu; }
  QMenu* StateMenu() const { return FStateMenu; }
  QMenu* SpecialAgreementsMenu() const { return FSpecialAgreementsMenu; }
  QMenu* CustomerMenu() const { return FCustomerMenu; }
  QMenu* ViewMenu() const { return FViewMenu; }
  QToolButton* Button(const char* AName) const {
    for (QToolButton* button : FButtons)
      if (button->objectName() == QLatin1String(AName)) return button;
    return nullptr;
  }

private:
  void UpdateButtons();
  void AddViewOptions(QMenu* AMenu);
  // A menu over a module pop-up that AFill fills afresh each time it shows.
  TQVPopupMenuWidget* MakePopupMenu(TQVPopupMenu& APopup, const std::function<void(TQVPopupMenu&)>& AFill);

  TfrmPluginNWMAddressDetail FForm;
  std::unique_ptr<TSettingsStore> FUserSettings;
  TQVPopupMenu FAddPopup;
  TQVPopupMenu FProductTypePopup;
  TQVPopupMenu FStatePopup;
  TQVPopupMenu FCustomerPopup;
  TQVGridView* gvContracts;
  QMenu* FAddMenu = nullptr;
  QMenu* FProductTypeMenu = nullptr;
  QMenu* FStateMenu = nullptr;
  QMenu* FSpecialAgreementsMenu = nullptr;
  QMenu* FCustomerMenu = nullptr;
  QMenu* FViewMenu = nullptr;
  QList<QToolButton*> FButtons;
  QAction* FNewContract = nullptr;
};
