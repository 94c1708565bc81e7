/*
 * The premium invoices screen around TfrmPluginPremiumInvoices: the filter bar sits in a scroll
 * area on the left, and on the right the invoice grid sits above tabs with the focused invoice's
 * documents and details. It gives the form's filter controls their widgets (quick searches, and a
 * group box per status) and runs the form's actions from seven grid user buttons, whose enabled
 * states it works out from the form's queries. The actions run through RunShowingErrors. Filters
 * are restored from the user's local settings on the first show and stored in SaveFormData, and
 * the destructor detaches the callbacks and views it gave the form.
 */
#include "plugins/src/persons-ui/_frmPluginPremiumInvoicesWidget.h"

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
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRessourceViewer.h"
#include "host/ui/QVRecordSetModel.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCheckBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// The grid's columns, in display order.
const QStringList InvoiceColumns = {"invoiceno",   "invoicedate",    "contractid",         "contractno", "insurercompanyname",
                                    "customername", "customersurname", "periodfrom",        "periodto",   "contractamount",
                                    "oldcontractamount", "contractamountdiff", "ackdate",   "ackpersonid", "fwddeliverydate"};

// The names of a status control's box, its two radio buttons (none: the check box alone) or its check box.
struct TStateNames {
  const char* Box;
  const char* First;
  const char* Second;
};
TStateNames NamesOf(TInvoiceStateFilter::TKind AKind) {
  switch (AKind) {
    case TInvoiceStateFilter::ikApproval: return {"edtFilterACK", "rbIsNotACK", "rbIsACK"};
    case TInvoiceStateFilter::ikDelivery: return {"edtFilterDlv", "rbIsReadyForDlv", "rbIsDlv"};
    // ikAssignment falls to the default case, and its null Second marks the single-check-box kind.
    default: return {"edtStateFilter", "cbMissingContractAssignment", nullptr};
  }
}

// A status: a box under its header, switched on and off by its title's check (the approval and delivery
// status, with their two choices) or by its one check box (the unassigned ones). A change lists again.
QWidget* CreateStateWidget(TCVBCustomFilterControl& AControl, QWidget* AParent, TfrmPluginPremiumInvoices& AForm) {
  // The cast holds because CreateWidget is set to this function only for the three state filters.
  auto& state = static_cast<TInvoiceStateFilter&>(AControl);
  const TStateNames names = NamesOf(state.Kind);
  auto* box = new QGroupBox(AForm.Text(QLatin1String(names.Box)), AParent);
  box->setObjectName(QLatin1String(names.Box));
  auto* layout = new QVBoxLayout(box);
  // Setting the controls from OnShow fires their toggled signals too. While this shared flag is
  // set, those signals neither mark the filter changed nor run the filters once per control.
  auto showing = std::make_shared<bool>(false);
  // The form is captured by reference, so it must outlive the box.
  const auto changed = [&state, &AForm, showing] {
    if (*showing) return;
    state.Changed();
    RunShowingErrors([&AForm] { AForm.ExecuteFilters(); });
  };
  // OnShow can still be called after Qt has deleted the box. The QPointer is null then, and OnShow
  // returns without touching the deleted controls.
  QPointer<QWidget> guard(box);
  if (!names.Second) {
    auto* check = new QCheckBox(AForm.Text(QLatin1String(names.First)), box);
    check->setObjectName(QLatin1String(names.First));
    layout->addWidget(check);
    // With the box as context, the connection ends when the box is deleted.
    QObject::connect(check, &QCheckBox::toggled, box, [&state, changed](bool AOn) {
      state.On = AOn;
      changed();
    });
    state.OnShow = [guard, check, &state, showing] {
      if (!guard) return;
      *showing = true;
      check->setChecked(state.On);
      *showing = false;
    };
  } else {
    // In this kind the box title's check is the filter's switch.
    box->setCheckable(true);
    auto* group = new QButtonGroup(box);
    const char* const radios[] = {names.First, names.Second};
    // The choice is both the index into radios and the button-group id: chReady (0) takes First
    // and chDone (1) takes Second, which is why group->button(state.Choice) below finds the right
    // radio.
    for (int choice : {TInvoiceStateFilter::chReady, TInvoiceStateFilter::chDone}) {
      auto* radio = new QRadioButton(AForm.Text(QLatin1String(radios[choice])), box);
      radio->setObjectName(QLatin1String(radios[choice]));
      group->addButton(radio, choice);
      layout->addWidget(radio);
    }
    QObject::connect(box, &QGroupBox::toggled, box, [&state, changed](bool AOn) {
      state.On = AOn;
      changed();
    });
    QObject::connect(group, &QButtonGroup::idToggled, box, [&state, changed](int AChoice, bool AChecked) {
      // idToggled fires for the radio turned off as well as the one turned on; only the checked
      // one counts, so one click runs the filters once.
      if (!AChecked) return;
      state.Choice = AChoice;
      changed();
    });
    state.OnShow = [guard, box, group, &state, showing] {
      if (!guard) return;
      *showing = true;
      box->setChecked(state.On);
      // Restore only gives 0 or 1, so button(Choice) finds one of the two radios.
      group->button(state.Choice)->setChecked(true);
      *showing = false;
    };
  }
  // The controls start out showing the filter's current values.
  state.OnShow();
  return box;
}
}  // namespace

TfrmPluginPremiumInvoicesWidget::TfrmPluginPremiumInvoicesWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), gvPremiumInvoices(new TQVGridView(this)), pgInvoiceDetails(new QTabWidget(this)),
      FDocuments(new TQVRessourceViewer), FDetails(new TQVDetailViewer) {
  setObjectName(QStringLiteral("frmPluginPremiumInvoices"));
  // The text language has to be set before any caption is read below.
  FForm.SetLanguage(PersonsFormLanguage());
  FForm.RecordSetDeliveryData = [](TQVRecordSet* ARecordSet) { return TClientCRMDelivery::RecordSetData(ARecordSet); };
  FForm.InvoiceSearch().CreateWidget = CreateQuickSearchWidget;
  FForm.ContractSearch().CreateWidget = CreateQuickSearchWidget;
  for (TInvoiceStateFilter* state : {&FForm.ApprovalFilter(), &FForm.DeliveryFilter(), &FForm.AssignmentFilter()})
    state->CreateWidget = [this](TCVBCustomFilterControl& AControl, QWidget* AParent) { return CreateStateWidget(AControl, AParent, FForm); };
  RunShowingErrors([this] { FForm.InitializeUIState(); });
  FBarWidget = new TCVBRecordFilterBarWidget(FForm.FilterBar(), {}, this);
  FBarWidget->setObjectName(QStringLiteral("FilterBar"));
  // The statuses carry their header and switch in their own box.
  for (const char* name : {"edtFilterACK", "edtFilterDlv", "edtStateFilter"})
    FBarWidget->Switch(FForm.FilterBar().IndexOf(QLatin1String(name)))->hide();

  gvPremiumInvoices->setObjectName(QStringLiteral("gvPremiumInvoices"));
  gvPremiumInvoices->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gvPremiumInvoices->setSelectionBehavior(QAbstractItemView::SelectRows);
  gvPremiumInvoices->setSelectionMode(QAbstractItemView::ExtendedSelection);
  gvPremiumInvoices->SetRecordSet(&FForm.Invoices());
  gvPremiumInvoices->SetColumns(InvoiceColumns);
  TQVRecordSetModel* model = gvPremiumInvoices->RecordSetModel();
  // Column and detail captions use the key "colInvoices." plus the field, for example
  // colInvoices.invoiceno, and fall back to the given caption when no such text exists. The grid
  // and the details viewer share this translator.
  const auto caption = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("colInvoices.") + AField;
    return ListFormsTexts().Contains(key) ? FForm.Text(key) : ACaption;
  };
  model->CaptionTranslator = caption;
  if (IMainInterface* main = HostMainInterface()) model->SetFormatSettings(main->FormatSettings());
  // The buttons are added in this order, so indexes 0 to 6 follow it. UserButton(1) and (2) below,
  // the states array and SetLanguage's keys all rely on that order.
  for (int tag : {TagApprove, TagSend, TagList, TagOpenContract, TagAutoAssign, TagAdd, TagEdit}) gvPremiumInvoices->AddUserButton(QString(), 0, tag);
  gvPremiumInvoices->OnUserButtonClick = [this](TQVGridView*, int ATag) {
    switch (ATag) {
      case TagApprove: RunShowingErrors([this] { FForm.ApproveSelectedInvoices(); }); break;
      case TagSend:
      case TagList: {
        // The previous report popup is released before a new one replaces it.
        if (FReportMenu) FReportMenu->deleteLater();
        const bool send = ATag == TagSend;
        // Button 1 is "Versenden" and button 2 is "Liste"; only the delivery menu gets a title.
        FReportMenu = ShowReportPopup(send ? FForm.DeliveryReport() : FForm.ListReport(), gvPremiumInvoices->UserButton(send ? 1 : 2), this,
                                      send ? FForm.Text(QStringLiteral("mnuDeliver")) : QString());
        break;
      }
      case TagOpenContract: RunShowingErrors([this] { FForm.OpenContract(); }); break;
      case TagAutoAssign: RunShowingErrors([this] { FForm.AutoAssign(); }); break;
      case TagAdd: RunShowingErrors([this] { FForm.AddInvoice(); }); break;
      case TagEdit: RunShowingErrors([this] { FForm.EditInvoice(); }); break;
      default: break;
    }
    // The states are recomputed after every button, because each action can change the list, the
    // focus or a contract.
    gvPremiumInvoices->UpdateButtonsStates();
  };
  gvPremiumInvoices->OnUpdateButtonsStates = [this](TQVGridView* AGrid) {
    const bool focused = FForm.HasFocusedInvoice();
    const bool open = FForm.IsListOpen();
    // In button order: approve and send need a focused invoice, list needs an open list,
    // open-contract needs an invoice with a contract, auto-assign and add need an open list, and
    // edit needs a focused invoice.
    const bool states[] = {focused, focused, open, FForm.CanOpenContract(), open, open, focused};
    for (int i = 0; i < AGrid->UserButtonCount(); ++i) AGrid->UserButton(i)->setEnabled(states[i]);
  };
  FForm.OnButtonsStatesChanged = [this] { gvPremiumInvoices->UpdateButtonsStates(); };
  connect(gvPremiumInvoices, &QAbstractItemView::doubleClicked, this, [this] { RunShowingErrors([this] { FForm.EditInvoice(); }); });
  // Without a current user there is no settings store, so the filters are neither restored nor
  // stored and the grid layout is not saved.
  if (TUserAccess* user = TUserAccess::Current()) {
    FUserSettings = std::make_unique<TLocalSettings>(HostDatabaseRef(), user->UserID());
    gvPremiumInvoices->SetSettingsStores(FUserSettings.get(), &HostGlobalSettingsRef(), QStringLiteral("TfrmPluginPremiumInvoices.gvPremiumInvoices"));
  }

  // Under the grid: the focused invoice's documents, its details, the premiums (not shown).
  pgInvoiceDetails->setObjectName(QStringLiteral("pgInvoiceDetails"));
  FDocuments->setObjectName(QStringLiteral("tbsDocuments"));
  // Tabs by index: 0 documents, 1 details, 2 premiums; index 2 is hidden below.
  pgInvoiceDetails->addTab(FDocuments, QString());
  FDetails->setObjectName(QStringLiteral("vwrInvoiceDetails"));
  FDetails->SetRecordSet(&FForm.Invoices());
  FDetails->SetReadOnly(true);
  FDetails->CaptionTranslator = caption;
  // The detail fields are read once here; a change in the field settings shows only in a new form.
  RunShowingErrors([this] { FDetails->SetFields(FForm.DetailFields()); });
  if (IMainInterface* main = HostMainInterface()) FDetails->SetFormatSettings(main->FormatSettings());
  auto* details = new QScrollArea;
  details->setObjectName(QStringLiteral("tbsDetails"));
  details->setWidgetResizable(true);
  details->setWidget(FDetails);
  pgInvoiceDetails->addTab(details, QString());
  auto* premiums = new QWidget;
  premiums->setObjectName(QStringLiteral("tbsPremiums"));
  pgInvoiceDetails->addTab(premiums, QString());
  pgInvoiceDetails->setTabVisible(2, false);
  // The document folder follows the grid's current row.
  connect(gvPremiumInvoices->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { ShowDocuments(); });

  auto* filters = new QScrollArea(this);
  filters->setObjectName(QStringLiteral("FilterArea"));
  filters->setWidgetResizable(true);
  filters->setWidget(FBarWidget);
  auto* list = new QSplitter(Qt::Vertical, this);
  list->addWidget(gvPremiumInvoices);
  list->addWidget(pgInvoiceDetails);
  list->setStretchFactor(0, 3);
  list->setStretchFactor(1, 2);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(filters);
  splitter->addWidget(list);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 3);
  // The starting widths give the filters 380 pixels and the list 720.
  splitter->setSizes({380, 720});
  (new QVBoxLayout(this))->addWidget(splitter);
  // Fills in the texts left empty above: button captions, tab titles and the empty-documents text.
  SetLanguage();
}

TfrmPluginPremiumInvoicesWidget::~TfrmPluginPremiumInvoicesWidget() {
  // The OnShow callbacks capture the status controls and OnButtonsStatesChanged captures this
  // widget, so all of them are cleared before the widgets go away.
  for (TInvoiceStateFilter* state : {&FForm.ApprovalFilter(), &FForm.DeliveryFilter(), &FForm.AssignmentFilter()}) state->OnShow = nullptr;
  FForm.OnButtonsStatesChanged = nullptr;
  // The views are detached from the form's record set before the record set and the views are
  // destroyed.
  FDetails->SetRecordSet(nullptr);
  gvPremiumInvoices->SetRecordSet(nullptr);
}

void TfrmPluginPremiumInvoicesWidget::SetLanguage() {
  FForm.SetLanguage(PersonsFormLanguage());
  const char* const keys[] = {"btnApprove", "btnSendInvoice", "btnInvoiceList", "btnOpenContract", "btnAutoAssign", "btnAddInvoice", "btnEditInvoice"};
  // keys[] follows the order in which the buttons were added in the constructor.
  for (int i = 0; i < gvPremiumInvoices->UserButtonCount(); ++i) gvPremiumInvoices->UserButton(i)->setText(FForm.Text(QLatin1String(keys[i])));
  gvPremiumInvoices->RecordSetModel()->LanguageChanged();
  FDetails->LanguageChanged();
  const char* const pages[] = {"tbsDocuments", "tbsDetails", "tbsPremiums"};
  // pages[] follows the tab order documents, details, premiums.
  for (int i = 0; i < pgInvoiceDetails->count(); ++i) pgInvoiceDetails->setTabText(i, FForm.Text(QLatin1String(pages[i])));
  FDocuments->SetEmptyText(FForm.Text(QStringLiteral("lblNoDocuments")));
  // The status controls are found by the object names that CreateStateWidget gives them.
  for (const char* name : {"edtFilterACK", "edtFilterDlv", "edtStateFilter"})
    if (auto* box = FBarWidget->findChild<QGroupBox*>(QLatin1String(name))) box->setTitle(FForm.Text(QLatin1String(name)));
  for (const char* name : {"rbIsNotACK", "rbIsACK", "rbIsReadyForDlv", "rbIsDlv"})
    if (auto* radio = FBarWidget->findChild<QRadioButton*>(QLatin1String(name))) radio->setText(FForm.Text(QLatin1String(name)));
  if (auto* check = FBarWidget->findChild<QCheckBox*>(QStringLiteral("cbMissingContractAssignment")))
    check->setText(FForm.Text(QStringLiteral("cbMissingContractAssignment")));
}

void TfrmPluginPremiumInvoicesWidget::InitializeUIState() {
  RunShowingErrors([this] { FForm.InitializeUIState(); });
  FBarWidget->ApplyLanguage();
  FBarWidget->ShowFilters();
}

void TfrmPluginPremiumInvoicesWidget::AfterShow(bool AFirst) {
  RunShowingErrors([this, AFirst] {
    // Stored filters are restored only on the first show, and only with a user settings store. The
    // bar shows the restored values before the form reads the list under them.
    if (AFirst && FUserSettings && FForm.RestoreFilters(*FUserSettings)) FBarWidget->ShowFilters();
    FForm.AfterShow(AFirst);
  });
  gvPremiumInvoices->UpdateButtonsStates();
  ShowDocuments();
  // Columns are widened to their captions only on the first show, so later shows keep the user's
  // widths.
  if (AFirst) WidenColumnsToCaptions(gvPremiumInvoices);
}

void TfrmPluginPremiumInvoicesWidget::SaveFormData() {
  if (FUserSettings) RunShowingErrors([this] { FForm.StoreFilters(*FUserSettings); });
}

// An empty folder path is passed when no invoice is focused.
void TfrmPluginPremiumInvoicesWidget::ShowDocuments() { FDocuments->SetFolder(FForm.DocumentFolder()); }

// The host creates this widget through the registered name "TfrmPluginPremiumInvoices".
const TPluginFormClass TfrmPluginPremiumInvoicesWidget::ClassRef{
    "TfrmPluginPremiumInvoices", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
      return new TfrmPluginPremiumInvoicesWidget(APlugin, AParent);
    }};
