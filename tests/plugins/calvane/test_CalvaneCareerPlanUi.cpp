// The career plan editor as a user opens it from the desktop client's menu (offscreen), with the persons and
// general calculation modules' client builds: pages by level mode, the script check, the look-ups, and the
// career organisation run again after the editor changed it. Only the widgets' inline accessors are used:
// the form's code is the loaded module's. Pictures in English and German go to screenshots/.
#include "host/data/AccessScope.h"
#include "CareerOrganisation.h"

#include "plugins/src/generalcalc-ui/_CalvaneScriptEditWidget.h"
#include "plugins/src/generalcalc-ui/_frmCalvaneCarreerPlan.h"

#include "host/framework/CVBLang.h"
#include "host/dataimport/DocAdminPlugin.h"
#include "host/framework/ScriptedFileChoiceService.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/UserAccess.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/PluginFormTabs.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/QVRessourceViewer.h"

#include "CalvaneGridUi.h"
#include "support/ClientUiTest.h"

#include <QAction>
#include <QListWidget>
#include <QTableView>
#include <QTimer>
#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileSystemModel>
#include <QMenu>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTreeView>
#include <QHeaderView>
#include <QLabel>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

namespace {

using namespace career;

const TGUID PersonsModule{"{14003704-5069-4B18-AA23-A71F76B231C2}"};
const TGUID CalvaneModule{"{0D40BB37-C17D-446B-A3A1-D302A5B5356D}"};
constexpr int ContractsFormRight = 3;  // the persons module's right naming the contracts form

// Types over the text of a cell: F2 opens it, the text replaces what it held, Tab leaves it.
void TypeInto(TQVGridView* AGrid, int ARow, const QString& AField, const QString& AText) {
  AGrid->setFocus();
  AGrid->setCurrentIndex(AGrid->model()->index(ARow, Column(AGrid, AField)));
  QTest::keyClick(AGrid, Qt::Key_F2);
  QWidget* editor = QApplication::focusWidget();
  ASSERT_NE(editor, nullptr);
  QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClicks(editor, AText);
  QTest::keyClick(editor, Qt::Key_Tab);
}

// Chooses the entry of a viewer's combo box holding AValue, as a user picks it.
void Pick(TQVDetailViewer* AViewer, const QString& AField, const QVariant& AValue) {
  TQVFieldEdit* edit = AViewer->FieldEdit(AField);
  ASSERT_NE(edit, nullptr) << AField.toStdString();
  auto* combo = qobject_cast<QComboBox*>(edit->Editor());
  ASSERT_NE(combo, nullptr) << AField.toStdString();
  const int index = combo->findData(AValue);
  ASSERT_GE(index, 0) << AField.toStdString();
  combo->setCurrentIndex(index);
  QApplication::processEvents();
}

QStringList ComboTexts(TQVDetailViewer* AViewer, const QString& AField) {
  QStringList texts;
  if (auto* combo = qobject_cast<QComboBox*>(AViewer->FieldEdit(AField)->Editor()))
    for (int i = 1; i < combo->count(); ++i) texts << combo->itemText(i);
  return texts;
}

class CalvaneCareerPlanUiTest : public CalvaneCareerTest {
protected:
  // The special agreements of the contract from K1, looked at while the dialog runs (its own event loop).
  void ShowAgreements(const QString& ALanguage);
  // A clerk's contracts form offering no special agreements, then K1's once granted right 100.
  void ClerkWithoutRight100(const QString& ALanguage);

  static void SetUpTestSuite() { EnsureWidgetApplication("test_CalvaneCareerPlanUi"); }
  void Open(const QString& ALanguage, const std::function<void()>& AChange = {}) {
    StartClient(ALanguage, AChange);
    if (::testing::Test::HasFatalFailure()) return;
    const QString menu = ALanguage == u"de" ? QStringLiteral("Konfiguration") : QStringLiteral("Configuration");
    const QString entry = ALanguage == u"de" ? QStringLiteral("Karrierepläne") : QStringLiteral("Career plans");
    FForm = ChooseForm<TfrmCalvaneCarreerPlan>(*FWindow, menu, entry, QStringLiteral("frmCalvaneCarreerPlan"));
  }
  // The career organisation in a client session with its main window, in ALanguage.
  void StartClient(const QString& ALanguage, const std::function<void()>& AChange = {}) {
    FLanguage = ALanguage;
    FFormats = ALanguage == u"de" ? TFormatSettings::German() : TFormatSettings::English();
    FClientBuilds = true;
    StartCase(AChange);
    if (::testing::Test::HasFatalFailure()) return;
    TCVBLang::SetLanguageOverride(ALanguage);
    auto messages = std::make_unique<TScriptedMessageService>();
    FMessages = messages.get();
    FSession->Main().SetMessages(std::move(messages));
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(1400, 800);
    FWindow->show();
  }
  void TearDown() override {
    FWindow.reset();
    CalvaneCareerTest::TearDown();
    TCVBLang::SetLanguageOverride(QString());
  }
  bool CloseForm() {
    TPluginFormTabs& forms = FWindow->Forms();
    for (int i = 0; i < forms.Count(); ++i)
      if (forms.Form(i) == FForm) return forms.Close(i);
    return false;
  }
  QStringList CareerItems() { return Engine()->Get_CalcModuleList({motCareer}); }
  // The contracts form from its menu entry, its first contract focused, "Sondervereinbarungen" pressed: the
  // entry of the menu shown whose text holds AText (the first entry for ""); nullptr without it.
  QAction* SpecialAgreementsEntry(const QString& ALanguage, const QString& AText) {
    const QString menu = ALanguage == u"de" ? QStringLiteral("Vertrieb") : QStringLiteral("Sales");
    const QString entry = ALanguage == u"de" ? QStringLiteral("Verträge Übersicht") : QStringLiteral("Contracts Overview");
    QWidget* form = ChooseForm<QWidget>(*FWindow, menu, entry, QStringLiteral("frmPluginQVNWMProducts"));
    if (!form) return nullptr;
    auto* contracts = form->findChild<TQVGridView*>(QStringLiteral("gvtblContracts"));
    if (!contracts || contracts->model()->rowCount() == 0) {
      ADD_FAILURE() << "no contract shown";
      return nullptr;
    }
    contracts->setCurrentIndex(contracts->model()->index(0, 0));
    QAbstractButton* button = contracts->UserButton(1);
    EXPECT_EQ(button->text(), ALanguage == u"de" ? QStringLiteral("Sondervereinbarungen") : QStringLiteral("Special agreements"));
    QTest::mouseClick(button, Qt::LeftButton);
    QMenu* popup = nullptr;  // the menu shown (one closed before may wait to be freed)
    for (QMenu* menu : form->findChildren<QMenu*>(QStringLiteral("mnuSpecialAgreements")))
      if (menu->isVisible()) popup = menu;
    if (!popup) return nullptr;
    for (QAction* action : popup->actions())
      if (action->text().contains(AText)) return action;
    return nullptr;
  }
  // The tab of APage is shown.
  static bool Shown(QTabWidget* APages, const char* APage) {
    for (int i = 0; i < APages->count(); ++i)
      if (APages->tabText(i) == QLatin1String(APage)) return APages->isTabVisible(i);
    return false;
  }

  std::unique_ptr<TClientMainWindow> FWindow;
  TScriptedMessageService* FMessages = nullptr;
  TfrmCalvaneCarreerPlan* FForm = nullptr;
};

// The structure case edited in the window: K1's level 3 pays 25 % and a type K3 is added; after the form
// closed K3 is an item, and a run in this process pays B 142.50 at 15 % and D 47.50 at 5 %, the rest as before.
TEST_F(CalvaneCareerPlanUiTest, EditedPlanPaysInTheNextRun) {
  Open(QStringLiteral("en"));
  ASSERT_NE(FForm, nullptr);
  const int itemsBefore = int(CareerItems().size());
  TQVGridView* types = FForm->CareerTypesGrid();
  ASSERT_EQ(types->model()->rowCount(), 2);
  EXPECT_EQ(Headers(types).mid(0, 3), (QStringList{"Title", "Description", "Pay record type"}));
  TQVGridView* levels = FForm->CareerPlanGrid();
  ASSERT_EQ(levels->model()->rowCount(), 4);
  ASSERT_EQ(levels->model()->index(2, Column(levels, QStringLiteral("level"))).data().toString(), QStringLiteral("3"));
  TypeInto(levels, 2, QStringLiteral("percent"), QStringLiteral("25"));
  QTest::mouseClick(levels->NavigatorButton(TQVGridView::nbPost), Qt::LeftButton);
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_careerplan"), {"percent"}).value(4), QStringLiteral("22")) << "stored with the form";

  // K3: appended by the navigator (K1 is saved first), its title typed, its modes picked.
  QTest::mouseClick(types->NavigatorButton(TQVGridView::nbAppend), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_careerplan"), {"percent"}).value(4), QStringLiteral("25"));
  QTest::keyClicks(QApplication::focusWidget(), QStringLiteral("K3"));
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
  Pick(FForm->LevelSettings(), QStringLiteral("levelmode"), 2);
  auto* settings = FForm->findChild<TQVDetailViewer*>(QStringLiteral("cxQVDetailViewerSettings"));
  ASSERT_NE(settings, nullptr);
  Pick(settings, QStringLiteral("overrun_destpersontype"), 3);
  SaveScreenshot(FForm, QStringLiteral("CalvaneCareerPlanNewType_en"));
  FMessages->Expect(QStringLiteral("save your changes before close"), mrYes);
  EXPECT_TRUE(CloseForm());
  EXPECT_EQ(Rows(QStringLiteral("nwmgc_careertype"), {"title", "levelmode", "overrun_destpersontype"}).value(2), QStringLiteral("K3 2 3"));
  const QStringList items = CareerItems();
  EXPECT_EQ(items.size(), itemsBefore + 1);
  EXPECT_TRUE(items.filter(QStringLiteral("=K3")).size() == 1) << items.join(u'\n').toStdString();

  ASSERT_TRUE(Run()) << Log().toStdString();
  QStringList expected = StructureRows;
  expected[2] = QStringLiteral("102 142.50 11 0 15 uv no");
  expected[3] = QStringLiteral("104 47.50 11 0 5 uv no");
  EXPECT_EQ(Bookings(), expected) << Log().toStdString();
}

// The pages follow the level mode (6 -> 7 -> 16 -> 5) without leaving the type; the script check puts the
// caret on the error's line; the fixed settings' and overrun rules' person look-ups.
TEST_F(CalvaneCareerPlanUiTest, PagesScriptAndLookUps) {
  qint64 dealer = 0, seller = 0;
  Open(QStringLiteral("en"), [&] {
    const qint64 sellers = Insert(QStringLiteral("adr_assignments"), {{"descr", "Selling partners"}});
    const qint64 dealers = Insert(QStringLiteral("adr_assignments"), {{"descr", "Dealers"}});
    TGlobalSettings settings(Db());
    settings.WriteString(QStringLiteral("NWM"), QStringLiteral("VPAss"), QString::number(sellers));
    settings.WriteString(QStringLiteral("NWM"), QStringLiteral("HandAss"), QString::number(dealers));
    dealer = Insert(QStringLiteral("adresses"), {{"name", "Dealer"}});
    seller = Insert(QStringLiteral("adresses"), {{"name", "Seller"}});
    Insert(QStringLiteral("adresses"), {{"name", "Other"}});
    Insert(QStringLiteral("adr_addressassignments"), {{"addressid", dealer}, {"assignmentid", dealers}});
    Insert(QStringLiteral("adr_addressassignments"), {{"addressid", seller}, {"assignmentid", sellers}});
  });
  ASSERT_NE(FForm, nullptr);
  EXPECT_EQ(FForm->Pages()->tabText(0), QStringLiteral("Settings"));
  EXPECT_EQ(ComboTexts(FForm->LevelSettings(), QStringLiteral("levelmode")).mid(4, 2), (QStringList{"Formula", "Volume OV/CV"}));
  QTabWidget* levels = FForm->LevelPages();
  QTabWidget* calc = FForm->CalcPages();
  TQVGridView* plan = FForm->CareerPlanGrid();
  const auto columnShown = [plan](const char* AField) { return !plan->isColumnHidden(Column(plan, QLatin1String(AField))); };

  FForm->Pages()->setCurrentIndex(2);
  Pick(FForm->LevelSettings(), QStringLiteral("levelmode"), 6);
  EXPECT_TRUE(Shown(calc, "Script"));
  EXPECT_FALSE(Shown(calc, "Levels"));
  EXPECT_FALSE(Shown(levels, "Special agreements"));
  // An error in line 3: shown, and the caret on it.
  calc->setCurrentIndex(1);
  QApplication::processEvents();
  TCalvaneScriptEditWidget* edit = FForm->ScriptEdit();
  ASSERT_TRUE(edit->Memo()->isEnabled());
  const QStringList lines = {"function GetCareerPercent(var AUV: Double; var AMode: Integer): Double;", "begin",
                             "  Result := missing;", "end;", "begin", "end."};
  for (const QString& line : lines) {
    QTest::keyClicks(edit->Memo(), line);
    if (&line != &lines.last()) QTest::keyClick(edit->Memo(), Qt::Key_Return);
  }
  FMessages->Expect(QStringLiteral("Undeclared identifier: 'missing'"));
  QTest::mouseClick(edit->CheckButton(), Qt::LeftButton);
  EXPECT_TRUE(FMessages->Unanswered().isEmpty());
  EXPECT_EQ(edit->Memo()->textCursor().blockNumber(), 2);
  EXPECT_EQ(edit->Memo()->textCursor().positionInBlock(), 12);
  SaveScreenshot(FForm, QStringLiteral("CalvaneCareerPlanScript_en"));

  Pick(FForm->LevelSettings(), QStringLiteral("levelmode"), 7);
  EXPECT_FALSE(Shown(calc, "Script"));
  EXPECT_TRUE(Shown(calc, "Levels"));
  EXPECT_TRUE(columnShown("inv") && columnShown("invuv") && columnShown("ignoreautosens"));
  EXPECT_FALSE(FForm->VolSettings()->parentWidget()->isHidden());
  EXPECT_TRUE(Shown(levels, "Investment settings"));
  SaveScreenshot(FForm, QStringLiteral("CalvaneCareerPlanLevels_en"));
  Pick(FForm->LevelSettings(), QStringLiteral("levelmode"), 16);
  EXPECT_TRUE(Shown(levels, "Provision levels"));
  EXPECT_TRUE(Shown(levels, "Special agreements")) << "level mode 16 reads person agreements";
  EXPECT_FALSE(columnShown("inv"));
  EXPECT_TRUE(FForm->VolSettings()->parentWidget()->isHidden());
  Pick(FForm->LevelSettings(), QStringLiteral("levelmode"), 5);
  EXPECT_TRUE(levels->isHidden());

  // Look-ups: a fixed setting for a fixed person offers every address, for the dealer or the selling
  // partner their assignment; an overrun rule offers selling partners.
  Pick(FForm->LevelSettings(), QStringLiteral("levelmode"), 2);
  TQVGridView* fixed = FForm->FixedSettingsGrid();
  ASSERT_EQ(fixed->model()->rowCount(), 1);
  const auto offered = [](TQVGridView* AGrid, int ARow, const char* AField) {
    QStringList names;
    for (const TFieldChoice& choice : AGrid->RecordSetModel()->Choices(ARow, Column(AGrid, QLatin1String(AField))))
      if (!choice.Unset) names << choice.Text;  // the rows, without the entry naming "none"
    return names;
  };
  const QStringList every = offered(fixed, 0, "destpersonid");
  EXPECT_EQ(every.size(), Rows(QStringLiteral("adresses"), {"id"}).size()) << "destination 4: every address";
  EXPECT_TRUE(every.contains(QStringLiteral("Other")));
  TQVCustomRecordSet* rows = fixed->RecordSet();
  rows->First();
  rows->Edit();
  rows->SetValue(QStringLiteral("destpersontype"), 1);
  EXPECT_EQ(offered(fixed, 0, "destpersonid"), QStringList{"Dealer"});
  rows->SetValue(QStringLiteral("destpersontype"), 2);
  EXPECT_EQ(offered(fixed, 0, "destpersonid"), QStringList{"Seller"});
  rows->Cancel();
  EXPECT_EQ(offered(FForm->OverrunGrid(), 0, "addressid"), QStringList{"Seller"});
}

TEST_F(CalvaneCareerPlanUiTest, InGerman) {
  Open(QStringLiteral("de"));
  ASSERT_NE(FForm, nullptr);
  EXPECT_EQ(FForm->Pages()->tabText(0), QStringLiteral("Einstellungen"));
  EXPECT_EQ(FForm->Pages()->tabText(1), QStringLiteral("Fixe Buchungen"));
  EXPECT_EQ(FForm->Pages()->tabText(2), QStringLiteral("Provisionsstufen"));
  EXPECT_EQ(Headers(FForm->CareerTypesGrid()).mid(0, 2), (QStringList{"Titel", "Beschreibung"}));
  EXPECT_EQ(ComboTexts(FForm->LevelSettings(), QStringLiteral("levelmode")).first(), QStringLiteral("Level in Vertriebsstruktur"));
  FForm->Pages()->setCurrentIndex(2);
  QApplication::processEvents();
  SaveScreenshot(FForm, QStringLiteral("CalvaneCareerPlan_de"));
  FForm->LevelPages()->setCurrentIndex(2);
  QApplication::processEvents();
  SaveScreenshot(FForm, QStringLiteral("CalvaneCareerPlanSpecial_de"));
  FForm->Pages()->setCurrentIndex(0);
  QApplication::processEvents();
  SaveScreenshot(FForm, QStringLiteral("CalvaneCareerPlanSettings_de"));
  // A refused save keeps the form with its change: "Ja" shows the refusal and keeps it, "Nein" drops the
  // change and closes.
  FForm->Editor().CareerPlan().First();
  FForm->Editor().CareerPlan().Edit();
  FForm->Editor().CareerPlan().SetValue(QStringLiteral("percentmode"), 12);
  FForm->Editor().CareerPlan().Post();
  FMessages->Expect(QStringLiteral("vor dem Schliessen speichern"), mrYes);
  FMessages->Expect(QStringLiteral("Karriereplan 'K1', Stufen, Zeile 1, Feld 'Prozentmodus'"), mrOk);
  EXPECT_FALSE(CloseForm());
  FMessages->Expect(QStringLiteral("vor dem Schliessen speichern"), mrNo);
  EXPECT_TRUE(CloseForm());
  EXPECT_TRUE(FMessages->Unanswered().isEmpty());
}

// A level for every product type: the new row offers "(alle)" first and starts with it (no raw 0), is
// stored with 0 and reads back so after the form was closed and opened again.
TEST_F(CalvaneCareerPlanUiTest, ALevelForEveryProductTypeIsStoredAndReadBack) {
  Open(QStringLiteral("de"));
  ASSERT_NE(FForm, nullptr);
  FForm->Pages()->setCurrentIndex(2);
  QApplication::processEvents();
  TQVGridView* levels = FForm->CareerPlanGrid();
  const int before = levels->model()->rowCount();
  const int product = Column(levels, QStringLiteral("producttypeid"));
  QTest::mouseClick(levels->NavigatorButton(TQVGridView::nbAppend), Qt::LeftButton);
  ASSERT_EQ(levels->model()->rowCount(), before + 1);
  EXPECT_EQ(levels->model()->index(before, product).data().toString(), QStringLiteral("(alle)"));
  const QList<TFieldChoice> offered = levels->RecordSetModel()->Choices(before, product);
  ASSERT_FALSE(offered.isEmpty());
  EXPECT_EQ(offered.first().Text, QStringLiteral("(alle)"));
  EXPECT_EQ(offered.first().Value.toLongLong(), 0);
  TypeInto(levels, before, QStringLiteral("level"), QStringLiteral("9"));
  TypeInto(levels, before, QStringLiteral("percent"), QStringLiteral("30"));
  QTest::mouseClick(levels->NavigatorButton(TQVGridView::nbPost), Qt::LeftButton);
  EXPECT_TRUE(FMessages->Shown().isEmpty()) << FMessages->Shown().join(u'\n').toStdString();
  SaveScreenshot(FForm, QStringLiteral("CalvaneCareerPlanEveryProductType_de"));
  FMessages->Expect(QStringLiteral("vor dem Schliessen speichern"), mrYes);
  ASSERT_TRUE(CloseForm());  // stored with the form
  EXPECT_TRUE(Rows(QStringLiteral("nwmgc_careerplan"), {"level", "producttypeid", "percent"}).contains(QStringLiteral("9 0 30")));
  FForm = ChooseForm<TfrmCalvaneCarreerPlan>(*FWindow, QStringLiteral("Konfiguration"), QStringLiteral("Karrierepläne"), QStringLiteral("frmCalvaneCarreerPlan"));
  ASSERT_NE(FForm, nullptr);
  levels = FForm->CareerPlanGrid();
  int nine = -1;
  for (int row = 0; row < levels->model()->rowCount(); ++row)
    if (levels->model()->index(row, Column(levels, QStringLiteral("level"))).data().toString() == u"9") nine = row;
  ASSERT_GE(nine, 0);
  EXPECT_EQ(levels->model()->index(nine, product).data().toString(), QStringLiteral("(alle)"));
}

// The special agreements of the career organisation's contract, chosen for K1 under "Sondervereinbarungen"
// of the contracts form: a row per person of the upline with its share by the plan; a double click on B adds
// B's agreement and the trial runs again; no booking table changes; the contract's stored document under
// "Ressourcen", opened by a double click; "Schliessen" ends the dialog.
void CalvaneCareerPlanUiTest::ShowAgreements(const QString& language) {
  QTemporaryDir documents;
  qputenv("NWM_DOCUMENTS_DIR", documents.path().toUtf8());
  {
    StartClient(language);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    const qint64 contract = Rows(QStringLiteral("nwm_products"), {"id"}).first().toLongLong();
    QTemporaryDir incoming;
    const QString letter = incoming.filePath(QStringLiteral("Vereinbarung B.pdf"));
    {
      QFile file(letter);
      ASSERT_TRUE(file.open(QIODevice::WriteOnly));
      file.write("%PDF-1.4");
    }
    const QString stored = TDocAdminPlugin().StoreDocument(QString(), QStringLiteral("nwm_products"), contract, 0, letter, false);
    auto files = std::make_unique<TScriptedFileChoiceService>();
    TScriptedFileChoiceService* opened = files.get();
    FSession->Main().SetFileChoice(std::move(files));
    QAction* k1 = SpecialAgreementsEntry(language, QStringLiteral("K1"));
    ASSERT_NE(k1, nullptr);
    ASSERT_TRUE(k1->isEnabled());
    k1->parentWidget()->close();
    bool seen = false;
    QTimer::singleShot(0, [&] {
      QWidget* dialog = nullptr;
      for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->objectName() == u"frmCalvaneSpecialAgreements" && widget->isVisible()) dialog = widget;
      ASSERT_NE(dialog, nullptr);
      seen = true;
      auto* title = dialog->findChild<QLabel*>(QStringLiteral("lblTitle"));
      EXPECT_EQ(title->text(), language == u"de" ? QStringLiteral("Sondervereinbarungen für 'P-100'")
                                                  : QStringLiteral("Special agreements for 'P-100'"));
      auto* grid = dialog->findChild<QTableView*>(QStringLiteral("gvAgreements"));
      QStringList rows;
      for (int row = 0; row < grid->model()->rowCount(); ++row)
        rows << grid->model()->index(row, 0).data().toString() + u' ' + grid->model()->index(row, 1).data().toString();
      const QString twelve = language == u"de" ? QStringLiteral("12,00") : QStringLiteral("12.00");
      EXPECT_EQ(rows.value(1), QStringLiteral("Partner B ") + twelve) << rows.join(u'\n').toStdString();
      EXPECT_EQ(rows.size(), 4);
      EXPECT_GE(dialog->findChild<QListWidget*>(QStringLiteral("tvLog"))->count(), 4);
      // B's row double-clicked: B's agreement, on its page, and the trial again.
      const QRect cell = grid->visualRect(grid->model()->index(1, 0));
      QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
      QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, cell.center());
      QApplication::processEvents();
      EXPECT_EQ(Rows(QStringLiteral("nwmgc_carrerspecialagreements"), {"sellingpartnerid", "carreertypeid", "contractid"}),
                QStringList{QStringLiteral("%1 %2 %3").arg(B).arg(K1).arg(contract)});
      auto* pages = dialog->findChild<QTabWidget*>(QStringLiteral("pgAgreementSettings"));
      EXPECT_EQ(pages->currentIndex(), 0);
      EXPECT_EQ(grid->model()->rowCount(), 4);
      SaveScreenshot(dialog, QStringLiteral("CalvaneSpecialAgreements_") + language);

      // "Ressourcen": the contract's document, opened by a double click.
      auto* results = dialog->findChild<QTabWidget*>(QStringLiteral("pgResults"));
      ASSERT_NE(results, nullptr);
      EXPECT_EQ(results->tabText(1), language == u"de" ? QStringLiteral("Ressourcen") : QStringLiteral("Resources"));
      QTest::mouseClick(results->tabBar(), Qt::LeftButton, {}, results->tabBar()->tabRect(1).center());
      auto* viewer = dialog->findChild<TQVRessourceViewer*>(QStringLiteral("QVRessourceViewer"));
      ASSERT_NE(viewer, nullptr);
      ASSERT_TRUE(viewer->isVisible());
      QTreeView* view = viewer->View();
      ASSERT_TRUE(view->isVisible());
      ASSERT_TRUE(QTest::qWaitFor([&] { return viewer->Model()->rowCount(view->rootIndex()) == 1; }));
      const QModelIndex document = viewer->Model()->index(0, 0, view->rootIndex());
      EXPECT_EQ(document.data().toString(), QStringLiteral("Vereinbarung B.pdf"));
      SaveScreenshot(dialog, QStringLiteral("CalvaneSpecialAgreementsResources_") + language);
      const QRect entry = view->visualRect(document);
      QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, entry.center());
      QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, entry.center());
      EXPECT_EQ(opened->Opened(), QStringList{QFileInfo(stored).canonicalFilePath()});
      QTest::mouseClick(dialog->findChild<QPushButton*>(QStringLiteral("QVButton1")), Qt::LeftButton);
    });
    k1->trigger();
    EXPECT_TRUE(seen);
    EXPECT_TRUE(Rows(QStringLiteral("nwm_accountrecords"), {"id"}).isEmpty());
    EXPECT_TRUE(Rows(QStringLiteral("nwm_personcarreerlevelhistory"), {"id"}).isEmpty());
  }
  qunsetenv("NWM_DOCUMENTS_DIR");
}

TEST_F(CalvaneCareerPlanUiTest, SpecialAgreementsOfTheContract) { ShowAgreements(QStringLiteral("en")); }
TEST_F(CalvaneCareerPlanUiTest, SpecialAgreementsInGerman) { ShowAgreements(QStringLiteral("de")); }

// A clerk without right 100 is offered no special agreements on the contract; granted it, K1's.
void CalvaneCareerPlanUiTest::ClerkWithoutRight100(const QString& language) {
  StartClient(language);
  ASSERT_FALSE(::testing::Test::HasFatalFailure());
  const qint64 user = FSession->User()->UserID();
  TUserAccess::SetAdministrator(FSession->Database(), user, false);
  {
    TSystemAccessScope setup;  // an administrator grants a seller's rights: the contracts and their customers
    TUserAccess::Grant(FSession->Database(), user, PersonsModule, ContractsFormRight);
    TUserAccess::Grant(FSession->Database(), user, TGUID("{5C3A6E1D-8B2F-4C7A-9E41-2D6F0B8A7C15}"), 101);
  }
  QAction* none = SpecialAgreementsEntry(language, QString());
  ASSERT_NE(none, nullptr);
  EXPECT_EQ(none->text(), language == u"de" ? QStringLiteral("<Keine verfügbar>") : QStringLiteral("<None available>"));
  EXPECT_FALSE(none->isEnabled());
  EXPECT_EQ(none->parentWidget()->actions().size(), 1);
  SaveScreenshot(none->parentWidget(), QStringLiteral("CalvaneSpecialAgreementsNone_") + language);
  none->parentWidget()->close();
  {
    TSystemAccessScope setup;  // an administrator grants it
    TUserAccess::Grant(FSession->Database(), user, CalvaneModule, 100);
  }
  QAction* k1 = SpecialAgreementsEntry(language, QStringLiteral("K1"));
  ASSERT_NE(k1, nullptr);
  EXPECT_TRUE(k1->isEnabled());
  k1->parentWidget()->close();
}

TEST_F(CalvaneCareerPlanUiTest, SpecialAgreementsNeedRight100) { ClerkWithoutRight100(QStringLiteral("en")); }
TEST_F(CalvaneCareerPlanUiTest, SpecialAgreementsNeedRight100InGerman) { ClerkWithoutRight100(QStringLiteral("de")); }

}  // namespace

// New rows name their look-ups and choices before they are stored, as stored rows do: every product type
// group, no commission table, nobody to book for yet, the account chosen by its name.
class CalvaneCareerPlanNewRowsUiTest : public CalvaneCareerPlanUiTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(CalvaneCareerPlanNewRowsUiTest, NewRowsShowNamesNotCodes) {
  const QString language = QLatin1String(GetParam());
  const bool de = language == u"de";
  qint64 accountID = -1;
  Open(language, [this, &accountID] { accountID = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Provisionskonto"}}); });
  ASSERT_NE(FForm, nullptr);
  const auto cell = [](TQVGridView* AGrid, const char* AField) {
    return AGrid->model()->index(AGrid->model()->rowCount() - 1, Column(AGrid, QLatin1String(AField))).data().toString();
  };
  FForm->findChild<QTabWidget*>(QStringLiteral("pgCareer"))->setCurrentIndex(2);
  TQVGridView* levels = FForm->CareerPlanGrid();
  levels->setFocus();
  QTest::mouseClick(levels->NavigatorButton(TQVGridView::nbAppend), Qt::LeftButton);
  QApplication::processEvents();
  levels->scrollTo(levels->model()->index(levels->model()->rowCount() - 1, Column(levels, QStringLiteral("percentuvprovtableid"))));
  EXPECT_EQ(cell(levels, "producttypegroupid"), de ? "(alle)" : "(all)");
  EXPECT_EQ(cell(levels, "percentprovtableid"), de ? "(keine)" : "(none)");
  EXPECT_EQ(cell(levels, "percentuvprovtableid"), de ? "(keine)" : "(none)");
  SaveScreenshot(FForm, QStringLiteral("CalvaneCareerPlanNewLevel_") + language);
  QTest::mouseClick(levels->NavigatorButton(TQVGridView::nbCancel), Qt::LeftButton);

  FForm->findChild<QTabWidget*>(QStringLiteral("pgCareer"))->setCurrentIndex(1);
  TQVGridView* fixed = FForm->FixedSettingsGrid();
  fixed->setFocus();
  QTest::mouseClick(fixed->NavigatorButton(TQVGridView::nbAppend), Qt::LeftButton);
  QApplication::processEvents();
  EXPECT_EQ(cell(fixed, "destpersontype"), QString()) << "nobody chosen yet";
  const int row = fixed->model()->rowCount() - 1;
  ASSERT_TRUE(fixed->model()->setData(fixed->model()->index(row, Column(fixed, QStringLiteral("accounttypeid"))), accountID));
  ASSERT_TRUE(fixed->model()->setData(fixed->model()->index(row, Column(fixed, QStringLiteral("destpersontype"))), 3));
  EXPECT_EQ(cell(fixed, "accounttypeid"), QStringLiteral("Provisionskonto"));
  EXPECT_NE(cell(fixed, "destpersontype"), QStringLiteral("3"));
  EXPECT_FALSE(cell(fixed, "destpersontype").isEmpty());
  SaveScreenshot(FForm, QStringLiteral("CalvaneCareerPlanNewFixed_") + language);
  QTest::mouseClick(fixed->NavigatorButton(TQVGridView::nbCancel), Qt::LeftButton);
}

INSTANTIATE_TEST_SUITE_P(Languages, CalvaneCareerPlanNewRowsUiTest, ::testing::Values("de", "en"));
