// The sales partners form of the loaded client module in the client's main window (offscreen), opened
// from its menu entry in German and in English: the tree of the structure, a person chosen, a manual
// payout through its dialog, its transfer date and its texts edited in the grid, a person moved by the
// tree model's drop after the scripted confirmation; the settings, accounts, products and downline tabs
// and the global entry "QVXML Kontoauszug". The database is read back; pictures go to screenshots/.
#include "host/data/AccessScope.h"
#include "host/framework/MappedLibraries.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/ScriptedFileChoiceService.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Variant.h"
#include "host/ui/ClientApplication.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/PluginForm.h"
#include "host/ui/PluginFormTabs.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/QVRecordSearchDialog.h"

#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QHeaderView>
#include <QAction>
#include <QCheckBox>
#include <QFile>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <gtest/gtest.h>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

const TGUID PersonsModule{"{14003704-5069-4B18-AA23-A71F76B231C2}"};

void SaveScreenshot(QWidget* AWidget, const QString& AName) {
  const QString folder = BuildPath(QStringLiteral("screenshots"));
  QDir().mkpath(folder);
  EXPECT_TRUE(AWidget->grab().save(folder + QLatin1Char('/') + AName + QStringLiteral(".png"))) << AName.toStdString();
}

template <class T>
T* Child(QObject* AParent, const char* AName) {
  T* child = AParent ? AParent->findChild<T*>(QLatin1String(AName)) : nullptr;
  EXPECT_NE(child, nullptr) << AName;
  return child;
}

// The grid's model column of a field.
int Column(TQVGridView* AGrid, const char* AField) { return AGrid->RecordSet()->IndexOfField(QLatin1String(AField)); }

// Runs AStep on the modal dialog once it shows.
void OnModal(const char* AName, const std::function<void(QWidget*)>& AStep) {
  QTimer::singleShot(0, [AName, AStep] {
    QWidget* dialog = QApplication::activeModalWidget();
    for (int i = 0; i < 100 && !dialog; ++i) {
      QApplication::processEvents();
      dialog = QApplication::activeModalWidget();
    }
    ASSERT_NE(dialog, nullptr) << AName;
    EXPECT_EQ(dialog->objectName(), QLatin1String(AName));
    AStep(dialog);
  });
}

class PersonsFormsWindow : public ::testing::TestWithParam<const char*> {
protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_PersonsFormsWindow";
    static char* argv[] = {name, nullptr};
    new TClientApplication(argc, argv);  // left to the end of the process: the module's widgets go before it
  }
  void SetUp() override {
    Language = QLatin1String(GetParam());
    HostClock::setFixed(EncodeDateTime(2026, 3, 15, 10, 30, 0, 0));
    TCVBLang::SetLanguageOverride(Language);
    FTestDb = std::make_unique<TestDatabase>();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {BuildPath(QStringLiteral("plugins/Pertrix.so"))};
    options.Startup = {hrmClient, false, false};
    options.UserLogin = QStringLiteral("tester");
    options.Language = Language;
    options.Formats = Language;  // the user's number formats follow the language here, whatever the process's locale
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    {
      TSystemAccessScope seeding;  // the rows the test starts from, written before anybody logs in
      Fill();
    }
    const QStringList started = FSession->StartModules();
    ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
    auto messages = std::make_unique<TScriptedMessageService>();
    Messages = messages.get();
    FSession->Main().SetMessages(std::move(messages));
    auto files = std::make_unique<TScriptedFileChoiceService>();
    Files = files.get();
    FSession->Main().SetFileChoice(std::move(files));
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(1300, 800);
    FWindow->show();
  }
  void TearDown() override {
    if (Messages) EXPECT_TRUE(Messages->Unanswered().isEmpty()) << Messages->Unanswered().join(u'\n').toStdString();
    FWindow.reset();
    FSession.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
    HostClock::reset();
  }
  TDatabase& db() { return FSession->Database(); }
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(db(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  // Anna > Ben > Carl, Anna > Eva; a booking type and a profit account; the rights of the form.
  void Fill() {
    const qint64 type = Insert(QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Berater")}});
    TGlobalSettings(db()).WriteString(QStringLiteral("NWM"), QStringLiteral("VPAss"), QString::number(type));
    for (const char* name : {"Anna", "Ben", "Carl", "Eva"})
      Id[QLatin1String(name)] =
          Insert(QStringLiteral("adresses"), {{QStringLiteral("firstname"), QLatin1String(name)}, {QStringLiteral("name"), QStringLiteral("Muster")}});
    const auto person = [&](const char* AName, const char* ABoss) {
      Insert(QStringLiteral("nwm_persons"), {{QStringLiteral("adressid"), Id[QLatin1String(AName)]},
                                             {QStringLiteral("bossid"), *ABoss ? QVariant(Id[QLatin1String(ABoss)]) : QVariant()},
                                             {QStringLiteral("ptypeid"), type}});
    };
    person("Anna", "");
    person("Ben", "Anna");
    person("Carl", "Ben");
    person("Eva", "Anna");
    Insert(QStringLiteral("nwm_accounttypes"), {{QStringLiteral("descr"), QStringLiteral("Provision")}, {QStringLiteral("accountfunction"), 0}});
    Insert(QStringLiteral("nwm_payrecordtype"), {{QStringLiteral("descr"), QStringLiteral("Auszahlung")}});
    const qint64 user = TUserAccess::EnsureUser(db(), QStringLiteral("tester"));
    for (int right : {3, 100, 101, 104, 105, 106, 107, 108, 109, 112, 113, 114}) TUserAccess::Grant(db(), user, PersonsModule, right);
    TUserAccess::Grant(db(), user, TGUID("{38DA8783-CA9F-4A0D-978F-48A26FE92C8B}"), 101);  // the data exchange's export
  }
  // The entry of the sales menu (the sales partners form's by default).
  QWidget* OpenFromMenu(const QString& AEntryDE = QStringLiteral("Beraterkonten"), const QString& AEntryEN = QStringLiteral("Sales accounts")) {
    const QString section = Language == u"de" ? QStringLiteral("Vertrieb") : QStringLiteral("Sales");
    const QString entry = Language == u"de" ? AEntryDE : AEntryEN;
    for (QAction* menu : FWindow->menuBar()->actions())
      if (menu->text() == section && menu->menu())
        for (QAction* action : menu->menu()->actions())
          if (action->text() == entry) {
            action->trigger();
            QApplication::processEvents();
            return FWindow->findChild<QTabWidget*>()->currentWidget();
          }
    ADD_FAILURE() << "no entry " << entry.toStdString() << " in " << FWindow->MenuOutline().join(u'\n').toStdString();
    return nullptr;
  }
  QString Query(const QString& ATable, const QString& AField, const QString& AKey, qint64 AValue) {
    TClientSQL sql(db(), ATable, csaSelect);
    sql.AddField(AField);
    sql.Filters().AddFilter(AKey, AValue);
    sql.Execute();
    QStringList values;
    for (const QVariantList& row : sql.Rows()) values << (row[0].isNull() ? QStringLiteral("-") : row[0].toString());
    return values.join(u',');
  }

  QString Language;
  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  TScriptedMessageService* Messages = nullptr;
  TScriptedFileChoiceService* Files = nullptr;
  QHash<QString, qint64> Id;
};

TEST_P(PersonsFormsWindow, APayoutItsTransferDateAndAMoveInTheSalesPartnersForm) {
  QWidget* form = OpenFromMenu();
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->objectName(), "frmPluginPersons");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
  auto* tree = Child<QTreeView>(form, "PersonStructureViewer");
  QAbstractItemModel* model = tree->model();
  ASSERT_EQ(model->rowCount(), 1);
  EXPECT_EQ(model->index(0, 0).data().toString(), "Muster Anna");
  // The count under the tree names the kind of partner, then the number: "4 Salesman" read wrong in English.
  EXPECT_EQ(Child<QLabel>(form, "lblCount")->text(), Language == u"de" ? QStringLiteral("Berater: 4") : QStringLiteral("Salesman: 4"));
  tree->expandAll();
  const QModelIndex anna = model->index(0, 0);
  const QModelIndex ben = model->index(0, 0, anna);
  tree->setCurrentIndex(ben);
  EXPECT_EQ(Child<QLabel>(form, "lblName")->text(), "Ben Muster");

  // A manual payout of 250 for Ben.
  auto* pages = Child<QTabWidget>(form, "PageControl");
  pages->setCurrentWidget(Child<QWidget>(form, "tbsPayOuts"));
  auto* grid = Child<TQVGridView>(form, "gvPayOutRecords");
  OnModal("frmPluginPersonAddManualPayOutDialog", [this](QWidget* ADialog) {
    SaveScreenshot(ADialog, QStringLiteral("persons_payout_dialog_") + Language);
    auto* amount = Child<TCurrencyEdit>(ADialog, "edtAmount");
    amount->setText(QStringLiteral("250"));
    auto* type = Child<QComboBox>(ADialog, "edtPayRecordTypeID");
    type->setCurrentIndex(1);
    QTest::mouseClick(Child<QPushButton>(ADialog, "btnSave"), Qt::LeftButton);
  });
  grid->UserButton(0)->click();
  EXPECT_EQ(Query(QStringLiteral("nwm_accountrecords"), QStringLiteral("amount"), QStringLiteral("adressid"), Id["Ben"]), "-250");
  EXPECT_EQ(Query(QStringLiteral("nwm_payoutrecords"), QStringLiteral("amount"), QStringLiteral("addressid"), Id["Ben"]), "250");
  ASSERT_EQ(grid->model()->rowCount(), 1);

  // Its transfer date: "Überweisung", then "Heute Übernehmen".
  grid->setCurrentIndex(grid->model()->index(0, 0));
  grid->UserButton(2)->click();
  auto* menu = Child<QMenu>(form, "pmnuPayOut");
  ASSERT_EQ(menu->actions().size(), 1);
  OnModal("frmCVBPayOutRecordDialog", [this](QWidget* ADialog) {
    SaveScreenshot(ADialog, QStringLiteral("persons_transfer_dialog_") + Language);
    QTest::mouseClick(Child<QPushButton>(ADialog, "btnSetToday"), Qt::LeftButton);
  });
  menu->actions().first()->trigger();
  menu->hide();
  TClientSQL transfer(db(), QStringLiteral("nwm_payoutrecords"), csaSelect);
  transfer.AddField(QStringLiteral("payedoutdate"));
  transfer.Execute();
  ASSERT_EQ(transfer.Rows().size(), 1);
  EXPECT_EQ(DateTimeToQDateTime(VarToDateTimeDef(transfer.Rows()[0][0])).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), "2026-03-15T10:30:00");
  // Only the texts and the transfer date are edited in the grid.
  QAbstractItemModel* payouts = grid->model();
  int descr = -1, amount = -1;
  for (int column = 0; column < payouts->columnCount(); ++column) {
    const QString header = payouts->headerData(column, Qt::Horizontal).toString();
    if (header == (Language == u"de" ? "Interne Bemerkung" : "Internal note")) descr = column;
    if (header == (Language == u"de" ? "Betrag" : "Amount")) amount = column;
  }
  ASSERT_GE(descr, 0);
  ASSERT_GE(amount, 0);
  EXPECT_FALSE(payouts->flags(payouts->index(0, amount)) & Qt::ItemIsEditable);
  ASSERT_TRUE(payouts->setData(payouts->index(0, descr), QStringLiteral("Bank A")));
  EXPECT_EQ(Query(QStringLiteral("nwm_payoutrecords"), QStringLiteral("intdescr"), QStringLiteral("addressid"), Id["Ben"]), "Bank A");

  // The transfer date's cell editor shows the date as the cell does and reads the user's way of writing
  // it; what it cannot read is refused naming the column, the typed text staying for correcting.
  const bool german = Language == u"de";
  const QModelIndex paid = payouts->index(0, Column(grid, "payedoutdate"));
  grid->setFocus();
  grid->setCurrentIndex(paid);
  grid->edit(paid);
  auto* dateEditor = qobject_cast<QLineEdit*>(grid->OpenCellEditor());
  ASSERT_NE(dateEditor, nullptr);
  EXPECT_EQ(dateEditor->text(), german ? "15.03.2026 10:30:00" : "15/03/2026 10:30:00");
  EXPECT_EQ(dateEditor->text(), paid.data().toString());
  dateEditor->selectAll();
  QTest::keyClicks(dateEditor, QStringLiteral("10 Apr 2024 2024"));
  const QString caption = payouts->headerData(paid.column(), Qt::Horizontal).toString();
  Messages->Expect(caption + (german ? QStringLiteral(": \"10 Apr 2024 2024\" ist kein Datum. Daten werden so geschrieben: 31.12.2024")
                                     : QStringLiteral(": \"10 Apr 2024 2024\" is not a date. Dates are written like this: 31/12/2024")));
  QTest::keyClick(dateEditor, Qt::Key_Return);
  QTest::qWaitFor([this] { return Messages->Unanswered().isEmpty(); }, 2000);  // shown once the commit is over
  EXPECT_TRUE(Messages->Unanswered().isEmpty()) << Messages->Unanswered().join(u'\n').toStdString();
  ASSERT_EQ(grid->OpenCellEditor(), dateEditor);
  EXPECT_EQ(dateEditor->text(), "10 Apr 2024 2024");
  SaveScreenshot(form, QStringLiteral("persons_payout_date_refused_") + Language);
  dateEditor->selectAll();
  QTest::keyClicks(dateEditor, german ? QStringLiteral("10.04.2024") : QStringLiteral("10/04/2024"));
  QTest::keyClick(dateEditor, Qt::Key_Return);
  QApplication::processEvents();
  EXPECT_EQ(grid->OpenCellEditor(), nullptr);
  TClientSQL typed(db(), QStringLiteral("nwm_payoutrecords"), csaSelect);
  typed.AddField(QStringLiteral("payedoutdate"));
  typed.Execute();
  ASSERT_EQ(typed.Rows().size(), 1);
  EXPECT_EQ(DateTimeToQDateTime(VarToDateTimeDef(typed.Rows()[0][0])).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")), "2024-04-10T00:00:00");
  EXPECT_EQ(paid.data().toString(), german ? "10.04.2024 00:00:00" : "10/04/2024 00:00:00");
  SaveScreenshot(form, QStringLiteral("persons_form_") + Language);

  // Carl moved under Eva by the model's drop, confirmed.
  Messages->Expect(Language == u"de" ? QStringLiteral("wirklich verschieben") : QStringLiteral("really want to move"), mrYes);
  const QModelIndex carl = model->index(0, 0, ben);
  const QModelIndex eva = model->index(1, 0, anna);
  ASSERT_EQ(carl.data().toString(), "Muster Carl");
  std::unique_ptr<QMimeData> data(model->mimeData({carl}));
  ASSERT_TRUE(model->canDropMimeData(data.get(), Qt::MoveAction, -1, 0, eva));
  model->dropMimeData(data.get(), Qt::MoveAction, -1, 0, eva);
  EXPECT_EQ(Query(QStringLiteral("nwm_persons"), QStringLiteral("bossid"), QStringLiteral("adressid"), Id["Carl"]), QString::number(Id["Eva"]));
  // Ben under his own downline is refused before anything is asked.
  const QModelIndex benNow = model->index(0, 0, model->index(0, 0));
  std::unique_ptr<QMimeData> anna2(model->mimeData({model->index(0, 0)}));
  EXPECT_FALSE(model->canDropMimeData(anna2.get(), Qt::MoveAction, -1, 0, benNow));
  tree->expandAll();
  SaveScreenshot(form, QStringLiteral("persons_tree_moved_") + Language);
}

// The settings, accounts, products and downline tabs of a person, and the statement export of the global
// menu.
TEST_P(PersonsFormsWindow, TheTabsOfASalesPartnerAndTheStatementExport) {
  QWidget* form = OpenFromMenu();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
  auto* tree = Child<QTreeView>(form, "PersonStructureViewer");
  tree->expandAll();
  const QModelIndex anna = tree->model()->index(0, 0);
  tree->setCurrentIndex(anna);
  auto* pages = Child<QTabWidget>(form, "PageControl");
  QStringList tabs;
  for (int i = 0; i < pages->count(); ++i)
    if (pages->isTabVisible(i)) tabs << pages->tabText(i);
  EXPECT_EQ(tabs, Language == u"de" ? QStringList({"Einstellungen", "Konten", "Auszahlungen", "Produkte", "Downline"})
                                    : QStringList({"Settings", "Accounts", "Payouts", "Products", "Downline"}));

  // Settings: the shipping period chosen is written into a new settings row of Anna.
  auto* settings = Child<TQVDetailViewer>(form, "cxedtVwrSellPartnerSettings");
  TQVFieldEdit* period = settings->FieldEdit(QStringLiteral("shipperiodid"));
  ASSERT_NE(period, nullptr);
  period->SetValue(3);
  Q_EMIT period->ValueChanged(QVariant(3));
  SaveScreenshot(form, QStringLiteral("persons_settings_") + Language);
  // Leaving the person's settings asks first; "Ja" stores them.
  Messages->Expect(Language == u"de" ? QStringLiteral("Möchten Sie Ihre Änderungen speichern?") : QStringLiteral("Do you want to save your changes?"), mrYes);
  pages->setCurrentWidget(Child<QWidget>(form, "tbsAccount"));
  EXPECT_TRUE(Messages->Unanswered().isEmpty());
  EXPECT_EQ(Query(QStringLiteral("nwm_addressfields"), QStringLiteral("shipperiodid"), QStringLiteral("addressid"), Id["Anna"]), "3");

  // Accounts: this month's bookings, the balance of all.
  Insert(QStringLiteral("nwm_accountrecords"), {{QStringLiteral("adressid"), Id["Anna"]}, {QStringLiteral("amount"), 80.0},
                                                {QStringLiteral("valdate"), EncodeDate(2026, 3, 3)}, {QStringLiteral("descr"), QStringLiteral("Provision März")}});
  Insert(QStringLiteral("nwm_accountrecords"), {{QStringLiteral("adressid"), Id["Anna"]}, {QStringLiteral("amount"), 20.0},
                                                {QStringLiteral("valdate"), EncodeDate(2026, 1, 3)}, {QStringLiteral("descr"), QStringLiteral("Provision Januar")}});
  pages->setCurrentWidget(Child<QWidget>(form, "tbsPayOuts"));
  pages->setCurrentWidget(Child<QWidget>(form, "tbsAccount"));
  auto* bookings = Child<TQVGridView>(form, "gvtblAccount");
  EXPECT_EQ(bookings->model()->rowCount(), 1);
  EXPECT_TRUE(Child<QLabel>(form, "lblAccountSum")->text().contains(Language == u"de" ? "100,00" : "100.00"))
      << Child<QLabel>(form, "lblAccountSum")->text().toStdString();
  auto* statement = Child<QToolButton>(form, "btnRepAccount");
  EXPECT_EQ(statement->text(), Language == u"de" ? "Kontoauszug" : "Account statement");
  EXPECT_TRUE(statement->isEnabled());
  SaveScreenshot(form, QStringLiteral("persons_accounts_") + Language);

  const qint64 productType = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QStringLiteral("Leben")}, {QStringLiteral("dbschema"), QStringLiteral("nwm_products")}});
  for (const char* number : {"P-1", "P-2"})
    Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QLatin1String(number)}, {QStringLiteral("prtypeid"), productType}, {QStringLiteral("ownerid"), Id["Anna"]}});
  Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QStringLiteral("P-3")}, {QStringLiteral("prtypeid"), productType}, {QStringLiteral("ownerid"), Id["Ben"]}});

  // Downline: Ben, Carl and Eva below Anna; with Anna when ticked.
  pages->setCurrentWidget(Child<QWidget>(form, "tbsStruct"));
  auto* downline = Child<TQVGridView>(form, "gvDownline");
  EXPECT_EQ(downline->model()->rowCount(), 3);
  Child<QCheckBox>(form, "cbShowSelfInFlat")->setChecked(true);
  EXPECT_EQ(downline->model()->rowCount(), 4);
  SaveScreenshot(form, QStringLiteral("persons_downline_") + Language);
  // Products: Anna's contracts of the product type chosen.
  pages->setCurrentWidget(Child<QWidget>(form, "tbsProducts"));
  auto* types = Child<TQVGridView>(form, "gvProductTypes");
  types->RecordSet()->Refresh();
  ASSERT_EQ(types->model()->rowCount(), 1);
  types->setCurrentIndex(types->model()->index(0, 0));
  EXPECT_EQ(Child<TQVGridView>(form, "gvProducts")->model()->rowCount(), 2);
  SaveScreenshot(form, QStringLiteral("persons_products_") + Language);

  // "QVXML Kontoauszug" in the menu while the form is current.
  const QString file = QDir::temp().absoluteFilePath(QStringLiteral("persons_statement_") + Language + QStringLiteral(".qvxml"));
  QFile::remove(file);
  Files->Expect(file);
  const QString caption = Language == u"de" ? QStringLiteral("QVXML Kontoauszug") : QStringLiteral("QVXML account statement");
  QAction* entry = nullptr;
  for (QAction* menu : FWindow->menuBar()->actions())
    if (menu->menu())
      for (QAction* action : menu->menu()->actions())
        if (action->text() == caption) entry = action;
  ASSERT_NE(entry, nullptr) << FWindow->MenuOutline().join(u'\n').toStdString();
  entry->trigger();
  EXPECT_EQ(Files->Unanswered(), 0);
  EXPECT_TRUE(QFile::exists(file));
  QFile::remove(file);

  // The company and a dealer on the left: no products tab for them.
  const qint64 company = Insert(QStringLiteral("adresses"), {{QStringLiteral("companyname"), QStringLiteral("Muster AG")}, {QStringLiteral("iscompany"), true}});
  TGlobalSettings(db()).WriteString(QStringLiteral("HOST"), QStringLiteral("COMPANY"), QString::number(company));
  const qint64 handler = Insert(QStringLiteral("adr_assignments"), {{QStringLiteral("descr"), QStringLiteral("Händler")}});
  TGlobalSettings(db()).WriteString(QStringLiteral("NWM"), QStringLiteral("HandAss"), QString::number(handler));
  const qint64 dealer = Insert(QStringLiteral("adresses"), {{QStringLiteral("companyname"), QStringLiteral("Autohaus Nord")}, {QStringLiteral("name"), QStringLiteral("Berg")}});
  Insert(QStringLiteral("adr_addressassignments"), {{QStringLiteral("addressid"), dealer}, {QStringLiteral("assignmentid"), handler}});
  auto* persons = Child<QTabWidget>(form, "PageControlPersons");
  persons->setCurrentWidget(Child<QWidget>(form, "tbsFirma"));
  EXPECT_EQ(Child<QLabel>(form, "pnlFirma")->text(), "Muster AG");
  EXPECT_EQ(Child<QLabel>(form, "lblName")->text(), "Muster AG");
  EXPECT_FALSE(pages->isTabVisible(pages->indexOf(Child<QWidget>(form, "tbsProducts"))));
  persons->setCurrentWidget(Child<QWidget>(form, "tbsHandler"));
  auto* dealers = Child<TQVGridView>(form, "gvDealers");
  ASSERT_EQ(dealers->model()->rowCount(), 1);
  dealers->setCurrentIndex(dealers->model()->index(0, 0));
  EXPECT_EQ(Child<QLabel>(form, "lblName")->text(), "Autohaus Nord (Berg)");
  QApplication::processEvents();
  SaveScreenshot(form, QStringLiteral("persons_dealers_") + Language);
  (void)company;
}

// The contracts form from its menu entry: the contracts of a product line through the filter bar, a product
// assigned to both, both moved to another product line by "Sparte ändern" (confirmed), a hand-made booking
// of the contract account deleted with its calculation run. The database is read back.
TEST_P(PersonsFormsWindow, TheContractsFormFiltersMovesAndDeletesABookingWithItsRun) {
  const auto productType = [&](const char* ADescr) {
    return Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QLatin1String(ADescr)}, {QStringLiteral("dbschema"), QStringLiteral("nwm_products")}});
  };
  const qint64 life = productType("Leben");
  for (const char* state : {"aktiv", "storniert"}) Insert(QStringLiteral("nwm_contractstates"), {{QStringLiteral("descr"), QLatin1String(state)}});
  const qint64 car = productType("Kfz");
  const auto contract = [&](const char* ANumber, qint64 AType, const char* AOwner) {
    return Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QLatin1String(ANumber)},
                                                   {QStringLiteral("prtypeid"), AType},
                                                   {QStringLiteral("ownerid"), Id[QLatin1String(AOwner)]},
                                                   {QStringLiteral("startdate"), EncodeDate(2026, 1, 1)}});
  };
  const qint64 k1 = contract("K-1", life, "Anna");
  const qint64 k2 = contract("K-2", life, "Ben");
  const qint64 k3 = contract("K-3", car, "Carl");
  const qint64 type = Insert(QStringLiteral("nwm_payrecordtype"), {{QStringLiteral("descr"), QStringLiteral("Einzahlung")}, {QStringLiteral("usermode"), 1}});
  // The run's module is not loaded here: its pass keeps its (empty) undo.
  const qint64 run = Insert(QStringLiteral("nwm_calcpasses"), {{QStringLiteral("calcmodule"), QStringLiteral("Lauf")},
                                                               {QStringLiteral("calcpassstateid"), 1},
                                                               {QStringLiteral("undodata"), QStringLiteral("[]")},
                                                               {QStringLiteral("calctodate"), EncodeDate(2026, 2, 28)}});
  const qint64 booking = Insert(QStringLiteral("nwm_productaccountrecords"), {{QStringLiteral("productid"), k1},
                                                                              {QStringLiteral("payrecordtypeid"), type},
                                                                              {QStringLiteral("amount"), 500.0},
                                                                              {QStringLiteral("valdate"), EncodeDate(2026, 2, 10)},
                                                                              {QStringLiteral("descr"), QStringLiteral("Einzahlung Februar")},
                                                                              {QStringLiteral("calcpassid"), run}});
  // Entered by hand: its own id as execute id, as the form writes it.
  TClientSQL byHand(FSession->Database(), QStringLiteral("nwm_productaccountrecords"), csaUpdate);
  byHand.AddField(QStringLiteral("executeid"), booking);
  byHand.Filters().AddFilter(QStringLiteral("id"), booking);
  byHand.Execute();

  QWidget* form = OpenFromMenu(QStringLiteral("Verträge Übersicht"), QStringLiteral("Contracts Overview"));
  ASSERT_NE(form, nullptr);
  ASSERT_EQ(form->objectName(), "frmPluginQVNWMProducts");
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
  auto* grid = Child<TQVGridView>(form, "gvtblContracts");
  EXPECT_EQ(grid->model()->rowCount(), 3);
  EXPECT_EQ(Child<QLabel>(form, "lblInfo")->text(), Language == u"de" ? "3 Datensätze" : "3 records");

  // The product line "Leben" in the filter bar.
  auto* bar = Child<QWidget>(form, "CVBRecordFilterBar1");
  QListWidget* lines = nullptr;
  for (QListWidget* list : bar->findChildren<QListWidget*>())
    for (int row = 0; list && row < list->count(); ++row)
      if (list->item(row)->text() == "Kfz") lines = list;
  ASSERT_NE(lines, nullptr);
  for (int row = 0; row < lines->count(); ++row)
    if (lines->item(row)->text() == "Leben") lines->item(row)->setCheckState(Qt::Checked);
  for (QCheckBox* on : bar->findChildren<QCheckBox*>())
    if (on->text() == (Language == u"de" ? "Produktsparten" : "Product lines")) on->setChecked(true);
  QTest::mouseClick(Child<QPushButton>(bar, "Filter"), Qt::LeftButton);
  ASSERT_EQ(grid->model()->rowCount(), 2);
  QApplication::processEvents();
  SaveScreenshot(form, QStringLiteral("contracts_list_") + Language);

  // The product "Glas" on both.
  const qint64 glass = Insert(QStringLiteral("nwm_contracttypedproducttypes"), {{QStringLiteral("descr"), QStringLiteral("Glas")}});
  grid->selectAll();
  OnModal("frmCVBCustomMultiDetailRecordEditor", [this](QWidget* ADialog) {
    auto* add = Child<QListWidget>(ADialog, "edtAdd");
    for (int row = 0; row < add->count(); ++row)
      if (add->item(row)->text() == "Glas") add->item(row)->setCheckState(Qt::Checked);
    SaveScreenshot(ADialog, QStringLiteral("contracts_products_dialog_") + Language);
    // Esc with an item ticked asks first; Cancel keeps the dialog and the tick.
    Messages->Expect(Language == u"de" ? QStringLiteral("vor dem Schliessen speichern") : QStringLiteral("save your changes before close"), mrCancel);
    QTest::keyClick(ADialog, Qt::Key_Escape);
    EXPECT_TRUE(ADialog->isVisible());
    QTest::mouseClick(Child<QPushButton>(ADialog, "btnSaveClose"), Qt::LeftButton);
  });
  Child<QAbstractButton>(form, "btnAssignProducts")->click();
  for (qint64 id : {k1, k2})
    EXPECT_EQ(Query(QStringLiteral("nwm_contracttypedproducts"), QStringLiteral("contracttypedproductid"), QStringLiteral("contractid"), id),
              QString::number(glass));
  EXPECT_EQ(Query(QStringLiteral("nwm_contracttypedproducts"), QStringLiteral("contracttypedproductid"), QStringLiteral("contractid"), k3), QString());

  // Both moved to "Kfz".
  grid->selectAll();
  auto* change = Child<QAbstractButton>(form, "btnChangeProductType");
  ASSERT_TRUE(change->isEnabled());
  QTest::mouseClick(change, Qt::LeftButton);
  auto* popup = Child<QMenu>(form, "mnuChangeProductType");
  ASSERT_NE(popup, nullptr);
  QAction* kfz = nullptr;
  for (QAction* action : popup->actions())
    if (action->text() == "Kfz") kfz = action;
  ASSERT_NE(kfz, nullptr);
  Messages->Expect(QStringLiteral("Kfz"), mrYes);
  kfz->trigger();
  popup->close();
  for (qint64 id : {k1, k2, k3}) EXPECT_EQ(Query(QStringLiteral("nwm_products"), QStringLiteral("prtypeid"), QStringLiteral("id"), id), QString::number(car));

  // All contracts again.
  QTest::mouseClick(Child<QPushButton>(bar, "ClearFilters"), Qt::LeftButton);
  ASSERT_EQ(grid->model()->rowCount(), 3);

  // "Kunde zuordnen...": the address module's selection dialog; Carl found by name becomes K-3's customer.
  FSession->Main().SetRecordSearch(std::make_unique<TQtRecordSearchService>());
  for (int row = 0; row < grid->model()->rowCount(); ++row)
    if (grid->model()->index(row, 0).siblingAtColumn(grid->RecordSetModel()->RecordSet()->IndexOfField(QStringLiteral("pnumber"))).data().toString() == "K-3")
      grid->setCurrentIndex(grid->model()->index(row, 0));
  QApplication::processEvents();
  QString title, caption;
  OnModal("{BB62A26E-0273-4C0A-95D1-7B4190863A50}", [&](QWidget* ADialog) {
    auto* dialog = static_cast<TQVRecordSearchDialog*>(ADialog);
    title = dialog->windowTitle();
    caption = dialog->TextLabel()->text();
    dialog->TextEdit()->setText(QStringLiteral("Carl"));
    dialog->RunSearch();
    SaveScreenshot(dialog, QStringLiteral("contracts_customer_dialog_") + Language);
    dialog->accept();
  });
  auto* assignCustomer = Child<QAbstractButton>(form, "btnAssignCustomer");
  ASSERT_TRUE(assignCustomer->isEnabled());
  QTest::mouseClick(assignCustomer, Qt::LeftButton);
  EXPECT_EQ(title, Language == u"de" ? "Kunde" : "Customer");
  EXPECT_EQ(caption, Language == u"de" ? "Kunde für Police" : "Customer of the policy");
  EXPECT_EQ(Query(QStringLiteral("nwm_products"), QStringLiteral("customerid"), QStringLiteral("id"), k3), QString::number(Id["Carl"]));
  // "Export / Markierte Police(n)" while the form is current: the selected contracts as QVXML.
  grid->selectAll();
  const QString file = QDir::temp().absoluteFilePath(QStringLiteral("contracts_selected_") + Language + QStringLiteral(".qvxml"));
  QFile::remove(file);
  QAction* exportEntry = nullptr;
  for (QAction* menu : FWindow->menuBar()->actions())
    if (menu->menu())
      for (QAction* action : menu->menu()->actions())
        if (action->text() == (Language == u"de" ? "Markierte Police(n)" : "Selected policies")) exportEntry = action;
  ASSERT_NE(exportEntry, nullptr) << FWindow->MenuOutline().join(u'\n').toStdString();
  EXPECT_TRUE(exportEntry->isVisible());
  exportEntry->trigger();
  auto* exportMenu = Child<QMenu>(form, "mnuExportSelected");
  ASSERT_NE(exportMenu, nullptr);
  ASSERT_FALSE(exportMenu->actions().isEmpty());
  EXPECT_EQ(exportMenu->actions().first()->text(), Language == u"de" ? "QVXML exportieren..." : "Export QVXML...");
  Files->Expect(file);
  exportMenu->actions().first()->trigger();
  exportMenu->close();
  EXPECT_EQ(Files->Unanswered(), 0);
  QFile exported(file);
  ASSERT_TRUE(exported.open(QIODevice::ReadOnly));
  const QByteArray content = exported.readAll();
  EXPECT_TRUE(content.contains("K-1") && content.contains("K-2") && content.contains("K-3")) << content.left(400).toStdString();
  exported.close();
  QFile::remove(file);

  // The booking of K-1 on the contract account, deleted with its run.
  for (int row = 0; row < grid->model()->rowCount(); ++row)
    if (grid->model()->index(row, 0).siblingAtColumn(grid->RecordSetModel()->RecordSet()->IndexOfField(QStringLiteral("pnumber"))).data().toString() == "K-1")
      grid->setCurrentIndex(grid->model()->index(row, 0));
  auto* tabs = Child<QTabWidget>(form, "pgcProducts");
  tabs->setCurrentIndex(2);
  auto* account = Child<TQVGridView>(form, "gvtbContractlAccount");
  ASSERT_EQ(account->model()->rowCount(), 1);
  account->setCurrentIndex(account->model()->index(0, 0));
  QApplication::processEvents();
  // Values, not codes: the run by the day it calculated to, the value date without a time; the header's
  // menu offers the grid's columns alone (no key, contract, execute id, group amount, row version).
  EXPECT_EQ(account->model()->index(0, Column(account, "calcpassid")).data().toString(), Language == u"de" ? "28.02.2026" : "28/02/2026");
  EXPECT_EQ(account->model()->index(0, Column(account, "valdate")).data().toString(), Language == u"de" ? "10.02.2026" : "10/02/2026");
  {
    std::unique_ptr<QMenu> menu(account->CreateHeaderMenu(nullptr));
    QStringList offered, shown;
    for (QAction* action : menu->actions())
      if (action->isCheckable()) offered << action->text();
    for (int visual = 0; visual < account->horizontalHeader()->count(); ++visual) {
      const int column = account->horizontalHeader()->logicalIndex(visual);
      if (!account->isColumnHidden(column)) shown << account->model()->headerData(column, Qt::Horizontal).toString();
    }
    EXPECT_EQ(offered, shown);
    for (const char* field : {"id", "productid", "executeid", "sharecalcpassid", "groupamount", "iswinpart", "invdate", "rowversion"})
      EXPECT_TRUE(account->isColumnHidden(Column(account, field))) << field;
  }
  SaveScreenshot(form, QStringLiteral("contracts_account_") + Language);
  auto* remove = Child<QAbstractButton>(form, "btnDeleteBooking");
  ASSERT_TRUE(remove->isEnabled());
  Messages->Expect(QString(), mrYes);
  QTest::mouseClick(remove, Qt::LeftButton);
  EXPECT_EQ(Query(QStringLiteral("nwm_productaccountrecords"), QStringLiteral("amount"), QStringLiteral("id"), booking), QString());
  EXPECT_EQ(Query(QStringLiteral("nwm_calcpasses"), QStringLiteral("calcpassstateid"), QStringLiteral("id"), run), QStringLiteral("2"));
  EXPECT_EQ(account->model()->rowCount(), 0);
}

// Two clerks on one partner's settings: the change the second stored meanwhile refuses the first's save
// when he chooses another person in the tree. He reads why, in his language, once; the person, his value
// and the tree's choice stay; Esc drops his change, and then the other person shows. Closing the form with a
// pending change asks first. "Neu" on the accounts left untouched stores no booking; a booking without its
// account or booking type is refused naming the field; a booking stored moves the balance line; a payout
// a run made is refused with the form's own words.
TEST_P(PersonsFormsWindow, TwoClerksOnOnePartnersSettingsAndTheAccountsAndPayoutsStoreWhatTheyShow) {
  QWidget* form = OpenFromMenu();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
  auto* tree = Child<QTreeView>(form, "PersonStructureViewer");
  tree->expandAll();
  const QModelIndex anna = tree->model()->index(0, 0);
  const QModelIndex ben = tree->model()->index(0, 0, anna);
  tree->setCurrentIndex(anna);
  auto* settings = Child<TQVDetailViewer>(form, "cxedtVwrSellPartnerSettings");
  TQVFieldEdit* period = settings->FieldEdit(QStringLiteral("shipperiodid"));
  ASSERT_NE(period, nullptr);
  const auto choosePeriod = [period](int AValue) {
    period->SetValue(AValue);
    Q_EMIT period->ValueChanged(QVariant(AValue));
  };
  choosePeriod(3);
  static_cast<TPluginForm*>(form)->SaveFormData();
  ASSERT_EQ(Query(QStringLiteral("nwm_addressfields"), QStringLiteral("shipperiodid"), QStringLiteral("addressid"), Id["Anna"]), "3");

  choosePeriod(4);
  {
    auto other = FTestDb->OpenAnother({QStringLiteral(":/nwm/catalogue/addresses.json"), QStringLiteral("plugins/src/persons/data/catalogue.json"),
                                      QStringLiteral("plugins/src/persons/data/calculation.json")});
    TClientSQL theirs(*other, QStringLiteral("nwm_addressfields"), csaUpdate);
    theirs.AddField(QStringLiteral("shipperiodid"), 5);
    theirs.Filters().AddFilter(QStringLiteral("addressid"), Id["Anna"]);
    ASSERT_EQ(theirs.Execute(), 1);
  }
  // The refusal names the partner and the way on, which the settings panel offers.
  const QString refused = Language == u"de" ? QStringLiteral("Die Einstellungen von Anna Muster wurden inzwischen von anderen geändert. "
                                                             "Ihre Änderung wurde nicht gespeichert; Ihre Eingaben bleiben stehen. "
                                                             "\"Verwerfen\" unter den Einstellungen zeigt den gespeicherten Stand.")
                                            : QStringLiteral("The settings of Anna Muster were changed by another user meanwhile. Your change was "
                                                             "not saved; your entries stay. \"Discard\" below the settings shows what is stored now.");
  // Another partner chosen: the question first, "Ja" tries to store and is refused.
  Messages->Expect(Language == u"de" ? QStringLiteral("Möchten Sie Ihre Änderungen speichern?") : QStringLiteral("Do you want to save your changes?"), mrYes);
  Messages->Expect(refused);
  tree->setCurrentIndex(ben);
  QTest::qWait(50);
  ASSERT_EQ(Messages->Shown().size(), 2) << Messages->Shown().join(u'\n').toStdString();
  EXPECT_EQ(Messages->Shown().last(), refused);
  EXPECT_EQ(Child<QLabel>(form, "lblName")->text(), "Anna Muster");
  EXPECT_EQ(tree->currentIndex(), anna);
  EXPECT_EQ(period->Value().toInt(), 4);
  EXPECT_EQ(Query(QStringLiteral("nwm_addressfields"), QStringLiteral("shipperiodid"), QStringLiteral("addressid"), Id["Anna"]), "5");
  auto* discard = Child<QPushButton>(form, "btnDiscardSettings");
  ASSERT_NE(discard, nullptr);
  EXPECT_TRUE(discard->isVisible());
  EXPECT_EQ(discard->text(), Language == u"de" ? "Verwerfen" : "Discard");
  SaveScreenshot(FWindow.get(), QStringLiteral("persons_refused_save_") + Language);
  QTest::mouseClick(discard, Qt::LeftButton);
  EXPECT_EQ(period->Value().toInt(), 5) << "the other clerk's value once his own is dropped";
  tree->setCurrentIndex(ben);
  EXPECT_EQ(Child<QLabel>(form, "lblName")->text(), "Ben Muster");
  EXPECT_EQ(Messages->Shown().size(), 2);

  // Accounts: a booking stored moves the balance line; "Neu" and a click on another row stores nothing.
  auto* pages = Child<QTabWidget>(form, "PageControl");
  pages->setCurrentWidget(Child<QWidget>(form, "tbsAccount"));
  auto* bookings = Child<TQVGridView>(form, "gvtblAccount");
  TQVCustomRecordSet* rows = bookings->RecordSet();
  ASSERT_TRUE(bookings->DoNavigatorAction(TQVGridView::nbAppend));
  ASSERT_TRUE(bookings->model()->setData(bookings->model()->index(0, Column(bookings, "amount")), 75.0));
  ASSERT_TRUE(bookings->model()->setData(bookings->model()->index(0, Column(bookings, "descr")), QStringLiteral("Bonus")));
  // An amount without account and booking type is refused naming the field; the row stays being edited.
  Messages->Expect(Language == u"de" ? QStringLiteral("'Konto' muss ausgefüllt werden. Die Buchung wurde nicht gespeichert.")
                                     : QStringLiteral("'Account' must be filled in. The booking was not saved."));
  EXPECT_FALSE(bookings->DoNavigatorAction(TQVGridView::nbPost));
  EXPECT_EQ(rows->State(), rsInsert);
  SaveScreenshot(FWindow.get(), QStringLiteral("persons_booking_refused_") + Language);
  // The grid takes the user to the field to correct; he leaves its editor and chooses in the cell.
  const auto leaveEditor = [&](const char* AField) {
    EXPECT_EQ(bookings->currentIndex().column(), Column(bookings, AField));
    ASSERT_NE(QApplication::focusWidget(), nullptr);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
  };
  leaveEditor("accounttypeid");
  ASSERT_TRUE(bookings->model()->setData(bookings->model()->index(0, Column(bookings, "accounttypeid")),
                                         Query(QStringLiteral("nwm_accounttypes"), QStringLiteral("id"), QStringLiteral("accountfunction"), 0).toLongLong()));
  // The new row names its account before it is stored, as it does after.
  EXPECT_EQ(bookings->model()->index(0, Column(bookings, "accounttypeid")).data().toString(),
            Query(QStringLiteral("nwm_accounttypes"), QStringLiteral("descr"), QStringLiteral("accountfunction"), 0));
  Messages->Expect(Language == u"de" ? QStringLiteral("'Buchungsart' muss ausgefüllt werden.") : QStringLiteral("'Booking type' must be filled in."));
  EXPECT_FALSE(bookings->DoNavigatorAction(TQVGridView::nbPost));
  EXPECT_EQ(Query(QStringLiteral("nwm_accountrecords"), QStringLiteral("amount"), QStringLiteral("adressid"), Id["Ben"]), "");
  const qint64 bonus = Insert(QStringLiteral("nwm_payrecordtype"), {{QStringLiteral("descr"), QStringLiteral("Bonus")}, {QStringLiteral("usermode"), 1}});
  leaveEditor("payrecordtypeid");
  ASSERT_TRUE(bookings->model()->setData(bookings->model()->index(0, Column(bookings, "payrecordtypeid")), bonus));
  EXPECT_EQ(bookings->model()->index(0, Column(bookings, "payrecordtypeid")).data().toString(), "Bonus");
  SaveScreenshot(form, QStringLiteral("persons_booking_new_") + Language);
  ASSERT_TRUE(bookings->DoNavigatorAction(TQVGridView::nbPost));
  EXPECT_TRUE(Child<QLabel>(form, "lblAccountSum")->text().contains(Language == u"de" ? "75,00" : "75.00"))
      << Child<QLabel>(form, "lblAccountSum")->text().toStdString();
  ASSERT_TRUE(bookings->DoNavigatorAction(TQVGridView::nbAppend));
  ASSERT_EQ(bookings->model()->rowCount(), 2);
  QTest::mouseClick(bookings->viewport(), Qt::LeftButton, {}, bookings->visualRect(bookings->model()->index(0, Column(bookings, "descr"))).center());
  EXPECT_EQ(rows->State(), rsBrowse);
  EXPECT_EQ(bookings->model()->rowCount(), 1);
  EXPECT_EQ(Query(QStringLiteral("nwm_accountrecords"), QStringLiteral("amount"), QStringLiteral("adressid"), Id["Ben"]), "75");

  // A payout a calculation run made: its delete button and the Delete key get the form's own refusal, not
  // the grid's, naming the run by its date.
  const qint64 pass = Insert(QStringLiteral("nwm_calcpasses"), {{QStringLiteral("calcmodule"), QStringLiteral("Lauf")},
                                                               {QStringLiteral("calctodate"), EncodeDate(2026, 2, 28)}});
  Insert(QStringLiteral("nwm_payoutrecords"), {{QStringLiteral("addressid"), Id["Ben"]}, {QStringLiteral("amount"), 10.0}, {QStringLiteral("calcpassid"), pass},
                                               {QStringLiteral("valdate"), EncodeDateTime(2026, 2, 28, 23, 59, 59, 0)}});
  pages->setCurrentWidget(Child<QWidget>(form, "tbsPayOuts"));
  auto* payouts = Child<TQVGridView>(form, "gvPayOutRecords");
  ASSERT_EQ(payouts->model()->rowCount(), 1);
  // The run by its month, the value date as a day (the run stores the day's end).
  EXPECT_EQ(payouts->model()->index(0, Column(payouts, "calcpassid")).data().toString(),
            Language == u"de" ? QStringLiteral("Februar 2026") : QStringLiteral("February 2026"));
  EXPECT_EQ(payouts->model()->index(0, Column(payouts, "valdate")).data().toString(),
            Language == u"de" ? QStringLiteral("28.02.2026") : QStringLiteral("28/02/2026"));
  payouts->setCurrentIndex(payouts->model()->index(0, 0));
  const QString refusal = Language == u"de" ? QStringLiteral("wenn die Abrechung vom 28.02.2026 gelöscht wird.")
                                            : QStringLiteral("with deletion of the caluclation run 28/02/2026.");
  Messages->Expect(Language == u"de" ? QStringLiteral("kann nicht gelöscht werden!\nEs können nur manuell erstellte")
                                     : QStringLiteral("cannot be deleted!\nOnly manually created"));
  QTest::keyClick(payouts, Qt::Key_Delete);
  EXPECT_TRUE(Messages->Shown().last().endsWith(refusal)) << Messages->Shown().last().toStdString();
  EXPECT_EQ(payouts->model()->rowCount(), 1);
  ASSERT_TRUE(payouts->UserButton(1)->isEnabled());
  Messages->Expect(refusal);
  payouts->UserButton(1)->click();
  EXPECT_TRUE(Messages->Unanswered().isEmpty()) << Messages->Unanswered().join(u',').toStdString();
  EXPECT_EQ(payouts->model()->rowCount(), 1);
  EXPECT_EQ(Query(QStringLiteral("nwm_payoutrecords"), QStringLiteral("amount"), QStringLiteral("calcpassid"), pass), "10");

  // A change not stored yet asks before the form closes; No drops it.
  pages->setCurrentWidget(Child<QWidget>(form, "tbsAddressDet"));
  choosePeriod(2);
  Messages->Expect(Language == u"de" ? QStringLiteral("vor dem Schliessen speichern") : QStringLiteral("save your changes before close"), mrNo);
  auto* tabs = FWindow->findChild<QTabWidget*>();
  EXPECT_TRUE(FWindow->Forms().Close(tabs->indexOf(form)));
  EXPECT_EQ(Query(QStringLiteral("nwm_addressfields"), QStringLiteral("shipperiodid"), QStringLiteral("addressid"), Id["Ben"]), "");
}

// The settings tab as a clerk reads it: the career history's day without a time; a special participant
// chosen by name among the persons of the structure (a customer is not offered) and stored as that
// person; a column the clerk hid in the participants grid stays hidden when the form is opened again.
TEST_P(PersonsFormsWindow, TheSettingsTabNamesParticipantsAndDaysAndKeepsAHiddenColumn) {
  const bool german = Language == u"de";
  Insert(QStringLiteral("nwm_personcarreerlevelhistory"), {{QStringLiteral("addressid"), Id["Anna"]}, {QStringLiteral("level"), 2},
                                                           {QStringLiteral("reachdate"), EncodeDate(2024, 4, 15)}});
  Insert(QStringLiteral("adresses"), {{QStringLiteral("firstname"), QStringLiteral("Kurt")}, {QStringLiteral("name"), QStringLiteral("Kunde")}});
  for (const char* name : {"Sach", "Leben"}) Id[QLatin1String(name)] = Insert(QStringLiteral("nwm_producttypes"), {{QStringLiteral("descr"), QLatin1String(name)}});
  QWidget* form = OpenFromMenu();
  ASSERT_NE(form, nullptr);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(FWindow.get()));
  auto* tree = Child<QTreeView>(form, "PersonStructureViewer");
  tree->setCurrentIndex(tree->model()->index(0, 0));  // Anna
  auto* history = Child<TQVGridView>(form, "gvLevelHistory");
  ASSERT_EQ(history->model()->rowCount(), 1);
  EXPECT_EQ(history->model()->index(0, Column(history, "reachdate")).data().toString(), german ? "15.04.2024" : "15/04/2024");

  auto* participants = Child<TQVGridView>(form, "gvProvParticipiants");
  ASSERT_TRUE(participants->DoAction(3));
  // Opens the cell's editor: a combo box of names, never a number typed.
  const auto choices = [&](const char* AField) -> QComboBox* {
    const QModelIndex cell = participants->model()->index(0, Column(participants, AField));
    participants->setCurrentIndex(cell);
    participants->edit(cell);
    QComboBox* choice = nullptr;
    for (QComboBox* editor : participants->viewport()->findChildren<QComboBox*>(QStringLiteral("choiceEditor")))
      if (editor->isVisible()) choice = editor;
    return choice;
  };
  // The entry of AId; none: the empty entry.
  const auto choose = [&](QComboBox* AChoice, const QVariant& AId) {
    const int found = AId.isValid() ? AChoice->findData(AId) : 0;
    ASSERT_GE(found, 0) << AId.toString().toStdString();
    AChoice->setCurrentIndex(found);
    Q_EMIT participants->itemDelegate()->commitData(AChoice);
    Q_EMIT participants->itemDelegate()->closeEditor(AChoice, QAbstractItemDelegate::NoHint);
  };
  const auto offered = [](QComboBox* AChoice) {
    QStringList texts;
    for (int i = 0; i < AChoice->count(); ++i) texts << AChoice->itemText(i);
    return texts;
  };
  const auto stored = [&](const char* AField) {
    return Query(QStringLiteral("nwm_provparticipiants"), QLatin1String(AField), QStringLiteral("addressid"), Id["Anna"]);
  };
  const auto shown = [&](const char* AField) { return participants->model()->index(0, Column(participants, AField)).data().toString(); };

  QComboBox* person = choices("participiantaddressid");
  ASSERT_NE(person, nullptr) << "a person is chosen, not typed as a number";
  EXPECT_EQ(offered(person).filter(QStringLiteral("Muster")).size(), 4) << offered(person).join(u'|').toStdString();
  EXPECT_TRUE(offered(person).filter(QStringLiteral("Kunde")).isEmpty()) << offered(person).join(u'|').toStdString();
  choose(person, Id["Ben"]);
  participants->RecordSet()->Post();
  // The product type the share is limited to: chosen by its name (a cell of a stored row is stored as it is
  // chosen), an empty entry first for every product type.
  QComboBox* productType = choices("producttypeid");
  ASSERT_NE(productType, nullptr) << "a product type is chosen, not typed as a number";
  QStringList types = offered(productType);
  ASSERT_FALSE(types.isEmpty());
  EXPECT_EQ(types.takeFirst(), QString());
  types.sort();
  EXPECT_EQ(types, (QStringList{QStringLiteral("Leben"), QStringLiteral("Sach")}));
  choose(productType, Id["Sach"]);
  EXPECT_EQ(stored("participiantaddressid"), QString::number(Id["Ben"]));
  EXPECT_EQ(stored("producttypeid"), QString::number(Id["Sach"]));
  EXPECT_TRUE(shown("participiantaddressid").contains(QStringLiteral("Ben"))) << shown("participiantaddressid").toStdString();
  EXPECT_EQ(shown("producttypeid"), QStringLiteral("Sach"));
  // The amount stands right as numbers do; the kind of bookings and of amount read as the words they show.
  const auto right = [&](const char* AField) {
    return (participants->model()->index(0, Column(participants, AField)).data(Qt::TextAlignmentRole).toInt() & Qt::AlignRight) != 0;
  };
  EXPECT_TRUE(right("amount"));
  EXPECT_FALSE(right("structbookingmode"));
  EXPECT_FALSE(right("amountmode"));
  SaveScreenshot(form, QStringLiteral("persons_participants_") + Language);
  // Set back to every product type.
  productType = choices("producttypeid");
  ASSERT_NE(productType, nullptr);
  choose(productType, QVariant());
  EXPECT_EQ(stored("producttypeid"), QStringLiteral("-"));
  EXPECT_EQ(shown("producttypeid"), QString());

  // The description column hidden through the header's menu, the form closed and opened again.
  QMenu* menu = participants->CreateHeaderMenu(participants);
  const QString caption = participants->model()->headerData(Column(participants, "descr"), Qt::Horizontal).toString();
  QAction* column = nullptr;
  for (QAction* action : menu->actions())
    if (action->text() == caption) column = action;
  ASSERT_NE(column, nullptr) << caption.toStdString();
  column->setChecked(false);
  delete menu;
  EXPECT_TRUE(participants->isColumnHidden(Column(participants, "descr")));
  auto* tabs = FWindow->findChild<QTabWidget*>();
  ASSERT_TRUE(FWindow->Forms().Close(tabs->indexOf(form)));
  QApplication::processEvents();
  form = OpenFromMenu();
  ASSERT_NE(form, nullptr);
  participants = Child<TQVGridView>(form, "gvProvParticipiants");
  Child<QTreeView>(form, "PersonStructureViewer")->setCurrentIndex(Child<QTreeView>(form, "PersonStructureViewer")->model()->index(0, 0));
  QApplication::processEvents();
  EXPECT_TRUE(participants->isColumnHidden(Column(participants, "descr")));
  EXPECT_FALSE(participants->isColumnHidden(Column(participants, "amount")));
}

INSTANTIATE_TEST_SUITE_P(Languages, PersonsFormsWindow, ::testing::Values("de", "en"));

}  // namespace
