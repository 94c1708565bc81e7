// The commission forms as a user opens them from the desktop client's menu (offscreen), with the persons
// and general calculation modules' client builds. Only the widgets' inline accessors are used: the forms'
// code is the loaded module's. Pictures in German and English go to screenshots/ in the build folder.
#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookingsSettings.h"

#include "host/data/ClientSQL.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/MappedLibraries.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/framework/SettingsStore.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/PluginFormTabs.h"
#include "host/ui/QVGridView.h"

#include "support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMenuBar>
#include <QTabWidget>
#include <QTest>

#include <gtest/gtest.h>

inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

void Save(QWidget* AWidget, const QString& AName) {
  const QString folder = QStringLiteral(NWM_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  EXPECT_TRUE(AWidget->grab().save(folder + QLatin1Char('/') + AName + QStringLiteral(".png")));
}

class CalvaneCommissionFormsUiTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance())
      return;
    static int argc = 1;
    static char name[] = "test_CalvaneCommissionFormsUi";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // left to the process's end: the modules' widgets go before it
  }
  void Start(const QString& ALanguage) {
    FLanguage = ALanguage;
    FTestDb = std::make_unique<TestDatabase>();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {BuildPath(QStringLiteral("plugins/Pertrix.so")), BuildPath(QStringLiteral("plugins/Calvane.so"))};
    options.Startup = {hrmClient, false, false};
    options.Language = ALanguage;
    options.UserLogin = QStringLiteral("tester");
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    const QStringList started = FSession->StartModules();
    ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
    TCVBLang::SetLanguageOverride(ALanguage);
    FSession->Main().SetFormatSettings(ALanguage == u"de" ? TFormatSettings::German() : TFormatSettings::English());
    auto messages = std::make_unique<TScriptedMessageService>();
    FMessages = messages.get();
    FSession->Main().SetMessages(std::move(messages));
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(1000, 650);
    FWindow->show();
  }
  void TearDown() override {
    FWindow.reset();
    FSession.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
  }
  bool German() const { return FLanguage == u"de"; }
  // The form the entry opened, by its object name (the class's code is the loaded module's).
  template <class TForm>
  TForm* ChooseForm(const QString& AMenu, const QString& AEntry, const QString& AObjectName) {
    QWidget* form = Choose(AMenu, AEntry);
    EXPECT_TRUE(form && form->objectName() == AObjectName) << (form ? form->objectName().toStdString() : "none");
    return form && form->objectName() == AObjectName ? static_cast<TForm*>(form) : nullptr;
  }
  QWidget* Choose(const QString& AMenu, const QString& AEntry) {
    for (QAction* section : FWindow->menuBar()->actions())
      if (section->text() == AMenu && section->menu())
        for (QAction* action : section->menu()->actions())
          if (action->text() == AEntry) {
            action->trigger();
            QApplication::processEvents();
            return FWindow->findChild<QTabWidget*>()->currentWidget();
          }
    ADD_FAILURE() << "no entry " << AEntry.toStdString() << " in " << FWindow->MenuOutline().join(u'\n').toStdString();
    return nullptr;
  }
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(FSession->Database(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it)
      sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  bool AutoMoveVD() {
    return HostGlobalSettingsRef().ReadBoolean(QStringLiteral("FinanceCommissions"), QStringLiteral("AutoMoveVD"), true);
  }

  QString FLanguage;
  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  TScriptedMessageService* FMessages = nullptr;
};

class CalvaneCommissionSettingsUiTest : public CalvaneCommissionFormsUiTest, public ::testing::WithParamInterface<const char*> {
protected:
  TfrmCalvaneContractBookingsSettings* OpenSettings() {
    return ChooseForm<TfrmCalvaneContractBookingsSettings>(German() ? QStringLiteral("Konfiguration") : QStringLiteral("Configuration"),
                                                           German() ? QStringLiteral("Kommissionen") : QStringLiteral("Commissions"),
                                                           QStringLiteral("frmCalvaneContractBookingsSettings"));
  }
};

// The settings form from its menu entry: the commission types with captions, the switch read at the show
// (on while nothing is stored) and written when the tab closes, with an edited type.
TEST_P(CalvaneCommissionSettingsUiTest, TheTypesAndTheValueDateSwitch) {
  Start(QLatin1String(GetParam()));
  Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "Abschluss"}});
  Insert(QStringLiteral("nwmgc_commissiontypes"), {{"descr", "Bestand"}, {"isdefault", true}});
  auto* form = OpenSettings();
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->windowTitle(), German() ? QStringLiteral("Konfiguration Kommissionen") : QStringLiteral("Commission settings"));
  EXPECT_EQ(form->Pages()->tabText(0), German() ? QStringLiteral("Kommissionsarten") : QStringLiteral("Commission types"));
  TQVGridView* grid = form->CommissionTypesGrid();
  ASSERT_EQ(grid->model()->rowCount(), 2);
  QStringList captions;
  for (int column = 0; column < grid->model()->columnCount(); ++column)
    if (!grid->isColumnHidden(column))
      captions.append(grid->model()->headerData(column, Qt::Horizontal).toString());
  EXPECT_EQ(captions, German() ? (QStringList{"Bezeichnung", "Buchungsart", "Standard", "Nicht abrechnen", "Nicht kontrollieren"})
                               : (QStringList{"Description", "Booking type", "Default", "Not calculated", "Not controlled"}));
  ASSERT_NE(grid->NavigatorButton(TQVGridView::nbAppend), nullptr);
  EXPECT_TRUE(grid->NavigatorButton(TQVGridView::nbAppend)->isVisible());
  Save(form, QStringLiteral("CommissionSettings_") + FLanguage);

  form->Pages()->setCurrentIndex(1);
  QCheckBox* box = form->AutoMoveValuta();
  EXPECT_TRUE(box->isChecked());
  EXPECT_TRUE(box->isVisible());
  EXPECT_EQ(box->text(), German() ? QStringLiteral("Valuta automatisch in Abrechungsperiode verschieben")
                                  : QStringLiteral("Move the value date into the calculation period automatically"));
  Save(form, QStringLiteral("CommissionSettingsCalculation_") + FLanguage);
  QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(5, box->height() / 2));
  EXPECT_FALSE(box->isChecked());
  EXPECT_TRUE(AutoMoveVD()) << "written with the save";

  // An edited type and the switch are stored when the tab closes.
  form->Pages()->setCurrentIndex(0);
  grid->setCurrentIndex(grid->model()->index(0, 0));
  ASSERT_TRUE(grid->model()->setData(grid->model()->index(0, grid->RecordSet()->IndexOfField(QStringLiteral("descr"))),
                                     QStringLiteral("Abschluss neu")));
  ASSERT_TRUE(FWindow->Forms().Close(FWindow->Forms().Count() - 1));
  EXPECT_FALSE(AutoMoveVD());
  EXPECT_EQ(TableRows(FSession->Database(), QStringLiteral("nwmgc_commissiontypes"), {"descr"}),
            (QStringList{"Abschluss neu", "Bestand"}));

  // Opened again, the form shows what is stored.
  form = OpenSettings();
  ASSERT_NE(form, nullptr);
  EXPECT_FALSE(form->AutoMoveValuta()->isChecked());
}

INSTANTIATE_TEST_SUITE_P(Languages, CalvaneCommissionSettingsUiTest, ::testing::Values("de", "en"));

}  // namespace
