// Records in the desktop client with the persons module loaded (offscreen): "Datensatz öffnen" with the
// record search of the contracts' table action, and the user's switch of language reaching the menus,
// dialogs, grids, filter bars and record editors that are open.
#include "host/framework/MappedLibraries.h"

#include "host/ui/ClientMainWindow.h"
#include "host/ui/ClientStartPage.h"
#include "host/ui/PluginForm.h"
#include "host/ui/PluginFormTabs.h"
#include "host/ui/CVBRecordFilterBarWidget.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordEditorWindow.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/QVRecordSearchDialog.h"
#include "host/ui/SmallWidgets.h"
#include "host/ui/UiTexts.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/HostFields.h"
#include "host/framework/CVBLang.h"
#include "host/framework/CVBRecordFilterBar.h"
#include "host/framework/CVBTableActionHandlerClient.h"
#include "host/framework/FieldChoices.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/QVFilterHandlerClient.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/UserAccess.h"

#include "host/apps/HostProgram.h"
#include "host/ui/ReportPopupMenu.h"
#include "support/ClientUiTest.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenuBar>
#include <QGroupBox>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTimer>
#include <QStyle>
#include <QStyleOptionButton>

#include <gtest/gtest.h>

void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// What a walk through the menus found: per pass (German, English) each form's texts, and the faults.
struct ClientMenuWalk {
  QMap<QString, QSet<QString>> Seen[2];
  QStringList Faults;
  // Over a database with data: a choice of 0 that lists no entry means none (its text is the choice cells'),
  // and buttons are not measured (the rows widen some forms).
  bool WithData = false;
};

class ClientRecordsTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_ClientRecords";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
  }
  void SetUp() override {
    FTestDb = std::make_unique<TestDatabase>();
    PrepareDatabase();
    if (HasFatalFailure()) return;
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = QStringList{BuildPath(QStringLiteral("plugins/Pertrix.so"))} + FMoreModules;
    options.Startup = {hrmClient, false, false};
    options.Language = QStringLiteral("de");
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    const QStringList started = FSession->StartModules();
    ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
    FSession->Main().SetMessages(std::make_unique<TScriptedMessageService>());
    FSession->Main().SetRecordEditor(std::make_unique<TQtRecordEditorService>());
    FSession->Main().SetRecordSearch(std::make_unique<TQtRecordSearchService>());
    const qint64 life = Insert("nwm_producttypes", {{"descr", "Life"}, {"dbschema", "insurance_productfields"}, {"globalrecuid", "{L}"}});
    for (const char* number : {"AB-100", "XAB-200", "Q-1"}) Contracts << Insert("nwm_products", {{"pnumber", number}, {"prtypeid", life}});
  }
  void TearDown() override {
    FWindow.reset();
    if (FSession) TUserAccess::SetCurrent(FSession->User());
    FSession.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
  }
  // Before the session opens the database: a fixture's data made as a user makes it.
  virtual void PrepareDatabase() {}
  TDatabase& db() { return FSession->Database(); }
  qint64 Insert(const char* ATable, const QList<QPair<QString, QVariant>>& AValues) {
    TClientSQL sql(db(), QLatin1String(ATable), csaInsert);
    for (const auto& [field, value] : AValues) sql.AddField(field, value);
    return sql.Execute();
  }
  TClientMainWindow& Window() {
    if (!FWindow) {
      FWindow = std::make_unique<TClientMainWindow>(*FSession);
      FWindow->show();
    }
    return *FWindow;
  }
  QAction* Action(const QString& AName) { return Window().menuBar()->findChild<QAction*>(AName); }
  static TQVRecordEditorWindow* OpenEditor() {
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* editor = qobject_cast<TQVRecordEditorWindow*>(window); editor && editor->isVisible()) return editor;
    return nullptr;
  }
  TLangText DefaultMode() {
    for (const TQuickSearchMode& mode : TQuickSearch::Modes(db(), QStringLiteral("nwm_products")))
      if (mode.Item().UseAsDefault) return mode.Item().Caption;
    return {};
  }
  static void Click(QAbstractButton* AButton) { QTimer::singleShot(0, AButton, &QAbstractButton::click); }
  static QPushButton* Button(QWidget* AWindow, QDialogButtonBox::StandardButton AWhich) {
    return AWindow->findChild<QDialogButtonBox*>()->button(AWhich);
  }

  // What a clerk reads in a record window or a grid: "field=caption" of every field or column shown (a grid
  // of a designed form's page after "[page title]"). A host column shown, or a caption that is the column's
  // name, is listed as "field!".
  static QStringList ShownCaptions(QWidget* AWindow, const TCatalogue& ACatalogue) {
    QStringList shown;
    const auto add = [&](const QString& ASchema, const QString& AField, const QString& ACaption) {
      const TCatalogueSchema* schema = ACatalogue.FindSchema(ASchema);
      const bool wrong = (schema && IsHostField(*schema, AField)) || ACaption == AField || ACaption.isEmpty();
      shown << AField + (wrong ? QStringLiteral("!") : u'=' + ACaption);
    };
    if (auto* editor = qobject_cast<TQVRecordEditorWindow*>(AWindow))
      for (TQVFieldEdit* edit : AWindow->findChildren<TQVFieldEdit*>())
        if (!edit->isHidden() && !edit->CaptionLabel()->isHidden())
          add(editor->Editor().RecordSet().SchemaName(), edit->FieldName(), edit->CaptionLabel()->text());
    QList<TQVGridView*> grids = AWindow->findChildren<TQVGridView*>();
    if (auto* grid = qobject_cast<TQVGridView*>(AWindow)) grids << grid;
    for (TQVGridView* grid : grids) {
      if (auto* pages = qobject_cast<QTabWidget*>(grid->parentWidget() ? grid->parentWidget()->parentWidget() : nullptr))
        shown << u'[' + pages->tabText(pages->indexOf(grid)) + u']';
      for (int column = 0; grid->RecordSet() && column < grid->model()->columnCount(); ++column)
        if (!grid->isColumnHidden(column))
          add(grid->RecordSet()->SchemaName(), grid->RecordSet()->FieldName(column), grid->model()->headerData(column, Qt::Horizontal).toString());
    }
    return shown;
  }
  // What a clerk reads of the fields with a value list or a look-up in a record window and its grids:
  // "schema.field=text" of each field and each grid cell holding a value. A field edited by anything but a
  // combo box, or a value shown as its number (or not at all), is listed as "schema.field!value".
  static QStringList ShownChoiceTexts(QWidget* AWindow) {
    QStringList shown;
    const auto add = [&](const QString& ASchema, const QString& AField, const QVariant& AValue, const QString& AText, bool ACombo) {
      const bool raw = !ACombo || (!AValue.isNull() && (AText.isEmpty() || AText == AValue.toString()));
      shown << ASchema + u'.' + AField + (raw ? u'!' + AValue.toString() : u'=' + AText);
    };
    if (auto* editor = qobject_cast<TQVRecordEditorWindow*>(AWindow)) {
      TQVCustomRecordSet& rows = editor->Editor().RecordSet();
      for (TQVFieldEdit* edit : AWindow->findChildren<TQVFieldEdit*>())
        if (!edit->isHidden() && FieldHasChoices(rows, edit->FieldName())) {
          auto* combo = qobject_cast<QComboBox*>(edit->Editor());
          add(rows.SchemaName(), edit->FieldName(), editor->Editor().Value(edit->FieldName()), combo ? combo->currentText() : QString(), combo);
        }
    }
    for (TQVGridView* grid : AWindow->findChildren<TQVGridView*>()) {
      TQVCustomRecordSet* rows = grid->RecordSet();
      for (int column = 0; rows && column < grid->model()->columnCount(); ++column) {
        const QString field = rows->FieldName(column);
        if (grid->isColumnHidden(column) || !FieldHasChoices(*rows, field)) continue;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
          if (const QVariant value = rows->Value(row, field); !value.isNull())
            add(rows->SchemaName(), field, value, grid->model()->data(grid->model()->index(row, column)).toString(), true);
      }
    }
    return shown;
  }
  void SwitchLanguage(const char* ALanguage) {
    Action(QStringLiteral("actLanguage_") + QLatin1String(ALanguage))->trigger();
    QCoreApplication::processEvents();
  }
  // The form of a menu entry opened through its menu item in the active language; nullptr when none.
  QAction* MenuItem(const TFormManagerEntry& AEntry) {
    const QString language = TCVBLang::ActiveLanguage();
    for (QAction* menu : Window().menuBar()->actions())
      if (menu->menu() && menu->text() == AEntry.Section.In(language))
        for (QAction* action : menu->menu()->actions())
          if (action->text() == AEntry.Title.In(language)) return action;
    return nullptr;
  }
  void WalkEveryMenuForm(ClientMenuWalk& AWalk);
  // Opens every form of the menus in the active language, as a user does, and hands each to ACheck with its
  // form class (the start page last, as "StartPage"); each is closed again.
  void WalkMenuForms(const std::function<void(const QString& AName, QWidget* AForm)>& ACheck) {
    for (const TFormManagerEntry& entry : FSession->Registries().FormManagerEntries.Items()) {
      QAction* open = MenuItem(entry);
      ASSERT_NE(open, nullptr) << entry.Title.In(TCVBLang::ActiveLanguage()).toStdString();
      open->trigger();
      QCoreApplication::processEvents();
      TPluginForm* form = Window().Forms().Current();
      ASSERT_NE(form, nullptr) << entry.FormClass.toStdString();
      ACheck(entry.FormClass, form);
      ASSERT_TRUE(Window().Forms().CloseAll());
    }
    QWidget* start = Window().ShowStartPage();
    ASSERT_NE(start, nullptr);
    QCoreApplication::processEvents();
    ACheck(QStringLiteral("StartPage"), start);
    ASSERT_TRUE(Window().Forms().CloseAll());
  }

  QStringList FMoreModules;
  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  QList<qint64> Contracts;
};

// Datensatz / Datensatz öffnen: the contracts' table, "Suchen..." finds AB-100 by the default mode (the
// contract number from its start), OK takes its id and the record editor opens on it.
TEST_F(ClientRecordsTest, OpenRecordFindsAContractThroughTheSearchDialogAndOpensItsEditor) {
  QAction* open = Action(QStringLiteral("actOpenRecord"));
  ASSERT_NE(open, nullptr);
  EXPECT_EQ(open->text(), QStringLiteral("Datensatz öffnen"));
  QStringList seen;
  qint64 typedID = 0;
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    QWidget* modal = QApplication::activeModalWidget();
    if (auto* dialog = qobject_cast<TQVOpenRecordDialog*>(modal)) {
      if (!seen.contains(QStringLiteral("open"))) {
        seen << QStringLiteral("open");
        dialog->TableBox()->setCurrentIndex(dialog->TableBox()->findData(QStringLiteral("nwm_products")));
        Click(dialog->findChild<QPushButton*>(QStringLiteral("SearchRecord")));
      } else if (!seen.contains(QStringLiteral("ok")) && seen.contains(QStringLiteral("found")) && dialog->ID() > 0) {
        seen << QStringLiteral("ok");
        typedID = dialog->ID();
        Click(Button(dialog, QDialogButtonBox::Ok));
      }
    } else if (auto* search = qobject_cast<TQVRecordSearchDialog*>(modal)) {
      if (seen.contains(QStringLiteral("found"))) return;
      seen << QStringLiteral("found") << search->windowTitle() << search->ModeBox()->currentText();
      search->TextEdit()->setText(QStringLiteral("ab"));
      search->RunSearch();
      seen << QString::number(search->Grid()->model()->rowCount());
      Click(Button(search, QDialogButtonBox::Ok));
    }
  });
  driver.start(10);
  open->trigger();
  driver.stop();
  const QString contracts = db().Catalogue().Schema(QStringLiteral("nwm_products")).Caption;
  const QString defaultMode = DefaultMode().German;
  EXPECT_EQ(seen, (QStringList{"open", "found", QStringLiteral("Datensatz suchen: ") + contracts, defaultMode, "1", "ok"}));
  EXPECT_EQ(typedID, Contracts[0]);
  TQVRecordEditorWindow* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  EXPECT_EQ(editor->Editor().Value(QStringLiteral("pnumber")).toString(), "AB-100");
  editor->reject();
}

// A cancelled search keeps the id the caller preset; the handler answers it.
TEST_F(ClientRecordsTest, ACancelledSearchAnswersThePresetID) {
  QTimer driver;
  QObject::connect(&driver, &QTimer::timeout, [&] {
    if (auto* search = qobject_cast<TQVRecordSearchDialog*>(QApplication::activeModalWidget())) {
      driver.stop();
      EXPECT_EQ(search->ChosenID(), Contracts[2]) << "the preset row shows";
      search->reject();
    }
  });
  driver.start(10);
  EXPECT_EQ(TCVBTableActionHandlerClient::Execute(QStringLiteral("nwm_products"), tatSearchRecord, Contracts[2]), Contracts[2]);
}

// Sprache / English: the modules take the language, the menus are built again and every open window shows
// its texts by key, captions and headers in English.
TEST_F(ClientRecordsTest, TheLanguageSwitchReachesEveryOpenWindow) {
  Window();
  ASSERT_EQ(Window().OpenRecord(QStringLiteral("nwm_products"), Contracts[1]), 1);
  TQVRecordEditorWindow* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  TQVRecordSearchDialog search(db(), QStringLiteral("nwm_products"), QString(), Contracts[1]);
  search.show();
  TQVRecordSet rows(db(), QStringLiteral("nwm_products"));
  rows.Open();
  TCVBRecordFilterBar bar(rows, QStringLiteral("TfrmTest"));
  TCVBRecordFilter text;
  text.Kind = rfkText;
  text.FieldName = QStringLiteral("pnumber");
  text.Caption = QStringLiteral("Nummer");
  bar.AddFilter(text);
  TCVBRecordFilterBarWidget filters(bar);
  filters.show();
  TFoldableGroupBox group(QString(), &filters);
  SetTextKey(&group, QStringLiteral("Search"), "title");
  QSignalSpy headers(search.Grid()->model(), &QAbstractItemModel::headerDataChanged);
  const auto texts = [&] {
    return QStringList{search.windowTitle().section(u':', 0, 0), search.findChild<QLabel*>(QStringLiteral("SearchModeLabel"))->text(), search.ModeBox()->currentText(),
                       Button(editor, QDialogButtonBox::Cancel)->text(), filters.findChild<QPushButton*>(QStringLiteral("Filter"))->text(),
                       filters.findChild<QPushButton*>(QStringLiteral("ClearFilters"))->text(), filters.Switch(0)->property("text").toString(), group.Title()};
  };
  const TLangText mode = DefaultMode();
  EXPECT_EQ(texts(), (QStringList{"Datensatz suchen", "Suchart", mode.German, "Abbrechen", "Filtern", "Filter löschen", "Nummer", "Suchen"}));
  EXPECT_TRUE(Window().MenuOutline().contains(QStringLiteral("Sprache")));

  QAction* english = Action(QStringLiteral("actLanguage_en"));
  ASSERT_NE(english, nullptr);
  bar.Filter(0).Caption = QStringLiteral("Number");  // as its form sets it for the language
  english->trigger();
  QCoreApplication::processEvents();
  EXPECT_EQ(TCVBLang::ActiveLanguage(), "en");
  EXPECT_EQ(texts(), (QStringList{"Find a record", "Search by", mode.English, "Cancel", "Filter", "Clear filters", "Number", "Search"}));
  EXPECT_GE(headers.count(), 1) << "the grid reads its captions again";
  const QStringList menus = Window().MenuOutline();
  EXPECT_TRUE(menus.contains(QStringLiteral("Record")) && menus.contains(QStringLiteral("  Open record")) && menus.contains(QStringLiteral("Language")))
      << menus.join(u'\n').toStdString();
  EXPECT_TRUE(Action(QStringLiteral("actLanguage_en"))->isChecked());
  editor->reject();
}

// A contract's record window and a grid of contracts, as a clerk reads them in German and in English: no
// host column (key, row version, who made the row and when), every field captioned in the window's
// language, look-ups showing the looked-up text (the selling partner's name), and the window no taller
// than the screen with its buttons on it (the fields scroll).
TEST_F(ClientRecordsTest, RecordWindowsAndGridsShowCaptionsAndLookedUpTextsInTheWindowsLanguage) {
  const qint64 mia = Insert("adresses", {{"name", "Mia Muster"}});
  // A partner of the sales structure: the selling partners the contract's look-up offers.
  const qint64 partners = Insert("adr_assignments", {{"descr", "Berater"}});
  TGlobalSettings(db()).WriteString(QStringLiteral("NWM"), QStringLiteral("VPAss"), QString::number(partners));
  Insert("nwm_persons", {{"adressid", mia}, {"ptypeid", partners}});
  const qint64 euro = Insert("currencies", {{"code", "EUR"}, {"name", "Euro"}, {"isbase", true}});
  TClientSQL update(db(), QStringLiteral("nwm_products"), csaUpdate);
  update.AddField(QStringLiteral("ownerid"), mia);
  update.AddField(QStringLiteral("currencyid"), euro);
  update.Filters().AddFilter(QStringLiteral("id"), Contracts[0]);
  update.Execute();
  TQVRecordSet rows(db(), QStringLiteral("nwm_products"));
  rows.Open();
  TQVGridView grid;
  grid.SetRecordSet(&rows);
  QHash<QString, QStringList> seen;
  for (const char* language : {"de", "en"}) {
    SwitchLanguage(language);
    ASSERT_EQ(TCVBLang::ActiveLanguage(), QLatin1String(language));
    ASSERT_EQ(Window().OpenRecord(QStringLiteral("nwm_products"), Contracts[0]), 1);
    TQVRecordEditorWindow* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    const QStringList window = ShownCaptions(editor, db().Catalogue());
    const QStringList columns = ShownCaptions(&grid, db().Catalogue());
    EXPECT_FALSE(window.join(u' ').contains(u'!')) << window.join(u'\n').toStdString();
    EXPECT_FALSE(columns.join(u' ').contains(u'!')) << columns.join(u'\n').toStdString();
    EXPECT_GT(window.size(), 10);
    // The designed form loads over the contract's field schema; the customer is shown, not to be changed.
    EXPECT_EQ(editor->findChild<QLabel*>(QStringLiteral("RecordError"))->text(), QString());
    TQVFieldEdit* customer = editor->FieldEdit(QStringLiteral("customerid"));
    ASSERT_NE(customer, nullptr) << window.join(u' ').toStdString();
    EXPECT_FALSE(customer->Editor()->isEnabled());
    // The contract controls take the window's language too (the pay-mode control's group of premium shares).
    auto* shares = editor->findChild<TFoldableGroupBox*>(QStringLiteral("pblPremiumParts"));
    ASSERT_NE(shares, nullptr);
    seen[QLatin1String(language)] = window + QStringList{shares->Title(), editor->windowTitle()};
    // Look-ups show the looked-up text, in the window and in the grid.
    TQVFieldEdit* owner = editor->FieldEdit(QStringLiteral("ownerid"));
    ASSERT_NE(owner, nullptr) << window.join(u' ').toStdString();
    auto* combo = qobject_cast<QComboBox*>(owner->Editor());
    ASSERT_NE(combo, nullptr);
    EXPECT_EQ(combo->currentText(), "Mia Muster");
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, rows.IndexOfField(QStringLiteral("ownerid")))).toString(), "Mia Muster");
    EXPECT_EQ(grid.model()->data(grid.model()->index(0, rows.IndexOfField(QStringLiteral("currencyid")))).toString(), "EUR");
    // The window fits the screen, its buttons on it; the fields scroll.
    const QRect screen = editor->screen()->availableGeometry();
    EXPECT_TRUE(screen.contains(editor->frameGeometry())) << editor->frameGeometry().height() << " of " << screen.height();
    QPushButton* ok = Button(editor, QDialogButtonBox::Ok);
    EXPECT_TRUE(screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size())));
    EXPECT_NE(editor->findChild<QScrollArea*>(QStringLiteral("RecordScroll")), nullptr);
    // The designed form's pages, their titles in the window's language; the claims page in the picture.
    auto* pages = editor->findChild<QTabWidget*>(QStringLiteral("pages"));
    ASSERT_NE(pages, nullptr);
    pages->setCurrentWidget(pages->findChild<TQVGridView*>(QStringLiteral("Claims")));
    QDir().mkpath(BuildPath(QStringLiteral("screenshots")));
    editor->resize(1000, 760);
    if (auto* scroll = editor->findChild<QScrollArea*>(QStringLiteral("RecordScroll"))) scroll->ensureWidgetVisible(pages);
    EXPECT_TRUE(editor->grab().save(BuildPath(QStringLiteral("screenshots/contract-window-pages_%1.png").arg(QLatin1String(language)))));
    editor->reject();
  }
  // Each language its own captions: none of the German window's texts is an English one.
  const QStringList german = seen.value(QStringLiteral("de")), english = seen.value(QStringLiteral("en"));
  ASSERT_EQ(german.size(), english.size()) << german.join(u' ').toStdString() << "\n" << english.join(u' ').toStdString();
  for (int i = 0; i < german.size(); ++i) EXPECT_NE(german[i], english[i]);
  EXPECT_TRUE(german.contains(QStringLiteral("ownerid=Berater"))) << german.join(u'\n').toStdString();
  EXPECT_TRUE(english.contains(QStringLiteral("ownerid=Selling partner"))) << english.join(u'\n').toStdString();
  EXPECT_EQ(german.last(), "Versicherungsverträge");
}

// The claim and premium-invoice record windows as the contract's: the title and every field and column
// shown captioned in the window's language.
TEST_F(ClientRecordsTest, ClaimAndInvoiceWindowsShowCaptionsInTheWindowsLanguage) {
  const QList<std::pair<QString, qint64>> records{
      {QStringLiteral("nwm_claims"), Insert("nwm_claims", {{"claimno", "CL-1"}, {"contractid", Contracts[0]}})},
      {QStringLiteral("nwm_contractinvoices"), Insert("nwm_contractinvoices", {{"invoiceno", "INV-1"}, {"contractid", Contracts[0]}})}};
  QHash<QString, QStringList> seen;
  for (const char* language : {"de", "en"}) {
    SwitchLanguage(language);
    for (const auto& [table, id] : records) {
      ASSERT_EQ(Window().OpenRecord(table, id), 1) << table.toStdString();
      TQVRecordEditorWindow* editor = OpenEditor();
      ASSERT_NE(editor, nullptr);
      const QStringList shown = ShownCaptions(editor, db().Catalogue());
      EXPECT_FALSE(shown.join(u' ').contains(u'!')) << table.toStdString() << ": " << shown.join(u' ').toStdString();
      // Every page shows the columns a clerk types, captioned (a column without a caption is hidden).
      for (int i = 0; i < shown.size(); ++i)
        if (shown[i].startsWith(u'['))
          EXPECT_TRUE(i + 1 < shown.size() && !shown[i + 1].startsWith(u'['))
              << table.toStdString() << ": " << shown[i].toStdString() << " shows no column: " << shown.join(u' ').toStdString();
      seen[QLatin1String(language)] << editor->windowTitle() << shown;
      QDir().mkpath(BuildPath(QStringLiteral("screenshots")));
      // The picture shows the pages, the claim's witnesses in front.
      editor->resize(1000, 760);
      if (auto* pages = editor->findChild<QTabWidget*>(QStringLiteral("pages"))) {
        if (auto* witnesses = pages->findChild<TQVGridView*>(QStringLiteral("Witnesses"))) pages->setCurrentWidget(witnesses);
        if (auto* scroll = editor->findChild<QScrollArea*>(QStringLiteral("RecordScroll"))) scroll->ensureWidgetVisible(pages);
      }
      EXPECT_TRUE(editor->grab().save(BuildPath(QStringLiteral("screenshots/%1-window_%2.png").arg(table, QLatin1String(language)))));
      editor->reject();
    }
  }
  const QStringList german = seen.value(QStringLiteral("de")), english = seen.value(QStringLiteral("en"));
  ASSERT_EQ(german.size(), english.size()) << german.join(u' ').toStdString() << "\n" << english.join(u' ').toStdString();
  for (int i = 0; i < german.size(); ++i) EXPECT_NE(german[i], english[i]);
  EXPECT_TRUE(german.contains(QStringLiteral("Schäden")) && english.contains(QStringLiteral("Claims"))) << german.join(u' ').toStdString();
  // The accounting page over the bookkeeping module's bookings.
  const auto page = [](const QStringList& AShown, const QString& ATitle) {
    const qsizetype from = AShown.indexOf(u'[' + ATitle + u']');
    QStringList columns;
    for (qsizetype i = from + 1; from >= 0 && i < AShown.size() && !AShown[i].startsWith(u'['); ++i) columns << AShown[i];
    return columns;
  };
  EXPECT_EQ(page(german, QStringLiteral("Buchhaltung")), (QStringList{"claimcovertypeid=Deckungsart", "accountid=Konto", "amount=Betrag"}))
      << german.join(u' ').toStdString();
  EXPECT_EQ(page(english, QStringLiteral("Accounting")), (QStringList{"claimcovertypeid=Cover type", "accountid=Account", "amount=Amount"}))
      << english.join(u' ').toStdString();
}

// Fields with a value list or a look-up show their text, never the number kept: in the contract, claim and
// premium-invoice windows a combo box offering the list, in their pages' grids the entry's text, in the
// window's language (and again after a switch of language with the window open); the pages' amounts in the
// formats of the window's fields.
TEST_F(ClientRecordsTest, RecordWindowsShowTheTextsOfValueListsAndLookUpsNotTheirNumbers) {
  const qint64 euro = Insert("currencies", {{"code", "EUR"}, {"name", "Euro"}, {"isbase", true}});
  TClientSQL update(db(), QStringLiteral("nwm_products"), csaUpdate);
  update.AddField(QStringLiteral("currencyid"), euro);
  update.AddField(QStringLiteral("ismastercontract"), 1);
  update.Filters().AddFilter(QStringLiteral("id"), Contracts[0]);
  update.Execute();
  const qint64 claim = Insert("nwm_claims", {{"claimno", "CL-1"}, {"contractid", Contracts[0]}, {"isguilty", 2}});
  Insert("nwm_claimdamagedvehicles", {{"claimid", claim}, {"descr", "Car"}, {"vehicleusagetype", 2}});
  Insert("nwm_claiminjuredpersons", {{"claimid", claim}, {"descr", "Driver"}, {"injurypersontype", 1}});
  Insert("nwm_claimpayments", {{"claimid", claim}, {"currencyid", euro}, {"amount", 50.0}});
  Insert("nwm_claimcontracts", {{"claimid", claim}, {"contractid", Contracts[1]}});
  const qint64 invoice = Insert("nwm_contractinvoices", {{"invoiceno", "INV-1"}, {"contractid", Contracts[0]}, {"contractinvoicetypeid", 1}});
  const QList<std::pair<QString, qint64>> records{
      {QStringLiteral("nwm_products"), Contracts[0]}, {QStringLiteral("nwm_claims"), claim}, {QStringLiteral("nwm_contractinvoices"), invoice}};
  // Field, German and English text: each shown in at least one window (the claim's in its own and on the
  // contract's page of claims, the contract on the claim's and the invoice's page of their contract).
  const struct {
    const char* Field;
    QString German, English;
  } expected[] = {{"nwm_claims.isguilty", "Nein", "No"},
                  {"nwm_claimdamagedvehicles.vehicleusagetype", "Geschäftsfahrt", "Business"},
                  {"nwm_claiminjuredpersons.injurypersontype", "Lenker", "Driver"},
                  {"nwm_contractinvoices.contractinvoicetypeid", "Erst- und Teilprämie", "Initial and partial premium"},
                  {"nwm_products_allfields.currencyid", "EUR", "EUR"},
                  {"nwm_products_allfields.ismastercontract", "Ja", "Yes"},
                  {"nwm_claimpayments.currencyid", "EUR", "EUR"},
                  {"nwm_claimcontracts.contractid", "XAB-200", "XAB-200"}};
  for (const char* language : {"de", "en"}) {
    SwitchLanguage(language);
    QStringList shown;
    for (const auto& [table, id] : records) {
      ASSERT_EQ(Window().OpenRecord(table, id), 1) << table.toStdString();
      TQVRecordEditorWindow* editor = OpenEditor();
      ASSERT_NE(editor, nullptr);
      shown << ShownChoiceTexts(editor);
      // The picture shows the fields and a page: the claim's vehicles, the invoice's contract, the contract's claims.
      editor->resize(1000, 760);
      if (auto* pages = editor->findChild<QTabWidget*>(QStringLiteral("pages"))) {
        for (const char* page : {"Vehicles", "Contract", "Claims"})
          if (auto* grid = pages->findChild<TQVGridView*>(QLatin1String(page))) {
            pages->setCurrentWidget(grid);
            break;
          }
        if (auto* scroll = editor->findChild<QScrollArea*>(QStringLiteral("RecordScroll"))) scroll->ensureWidgetVisible(pages);
      }
      QDir().mkpath(BuildPath(QStringLiteral("screenshots")));
      EXPECT_TRUE(editor->grab().save(BuildPath(QStringLiteral("screenshots/%1-values_%2.png").arg(table, QLatin1String(language)))));
      editor->reject();
    }
    EXPECT_FALSE(shown.join(u' ').contains(u'!')) << language << ": " << shown.join(u'\n').toStdString();
    for (const auto& item : expected) {
      const QString text = QLatin1String(item.Field) + u'=' + (QLatin1String(language) == u"de" ? item.German : item.English);
      EXPECT_TRUE(shown.contains(text)) << language << ": " << text.toStdString() << " in " << shown.join(u' ').toStdString();
    }
  }
  // The open window follows a switch of language.
  SwitchLanguage("de");
  ASSERT_EQ(Window().OpenRecord(QStringLiteral("nwm_claims"), claim), 1);
  TQVRecordEditorWindow* editor = OpenEditor();
  ASSERT_NE(editor, nullptr);
  auto* guilty = qobject_cast<QComboBox*>(editor->FieldEdit(QStringLiteral("isguilty"))->Editor());
  ASSERT_NE(guilty, nullptr);
  EXPECT_EQ(guilty->currentText(), "Nein");
  SwitchLanguage("en");
  EXPECT_EQ(guilty->currentText(), "No");
  EXPECT_EQ(editor->Editor().Value(QStringLiteral("isguilty")).toInt(), 2);
  // The pages' amounts in the formats of the window's fields (one decimal separator in one window).
  auto* total = qobject_cast<QLineEdit*>(editor->FieldEdit(QStringLiteral("totalvalue"))->Editor());
  auto* payments = editor->findChild<TQVGridView*>(QStringLiteral("Payments"));
  ASSERT_TRUE(total && payments);
  const QString paid = payments->model()->data(payments->model()->index(0, payments->RecordSet()->IndexOfField(QStringLiteral("amount")))).toString();
  EXPECT_EQ(paid.right(3).left(1), total->text().right(3).left(1)) << paid.toStdString() << " beside " << total->text().toStdString();
  editor->reject();
}

// With the general calculation module loaded and its right granted, the contract window's page of
// incoming commissions shows its columns captioned in the window's language.
class ClientRecordsWithCommissionsTest : public ClientRecordsTest {
protected:
  void SetUp() override {
    FMoreModules = {BuildPath(QStringLiteral("plugins/Calvane.so"))};
    ClientRecordsTest::SetUp();
  }
};

TEST_F(ClientRecordsWithCommissionsTest, ContractWindowShowsIncomingCommissionsCaptionedInTheWindowsLanguage) {
  TUserAccess::Grant(db(), FSession->User()->UserID(), TGUID::fromString(QStringLiteral("{0D40BB37-C17D-446B-A3A1-D302A5B5356D}")), 101);
  QHash<QString, QStringList> seen;
  for (const char* language : {"de", "en"}) {
    SwitchLanguage(language);
    ASSERT_EQ(Window().OpenRecord(QStringLiteral("nwm_products"), Contracts[0]), 1);
    TQVRecordEditorWindow* editor = OpenEditor();
    ASSERT_NE(editor, nullptr);
    auto* commissions = editor->findChild<TQVGridView*>(QStringLiteral("Incoming commissions"));
    ASSERT_NE(commissions, nullptr);
    const QStringList shown = ShownCaptions(commissions, db().Catalogue());
    EXPECT_FALSE(shown.join(u' ').contains(u'!')) << shown.join(u' ').toStdString();
    EXPECT_TRUE(shown.contains(QLatin1String(language) == u"de" ? QStringLiteral("amount=Betrag") : QStringLiteral("amount=Amount")))
        << shown.join(u' ').toStdString();
    seen[QLatin1String(language)] = shown;
    editor->reject();
  }
  const QStringList german = seen.value(QStringLiteral("de")), english = seen.value(QStringLiteral("en"));
  ASSERT_EQ(german.size(), english.size()) << german.join(u' ').toStdString() << "\n" << english.join(u' ').toStdString();
  for (int i = 0; i < german.size(); ++i) EXPECT_NE(german[i], english[i]);
}

// Every form of the client's menus, opened in German and in English: the texts a clerk reads (window
// titles, labels, buttons, group and tab titles, grid headers, the entries of its report buttons) are of
// the window's language: a word the form shows alike in both languages is a text left in one of them.
// Words German and English write alike.
const QStringList SameInBothLanguages{QStringLiteral("Downline"), QStringLiteral("Parameter"), QStringLiteral("Details"),
                                      QStringLiteral("Import"),   QStringLiteral("Journal"),   QStringLiteral("Journal: Journal"),
                                      QStringLiteral("Person"),   QStringLiteral("Position"),  QStringLiteral("Deutsch"),
                                      QStringLiteral("English")};

// The texts of a menu and its sub-menus, as a clerk opening them reads them.
void AddMenuTexts(QMenu* AMenu, const std::function<void(const QString&)>& AAdd) {
  if (auto* reports = dynamic_cast<TReportPopupMenu*>(AMenu)) reports->Fill();
  AAdd(AMenu->title());
  for (QAction* action : AMenu->actions()) {
    if (action->menu()) AddMenuTexts(action->menu(), AAdd);
    else AAdd(action->text());
  }
}

// Opens every form of the menus in German and then in English and checks what each shows: its texts (by
// language), captioned grid columns, value lists and look-ups as texts, no column of raw ids, buttons on the
// screen. English texts with German letters are listed in the faults, but for report templates that name
// another language.
void ClientRecordsTest::WalkEveryMenuForm(ClientMenuWalk& AWalk) {
  TClientMainWindow& window = Window();
  // A form's texts; the entries of its choice boxes apart (they may hold the organisation's own names).
  const auto texts = [](QWidget* AForm, QSet<QString>* AChoices) {
    QSet<QString> found;
    const auto addTo = [](QSet<QString>& ASet, const QString& AText) {
      QString text = AText;
      text.remove(u'&');
      text = text.trimmed();
      if (text.size() > 3 && text.contains(QRegularExpression(QStringLiteral("[A-Za-zÄÖÜäöü]{4}")))) ASet.insert(text);
    };
    const auto add = [&](const QString& AText) { addTo(found, AText); };
    add(AForm->windowTitle());
    for (QWidget* widget : AForm->findChildren<QWidget*>()) {
      if (auto* menu = dynamic_cast<TReportPopupMenu*>(widget)) {
        AddMenuTexts(menu, add);
        continue;
      }
      if (!widget->isVisibleTo(AForm)) continue;
      if (widget->isWindow()) add(widget->windowTitle());
      if (auto* label = qobject_cast<QLabel*>(widget)) add(label->text());
      else if (auto* button = qobject_cast<QAbstractButton*>(widget)) add(button->text());
      else if (auto* box = qobject_cast<QGroupBox*>(widget)) add(box->title());
      else if (auto* tabs = qobject_cast<QTabWidget*>(widget)) for (int i = 0; i < tabs->count(); ++i) add(tabs->tabText(i));
      else if (auto* combo = qobject_cast<QComboBox*>(widget); combo && !combo->isEditable()) for (int i = 0; i < combo->count(); ++i) addTo(*AChoices, combo->itemText(i));
      else if (auto* view = qobject_cast<QTableView*>(widget); view && view->model())
        for (int c = 0; c < view->model()->columnCount(); ++c)
          if (!view->isColumnHidden(c)) add(view->model()->headerData(c, Qt::Horizontal).toString());
    }
    return found;
  };
  // A visible column of ids that names no row by its text (no look-up, no choices of the form).
  const auto rawIds = [](QWidget* AForm) {
    QStringList columns;
    for (TQVGridView* grid : AForm->findChildren<TQVGridView*>()) {
      TQVCustomRecordSet* rows = grid->RecordSet();
      if (!grid->isVisibleTo(AForm) || !rows || !rows->Active()) continue;
      for (int column = 0; column < grid->model()->columnCount(); ++column) {
        const TCatalogueField& field = rows->Field(column);
        if (grid->isColumnHidden(column) || field.Type != TDbType::Id || field.IsLookup() || grid->RecordSetModel()->HasChoices(column)) continue;
        for (int row = 0; row < grid->model()->rowCount(); ++row)
          if (const QString shown = grid->model()->data(grid->model()->index(row, column)).toString(); !shown.isEmpty() && shown == rows->Value(row, field.Name).toString()) {
            columns << rows->SchemaName() + u'.' + field.Name;
            break;
          }
      }
    }
    return columns;
  };
  static const QRegularExpression germanLetters(QStringLiteral("[ÄÖÜäöüß]"));
  static const QRegularExpression otherLanguage(QStringLiteral("\\((Deutsch|German|Englisch|English)\\)$"));
  const auto check = [&](QWidget* AForm, const QString& AName, int APass) {
    QSet<QString> choices;
    const QSet<QString> shown = texts(AForm, &choices);
    AWalk.Seen[APass][AName] = shown;
    const QString where = AName + (APass == 0 ? QStringLiteral(" (de): ") : QStringLiteral(" (en): "));
    if (APass == 1)
      for (const QString& text : shown + (AWalk.WithData ? QSet<QString>() : choices))
        if (text.contains(germanLetters) && !text.contains(otherLanguage)) AWalk.Faults << where + QStringLiteral("German text ") + text;
    // A calculation item's identifier is shown where the item is made (the settings name the item by it).
    for (const QString& column : ShownCaptions(AForm, db().Catalogue()))
      if (column.contains(u'!') && column != u"globalrecuid!") AWalk.Faults << where + QStringLiteral("column ") + column;
    for (const QString& value : ShownChoiceTexts(AForm))
      if (value.contains(u'!') && !(AWalk.WithData && value.endsWith(QLatin1String("!0")))) AWalk.Faults << where + QStringLiteral("value ") + value;
    for (const QString& column : rawIds(AForm)) AWalk.Faults << where + QStringLiteral("ids shown in ") + column;
    const QRect screen = window.screen()->availableGeometry();
    // A button in a scrolled area is reached by scrolling.
    const auto scrolled = [](QWidget* AWidget) {
      for (QWidget* parent = AWidget->parentWidget(); parent; parent = parent->parentWidget())
        if (qobject_cast<QAbstractScrollArea*>(parent)) return true;
      return false;
    };
    for (QAbstractButton* button : AForm->findChildren<QAbstractButton*>())
      if (!AWalk.WithData && button->isVisible() && !scrolled(button) && !screen.intersects(QRect(button->mapToGlobal(QPoint(0, 0)), button->size())))
        AWalk.Faults << where + QStringLiteral("button off the screen: ") + button->text();
  };
  int pass = 0;
  for (const char* language : {"de", "en"}) {
    SwitchLanguage(language);
    for (const TFormManagerEntry& entry : FSession->Registries().FormManagerEntries.Items()) {
      const QString title = entry.Title.In(QLatin1String(language));
      QAction* open = MenuItem(entry);
      if (!open) {
        AWalk.Faults << entry.Section.In(QLatin1String(language)) + QStringLiteral(" / ") + title + QStringLiteral(": no menu entry");
        continue;
      }
      open->trigger();
      QCoreApplication::processEvents();
      TPluginForm* form = window.Forms().Current();
      if (!form) {
        AWalk.Faults << title + QStringLiteral(": no form opened");
        continue;
      }
      check(form, entry.FormClass, pass);
      if (AWalk.WithData) SaveScreenshot(form, QStringLiteral("menu-%1_%2").arg(entry.FormClass, QLatin1String(language)));
      if (!window.Forms().CloseAll()) AWalk.Faults << title + QStringLiteral(": does not close");
    }
    // The start page with the modules' items.
    QWidget* start = window.ShowStartPage();
    QCoreApplication::processEvents();
    if (start) check(start, QStringLiteral("StartPage"), pass);
    window.Forms().CloseAll();
    // The menus themselves, the report menu's entries among them.
    QSet<QString>& menus = AWalk.Seen[pass][QStringLiteral("Menus")];
    for (QAction* action : window.menuBar()->actions())
      if (action->menu())
        AddMenuTexts(action->menu(), [&](const QString& AText) {
          const QString text = QString(AText).remove(u'&').trimmed();
          if (text.size() > 3) menus.insert(text);
          if (pass == 1 && text.contains(germanLetters) && !text.contains(otherLanguage)) AWalk.Faults << QStringLiteral("Menus (en): German text ") + text;
        });
    ++pass;
  }
  for (auto it = AWalk.Seen[0].cbegin(); it != AWalk.Seen[0].cend(); ++it)
    for (const QString& text : *it)
      if (AWalk.Seen[1].value(it.key()).contains(text) && !SameInBothLanguages.contains(text) && !text.contains(otherLanguage))
        AWalk.Faults << it.key() + QStringLiteral(": alike in both languages: ") + text;
}

TEST_F(ClientRecordsTest, EveryMenuFormShowsTheTextsOfItsLanguageOnly) {
  ClientMenuWalk walk;
  WalkEveryMenuForm(walk);
  EXPECT_GE(walk.Seen[0].size(), 10);
  EXPECT_TRUE(walk.Faults.isEmpty()) << walk.Faults.join(u'\n').toStdString();
}

// The client with every module over the example organisation after its month's run (its templates
// installed): the same walk finds nothing in either language, look-ups of addresses name companies and
// namesakes apart, and an open form's tab takes its title in the language switched to.
class ClientMonthEndTest : public ClientRecordsTest {
protected:
  void SetUp() override {
    FMoreModules = {BuildPath(QStringLiteral("plugins/Calvane.so")), BuildPath(QStringLiteral("plugins/Forexa.so")),
                    BuildPath(QStringLiteral("plugins/Pecuma.so"))};
    ClientRecordsTest::SetUp();
  }
  void PrepareDatabase() override {
    const QString examples = TestDatabase::SourcePath(QStringLiteral("examples"));
    const QList<QStringList> steps{{"init", "--examples"},
                                   {"import", examples + QStringLiteral("/organisation/organisation.qvxml")},
                                   {"import", "--qip", BuildPath(QStringLiteral("lib/Xferra.qip")), "--config",
                                    examples + QStringLiteral("/igb2b/commissions.ini"), examples + QStringLiteral("/organisation/statement-5.4.xml")},
                                   {"calc", "--to", "2024-04-30"}};
    for (const QStringList& step : steps) {
      const THostProgramRun run = RunHostProgram(QStringLiteral("nwmhost"), QStringList{"--db", FTestDb->Url(), "--user", "tester", "--language", "en",
                                                                                        "--today", "2024-05-02"} + step);
      ASSERT_EQ(run.ExitCode, 0) << step.join(u' ').toStdString() << ": " << run.Out.toStdString() << run.Err.toStdString();
    }
  }
};

TEST_F(ClientMonthEndTest, EveryMenuFormShowsOneLanguageAndNamesNotIds) {
  ClientMenuWalk walk;
  walk.WithData = true;
  WalkEveryMenuForm(walk);
  EXPECT_GE(walk.Seen[0].size(), 20);
  EXPECT_TRUE(walk.Faults.isEmpty()) << walk.Faults.join(u'\n').toStdString();

  // Addresses by their full name: the insurer by its company name, the customers of one name by their town.
  TQVRecordSet contracts(db(), QStringLiteral("nwm_products"));
  contracts.Filters().AddFilter(QStringLiteral("societyid"), QVariant(), qftNotEqual);
  contracts.AddOrder(QStringLiteral("pnumber"));
  contracts.Open();
  QStringList named;
  for (contracts.First(); !contracts.Eof(); contracts.Next())
    named << QStringList{contracts.AsString(QStringLiteral("pnumber")), contracts.DisplayText(QStringLiteral("customerid")),
                         contracts.DisplayText(QStringLiteral("societyid")), contracts.DisplayText(QStringLiteral("ownerid"))}
                 .join(QStringLiteral(" | "));
  EXPECT_EQ(named, QStringList({"AB1001 | Private, Paula (Salzburg) | Aurum Insurance | Seller, Sam (Innsbruck)",
                                "C-2002 | Business AG | Aurum Insurance | Seller, Sam (Innsbruck)"}));

  // An open form's tab follows the switch of language, and its protocol depths and modules with it.
  SwitchLanguage("de");
  const auto calculations = [this] {
    for (const TFormManagerEntry& entry : FSession->Registries().FormManagerEntries.Items())
      if (entry.FormClass == u"TfrmPluginNWMCalculations") return entry;
    return TFormManagerEntry{};
  };
  QAction* open = MenuItem(calculations());
  ASSERT_NE(open, nullptr);
  open->trigger();
  QCoreApplication::processEvents();
  auto* tabs = Window().findChild<QTabWidget*>();
  ASSERT_NE(tabs, nullptr);
  TPluginForm* form = Window().Forms().Current();
  ASSERT_NE(form, nullptr);
  const QString german = tabs->tabText(tabs->indexOf(form));
  EXPECT_EQ(german, calculations().Title.In(QStringLiteral("de")));
  SwitchLanguage("en");
  EXPECT_EQ(tabs->tabText(tabs->indexOf(form)), calculations().Title.In(QStringLiteral("en")));
  EXPECT_NE(tabs->tabText(tabs->indexOf(form)), german);
  QStringList items;
  for (QComboBox* combo : form->findChildren<QComboBox*>())
    for (int i = 0; i < combo->count(); ++i) items << combo->itemText(i);
  for (QListWidget* list : form->findChildren<QListWidget*>())
    for (int i = 0; i < list->count(); ++i) items << list->item(i)->text();
  EXPECT_TRUE(items.contains(QStringLiteral("(2) Hints")) && items.contains(QStringLiteral("Earnings in PIP"))) << items.join(u' ').toStdString();
  SaveScreenshot(form, QStringLiteral("calculations-after-switch_en"));
  ASSERT_TRUE(Window().Forms().CloseAll());
}

// Whether a button shows its whole text: a push button's label area holds it (with its icon and menu
// arrow), any other button is as wide as its own size hint.
bool ButtonTextFits(QAbstractButton* AButton) {
  if (AButton->text().isEmpty()) return true;
  auto* push = qobject_cast<QPushButton*>(AButton);
  if (!push) return AButton->sizeHint().width() <= AButton->width();
  QStyleOptionButton option;
  option.initFrom(push);
  option.text = push->text();
  const QRect label = push->style()->subElementRect(QStyle::SE_PushButtonContents, &option, push);
  int needed = push->fontMetrics().size(Qt::TextShowMnemonic, push->text()).width();
  if (!push->icon().isNull()) needed += push->iconSize().width() + 4;
  if (push->menu()) needed += push->style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, push);
  return needed <= label.width();
}

// Where a button is cut: by an ancestor it sticks out of (a scroll area's viewport shows the rest by
// scrolling); empty when it is whole.
QString ButtonCutBy(QAbstractButton* AButton) {
  QRect rect = AButton->rect();
  for (QWidget* child = AButton, *parent = AButton->parentWidget(); parent; child = parent, parent = parent->parentWidget()) {
    rect.translate(child->pos());
    if (auto* area = qobject_cast<QAbstractScrollArea*>(parent->parentWidget()); area && area->viewport() == parent) return {};
    if (!parent->rect().contains(rect)) return QLatin1String(parent->metaObject()->className()) + u' ' + parent->objectName();
    if (parent->isWindow()) break;
  }
  return {};
}

// The client with every module of the installation.
class ClientRecordsWithEveryModuleTest : public ClientRecordsTest {
protected:
  void SetUp() override {
    FMoreModules = {BuildPath(QStringLiteral("plugins/Calvane.so")), BuildPath(QStringLiteral("plugins/Forexa.so")),
                    BuildPath(QStringLiteral("plugins/Pecuma.so"))};
    ClientRecordsTest::SetUp();
  }
};

// Every form of the menus at the client's default size of 1024 x 700, in German and in English: the form
// leaves the window at that size (what does not fit scrolls inside the form), and every button shown holds
// its whole text and lies whole in the window. Pictures of each go to screenshots/.
TEST_F(ClientRecordsWithEveryModuleTest, EveryMenuFormFitsTheDefaultWindowWithWholeButtonTexts) {
  Window().resize(1024, 700);
  QStringList faults;
  int forms = 0;
  for (const char* language : {"de", "en"}) {
    SwitchLanguage(language);
    WalkMenuForms([&](const QString& AName, QWidget* AForm) {
      ++forms;
      const QString where = QLatin1String(language) + u' ' + AName + QStringLiteral(": ");
      const auto checkButtons = [&](const QString& APage) {
        Window().resize(1024, 700);
        QCoreApplication::processEvents();
        if (Window().width() != 1024 || Window().height() != 700)
          faults << where + APage + QStringLiteral("the window is %1 x %2").arg(Window().width()).arg(Window().height());
        for (QAbstractButton* button : AForm->findChildren<QAbstractButton*>()) {
          if (!button->isVisible() || button->text().isEmpty()) continue;  // the table's corner, icons
          const QString name = APage + QStringLiteral("%1 \"%2\" (%3)").arg(QLatin1String(button->metaObject()->className()), button->text(), button->objectName());
          if (!ButtonTextFits(button)) faults << where + name + QStringLiteral(" is %1 wide, its text needs %2").arg(button->width()).arg(button->sizeHint().width());
          if (const QString cut = ButtonCutBy(button); !cut.isEmpty()) faults << where + name + QStringLiteral(" is cut by ") + cut;
        }
      };
      checkButtons({});
      // Each page of the form's tabs.
      for (QTabWidget* tabs : AForm->findChildren<QTabWidget*>()) {
        if (!tabs->isVisible()) continue;
        const int shown = tabs->currentIndex();
        for (int page = 0; page < tabs->count(); ++page) {
          if (!tabs->isTabEnabled(page) || !tabs->isTabVisible(page)) continue;
          tabs->setCurrentIndex(page);
          QCoreApplication::processEvents();
          checkButtons(u'[' + tabs->tabText(page) + QStringLiteral("] "));
        }
        tabs->setCurrentIndex(shown);
      }
      QDir().mkpath(BuildPath(QStringLiteral("screenshots")));
      EXPECT_TRUE(Window().grab().save(BuildPath(QStringLiteral("screenshots/menu-%1-%2.png").arg(QLatin1String(language), AName))));
    });
  }
  EXPECT_GE(forms, 30);
  EXPECT_TRUE(faults.isEmpty()) << faults.join(u'\n').toStdString();
}

}  // namespace
