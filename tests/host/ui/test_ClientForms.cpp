// Forms in the desktop client's main window (offscreen, no modules loaded): one form per class with the
// life cycle and the opening's parameters, a form's global menu entries while it is current, no menu
// entry without the form's right, closing asked of every form; the client's CRM delivery into the outbox.
#include "host/data/AccessScope.h"
#include "host/ui/AddressCard.h"
#include "host/ui/ClientApplication.h"
#include "host/ui/ClientCRMDelivery.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/PluginForm.h"
#include "host/ui/PluginFormTabs.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/ClientPluginBaseGUI.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/RecordingProgressService.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/SettingsStore.h"
#include "host/framework/UserAccess.h"
#include "host/modules/CRMDelivery.h"
#include "host/modules/CRMPlugin.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVGridView.h"
#include "host/rtl/Exceptions.h"

#include "support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QPushButton>
#include <QTimer>
#include <QMenuBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The module identifier shared by the tests: the plugin is created under it, the menu entries name
// it as their module, and the rights 3 and 6 are granted on it.
constexpr TGUID Module{"{6B1C0E7A-58D2-4F1B-9C3E-2A7D4E5F6A03}"};

// A form that writes down its life cycle.
class TLifeForm : public TPluginForm {
public:
  // The form registers one global menu entry under the "Export" menu. Tests find it by its German
  // caption because the session's language is "de". Its click writes "menu" to the log, which the
  // first test checks after triggering it.
  TLifeForm(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {
    TGlobalMenuEntry entry;
    entry.Identifier = QStringLiteral("export");
    entry.Path = QStringList{QStringLiteral("Export")};
    entry.Caption = {QStringLiteral("QVXML Kontoauszug"), QStringLiteral("QVXML statement")};
    entry.OnClick = [this] { Log << "menu"; };
    AddGlobalMenuEntry(entry);
  }
  // Each override only appends a fixed word to Log, so a test that compares the whole list checks
  // the order in which the base calls them. A first opening, for example, logs "language", "ui",
  // "params ID=5", "show first".
  void SetLanguage() override { Log << "language"; }
  void InitializeUIState() override { Log << "ui"; }
  void SetOpenParams(const QString& AParams) override { Log << "params " + AParams; }
  void AfterShow(bool AFirst) override { Log << (AFirst ? "show first" : "show"); }
  // The answer comes from the static MayClose so a test can make the tab refuse to close;
  // "canclose" is logged either way.
  bool CanClose() override {
    Log << "canclose";
    return MayClose;
  }
  void SaveFormData() override { Log << "save"; }
  void FormClose() override { Log << "close"; }
  void BeforeUnInit() override { Log << "uninit"; }
  // Both statics are shared by every TLifeForm and outlive a test; SetUp clears Log and sets
  // MayClose back to true before each test.
  static QStringList Log;
  static bool MayClose;
};
QStringList TLifeForm::Log;
bool TLifeForm::MayClose = true;

// A second form class with no overrides; opening it makes it current, so the life form's menu
// entry leaves the menu.
class TOtherForm : public TPluginForm {
public:
  using TPluginForm::TPluginForm;
};

// A form with a grid over the addresses: what its base asks before it closes.
class TGridForm : public TPluginForm {
public:
  // The form opens its own record set over "adresses", ordered by id, and binds a grid to it. The
  // closing test edits Rows directly and relies on that order: row 0 is Meier, row 1 is Huber.
  TGridForm(TClientPluginBaseGUI* APlugin, QWidget* AParent)
      : TPluginForm(APlugin, AParent), Rows(HostDatabaseRef(), QStringLiteral("adresses")), Grid(new TQVGridView(this)) {
    Rows.AddOrder(QStringLiteral("id"));
    Rows.Open();
    Grid->SetRecordSet(&Rows);
  }
  // Rows is declared before Grid, so it is already constructed when the initializer list creates
  // the grid with this form as parent.
  TQVRecordSet Rows;
  TQVGridView* Grid;
};

// A page of the address card that needs right ARight.
template <int ARight>
class TCardPage : public TPluginForm, public IAddressDetailInplaceForm {
public:
  using TPluginForm::TPluginForm;
  // The card's host is kept so the test can ask it for the shown address's group and company.
  void SetInplaceHost(IInplaceDetailFormHost* AHost) override { Host = AHost; }
  // Every address id the card hands over is recorded; the test expects exactly one, the shown id.
  void SetVisibleAddressID(qint64 AAddressID) override { Shown << AAddressID; }
  // Identifier and caption derive from ARight: TCardPage<6> gives "page6" and "Seite 6".
  QString GetPageIdentifier() const override { return QStringLiteral("page%1").arg(ARight); }
  QString GetMenuCaption() const override { return QStringLiteral("Seite %1").arg(ARight); }
  // 0 for OpenPageClass and 6 for GuardedPageClass; the card test expects the right-6 page only
  // once right 6 is granted on Module.
  int GetVisibleRightID() const override { return ARight; }
  IInplaceDetailFormHost* Host = nullptr;
  QList<qint64> Shown;
};
// Each form class pairs a class name with a factory that creates a new form for the given plugin
// and parent.
const TPluginFormClass OpenPageClass{"TOpenPage", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
                                       return new TCardPage<0>(APlugin, AParent);
                                     }};
const TPluginFormClass GuardedPageClass{"TGuardedPage", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
                                          return new TCardPage<6>(APlugin, AParent);
                                        }};

const TPluginFormClass LifeFormClass{"TLifeForm", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
                                       return new TLifeForm(APlugin, AParent);
                                     }};
const TPluginFormClass OtherFormClass{"TOtherForm", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
                                        return new TOtherForm(APlugin, AParent);
                                      }};
const TPluginFormClass GridFormClass{"TGridForm", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
                                       return new TGridForm(APlugin, AParent);
                                     }};

class ClientFormsTest : public ::testing::Test {
protected:
  // The application is created once per process and reused when another suite already made one.
  // argc and argv are static because a Qt application object needs them to stay valid for its
  // whole life.
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_ClientForms";
    static char* argv[] = {name, nullptr};
    new TClientApplication(argc, argv);
  }
  // Each test gets a fresh database and a client session in German for login "tester", with no
  // modules named. Modules are loaded, the database is opened and the modules are started, in that
  // order.
  void SetUp() override {
    FTestDb = std::make_unique<TestDatabase>();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Startup = {hrmClient, false, false};
    options.Language = QStringLiteral("de");
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    FSession->LoadModules();
    FSession->OpenDatabase(true);
    FSession->StartModules();
    // The session takes ownership of the scripted message service; FMessages keeps a plain pointer
    // for the tests to script answers and read what was shown.
    auto messages = std::make_unique<TScriptedMessageService>();
    FMessages = messages.get();
    FSession->Main().SetMessages(std::move(messages));
    // The plugin is built over the fixture's FDataModules and FForms. Both are declared before
    // FPlugin, so they are constructed before it and destroyed after it.
    FPlugin = IntfPtr<TClientPluginBaseGUI>(NewInterfaced<TClientPluginBaseGUI>(Module.toString(), nullptr, &FDataModules, &FForms, true));
    TLifeForm::Log.clear();
    TLifeForm::MayClose = true;
  }
  // Every scripted answer must have been used up. The window is then destroyed before the session
  // it was built on, and the session before its database.
  void TearDown() override {
    EXPECT_TRUE(FMessages->Unanswered().isEmpty()) << FMessages->Unanswered().join(", ").toStdString();
    FWindow.reset();
    FSession.reset();
    FTestDb.reset();
  }
  // The window is created and shown on first use only. The first test's refused window close
  // relies on it being visible.
  TClientMainWindow& Window() {
    if (!FWindow) {
      FWindow = std::make_unique<TClientMainWindow>(*FSession);
      FWindow->show();
    }
    return *FWindow;
  }
  // Only the top-level menu with text AMenu and its direct actions are searched, not sub-menus.
  // The nullptr for a missing entry is what tests use to assert an entry is absent.
  QAction* MenuAction(const QString& AMenu, const QString& AText) {
    for (QAction* section : Window().menuBar()->actions())
      if (section->text() == AMenu && section->menu())
        for (QAction* action : section->menu()->actions())
          if (action->text() == AText) return action;
    return nullptr;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  TScriptedMessageService* FMessages = nullptr;
  TDataModuleClassList FDataModules;
  // The five form classes the plugin may open; Open and the address card build their forms through
  // these factories.
  TPluginFormClassList FForms{&LifeFormClass, &OtherFormClass, &OpenPageClass, &GuardedPageClass, &GridFormClass};
  IntfPtr<TClientPluginBaseGUI> FPlugin;
};

// Opened twice, the form of a class is one tab: the second opening activates it and hands over its
// parameters; its menu entry shows while it is current and runs; its tab closes only when it allows.
TEST_F(ClientFormsTest, OneFormPerClassWithItsLifeCycleAndMenuEntries) {
  TPluginFormTabs& forms = Window().Forms();
  TPluginForm* form = forms.Open(*FPlugin, LifeFormClass, QStringLiteral("Beraterkonten"), QStringLiteral("ID=5"), true);
  EXPECT_EQ(TLifeForm::Log, (QStringList{"language", "ui", "params ID=5", "show first"}));
  ASSERT_NE(MenuAction(QStringLiteral("Export"), QStringLiteral("QVXML Kontoauszug")), nullptr);
  MenuAction(QStringLiteral("Export"), QStringLiteral("QVXML Kontoauszug"))->trigger();
  EXPECT_EQ(TLifeForm::Log.last(), "menu");

  // The other class's form becomes current, so the Export entry must disappear.
  forms.Open(*FPlugin, OtherFormClass, QStringLiteral("Andere"));
  EXPECT_EQ(MenuAction(QStringLiteral("Export"), QStringLiteral("QVXML Kontoauszug")), nullptr) << "only while the form is current";
  TLifeForm::Log.clear();
  // Opening the same class again returns the same form and leaves the count at 2. Only
  // SetOpenParams and AfterShow(false) run; SetLanguage and InitializeUIState are not called
  // again.
  EXPECT_EQ(forms.Open(*FPlugin, LifeFormClass, QStringLiteral("x"), QStringLiteral("ID=7"), true), form);
  EXPECT_EQ(forms.Count(), 2);
  EXPECT_EQ(TLifeForm::Log, (QStringList{"params ID=7", "show"}));
  EXPECT_NE(MenuAction(QStringLiteral("Export"), QStringLiteral("QVXML Kontoauszug")), nullptr);

  // The window's tab widget; indexOf(form) gives the tab index that Close expects.
  auto* tabs = Window().findChild<QTabWidget*>();
  TLifeForm::Log.clear();
  TLifeForm::MayClose = false;
  // With MayClose false the tab stays, and closing the whole window is refused as well.
  EXPECT_FALSE(forms.Close(tabs->indexOf(form)));
  Window().close();
  EXPECT_TRUE(Window().isVisible()) << "a form that may not close keeps the window";
  TLifeForm::MayClose = true;
  TLifeForm::Log.clear();
  EXPECT_TRUE(forms.Close(tabs->indexOf(form)));
  // An allowed close asks first, then saves, closes and uninitialises, leaving only the other
  // form's tab.
  EXPECT_EQ(TLifeForm::Log, (QStringList{"canclose", "save", "close", "uninit"}));
  EXPECT_EQ(forms.Count(), 1);
}

// An entry naming a right shows only for holders; the module's request for such a form is refused.
TEST_F(ClientFormsTest, NoEntryWithoutTheFormsRight) {
  // Two entries in section "Vertrieb": TLifeForm needs right 3, while TOtherForm's right 0 is
  // expected to show for every user.
  for (const auto& [cls, right] : {std::pair{"TLifeForm", 3}, std::pair{"TOtherForm", 0}}) {
    TFormManagerEntry entry;
    entry.Owner = this;
    entry.Module = Module;
    entry.FormClass = QLatin1String(cls);
    entry.Section = {QStringLiteral("Vertrieb"), QStringLiteral("Sales")};
    entry.Title = {QLatin1String(cls), QLatin1String(cls)};
    entry.Right = right;
    FSession->Registries().FormManagerEntries.Add(entry.FormClass, entry);
  }
  // Without the administrator flag, the missing right 3 hides the TLifeForm entry once the menus
  // are built.
  TUserAccess::SetAdministrator(FSession->Database(), FSession->User()->UserID(), false);  // administrators hold every right
  Window().BuildMenus();
  EXPECT_EQ(MenuAction(QStringLiteral("Vertrieb"), QStringLiteral("TLifeForm")), nullptr);
  EXPECT_NE(MenuAction(QStringLiteral("Vertrieb"), QStringLiteral("TOtherForm")), nullptr);
  {
    TSystemAccessScope setup;  // the user is no administrator any more: the grant is the test's setup
    TUserAccess::Grant(FSession->Database(), FSession->User()->UserID(), Module, 3);
  }
  // The menus are built again after the grant so the rights are read anew.
  Window().BuildMenus();
  EXPECT_NE(MenuAction(QStringLiteral("Vertrieb"), QStringLiteral("TLifeForm")), nullptr);
}

// The address card: the address's fields, then a tab per registered page whose right the user holds; the
// pages get the address and ask the card for its group and company.
TEST_F(ClientFormsTest, AddressCardShowsThePagesTheUserMaySee) {
  // One address with company "Meier AG" and group 77; Execute returns the new row's id.
  TClientSQL sql(FSession->Database(), QStringLiteral("adresses"), csaInsert);
  sql.AddField(QStringLiteral("name"), QStringLiteral("Meier"));
  sql.AddField(QStringLiteral("companyname"), QStringLiteral("Meier AG"));
  sql.AddField(QStringLiteral("parentaddressgroupid"), 77);
  const qint64 id = sql.Execute();
  // Registration is global to TQVAddressCard. The local struct's destructor unregisters both
  // classes even when an ASSERT leaves the test early.
  TQVAddressCard::RegisterPageClass(OpenPageClass);
  TQVAddressCard::RegisterPageClass(GuardedPageClass);
  struct TUnregister {
    ~TUnregister() {
      TQVAddressCard::UnregisterPageClass(OpenPageClass);
      TQVAddressCard::UnregisterPageClass(GuardedPageClass);
    }
  } unregister;
  TUserAccess::SetAdministrator(FSession->Database(), FSession->User()->UserID(), false);  // administrators hold every right
  {
    TSystemAccessScope setup;  // the card's own pages read addresses
    TUserAccess::Grant(FSession->Database(), FSession->User()->UserID(), TGUID("{5C3A6E1D-8B2F-4C7A-9E41-2D6F0B8A7C15}"), 101);
  }
  // A new card is built in each pass: 1 page before the grant of right 6 and 2 after it. Page 0 is
  // always the open page of right 0, and the grant from the first pass stays.
  for (const bool granted : {false, true}) {
    SCOPED_TRACE(granted ? "granted" : "not granted");
    if (granted) {
      TSystemAccessScope setup;  // the user is no administrator any more: the grant is the test's setup
      TUserAccess::Grant(FSession->Database(), FSession->User()->UserID(), Module, 6);
    }
    TQVAddressCard card(FSession->Database(), {FPlugin.get()});
    card.ShowAddress(id);
    ASSERT_EQ(card.PageCount(), granted ? 2 : 1);
    auto* page = dynamic_cast<TCardPage<0>*>(card.Page(0));
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->Shown, QList<qint64>{id});
    // The host answers from the inserted row: group 77 and company "Meier AG".
    EXPECT_EQ(page->Host->GetCurrentParentAddressGroupID(id), 77);
    EXPECT_EQ(page->Host->GetCurrentCompanyName(id), "Meier AG");
    EXPECT_EQ(card.Fields()->ShownFields().first(), "name");
  }
  Window().resize(800, 500);
  // Tests run without the modules loaded: the window's card has the address fields only.
  TQVAddressCard* card = Window().ShowAddress(id);
  // Showing the same address again returns the same card instead of a second one.
  EXPECT_EQ(Window().ShowAddress(id), card);
  QDir().mkpath(QStringLiteral("grabs"));
  card->grab().save(QStringLiteral("grabs/AddressCard.png"));
}

// Report buttons deliver into the outbox folder of "CRM"/"Outbox": one recipient per record, a record
// without recipient listed, the progress per recipient; no folder set is refused.
TEST_F(ClientFormsTest, CrmDeliveryIntoTheOutboxListsEveryRecipient) {
  TCRMPlugin crm(this);
  TCRMDeliverySource source;
  source.Identifier = QStringLiteral("{6B1C0E7A-58D2-4F1B-9C3E-2A7D4E5F6A04}");
  source.Caption = {QStringLiteral("Briefe"), QStringLiteral("Letters")};
  source.Schema = QStringLiteral("adresses");
  // Called once per recipient: it writes a small file into a temporary folder and adds it under
  // the name "letter-" plus the recipient's first id.
  source.OnAddFile = [](TCRMDelivery& ADelivery, TCRMDeliveryRecipient& ARecipient) {
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("letter.txt"));
    QFile out(file);
    out.open(QIODevice::WriteOnly);
    out.write("letter");
    out.close();
    ADelivery.AddFile(file, QStringLiteral("letter-%1.txt").arg(ARecipient.IDs.value(0)));
  };
  crm.AddDeliverySource(source);
  QList<qint64> ids;
  for (const char* name : {"Meier", "Huber"}) {
    TClientSQL sql(FSession->Database(), QStringLiteral("adresses"), csaInsert);
    sql.AddField(QStringLiteral("name"), QLatin1String(name));
    ids << sql.Execute();
  }
  TQVRecordSet records(FSession->Database(), QStringLiteral("adresses"));
  // Both new rows, ordered by id, with the current row set to the second. The test checks at the
  // end that the delivery left it there.
  records.Filters().AddFilter(QStringLiteral("id"), QVariantList{ids[0], ids[1]}, qftIn);
  records.AddOrder(QStringLiteral("id"));
  records.Open();
  records.SetRecNo(1);
  // The delivery's input: the source by identifier, the record set as RecordSetData serialises it,
  // and "id" as the field naming each row's recipient.
  const QVariantMap data{{QStringLiteral("source"), source.Identifier},
                         {QStringLiteral("recordset"), TClientCRMDelivery::RecordSetData(&records)},
                         {QStringLiteral("recipientfield"), QStringLiteral("id")}};
  TSettingsStore& settings = HostGlobalSettingsRef();
  TRecordingProgressService progress;
  // No outbox folder is set under "CRM"/"Outbox" yet, so Run throws.
  EXPECT_THROW(TClientCRMDelivery::Run(FSession->Database(), settings, data, &progress), Exception);
  QTemporaryDir outbox;
  settings.WriteString(QStringLiteral("CRM"), QStringLiteral("Outbox"), outbox.path());
  // failed starts true so the check proves Run cleared it.
  bool failed = true;
  const QString listing = TClientCRMDelivery::Run(FSession->Database(), settings, data, &progress, &failed);
  EXPECT_FALSE(failed);
  for (qint64 id : ids)
    EXPECT_TRUE(listing.contains(QStringLiteral("Empfänger %1: versendet").arg(id)) && listing.contains(QStringLiteral("letter-%1.txt").arg(id)))
        << listing.toStdString();
  // Each recipient gets a subfolder named by its id; for id 12 the file is
  // <outbox>/12/letter-12.txt.
  EXPECT_TRUE(QFile::exists(QDir(outbox.path()).filePath(QStringLiteral("%1/letter-%1.txt").arg(ids[0]))));
  ASSERT_FALSE(progress.Calls().isEmpty());
  EXPECT_EQ(progress.Calls().first(), "open Briefe");
  // The progress opens with the German source caption, updates at least once per recipient, and
  // closes last.
  EXPECT_GE(progress.Calls().filter(QStringLiteral("update")).size(), 2);
  EXPECT_EQ(progress.Calls().last(), "close");
  EXPECT_EQ(records.RecNo(), 1) << "the form's current row stays";
}

// A row the user changed asks before its form's tab closes: Cancel keeps it, Yes stores it; a change
// another user stored meanwhile is refused in words (the tab, the row and the user's value stay), No
// drops it. A new row nobody touched closes without a question.
TEST_F(ClientFormsTest, APendingChangeAsksBeforeTheTabClosesAndARefusedSaveKeepsTheForm) {
  QList<qint64> ids;
  for (const char* name : {"Meier", "Huber"}) {
    TClientSQL sql(FSession->Database(), QStringLiteral("adresses"), csaInsert);
    sql.AddField(QStringLiteral("name"), QLatin1String(name));
    ids << sql.Execute();
  }
  TPluginFormTabs& forms = Window().Forms();
  auto* tabs = Window().findChild<QTabWidget*>();
  // Every call opens a fresh grid form once the previous one has closed, since the class allows
  // one form.
  const auto open = [&] { return static_cast<TGridForm*>(forms.Open(*FPlugin, GridFormClass, QStringLiteral("Adressen"))); };
  TGridForm* form = open();
  // Row 0 becomes "Maier". The close question is answered Cancel, so Close fails and the row stays
  // in edit.
  form->Rows.Edit();
  form->Rows.SetValue(QStringLiteral("name"), QStringLiteral("Maier"));
  FMessages->Expect(QStringLiteral("Möchten Sie ihre Änderungen vor dem Schliessen speichern?"), mrCancel);
  EXPECT_FALSE(forms.Close(tabs->indexOf(form)));
  EXPECT_EQ(form->Rows.State(), rsEdit);
  // Yes stores the change before the tab closes, so the table reads Maier, Huber.
  FMessages->Expect(QStringLiteral("speichern"), mrYes);
  EXPECT_TRUE(forms.Close(tabs->indexOf(form)));
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("adresses"), {QStringLiteral("name")}), (QStringList{"Maier", "Huber"}));

  form = open();
  form->Rows.SetRecNo(1);
  form->Rows.Edit();
  form->Rows.SetValue(QStringLiteral("name"), QStringLiteral("Hofer"));
  {
    // A second connection stores a new name for row 1 while this form holds the same row in edit.
    auto other = FTestDb->OpenAnother({QStringLiteral(":/nwm/catalogue/addresses.json")});
    TClientSQL theirs(*other, QStringLiteral("adresses"), csaUpdate);
    theirs.AddField(QStringLiteral("name"), QStringLiteral("Huber-Moser"));
    theirs.Filters().AddFilter(QStringLiteral("id"), ids[1]);
    theirs.Execute();
  }
  FMessages->Expect(QStringLiteral("speichern"), mrYes);
  // Answering Yes now leads to a refused save. The refusal text carries the row's id, and Close
  // returns false with the user's "Hofer" still in edit.
  FMessages->Expect(QStringLiteral("Der Datensatz wurde inzwischen von anderen geändert (Datensatz %1)").arg(ids[1]));
  EXPECT_FALSE(forms.Close(tabs->indexOf(form)));
  ASSERT_EQ(forms.Count(), 1);
  EXPECT_EQ(form->Rows.State(), rsEdit);
  EXPECT_EQ(form->Rows.Value(QStringLiteral("name")).toString(), "Hofer");
  // No drops the change, so the table keeps the other user's "Huber-Moser".
  FMessages->Expect(QStringLiteral("speichern"), mrNo);
  EXPECT_TRUE(forms.Close(tabs->indexOf(form)));
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("adresses"), {QStringLiteral("name")}), (QStringList{"Maier", "Huber-Moser"}));

  form = open();
  // A row that is only appended and never filled closes without a question and adds no row: still
  // 2.
  form->Rows.Append();
  EXPECT_TRUE(forms.Close(tabs->indexOf(form))) << "nothing to ask";
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("adresses"), {QStringLiteral("name")}).size(), 2);
}

// What an event handler raises is shown once the event is over and the client goes on; an abort passes
// silently. Qt's own buttons follow the language.
TEST_F(ClientFormsTest, TheClientShowsWhatAnEventRaisesAndGoesOnInTheUsersLanguage) {
  // Two zero-delay timers: one throws out of its handler, the other aborts. Only the exception's
  // text is expected among the shown messages.
  QTimer::singleShot(0, [] { throw Exception(QStringLiteral("Nicht gebucht: die Periode ist abgerechnet.")); });
  QTimer::singleShot(0, [] { Abort(); });
  FMessages->Expect(QStringLiteral("Nicht gebucht: die Periode ist abgerechnet."));
  QCoreApplication::processEvents();
  QCoreApplication::processEvents();
  EXPECT_EQ(FMessages->Shown(), QStringList{"Nicht gebucht: die Periode ist abgerechnet."});

  // For each language, Qt's translations are loaded and the standard Yes button is read: "&Ja" in
  // German, "&Yes" in English.
  for (const auto& [language, yes] : {std::pair{"de", "&Ja"}, std::pair{"en", "&Yes"}}) {
    ASSERT_TRUE(TClientApplication::LoadQtTranslations(QLatin1String(language))) << "Qt's translations are installed";
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No);
    EXPECT_EQ(buttons.button(QDialogButtonBox::Yes)->text(), QLatin1String(yes));
  }
}

}  // namespace
