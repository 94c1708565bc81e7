// The contract and premium-invoice forms of the loaded client module, opened as nwmclient --open opens them
// (the client's main window and record editor window, offscreen) over the contract fixture: the pay-mode,
// products and coverage controls show the contract and take a user's edits; OK stores them, Cancel drops
// what waits for OK while the period values and products, written at once, stay; a contract the user may
// not write takes no input; a language switch relabels the controls. Pictures go to screenshots/.
#include "host/data/AccessScope.h"
#include "host/framework/MappedLibraries.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBTableActionHandlerClient.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/ui/ClientMainWindow.h"
#include "host/ui/QVDesignedFormWidget.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVRecordEditorWindow.h"
#include "host/ui/UiTexts.h"

#include "ContractFixtureData.h"
#include "support/TestDatabase.h"

#include <QAction>
#include <QCheckBox>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDir>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

// Texts in gtest's messages.
inline void PrintTo(const QString& AText, std::ostream* AOut) { *AOut << '"' << AText.toStdString() << '"'; }

namespace {

// Messages are collected, never shown: a test fails on an error it did not expect.
class TCollectedMessages : public IMessageService {
public:
  explicit TCollectedMessages(QStringList& AList) : FList(AList) {}
  void ShowMessage(TMsgDlgType, const QString& AText) override { FList << AText; }
  int MessageDlg(const QString& AText, TMsgDlgType, TMsgDlgButtons) override {
    FList << AText;
    // The question before changes are dropped is answered "Nein".
    return AText == UiText(QStringLiteral("AskSave")) ? mrNo : mrOk;
  }

private:
  QStringList& FList;
};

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

QStringList GroupTitles(QWidget* ACoverage) {
  QStringList titles;
  for (QGroupBox* box : ACoverage->findChildren<QGroupBox*>())
    if (box->isVisibleTo(ACoverage)) titles << box->title();
  return titles;
}

class ContractWindow : public ::testing::Test {
protected:
  static void SetUpTestSuite() {
    if (QCoreApplication::instance()) return;
    static int argc = 1;
    static char name[] = "test_ContractWindow";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);  // left to the end of the process: the module's widgets go before it
  }
  void SetUp() override {
    HostClock::setFixed(EncodeDate(2025, 6, 1));
    FTestDb = std::make_unique<TestDatabase>();
    THostOptions options;
    options.DatabaseUrl = FTestDb->Url();
    options.Modules = {BuildPath(QStringLiteral("plugins/Pertrix.so"))};
    options.Startup = {hrmClient, false, false};
    options.UserLogin = QStringLiteral("tester");
    options.Language = QStringLiteral("de");
    FSession = std::make_unique<THostSession>(options);
    const QStringList errors = FSession->LoadModules();
    ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
    FSession->OpenDatabase(true);
    {
      TSystemAccessScope seeding;  // the rows the test starts from, written before anybody logs in
      Ids = WriteContractFixture(FSession->Database());
    }
    const QStringList started = FSession->StartModules();
    ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
    FSession->Main().SetMessages(std::make_unique<TCollectedMessages>(Messages));
    FSession->Main().SetRecordEditor(std::make_unique<TQtRecordEditorService>());
    FWindow = std::make_unique<TClientMainWindow>(*FSession);
  }
  void TearDown() override {
    // An editor takes its dialogs along: each is looked at only while it lives.
    QList<QPointer<TQVRecordEditorWindow>> editors;
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* editor = qobject_cast<TQVRecordEditorWindow*>(window)) editors << editor;
    for (const QPointer<TQVRecordEditorWindow>& editor : editors)
      if (editor) {
        editor->reject();
        delete editor.data();
      }
    FWindow.reset();
    FSession.reset();
    FTestDb.reset();
    HostClock::reset();
  }

  // Opens a record as nwmclient --open does and answers its editor window.
  TQVRecordEditorWindow* Open(const QString& ATable, qint64 AID) {
    EXPECT_EQ(FWindow->OpenRecord(ATable, AID), 1);
    for (QWidget* window : QApplication::topLevelWidgets())
      if (auto* editor = qobject_cast<TQVRecordEditorWindow*>(window); editor && editor->isVisible()) {
        editor->resize(1100, 900);
        EXPECT_TRUE(QTest::qWaitForWindowExposed(editor));
        return editor;
      }
    ADD_FAILURE() << "no editor window shows";
    return nullptr;
  }

  // The rows of ATable of the fixture contract, ordered by id, as text.
  QStringList Rows(const char* ATable, const QStringList& AFields, const char* AMaster = "contractid") {
    TClientSQL sql(FSession->Database(), QLatin1String(ATable), csaSelect);
    for (const QString& field : AFields) sql.AddField(field);
    sql.Filters().AddFilter(QLatin1String(AMaster), Ids.Contract);
    sql.Execute();
    QStringList rows;
    for (const QVariantList& row : sql.Rows()) {
      QStringList values;
      for (int i = 0; i < row.size(); ++i) {
        const bool date = AFields[i].endsWith(QStringLiteral("date"));
        values << (row[i].isNull() ? QStringLiteral("-") : date ? DateTimeToQDate(row[i].toDouble()).toString(Qt::ISODate) : row[i].toString());
      }
      rows << values.join(u' ');
    }
    return rows;
  }

  // The user's edits of the scenario in an open contract window: a premium part, a product, a coverage in
  // the second period, a change inserted with its premium, the contract number. ACoverageLast: the
  // coverage is edited after the change is inserted (a change of the period shown saves the coverages),
  // so that it still waits for OK at the end.
  void EditAsAUser(TQVRecordEditorWindow& AWindow, bool ACoverageLast) {
    QWidget* payMode = AWindow.DesignedFormWidget()->ComponentWidget(QStringLiteral("payMode"));
    QWidget* products = AWindow.DesignedFormWidget()->ComponentWidget(QStringLiteral("products"));
    QWidget* coverage = AWindow.DesignedFormWidget()->ComponentWidget(QStringLiteral("coverage"));

    // A premium part typed into the shown (second) period.
    TypePart(payMode, QStringLiteral("250"));

    // A product picked on the new-item row: its coverage group appears.
    auto* pick = Child<QComboBox>(products, "NewItemRow");
    const int rider = pick->findText(QStringLiteral("Unfallzusatz"));
    ASSERT_GT(rider, 0);
    pick->setCurrentIndex(rider);
    Q_EMIT pick->activated(rider);
    EXPECT_TRUE(GroupTitles(coverage).contains(QStringLiteral("Zusatz"))) << GroupTitles(coverage).join(u',').toStdString();

    if (!ACoverageLast) EditCoverage(payMode, coverage);

    // A change inserted on 1 September 2025 through the periods menu and its dialog.
    QTimer::singleShot(0, [] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      EXPECT_EQ(dialog->objectName(), "TQVContractPayModeDataControlAddPeriodDateDialog");
      Child<QDateEdit>(dialog, "edtDate")->setDate(QDate(2025, 9, 1));
      Child<QPushButton>(dialog, "QVButton1")->click();
    });
    QToolButton* periodsButton = Child<QToolButton>(payMode, "btnPeriods");
    Child<QAction>(periodsButton->menu(), "mnuAddException")->trigger();
    EXPECT_EQ(Child<QComboBox>(payMode, "edtPeriod")->currentText(), "*01.09.2025 - 31.12.2025");
    // The change's premium: the period is written with its first value.
    TypePart(payMode, QStringLiteral("300"));

    // The contract's own field waits for OK (the controls save a contract row being edited with their
    // changes, so it is typed after those).
    auto* number = qobject_cast<QLineEdit*>(AWindow.FieldEdit(QStringLiteral("pnumber"))->Editor());
    number->setText(QStringLiteral("V-1001-A"));
    Q_EMIT number->textEdited(number->text());

    if (ACoverageLast) EditCoverage(payMode, coverage);
  }

  // The base premium part of the period shown, typed in.
  static void TypePart(QWidget* APayMode, const QString& AText) {
    auto* part = Child<QLineEdit>(Child<QWidget>(APayMode, "PartItem2"), "edtNetto");
    part->setFocus();
    part->selectAll();
    QTest::keyClicks(part, AText);
    QTest::keyClick(part, Qt::Key_Return);
  }

  // The first coverage of group "Deckung 1" gets a new amount in the second period (01.01.2025).
  void EditCoverage(QWidget* APayMode, QWidget* ACoverage) {
    auto* periods = Child<QComboBox>(APayMode, "edtPeriod");
    const int second = periods->findText(QStringLiteral("01.01.2025 - "), Qt::MatchStartsWith);
    ASSERT_GE(second, 0);
    periods->setCurrentIndex(second);
    Q_EMIT periods->activated(second);
    QTableView* grid = GridOfGroup(ACoverage, QStringLiteral("Deckung 1"));
    ASSERT_NE(grid, nullptr);
    const QModelIndex amount = grid->model()->index(0, AmountColumn(*grid));
    ASSERT_TRUE(amount.isValid());
    EXPECT_TRUE(grid->model()->setData(amount, 60000.0));
    EXPECT_EQ(amount.data(Qt::EditRole).toDouble(), 60000.0);
  }

  static QTableView* GridOfGroup(QWidget* ACoverage, const QString& ATitle) {
    for (QGroupBox* box : ACoverage->findChildren<QGroupBox*>())
      if (box->title() == ATitle) return box->findChild<QTableView*>();
    ADD_FAILURE() << "no group " << ATitle.toStdString();
    return nullptr;
  }
  // The column of the coverage amount: the one showing the fixture's 50000.
  static int AmountColumn(const QTableView& AGrid) {
    for (int c = 0; c < AGrid.model()->columnCount(); ++c)
      if (AGrid.model()->index(0, c).data(Qt::EditRole).toDouble() == 50000.0) return c;
    return -1;
  }

  std::unique_ptr<TestDatabase> FTestDb;
  std::unique_ptr<THostSession> FSession;
  std::unique_ptr<TClientMainWindow> FWindow;
  TContractFixtureIds Ids;
  QStringList Messages;
};

TEST_F(ContractWindow, EachControlShowsTheContractAndOkStoresTheUsersEdits) {
  TQVRecordEditorWindow* window = Open(QStringLiteral("nwm_products"), Ids.Contract);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->DesignedFormWidget(), nullptr) << window->LastError().toStdString();
  QWidget* payMode = window->DesignedFormWidget()->ComponentWidget(QStringLiteral("payMode"));
  QWidget* products = window->DesignedFormWidget()->ComponentWidget(QStringLiteral("products"));
  QWidget* coverage = window->DesignedFormWidget()->ComponentWidget(QStringLiteral("coverage"));
  ASSERT_TRUE(payMode && products && coverage);

  // Each control shows the contract: today's period and its premium, the product, the product's coverages.
  EXPECT_EQ(Child<QComboBox>(payMode, "edtPeriod")->currentText(), "01.01.2025 - 31.12.2025");
  EXPECT_EQ(Child<QLineEdit>(payMode, "edtPeriodAmount")->text(), "209,00");
  EXPECT_EQ(Child<QLineEdit>(Child<QWidget>(payMode, "PartItem2"), "edtNetto")->text(), "200,00");
  auto* grid = Child<QTableView>(products, "gvContractProducts");
  ASSERT_EQ(grid->model()->rowCount(), 1);
  EXPECT_EQ(grid->model()->index(0, 0).data(Qt::EditRole).toLongLong(), Ids.BaseProduct);
  EXPECT_EQ(GroupTitles(coverage), (QStringList{"Deckung 1", "Deckung 2"}));
  QTableView* first = GridOfGroup(coverage, QStringLiteral("Deckung 1"));
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->model()->index(0, 0).data().toString(), "Todesfall");
  EXPECT_GE(AmountColumn(*first), 0);
  SaveScreenshot(window, QStringLiteral("contract-window"));
  SaveScreenshot(payMode, QStringLiteral("contract-window-pay-mode"));
  SaveScreenshot(products, QStringLiteral("contract-window-products"));
  SaveScreenshot(coverage, QStringLiteral("contract-window-coverage"));

  EditAsAUser(*window, false);
  SaveScreenshot(window, QStringLiteral("contract-window-edited"));
  window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Ok)->click();
  EXPECT_FALSE(window->isVisible()) << window->LastError().toStdString();
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();

  // Read back: the contract row, the periods (the change inserted, the part typed), the products and the
  // coverage copied into the second period with its new amount.
  EXPECT_EQ(Rows("nwm_products", {"pnumber"}, "id"), QStringList{"V-1001-A"});
  EXPECT_EQ(Rows("nwm_contractpaymodeperioddata", {"perioddate", "contractamount2"}),
            (QStringList{"2024-01-01 100", "2025-01-01 250", "2025-09-01 300"}));
  EXPECT_EQ(Rows("nwm_contracttypedproducts", {"contracttypedproductid", "contracttypedproductstateid"}),
            (QStringList{QStringLiteral("%1 %2").arg(Ids.BaseProduct).arg(Ids.ActiveState),
                         QStringLiteral("%1 %2").arg(Ids.RiderProduct).arg(Ids.ActiveState)}));
  const QStringList coverages = Rows("nwm_contracttypedproductscoverage", {"contracttypedproductcoveragetypeid", "instanceno", "perioddate", "coverageamount"});
  EXPECT_TRUE(coverages.contains(QStringLiteral("%1 0 - 50000").arg(Ids.CoverageType))) << coverages.join(u'\n').toStdString();
  EXPECT_TRUE(coverages.contains(QStringLiteral("%1 0 2025-01-01 60000").arg(Ids.CoverageType))) << coverages.join(u'\n').toStdString();
}

// Cancel: asked first, "Nein": the contract row and the coverage edited stay as stored; the period values
// and the product, written as they were entered, stay.
TEST_F(ContractWindow, CancelDropsWhatWaitsForOkAndKeepsWhatWasWrittenAtOnce) {
  TQVRecordEditorWindow* window = Open(QStringLiteral("nwm_products"), Ids.Contract);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->DesignedFormWidget(), nullptr);
  const QStringList coverages = Rows("nwm_contracttypedproductscoverage", {"id", "perioddate", "coverageamount"});
  EditAsAUser(*window, true);
  window->findChild<QDialogButtonBox*>()->button(QDialogButtonBox::Cancel)->click();
  EXPECT_FALSE(window->isVisible());
  EXPECT_EQ(Messages, QStringList{UiText(QStringLiteral("AskSave"))});

  EXPECT_EQ(Rows("nwm_products", {"pnumber"}, "id"), QStringList{"V-1001"});
  EXPECT_EQ(Rows("nwm_contracttypedproductscoverage", {"id", "perioddate", "coverageamount"}).mid(0, coverages.size()), coverages);
  EXPECT_FALSE(Rows("nwm_contracttypedproductscoverage", {"coverageamount"}).contains(QStringLiteral("60000")));
  EXPECT_EQ(Rows("nwm_contractpaymodeperioddata", {"perioddate", "contractamount2"}),
            (QStringList{"2024-01-01 100", "2025-01-01 250", "2025-09-01 300"}));
  EXPECT_EQ(Rows("nwm_contracttypedproducts", {"contracttypedproductid"}),
            (QStringList{QString::number(Ids.BaseProduct), QString::number(Ids.RiderProduct)}));
}

// The premium invoice's form shows its premium amount control over the invoice.
TEST_F(ContractWindow, TheInvoiceShowsItsPremiumControl) {
  TQVRecordEditorWindow* window = Open(QStringLiteral("nwm_contractinvoices"), Ids.Invoice);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->DesignedFormWidget(), nullptr);
  QWidget* premium = window->DesignedFormWidget()->ComponentWidget(QStringLiteral("premium"));
  ASSERT_NE(premium, nullptr);
  EXPECT_EQ(Child<QLineEdit>(premium, "edtPeriodAmount")->text(), "209,00");
  EXPECT_EQ(Child<QLineEdit>(Child<QWidget>(premium, "PartItem2"), "edtNetto")->text(), "200,00");
  SaveScreenshot(premium, QStringLiteral("invoice-window-premium"));
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

// The client's "Sprache" menu relabels the controls of an open contract window; a contract record the
// host holds read-only takes no input in any control.
TEST_F(ContractWindow, ALanguageSwitchRelabelsAndAReadOnlyContractTakesNoInput) {
  TQVRecordEditorWindow* window = Open(QStringLiteral("nwm_products"), Ids.Contract);
  ASSERT_NE(window, nullptr);
  ASSERT_NE(window->DesignedFormWidget(), nullptr);
  QWidget* payMode = window->DesignedFormWidget()->ComponentWidget(QStringLiteral("payMode"));
  QWidget* products = window->DesignedFormWidget()->ComponentWidget(QStringLiteral("products"));
  QWidget* coverage = window->DesignedFormWidget()->ComponentWidget(QStringLiteral("coverage"));
  auto* grid = Child<QTableView>(products, "gvContractProducts");
  const struct {
    const char* Language;
    const char* ManualPayModel;
    const char* ProductColumn;
    const char* NewItemRow;
    const char* CoverageColumn;
  } cases[] = {
      {"en", "Premium model manual:", "Product", "Click here to add a new product", "Coverage"},
      {"de", "Prämienmodell manuell:", "Produkt", "Hier klicken um neues Produkt hinzuzufügen", "Deckung"},
  };
  for (const auto& c : cases) {
    QAction* action = FWindow->findChild<QAction*>(QStringLiteral("actLanguage_") + QLatin1String(c.Language));
    ASSERT_NE(action, nullptr);
    action->trigger();
    QCoreApplication::processEvents();  // the switch is queued
    EXPECT_EQ(Child<QCheckBox>(payMode, "cbManualPayModel")->text(), QString::fromUtf8(c.ManualPayModel));
    EXPECT_EQ(grid->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8(c.ProductColumn));
    EXPECT_EQ(Child<QComboBox>(products, "NewItemRow")->itemText(0), QString::fromUtf8(c.NewItemRow));
    QTableView* first = GridOfGroup(coverage, QStringLiteral("Deckung 1"));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->model()->headerData(0, Qt::Horizontal).toString(), QString::fromUtf8(c.CoverageColumn));
    if (QLatin1String(c.Language) == QLatin1String("en")) SaveScreenshot(window, QStringLiteral("contract-window-english"));
  }

  // The host holds the contract read-only: after its next load no control takes input.
  window->Editor().RecordSet().SetReadOnly(true);
  window->Editor().RecordSet().Refresh();
  EXPECT_TRUE(Child<QLineEdit>(payMode, "edtPeriodAmount")->isReadOnly());
  EXPECT_TRUE(Child<QLineEdit>(Child<QWidget>(payMode, "PartItem2"), "edtNetto")->isReadOnly());
  EXPECT_FALSE(Child<QToolButton>(payMode, "btnPeriods")->isEnabled());
  EXPECT_FALSE(Child<QComboBox>(products, "NewItemRow")->isEnabled());
  ASSERT_EQ(grid->model()->rowCount(), 1);
  EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 0)) & Qt::ItemIsEditable);
  QTableView* first = GridOfGroup(coverage, QStringLiteral("Deckung 1"));
  ASSERT_NE(first, nullptr);
  EXPECT_FALSE(first->model()->setData(first->model()->index(0, AmountColumn(*first)), 1.0));
  EXPECT_EQ(Rows("nwm_contracttypedproductscoverage", {"coverageamount"}).first(), "50000");
  EXPECT_TRUE(Messages.isEmpty()) << Messages.join(u'\n').toStdString();
}

}  // namespace
