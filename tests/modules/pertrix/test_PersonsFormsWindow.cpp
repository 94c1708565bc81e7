// The sales partners form of the loaded client module in the client's main window (offscreen), opened
// from its menu entry in German and in English: the tree of the structure, a person chosen, a manual
// payout through its dialog and its transfer date, a person moved by the tree model's drop after the
// scripted confirmation. The database is read back; pictures go to screenshots/.
#include "host/framework/MappedLibraries.h"

#include "host/data/ClientSQL.h"
#include "host/framework/CVBLang.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Variant.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"

#include "support/TestDatabase.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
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
    new QApplication(argc, argv);  // left to the end of the process: the module's widgets go before it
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
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    Fill();
    const QStringList started = FSession->StartModules();
    ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
    auto messages = std::make_unique<TScriptedMessageService>();
    Messages = messages.get();
    FSession->Main().SetMessages(std::move(messages));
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
    for (int right : {101, 108, 113}) TUserAccess::Grant(db(), user, PersonsModule, right);
  }
  QWidget* OpenFromMenu() {
    const QString section = Language == u"de" ? QStringLiteral("Vertrieb") : QStringLiteral("Sales");
    const QString entry = Language == u"de" ? QStringLiteral("Beraterkonten") : QStringLiteral("Sales accounts");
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
  EXPECT_TRUE(Child<QLabel>(form, "lblCount")->text().startsWith(QStringLiteral("4 ")));
  tree->expandAll();
  const QModelIndex anna = model->index(0, 0);
  const QModelIndex ben = model->index(0, 0, anna);
  tree->setCurrentIndex(ben);
  EXPECT_EQ(Child<QLabel>(form, "lblName")->text(), "Muster Ben");

  // A manual payout of 250 for Ben.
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

INSTANTIATE_TEST_SUITE_P(Languages, PersonsFormsWindow, ::testing::Values("de", "en"));

}  // namespace
