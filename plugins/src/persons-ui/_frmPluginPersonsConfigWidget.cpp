/*
 * Builds the tabbed configuration form of the persons plugin as a view over FForm, which owns the
 * record sets, the settings and the captions. Each tab is a scroll area holding grids, detail
 * viewers and editors bound to FForm's record sets. Settings travel both ways: ShowSettings copies
 * FForm.Settings() into the combos and line edits, and TakeSettings copies them back on each user
 * change and on close, with FShowingSettings keeping the two from feeding each other. SetLanguage
 * re-reads every tab title, group title, label and column choice from FForm. FForm calls back
 * through three callbacks, which the destructor clears before the widgets go.
 */
#include "plugins/src/persons-ui/_frmPluginPersonsConfigWidget.h"

#include "plugins/src/persons-ui/_PersonsFormWidgets.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/FieldChoices.h"
#include "host/framework/FolderChoice.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/MainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/framework/WorkState.h"
#include "host/rtl/Variant.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordFormulaEditor.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/SmallWidgets.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScrollArea>
#include <QSplitter>
#include <QStackedWidget>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

using TPage = TfrmPluginPersonsConfig::TConfigPage;

namespace {
// Object names of the sixteen tabs, in the same order as the constructor adds the pages.
const char* const PageNames[] = {"tbsProducts",       "tbsStates",         "tbsPayRecordTypes", "tbsAssignments",  "tbsShipTypes",
                                 "tbsProductGroups",  "tbsAccountTypes",   "tbsPayModeModels",  "tbsFormulas",     "tbsCalcParameters",
                                 "tbsCalculation",    "tbsPaymentReasons", "tbsCalcModeGroups", "tbsClaims",       "tbsPayOutTypes",
                                 "tbsPremiumComponents"};

// Stacks the widgets vertically with no margins; when AStretchLast is set, the last widget gets
// stretch 1 and takes all spare height while the others keep their size hints.
QWidget* Column(QWidget* AParent, const QList<QWidget*>& AWidgets, bool AStretchLast = false) {
  auto* column = new QWidget(AParent);
  auto* layout = new QVBoxLayout(column);
  layout->setContentsMargins(0, 0, 0, 0);
  for (QWidget* widget : AWidgets) layout->addWidget(widget, AStretchLast && widget == AWidgets.last() ? 1 : 0);
  return column;
}
}  // namespace

// Builds every page in tab order, then wires page changes and FForm's panel callbacks, and finally
// calls SetLanguage, because every caption is left empty until then.
TfrmPluginPersonsConfigWidget::TfrmPluginPersonsConfigWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), PageControl(new QTabWidget(this)) {
  setObjectName(QStringLiteral("frmPluginPersonsConfig"));
  PageControl->setObjectName(QStringLiteral("PageControl"));
  // The form's language and UI state are set before any page is built, since AddPage asks
  // FForm.PageVisible and MakeGrid asks FForm for column captions.
  FForm.SetLanguage(PersonsFormLanguage());
  FForm.InitializeUIState();
  // Without a current user FUserSettings stays null, and MakeGrid and ShowAdvPanels then give no
  // grid or panel a place to keep its view settings.
  if (TUserAccess* user = TUserAccess::Current()) FUserSettings = std::make_unique<TLocalSettings>(HostDatabaseRef(), user->UserID());

  // The products page is built first, so it is tab 0, and it is also the page PageChanged falls
  // back to.
  BuildProductsPage();
  {
    QWidget* page = AddPage(TPage::cpStates, "tbsStates");
    auto* layout = new QVBoxLayout(page);
    TQVGridView* states = MakeGrid(page, FForm.ContractStates(), "gvContractStates",
                                   {QStringLiteral("descr"), QStringLiteral("contractstatustypeid"), QStringLiteral("duetime")});
    // Rows added, renamed or removed in this grid refill the default-state combos below it through
    // ShowSettings.
    WatchDefaultChoices(states);
    layout->addWidget(states, 1);
    auto* defaults = new QWidget(page);
    auto* form = new QFormLayout(defaults);
    edtDefaultContractStateNew = MakeChoice(defaults, "edtDefaultContractStateNew");
    edtDefaultContractStateQuit = MakeChoice(defaults, "edtDefaultContractStateQuit");
    // Each caption label is only recorded with its text key here; SetLanguage gives it its text.
    for (auto [label, edit] : {std::pair{"lblDefaultContractStateNew", edtDefaultContractStateNew}, std::pair{"lblDefaultContractStateQuit", edtDefaultContractStateQuit}}) {
      auto* caption = new QLabel(defaults);
      FLabels.insert(caption, QLatin1String(label));
      form->addRow(caption, edit);
    }
    layout->addWidget(MakeGroup(page, "grpDefaultStates", defaults));
  }
  {
    QWidget* page = AddPage(TPage::cpPayRecordTypes, "tbsPayRecordTypes");
    (new QVBoxLayout(page))->addWidget(MakeGrid(page, FForm.PayRecordTypes(), "gvPayRecordTypes", FForm.PayRecordTypeFields()));
  }
  {
    QWidget* page = AddPage(TPage::cpAssignments, "tbsAssignments");
    auto* layout = new QVBoxLayout(page);
    dbdStructAssignment = MakeChoice(page, "dbdStructAssignment");
    dbdAssignmentHandler = MakeChoice(page, "dbdAssignmentHandler");
    grpStructAssignment = MakeGroup(page, "grpStructAssignment", dbdStructAssignment);
    grpAssignmentHandler = MakeGroup(page, "grpAssignmentHandler", dbdAssignmentHandler);
    layout->addWidget(grpStructAssignment);
    layout->addWidget(grpAssignmentHandler);
    // The handler group's visibility is decided once, at construction, from FForm.
    grpAssignmentHandler->setVisible(FForm.HandlerAssignmentVisible());
    layout->addStretch(1);
  }
  {
    QWidget* page = AddPage(TPage::cpShipTypes, "tbsShipTypes");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(MakeGrid(page, FForm.ShipTypes(), "gvShipTypes",
                               {QStringLiteral("descr"), QStringLiteral("shipformat"), QStringLiteral("deliverytype"), QStringLiteral("exportfmtfileext")}), 1);
    auto* dirs = new QWidget(page);
    auto* form = new QFormLayout(dirs);
    edtContractSaveDir = new QLineEdit(dirs);
    edtContractSaveDir->setObjectName(QStringLiteral("edtContractSaveDir"));
    edtPersonSaveDir = new QLineEdit(dirs);
    edtPersonSaveDir->setObjectName(QStringLiteral("edtPersonSaveDir"));
    for (auto [label, edit] : {std::pair{"lblContractSaveDir", edtContractSaveDir}, std::pair{"lblPersonSaveDir", edtPersonSaveDir}}) {
      auto* caption = new QLabel(dirs);
      FLabels.insert(caption, QLatin1String(label));
      form->addRow(caption, edit);
      // textEdited fires only on typing, not on the setText calls in ShowSettings, so filling the
      // fields never writes them straight back.
      connect(edit, &QLineEdit::textEdited, this, [this] { TakeSettings(); });
    }
    // The CRM outbox that "Per CRM versenden" writes into: typed or chosen.
    auto* outbox = new QHBoxLayout;
    edtOutbox = new QLineEdit(dirs);
    edtOutbox->setObjectName(QStringLiteral("edtOutbox"));
    btnOutbox = new QPushButton(dirs);
    btnOutbox->setObjectName(QStringLiteral("btnOutbox"));
    outbox->addWidget(edtOutbox, 1);
    outbox->addWidget(btnOutbox);
    auto* outboxCaption = new QLabel(dirs);
    FLabels.insert(outboxCaption, QStringLiteral("lblOutbox"));
    form->addRow(outboxCaption, outbox);
    connect(edtOutbox, &QLineEdit::textEdited, this, [this] { TakeSettings(); });
    // The folder chooser starts at the current text; only an accepted choice replaces it, and
    // TakeSettings is called by hand because setText does not emit textEdited.
    connect(btnOutbox, &QPushButton::clicked, this, [this] {
      QString folder = edtOutbox->text();
      IMainInterface* main = HostMainInterface();
      if (main && ChooseFolder(main->FileChoice(), FForm.Text(QStringLiteral("lblOutbox")), folder)) {
        edtOutbox->setText(folder);
        TakeSettings();
      }
    });
    layout->addWidget(MakeGroup(page, "grpReportDirs", dirs));
  }
  {
    QWidget* page = AddPage(TPage::cpProductGroups, "tbsProductGroups");
    (new QVBoxLayout(page))->addWidget(MakeGrid(page, FForm.ProductTypeGroups(), "gvProductTypeGroups"));
  }
  {
    QWidget* page = AddPage(TPage::cpAccountTypes, "tbsAccountTypes");
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(MakeGrid(page, FForm.AccountTypes(), "gvAccountTypes", {QStringLiteral("descr"), QStringLiteral("accountfunction")}), 1);
    // The stack shows either the viewer for the current account type's maxbalance or a label
    // saying there is nothing to set; ShowAccountSettings picks one.
    FAccountSettingsPages = new QStackedWidget(page);
    FAccountSettingsViewer = new TQVDetailViewer(FAccountSettingsPages);
    FAccountSettingsViewer->setObjectName(QStringLiteral("gvAccountSettings"));
    // The viewer shares the grid's record set, so it follows the grid's current row and, with
    // PostImmediately, writes each change at once.
    FAccountSettingsViewer->SetRecordSet(&FForm.AccountTypes());
    FAccountSettingsViewer->SetFields({QStringLiteral("maxbalance")});
    FAccountSettingsViewer->PostImmediately = true;
    FAccountSettingsViewer->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
      const QString caption = FForm.ColumnCaption(AField);
      return caption.isEmpty() ? ACaption : caption;
    };
    lblNoAccountSettings = new QLabel(FAccountSettingsPages);
    lblNoAccountSettings->setObjectName(QStringLiteral("lblNoAccountSettings"));
    FLabels.insert(lblNoAccountSettings, QStringLiteral("lblNoAccountSettings"));
    FAccountSettingsPages->addWidget(FAccountSettingsViewer);
    FAccountSettingsPages->addWidget(lblNoAccountSettings);
    grpAccountSettings = new QGroupBox(page);
    grpAccountSettings->setObjectName(QStringLiteral("grpAccountSettings"));
    (new QVBoxLayout(grpAccountSettings))->addWidget(FAccountSettingsPages);
    layout->addWidget(grpAccountSettings);
    // FForm reports changes in the current account type here, so the group title and the shown
    // stack page follow the selected row.
    FForm.OnAccountSettingsChanged = [this] { ShowAccountSettings(); };
  }
  BuildPayModeModelsPage();
  {
    QWidget* page = AddPage(TPage::cpFormulas, "tbsFormulas");
    // The formula editor is opened and closed by PageChanged as its tab is entered or left.
    FRecordFormulaForm = new TQVRecordFormulaEditor(HostDatabaseRef(), page);
    (new QVBoxLayout(page))->addWidget(FRecordFormulaForm);
  }
  {
    QWidget* page = AddPage(TPage::cpCalcParameters, "tbsCalcParameters");
    (new QVBoxLayout(page))->addWidget(MakeGrid(page, FForm.CalcParameterTypes(), "gvCalcParameterTypes"));
  }
  {
    QWidget* page = AddPage(TPage::cpCalculation, "tbsCalculation");
    auto* booking = new QWidget(page);
    auto* form = new QFormLayout(booking);
    edtDefaultBookingText = new QLineEdit(booking);
    edtDefaultBookingText->setObjectName(QStringLiteral("edtDefaultBookingText"));
    connect(edtDefaultBookingText, &QLineEdit::textEdited, this, [this] { TakeSettings(); });
    auto* caption = new QLabel(booking);
    FLabels.insert(caption, QStringLiteral("lblDefaultBookingText"));
    form->addRow(caption, edtDefaultBookingText);
    auto* layout = new QVBoxLayout(page);
    layout->addWidget(MakeGroup(page, "grpBooking", booking));
    layout->addStretch(1);
  }
  {
    QWidget* page = AddPage(TPage::cpPaymentReasons, "tbsPaymentReasons");
    (new QVBoxLayout(page))->addWidget(MakeGrid(page, FForm.PaymentReasons(), "gvPaymentReasons"));
  }
  {
    QWidget* page = AddPage(TPage::cpCalcModeGroups, "tbsCalcModeGroups");
    (new QVBoxLayout(page))->addWidget(MakeGrid(page, FForm.PersonCalcModeGroups(), "gvPersonCalcModeGroups"));
  }
  {
    QWidget* page = AddPage(TPage::cpClaims, "tbsClaims");
    auto* layout = new QVBoxLayout(page);
    auto* grids = new QGridLayout;
    int index = 0;
    // One grid per claim lookup set from FForm, named "gv" plus its schema and watched so the
    // claim default combos stay current.
    for (const auto& set : FForm.ClaimLookups()) {
      const QByteArray name = "gv" + set->SchemaName().toLatin1();
      TQVGridView* grid = MakeGrid(page, *set, name.constData(), {QStringLiteral("descr")});
      WatchDefaultChoices(grid);
      grid->setMinimumHeight(110);
      grid->SetNavigatorButtonVisible(TQVGridView::nbEdit, false);  // a cell is edited where it is
      // The group is created without a name and then renamed "grp." plus the schema; SetLanguage
      // turns that prefix into a "claims." text key.
      QGroupBox* group = MakeGroup(page, "", grid);
      group->setObjectName(QStringLiteral("grp.") + set->SchemaName());
      // Three grids per row: the fifth set (index 4) lands in row 1, column 1.
      grids->addWidget(group, index / 3, index % 3);
      ++index;
    }
    layout->addLayout(grids, 1);
    auto* defaults = new QWidget(page);
    auto* form = new QFormLayout(defaults);
    // edtInitialClaimTypeID is the last combo created; TakeSettings checks it to know that all the
    // editors exist.
    edtInitialClaimStateID = MakeChoice(defaults, "edtInitialClaimStateID");
    edtInitialClaimCoverTypeID = MakeChoice(defaults, "edtInitialClaimCoverTypeID");
    edtInitialClaimTypeID = MakeChoice(defaults, "edtInitialClaimTypeID");
    for (auto [label, edit] : {std::pair{"lblInitialClaimStateID", edtInitialClaimStateID},
                               std::pair{"lblInitialClaimCoverTypeID", edtInitialClaimCoverTypeID},
                               std::pair{"lblInitialClaimTypeID", edtInitialClaimTypeID}}) {
      auto* caption = new QLabel(defaults);
      FLabels.insert(caption, QLatin1String(label));
      form->addRow(caption, edit);
    }
    layout->addWidget(MakeGroup(page, "grpClaimDefaults", defaults));
  }
  {
    QWidget* page = AddPage(TPage::cpPayOutTypes, "tbsPayOutTypes");
    (new QVBoxLayout(page))->addWidget(MakeGrid(page, FForm.PayOutRecordTypes(), "gvPayOutRecordTypes"));
  }
  BuildPremiumComponentsPage();

  (new QVBoxLayout(this))->addWidget(PageControl);
  // Every tab switch goes through PageChanged, which tells FForm the new page and opens or closes
  // the formula editor.
  connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageChanged(); });
  // FForm asks for the extra product panels to go before it clears their record sets, and to be
  // rebuilt once new ones are loaded.
  FForm.OnAdvProductSettingsClearing = [this] { StoreAdvPanels(); };
  FForm.OnAdvProductSettingsLoaded = [this] { ShowAdvPanels(); };
  SetLanguage();
}

TfrmPluginPersonsConfigWidget::~TfrmPluginPersonsConfigWidget() {
  // The callbacks are cleared first so that FForm cannot call into this widget while it is being
  // torn down.
  FForm.OnAdvProductSettingsClearing = nullptr;
  FForm.OnAdvProductSettingsLoaded = nullptr;
  FForm.OnAccountSettingsChanged = nullptr;
  // The grids go before the record sets they show.
  qDeleteAll(FAdvPanels);
  FAdvPanels.clear();
  // Deleting the tab widget here destroys every page and grid inside this body, while the members
  // still exist; Qt's own deletion of children would only run in the base destructor.
  delete PageControl;
}

// A page scrolls inside its tab: the widest page would otherwise widen the form past a small screen.
QWidget* TfrmPluginPersonsConfigWidget::AddPage(TPage APage, const char* AName) {
  // Every page, shown or not, is recorded in FPages; a page FForm hides stays a hidden child of
  // PageControl and never becomes a tab.
  auto* tab = new QScrollArea(PageControl);
  tab->setObjectName(QLatin1String(AName));
  tab->setWidgetResizable(true);
  tab->setFrameShape(QFrame::NoFrame);
  auto* page = new QWidget;
  tab->setWidget(page);
  FPages.insert(APage, tab);
  // Tab text is left empty here and set by SetLanguage from the scroll area's object name.
  if (FForm.PageVisible(APage))
    PageControl->addTab(tab, QString());
  else
    tab->hide();
  return page;
}

// Creates a grid over ASet, registers it in FGrids and returns it; the caller places it in a
// layout.
TQVGridView* TfrmPluginPersonsConfigWidget::MakeGrid(QWidget* AParent, TQVRecordSet& ASet, const char* AName, const QStringList& AColumns) {
  auto* grid = new TQVGridView(AParent);
  grid->setObjectName(QLatin1String(AName));
  grid->SetRecordSet(&ASet);
  QStringList columns = AColumns;
  // With no columns given, the grid shows the schema's fields for which FForm has a caption, in
  // catalogue order; if the schema is not found, the list stays empty.
  if (columns.isEmpty())
    if (const TCatalogueSchema* schema = ASet.Database().Catalogue().FindSchema(ASet.SchemaName()))
      for (const TCatalogueField& field : schema->Fields)
        if (!FForm.ColumnCaption(field.Name).isEmpty()) columns << field.Name;
  grid->SetColumns(columns);
  // FForm's caption wins; an empty caption from FForm keeps the model's own caption.
  grid->RecordSetModel()->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString caption = FForm.ColumnCaption(AField);
    return caption.isEmpty() ? ACaption : caption;
  };
  if (IMainInterface* main = HostMainInterface()) grid->RecordSetModel()->SetFormatSettings(main->FormatSettings());
  grid->SetNavigatorVisible(true);
  grid->SetNavigatorButtonVisible(TQVGridView::nbCopy, false);
  // The view settings key is the form class name plus the grid's object name, e.g.
  // "TfrmPluginPersonsConfig.gvProducts", so each grid keeps its own layout per user.
  if (FUserSettings) grid->SetSettingsStores(FUserSettings.get(), &HostGlobalSettingsRef(), QStringLiteral("TfrmPluginPersonsConfig.") + QLatin1String(AName));
  FGrids << grid;
  return grid;
}

// Wraps AContent in a group box named AName and registers it in FGroups; SetLanguage later sets
// the title from that name.
QGroupBox* TfrmPluginPersonsConfigWidget::MakeGroup(QWidget* AParent, const char* AName, QWidget* AContent) {
  auto* box = new QGroupBox(AParent);
  box->setObjectName(QLatin1String(AName));
  (new QVBoxLayout(box))->addWidget(AContent);
  FGroups << box;
  return box;
}

// Every change of selection calls TakeSettings, including those caused by filling the combo;
// TakeSettings ignores them while FShowingSettings is set.
QComboBox* TfrmPluginPersonsConfigWidget::MakeChoice(QWidget* AParent, const char* AName) {
  auto* combo = new QComboBox(AParent);
  combo->setObjectName(QLatin1String(AName));
  combo->setMinimumWidth(240);
  connect(combo, &QComboBox::currentIndexChanged, this, [this] { TakeSettings(); });
  return combo;
}

// The left column holds the product grid and a detail viewer on the same record set; the right
// side scrolls through the dependent grids and the extra panels.
void TfrmPluginPersonsConfigWidget::BuildProductsPage() {
  QWidget* page = AddPage(TPage::cpProducts, "tbsProducts");
  auto* splitter = new QSplitter(Qt::Horizontal, page);
  (new QVBoxLayout(page))->addWidget(splitter);
  TQVGridView* products = MakeGrid(splitter, FForm.Products(), "gvProducts", {QStringLiteral("descr")});
  // The products grid shows only the description; the other fields are edited in the detail
  // viewer.
  products->SetNavigatorButtonVisible(TQVGridView::nbEdit, false);  // the details below edit the line
  // The details' fields are the line's other columns: hidden, offered in the header's menu.
  products->SetColumns({QStringLiteral("descr")}, FForm.ProductTypeDetailFields());
  gvProductSpartDetails = new TQVDetailViewer(splitter);
  gvProductSpartDetails->setObjectName(QStringLiteral("gvProductSpartDetails"));
  gvProductSpartDetails->SetRecordSet(&FForm.Products());
  // The viewer edits the products grid's current row, field by field, and posts each change at
  // once.
  gvProductSpartDetails->SetFields(FForm.ProductTypeDetailFields());
  gvProductSpartDetails->PostImmediately = true;
  gvProductSpartDetails->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString caption = FForm.ColumnCaption(AField);
    return caption.isEmpty() ? ACaption : caption;
  };
  QWidget* left = Column(splitter, {MakeGroup(splitter, "grpProducts", products), MakeGroup(splitter, "grpProductSpartDetails", gvProductSpartDetails)});

  auto* scroll = new QScrollArea(splitter);
  scroll->setWidgetResizable(true);
  auto* right = new QWidget(scroll);
  auto* layout = new QVBoxLayout(right);
  // Each entry gives the group name, the grid name, the record set and the visible columns of one
  // dependent grid.
  const std::tuple<const char*, const char*, TQVRecordSet*, QStringList> details[] = {
      {"grpTypedProducts", "gvTypedProducts", &FForm.TypedProducts(),
       {QStringLiteral("descr"), QStringLiteral("providercode"), QStringLiteral("societyid"), QStringLiteral("prtypeid"),
        QStringLiteral("newcontracttypedproductstateid")}},
      {"grpTypedProductStates", "gvTypedProductStates", &FForm.TypedProductStates(),
       {QStringLiteral("descr"), QStringLiteral("providercode"), QStringLiteral("societyid"), QStringLiteral("prtypeid")}},
      {"grpCoverages", "gvCoverages", &FForm.Coverages(), {QStringLiteral("descr"), QStringLiteral("instcount")}},
      {"grpAdvProductTypes", "gvAdvProductTypes", &FForm.AdvProductTypes(), {QStringLiteral("prtypeid")}},
      {"grpPaymentModelAssignment", "gvPaymentModelAssignment", &FForm.PaymentModelAssignment(),
       {QStringLiteral("societyid"), QStringLiteral("contractpaymodemodelid")}}};
  for (const auto& [group, name, set, columns] : details) {
    TQVGridView* grid = MakeGrid(right, *set, name, columns);
    grid->setMinimumHeight(150);
    layout->addWidget(MakeGroup(right, group, grid));
  }
  // ShowAdvPanels fills this host with one foldable panel per extra product setting.
  FAdvPanelHost = new QWidget(right);
  FAdvPanelLayout = new QVBoxLayout(FAdvPanelHost);
  FAdvPanelLayout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FAdvPanelHost);
  layout->addStretch(1);
  scroll->setWidget(right);
  splitter->addWidget(left);
  splitter->addWidget(scroll);
  // Initial widths of the left and right parts; the user's dragging changes them afterwards.
  splitter->setSizes({430, 670});
}

void TfrmPluginPersonsConfigWidget::BuildPayModeModelsPage() {
  QWidget* page = AddPage(TPage::cpPayModeModels, "tbsPayModeModels");
  auto* splitter = new QSplitter(Qt::Horizontal, page);
  (new QVBoxLayout(page))->addWidget(splitter);
  TQVGridView* models = MakeGrid(splitter, FForm.PayModeModels(), "gvPayModeModels",
                                 {QStringLiteral("descr"), QStringLiteral("shipperiodid"), QStringLiteral("usemainsettlement"), QStringLiteral("endforecastonstopdate")});
  splitter->addWidget(MakeGroup(splitter, "grpPayModeModels", models));
  auto* right = new QWidget(splitter);
  auto* layout = new QVBoxLayout(right);
  layout->setContentsMargins(0, 0, 0, 0);
  // gvAutoAssignment shows the same PaymentModelAssignment record set as gvPaymentModelAssignment
  // on the products page, with other columns.
  const std::tuple<const char*, const char*, TQVRecordSet*, QStringList> details[] = {
      {"grpPayTypeConditions", "gvPayTypeConditions", &FForm.PayTypeConditions(),
       {QStringLiteral("producttypeid"), QStringLiteral("sourcepayrecordtypeid"), QStringLiteral("contractformulaconditionid"),
        QStringLiteral("destpayrecordtypeid")}},
      {"grpPayModeFormulas", "gvPayModeFormulas", &FForm.PayModeFormulas(),
       {QStringLiteral("producttypeid"), QStringLiteral("sourcepayrecordtypeid"), QStringLiteral("amountcontractformulaid"),
        QStringLiteral("dvolcontractformulaid"), QStringLiteral("unitcontractformulaid"), QStringLiteral("scorecontractformulaid")}},
      {"grpExpectedCommissions", "gvExpectedCommissions", &FForm.ExpectedCommissions(),
       {QStringLiteral("payrecordtypeid"), QStringLiteral("repeatmode"), QStringLiteral("amountmode"), QStringLiteral("commissionamount"), QStringLiteral("validmode")}},
      {"grpAutoAssignment", "gvAutoAssignment", &FForm.PaymentModelAssignment(), {QStringLiteral("prtypeid"), QStringLiteral("societyid")}}};
  for (const auto& [group, name, set, columns] : details) layout->addWidget(MakeGroup(right, group, MakeGrid(right, *set, name, columns)));
  splitter->addWidget(right);
  // The detail side grows twice as fast as the model grid when the splitter widens.
  splitter->setStretchFactor(1, 2);
}

// The left side holds the filter switch and the checkable product list; any change in either goes
// to ApplyPremiumFilter.
void TfrmPluginPersonsConfigWidget::BuildPremiumComponentsPage() {
  QWidget* page = AddPage(TPage::cpPremiumComponents, "tbsPremiumComponents");
  auto* splitter = new QSplitter(Qt::Horizontal, page);
  (new QVBoxLayout(page))->addWidget(splitter);
  cbPremiumFilter = new QCheckBox(splitter);
  cbPremiumFilter->setObjectName(QStringLiteral("cbPremiumFilter"));
  lstPremiumProductTypes = new QListWidget(splitter);
  lstPremiumProductTypes->setObjectName(QStringLiteral("lstPremiumProductTypes"));
  connect(cbPremiumFilter, &QCheckBox::toggled, this, [this] { ApplyPremiumFilter(); });
  connect(lstPremiumProductTypes, &QListWidget::itemChanged, this, [this] { ApplyPremiumFilter(); });
  // The list is the last widget of the column, so it takes the remaining height under the
  // checkbox.
  splitter->addWidget(MakeGroup(splitter, "grpPremiumFilter", Column(splitter, {cbPremiumFilter, lstPremiumProductTypes}, true)));
  auto* right = new QWidget(splitter);
  auto* layout = new QVBoxLayout(right);
  layout->setContentsMargins(0, 0, 0, 0);
  // Components and assignments share the height two to one.
  layout->addWidget(MakeGroup(right, "grpPremiumComponents",
                              MakeGrid(right, FForm.PremiumComponents(), "gvPremiumComponents",
                                       {QStringLiteral("descr"), QStringLiteral("shortdescr"), QStringLiteral("prtypeid"), QStringLiteral("contractamounttypeno"),
                                        QStringLiteral("sortorder")})), 2);
  layout->addWidget(MakeGroup(right, "grpPremiumAssignments",
                              MakeGrid(right, FForm.PremiumComponentAssignments(), "gvPremiumAssignments",
                                       {QStringLiteral("prtypeid"), QStringLiteral("producttypegroupid"), QStringLiteral("dbschema")})), 1);
  splitter->addWidget(right);
  splitter->setStretchFactor(1, 3);
}

// Re-reads the language from FForm and sets every text from FForm.Text, keyed by object names or
// stored label keys.
void TfrmPluginPersonsConfigWidget::SetLanguage() {
  FForm.SetLanguage(PersonsFormLanguage());
  const auto text = [this](const QString& AKey) { return FForm.Text(AKey); };
  // Only real tabs are walked; hidden pages have no tab and keep no text.
  for (int i = 0; i < PageControl->count(); ++i) PageControl->setTabText(i, text(PageControl->widget(i)->objectName()));
  for (QGroupBox* box : FGroups) {
    const QString name = box->objectName();
    // A claim group named "grp.nwm_claimtypes" is titled from the key "claims.nwm_claimtypes";
    // every other group uses its own object name as key.
    box->setTitle(name.startsWith(u"grp.") ? text(QStringLiteral("claims.") + name.mid(4)) : text(name));
  }
  for (auto it = FLabels.begin(); it != FLabels.end(); ++it) it.key()->setText(text(it.value()));
  // The structure assignment title carries FForm's caption in brackets after the translated text.
  if (grpStructAssignment) grpStructAssignment->setTitle(text(QStringLiteral("grpStructAssignment")) + QStringLiteral(" (") + FForm.StructAssignmentCaption() + u')');
  if (cbPremiumFilter) cbPremiumFilter->setText(text(QStringLiteral("cbPremiumFilter")));
  if (btnOutbox) btnOutbox->setText(text(QStringLiteral("btnOutbox")));
  // The form's own choices: the calculation items, the booking mode, the field schemas.
  for (TQVGridView* grid : FGrids) {
    const QString schema = grid->RecordSet()->SchemaName();
    for (const QString field : {QStringLiteral("calc_module"), QStringLiteral("calc_modulecareer"), QStringLiteral("calc_modulecareerneg"),
                                QStringLiteral("dbschema"), QStringLiteral("contractformulaconditionid"), QStringLiteral("amountcontractformulaid"),
                                QStringLiteral("dvolcontractformulaid"), QStringLiteral("unitcontractformulaid"), QStringLiteral("scorecontractformulaid")}) {
      // Only a non-empty choice list is set, so a grid whose schema has no choices for the field
      // keeps its column as it was.
      const QStringList choices = FForm.ColumnChoices(schema, field);
      if (!choices.isEmpty()) grid->RecordSetModel()->SetColumnChoices(field, ValueListChoices(choices));
    }
    grid->RecordSetModel()->LanguageChanged();
  }
  for (const QString field : {QStringLiteral("calc_module"), QStringLiteral("bkdmode"), QStringLiteral("dbschema"), QStringLiteral("cust_assignmentid"),
                              QStringLiteral("vp_assignmentid"), QStringLiteral("society_assignmentid"), QStringLiteral("initialcontractstateid"),
                              QStringLiteral("currencyid")}) {
    // Unlike the grids, the product details viewer gets every field's choices from
    // nwm_producttypes, empty or not.
    gvProductSpartDetails->SetFieldChoices(field, ValueListChoices(FForm.ColumnChoices(QStringLiteral("nwm_producttypes"), field)));
  }
  gvProductSpartDetails->LanguageChanged();
  if (FAccountSettingsViewer) FAccountSettingsViewer->LanguageChanged();
  if (FRecordFormulaForm) FRecordFormulaForm->LanguageChanged();
  // The account group's title comes from FForm and is refreshed with the rest.
  ShowAccountSettings();
}

void TfrmPluginPersonsConfigWidget::InitializeUIState() {
  FForm.InitializeUIState();
  // The stored page is only shown if it is a tab; a hidden or unknown page leaves the current tab
  // as it is.
  if (QWidget* page = Page(FForm.Page()); page && PageControl->indexOf(page) >= 0) PageControl->setCurrentWidget(page);
}

// Runs the form's show logic inside RunShowingErrors, so a failure is shown instead of leaving the
// method.
void TfrmPluginPersonsConfigWidget::AfterShow(bool AFirst) {
  RunShowingErrors([this, AFirst] {
    FForm.AfterShow(AFirst);
    // Settings and the premium product list are filled on the first show only, after
    // FForm.AfterShow has run.
    if (AFirst) {
      ShowSettings();
      FillPremiumProductTypes();
    }
    SetLanguage();  // the calculation items' choices are read on every show
    // Each visible column is widened to at least its header's size hint; a column already wider is
    // never narrowed.
    for (TQVGridView* grid : findChildren<TQVGridView*>())
      for (int column = 0; column < grid->model()->columnCount(); ++column)
        if (!grid->isColumnHidden(column))
          grid->setColumnWidth(column, std::max(grid->columnWidth(column), grid->horizontalHeader()->sectionSizeHint(column)));
    // When the form shows on the formulas page, PageChanged runs after FForm.AfterShow, just as it
    // would on a tab switch.
    if (FForm.Page() == TPage::cpFormulas) PageChanged();
  });
}

void TfrmPluginPersonsConfigWidget::PageChanged() {
  QWidget* current = PageControl->currentWidget();
  // A current widget missing from FPages, such as null when no tab exists, counts as the products
  // page.
  const TPage page = TPage(FPages.key(current, TPage::cpProducts));
  RunShowingErrors([this, page] {
    // The work scope lasts until the page switch and the editor's reset or close are done.
    TWorkScope work;
    FForm.SetPage(page);
    if (page == TPage::cpFormulas) {
      // The editor is reset only when it is not already open, so returning to the tab keeps
      // unsaved formula edits.
      if (!FRecordFormulaForm->IsOpen()) FRecordFormulaForm->Reset();
    } else if (FRecordFormulaForm->IsOpen()) {
      FRecordFormulaForm->CloseEditor();
    }
  });
}

// The default states and claim defaults offer the rows of the grids beside them, also those added or
// renamed while the form is open.
void TfrmPluginPersonsConfigWidget::WatchDefaultChoices(TQVGridView* AGrid) {
  const auto refill = [this] {
    // No refill before the first ShowSettings, and none from signals raised while ShowSettings
    // itself is filling the combos.
    if (FSettingsShown && !FShowingSettings) ShowSettings();
  };
  QAbstractItemModel* model = AGrid->model();
  connect(model, &QAbstractItemModel::dataChanged, this, refill);
  connect(model, &QAbstractItemModel::rowsInserted, this, refill);
  connect(model, &QAbstractItemModel::rowsRemoved, this, refill);
  connect(model, &QAbstractItemModel::modelReset, this, refill);
}

// Copies FForm.Settings() into every combo and line edit and marks the settings as shown, which
// lets WatchDefaultChoices refill later.
void TfrmPluginPersonsConfigWidget::ShowSettings() {
  FSettingsShown = true;
  // While set, TakeSettings returns at once; without it, filling the first combo would write the
  // still-empty later combos back into the settings as -1.
  FShowingSettings = true;
  const TfrmPluginPersonsConfig::TSettings& settings = FForm.Settings();
  FillLookupCombo(dbdStructAssignment, QStringLiteral("adr_assignments"), settings.StructAssignment);
  FillLookupCombo(dbdAssignmentHandler, QStringLiteral("adr_assignments"), settings.HandlerAssignment);
  FillLookupCombo(edtDefaultContractStateNew, QStringLiteral("nwm_contractstates"), settings.DefaultContractStateNew);
  FillLookupCombo(edtDefaultContractStateQuit, QStringLiteral("nwm_contractstates"), settings.DefaultContractStateQuit);
  FillLookupCombo(edtInitialClaimStateID, QStringLiteral("nwm_claimstates"), settings.InitialClaimStateID);
  FillLookupCombo(edtInitialClaimCoverTypeID, QStringLiteral("nwm_claimcovertypes"), settings.InitialClaimCoverTypeID);
  FillLookupCombo(edtInitialClaimTypeID, QStringLiteral("nwm_claimtypes"), settings.InitialClaimTypeID);
  edtContractSaveDir->setText(settings.ContractSaveDir);
  edtPersonSaveDir->setText(settings.PersonSaveDir);
  edtOutbox->setText(settings.OutboxFolder);
  edtDefaultBookingText->setText(settings.DefaultBookingText);
  FShowingSettings = false;
}

void TfrmPluginPersonsConfigWidget::TakeSettings() {
  // Ignores changes while ShowSettings is filling and during construction, before
  // edtInitialClaimTypeID and the editors built before it exist.
  if (FShowingSettings || !edtInitialClaimTypeID) return;
  // A combo with no valid selection is stored as -1.
  const auto id = [](QComboBox* ACombo) { return VarToInt64Def(LookupComboValue(ACombo), -1); };
  TfrmPluginPersonsConfig::TSettings& settings = FForm.Settings();
  settings.StructAssignment = id(dbdStructAssignment);
  settings.HandlerAssignment = id(dbdAssignmentHandler);
  settings.DefaultContractStateNew = id(edtDefaultContractStateNew);
  settings.DefaultContractStateQuit = id(edtDefaultContractStateQuit);
  settings.InitialClaimStateID = id(edtInitialClaimStateID);
  settings.InitialClaimCoverTypeID = id(edtInitialClaimCoverTypeID);
  settings.InitialClaimTypeID = id(edtInitialClaimTypeID);
  settings.ContractSaveDir = edtContractSaveDir->text();
  settings.PersonSaveDir = edtPersonSaveDir->text();
  settings.OutboxFolder = edtOutbox->text();
  settings.DefaultBookingText = edtDefaultBookingText->text();
}

// Lists every product with its id in Qt::UserRole, ticked when FForm's ticked set contains that
// id.
void TfrmPluginPersonsConfigWidget::FillPremiumProductTypes() {
  // Signals are blocked so clearing and ticking items does not fire itemChanged and
  // ApplyPremiumFilter for each row.
  const QSignalBlocker block(lstPremiumProductTypes);
  lstPremiumProductTypes->clear();
  const TQVRecordSet& types = FForm.Products();
  for (int row = 0; row < types.RecordCount(); ++row) {
    auto* item = new QListWidgetItem(types.Value(row, QStringLiteral("descr")).toString(), lstPremiumProductTypes);
    item->setData(Qt::UserRole, types.Value(row, QStringLiteral("id")));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A product whose id cannot be read is checked against -1.
    item->setCheckState(FForm.PremiumProductTypesTicked().contains(VarToInt64Def(types.Value(row, QStringLiteral("id")), -1)) ? Qt::Checked : Qt::Unchecked);
  }
}

// Collects the ids of the ticked items and passes them, with the checkbox state, to FForm, which
// filters the premium grids.
void TfrmPluginPersonsConfigWidget::ApplyPremiumFilter() {
  QList<qint64> ticked;
  for (int i = 0; i < lstPremiumProductTypes->count(); ++i)
    if (lstPremiumProductTypes->item(i)->checkState() == Qt::Checked) ticked << VarToInt64Def(lstPremiumProductTypes->item(i)->data(Qt::UserRole), -1);
  // The list is captured by value, so the lambda works on this snapshot of the ticks.
  RunShowingErrors([this, ticked] { FForm.SetPremiumProductTypeFilter(cbPremiumFilter->isChecked(), ticked); });
}

// Sets the account group's title from FForm and shows either the settings viewer or the
// no-settings label.
void TfrmPluginPersonsConfigWidget::ShowAccountSettings() {
  if (!grpAccountSettings) return;
  grpAccountSettings->setTitle(FForm.AccountSettingsCaption());
  FAccountSettingsPages->setCurrentWidget(FForm.AccountSettingsVisible() ? static_cast<QWidget*>(FAccountSettingsViewer) : lblNoAccountSettings);
}

void TfrmPluginPersonsConfigWidget::StoreAdvPanels() {
  // The grids store their columns when they go; the panels go before their record sets.
  for (TFoldableGroupBox* panel : FAdvPanels) delete panel;
  FAdvPanels.clear();
}

// Rebuilds the extra product panels from FForm.AdvProductSettings(), clearing the old ones first
// so that repeated loads never stack panels.
void TfrmPluginPersonsConfigWidget::ShowAdvPanels() {
  StoreAdvPanels();
  for (const auto& item : FForm.AdvProductSettings()) {
    auto* panel = new TFoldableGroupBox(item->Caption(), FAdvPanelHost);
    panel->setObjectName(item->SettingsName());
    // These grids are not added to FGrids, so SetLanguage's choice refresh passes them by.
    auto* grid = new TQVGridView(panel->Content());
    grid->setObjectName(QStringLiteral("gv") + item->SettingsName());
    grid->setMinimumHeight(250 - 40);
    grid->SetRecordSet(&item->RecordSet());
    grid->RecordSetModel()->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
      const QString caption = FForm.ColumnCaption(AField);
      return caption.isEmpty() ? ACaption : caption;
    };
    grid->SetNavigatorVisible(true);
    grid->SetNavigatorButtonVisible(TQVGridView::nbCopy, false);
    if (FUserSettings) {
      // The item's settings name keys both the grid's view and the panel's folded state for this
      // user.
      grid->SetSettingsStores(FUserSettings.get(), &HostGlobalSettingsRef(), item->SettingsName());
      panel->SetStateStore(FUserSettings.get(), item->SettingsName());
    }
    auto* layout = new QVBoxLayout(panel->Content());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(grid);
    panel->setMinimumHeight(250);
    FAdvPanelLayout->addWidget(panel);
    FAdvPanels << panel;
  }
}

// Posts the product details, saves FForm, then saves the formula editor's data if it is open.
void TfrmPluginPersonsConfigWidget::SaveFormData() {
  // A refusal (shown by the viewer, raised by the form) keeps the form open with the rows being edited.
  if (!gvProductSpartDetails->Post()) throw EAbort();
  FForm.SaveFormData();
  if (FRecordFormulaForm->IsOpen()) FRecordFormulaForm->SaveData();
}

// Closes the formula editor, takes the editors' values into the settings one last time, then lets
// FForm close.
void TfrmPluginPersonsConfigWidget::FormClose() {
  if (FRecordFormulaForm->IsOpen()) FRecordFormulaForm->CloseEditor();
  TakeSettings();
  FForm.FormClose();
}

void TfrmPluginPersonsConfigWidget::BeforeUnInit() {
  // Each extra panel's grid stores its view as it goes.
  StoreAdvPanels();
}

// Registers this widget under the form class name "TfrmPluginPersonsConfig", with a factory that
// creates it for a plugin and parent.
const TPluginFormClass TfrmPluginPersonsConfigWidget::ClassRef{
    "TfrmPluginPersonsConfig",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginPersonsConfigWidget(APlugin, AParent); }};
