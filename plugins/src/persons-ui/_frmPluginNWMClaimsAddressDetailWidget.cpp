#include "plugins/src/persons-ui/_frmPluginNWMClaimsAddressDetailWidget.h"

#include "plugins/src/persons-ui/_PersonsFormWidgets.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Variant.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/ReportPopupMenu.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
QToolButton* MakeButton(QWidget* AParent, const char* AName) {
  auto* button = new QToolButton(AParent);
  button->setObjectName(QLatin1String(AName));
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  return button;
}

QToolButton* MakeReportButton(QWidget* AParent, TReportButton& AButton, const char* AName) {
  QToolButton* button = MakeButton(AParent, AName);
  button->setPopupMode(QToolButton::InstantPopup);
  auto* popup = new TReportPopupMenu(AButton, HostDatabaseRef(), button);
  popup->setObjectName(QLatin1String(AName) + QStringLiteral("Menu"));
  QObject::connect(popup, &QMenu::aboutToShow, popup, [popup] { popup->Fill(); });
  button->setMenu(popup);
  return button;
}
}  // namespace

TfrmPluginNWMClaimsAddressDetailWidget::TfrmPluginNWMClaimsAddressDetailWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), gvClaims(new TQVGridView(this)), btnAddClaim(MakeButton(this, "btnAddClaim")),
      btnEditClaim(MakeButton(this, "btnEditClaim")), btnClaimList(MakeReportButton(this, FForm.ListReport(), "btnClaimList")),
      btnChangeCustomer(MakeButton(this, "btnChangeCustomer")), btnClaim(MakeReportButton(this, FForm.ClaimReport(), "btnClaim")),
      btnView(MakeButton(this, "btnView")), FCustomerMenu(new TQVPopupMenuWidget(FCustomerItems, this)), FViewMenu(new QMenu(this)) {
  setObjectName(QStringLiteral("frmPluginNWMClaimsAddressDetail"));
  gvClaims->setObjectName(QStringLiteral("gvClaims"));
  gvClaims->SetRecordSet(&FForm.List());
  gvClaims->SetColumns({QStringLiteral("prtypeid"), QStringLiteral("claimstateid"), QStringLiteral("claimno"), QStringLiteral("claimtypeid"),
                        QStringLiteral("claimcovertypeid"), QStringLiteral("responsibleid"), QStringLiteral("demagedate"), QStringLiteral("finishdate"),
                        QStringLiteral("societyid"), QStringLiteral("customerid")});
  gvClaims->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gvClaims->setSelectionMode(QAbstractItemView::ExtendedSelection);
  gvClaims->setSelectionBehavior(QAbstractItemView::SelectRows);
  gvClaims->RecordSetModel()->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString text = FForm.Text(QStringLiteral("col.") + AField);
    return text.startsWith(u"col.") ? ACaption : text;
  };
  if (IMainInterface* main = HostMainInterface()) gvClaims->RecordSetModel()->SetFormatSettings(main->FormatSettings());
  gvClaims->OnHeaderMenu = [this](TQVGridView*, QMenu* AMenu) { AddViewOptions(AMenu); };
  connect(gvClaims, &QAbstractItemView::doubleClicked, this, [this] { RunShowingErrors([this] { FForm.EditClaim(); }); });
  connect(btnAddClaim, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { FForm.AddClaim(); }); });
  connect(btnEditClaim, &QToolButton::clicked, this, [this] { RunShowingErrors([this] { FForm.EditClaim(); }); });

  btnChangeCustomer->setPopupMode(QToolButton::InstantPopup);
  btnChangeCustomer->setMenu(FCustomerMenu);
  FCustomerMenu->setObjectName(QStringLiteral("mnuChangeCustomer"));
  FCustomerMenu->OnPopup = [this] {
    if (!FForm.FillChangeCustomerMenu(FCustomerItems)) return;
    // The items' work shows its errors here and updates the buttons.
    for (int i = 0; i < FCustomerItems.Root.Count(); ++i) {
      TQVMenuItem* item = FCustomerItems.Root.Item(i);
      if (!item->OnClick) continue;
      item->OnClick = [this, click = item->OnClick](TQVMenuItem* ASender) {
        RunShowingErrors([&] { click(ASender); });
        UpdateButtons();
      };
    }
  };
  btnView->setPopupMode(QToolButton::InstantPopup);
  btnView->setMenu(FViewMenu);
  FViewMenu->setObjectName(QStringLiteral("mnuView"));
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
  gvClaims->OnUpdateButtonsStates = [this](TQVGridView*) { UpdateButtons(); };
  SetLanguage();
  UpdateButtons();
}

TfrmPluginNWMClaimsAddressDetailWidget::~TfrmPluginNWMClaimsAddressDetailWidget() {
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
  gvClaims->RecordSetModel()->LanguageChanged();
}

void TfrmPluginNWMClaimsAddressDetailWidget::SetVisibleAddressID(qint64 AAddressID) {
  RunShowingErrors([this, AAddressID] { FForm.SetVisibleAddressID(AAddressID); });
  UpdateButtons();
}

void TfrmPluginNWMClaimsAddressDetailWidget::UpdateButtons() {
  const bool listed = FForm.ReportsEnabled();
  btnClaimList->setEnabled(listed && FForm.ListReport().ReportingPlugin);
  btnClaim->setEnabled(listed && FForm.ClaimReport().ReportingPlugin);
  btnEditClaim->setEnabled(FForm.FocusedID() > 0);
  btnChangeCustomer->setEnabled(listed);
  btnAddClaim->setEnabled(FForm.VisibleAddressID() > 0);
}

void TfrmPluginNWMClaimsAddressDetailWidget::AddViewOptions(QMenu* AMenu) {
  AMenu->addSeparator();
  const auto option = [this, AMenu](const char* AKey, const char* AName, bool AChecked, void (TfrmPluginNWMClaimsAddressDetail::*ASetter)(bool)) {
    QAction* action = AMenu->addAction(FForm.Text(QLatin1String(AKey)));
    action->setObjectName(QLatin1String(AName));
    action->setCheckable(true);
    action->setChecked(AChecked);
    connect(action, &QAction::triggered, this, [this, ASetter](bool AOn) {
      RunShowingErrors([this, ASetter, AOn] { (FForm.*ASetter)(AOn); });
      UpdateButtons();
    });
  };
  option("IDS_SHFAMILYCONTR.claims", "mnuShowFamilyClaims", FForm.ShowFamilyClaims(), &TfrmPluginNWMClaimsAddressDetail::SetShowFamilyClaims);
  option("IDS_SHQUITEDCONTR.claims", "mnuHideQuitedClaims", FForm.HideQuitedClaims(), &TfrmPluginNWMClaimsAddressDetail::SetHideQuitedClaims);
}

void TfrmPluginNWMClaimsAddressDetailWidget::FindCustomer() {
  RunShowingErrors([this] { FForm.FindCustomer(); });
  UpdateButtons();
}

const TPluginFormClass TfrmPluginNWMClaimsAddressDetailWidget::ClassRef{
    "TfrmPluginNWMClaimsAddressDetail",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginNWMClaimsAddressDetailWidget(APlugin, AParent); }};
