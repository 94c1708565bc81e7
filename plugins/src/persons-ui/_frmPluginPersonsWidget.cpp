/*
 * Builds the persons screen, registered as "TfrmPluginPersons". The left pane holds the
 * sales-partner tree, the dealers and the company tab. The right pane holds the chosen person's
 * name and detail tabs: settings, accounts, payouts, products and downline. Each widget is bound
 * to a record set or to state of the TfrmPluginPersons held in FForm, and user actions are passed
 * to FForm, mostly through RunShowingErrors. FForm reports its changes through OnChanged, which
 * runs Update to refresh labels and captions. It asks before leaving a person through OnAskSave,
 * and the tree shares that question. Every visible text comes from an FForm.Text key and is set
 * again in SetLanguage, which also rebuilds the language-bound menu and captions.
 */
#include "plugins/src/persons-ui/_frmPluginPersonsWidget.h"
#include "host/modules/AdrivoPlugin.h"

#include "plugins/src/persons-ui/_PersonStructureViewerWidget.h"
#include "plugins/src/persons-ui/_PersonsFormTexts.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"
#include "plugins/src/persons-ui/_frmCVBPayOutRecordDialogWidget.h"
#include "plugins/src/persons-ui/_frmPluginPersonAddManualPayOutDialogWidget.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Variant.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/ReportPopupMenu.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/UiTexts.h"

#include <QAbstractButton>
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHeaderView>
#include <QScrollArea>
#include <QTableView>
#include <QToolButton>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include "plugins/src/persons-ui/_NewPartnerDialog.h"
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// Tags passed to AddUserButton and compared in the grids' OnUserButtonClick handlers to tell the
// user buttons apart; the payouts' delete button gets no tag and the payouts handler does not
// react to it.
constexpr int TagAddPayOut = 1;
constexpr int TagPayOut = 2;
constexpr int TagOpenContract = 3;
}  // namespace

TfrmPluginPersonsWidget::TfrmPluginPersonsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), edtSearchVP(new QLineEdit(this)), FTree(new TPersonStructureViewer(this, &FForm.Tree())),
      lblCount(new QLabel(this)), btnPrint(new QPushButton(this)), FTreeMenu(new QMenu(this)), lblName(new QLabel(this)),
      PageControl(new QTabWidget(this)), tbsPayOuts(new QWidget(this)), gvPayOutRecords(new TQVGridView(tbsPayOuts)),
      pmnuPayOut(new QMenu(this)), PageControlPersons(nullptr), tbsVPs(nullptr), tbsHandler(nullptr), tbsFirma(nullptr),
      pnlFirma(nullptr), gvDealers(nullptr), tbsAddressDet(new QWidget(this)), tbsAccount(new QWidget(this)),
      tbsProducts(new QWidget(this)), tbsStruct(new QWidget(this)) {
  setObjectName(QStringLiteral("frmPluginPersons"));
  // The form's language is set before its UI state is initialized; the widget texts themselves are
  // only filled by the SetLanguage call at the end of the constructor.
  FForm.SetLanguage(PersonsFormLanguage());
  edtSearchVP->setObjectName(QStringLiteral("edtSearchVP"));
  edtSearchVP->setClearButtonEnabled(true);
  lblCount->setObjectName(QStringLiteral("lblCount"));
  btnPrint->setObjectName(QStringLiteral("btnPrint"));
  lblName->setObjectName(QStringLiteral("lblName"));
  QFont bold = lblName->font();
  bold.setBold(true);
  // The name label is bold at 1.3 times the default size, e.g. 9 pt becomes 11.7 pt.
  bold.setPointSizeF(bold.pointSizeF() * 1.3);
  lblName->setFont(bold);
  PageControl->setObjectName(QStringLiteral("PageControl"));
  tbsPayOuts->setObjectName(QStringLiteral("tbsPayOuts"));
  tbsAddressDet->setObjectName(QStringLiteral("tbsAddressDet"));
  tbsAccount->setObjectName(QStringLiteral("tbsAccount"));
  tbsProducts->setObjectName(QStringLiteral("tbsProducts"));
  tbsStruct->setObjectName(QStringLiteral("tbsStruct"));
  gvPayOutRecords->setObjectName(QStringLiteral("gvPayOutRecords"));
  pmnuPayOut->setObjectName(QStringLiteral("pmnuPayOut"));
  FForm.InitializeUIState();

  // Left: the tree, the dealers, the company.
  auto* persons = new QGroupBox(this);
  persons->setObjectName(QStringLiteral("grpPersons"));
  PageControlPersons = new QTabWidget(persons);
  PageControlPersons->setObjectName(QStringLiteral("PageControlPersons"));
  tbsVPs = new QWidget(PageControlPersons);
  tbsVPs->setObjectName(QStringLiteral("tbsVPs"));
  auto* treeLayout = new QVBoxLayout(tbsVPs);
  treeLayout->addWidget(edtSearchVP);
  treeLayout->addWidget(FTree, 1);
  auto* treeFooter = new QHBoxLayout;
  btnNewPartner = new QPushButton(this);
  btnNewPartner->setObjectName(QStringLiteral("btnNewPartner"));
  // The new-partner button is usable only when the tree allows editing; SetLanguage then gives the
  // disabled button the refusal text as its tooltip.
  btnNewPartner->setEnabled(FForm.Tree().CanEdit());
  treeFooter->addWidget(lblCount, 1);
  treeFooter->addWidget(btnNewPartner);
  treeFooter->addWidget(btnPrint);
  treeLayout->addLayout(treeFooter);
  PageControlPersons->addTab(tbsVPs, QString());
  tbsHandler = new QWidget(PageControlPersons);
  tbsHandler->setObjectName(QStringLiteral("tbsHandler"));
  gvDealers = MakeGrid(tbsHandler, FForm.Dealers(), "gvDealers", {QStringLiteral("companyname"), QStringLiteral("name"), QStringLiteral("firstname"), QStringLiteral("city")});
  gvDealers->setEditTriggers(QAbstractItemView::NoEditTriggers);
  (new QVBoxLayout(tbsHandler))->addWidget(gvDealers);
  // Dealers and company tabs are added only when FForm allows them; a hidden one stays an
  // unattached child, indexOf returns -1 for it and SetLanguage's setTabText does nothing there.
  if (FForm.DealersVisible())
    PageControlPersons->addTab(tbsHandler, QString());
  else
    tbsHandler->hide();
  tbsFirma = new QWidget(PageControlPersons);
  tbsFirma->setObjectName(QStringLiteral("tbsFirma"));
  pnlFirma = new QLabel(tbsFirma);
  pnlFirma->setObjectName(QStringLiteral("pnlFirma"));
  pnlFirma->setAlignment(Qt::AlignCenter);
  pnlFirma->setWordWrap(true);
  // An administrator names the installation's company here.
  btnChooseCompany = new QPushButton(tbsFirma);
  btnChooseCompany->setObjectName(QStringLiteral("btnChooseCompany"));
  // Whether a company may be chosen is decided once here by the static MayChooseCompany;
  // SetLanguage shows FForm's refusal text as the button's tooltip.
  btnChooseCompany->setEnabled(TfrmPluginPersons::MayChooseCompany());
  {
    auto* company = new QVBoxLayout(tbsFirma);
    company->addWidget(pnlFirma, 1);
    company->addWidget(btnChooseCompany, 0, Qt::AlignHCenter);
  }
  connect(btnChooseCompany, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { ChooseCompany(); }); });
  if (FForm.CompanyVisible())
    PageControlPersons->addTab(tbsFirma, QString());
  else
    tbsFirma->hide();
  (new QVBoxLayout(persons))->addWidget(PageControlPersons);
  // Connected after the tabs are added, so adding the first tab does not call SetPersonsPage
  // during construction; a page other than company or dealers maps to ppSellingPartners.
  connect(PageControlPersons, &QTabWidget::currentChanged, this, [this] {
    QWidget* page = PageControlPersons->currentWidget();
    // Showing another person asks about the shown one's changes first.
    RunShowingErrors([this, page] {
      FForm.SetPersonsPage(page == tbsFirma ? TfrmPluginPersons::ppCompany
                                            : page == tbsHandler ? TfrmPluginPersons::ppDealers : TfrmPluginPersons::ppSellingPartners);
    });
    ShowDetailTabs();
  });

  QAction* expand = FTreeMenu->addAction(QString());
  expand->setObjectName(QStringLiteral("mnuExpandAll"));
  QAction* collapse = FTreeMenu->addAction(QString());
  collapse->setObjectName(QStringLiteral("mnuCollapseAll"));
  FTreeMenu->addSeparator();
  QAction* remove = FTreeMenu->addAction(QString());
  remove->setObjectName(QStringLiteral("mnuRemoveFromStruct"));
  FTree->setContextMenuPolicy(Qt::CustomContextMenu);
  // The removal entry is enabled afresh on each request; a tree view reports the position in
  // viewport coordinates, hence the mapping through its viewport.
  connect(FTree, &QWidget::customContextMenuRequested, this, [this, remove](const QPoint& APos) {
    remove->setEnabled(FForm.CanRemoveFromStruct());
    FTreeMenu->popup(FTree->viewport()->mapToGlobal(APos));
  });
  connect(expand, &QAction::triggered, FTree, &QTreeView::expandAll);
  connect(collapse, &QAction::triggered, FTree, &QTreeView::collapseAll);
  connect(remove, &QAction::triggered, this, [this] { RunShowingErrors([this] { FForm.RemoveFromStruct(); }); });
  // Every keystroke filters the tree again, including clearing through the clear button.
  connect(edtSearchVP, &QLineEdit::textChanged, this, [this](const QString& AText) { FForm.Tree().SetFilter(AText); });
  connect(btnPrint, &QPushButton::clicked, this, [this] { Print(); });
  connect(btnNewPartner, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { NewPartner(); }); });

  // Right: the person on its tabs.
  BuildSettingsTab();
  BuildAccountsTab();
  auto* payoutsLayout = new QVBoxLayout(tbsPayOuts);
  payoutsLayout->addWidget(gvPayOutRecords);
  gvPayOutRecords->SetRecordSet(&FForm.PayOutRecords());
  gvPayOutRecords->SetColumns({QStringLiteral("valdate"), QStringLiteral("amount"), QStringLiteral("currencyid"), QStringLiteral("payrecordtypeid"),
                               QStringLiteral("descr"), QStringLiteral("payedoutdate"), QStringLiteral("intdescr"), QStringLiteral("calcpassid")});
  // Of the columns shown, only the description, paid-out date and internal description can be
  // edited in the grid.
  gvPayOutRecords->RecordSetModel()->EditFields = {QStringLiteral("descr"), QStringLiteral("payedoutdate"), QStringLiteral("intdescr")};
  // Column captions come from the key "col." plus the field name, e.g. "col.amount" for amount,
  // when PersonsFormTexts has it; otherwise the record set's own caption stays.
  gvPayOutRecords->RecordSetModel()->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("col.") + AField;
    return PersonsFormTexts().Contains(key) ? FForm.Text(key) : ACaption;
  };
  // A run's payout names its run by the month ("Juni 2024"), and the value date is a day: shown without
  // the end-of-day time a run stores.
  gvPayOutRecords->RecordSetModel()->OnCellStyle = [this](TQVRecordSetModel* ASender, int ARow, int AField, TQVCellStyle& AStyle) {
    const TQVCustomRecordSet* rows = ASender->RecordSet();
    // A missing record set or a cell outside its fields or rows keeps the default text.
    if (!rows || AField < 0 || AField >= rows->FieldCount() || ARow >= rows->RecordCount()) return;
    const QString field = rows->FieldName(AField);
    if (field == u"valdate") {
      const TDateTime date = VarToDateTimeDef(rows->Value(ARow, field));
      // A date not above MinDateTime keeps the default text; otherwise only the date part is
      // shown, in the model's format settings.
      if (date > MinDateTime) AStyle.Text = DateToStr(date, ASender->FormatSettings());
    } else if (field == u"calcpassid") {
      const QVariant pass = rows->Value(ARow, field);
      // A payout without a pass id keeps the default text.
      if (!pass.isNull()) AStyle.Text = PassMonthText(pass.toLongLong());
    }
  };
  // The three user buttons get indices 0, 1 and 2 in this order; OnUpdateButtonsStates and
  // SetLanguage address them by these indices.
  gvPayOutRecords->AddUserButton(FForm.Text(QStringLiteral("btnAddPayOut")), 0, TagAddPayOut);
  gvPayOutRecords->AddUserButton(FForm.Text(QStringLiteral("btnDelete")), 4);
  gvPayOutRecords->AddUserButton(FForm.Text(QStringLiteral("btnPayOut")), 0, TagPayOut);
  // Creating, deleting a payout and setting its paid-out date take the payouts' write right: without it the
  // buttons are disabled before anybody fills the dialog.
  gvPayOutRecords->OnUpdateButtonsStates = [this](TQVGridView* AGrid) {
    const TQVCustomRecordSet* rs = AGrid->RecordSet();
    // Writable needs an active record set that is not read-only and whose records the user may
    // write.
    const bool writable = rs && rs->Active() && !rs->ReadOnly() && rs->IsRecordUserWriteable(-1);
    AGrid->UserButton(0)->setEnabled(writable);
    // "Löschen" stays usable on a payout a calculation run made: pressing it says why it is not deleted.
    AGrid->UserButton(1)->setEnabled(writable && rs->RecNo() >= 0 && rs->RecNo() < rs->RecordCount());
    // Setting the paid-out date needs at least one payout row.
    AGrid->UserButton(2)->setEnabled(writable && rs->RecordCount() > 0);
  };
  gvPayOutRecords->OnUserButtonClick = [this](TQVGridView*, int ATag) {
    if (ATag == TagAddPayOut) AddPayOut();
    if (ATag == TagPayOut) {
      // The pop-up is filled on first use only; SetLanguage clears it, so the next click rebuilds
      // it with the current language's text.
      if (pmnuPayOut->isEmpty()) {
        QAction* item = pmnuPayOut->addAction(FForm.Text(QStringLiteral("IDS_SETPAYEDOUTDATE")));
        item->setObjectName(QStringLiteral("IDS_SETPAYEDOUTDATE"));
        connect(item, &QAction::triggered, this, [this] { SetPayedOutDate(); });
      }
      QAbstractButton* button = gvPayOutRecords->UserButton(2);
      // Opens at the button's lower left corner, just under it.
      pmnuPayOut->popup(button->mapToGlobal(QPoint(0, button->height())));
    }
  };
  BuildProductsTab();
  BuildDownlineTab();
  // This order makes the settings tab index 0, the tab ShowDetailTabs falls back to.
  PageControl->addTab(tbsAddressDet, QString());
  PageControl->addTab(tbsAccount, QString());
  PageControl->addTab(tbsPayOuts, QString());
  PageControl->addTab(tbsProducts, QString());
  PageControl->addTab(tbsStruct, QString());
  connect(PageControl, &QTabWidget::currentChanged, this, [this] {
    QWidget* page = PageControl->currentWidget();
    // Any page not matched here, i.e. the settings tab, maps to dpSettings; like the persons tabs,
    // this is connected only after the tabs exist.
    const TfrmPluginPersons::TDetailPage detail = page == tbsAccount     ? TfrmPluginPersons::dpAccounts
                                                  : page == tbsPayOuts   ? TfrmPluginPersons::dpPayOuts
                                                  : page == tbsProducts  ? TfrmPluginPersons::dpProducts
                                                  : page == tbsStruct    ? TfrmPluginPersons::dpDownline
                                                                         : TfrmPluginPersons::dpSettings;
    RunShowingErrors([this, detail] { FForm.SetDetailPage(detail); });
  });
  ShowDetailTabs();

  auto* right = new QWidget(this);
  auto* rightLayout = new QVBoxLayout(right);
  rightLayout->addWidget(lblName);
  rightLayout->addWidget(PageControl, 1);
  lblHiddenTabs = new QLabel(right);
  lblHiddenTabs->setObjectName(QStringLiteral("lblHiddenTabs"));
  lblHiddenTabs->setWordWrap(true);
  rightLayout->addWidget(lblHiddenTabs);
  // Called again now that lblHiddenTabs exists, so its text and visibility are set; the earlier
  // call only set the tabs.
  ShowDetailTabs();

  auto* splitter = new QSplitter(this);
  splitter->addWidget(persons);
  splitter->addWidget(right);
  // Only the right pane gets a stretch factor, so extra width goes to the person's details.
  splitter->setStretchFactor(1, 2);
  (new QVBoxLayout(this))->addWidget(splitter);

  // An entry in the host's global export menu; its caption carries both the German and the English
  // text, read directly rather than through FForm's current language.
  TGlobalMenuEntry exportEntry;
  exportEntry.Identifier = QStringLiteral("GMNU_Export");
  exportEntry.Path = QStringList{QStringLiteral("Export")};
  exportEntry.Caption = {PersonsFormTexts().Text(QStringLiteral("mnuExportStatement"), QStringLiteral("de")),
                         PersonsFormTexts().Text(QStringLiteral("mnuExportStatement"), QStringLiteral("en"))};
  exportEntry.OnClick = [this] { ExportStatementQVXML(); };
  AddGlobalMenuEntry(exportEntry);

  // Each change FForm reports refreshes the labels and settings captions through Update.
  FForm.OnChanged = [this] { Update(); };
  // Another person, page or tab shows only once the shown person's changes were asked about.
  FForm.OnAskSave = [this] { return AskSaveChanges(UiText(QStringLiteral("AskSaveAction"))); };
  // The tree asks the same question before it changes the person shown.
  FTree->OnMayChangePerson = FForm.OnAskSave;
  FTree->SetCanEdit(FForm.Tree().CanEdit());
  // Fills the texts the build above left empty, and ends with Update.
  SetLanguage();
}

// Each grid made here translates its captions like the payouts grid: "col.<field>" from
// PersonsFormTexts, else the record set's own caption.
TQVGridView* TfrmPluginPersonsWidget::MakeGrid(QWidget* AParent, TQVRecordSet& ARecordSet, const char* AName, const QStringList& AColumns) {
  auto* grid = new TQVGridView(AParent);
  grid->setObjectName(QLatin1String(AName));
  grid->SetRecordSet(&ARecordSet);
  grid->SetColumns(AColumns);
  grid->RecordSetModel()->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("col.") + AField;
    return PersonsFormTexts().Contains(key) ? FForm.Text(key) : ACaption;
  };
  return grid;
}

// A report button: its pop-up lists the templates of the button's source.
QToolButton* TfrmPluginPersonsWidget::MakeReportButton(QWidget* AParent, TReportButton& AButton, const char* AName) {
  auto* button = new QToolButton(AParent);
  button->setObjectName(QLatin1String(AName));
  // InstantPopup opens the menu on any click; the button itself has no action.
  button->setPopupMode(QToolButton::InstantPopup);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  auto* popup = new TReportPopupMenu(AButton, HostDatabaseRef(), button);
  popup->setObjectName(QLatin1String(AName) + QStringLiteral("Menu"));
  // The templates are read again each time the menu is about to open, so the list reflects the
  // current templates.
  connect(popup, &QMenu::aboutToShow, popup, [popup] { popup->Fill(); });
  button->setMenu(popup);
  // Without a reporting plugin the button stays disabled.
  button->setEnabled(AButton.ReportingPlugin != nullptr);
  return button;
}

void TfrmPluginPersonsWidget::BuildSettingsTab() {
  auto* scroll = new QScrollArea(tbsAddressDet);
  // The whole settings tab scrolls; widgetResizable lets the content take the area's full width.
  scroll->setWidgetResizable(true);
  auto* content = new QWidget(scroll);
  auto* layout = new QVBoxLayout(content);
  auto* settings = new QGroupBox(content);
  settings->setObjectName(QStringLiteral("grpSettings"));
  cxedtVwrSellPartnerSettings = new TQVDetailViewer(settings);
  cxedtVwrSellPartnerSettings->setObjectName(QStringLiteral("cxedtVwrSellPartnerSettings"));
  cxedtVwrSellPartnerSettings->IgnoreReadOnlyMarks = true;
  cxedtVwrSellPartnerSettings->SetRecordSet(&FForm.Settings());
  auto* settingsLayout = new QVBoxLayout(settings);
  settingsLayout->addWidget(cxedtVwrSellPartnerSettings);
  // A change another clerk's change refused is dropped here, and the stored settings read again.
  auto* discard = new QPushButton(settings);
  discard->setObjectName(QStringLiteral("btnDiscardSettings"));
  connect(discard, &QPushButton::clicked, this, [this] { RunShowingErrors([this] { FForm.DiscardSettings(); }); });
  auto* discardRow = new QHBoxLayout;
  discardRow->addStretch();
  discardRow->addWidget(discard);
  settingsLayout->addLayout(discardRow);
  layout->addWidget(settings);

  grpProvision = new QGroupBox(content);
  grpProvision->setObjectName(QStringLiteral("grpProvision"));
  auto* provision = new QVBoxLayout(grpProvision);
  gvProvisionSettings = new QTableView(grpProvision);
  gvProvisionSettings->setObjectName(QStringLiteral("gvProvisionSettings"));
  // The model is parented to the view and is deleted together with it.
  gvProvisionSettings->setModel(new TQVDataSourceModel(&FForm.CarreerPlanSettings(), gvProvisionSettings));
  gvProvisionSettings->horizontalHeader()->setStretchLastSection(true);
  // The first column fits its contents and the last fills the remaining width.
  gvProvisionSettings->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  gvProvisionSettings->verticalHeader()->hide();
  provision->addWidget(gvProvisionSettings);
  gvLevelHistory = MakeGrid(grpProvision, FForm.LevelHistory(), "gvLevelHistory",
                            {QStringLiteral("reachdate"), QStringLiteral("modulident"), QStringLiteral("level"), QStringLiteral("percentev"), QStringLiteral("percentuv")});
  gvLevelHistory->setEditTriggers(QAbstractItemView::NoEditTriggers);
  provision->addWidget(gvLevelHistory);
  layout->addWidget(grpProvision);

  grpCalcParams = new QGroupBox(content);
  grpCalcParams->setObjectName(QStringLiteral("grpCalcParams"));
  gvCalcParams = new QTableView(grpCalcParams);
  gvCalcParams->setObjectName(QStringLiteral("gvCalcParams"));
  gvCalcParams->setModel(new TQVDataSourceModel(&FForm.PersonCalcParameters(), gvCalcParams));
  gvCalcParams->horizontalHeader()->setStretchLastSection(true);
  gvCalcParams->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  gvCalcParams->verticalHeader()->hide();
  (new QVBoxLayout(grpCalcParams))->addWidget(gvCalcParams);
  // The calculation parameters group is shown or hidden only here, when the tab is built.
  grpCalcParams->setVisible(FForm.CalcParamsVisible());
  layout->addWidget(grpCalcParams);

  auto* participations = new QGroupBox(content);
  participations->setObjectName(QStringLiteral("grpProvParticipiants"));
  gvProvParticipiants = MakeGrid(participations, FForm.ProvParticipiants(), "gvProvParticipiants",
                                 {QStringLiteral("participiantaddressid"), QStringLiteral("producttypeid"), QStringLiteral("structbookingmode"),
                                  QStringLiteral("amountmode"), QStringLiteral("amount"), QStringLiteral("descr")});
  // Two user buttons without text; SetLanguage names them by index as add and delete.
  gvProvParticipiants->AddUserButton(QString(), 3);
  gvProvParticipiants->AddUserButton(QString(), 4);
  (new QVBoxLayout(participations))->addWidget(gvProvParticipiants);
  layout->addWidget(participations);
  layout->addStretch(1);
  scroll->setWidget(content);
  (new QVBoxLayout(tbsAddressDet))->addWidget(scroll);
}

// Above the grid sit the date range, the account-type filter and the report button; below it the
// sum label, which Update fills.
void TfrmPluginPersonsWidget::BuildAccountsTab() {
  auto* layout = new QVBoxLayout(tbsAccount);
  auto* filter = new QHBoxLayout;
  auto* from = new QLabel(tbsAccount);
  from->setObjectName(QStringLiteral("lblFrom"));
  cxDtFrom = MakeDateEdit(tbsAccount, "cxDtFrom");
  auto* to = new QLabel(tbsAccount);
  to->setObjectName(QStringLiteral("lblTo"));
  cxDtTo = MakeDateEdit(tbsAccount, "cxDtTo");
  auto* type = new QLabel(tbsAccount);
  type->setObjectName(QStringLiteral("lblAccountTypeFilter"));
  edtAccountTypeFilter = new QComboBox(tbsAccount);
  edtAccountTypeFilter->setObjectName(QStringLiteral("edtAccountTypeFilter"));
  // The account-type filter starts with no value chosen.
  FillLookupCombo(edtAccountTypeFilter, QStringLiteral("nwm_accounttypes"), QVariant());
  for (QWidget* w : std::initializer_list<QWidget*>{from, cxDtFrom, to, cxDtTo, type, edtAccountTypeFilter}) filter->addWidget(w);
  filter->addStretch(1);
  filter->addWidget(MakeReportButton(tbsAccount, FForm.AccountReport(), "btnRepAccount"));
  layout->addLayout(filter);
  gvtblAccount = MakeGrid(tbsAccount, FForm.AccountRecords(), "gvtblAccount",
                          {QStringLiteral("valdate"), QStringLiteral("accounttypeid"), QStringLiteral("payrecordtypeid"), QStringLiteral("descr"),
                           QStringLiteral("amount"), QStringLiteral("dvol"), QStringLiteral("evdvol"), QStringLiteral("uvdvol"), QStringLiteral("calcpassid")});
  gvtblAccount->SetNavigatorVisible(true);
  // The navigator is shown without its Post and Cancel buttons.
  for (int button : {TQVGridView::nbPost, TQVGridView::nbCancel}) gvtblAccount->SetNavigatorButtonVisible(button, false);
  gvtblAccount->AddUserButton(QString(), 0, TagOpenContract);
  gvtblAccount->OnUserButtonClick = [this](TQVGridView* AGrid, int ATag) {
    // Nothing happens without the calculations module or a record set, or when the current booking
    // has no contract, i.e. a negative id.
    if (ATag != TagOpenContract || !dmPluginNWMCalculations || !AGrid->RecordSet()) return;
    qint64 contract = FForm.BookingContractID(AGrid->RecordSet()->RecNo());
    if (contract < 0) return;
    RunShowingErrors([&contract] { dmPluginNWMCalculations->DoAddEditContract(5, contract, -1, -1, -1, -1, {}, 2); });
  };
  gvtblAccount->OnUpdateButtonsStates = [this](TQVGridView* AGrid) {
    if (!AGrid->RecordSet()) return;
    // Delete, edit and copy are switched off for bookings that are not manual; for manual ones
    // this handler leaves the navigator's own state untouched.
    const bool manual = FForm.IsManualBooking(AGrid->RecordSet()->RecNo());
    for (int button : {TQVGridView::nbDelete, TQVGridView::nbEdit, TQVGridView::nbCopy})
      if (QAbstractButton* b = AGrid->NavigatorButton(button); b && !manual) b->setEnabled(false);
  };
  layout->addWidget(gvtblAccount, 1);
  lblAccountSum = new QLabel(tbsAccount);
  lblAccountSum->setObjectName(QStringLiteral("lblAccountSum"));
  layout->addWidget(lblAccountSum);
  // A change to either date or to the type filter applies the account filter at once.
  const auto changed = [this] { ApplyAccountFilter(); };
  connect(cxDtFrom, &QDateEdit::dateChanged, this, changed);
  connect(cxDtTo, &QDateEdit::dateChanged, this, changed);
  connect(edtAccountTypeFilter, &QComboBox::currentIndexChanged, this, changed);
}

void TfrmPluginPersonsWidget::ApplyAccountFilter() {
  // Returns while the date edit does not exist yet and while AfterShow sets the initial dates, so
  // those changes do not filter one by one; AfterShow applies the filter itself afterwards.
  if (!cxDtFrom || FSettingDates) return;
  // With no account type chosen, -1 is passed as the type.
  RunShowingErrors([this] { FForm.SetAccountFilter(DateOf(cxDtFrom), DateOf(cxDtTo), VarToInt64Def(LookupComboValue(edtAccountTypeFilter), -1)); });
}

void TfrmPluginPersonsWidget::BuildProductsTab() {
  auto* layout = new QHBoxLayout(tbsProducts);
  gvProductTypes = MakeGrid(tbsProducts, FForm.ProductTypes(), "gvProductTypes", {QStringLiteral("descr")});
  gvProductTypes->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The single description column is captioned as the product type, whatever field it shows.
  gvProductTypes->RecordSetModel()->CaptionTranslator = [this](const QString&, const QString&, const QString&) {
    return FForm.Text(QStringLiteral("col.producttypeid"));
  };
  // Product types and products share the width 1 to 3.
  layout->addWidget(gvProductTypes, 1);
  grpProducts = new QGroupBox(tbsProducts);
  grpProducts->setObjectName(QStringLiteral("grpProducts"));
  gvProducts = MakeGrid(grpProducts, FForm.Products(), "gvProducts",
                        {QStringLiteral("pnumber"), QStringLiteral("customerid"), QStringLiteral("startdate"), QStringLiteral("stopdate")});
  gvProducts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  (new QVBoxLayout(grpProducts))->addWidget(gvProducts);
  layout->addWidget(grpProducts, 3);
}

void TfrmPluginPersonsWidget::BuildDownlineTab() {
  auto* layout = new QVBoxLayout(tbsStruct);
  cbShowSelfInFlat = new QCheckBox(tbsStruct);
  cbShowSelfInFlat->setObjectName(QStringLiteral("cbShowSelfInFlat"));
  auto* bar = new QHBoxLayout;
  bar->addWidget(cbShowSelfInFlat);
  bar->addStretch(1);
  auto* balance = new QLabel(tbsStruct);
  balance->setObjectName(QStringLiteral("lblDownlineFrom"));
  bar->addWidget(balance);
  cxDtDownlineFrom = MakeDateEdit(tbsStruct, "cxDtDownlineFrom");
  bar->addWidget(cxDtDownlineFrom);
  bar->addWidget(MakeReportButton(tbsStruct, FForm.DownlineReport(), "btnRepDownline"));
  layout->addLayout(bar);
  // Unlike the account dates this is not held back by FSettingDates, so the first downline date
  // that AfterShow sets reaches SetDownlineDate as well.
  connect(cxDtDownlineFrom, &QDateEdit::dateChanged, this, [this] { FForm.SetDownlineDate(DateOf(cxDtDownlineFrom)); });
  gvDownline = MakeGrid(tbsStruct, FForm.Downline(), "gvDownline",
                        {QStringLiteral("adrivo_addresses_det.surname"), QStringLiteral("adrivo_addresses_det.name"),
                         QStringLiteral("adrivo_addresses_det.companyname")});
  gvDownline->setEditTriggers(QAbstractItemView::NoEditTriggers);
  layout->addWidget(gvDownline, 1);
  connect(cbShowSelfInFlat, &QCheckBox::toggled, this, [this](bool AOn) { RunShowingErrors([this, AOn] { FForm.SetIncludeSelfInDownline(AOn); }); });
  connect(gvDownline, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) {
    // The row of the view as clicked is passed to FForm as the downline row.
    RunShowingErrors([this, AIndex] { FForm.SelectDownlinePerson(AIndex.row()); });
  });
}

// The tabs the rights and the person's kind allow; a hidden current tab gives way to the next.
void TfrmPluginPersonsWidget::ShowDetailTabs() {
  // The settings tab is always visible; the other tabs follow FForm's visibility rules for the
  // person shown.
  const QList<QPair<QWidget*, bool>> tabs = {{tbsAddressDet, true},
                                             {tbsAccount, FForm.AccountsVisible()},
                                             {tbsPayOuts, FForm.PayOutsVisible()},
                                             {tbsProducts, FForm.ProductsVisible()},
                                             {tbsStruct, FForm.DownlineVisible()}};
  for (const auto& [page, visible] : tabs) PageControl->setTabVisible(PageControl->indexOf(page), visible);
  // A current tab that was just hidden falls back to index 0, the settings tab, which stays
  // visible.
  if (!PageControl->isTabVisible(PageControl->currentIndex())) PageControl->setCurrentIndex(0);
  // The provision group is shown only on the sales-partner page.
  if (grpProvision) grpProvision->setVisible(FForm.PersonsPage() == TfrmPluginPersons::ppSellingPartners);
  if (lblHiddenTabs) {
    lblHiddenTabs->setText(FForm.HiddenTabsText());
    // The hint label shows only when FForm names hidden tabs.
    lblHiddenTabs->setVisible(!lblHiddenTabs->text().isEmpty());
  }
}

TfrmPluginPersonsWidget::~TfrmPluginPersonsWidget() = default;

qint64 TfrmPluginPersonsWidget::NewPartner() {
  // The person shown keeps nothing pending: his changes are asked about first (a row nobody touched gives
  // way). The new partner goes under the partner selected.
  if (!AskSaveChanges(UiText(QStringLiteral("AskSaveAction")))) return -1;
  // After the question, FForm's data are saved before the dialog opens.
  FForm.SaveFormData();
  // The selected partner becomes the boss only on the sales-partner page; elsewhere -1 is passed.
  const qint64 boss = FForm.PersonsPage() == TfrmPluginPersons::ppSellingPartners ? FForm.Tree().SelectedID() : -1;
  TfrmPluginNewPartnerDialog dialog(HostDatabaseRef(), boss, this);
  // Returns -1 for a cancelled dialog or when no id above 0 was saved.
  if (dialog.exec() != QDialog::Accepted || dialog.SavedID() <= 0) return -1;
  const qint64 id = dialog.SavedID();
  // The tree is reloaded first so the new partner is in it and can be selected and shown.
  FForm.Tree().Reload();
  FForm.Tree().SetSelectedID(id);
  FForm.ShowSellingPartner(id);
  Update();
  return id;
}

bool TfrmPluginPersonsWidget::ChooseCompany() {
  // id starts at the current company's id, or -1 without the main module, and is read after the
  // selection: a cancelled choice or an id not above 0 returns false and leaves the company
  // unchanged.
  qint64 id = dmPluginQVNWMMain ? dmPluginQVNWMMain->CompanyDBID() : -1;
  if (!TAdrivoPlugin(this).SelectAddress(FForm.Text(QStringLiteral("IDS_COMPANYCHOOSE")), FForm.Text(QStringLiteral("IDS_COMPANYCHOOSETEXT")), id,
                                         QStringLiteral("{3B8F0E52-7C1A-4D96-A2E4-5F1C9D7B6A30}")) ||
      id <= 0)
    return false;
  FForm.ChooseCompany(id);
  Update();
  return true;
}

void TfrmPluginPersonsWidget::SetLanguage() {
  FForm.SetLanguage(PersonsFormLanguage());
  const auto text = [this](const char* AKey) { return FForm.Text(QLatin1String(AKey)); };
  if (auto* persons = findChild<QGroupBox*>(QStringLiteral("grpPersons"))) persons->setTitle(text("grpPersons"));
  PageControlPersons->setTabText(PageControlPersons->indexOf(tbsVPs),
                                 dmPluginQVNWMMain ? dmPluginQVNWMMain->SellingPartnerTypeName() : text("tbsVPs"));
  PageControlPersons->setTabText(PageControlPersons->indexOf(tbsHandler), text("tbsHandler"));
  PageControlPersons->setTabText(PageControlPersons->indexOf(tbsFirma), text("tbsFirma"));
  edtSearchVP->setPlaceholderText(text("edtSearchVP"));
  btnPrint->setText(text("btnPrint"));
  btnNewPartner->setText(text("btnNewPartner"));
  btnChooseCompany->setText(text("btnChooseCompany"));
  btnChooseCompany->setToolTip(FForm.ChooseCompanyRefusal());
  // The refusal tooltip shows only while the tree cannot be edited.
  btnNewPartner->setToolTip(FForm.Tree().CanEdit() ? QString() : TNewPartner(HostDatabaseRef(), -1).Refusal());
  for (const char* key : {"mnuExpandAll", "mnuCollapseAll", "mnuRemoveFromStruct"})
    if (auto* action = FTreeMenu->findChild<QAction*>(QLatin1String(key))) action->setText(text(key));
  const QList<QPair<QWidget*, const char*>> tabs = {
      {tbsAddressDet, "tbsAddressDet"}, {tbsAccount, "tbsAccount"}, {tbsPayOuts, "tbsPayOuts"}, {tbsProducts, "tbsProducts"}, {tbsStruct, "tbsStruct"}};
  for (const auto& [page, key] : tabs) PageControl->setTabText(PageControl->indexOf(page), text(key));
  if (lblHiddenTabs) lblHiddenTabs->setText(FForm.HiddenTabsText());
  for (const char* key : {"grpSettings", "grpProvision", "grpCalcParams", "grpProvParticipiants"})
    if (auto* group = findChild<QGroupBox*>(QLatin1String(key))) group->setTitle(text(key));
  for (const char* key : {"btnRepAccount", "btnRepDownline"})
    if (auto* button = findChild<QToolButton*>(QLatin1String(key))) button->setText(text(key));
  if (auto* discard = findChild<QPushButton*>(QStringLiteral("btnDiscardSettings"))) {
    discard->setText(text("btnDiscardSettings"));
    discard->setToolTip(text("btnDiscardSettingsHint"));
  }
  for (const char* key : {"lblFrom", "lblTo", "lblAccountTypeFilter", "lblDownlineFrom"})
    if (auto* label = findChild<QLabel*>(QLatin1String(key))) label->setText(text(key));
  cbShowSelfInFlat->setText(text("cbShowSelfInFlat"));
  const QStringList buttons = {text("btnAddPayOut"), text("btnDelete"), text("btnPayOut")};
  // Texts pair with the payouts grid's buttons by index, stopping at the shorter list.
  for (int i = 0; i < gvPayOutRecords->UserButtonCount() && i < buttons.size(); ++i) gvPayOutRecords->UserButton(i)->setText(buttons[i]);
  gvProvParticipiants->UserButton(0)->setText(text("btnAdd"));
  gvProvParticipiants->UserButton(1)->setText(text("btnDelete"));
  gvtblAccount->UserButton(0)->setText(text("btnOpenContract"));
  gvtblAccount->UserButton(0)->setToolTip(text("btnOpenContractHint"));
  const QList<QPair<int, const char*>> navigator = {{TQVGridView::nbAppend, "btnAdd"}, {TQVGridView::nbDelete, "btnDelete"},
                                                    {TQVGridView::nbEdit, "btnEdit"}, {TQVGridView::nbCopy, "btnCopy"}};
  for (const auto& [position, key] : navigator)
    if (QAbstractButton* button = gvtblAccount->NavigatorButton(position)) button->setText(text(key));
  // The payout pop-up is emptied so it is built again in the new language on the next click.
  pmnuPayOut->clear();
  for (TQVGridView* grid : {gvPayOutRecords, gvDealers, gvLevelHistory, gvProvParticipiants, gvtblAccount, gvProductTypes, gvProducts, gvDownline})
    grid->RecordSetModel()->LanguageChanged();
  // The account grid's productid caption is the main module's contract caption, empty without that
  // module.
  gvtblAccount->RecordSetModel()->SetColumnCaption(QStringLiteral("productid"), dmPluginQVNWMMain ? dmPluginQVNWMMain->ContractCaption(false) : QString());
  for (QTableView* view : {gvProvisionSettings, gvCalcParams})
    if (view->model()) Q_EMIT view->model()->headerDataChanged(Qt::Horizontal, 0, view->model()->columnCount() - 1);
  QList<TFieldChoice> periods;
  if (dmPluginQVNWMMain) {
    QStringList list;
    dmPluginQVNWMMain->FillShipedPeriods(list, false, false, true);
    // Each entry is split at the first '=': "7=Monthly" gives id 7 and text "Monthly", and the
    // text keeps any further '='.
    for (const QString& item : list) periods.append({item.section(u'=', 0, 0).toLongLong(), item.section(u'=', 1)});
  }
  // Without periods the viewer keeps the choices it had for shipperiodid.
  if (!periods.isEmpty()) cxedtVwrSellPartnerSettings->SetFieldChoices(QStringLiteral("shipperiodid"), periods);
  // Update sets the settings captions again in the new language.
  Update();
}

void TfrmPluginPersonsWidget::AfterShow(bool AFirst) {
  // On the first show the account range becomes the current month and the downline starts on its
  // first day: shown on 14 March, accounts run from 1 March to 31 March and the downline from 1
  // March.
  if (AFirst) {
    FSettingDates = true;
    SetDate(cxDtFrom, StartOfTheMonth(Date()));
    SetDate(cxDtTo, EndOfTheMonth(Date()));
    SetDate(cxDtDownlineFrom, StartOfTheMonth(Date()));
    FSettingDates = false;
  }
  // On every show the account filter is taken from the edits before FForm's own AfterShow runs.
  RunShowingErrors([this, AFirst] {
    FForm.SetAccountFilter(DateOf(cxDtFrom), DateOf(cxDtTo), VarToInt64Def(LookupComboValue(edtAccountTypeFilter), -1));
    FForm.AfterShow(AFirst);
  });
}

void TfrmPluginPersonsWidget::SaveFormData() {
  // A refusal is raised: the form stays open with the settings being edited.
  FForm.SaveFormData();
}

// Refreshes each label that depends on FForm; it runs on every OnChanged, after a new partner or
// company, and at the end of SetLanguage.
void TfrmPluginPersonsWidget::Update() {
  lblCount->setText(FForm.CountText());
  lblName->setText(FForm.HeaderText());
  if (pnlFirma) pnlFirma->setText(FForm.CompanyText());
  if (lblAccountSum) lblAccountSum->setText(FForm.AccountSumText());
  if (grpProducts) grpProducts->setTitle(FForm.ProductsCaption());
  // The settings viewer: the person's calculation settings (the storage folder and group for sales partners).
  QStringList fields = {QStringLiteral("currencyid"), QStringLiteral("shiptypeid"), QStringLiteral("shipperiodid")};
  if (FForm.PersonsPage() == TfrmPluginPersons::ppSellingPartners) fields << QStringLiteral("nwmsavedir") << QStringLiteral("personcalcmodegroupid");
  // The fields are reset only when the list differs, e.g. when switching between a sales partner
  // with five fields and a dealer or the company with three.
  if (cxedtVwrSellPartnerSettings->ShownFields() != fields) cxedtVwrSellPartnerSettings->SetFields(fields);
  for (const QString& field : fields)
    if (TQVFieldEdit* edit = cxedtVwrSellPartnerSettings->FieldEdit(field)) {
      // Currency uses its own settings caption key, the other fields use "col.<field>", and every
      // caption gets a trailing colon.
      const QString key = field == u"currencyid" ? QStringLiteral("col.currencyid.settings") : QStringLiteral("col.") + field;
      edit->CaptionLabel()->setText(FForm.Text(key) + u':');
    }
}

void TfrmPluginPersonsWidget::Print(QPrinter& APrinter) { FTree->Print(APrinter, FForm.PrintTitle()); }

void TfrmPluginPersonsWidget::Print() {
  QPrinter printer(QPrinter::HighResolution);
  QPrintDialog dialog(&printer, this);
  dialog.setWindowTitle(FForm.PrintTitle());
  if (dialog.exec() == QDialog::Accepted) Print(printer);
}

QString TfrmPluginPersonsWidget::PassMonthText(qint64 APassId) {
  // Pass days are cached per id in FPassDays; a pass not in the cache is read from nwm_calcpasses.
  auto day = FPassDays.constFind(APassId);
  if (day == FPassDays.cend()) {
    TDateTime value = 0;
    FForm.PayOutRecords().Database().Connection().Select(QStringLiteral("SELECT calctodate FROM nwm_calcpasses WHERE id = ?"), {APassId},
                                                         [&value](const TDbRow& ARow) { value = VarToDateTimeDef(ARow.value(0)); });
    // A pass without a day is not cached, so the next call for it queries again.
    if (value <= MinDateTime) return QString::number(APassId);  // a pass without its day: its number, as before
    day = FPassDays.insert(APassId, value);  // a pass's day never changes (an undone pass keeps its row)
  }
  const QDate date = DateTimeToQDate(*day);
  // Month names are English only when the active language is "en" and German otherwise: a
  // calctodate in June 2024 gives "June 2024" or "Juni 2024".
  const QLocale locale(TCVBLang::ActiveLanguage() == u"en" ? QLocale::English : QLocale::German);
  return locale.standaloneMonthName(date.month()) + u' ' + QString::number(date.year());
}

int TfrmPluginPersonsWidget::AddPayOut() {
  // Returns 0 without a plugin or an active person, i.e. a negative id; otherwise it returns the
  // dialog's result.
  if (!Plugin() || FForm.ActivePersonID() < 0) return 0;
  int result = 0;
  RunShowingErrors([this, &result] {
    result = ExecutePersonsDialog<TfrmPluginPersonAddManualPayOutDialogWidget>(
        *Plugin(), QStringLiteral("TfrmPluginPersonAddManualPayOutDialog"),
        [this](TfrmPluginPersonAddManualPayOutDialogWidget& ADialog) { ADialog.SetPayOutRecordSet(&FForm.PayOutRecords()); });
  });
  return result;
}

int TfrmPluginPersonsWidget::SetPayedOutDate() {
  // Unlike AddPayOut, no active person is required here; the dialog receives the payout records as
  // they are.
  if (!Plugin()) return 0;
  int result = 0;
  RunShowingErrors([this, &result] {
    result = ExecutePersonsDialog<TfrmCVBPayOutRecordDialogWidget>(
        *Plugin(), QStringLiteral("TfrmCVBPayOutRecordDialog"),
        [this](TfrmCVBPayOutRecordDialogWidget& ADialog) { ADialog.SetPayOutRecords(&FForm.PayOutRecords()); });
  });
  return result;
}

// Registers the factory under the name "TfrmPluginPersons", so the host can create this widget by
// that name.
const TPluginFormClass TfrmPluginPersonsWidget::ClassRef{
    "TfrmPluginPersons", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginPersonsWidget(APlugin, AParent); }};

void TfrmPluginPersonsWidget::ExportStatementQVXML() {
  IMainInterface* main = HostMainInterface();
  IFileChoiceService* files = main ? main->FileChoice() : nullptr;
  QString fileName;
  // Returns without exporting when the host offers no main interface or file service, or when the
  // save choice is cancelled.
  if (!files || !files->ChooseFile(fckSave, FForm.Text(QStringLiteral("IDS_EXPORTTITLE")), FForm.Text(QStringLiteral("IDS_EXPORTFILTER")),
                                   QStringLiteral("*.qvxml"), fileName))
    return;
  RunShowingErrors([this, &fileName] { FForm.ExportStatementQVXML(fileName); });
}
