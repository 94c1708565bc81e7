/*
 * Puts the claims overview on screen around the form object FForm: the filter bar widget in a
 * scroll area above the claims grid, split vertically. The grid's user buttons call the form's
 * add, edit and open-contract actions or pop up its report menus. On the first show the user's
 * stored filters are restored and shown before the claims are read, every show reads the claims
 * again, and SaveFormData stores the filters back.
 */
#include "plugins/src/persons-ui/_frmPluginNWMContractDetailOverviewWidget.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/MainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/ui/CVBFilterControlWidgets.h"
#include "host/ui/CVBRecordFilterBarWidget.h"
#include "host/ui/ClientCRMDelivery.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/ReportPopupMenu.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QHeaderView>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The grid's columns in this order; each caption comes from the texts under "colClaims." plus the
// field name when that key exists.
const QStringList ClaimColumns = {"claimno",     "title",      "customerid", "contractid", "prtypeid",   "claimtypeid",  "claimcovertypeid",
                                  "claimstateid", "demagedate", "reportdate", "finishdate", "duedate", "totalvalue"};

// The task status: four choices, two of them with their days.
QWidget* CreateStatusWidget(TCVBCustomFilterControl& AControl, QWidget* AParent, const TfrmPluginNWMContractDetailOverview& AForm) {
  // The cast holds because the constructor hands this function only to the status filter's
  // CreateWidget.
  auto& status = static_cast<TClaimStatusFilter&>(AControl);
  auto* widget = new QWidget(AParent);
  widget->setObjectName(QStringLiteral("edtStatusFilter"));
  auto* grid = new QGridLayout(widget);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* group = new QButtonGroup(widget);
  // Keys and choices pair by index, and each radio button's id in the group is its choice value,
  // so checkedId reads back as a Choice.
  const char* const keys[] = {"rbAll", "rbClosed", "rbOpenSince", "rbDueDateTo"};
  const int choices[] = {TClaimStatusFilter::csAll, TClaimStatusFilter::csClosed, TClaimStatusFilter::csOpenSince, TClaimStatusFilter::csDueIn};
  for (int i = 0; i < 4; ++i) {
    auto* radio = new QRadioButton(AForm.Text(QLatin1String(keys[i])), widget);
    radio->setObjectName(QLatin1String(keys[i]));
    group->addButton(radio, choices[i]);
    grid->addWidget(radio, i, 0);
  }
  auto* open = new QSpinBox(widget);
  open->setObjectName(QStringLiteral("edtOpenSinceDays"));
  auto* due = new QSpinBox(widget);
  due->setObjectName(QStringLiteral("edtDueDateInDays"));
  for (QSpinBox* days : {open, due}) days->setRange(0, 9999);
  // The day boxes sit in rows 2 and 3, beside the "open since" and "due" buttons.
  grid->addWidget(open, 2, 1);
  grid->addWidget(due, 3, 1);
  grid->addWidget(new QLabel(AForm.Text(QStringLiteral("lblDays")), widget), 2, 2);
  grid->addWidget(new QLabel(AForm.Text(QStringLiteral("lblDays")), widget), 3, 2);
  // Set while show copies the filter into the controls, so the signals this raises are ignored
  // instead of writing half-set values back and firing Changed. It is shared because both lambdas
  // are copied into connections that outlive this function.
  auto showing = std::make_shared<bool>(false);
  // Nulls itself when the widget is destroyed, so a later OnShow from the filter touches no
  // deleted controls.
  QPointer<QWidget> guard(widget);
  const auto show = [&status, group, open, due, showing] {
    *showing = true;
    // Choice is used as a button id, so it must be one of the four choice values.
    group->button(status.Choice)->setChecked(true);
    open->setValue(status.OpenSinceDays);
    due->setValue(status.DueInDays);
    *showing = false;
  };
  const auto changed = [&status, group, open, due, showing] {
    if (*showing) return;
    // With no button checked the id is -1, which counts as all claims.
    status.Choice = group->checkedId() < 0 ? TClaimStatusFilter::csAll : group->checkedId();
    status.OpenSinceDays = open->value();
    status.DueInDays = due->value();
    status.Changed();
  };
  // A switch toggles two buttons, the old one off and the new one on; only the check runs changed,
  // so the filter reports once per switch.
  QObject::connect(group, &QButtonGroup::idToggled, widget, [changed](int, bool AChecked) {
    if (AChecked) changed();
  });
  // Either box writes all three values, even while its radio button is not chosen.
  QObject::connect(open, &QSpinBox::valueChanged, widget, changed);
  QObject::connect(due, &QSpinBox::valueChanged, widget, changed);
  // Lets the filter bring its current values back into the controls.
  status.OnShow = [guard, show] {
    if (guard) show();
  };
  show();
  return widget;
}
}  // namespace

// The language is set before InitializeUIState so the filters' captions come in it, and the three
// widget factories are in place before the bar widget is built below.
TfrmPluginNWMContractDetailOverviewWidget::TfrmPluginNWMContractDetailOverviewWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), gvClaims(new TQVGridView(this)) {
  setObjectName(QStringLiteral("frmPluginNWMContractDetailOverview"));
  FForm.SetLanguage(PersonsFormLanguage());
  FForm.RecordSetDeliveryData = [](TQVRecordSet* ARecordSet) { return TClientCRMDelivery::RecordSetData(ARecordSet); };
  FForm.Period().CreateWidget = CreatePeriodPresetWidget;
  FForm.Search().CreateWidget = CreateQuickSearchWidget;
  FForm.Status().CreateWidget = [this](TCVBCustomFilterControl& AControl, QWidget* AParent) { return CreateStatusWidget(AControl, AParent, FForm); };
  RunShowingErrors([this] { FForm.InitializeUIState(); });
  FBarWidget = new TCVBRecordFilterBarWidget(FForm.FilterBar(), {}, this);
  FBarWidget->setObjectName(QStringLiteral("FilterBar"));

  gvClaims->setObjectName(QStringLiteral("gvClaims"));
  gvClaims->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gvClaims->setSelectionBehavior(QAbstractItemView::SelectRows);
  gvClaims->setSelectionMode(QAbstractItemView::ExtendedSelection);
  gvClaims->SetRecordSet(&FForm.Claims());
  gvClaims->SetColumns(ClaimColumns);
  TQVRecordSetModel* model = gvClaims->RecordSetModel();
  // For example the field claimno looks up "colClaims.claimno"; a field without such a text keeps
  // the record set's caption.
  model->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("colClaims.") + AField;
    return ListFormsTexts().Contains(key) ? FForm.Text(key) : ACaption;
  };
  if (IMainInterface* main = HostMainInterface()) model->SetFormatSettings(main->FormatSettings());
  model->OnCellStyle = [this](TQVRecordSetModel*, int ARow, int AField, TQVCellStyle& AStyle) {
    if (FForm.IsInOverallPeriod(ARow, AField)) AStyle.Bold = true;
  };
  // The bold cells depend on the period, so every filter change restyles the grid without waiting
  // for the claims to be read again.
  connect(&FForm.FilterBar(), &TCVBRecordFilterBar::Changed, this, [model] { model->StylesChanged(); });
  // Five buttons whose indexes 0 to 4 follow the tags 1 to 5, so UserButton(i) below is the button
  // of tag i+1.
  for (int tag : {TagAdd, TagEdit, TagOpenContract, TagSendList, TagSendClaim}) gvClaims->AddUserButton(QString(), 0, tag);
  gvClaims->OnUserButtonClick = [this](TQVGridView*, int ATag) {
    switch (ATag) {
      case TagAdd: RunShowingErrors([this] { FForm.AddClaim(); }); break;
      case TagEdit: RunShowingErrors([this] { FForm.EditClaim(); }); break;
      case TagOpenContract: RunShowingErrors([this] { FForm.OpenContract(); }); break;
      case TagSendList: ShowReportMenu(FForm.ListReport(), 3); break;
      case TagSendClaim: ShowReportMenu(FForm.ClaimReport(), 4); break;
      default: break;
    }
  };
  // Edit, open contract and send claim (indexes 1, 2 and 4) follow the form's checks; add and send
  // list stay enabled.
  gvClaims->OnUpdateButtonsStates = [this](TQVGridView* AGrid) {
    AGrid->UserButton(1)->setEnabled(FForm.CanEditClaim());
    AGrid->UserButton(2)->setEnabled(FForm.CanOpenContract());
    AGrid->UserButton(4)->setEnabled(FForm.CanEditClaim());
  };
  connect(gvClaims, &QAbstractItemView::doubleClicked, this, [this] { RunShowingErrors([this] { FForm.EditClaim(); }); });
  // Without a current user there are no user settings: the filters are then neither restored nor
  // stored, and the grid gets no stores.
  if (TUserAccess* user = TUserAccess::Current()) {
    FUserSettings = std::make_unique<TLocalSettings>(HostDatabaseRef(), user->UserID());
    gvClaims->SetSettingsStores(FUserSettings.get(), &HostGlobalSettingsRef(), QStringLiteral("TfrmPluginNWMContractDetailOverview.gvClaims"));
  }

  // The filters above the claims, scrolled when they need more room than the split gives them.
  auto* filters = new QScrollArea(this);
  filters->setObjectName(QStringLiteral("FilterArea"));
  filters->setWidgetResizable(true);
  filters->setWidget(FBarWidget);
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(filters);
  splitter->addWidget(gvClaims);
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);
  (new QVBoxLayout(this))->addWidget(splitter);
  SetLanguage();
}

// gvClaims is a child widget, destroyed by the base class after the member FForm, so the grid lets
// go of the form's record set first; the status filter also drops its callback into this window's
// controls.
TfrmPluginNWMContractDetailOverviewWidget::~TfrmPluginNWMContractDetailOverviewWidget() {
  FForm.Status().OnShow = nullptr;
  gvClaims->SetRecordSet(nullptr);
}

void TfrmPluginNWMContractDetailOverviewWidget::SetLanguage() {
  FForm.SetLanguage(PersonsFormLanguage());
  const char* const keys[] = {"btnAddClaim", "btnEditClaim", "btnOpenContract", "btnSendClaimList", "btnSendClaim"};
  // The keys follow the buttons' order, for at most five buttons.
  for (int i = 0; i < gvClaims->UserButtonCount(); ++i) gvClaims->UserButton(i)->setText(FForm.Text(QLatin1String(keys[i])));
  gvClaims->RecordSetModel()->LanguageChanged();
}

// Reloads the date fields and check lists, then has the bar widget show them in the current
// language with the filters' values.
void TfrmPluginNWMContractDetailOverviewWidget::InitializeUIState() {
  RunShowingErrors([this] { FForm.InitializeUIState(); });
  FBarWidget->ApplyLanguage();
  FBarWidget->ShowFilters();
}

void TfrmPluginNWMContractDetailOverviewWidget::AfterShow(bool AFirst) {
  RunShowingErrors([this, AFirst] {
    // Only the first show restores, and only with user settings; the restored values go into the
    // controls before the claims are read under them.
    if (AFirst && FUserSettings && FForm.RestoreFilters(*FUserSettings)) FBarWidget->ShowFilters();
    FForm.ExecuteFilters();
  });
  gvClaims->UpdateButtonsStates();
  if (AFirst) WidenColumnsToCaptions(gvClaims);
}

void TfrmPluginNWMContractDetailOverviewWidget::SaveFormData() {
  if (FUserSettings) RunShowingErrors([this] { FForm.StoreFilters(*FUserSettings); });
}

void TfrmPluginNWMContractDetailOverviewWidget::ShowReportMenu(TReportButton& AButton, int AButtonIndex) {
  // The previous pop-up is deleted on a later event-loop pass rather than at once, and FReportMenu
  // then holds the new one.
  if (FReportMenu) FReportMenu->deleteLater();
  FReportMenu = ShowReportPopup(AButton, gvClaims->UserButton(AButtonIndex), this, FForm.Text(QStringLiteral("mnuDeliver")));
}

const TPluginFormClass TfrmPluginNWMContractDetailOverviewWidget::ClassRef{
    "TfrmPluginNWMContractDetailOverview", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
      return new TfrmPluginNWMContractDetailOverviewWidget(APlugin, AParent);
    }};
