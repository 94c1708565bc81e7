#pragma once
// The claims page of the address card on screen, registered as "TfrmPluginNWMClaimsAddressDetail": the
// claims grid (several rows selectable; a double click edits), the buttons "Neuer Schadenfall",
// "Bearbeiten", "Schadenfallliste", "Kunde umteilen", "Schadenfall" and "Ansicht" (the two view options,
// also in the grid header's menu).
#include "plugins/src/persons-ui/_frmPluginNWMClaimsAddressDetail.h"

#include "host/framework/PluginClasses.h"
#include "host/framework/QVPopupMenu.h"
#include "host/ui/QVPopupMenuWidget.h"
#include "host/ui/AddressCard.h"
#include "host/ui/PluginForm.h"

class QAction;
class QMenu;
class QToolButton;
class TQVGridView;

class TfrmPluginNWMClaimsAddressDetailWidget : public TPluginForm, public IAddressDetailInplaceForm {
public:
  TfrmPluginNWMClaimsAddressDetailWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginNWMClaimsAddressDetailWidget() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void SetInplaceHost(IInplaceDetailFormHost* AHost) override { FForm.SetInplaceHost(AHost); }
  void SetVisibleAddressID(qint64 AAddressID) override;
  QString GetPageIdentifier() const override { return QLatin1String(TfrmPluginNWMClaimsAddressDetail::PageIdentifier); }
  QString GetMenuCaption() const override { return FForm.Caption(); }
  int GetVisibleRightID() const override { return TfrmPluginNWMClaimsAddressDetail::VisibleRightID(); }

  TfrmPluginNWMClaimsAddressDetail& Form() { return FForm; }
  TQVGridView* Grid() const { return gvClaims; }
  QMenu* ViewMenu() const { return FViewMenu; }
  // "Kunde umteilen": the card address's related addresses and "Kunde suchen...".
  QMenu* CustomerMenu() const { return FCustomerMenu; }

private:
  void UpdateButtons();
  void AddViewOptions(QMenu* AMenu);

  TfrmPluginNWMClaimsAddressDetail FForm;
  TQVPopupMenu FCustomerItems;
  TQVGridView* gvClaims;
  QToolButton* btnAddClaim;
  QToolButton* btnEditClaim;
  QToolButton* btnClaimList;
  QToolButton* btnChangeCustomer;
  QToolButton* btnClaim;
  QToolButton* btnView;
  TQVPopupMenuWidget* FCustomerMenu;
  QMenu* FViewMenu;
};
