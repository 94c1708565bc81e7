/*
 * Shows the claims page of the address card as a widget that owns the page logic (FForm) and binds
 * a grid, six tool buttons and two menus to it. User actions run through RunShowingErrors and call
 * into FForm. After each action, after a grid state change, and after an address change,
 * UpdateButtons re-derives which buttons are enabled from FForm's state. The view menu and the
 * grid's header menu are both filled by AddViewOptions, so the two options appear in both places
 * with the same effect.
 */
#include "plugins/src/persons-ui/_frmPluginNWMClaimsAddressDetailWidget.h"

#include "plugins/src/persons-ui/_CustomInplaceAddressDetailWidget.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

// The member initializers run in declaration order, and FForm and FCustomerItems are declared
// before the buttons and menus, so FForm.ListReport(), FForm.ClaimReport() and FCustomerItems
// already exist when they are used here.
TfrmPluginNWMClaimsAddressDetailWidget::TfrmPluginNWMClaimsAddressDetailWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), gvClaims(new TQVGridView(this)), btnAddClaim(MakePageButton(this, "btnAddClaim")),
      btnEditClaim(MakePageButton(this, "btnEditClaim")), btnClaimList(MakePageReportButton(this, FForm.ListReport(), "btnClaimList")),
      btnChangeCustomer(MakePageButton(this, "btnChangeCustomer")), btnClaim(MakePageReportButton(this, FForm.ClaimReport(), "btnClaim")),
      btnView(MakePageButton(this, "btnView")), FCustomerMenu(MakeChangeCustomerMenu(this, FForm, FCustomerItems, [this] { UpdateButtons(); })), FViewMenu(new QMenu(this)) {
  setObjectName(QStringLiteral("frmPluginNWMClaimsAddressDetail"));
  gvClaims->setObjectName(QStringLiteral("gvClaims"));
  gvClaims->SetRecordSet(&FForm.List());
  gvClaims->SetColumns({QStringLiteral("prtypeid"), QStringLiteral("claimstateid"), QStringLiteral("claimno"), QStringLiteral("claimtypeid"),
                        QStringLiteral("claimcovertypeid"), QStringLiteral("responsibleid"), QStringLiteral("demagedate"), QStringLiteral("finishdate"),
                        QStringLiteral("societyid"), QStringLiteral("customerid")});
  gvClaims->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gvClaims->setSelectionMode(QAbstractItemView::ExtendedSelection);
  gvClaims->setSelectionBehavior(QAbstractItemView::SelectRows);
  // A caption is taken from the page's texts under "col.<field>". When the lookup returns text
  // still starting with "col.", it is treated as untranslated and the record set's own caption is
  // kept.
  gvClaims->RecordSetModel()->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString text = FForm.Text(QStringLiteral("col.") + AField);
    return text.startsWith(u"col.") ? ACaption : text;
  };
  if (IMainInterface* main = HostMainInterface()) gvClaims->RecordSetModel()->SetFormatSettings(main->FormatSettings());
  gvClaims->OnHeaderMenu = [this](TQVGridView*, QMenu* AMenu) { AddViewOptions(AMenu); };
  // A double click edits the focused claim; EditClaim itself ignores the click when no claim is
  // focused.
  connect(gvClaims, &QAbstractItemView::doubleClicked, this, [this] { RunShowingErrors([this] { FForm.EditClaim(); }); });
  connect(btnAddClaim, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { FForm.AddClaim(); }); });
  connect(btnEditClaim, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { FForm.EditClaim(); }); });

  btnChangeCustomer->setPopupMode(QToolButton::InstantPopup);
  btnChangeCustomer->setMenu(FCustomerMenu);
  FCustomerMenu->setObjectName(QStringLiteral("mnuChangeCustomer"));
  btnView->setPopupMode(QToolButton::InstantPopup);
  btnView->setMenu(FViewMenu);
  FViewMenu->setObjectName(QStringLiteral("mnuView"));
  // The menu is rebuilt each time it opens, so its check marks always show the options' current
  // values.
  connect(FViewMenu, &QMenu::aboutToShow, this, [this] {
    FViewMenu->clear();
    AddViewOptions(FViewMenu);
  });

  auto* bar = new QHBoxLayout;
  for (QToolButton* button : {btnAddClaim, btnEditClaim, btnClaimList, btnChangeCustomer, btnClaim, btnView}) bar->addWidget(button);
  bar->addStretch(1);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addLayout(bar);
  layout->addWidget(gvClaims, 1);
  // The grid calls this on selection and data changes, so the buttons follow the focused row.
  gvClaims->OnUpdateButtonsStates = [this](TQVGridView*) { UpdateButtons(); };
  SetLanguage();
  UpdateButtons();
}

TfrmPluginNWMClaimsAddressDetailWidget::~TfrmPluginNWMClaimsAddressDetailWidget() {
  // The callback is cleared first so that tearing down the grid can't call UpdateButtons on a
  // half-destroyed widget. Without the explicit delete, QWidget would delete its child grid only
  // after the members, FForm included, were gone.
  gvClaims->OnUpdateButtonsStates = nullptr;
  delete gvClaims;  // before the record set it shows
}

void TfrmPluginNWMClaimsAddressDetailWidget::SetLanguage() {
  FForm.SetLanguage(PersonsFormLanguage());
  const auto text = [this](const char* AKey) { return FForm.Text(QLatin1String(AKey)); };
  btnAddClaim->setText(text("btnAddClaim"));
  btnEditClaim->setText(text("btnEditClaim"));
  btnClaimList->setText(text("btnClaimList"));
  btnChangeCustomer->setText(text("btnChangeCustomer"));
  btnClaim->setText(text("btnClaim"));
  btnView->setText(text("mnuView"));
  FCustomerItems.RefreshStamp.clear();  // built again in the language now chosen
  // Makes the model ask CaptionTranslator again, so the column headers follow the new language.
  gvClaims->RecordSetModel()->LanguageChanged();
}

void TfrmPluginNWMClaimsAddressDetailWidget::SetVisibleAddressID(qint64 AAddressID) {
  RunShowingErrors([this, AAddressID] { FForm.SetVisibleAddressID(AAddressID); });
  // Runs even when setting the address failed, so the buttons match whatever state the page is
  // left in.
  UpdateButtons();
}

void TfrmPluginNWMClaimsAddressDetailWidget::UpdateButtons() {
  const bool listed = FForm.ReportsEnabled();
  // Both report buttons need listed claims and a reporting plugin; the latter is null when the
  // calculations data module was absent at construction.
  btnClaimList->setEnabled(listed && FForm.ListReport().ReportingPlugin);
  btnClaim->setEnabled(listed && FForm.ClaimReport().ReportingPlugin);
  btnEditClaim->setEnabled(FForm.FocusedID() > 0);
  btnChangeCustomer->setEnabled(listed);
  // Adding needs a card address above 0, matching the check in FForm.AddClaim.
  btnAddClaim->setEnabled(FForm.VisibleAddressID() > 0);
}

void TfrmPluginNWMClaimsAddressDetailWidget::AddViewOptions(QMenu* AMenu) {
  AMenu->addSeparator();
  // The setter is passed as a member-function pointer, so one helper serves both options. Each
  // setter re-reads the list, which is why the buttons are updated after it.
  const auto option = [this, AMenu](const char* AKey, const char* AName, bool AChecked, void (TfrmPluginNWMClaimsAddressDetail::*ASetter)(bool)) {
    AddViewOption(AMenu, FForm.Text(QLatin1String(AKey)), AName, AChecked, [this, ASetter](bool AOn) {
      (FForm.*ASetter)(AOn);
      UpdateButtons();
    });
  };
  option("IDS_SHFAMILYCONTR.claims", "mnuShowFamilyClaims", FForm.ShowFamilyClaims(), &TfrmPluginNWMClaimsAddressDetail::SetShowFamilyClaims);
  option("IDS_SHQUITEDCONTR.claims", "mnuHideQuitedClaims", FForm.HideQuitedClaims(), &TfrmPluginNWMClaimsAddressDetail::SetHideQuitedClaims);
}

// Registered under the page's form name rather than the widget's class name, so the host finds it
// by that name.
const TPluginFormClass TfrmPluginNWMClaimsAddressDetailWidget::ClassRef{
    "TfrmPluginNWMClaimsAddressDetail",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginNWMClaimsAddressDetailWidget(APlugin, AParent); }};
