/*
 * Builds the Qt screen for the contract list form: filter panels, the contract grid with its
 * action buttons, and three booking grids for the focused contract with a date range. All the
 * logic sits in the non-visual FForm. The widget forwards user actions to FForm through
 * RunShowingErrors, and FForm.OnChanged pushes columns, texts and button states back into the
 * controls. Callbacks that write values into controls raise a flag (showing, FInDateProbChange),
 * so the change signals those writes cause are not sent back to FForm. The destructor clears every
 * callback that captures this widget and detaches the grids from FForm's record sets.
 */
#include "plugins/src/persons-ui/_frmPluginQVNWMProductsWidget.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons-ui/_PersonStructureViewerWidget.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"
#include "plugins/src/persons-ui/_QVXMLMenuHelper.h"
#include "plugins/src/persons-ui/_frmCVBCustomMultiDetailRecordEditorWidget.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVPopupMenu.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Variant.h"
#include "host/ui/CVBFilterControlWidgets.h"
#include "host/ui/CVBRecordFilterBarWidget.h"
#include "host/ui/ITranslator.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVPopupMenuWidget.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/ReportPopupMenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCursor>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {
// Fields shown in the personal bookings grid, in display order; captions come from
// "colBookings.<field>" texts when those keys exist.
const QStringList PersonBookingColumns = {"amount",     "currencyid", "payrecordtypeid", "valdate",  "accounttypeid",      "descr",
                                          "adressid",   "calcpassid", "isevbooking",     "isuvbooking", "isovbooking",     "provfactor",
                                          "provpercent", "dvol",      "evdvol",          "uvdvol",   "sourcecommissionid", "cancellationcalcpassid"};
const QStringList BruttoBookingColumns = {"amount_brutto", "payrecordtypeid", "valdate", "calcpassid", "dvol", "amount_income", "sourcecommissionid"};
// Full column set of the contract account grid. OnChanged removes share and finance columns from a
// copy of this list, depending on the installation.
const QStringList ContractAccountColumns = {"amount", "shares", "payrecordtypeid", "valdate", "sharevaldate", "descr",
                                            "calcpassid", "winpercent", "maxfull", "dvol", "sourcecommissionid"};
// Object names and text keys of the contract grid's user buttons, indexed by the order the buttons
// are added in the constructor.
const char* const ButtonKeys[] = {"btnListPrint", "btnSpecialAgreements", "btnChangeProductType", "btnAssignCustomer", "btnSend", "btnAssignProducts", "btnNewContract"};
const char* const BookingTabKeys[] = {"tbsPersonPayments", "tbsBruttoPayments", "tbsContractPayments"};
const QColor ManualBookingColour(0xE6, 0xE6, 0xE6);  // light grey

// The states: a check list of the states and the three ways to read them.
QWidget* CreateStateWidget(TCVBCustomFilterControl& AControl, QWidget* AParent, const TfrmPluginQVNWMProducts& AForm) {
  // The control passed in must really be a TContractStateFilter; the static_cast does not check
  // this. The lambdas below hold a reference to it, so it must outlive the widget.
  auto& states = static_cast<TContractStateFilter&>(AControl);
  auto* widget = new QWidget(AParent);
  widget->setObjectName(QStringLiteral("edtStatusFilter"));
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* list = new QListWidget(widget);
  list->setObjectName(QStringLiteral("lstStates"));
  list->setMaximumHeight(110);
  layout->addWidget(list);
  auto* group = new QButtonGroup(widget);
  // The index in this array is also the button id, and the id is cast straight to
  // TContractStateFilter::TMode. The mode values therefore must be 0, 1 and 2 in this order.
  const char* const keys[] = {"rbCurrentState", "rbStateHistory", "rbCurrentAndHistory"};
  for (int i = 0; i < 3; ++i) {
    auto* radio = new QRadioButton(AForm.Text(QLatin1String(keys[i])), widget);
    radio->setObjectName(QLatin1String(keys[i]));
    group->addButton(radio, i);
    layout->addWidget(radio);
  }
  // Shared between show() and the signal handlers. While show() refills the list and checks a
  // radio, the itemChanged and idToggled signals it triggers are ignored instead of being written
  // back as user edits.
  auto showing = std::make_shared<bool>(false);
  // Lets the OnShow callback, which is stored on the filter and can outlive this widget, find out
  // whether the widget was deleted.
  QPointer<QWidget> guard(widget);
  const auto show = [&states, list, group, showing] {
    *showing = true;
    list->clear();
    for (const TContractStateFilter::TState& state : states.States) {
      auto* item = new QListWidgetItem(state.Caption, list);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(state.Checked ? Qt::Checked : Qt::Unchecked);
    }
    // Checks the radio whose id equals the stored mode. A mode outside 0..2 would make button()
    // return null.
    group->button(states.Mode)->setChecked(true);
    *showing = false;
  };
  QObject::connect(list, &QListWidget::itemChanged, widget, [&states, list, showing](QListWidgetItem* AItem) {
    if (*showing) return;
    const int row = list->row(AItem);
    // Rows map one to one onto States. The check drops items that no longer match, for example if
    // States changed size since the list was last filled.
    if (row < 0 || row >= states.States.size()) return;
    states.States[row].Checked = AItem->checkState() == Qt::Checked;
    states.Changed();
  });
  QObject::connect(group, &QButtonGroup::idToggled, widget, [&states, showing](int AId, bool AChecked) {
    // Toggling a radio also unchecks the previous one. Only the newly checked button sets the
    // mode, so Changed fires once per switch.
    if (*showing || !AChecked) return;
    states.Mode = TContractStateFilter::TMode(AId);
    states.Changed();
  });
  // FForm calls OnShow to refresh the controls from the filter values. If the widget is already
  // gone, the guard turns the call into a no-op.
  states.OnShow = [guard, show] {
    if (guard) show();
  };
  // Fills the controls once at creation, so they start with the filter's current values.
  show();
  return widget;
}

// The sales partner: the tree (never edited here) and "Policen der ganzen Struktur"; a click re-runs the
// filters.
QWidget* CreatePersonWidget(TCVBCustomFilterControl& AControl, QWidget* AParent, TfrmPluginQVNWMProducts& AForm) {
  // The cast is unchecked, as in CreateStateWidget. The filter and AForm are held by reference in
  // the lambdas below.
  auto& person = static_cast<TContractPersonFilter&>(AControl);
  auto* widget = new QWidget(AParent);
  widget->setObjectName(QStringLiteral("edtVPFilter"));
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  // The viewer shows the form's own person tree rather than a copy. Selecting a person here
  // therefore also changes AForm.Tree().
  auto* tree = new TPersonStructureViewer(widget, &AForm.Tree());
  tree->setObjectName(QStringLiteral("PersonStructureViewerFilter"));
  tree->SetCanEdit(false);
  tree->setMinimumHeight(140);
  layout->addWidget(tree);
  auto* whole = new QCheckBox(AForm.Text(QStringLiteral("cbWholeStructure")), widget);
  whole->setObjectName(QStringLiteral("cbWholeStructure"));
  layout->addWidget(whole);
  auto showing = std::make_shared<bool>(false);
  QPointer<QWidget> guard(widget);
  const auto show = [&person, &AForm, whole, showing] {
    *showing = true;
    whole->setChecked(person.WholeStructure);
    // Selects only a positive ID that differs from the current selection. Zero or a negative ID
    // leaves the tree as it is, and an equal ID avoids a redundant selection.
    if (person.SelectedID > 0 && AForm.Tree().SelectedID() != person.SelectedID) AForm.Tree().SetSelectedID(person.SelectedID);
    *showing = false;
  };
  QObject::connect(whole, &QCheckBox::toggled, widget, [&person, &AForm, showing](bool AChecked) {
    if (*showing) return;
    person.WholeStructure = AChecked;
    person.Changed();
    // Unlike the state filter, this one applies immediately: the form's filters run again as soon
    // as the check box changes.
    RunShowingErrors([&AForm] { AForm.ExecuteFilters(); });
  });
  // Installed on the form's tree, not on this widget, so there is no QPointer guard. The
  // destructor clears this callback. Clicks caused by show() and clicks on the person already
  // selected are ignored.
  AForm.Tree().OnPersonClick = [&person, &AForm, showing](TCustomPersonStructureViewer*, qint64 AID) {
    if (*showing || person.SelectedID == AID) return;
    person.SelectedID = AID;
    person.Changed();
    RunShowingErrors([&AForm] { AForm.ExecuteFilters(); });
  };
  person.OnShow = [guard, show] {
    if (guard) show();
  };
  show();
  return widget;
}

// The export menu's keys in the form's language.
class TFormTranslator : public ITranslator {
public:
  explicit TFormTranslator(const TfrmPluginQVNWMProducts& AForm) : FForm(AForm) {}
  // Keys the form's text table does not know are returned unchanged, so unknown menu captions
  // still show their raw key.
  QString Translate(const QString& AKey) override { return ListFormsTexts().Contains(AKey) ? FForm.Text(AKey) : AKey; }

private:
  const TfrmPluginQVNWMProducts& FForm;
};

// Builds a booking grid over a record set owned by the form. Captions use the key "colBookings."
// plus the field name: field "amount" looks up "colBookings.amount" and falls back to the record
// set's own caption. The amount column gets a footer sum.
TQVGridView* MakeBookingGrid(QWidget* AParent, const char* AName, TQVRecordSet& ARecordSet, const QStringList& AColumns, TfrmPluginQVNWMProducts& AForm) {
  auto* grid = new TQVGridView(AParent);
  grid->setObjectName(QLatin1String(AName));
  grid->SetRecordSet(&ARecordSet);
  grid->SetColumns(AColumns);
  grid->RecordSetModel()->CaptionTranslator = [&AForm](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("colBookings.") + AField;
    return ListFormsTexts().Contains(key) ? AForm.Text(key) : ACaption;
  };
  grid->RecordSetModel()->SetFormatSettings(AForm.FormatSettings());
  grid->SetFooterSums({QStringLiteral("amount")});
  return grid;
}
}  // namespace

// The initializer list creates the main controls with this widget as parent, so Qt deletes them
// together with the widget.
TfrmPluginQVNWMProductsWidget::TfrmPluginQVNWMProductsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), qvgrpContract(new QGroupBox(this)), lblInfo(new QLabel(this)), gvtblContracts(new TQVGridView(this)),
      pnlAccounts(new QGroupBox(this)), pgcProducts(new QTabWidget(this)), lblAccountSum(new QLabel(this)), btnTools(new QToolButton(this)),
      actDoubletCheck(new QAction(this)) {
  setObjectName(QStringLiteral("frmPluginQVNWMProducts"));
  FForm.SetLanguage(PersonsFormLanguage());
  // The filter factories are set before FForm is initialized and before the filter bar widget is
  // built from FForm.FilterBar().
  FForm.Period().CreateWidget = CreatePeriodPresetWidget;
  FForm.Search().CreateWidget = CreateQuickSearchWidget;
  FForm.TypedProducts().CreateWidget = CreateBreadcrumbFilterWidget;
  // The lambdas capture this so that the factories can pass FForm to the helpers, which need the
  // form's texts and tree.
  FForm.States().CreateWidget = [this](TCVBCustomFilterControl& AControl, QWidget* AParent) { return CreateStateWidget(AControl, AParent, FForm); };
  FForm.Person().CreateWidget = [this](TCVBCustomFilterControl& AControl, QWidget* AParent) { return CreatePersonWidget(AControl, AParent, FForm); };
  RunShowingErrors([this] { FForm.InitializeUIState(); });
  // The choice callback lets the bar ask FForm for the lookup values of a field when it needs
  // them.
  FBarWidget = new TCVBRecordFilterBarWidget(FForm.FilterBar(), [this](const QString& AField) { return FForm.LookupChoices(AField); }, this);
  FBarWidget->setObjectName(QStringLiteral("CVBRecordFilterBar1"));

  // The contract list.
  qvgrpContract->setObjectName(QStringLiteral("qvgrpContract"));
  lblInfo->setObjectName(QStringLiteral("lblInfo"));
  gvtblContracts->setObjectName(QStringLiteral("gvtblContracts"));
  gvtblContracts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gvtblContracts->setSelectionBehavior(QAbstractItemView::SelectRows);
  gvtblContracts->setSelectionMode(QAbstractItemView::ExtendedSelection);
  gvtblContracts->SetRecordSet(&FForm.Products());
  TQVRecordSetModel* model = gvtblContracts->RecordSetModel();
  model->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("colContracts.") + AField;
    return ListFormsTexts().Contains(key) ? FForm.Text(key) : ACaption;
  };
  model->SetFormatSettings(FForm.FormatSettings());
  // Shows the cells that FForm reports as inside the overall period in bold.
  model->OnCellStyle = [this](TQVRecordSetModel*, int ARow, int AField, TQVCellStyle& AStyle) {
    if (FForm.IsInOverallPeriod(ARow, AField)) AStyle.Bold = true;
  };
  // Which cells are bold depends on the filter bar, so every change of the bar restyles the grid
  // without reloading it.
  connect(&FForm.FilterBar(), &TCVBRecordFilterBar::Changed, this, [model] { model->StylesChanged(); });
  // The order of these calls fixes each button's index. Other code reads buttons back with
  // UserButton(Tag...) and UserButton(0) or UserButton(4), so each tag must equal the position of
  // its button.
  gvtblContracts->AddUserButton(QString(), 0, TagListPrint);
  gvtblContracts->AddUserButton(QString(), 0, TagSpecialAgreements);
  gvtblContracts->AddUserButton(QString(), 0, TagChangeProductType);
  gvtblContracts->AddUserButton(QString(), 0, TagAssignCustomer);
  gvtblContracts->AddUserButton(QString(), 0, TagSend);
  gvtblContracts->AddUserButton(QString(), 0, TagAssignProducts);
  gvtblContracts->AddUserButton(QString(), 0, TagNewContract);
  // Names each button from ButtonKeys by position. SetLanguage uses the same keys for the
  // captions.
  for (int i = 0; i < gvtblContracts->UserButtonCount(); ++i) gvtblContracts->UserButton(i)->setObjectName(QLatin1String(ButtonKeys[i]));
  gvtblContracts->OnUserButtonClick = [this](TQVGridView*, int ATag) {
    switch (ATag) {
      // The report menus open under their own buttons: index 0 is the list print button and index
      // 4 the send button, following the add order above.
      case TagListPrint: ShowReportMenu(FForm.ListReport(), gvtblContracts->UserButton(0)); break;
      case TagSpecialAgreements: ShowSpecialAgreements(); break;
      case TagChangeProductType: ShowChangeProductType(); break;
      case TagAssignCustomer: AssignCustomer(); break;
      case TagSend: ShowReportMenu(FForm.SendReport(), gvtblContracts->UserButton(4)); break;
      case TagAssignProducts: AssignProducts(); break;
      case TagNewContract: ShowNewContract(); break;
      default: break;
    }
  };
  gvtblContracts->OnUpdateButtonsStates = [this](TQVGridView*) { UpdateStates(); };
  // A double click edits the focused contract, because the grid itself has no edit triggers.
  connect(gvtblContracts, &QAbstractItemView::doubleClicked, this, [this] { RunShowingErrors([this] { FForm.EditContract(); }); });
  // Column layouts are stored per user only when a user is logged in. Otherwise FUserSettings
  // stays null, and SaveFormData and AfterShow skip saving and restoring filters.
  if (TUserAccess* user = TUserAccess::Current()) {
    FUserSettings = std::make_unique<TLocalSettings>(HostDatabaseRef(), user->UserID());
    gvtblContracts->SetSettingsStores(FUserSettings.get(), &HostGlobalSettingsRef(), QStringLiteral("TfrmPluginQVNWMProducts.gvtblContracts"));
  }
  btnTools->setObjectName(QStringLiteral("btnTools"));
  btnTools->setPopupMode(QToolButton::InstantPopup);
  auto* tools = new QMenu(btnTools);
  actDoubletCheck->setObjectName(QStringLiteral("actDoubletCheck"));
  tools->addAction(actDoubletCheck);
  btnTools->setMenu(tools);
  connect(actDoubletCheck, &QAction::triggered, this, [this] {
    RunShowingErrors([this] {
      // Without the main data module the menu entry does nothing.
      if (dmPluginQVNWMMain) dmPluginQVNWMMain->ExecuteDoubletCheck(&FForm.Products());
    });
  });
  auto* contractLayout = new QVBoxLayout(qvgrpContract);
  auto* infoLine = new QHBoxLayout;
  infoLine->addWidget(lblInfo, 1);
  infoLine->addWidget(btnTools);
  contractLayout->addLayout(infoLine);
  contractLayout->addWidget(gvtblContracts);

  // The bookings of the focused contract.
  pnlAccounts->setObjectName(QStringLiteral("pnlAccounts"));
  cxDtFrom = MakeDateEdit(pnlAccounts, "cxDtFrom");
  cxDtTo = MakeDateEdit(pnlAccounts, "cxDtTo");
  auto* dates = new QHBoxLayout;
  auto* fromLabel = new QLabel(pnlAccounts);
  fromLabel->setObjectName(QStringLiteral("lblFrom"));
  auto* toLabel = new QLabel(pnlAccounts);
  toLabel->setObjectName(QStringLiteral("lblTo"));
  dates->addWidget(fromLabel);
  dates->addWidget(cxDtFrom);
  dates->addWidget(toLabel);
  dates->addWidget(cxDtTo);
  dates->addStretch();
  // The month buttons on a line of their own: beside the dates they would widen the form past a small screen.
  auto* dateButtons = new QHBoxLayout;
  for (const char* key : {"btnMonthBack", "btnMonthForward", "btnWholeYear"}) {
    auto* button = new QPushButton(pnlAccounts);
    button->setObjectName(QLatin1String(key));
    dateButtons->addWidget(button);
    FDateButtons << button;
  }
  dateButtons->addStretch();
  // After each step the date edits are refilled from FForm, because FForm decides the resulting
  // range.
  connect(FDateButtons[0], &QPushButton::clicked, this, [this] { RunShowingErrors([this] { FForm.StepBookingMonth(-1); }); ShowBookingDates(); });
  connect(FDateButtons[1], &QPushButton::clicked, this, [this] { RunShowingErrors([this] { FForm.StepBookingMonth(1); }); ShowBookingDates(); });
  connect(FDateButtons[2], &QPushButton::clicked, this, [this] { RunShowingErrors([this] { FForm.BookingWholeYear(); }); ShowBookingDates(); });
  // Either edit sends both dates. FInDateProbChange stops the signals caused by ShowBookingDates
  // from writing those values back.
  for (QDateEdit* edit : {cxDtFrom, cxDtTo})
    connect(edit, &QDateEdit::dateChanged, this, [this] {
      if (FInDateProbChange) return;
      RunShowingErrors([this] { FForm.SetBookingDates(DateOf(cxDtFrom), DateOf(cxDtTo)); });
    });
  pgcProducts->setObjectName(QStringLiteral("pgcProducts"));
  // The array index is the TBookingPage value. Tabs are added in the same order, and
  // currentChanged casts the tab index back to TBookingPage.
  FBookingGrids[TfrmPluginQVNWMProducts::bpPersonPayments] =
      MakeBookingGrid(pgcProducts, "gvPersonPayments", FForm.AccountRecords(), PersonBookingColumns, FForm);
  FBookingGrids[TfrmPluginQVNWMProducts::bpBruttoPayments] =
      MakeBookingGrid(pgcProducts, "gvBruttoPayments", FForm.BruttoRecords(), BruttoBookingColumns, FForm);
  TQVGridView* account = MakeBookingGrid(pgcProducts, "gvtbContractlAccount", FForm.ContractAccount(), ContractAccountColumns, FForm);
  FBookingGrids[TfrmPluginQVNWMProducts::bpContractPayments] = account;
  // The personal and gross bookings are read-only. Only the contract account grid below has a
  // navigator for editing.
  for (TQVGridView* grid : {FBookingGrids[0], FBookingGrids[1]}) grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  account->SetNavigatorVisible(true);
  account->SetNavigatorButtonVisible(TQVGridView::nbCopy, false);
  // A booking goes with its pass: deleted by the form, which asks first.
  account->SetNavigatorButtonVisible(TQVGridView::nbDelete, false);
  // A manual booking is shown with a grey background and nothing else. Any other row with
  // paymenttype 1 is shown in italics. A missing or unreadable value counts as 0.
  account->RecordSetModel()->OnCellStyle = [this](TQVRecordSetModel*, int ARow, int, TQVCellStyle& AStyle) {
    const TQVRecordSet& bookings = FForm.ContractAccount();
    if (FForm.IsManualBooking(ARow))
      AStyle.Background = ManualBookingColour;
    else if (VarToInt64Def(bookings.Value(ARow, QStringLiteral("paymenttype")), 0) == 1)
      AStyle.Italic = true;
  };
  // The tags equal the indices 0 to 2. The click handler uses the tag both to choose the action
  // and as the index of the anchor button.
  account->AddUserButton(QString(), 0, 0);
  account->AddUserButton(QString(), 0, 1);
  account->AddUserButton(QString(), 0, 2);
  account->UserButton(0)->setObjectName(QStringLiteral("btnStatement"));
  account->UserButton(1)->setObjectName(QStringLiteral("btnSingleBooking"));
  account->UserButton(2)->setObjectName(QStringLiteral("btnDeleteBooking"));
  account->OnUserButtonClick = [this, account](TQVGridView*, int ATag) {
    if (ATag == 2)
      RunShowingErrors([this] { FForm.DeleteBooking(); });
    else
      ShowReportMenu(ATag == 0 ? FForm.StatementReport() : FForm.BookingReport(), account->UserButton(ATag));
  };
  // The edit button follows the delete right, but only for a booking without a calculation pass:
  // calcpassid must be 0, negative or missing. A booking with pass 17, for example, stays
  // read-only here.
  account->OnUpdateButtonsStates = [this](TQVGridView* AGrid) {
    AGrid->UserButton(2)->setEnabled(FForm.CanDeleteBooking());
    if (QAbstractButton* edit = AGrid->NavigatorButton(TQVGridView::nbEdit))
      edit->setEnabled(FForm.CanDeleteBooking() && VarToInt64Def(FForm.ContractAccount().Value(QStringLiteral("calcpassid")), 0) <= 0);
  };
  lblAccountSum->setObjectName(QStringLiteral("lblAccountSum"));
  auto* accountPage = new QWidget(pgcProducts);
  auto* accountLayout = new QVBoxLayout(accountPage);
  accountLayout->setContentsMargins(0, 0, 0, 0);
  accountLayout->addWidget(account);
  accountLayout->addWidget(lblAccountSum);
  pgcProducts->addTab(FBookingGrids[0], QString());
  pgcProducts->addTab(FBookingGrids[1], QString());
  pgcProducts->addTab(accountPage, QString());
  // A QTabWidget reports -1 when it has no current tab. That value is not passed on as a page.
  connect(pgcProducts, &QTabWidget::currentChanged, this, [this](int AIndex) {
    if (AIndex >= 0) RunShowingErrors([this, AIndex] { FForm.SetBookingPage(TfrmPluginQVNWMProducts::TBookingPage(AIndex)); });
  });
  auto* accountsLayout = new QVBoxLayout(pnlAccounts);
  accountsLayout->addLayout(dates);
  accountsLayout->addLayout(dateButtons);
  accountsLayout->addWidget(pgcProducts);

  // FForm calls this after its data or state changes. The grids get new column lists only when the
  // lists really differ, so an unchanged state does not reset the grid layout.
  FForm.OnChanged = [this] {
    if (gvtblContracts->Columns() != FForm.ContractColumns()) gvtblContracts->SetColumns(FForm.ContractColumns());
    lblInfo->setText(FForm.RecordInfo());
    lblAccountSum->setText(FForm.AccountSumText());
    // The share columns with shares only, the finance columns in finance installations only.
    QStringList columns = ContractAccountColumns;
    // Example: shares visible but no finance mode removes shares, sharevaldate, winpercent and
    // maxfull. Finance mode without shares removes sharevaldate and shares. Both on keep the whole
    // list.
    if (!FForm.SharesVisible()) columns.removeAll(QStringLiteral("sharevaldate"));
    if (!FForm.SharesVisible() || !FForm.FinanceMode()) columns.removeAll(QStringLiteral("shares"));
    if (!FForm.FinanceMode())
      for (const char* field : {"sharevaldate", "winpercent", "maxfull"}) columns.removeAll(QLatin1String(field));
    if (FBookingGrids[2]->Columns() != columns) FBookingGrids[2]->SetColumns(columns);
    UpdateStates();
  };

  // "Export / Markierte Police(n)" while the form is current: the export definitions for the selection.
  TGlobalMenuEntry exportEntry;
  exportEntry.Identifier = QStringLiteral("GMNU_ExportContracts");
  exportEntry.Path = QStringList{QStringLiteral("Export")};
  // The entry holds its German and English captions directly from the text table, independent of
  // the form's current language.
  exportEntry.Caption = {ListFormsTexts().Text(QStringLiteral("mnuExportSelected"), QStringLiteral("de")),
                         ListFormsTexts().Text(QStringLiteral("mnuExportSelected"), QStringLiteral("en"))};
  // The export menu is built at its first use and then reused (see ExportMenu).
  exportEntry.OnClick = [this] { ExportMenu()->popup(QCursor::pos()); };
  AddGlobalMenuEntry(exportEntry);

  // The filters beside the contracts, scrolled when they need more room.
  auto* filters = new QScrollArea(this);
  filters->setObjectName(QStringLiteral("FilterArea"));
  filters->setWidgetResizable(true);
  filters->setWidget(FBarWidget);
  filters->setMinimumWidth(260);
  auto* right = new QSplitter(Qt::Vertical, this);
  right->addWidget(qvgrpContract);
  right->addWidget(pnlAccounts);
  // Of the vertical space, the contracts get three parts and the bookings two. In the horizontal
  // splitter below, the filters get one part and the contracts three.
  right->setStretchFactor(0, 3);
  right->setStretchFactor(1, 2);
  // The contracts and their bookings scroll too on a screen narrower than their button rows.
  auto* rightArea = new QScrollArea(this);
  rightArea->setObjectName(QStringLiteral("ContractArea"));
  rightArea->setWidgetResizable(true);
  rightArea->setFrameShape(QFrame::NoFrame);
  rightArea->setWidget(right);
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(filters);
  splitter->addWidget(rightArea);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 3);
  (new QVBoxLayout(this))->addWidget(splitter);
  // Sets all captions once, after every control they name exists.
  SetLanguage();
}

TfrmPluginQVNWMProductsWidget::~TfrmPluginQVNWMProductsWidget() {
  // These callbacks capture this or the filter widgets. They are cleared so that FForm, its
  // filters and its tree cannot call into a widget that is being destroyed.
  FForm.OnChanged = nullptr;
  FForm.States().OnShow = nullptr;
  FForm.Person().OnShow = nullptr;
  FForm.Tree().OnPersonClick = nullptr;
  // Detaches the grids before FForm, which owns the record sets, goes away with this object's
  // members.
  gvtblContracts->SetRecordSet(nullptr);
  for (TQVGridView* grid : FBookingGrids) grid->SetRecordSet(nullptr);
}

void TfrmPluginQVNWMProductsWidget::SetLanguage() {
  FForm.SetLanguage(PersonsFormLanguage());
  qvgrpContract->setTitle(FForm.Text(QStringLiteral("qvgrpContract")));
  pnlAccounts->setTitle(FForm.Text(QStringLiteral("pnlAccounts")));
  for (int i = 0; i < gvtblContracts->UserButtonCount(); ++i) gvtblContracts->UserButton(i)->setText(FForm.Text(QLatin1String(ButtonKeys[i])));
  gvtblContracts->UserButton(TagChangeProductType)->setToolTip(FForm.Text(QStringLiteral("hintChangeProductType")));
  for (int i = 0; i < 3; ++i) pgcProducts->setTabText(i, FForm.Text(QLatin1String(BookingTabKeys[i])));
  // If the main data module exists, its account name replaces the third tab's text from the text
  // table.
  if (dmPluginQVNWMMain) pgcProducts->setTabText(2, dmPluginQVNWMMain->ContractAccountName());
  // The date labels are found again by the object names set in the constructor. Renaming them
  // there breaks this lookup.
  findChild<QLabel*>(QStringLiteral("lblFrom"))->setText(FForm.Text(QStringLiteral("lblFrom")));
  findChild<QLabel*>(QStringLiteral("lblTo"))->setText(FForm.Text(QStringLiteral("lblTo")));
  const char* const dateKeys[] = {"btnMonthBack", "btnMonthForward", "btnWholeYear"};
  for (int i = 0; i < FDateButtons.size(); ++i) FDateButtons[i]->setText(FForm.Text(QLatin1String(dateKeys[i])));
  FBookingGrids[2]->UserButton(0)->setText(FForm.Text(QStringLiteral("btnStatement")));
  FBookingGrids[2]->UserButton(1)->setText(FForm.Text(QStringLiteral("btnSingleBooking")));
  FBookingGrids[2]->UserButton(2)->setText(FForm.Text(QStringLiteral("btnDeleteBooking")));
  // These two texts come from the data module's language table, not from the form's. Without the
  // module they are empty.
  btnTools->setText(dmPluginQVNWMMain ? dmPluginQVNWMMain->siLang.Text(QStringLiteral("IDS_MNUTOOLS")) : QString());
  actDoubletCheck->setText(dmPluginQVNWMMain ? dmPluginQVNWMMain->siLang.Text(QStringLiteral("IDS_MNUDOUBLETCHECK")) : QString());
  // Format settings depend on the language, so they are applied again before the models refresh
  // their captions.
  for (TQVGridView* grid : {gvtblContracts, FBookingGrids[0], FBookingGrids[1], FBookingGrids[2]}) {
    grid->RecordSetModel()->SetFormatSettings(FForm.FormatSettings());
    grid->RecordSetModel()->LanguageChanged();
  }
  lblInfo->setText(FForm.RecordInfo());
}

// Applies FForm's rights and mode to the controls. The FForm state it reads is only valid after
// FForm.InitializeUIState has run.
void TfrmPluginQVNWMProductsWidget::InitializeUIState() {
  RunShowingErrors([this] { FForm.InitializeUIState(); });
  pnlAccounts->setVisible(FForm.AccountsEnabled());
  for (int i = 0; i < 3; ++i) pgcProducts->setTabVisible(i, FForm.BookingPageVisible(TfrmPluginQVNWMProducts::TBookingPage(i)));
  // The current page is set after the tab visibility, so a hidden page can be replaced by the one
  // FForm chooses.
  pgcProducts->setCurrentIndex(FForm.BookingPage());
  lblAccountSum->setVisible(FForm.FinanceMode());
  TQVGridView* account = FBookingGrids[2];
  // Statement and single booking buttons are shown only in finance mode. The delete button stays
  // visible and is enabled in OnUpdateButtonsStates instead.
  account->UserButton(0)->setVisible(FForm.FinanceMode());
  account->UserButton(1)->setVisible(FForm.FinanceMode());
  gvtblContracts->UserButton(TagListPrint)->setVisible(FForm.ListReportAllowed());
  SetGlobalMenuVisible(QStringLiteral("GMNU_ExportContracts"), FForm.ExportAllowed());
  FBarWidget->ApplyLanguage();
  FBarWidget->ShowFilters();
}

void TfrmPluginQVNWMProductsWidget::AfterShow(bool AFirst) {
  RunShowingErrors([this, AFirst] {
    // Saved filters are restored only on the first show and only for a logged-in user. The bar is
    // redrawn only when RestoreFilters reports that it changed something.
    if (AFirst && FUserSettings && FForm.RestoreFilters(*FUserSettings)) FBarWidget->ShowFilters();
    FForm.AfterShow(AFirst);
  });
  // On later shows the date edits keep their values. They change only through the handlers that
  // refill them.
  if (AFirst) ShowBookingDates();
  UpdateStates();
  // Each column at least as wide as its caption.
  for (int column = 0; AFirst && column < gvtblContracts->model()->columnCount(); ++column)
    if (!gvtblContracts->isColumnHidden(column))
      gvtblContracts->setColumnWidth(column, std::max(gvtblContracts->columnWidth(column), gvtblContracts->horizontalHeader()->sectionSizeHint(column)));
}

void TfrmPluginQVNWMProductsWidget::SaveFormData() {
  // Filters are stored only when a per-user settings store exists.
  if (FUserSettings) RunShowingErrors([this] { FForm.StoreFilters(*FUserSettings); });
}

// The menu is created once and cached in FExportMenu. Later calls return the same menu.
QMenu* TfrmPluginQVNWMProductsWidget::ExportMenu() {
  if (FExportMenu) return FExportMenu;
  // The translator is a local object, used while the menu items are created.
  TFormTranslator translator(FForm);
  FExportMenu = new QMenu(this);
  FExportMenu->setObjectName(QStringLiteral("mnuExportSelected"));
  TQVXMLExportMenuHelper::CreateMXCExportMenus(
      FExportMenu, QLatin1String(TfrmPluginQVNWMProducts::ExportCollection),
      [this](TMXCExecuteMenuItem* AItem, const QString& AFileName) {
        // The clicked item's definition file and part name are passed to FForm together with the
        // chosen target file.
        RunShowingErrors([this, AItem, AFileName] { FForm.ExportSelected(AFileName, AItem->FMXCFileName, AItem->FPartName); });
      },
      XMLImportLoadTypes({xicltExport}), &translator);
  return FExportMenu;
}

// Writes FForm's booking range into the two edits with the flag raised, so the dateChanged
// handlers do not call SetBookingDates with the values they just received.
void TfrmPluginQVNWMProductsWidget::ShowBookingDates() {
  FInDateProbChange = true;
  SetDate(cxDtFrom, FForm.BookingFrom());
  SetDate(cxDtTo, FForm.BookingTo());
  FInDateProbChange = false;
}

void TfrmPluginQVNWMProductsWidget::UpdateStates() {
  // The list print button needs an open record set and a report template. Send needs at least one
  // contract. The other buttons depend on a focused contract, write access or the right to add
  // contracts.
  const bool open = FForm.Products().Active();
  const bool focused = FForm.FocusedContractID() > 0;
  const bool writable = FForm.CanWriteFocused();
  gvtblContracts->UserButton(TagListPrint)->setEnabled(open && !FForm.ListReport().TemplateSourceIdentifier.isEmpty());
  gvtblContracts->UserButton(TagSpecialAgreements)->setEnabled(focused);
  gvtblContracts->UserButton(TagChangeProductType)->setEnabled(writable);
  gvtblContracts->UserButton(TagAssignCustomer)->setEnabled(writable);
  gvtblContracts->UserButton(TagSend)->setEnabled(open && FForm.Products().RecordCount() > 0);
  gvtblContracts->UserButton(TagAssignProducts)->setEnabled(focused);
  gvtblContracts->UserButton(TagNewContract)->setEnabled(FForm.CanAddContract());
  // Also refreshes the account grid's buttons, which depend on the focused contract's bookings.
  FBookingGrids[2]->UpdateButtonsStates();
}

void TfrmPluginQVNWMProductsWidget::ShowPopup(QMenu* AMenu, int AButtonIndex) {
  // Only one popup is kept. The previous one is deleted later, unless it is the same menu shown
  // again.
  if (FPopup && FPopup != AMenu) FPopup->deleteLater();
  FPopup = AMenu;
  QAbstractButton* button = gvtblContracts->UserButton(AButtonIndex);
  AMenu->popup(button->mapToGlobal(QPoint(0, button->height())));
}

void TfrmPluginQVNWMProductsWidget::ShowReportMenu(TReportButton& AButton, QAbstractButton* AAnchor) {
  // Every report menu is new, so any previous popup is released. deleteLater lets a menu that is
  // still handling an event finish first.
  if (FPopup) FPopup->deleteLater();
  auto* menu = new TReportPopupMenu(AButton, HostDatabaseRef(), this);
  FPopup = menu;
  menu->popup(AAnchor->mapToGlobal(QPoint(0, AAnchor->height())));
}

void TfrmPluginQVNWMProductsWidget::ShowChangeProductType() {
  // The item list is shared. The handler connected to destroyed below captures it, which keeps it
  // alive until the menu widget is deleted.
  auto popup = std::make_shared<TQVPopupMenu>();
  // Without the calculations module the menu stays empty but is still shown.
  if (dmPluginNWMCalculations)
    dmPluginNWMCalculations->FillProductsPopUp(*popup, [this](TQVMenuItem* AItem) {
      // Tag and caption are copied out of the item before the call, so the call uses values rather
      // than the menu item.
      const qint64 type = AItem->Tag;
      const QString caption = AItem->Caption;
      RunShowingErrors([this, type, caption] { FForm.ChangeProductType(type, caption); });
    });
  auto* menu = new TQVPopupMenuWidget(*popup, this);
  menu->setObjectName(QStringLiteral("mnuChangeProductType"));
  connect(menu, &QObject::destroyed, menu, [popup] {});  // the items live as long as the menu
  ShowPopup(menu, TagChangeProductType);
}

void TfrmPluginQVNWMProductsWidget::ShowNewContract() {
  auto popup = std::make_shared<TQVPopupMenu>();
  if (dmPluginNWMCalculations)
    dmPluginNWMCalculations->FillProductsPopUp(*popup, [this](TQVMenuItem* AItem) {
      const qint64 type = AItem->Tag;
      RunShowingErrors([this, type] { FForm.AddContract(type); });
    });
  auto* menu = new TQVPopupMenuWidget(*popup, this);
  menu->setObjectName(QStringLiteral("mnuNewContract"));
  connect(menu, &QObject::destroyed, menu, [popup] {});  // the items live as long as the menu
  ShowPopup(menu, TagNewContract);
}

void TfrmPluginQVNWMProductsWidget::ShowSpecialAgreements() {
  auto* menu = new QMenu(this);
  menu->setObjectName(QStringLiteral("mnuSpecialAgreements"));
  const QStringList modules = FForm.SpecialAgreementModules();
  // The action index equals the position in the module list, and FForm receives that position.
  for (int i = 0; i < modules.size(); ++i)
    connect(menu->addAction(modules[i]), &QAction::triggered, this, [this, i] { RunShowingErrors([this, i] { FForm.ShowSpecialAgreements(i); }); });
  // With no modules the menu shows a single disabled entry instead of opening empty.
  if (modules.isEmpty()) menu->addAction(FForm.Text(QStringLiteral("IDS_NOSPAV")))->setEnabled(false);
  ShowPopup(menu, TagSpecialAgreements);
}

void TfrmPluginQVNWMProductsWidget::AssignCustomer() {
  RunShowingErrors([this] { FForm.SelectCustomer(); });
}

void TfrmPluginQVNWMProductsWidget::AssignProducts() {
  // Needs a focused contract and the persons plugin. Otherwise the click does nothing.
  if (FForm.FocusedContractID() <= 0 || !PersonsPlugin()) return;
  RunShowingErrors([this] {
    const int result = ExecutePersonsDialog<TfrmCVBCustomMultiDetailRecordEditorWidget>(
        *PersonsPlugin(), QStringLiteral("TfrmCVBCustomMultiDetailRecordEditor"), [this](TfrmCVBCustomMultiDetailRecordEditorWidget& ADialog) {
          TfrmCVBCustomMultiDetailRecordEditor& editor = ADialog.Editor();
          editor.Caption = FForm.Text(QStringLiteral("IDS_MPUCAP"));
          // The editor links the focused contract (contractid) to product types
          // (contracttypedproductid) through the nwm_contracttypedproducts table. itemcolor gives
          // each item's color.
          editor.LookupLinkSchema = QStringLiteral("nwm_contracttypedproducts");
          editor.LookupDataLinkFieldName = QStringLiteral("contractid");
          editor.LookupLinkFieldName = QStringLiteral("contracttypedproductid");
          editor.LookupItemColorFieldName = QStringLiteral("itemcolor");
          // The products as they are now.
          TQVRecordSet* products = dmPluginQVNWMMain ? dmPluginQVNWMMain->qvrsContractTypedProductTypes.get() : nullptr;
          // Opens the product types on first use and refreshes them otherwise, so the dialog lists
          // the current types.
          if (products) products->Active() ? products->Refresh() : products->Open();
          editor.LookupData = products;
          editor.LookupSchemaName = QStringLiteral("nwm_contracttypedproducttypes");
          editor.RecordSet = &FForm.Products();
          ADialog.InitializeUIState();
        });
    // Only a confirmed dialog reloads the contracts to show the new assignments.
    if (result == TfrmCVBCustomMultiDetailRecordEditor::mrOK) FForm.Products().Refresh();
  });
}

// Registers the widget under the form name "TfrmPluginQVNWMProducts". The factory creates a new
// widget for the given plugin and parent each time it is called.
const TPluginFormClass TfrmPluginQVNWMProductsWidget::ClassRef{"TfrmPluginQVNWMProducts", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginQVNWMProductsWidget(APlugin, AParent);
}};
