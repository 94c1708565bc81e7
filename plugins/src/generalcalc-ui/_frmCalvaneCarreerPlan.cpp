/*
 * Builds the career plan form: a grid of career types on the left, and beside it tabbed pages for
 * the type's settings, its fixed settings and its provision levels. The level pages nest further
 * tabs for the levels grid or script, the investment data, special agreements and overrun rules,
 * with the volume and structure settings alongside. Every grid and viewer is bound to a record set
 * owned by FEditor, an editor built over dmCalvaneMain. The form itself only lays out widgets,
 * translates texts and reacts to events. Data is loaded on the first show, and changing the grid's
 * row asks the editor to switch types, returning to the old row if that fails. The editor's
 * visibility callback decides which columns, tabs and groups appear, and saving, discarding and
 * closing are all handed to the editor.
 */
#include "plugins/src/generalcalc-ui/_frmCalvaneCarreerPlan.h"

#include "plugins/src/generalcalc-ui/_CalvaneFormWidgets.h"
#include "plugins/src/generalcalc-ui/_CalvaneScriptEditWidget.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/framework/FieldChoices.h"
#include "host/framework/MainInterface.h"
#include "host/ui/FormErrors.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
// Turns a list of string literals into a QStringList, used for every column and field list below.
QStringList Fields(std::initializer_list<const char*> ANames) {
  QStringList fields;
  for (const char* name : ANames) fields << QLatin1String(name);
  return fields;
}

// Columns of the career types grid. The settings viewer shows these same fields plus the two
// splitter type fields.
const QStringList TypeColumns =
    Fields({"title", "descr", "payrecordtypeid", "ownerpmtdescr", "structpmtdescr", "overrun_destpersontype", "overrun_payrecordtypeid",
            "overrun_pmtdescr", "accounttypeid", "overrun_accounttypeid", "provfactor", "provfactoruv", "payvaluesource",
            "payvaluepercentbase", "fwdcareertype", "ignoremissinglevels", "allowoverpay", "leveldiffmode", "stornobookingruleid",
            "overrun_stornobookingruleid", "fwdzeropayments", "allowswingbackdiff", "advprov_pmtdescr"});
// The fullest column set of the levels grid. ApplyVisibility copies it and drops inv,
// ignoreautosens or invuv, so every column the grid may show must be listed here.
const QStringList LevelColumns =
    Fields({"producttypeid", "producttypegroupid", "validpayrecordtypeid", "ignoreautosens", "inv", "invuv", "level",
            "contractformulaconditionid", "percent", "percentuv", "percentprovtableid", "percentuvprovtableid", "percentevformulaid",
            "percentuvformulaid", "percentmode", "valuesourceuv", "payrecordtypeid", "stornobookingruleid", "paymentsplittertypeid",
            "provfactor", "provfactoruv", "fixedamountev", "fixedamountuv", "fixedamountevformulaid", "fixedamountuvformulaid",
            "specialprovbasetype", "percentspecialprovev", "percentspecialprovuv", "provfactorspecialprovev", "provfactorspecialprovuv",
            "specialprovevfixedformulaid", "specialprovuvfixedformulaid", "specialprovmodeid", "advprovbasetype", "advprovattendantpercent",
            "advprovbrokerpercent", "advprovrecruiterpercent", "advprovbranchofficepercent", "advprovcustresppercent"});
}  // namespace

// The widgets are created without a parent and only get one when added to a splitter, tab widget,
// group or layout below. FEditor works on the shared dmCalvaneMain module.
TfrmCalvaneCarreerPlan::TfrmCalvaneCarreerPlan(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FEditor(*dmCalvaneMain), lblCaption(new QLabel(this)), gvCareerTypes(new TQVGridView),
      pgCareer(new QTabWidget), cxQVDetailViewerSettings(new TQVDetailViewer), gvFixedSettings(new TQVGridView),
      cxEdtVwrLevelSettings(new TQVDetailViewer), cxQVPageControlLevels(new QTabWidget), pgCarrerCalc(new QTabWidget),
      gvCareerPlan(new TQVGridView), tvScript(new QTreeWidget), fsSyntaxMemo(new TCalvaneScriptEditWidget),
      cxQVDetailViewerCareerVolSettings(new TQVDetailViewer), cxQVDetailViewerStructSettings(new TQVDetailViewer),
      edtCareerFormulaVolSettings(new TQVDetailViewer), edtCareerSysScriptVolSettings(new TQVDetailViewer),
      cxQVDetailViewer1(new TQVDetailViewer), gvProdCurrencies(new TQVGridView), gvProductPersonLevels(new TQVGridView),
      gvCareerSpecialAgreements(new TQVGridView), gvCarreerOverrun(new TQVGridView) {
  setObjectName(QStringLiteral("frmCalvaneCarreerPlan"));
  SetCaptionFont(*lblCaption);
  // Gives each widget the object name it is known by.
  const auto name = [](QObject* AObject, const char* AName) { AObject->setObjectName(QLatin1String(AName)); };
  name(gvCareerTypes, "gvCareerTypes");
  name(pgCareer, "pgCareer");
  name(cxQVDetailViewerSettings, "cxQVDetailViewerSettings");
  name(gvFixedSettings, "gvFixedSettings");
  name(cxEdtVwrLevelSettings, "cxEdtVwrLevelSettings");
  name(cxQVPageControlLevels, "cxQVPageControlLevels");
  name(pgCarrerCalc, "pgCarrerCalc");
  name(gvCareerPlan, "gvCareerPlan");
  name(tvScript, "tvScript");
  name(fsSyntaxMemo, "fsSyntaxMemo");
  name(cxQVDetailViewerCareerVolSettings, "cxQVDetailViewerCareerVolSettings");
  name(cxQVDetailViewerStructSettings, "cxQVDetailViewerStructSettings");
  name(edtCareerFormulaVolSettings, "edtCareerFormulaVolSettings");
  name(edtCareerSysScriptVolSettings, "edtCareerSysScriptVolSettings");
  name(cxQVDetailViewer1, "cxQVDetailViewer1");
  name(gvProdCurrencies, "gvProdCurrencies");
  name(gvProductPersonLevels, "gvProductPersonLevels");
  name(gvCareerSpecialAgreements, "gvCareerSpecialAgreements");
  name(gvCarreerOverrun, "gvCarreerOverrun");

  // Settings of the type.
  auto* settingsScroll = new QScrollArea;
  // Resizable, so the settings viewer follows the scroll area's width and only scrolls vertically.
  settingsScroll->setWidgetResizable(true);
  settingsScroll->setWidget(cxQVDetailViewerSettings);
  // Page adds a tab with no text and returns the content widget; SetLanguage later finds the tab
  // through that widget to set its caption. Group registers the box so its title is translated
  // too.
  tbsCareerSettings = Page(pgCareer, Group(settingsScroll, "FRM_CPSETTINGSVIEWER"));
  tbsCareerFixed = Page(pgCareer, gvFixedSettings);

  // Provision levels: the level mode over the level pages.
  auto* levelsPage = new QWidget;
  auto* levelsLayout = new QVBoxLayout(levelsPage);
  // The level mode viewer sits above the level pages, and only the pages get the extra height
  // (stretch 1).
  levelsLayout->addWidget(Group(cxEdtVwrLevelSettings, "FRM_CPLEVELMODE"));
  levelsLayout->addWidget(cxQVPageControlLevels, 1);
  tbsCareerLevelsPage = Page(pgCareer, levelsPage);

  // "Provisionsstufen": levels or script beside the volume and structure settings.
  tbsCareerLevels = Page(pgCarrerCalc, gvCareerPlan);
  auto* scriptSplitter = new QSplitter(Qt::Horizontal);
  scriptSplitter->addWidget(tvScript);
  scriptSplitter->addWidget(fsSyntaxMemo);
  // Starting widths in pixels for the script tree and the script editor.
  scriptSplitter->setSizes({260, 640});
  tbsCareerScript = Page(pgCarrerCalc, scriptSplitter);
  auto* side = new QWidget;
  auto* sideLayout = new QVBoxLayout(side);
  sideLayout->setContentsMargins(0, 0, 0, 0);
  sideLayout->addWidget(Group(cxQVDetailViewerCareerVolSettings, "FRM_CPVOLUME"));
  sideLayout->addWidget(Group(cxQVDetailViewerStructSettings, "FRM_CPSTRUCT"));
  // Three groups share the FRM_CPVOLUME title. ApplyVisibility shows or hides them separately
  // through their group boxes.
  sideLayout->addWidget(Group(edtCareerFormulaVolSettings, "FRM_CPVOLUME"));
  sideLayout->addWidget(Group(edtCareerSysScriptVolSettings, "FRM_CPVOLUME"));
  sideLayout->addStretch(1);
  auto* planSplitter = new QSplitter(Qt::Horizontal);
  planSplitter->addWidget(pgCarrerCalc);
  planSplitter->addWidget(side);
  // The calc tabs take the added width; the side column has no stretch factor set.
  planSplitter->setStretchFactor(0, 3);
  tbsCareerPlan = Page(cxQVPageControlLevels, planSplitter);

  // Investment settings, special agreements, surplus rules.
  auto* investment = new QWidget;
  auto* investmentLayout = new QVBoxLayout(investment);
  investmentLayout->addWidget(cxQVDetailViewer1);
  investmentLayout->addWidget(gvProdCurrencies, 1);
  tbsLevelInvestment = Page(cxQVPageControlLevels, investment);
  auto* special = new QSplitter(Qt::Vertical);
  special->addWidget(Group(gvProductPersonLevels, "FRM_CPPERSONLEVELS"));
  special->addWidget(Group(gvCareerSpecialAgreements, "FRM_CPLEVELAGREEMENTS"));
  tbsCareerSepcial = Page(cxQVPageControlLevels, special);
  tbsCareerOverrun = Page(cxQVPageControlLevels, gvCarreerOverrun);

  auto* typesGroup = Group(gvCareerTypes, "FRM_CPTYPES");
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(typesGroup);
  splitter->addWidget(pgCareer);
  // Starting widths for the types list and the pages.
  splitter->setSizes({420, 980});
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblCaption);
  layout->addWidget(splitter, 1);

  // Grids and viewers over the editor's sets.
  const auto grid = [](TQVGridView* AGrid, TQVRecordSet& ARows, const QStringList& AColumns) {
    SetUpCalvaneEditorGrid(*AGrid);
    AGrid->SetNavigatorVisible(true);
    AGrid->SetRecordSet(&ARows);
    AGrid->SetColumns(AColumns);
  };
  grid(gvCareerTypes, FEditor.CareerTypes(), TypeColumns);
  grid(gvFixedSettings, FEditor.FixedSettings(),
       Fields({"producttypeid", "destpersontype", "percent", "payrecordtypeid", "pmtdescr", "destpersonid", "accounttypeid",
               "validpayrecordtypeid", "keepincomingamount", "provfactor", "amountsignmode", "stornobookingruleid",
               "amountcontractformulaid", "contractformulaconditionid", "paymentsplittertypeid"}));
  grid(gvCareerPlan, FEditor.CareerPlan(), LevelColumns);
  grid(gvProdCurrencies, FEditor.ProdCurrencies(), Fields({"producttypeid", "currencyid", "invmode"}));
  grid(gvProductPersonLevels, FEditor.ProductPersonLevels(),
       Fields({"producttypeid", "addressid", "level", "percentfix", "percentuvfix", "minlevel", "maxlevel", "percentmode", "advinvev",
               "advinvuv"}));
  grid(gvCareerSpecialAgreements, FEditor.CareerSpecialAgreements(),
       Fields({"validlevel", "sellingpartnerid", "producttypeid", "diffuv", "diffev"}));
  grid(gvCarreerOverrun, FEditor.CarreerOverrun(),
       Fields({"producttypeid", "addressid", "overrunpercent", "payrecordtypeid", "accounttypeid", "stornobookingruleid",
               "paymentsplittertypeid"}));
  // Every viewer is bound to CareerTypes, so all of them, including the currency and inv mode
  // viewer, edit fields of the current type row.
  const auto viewer = [this](TQVDetailViewer* AViewer, const QStringList& AFields) {
    AViewer->CaptionTranslator = CalvaneFieldCaption;
    if (IMainInterface* main = HostMainInterface()) AViewer->SetFormatSettings(main->FormatSettings());
    AViewer->PostImmediately = true;  // into the tracked row: stored with the form
    AViewer->SetRecordSet(&FEditor.CareerTypes());
    AViewer->SetFields(AFields);
  };
  viewer(cxQVDetailViewerSettings, TypeColumns + Fields({"paymentsplittertypeid", "overrun_paymentsplittertypeid"}));
  viewer(cxEdtVwrLevelSettings, Fields({"levelmode"}));
  viewer(cxQVDetailViewerCareerVolSettings,
         Fields({"vol_payrecordtypeid", "vol_accounttypeid", "vol_structbookingmodeid", "vol_excludepayouts", "vol_beforevaldate"}));
  viewer(cxQVDetailViewerStructSettings, Fields({"maxdeep", "structmode"}));
  viewer(edtCareerFormulaVolSettings, Fields({"vol_contractformulaid"}));
  viewer(edtCareerSysScriptVolSettings, Fields({"vol_sysscript"}));
  viewer(cxQVDetailViewer1, Fields({"currencyid", "invmode"}));
  tvScript->setHeaderHidden(true);

  // Changing the row in the types grid goes through CareerTypeChanged, which lets the editor save
  // and switch types.
  connect(gvCareerTypes->RecordSetModel(), &TQVRecordSetModel::ActiveRowChanged, this, [this] { CareerTypeChanged(); });
  // The script tree is built the first time the script tab becomes current, not in the
  // constructor.
  connect(pgCarrerCalc, &QTabWidget::currentChanged, this, [this] {
    if (pgCarrerCalc->currentWidget() == tbsCareerScript) FillScriptTree();
  });
  // The lambda captures this; the destructor clears it so the editor cannot call into a destroyed
  // form.
  FEditor.OnVisibilityChanged = [this] { ApplyVisibility(); };
  // Each edit of the script is handed straight to the editor, and the check button returns the
  // editor's verdict.
  fsSyntaxMemo->OnTextChanged = [this](const QString& AText) { FEditor.SetScriptText(AText); };
  fsSyntaxMemo->OnCheck = [this] { return FEditor.CheckScript(); };
  // Runs last because it looks up tabs and group boxes that have to exist by this point.
  SetLanguage();
}

TfrmCalvaneCarreerPlan::~TfrmCalvaneCarreerPlan() { FEditor.OnVisibilityChanged = nullptr; }

// The content widget is what identifies the tab later through indexOf, even while the tab is
// hidden.
QWidget* TfrmCalvaneCarreerPlan::Page(QTabWidget* APages, QWidget* AContent) {
  APages->addTab(AContent, QString());
  return AContent;
}

// The group stores its text key as a property and is added to FGroups, so SetLanguage can set the
// title again whenever the language changes. The layout created here is owned by the group.
QGroupBox* TfrmCalvaneCarreerPlan::Group(QWidget* AContent, const char* AName) {
  auto* group = new QGroupBox;
  group->setProperty("textKey", QLatin1String(AName));
  (new QVBoxLayout(group))->addWidget(AContent);
  FGroups << group;
  return group;
}

void TfrmCalvaneCarreerPlan::SetLanguage() {
  lblCaption->setText(CalvaneText("FRM_CPCAPTION"));
  // The stored key is turned back into a char pointer for CalvaneText.
  for (QGroupBox* group : FGroups) group->setTitle(CalvaneText(group->property("textKey").toByteArray().constData()));
  // Finds a tab by its page widget and sets its text. Hidden tabs keep their index, so hidden
  // pages are translated too.
  const auto tab = [](QTabWidget* APages, QWidget* APage, const char* AKey) { APages->setTabText(APages->indexOf(APage), CalvaneText(AKey)); };
  tab(pgCareer, tbsCareerSettings, "FRM_CPSETTINGS");
  tab(pgCareer, tbsCareerFixed, "FRM_CPFIXED");
  tab(pgCareer, tbsCareerLevelsPage, "FRM_CPLEVELPAGE");
  tab(cxQVPageControlLevels, tbsCareerPlan, "FRM_CPLEVELPAGE");
  tab(cxQVPageControlLevels, tbsLevelInvestment, "FRM_CPINVESTMENT");
  tab(cxQVPageControlLevels, tbsCareerSepcial, "FRM_CPSPECIAL");
  tab(cxQVPageControlLevels, tbsCareerOverrun, "FRM_CPOVERRUN");
  tab(pgCarrerCalc, tbsCareerLevels, "FRM_CPLEVELS");
  tab(pgCarrerCalc, tbsCareerScript, "FRM_CPSCRIPT");
  fsSyntaxMemo->SetCheckCaption(CalvaneText("FRM_CHECKSCRIPT"));
  // The level mode in the order users know it; the inv mode's three choices in the viewer and the grid.
  cxEdtVwrLevelSettings->SetFieldChoices(QStringLiteral("levelmode"), ValueListChoices(FEditor.LevelModeItems()));
  const QList<TFieldChoice> invModes = ValueListChoices(FEditor.InvModeItems());
  cxQVDetailViewer1->SetFieldChoices(QStringLiteral("invmode"), invModes);
  gvProdCurrencies->RecordSetModel()->SetColumnChoices(QStringLiteral("invmode"), invModes);
  // Lets each model and viewer rebuild its translated captions.
  for (TQVGridView* grid : {gvCareerTypes, gvFixedSettings, gvCareerPlan, gvProdCurrencies, gvProductPersonLevels,
                            gvCareerSpecialAgreements, gvCarreerOverrun})
    grid->RecordSetModel()->LanguageChanged();
  for (TQVDetailViewer* viewer : {cxQVDetailViewerSettings, cxEdtVwrLevelSettings, cxQVDetailViewerCareerVolSettings,
                                  cxQVDetailViewerStructSettings, edtCareerFormulaVolSettings, edtCareerSysScriptVolSettings,
                                  cxQVDetailViewer1})
    viewer->LanguageChanged();
  // The tree is rebuilt only if it was already built. Clearing the flag lets FillScriptTree past
  // its guard; otherwise the tree waits for the script tab.
  if (FScriptTreeFilled) {
    FScriptTreeFilled = false;
    FillScriptTree();
  }
}

// Only the first show loads data. FSelecting stays set during Load so that row changes caused by
// loading do not reach CareerTypeChanged. TReset clears the flag even when Load raises, and
// visibility is applied whether or not the load succeeded.
void TfrmCalvaneCarreerPlan::AfterShow(bool AFirst) {
  if (!AFirst) return;
  RunShowingFormErrors([this] {
    FSelecting = true;
    struct TReset {
      bool& Flag;
      ~TReset() { Flag = false; }
    } reset{FSelecting};
    FEditor.Load();
    ShowScript();
  });
  ApplyVisibility();
}

// qvrsCareerTypesBeforeRecordChange and ...AfterRecordChange: the type shown is saved first; a failed save
// keeps it shown (the grid goes back to it).
void TfrmCalvaneCarreerPlan::CareerTypeChanged() {
  // Guards against re-entry: the SetRecNo below fires ActiveRowChanged again, and this flag makes
  // that call return at once.
  if (FSelecting) return;
  FSelecting = true;
  struct TReset {
    bool& Flag;
    ~TReset() { Flag = false; }
  } reset{FSelecting};
  // If switching fails, the grid moves back to the editor's master row. With no master row (back
  // below 0) the grid stays where it is and the script is not refreshed.
  if (!RunShowingFormErrors([this] { FEditor.SelectCurrentCareerType(); })) {
    const int back = FEditor.MasterRecNo();
    if (back >= 0) FEditor.CareerTypes().SetRecNo(back);
    return;
  }
  ShowScript();
}

void TfrmCalvaneCarreerPlan::ShowScript() {
  // The script is editable only when a type is selected and the record set reports the row as
  // user-writeable.
  fsSyntaxMemo->SetScript(FEditor.ScriptText(), FEditor.SelectedCareerType() >= 0, FEditor.CareerTypes().IsRecordUserWriteable(-1));
}

void TfrmCalvaneCarreerPlan::ApplyVisibility() {
  const TCalvaneCarreerPlanEditor::TVisibility v = FEditor.CurrentVisibility();
  // Starts from the full list every time, so columns removed on an earlier call come back once
  // visibility allows them.
  QStringList levels = LevelColumns;
  if (!v.InvColumns) {
    levels.removeAll(QStringLiteral("inv"));
    levels.removeAll(QStringLiteral("ignoreautosens"));
  }
  if (!v.InvUVColumn) levels.removeAll(QStringLiteral("invuv"));
  gvCareerPlan->SetColumns(levels);
  // Tabs are hidden rather than removed, so Page's indexOf lookups keep working.
  const auto show = [](QTabWidget* APages, QWidget* APage, bool AVisible) { APages->setTabVisible(APages->indexOf(APage), AVisible); };
  show(cxQVPageControlLevels, tbsCareerPlan, v.CareerPlan);
  show(cxQVPageControlLevels, tbsLevelInvestment, v.LevelInvestment);
  show(cxQVPageControlLevels, tbsCareerSepcial, v.CareerSpecial);
  show(cxQVPageControlLevels, tbsCareerOverrun, v.CareerOverrun);
  cxQVPageControlLevels->setVisible(v.LevelTabs);
  // The level pages: none shown for "do not use"; else "Provisionsstufen" when the shown page went.
  if (v.LevelTabs && !cxQVPageControlLevels->isTabVisible(cxQVPageControlLevels->currentIndex()))
    cxQVPageControlLevels->setCurrentWidget(v.CareerPlan ? tbsCareerPlan : tbsCareerOverrun);
  show(pgCarrerCalc, tbsCareerScript, v.CareerScript);
  show(pgCarrerCalc, tbsCareerLevels, v.CareerLevels);
  // Same rule for the levels and script tabs: if the current one was hidden, the script is chosen
  // when it is visible, otherwise the levels.
  if (!pgCarrerCalc->isTabVisible(pgCarrerCalc->currentIndex()))
    pgCarrerCalc->setCurrentWidget(v.CareerScript ? tbsCareerScript : tbsCareerLevels);
  // The viewers show in their groups.
  cxQVDetailViewerCareerVolSettings->parentWidget()->setVisible(v.VolSettings);
  edtCareerFormulaVolSettings->parentWidget()->setVisible(v.FormulaVolSettings);
  edtCareerSysScriptVolSettings->parentWidget()->setVisible(v.SysScriptVolSettings);
}

// tbsCareerScriptShow: the tree is filled once.
void TfrmCalvaneCarreerPlan::FillScriptTree() {
  if (FScriptTreeFilled) return;
  FScriptTreeFilled = true;
  // A wait cursor is shown while the tree is built and restored once it is done.
  QApplication::setOverrideCursor(Qt::WaitCursor);
  tvScript->clear();
  // The recursive lambda must refer to itself, so it is held in a std::function and captured by
  // reference.
  const std::function<void(QTreeWidgetItem*, const TCalvaneCarreerPlanEditor::TScriptTreeNode&)> add =
      [&add](QTreeWidgetItem* AParent, const TCalvaneCarreerPlanEditor::TScriptTreeNode& ANode) {
        auto* item = new QTreeWidgetItem(AParent, {ANode.Text});
        for (const TCalvaneCarreerPlanEditor::TScriptTreeNode& child : ANode.Children) add(item, child);
      };
  // Each top-level node of the editor's tree becomes a root item, and its children are added
  // recursively beneath it.
  for (const TCalvaneCarreerPlanEditor::TScriptTreeNode& group : FEditor.ScriptTree()) {
    auto* node = new QTreeWidgetItem(tvScript, {group.Text});
    for (const TCalvaneCarreerPlanEditor::TScriptTreeNode& child : group.Children) add(node, child);
  }
  // Opens the first two top-level groups.
  tvScript->topLevelItem(0)->setExpanded(true);
  tvScript->topLevelItem(1)->setExpanded(true);
  QApplication::restoreOverrideCursor();
}

// Changes not stored yet (rows, the script, text typed and not confirmed) are asked about as on every
// form: Yes stores them all, No drops them all, Cancel keeps the form.
bool TfrmCalvaneCarreerPlan::CanClose() { return AskSaveChanges(); }

// There are pending changes when the base form, the editor's rows or the script report any.
bool TfrmCalvaneCarreerPlan::HasPendingChanges() const {
  return TPluginForm::HasPendingChanges() || FEditor.HasPendingChanges() || FEditor.ScriptChanged();
}

// The base form drops its own changes first, then the editor cancels its rows.
void TfrmCalvaneCarreerPlan::DiscardChanges() {
  TPluginForm::DiscardChanges();
  FEditor.CancelChanges();
}

// A refusal raises: the form stays open with its edits, nothing of it stored by anyone else.
void TfrmCalvaneCarreerPlan::SaveFormData() { FEditor.SaveFormData(); }

// Closing the editor shows any error instead of passing it on, so the form still closes.
void TfrmCalvaneCarreerPlan::FormClose() {
  RunShowingFormErrors([this] { FEditor.Close(); });
}

// The name and factory used to create this form from its class reference.
const TPluginFormClass TfrmCalvaneCarreerPlan::ClassRef{"TfrmCalvaneCarreerPlan", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmCalvaneCarreerPlan(APlugin, AParent);
}};
