// The list forms as a user opens them from the desktop client's menu (offscreen), with the persons
// module's client flavour: a filter set, a button pressed, the rows read back. Only the widgets' inline
// accessors are used: the forms' code is the loaded module's. Pictures in English and German go to
// screenshots/ in the build folder.
#include "plugins/src/persons-ui/_frmPluginNWMProductTypesWidget.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/MappedLibraries.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/rtl/Clock.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/QVGridView.h"

#include "support/TestDatabase.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QMenuBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>

#include <gtest/gtest.h>

namespace {

void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

void Save(QWidget* AWidget, const QString& AName) {
  const QString folder = QStringLiteral(NWM_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  EXPECT_TRUE(AWidget->grab().save(folder + QLatin1Char('/') + AName + QStringLiteral(".png")));
}

class ListFormsUiTest : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_ListFormsUi";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // left to the process's end: the modules' widgets go before it
  }
  void Open(const QString& ALanguage) {
    HostClock::setFixed(EncodeDateTime(2024, 3, 15, 10, 30, 0, 0));
    FTestDb = std::make_unique<TestDatabase>();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {BuildPath(QStringLiteral("plugins/Pertrix.so"))};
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
  }
  void ShowWindow() {
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
    FWindow->resize(1100, 700);
    FWindow->show();
  }
  void TearDown() override {
    FWindow.reset();
    FSession.reset();
    FTestDb.reset();
    TCVBLang::SetLanguageOverride(QString());
    HostClock::reset();
  }
  // The form the entry opens, when it is the one named (the forms' classes are the loaded module's).
  template <class TForm>
  TForm* Choose(const QString& AMenu, const QString& AEntry, const QString& AObjectName) {
    for (QAction* section : FWindow->menuBar()->actions())
      if (section->text() == AMenu && section->menu())
        for (QAction* action : section->menu()->actions())
          if (action->text() == AEntry) {
            action->trigger();
            QApplication::processEvents();
            QWidget* form = FWindow->findChild<QTabWidget*>()->currentWidget();
            EXPECT_EQ(form ? form->objectName() : QString(), AObjectName);
            return form && form->objectName() == AObjectName ? static_cast<TForm*>(form) : nullptr;
          }
    ADD_FAILURE() << "no entry " << AEntry.toStdString() << " in " << FWindow->MenuOutline().join(u'\n').toStdString();
    return nullptr;
  }
  qint64 Insert(const QString& ATable, const QVariantMap& AValues) {
    TClientSQL sql(FSession->Database(), ATable, csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    return sql.Execute();
  }
  static QStringList Headers(const QTableView* AGrid) {
    QStringList captions;
    for (int visual = 0; visual < AGrid->model()->columnCount(); ++visual) {
      const int column = AGrid->horizontalHeader()->logicalIndex(visual);
      if (!AGrid->isColumnHidden(column)) captions << AGrid->model()->headerData(column, Qt::Horizontal).toString();
    }
    return captions;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  TScriptedMessageService* FMessages = nullptr;
};

// Product types: a fund booked by share value with four account rows and a stock without chart.
class ProductTypesUiTest : public ListFormsUiTest {
protected:
  void Fill() {
    const qint64 funds = Insert(QStringLiteral("nwm_producttypegroups"), {{QStringLiteral("descr"), QStringLiteral("Fonds")}});
    Fund = Insert(QStringLiteral("nwm_producttypes"),
                  {{QStringLiteral("descr"), QStringLiteral("Fonds A")}, {QStringLiteral("producttypegroupid"), funds}, {QStringLiteral("bkdmode"), 1},
                   {QStringLiteral("dbschema"), QStringLiteral("finance_productfields")}});
    Stock = Insert(QStringLiteral("nwm_producttypes"),
                   {{QStringLiteral("descr"), QStringLiteral("Aktie B")}, {QStringLiteral("dbschema"), QStringLiteral("finance_productfields")}});
    const double navs[] = {100, 104.5, 101.25, 108};
    const TDateTime dates[] = {EncodeDate(2023, 6, 30), EncodeDate(2023, 9, 30), EncodeDate(2023, 12, 31), EncodeDate(2024, 2, 29)};
    for (int i = 0; i < 4; ++i)
      Insert(QStringLiteral("nwm_producttypeaccount"),
             {{QStringLiteral("prtypeid"), Fund}, {QStringLiteral("valdate"), dates[i]}, {QStringLiteral("descr"), QStringLiteral("Bewertung")},
              {QStringLiteral("nav"), navs[i]}, {QStringLiteral("shares"), 1000 + 10 * i}, {QStringLiteral("amount"), navs[i] * (1000 + 10 * i)}});
  }
  // The grid's nav column as the user sees it.
  static QStringList Column(TQVGridView* AGrid, const QString& AField) {
    QStringList cells;
    const int column = AGrid->RecordSet()->IndexOfField(AField);
    for (int row = 0; row < AGrid->model()->rowCount(); ++row) cells << AGrid->model()->index(row, column).data().toString();
    return cells;
  }
  void Select(TfrmPluginNWMProductTypesWidget* AForm, const QString& AText) {
    const QModelIndexList found = AForm->TreeView()->model()->match(AForm->TreeView()->model()->index(0, 0), Qt::DisplayRole, AText, 1,
                                                                   Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_EQ(found.size(), 1) << AText.toStdString();
    AForm->TreeView()->setCurrentIndex(found.first());
    QApplication::processEvents();
  }
  qint64 Fund = -1, Stock = -1;
};

TEST_F(ProductTypesUiTest, OpenedFromTheMenuInEnglish) {
  Open(QStringLiteral("en"));
  Fill();
  ShowWindow();
  auto* form = Choose<TfrmPluginNWMProductTypesWidget>(QStringLiteral("Sales"), QStringLiteral("Products"),
                                                            QStringLiteral("frmPluginNWMProductTypes"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->findChild<QGroupBox*>(QStringLiteral("grpProductTypes"))->title(), QStringLiteral("Product selection"));
  EXPECT_EQ(form->MonthBackButton()->text(), QStringLiteral("One month back"));
  EXPECT_TRUE(form->MonthBackButton()->isVisible());
  EXPECT_EQ(form->DateFromEdit()->date(), QDate(2023, 3, 1));
  EXPECT_EQ(form->DateFromEdit()->text(), QStringLiteral("01/03/2023"));

  Select(form, QStringLiteral("Fonds A"));
  TQVGridView* grid = form->AccountGrid();
  EXPECT_EQ(Headers(grid), (QStringList{"Value date", "Booking text", "Volume", "Shares", "NAV", "Calculation run"}));
  EXPECT_EQ(Column(grid, QStringLiteral("nav")), (QStringList{"108.00", "101.25", "104.50", "100.00"}));
  EXPECT_EQ(Column(grid, QStringLiteral("valdate")).first(), QStringLiteral("29/02/2024"));
  EXPECT_TRUE(form->ChartTabs()->isTabVisible(0));
  EXPECT_EQ(form->ChartTabs()->tabText(2), QStringLiteral("Volume"));
  EXPECT_EQ(form->ChartView(0)->chart()->series().size(), 1);
  Save(form, QStringLiteral("ProductTypesForm_en"));

  // "One month back" from 1 March 2023: February 2023 to February 2024, read again.
  Insert(QStringLiteral("nwm_producttypeaccount"),
         {{QStringLiteral("prtypeid"), Fund}, {QStringLiteral("valdate"), EncodeDate(2023, 2, 15)}, {QStringLiteral("nav"), 99}});
  form->MonthBackButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(form->DateFromEdit()->date(), QDate(2023, 2, 1));
  EXPECT_EQ(form->DateToEdit()->date(), QDate(2024, 2, 29));
  EXPECT_EQ(Column(grid, QStringLiteral("nav")), (QStringList{"108.00", "101.25", "104.50", "100.00", "99.00"}));

  // The stock: one row, no chart, no "NAV" tab; the group node empties the grid.
  Select(form, QStringLiteral("Aktie B"));
  EXPECT_FALSE(form->ChartTabs()->isTabVisible(0));
  EXPECT_FALSE(form->ChartTabs()->isTabVisible(1));
  EXPECT_TRUE(form->ChartView(2)->chart()->series().isEmpty());
  Select(form, QStringLiteral("Fonds"));
  EXPECT_EQ(grid->model()->rowCount(), 0);
}

TEST_F(ProductTypesUiTest, InGerman) {
  Open(QStringLiteral("de"));
  Fill();
  ShowWindow();
  auto* form = Choose<TfrmPluginNWMProductTypesWidget>(QStringLiteral("Vertrieb"), QStringLiteral("Produkte"),
                                                            QStringLiteral("frmPluginNWMProductTypes"));
  ASSERT_NE(form, nullptr);
  EXPECT_EQ(form->WholeYearButton()->text(), QStringLiteral("Ganzes aktuelles Jahr"));
  Select(form, QStringLiteral("Fonds A"));
  form->WholeYearButton()->click();
  QApplication::processEvents();
  EXPECT_EQ(form->DateToEdit()->text(), QStringLiteral("31.12.2024"));
  TQVGridView* grid = form->AccountGrid();
  EXPECT_EQ(Headers(grid), (QStringList{"Valuta", "Buchungstext", "Volumen", "Anteile", "NAV", "Abrechnung"}));
  EXPECT_EQ(Column(grid, QStringLiteral("nav")), (QStringList{"108,00"}));
  form->DateFromEdit()->setDate(QDate(2023, 1, 1));
  QApplication::processEvents();
  EXPECT_EQ(Column(grid, QStringLiteral("nav")), (QStringList{"108,00", "101,25", "104,50", "100,00"}));
  EXPECT_EQ(form->ChartTabs()->tabText(2), QStringLiteral("Volumen"));
  Save(form, QStringLiteral("ProductTypesForm_de"));
}

}  // namespace
