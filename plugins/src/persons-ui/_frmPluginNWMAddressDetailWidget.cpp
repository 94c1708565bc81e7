/*
 * Shows the address card's contracts page: a grid over the page's contract list under a wrapping
 * row of nine tool buttons that open menus, run reports or edit. The product, state, special
 * agreements, customer and view menus are rebuilt each time they show. Every action goes through
 * FForm, and UpdateButtons then recomputes enabling from FForm's state. The grid's columns are
 * stored per user when there is a current user. The destructor removes the module pop-up menus and
 * the grid in a set order.
 */
#include "plugins/src/persons-ui/_frmPluginNWMAddressDetailWidget.h"

#include "plugins/src/persons-ui/_CustomInplaceAddressDetailWidget.h"
#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/MainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/ui/ClientCRMDelivery.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVPopupMenuWidget.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/SmallWidgets.h"

#include <QAction>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The buttons in order, with the table their caption comes from (the contracts form's for the buttons it has).
const struct {
  // The button's object name and text key.
  const char* Name;
  // True takes the text from the contracts form, false from the page.
  bool FormText;
} Buttons[] = {{"btnAddContract", false}, {"btnEditContract", false},   {"btnListPrint", true},      {"btnSpecialAgreements", true}, {"btnChangeProductType", true},
               {"btnSend", true},         {"btnChangeCustomer", false}, {"btnChangeState", false}, {"mnuView", false}};
}  // namespace

// The grid is created here as a child, and the destructor deletes it itself.
TfrmPluginNWMAddressDetailWidget::TfrmPluginNWMAddressDetailWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), gvContracts(new TQVGridView(this)) {
  setObjectName(QStringLiteral("frmPluginNWMAddressDetail"));
  FForm.SetLanguage(PersonsFormLanguage());
  FForm.RecordSetDeliveryData = [](TQVRecordSet* ARecordSet) { return TClientCRMDelivery::RecordSetData(ARecordSet); };
  TfrmPluginQVNWMProducts& contracts = FForm.Contracts();
  gvContracts->setObjectName(QStringLiteral("gvContracts"));
  // The grid shows FForm.List(), the contracts form's record set that the page filters.
  gvContracts->SetRecordSet(&FForm.List());
  gvContracts->SetColumns(TfrmPluginNWMAddressDetail::DefaultColumns);
  gvContracts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gvContracts->setSelectionMode(QAbstractItemView::ExtendedSelection);
  gvContracts->setSelectionBehavior(QAbstractItemView::SelectRows);
  // Captions are looked up under "colContracts." plus the field in the contracts form's texts;
  // unknown keys keep the model's caption.
  gvContracts->RecordSetModel()->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("colContracts.") + AField;
    return ListFormsTexts().Contains(key) ? FForm.Contracts().Text(key) : ACaption;
  };
  // The header's context menu gets the same view options as the "mnuView" button.
  gvContracts->OnHeaderMenu = [this](TQVGridView*, QMenu* AMenu) { AddViewOptions(AMenu); };
  gvContracts->OnUpdateButtonsStates = [this](TQVGridView*) { UpdateButtons(); };
  if (TUserAccess* user = TUserAccess::Current()) {
    FUserSettings = std::make_unique<TLocalSettings>(HostDatabaseRef(), user->UserID());
    gvContracts->SetSettingsStores(FUserSettings.get(), &HostGlobalSettingsRef(), QStringLiteral("TfrmPluginNWMAddressDetail.gvContracts"));
  }
  connect(gvContracts, &QAbstractItemView::doubleClicked, this, [this] { RunShowingErrors([this] { FForm.EditContract(); }); });

  // The menus: product lines for a new contract and for "Sparte ändern", the states, the special
  // agreements, the customer search and the view options, each read afresh when it shows.
  FAddMenu = MakePopupMenu(FAddPopup, [this](TQVPopupMenu& APopup) {
    // Each item's Tag is the product type for the new contract; without the calculations module
    // the menu stays empty.
    if (dmPluginNWMCalculations)
      dmPluginNWMCalculations->FillProductsPopUp(APopup, [this](TQVMenuItem* AItem) {
        const qint64 type = AItem->Tag;
        RunShowingErrors([this, type] { FForm.AddContract(type); });
      });
  });
  FProductTypeMenu = MakePopupMenu(FProductTypePopup, [this](TQVPopupMenu& APopup) {
    // The same product list, but an item changes the focused contract's product type to the item's
    // tag and caption, then the buttons are recomputed.
    if (dmPluginNWMCalculations)
      dmPluginNWMCalculations->FillProductsPopUp(APopup, [this](TQVMenuItem* AItem) {
        const qint64 type = AItem->Tag;
        const QString caption = AItem->Caption;
        RunShowingErrors([this, type, caption] { FForm.Contracts().ChangeProductType(type, caption); });
        UpdateButtons();
      });
  });
  FStateMenu = MakePopupMenu(FStatePopup, [this](TQVPopupMenu& APopup) {
    // The states come from the calculations module; a chosen state goes to ChangeState with the
    // item's caption for the confirmation.
    if (dmPluginNWMCalculations)
      dmPluginNWMCalculations->FillContractStatePopUpMenu(APopup, APopup.Root, [this](TQVMenuItem* AItem) {
        const qint64 state = AItem->Tag;
        const QString caption = AItem->Caption;
        RunShowingErrors([this, state, caption] { FForm.ChangeState(state, caption); });
        UpdateButtons();
      });
  });
  // Rebuilt on each show: one action per special agreement module, carrying its index; with none,
  // a single disabled IDS_NOSPAV entry.
  FSpecialAgreementsMenu = new QMenu(this);
  connect(FSpecialAgreementsMenu, &QMenu::aboutToShow, this, [this] {
    FSpecialAgreementsMenu->clear();
    const QStringList modules = FForm.Contracts().SpecialAgreementModules();
    for (int i = 0; i < modules.size(); ++i)
      connect(FSpecialAgreementsMenu->addAction(modules[i]), &QAction::triggered, this,
              [this, i] { RunShowingErrors([this, i] { FForm.Contracts().ShowSpecialAgreements(i); }); });
    if (modules.isEmpty()) FSpecialAgreementsMenu->addAction(FForm.Contracts().Text(QStringLiteral("IDS_NOSPAV")))->setEnabled(false);
  });
  // The customer menu recomputes the buttons after a change.
  FCustomerMenu = MakeChangeCustomerMenu(this, FForm, FCustomerPopup, [this] { UpdateButtons(); });
  FViewMenu = new QMenu(this);
  // Rebuilt on each show so the check marks follow FForm's current options.
  connect(FViewMenu, &QMenu::aboutToShow, this, [this] {
    FViewMenu->clear();
    AddViewOptions(FViewMenu);
  });

  const QString deliver = contracts.Text(QStringLiteral("mnuDeliver"));
  // Built in the order of Buttons, so FButtons[i] and Buttons[i] match for SetLanguage; print and
  // send are report buttons on the contracts form's list and send reports, and send shows the
  // delivery caption.
  FButtons = {MakePageMenuButton(this, Buttons[0].Name, FAddMenu),
              MakePageButton(this, Buttons[1].Name),
              MakePageReportButton(this, contracts.ListReport(), Buttons[2].Name),
              MakePageMenuButton(this, Buttons[3].Name, FSpecialAgreementsMenu),
              MakePageMenuButton(this, Buttons[4].Name, FProductTypeMenu),
              MakePageReportButton(this, contracts.SendReport(), Buttons[5].Name, deliver),
              MakePageMenuButton(this, Buttons[6].Name, FCustomerMenu),
              MakePageMenuButton(this, Buttons[7].Name, FStateMenu),
              MakePageMenuButton(this, Buttons[8].Name, FViewMenu)};
  connect(Button("btnEditContract"), &QToolButton::clicked, this, [this] { RunShowingErrors([this] { FForm.EditContract(); }); });

  // The buttons wrap on a narrow card.
  auto* bar = new QWidget(this);
  // The buttons are moved from the page into the flow bar so the layout can place them.
  auto* flow = new TFlowLayout(bar);
  flow->setContentsMargins(0, 0, 0, 0);
  for (QToolButton* button : FButtons) {
    button->setParent(bar);
    flow->addWidget(button);
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(bar);
  layout->addWidget(gvContracts, 1);
  // Texts are set before the first enabling pass.
  SetLanguage();
  UpdateButtons();
}

TfrmPluginNWMAddressDetailWidget::~TfrmPluginNWMAddressDetailWidget() {
  // The module pop-ups' menus go before the pop-ups they show.
  delete FAddMenu;
  delete FProductTypeMenu;
  delete FStateMenu;
  // Cleared before the grid is deleted so the grid no longer calls UpdateButtons on a page being
  // torn down.
  gvContracts->OnUpdateButtonsStates = nullptr;
  delete gvContracts;  // before the record set it shows
}

// Each show clears the pop-up's root and refills it; the pop-up is captured by reference and must
// outlive the menu.
TQVPopupMenuWidget* TfrmPluginNWMAddressDetailWidget::MakePopupMenu(TQVPopupMenu& APopup, const std::function<void(TQVPopupMenu&)>& AFill) {
  auto* menu = new TQVPopupMenuWidget(APopup, this);
  menu->OnPopup = [&APopup, AFill] {
    APopup.Root.Clear();
    AFill(APopup);
  };
  return menu;
}

QList<QAction*> TfrmPluginNWMAddressDetailWidget::CardActions() {
  // Created once and reused, so later calls return the same action with the add menu; enabled only
  // for a positive address ID.
  if (!FNewContract) {
    FNewContract = new QAction(FForm.Text(QStringLiteral("btnAddContract")), this);
    FNewContract->setObjectName(QStringLiteral("actNewContract"));
    FNewContract->setMenu(FAddMenu);
    FNewContract->setEnabled(FForm.VisibleAddressID() > 0);
  }
  return {FNewContract};
}

// Button i takes Buttons[i]'s text from the table FormText names; the format settings are
// reapplied with the new language.
void TfrmPluginNWMAddressDetailWidget::SetLanguage() {
  FForm.SetLanguage(PersonsFormLanguage());
  if (FNewContract) FNewContract->setText(FForm.Text(QStringLiteral("btnAddContract")));
  for (int i = 0; i < FButtons.size(); ++i)
    FButtons[i]->setText(Buttons[i].FormText ? FForm.Contracts().Text(QLatin1String(Buttons[i].Name)) : FForm.Text(QLatin1String(Buttons[i].Name)));
  Button("btnChangeProductType")->setToolTip(FForm.Contracts().Text(QStringLiteral("hintChangeProductType")));
  if (IMainInterface* main = HostMainInterface()) gvContracts->RecordSetModel()->SetFormatSettings(main->FormatSettings());
  gvContracts->RecordSetModel()->LanguageChanged();
}

void TfrmPluginNWMAddressDetailWidget::InitializeUIState() {
  RunShowingErrors([this] { FForm.InitializeUIState(); });
  // "Liste drucken" is hidden when the contracts form does not allow the list report.
  Button("btnListPrint")->setVisible(FForm.Contracts().ListReportAllowed());
  UpdateButtons();
}

// After the new address loads, the columns are widened to their captions and the buttons
// recomputed.
void TfrmPluginNWMAddressDetailWidget::SetVisibleAddressID(qint64 AAddressID) {
  RunShowingErrors([this, AAddressID] { FForm.SetVisibleAddressID(AAddressID); });
  WidenColumnsToCaptions(gvContracts);
  UpdateButtons();
}

void TfrmPluginNWMAddressDetailWidget::UpdateButtons() {
  // listed means an open list with at least one row, which "Versenden", "Kunde umteilen" and
  // "Status ändern" need; send also needs a reporting plugin.
  const bool listed = FForm.SendEnabled();
  const bool focused = FForm.FocusedID() > 0;
  Button("btnAddContract")->setEnabled(FForm.VisibleAddressID() > 0);
  if (FNewContract) FNewContract->setEnabled(FForm.VisibleAddressID() > 0);
  Button("btnEditContract")->setEnabled(focused);
  Button("btnListPrint")->setEnabled(FForm.ListPrintEnabled());
  Button("btnSpecialAgreements")->setEnabled(focused);
  Button("btnChangeProductType")->setEnabled(FForm.ChangeProductTypeEnabled());
  Button("btnSend")->setEnabled(listed && FForm.Contracts().SendReport().ReportingPlugin);
  Button("btnChangeCustomer")->setEnabled(listed);
  Button("btnChangeState")->setEnabled(listed);
}

// Each option shows FForm's current value and calls its setter through the member pointer; the
// setter stores it and refreshes the list, then the buttons are recomputed.
void TfrmPluginNWMAddressDetailWidget::AddViewOptions(QMenu* AMenu) {
  AMenu->addSeparator();
  const auto option = [this, AMenu](const char* AKey, const char* AName, bool AChecked, void (TfrmPluginNWMAddressDetail::*ASetter)(bool)) {
    AddViewOption(AMenu, FForm.Text(QLatin1String(AKey)), AName, AChecked, [this, ASetter](bool AOn) {
      (FForm.*ASetter)(AOn);
      UpdateButtons();
    });
  };
  option("IDS_SHFAMILYCONTR.contracts", "mnuShowFamilyContracts", FForm.ShowFamilyContracts(), &TfrmPluginNWMAddressDetail::SetShowFamilyContracts);
  option("IDS_SHGROUPCONTR", "mnuShowGroupContracts", FForm.ShowGroupContracts(), &TfrmPluginNWMAddressDetail::SetShowGroupContracts);
  option("IDS_SHQUITEDCONTR.contracts", "mnuHideQuitedContracts", FForm.HideQuitedContracts(), &TfrmPluginNWMAddressDetail::SetHideQuitedContracts);
  option("IDS_SHARCHIVEDCONTR", "mnuHideArchivedContracts", FForm.HideArchivedContracts(), &TfrmPluginNWMAddressDetail::SetHideArchivedContracts);
}

// Registers the page under "TfrmPluginNWMAddressDetail" with a factory that builds it for a plugin
// and parent.
const TPluginFormClass TfrmPluginNWMAddressDetailWidget::ClassRef{"TfrmPluginNWMAddressDetail", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginNWMAddressDetailWidget(APlugin, AParent);
}};
