// A contract's designed form in the desktop record editor (client flavour, offscreen): the pages of the
// calculation module's data object in registration order, a tariff entered on its page stored with the
// contract by OK, and a failed save keeping the window and every change.
#include "NWMCalculationsFixture.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVSQLEditNotifyListener.h"
#include "host/framework/CVBNonModalRecordSet.h"
#include "host/framework/QVFormDesigner.h"
#include "host/ui/QVDesignedFormWidget.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordEditorWindow.h"

#include <QApplication>
#include <QTabWidget>
#include <QTimer>

namespace {

// QApplication keeps references to argc and argv for its whole lifetime, so both live at namespace
// scope rather than on a stack frame that could end first.
int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

// Each test gets its own QApplication, the Qt record editor service, field settings, a product
// type "Life" whose fields live in the insurance_productfields schema under the identifier {L},
// and one contract C-1 of that type.
class DesignedContractFormTest : public NWMCalculationsFixture {
protected:
  // Adds the form designer catalogue as the one extra catalogue for these tests.
  QStringList ExtraCatalogues() const override { return {QStringLiteral("tests/data/plugins/persons/form_designer.json")}; }
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    // The editor service is installed before any contract is opened, because DoAddEditContract
    // hands the record to whatever editor is set at that moment.
    FMain->SetRecordEditor(std::make_unique<TQtRecordEditorService>());
    FDm->CreateFieldSettings();
    // Life is inserted before LoadProductSettings so the loaded settings already contain it; the
    // contract is inserted after, naming Life by its new id.
    Life = Insert("nwm_producttypes", {{"descr", "Life"}, {"dbschema", "insurance_productfields"}, {"globalrecuid", "{L}"}});
    FDm->LoadProductSettings(false);
    Contract = Insert("nwm_products", {{"pnumber", "C-1"}, {"prtypeid", Life}});
  }
  // Runs AWork on the editor window once it shows.
  static void WhenShown(std::function<void(TQVRecordEditorWindow&)> AWork) {
    // The timer is on the heap and polls every 10 ms. The editor runs modally and blocks inside
    // its own event loop, so this poll is how the test body gets control while the window is open.
    auto* timer = new QTimer;
    QObject::connect(timer, &QTimer::timeout, [timer, AWork] {
      // Any other modal widget fails the cast and is ignored, and polling continues. Only the
      // first editor window found runs AWork: the timer is stopped before the work starts.
      if (auto* window = qobject_cast<TQVRecordEditorWindow*>(QApplication::activeModalWidget())) {
        timer->stop();
        // deleteLater rather than delete, since this code runs inside the timer's own timeout
        // signal.
        timer->deleteLater();
        AWork(*window);
      }
    });
    timer->start(10);
  }
  // A tariff entered on the page as the user enters it: kept until OK.
  static TQVCustomRecordSet* EnterTariff(TQVRecordEditorWindow& AWindow, const QString& AName) {
    // Appends and posts a row in the record set behind the Tariffs page grid. The tests show that
    // such a row reaches nwm_contracttariff only when the window is accepted.
    TQVCustomRecordSet* tariffs = AWindow.DesignedFormWidget()->PageGrid(QStringLiteral("Tariffs"))->RecordSet();
    tariffs->Append();
    tariffs->SetValue(QStringLiteral("productname"), AName);
    tariffs->Post();
    return tariffs;
  }
  // Sets the field editor's value and then emits its ValueChanged with the same value, so whatever
  // is connected to that signal runs as it does for an entry.
  static void Type(TQVRecordEditorWindow& AWindow, const QString& AField, const QVariant& AValue) {
    AWindow.FieldEdit(AField)->SetValue(AValue);
    emit AWindow.FieldEdit(AField)->ValueChanged(AValue);
  }

  // Constructed with the fixture, before SetUp runs, so every widget made in SetUp or in a test
  // has an application.
  QApplication FApp{argc, argv};
  qint64 Life = 0;
  qint64 Contract = 0;
};

TEST_F(DesignedContractFormTest, PagesComeInRegistrationOrderAndOkStoresTheContractWithItsTariff) {
  // The page captions are copied out inside the callback because the window is gone once
  // DoAddEditContract returns.
  QStringList pages;
  WhenShown([&](TQVRecordEditorWindow& AWindow) {
    ASSERT_NE(AWindow.DesignedFormWidget(), nullptr);
    QTabWidget* tabs = AWindow.DesignedFormWidget()->Pages();
    for (int i = 0; i < tabs->count(); ++i)
      pages << tabs->tabText(i);
    EnterTariff(AWindow, QStringLiteral("Term life"));
    Type(AWindow, QStringLiteral("pnumber"), QStringLiteral("C-1a"));
    // Checked while the window is still open: the tariff row exists only on its page.
    EXPECT_TRUE(TableRows(db(), "nwm_contracttariff", {"productname"}).isEmpty()) << "nothing stored before OK";
    AWindow.accept();
  });
  // DoAddEditContract takes the id by reference, so a copy keeps Contract unchanged for the checks
  // below.
  qint64 id = Contract;
  // Modal: the call returns only after accept() in the callback closes the window, and it answers
  // true for a saved contract.
  ASSERT_TRUE(FDm->DoAddEditContract(rsaEdit, id, 0, 0, Life, -1, {}, rsmModal));
  EXPECT_EQ(pages, (QStringList{"Customer", "Spouse", "Contract details", "Status history", "Tariffs", "Contract notes",
                                "Premium invoices", "Claims", "Contract journal", "Contract persons", "Providers"}));
  // TableRows joins a row's columns with a space, so contract id 1 would read "1 Term life".
  EXPECT_EQ(TableRows(db(), "nwm_contracttariff", {"contractid", "productname"}), QStringList{QStringLiteral("%1 Term life").arg(Contract)});
  EXPECT_EQ(TableRows(db(), "nwm_products", {"pnumber"}), QStringList{"C-1a"});
}

TEST_F(DesignedContractFormTest, AFailedSaveKeepsTheWindowTheTariffAndTheContractsChange) {
  bool stayed = false;
  int pendingAfter = -1;
  QVariant shownAfter;
  WhenShown([&](TQVRecordEditorWindow& AWindow) {
    TQVCustomRecordSet* tariffs = EnterTariff(AWindow, QStringLiteral("Term life"));
    Type(AWindow, QStringLiteral("pnumber"), QStringLiteral("mine"));
    // A second writer changes the same contract row while the window is open, so the window's save
    // of "mine" fails.
    TClientSQL other(db(), QStringLiteral("nwm_products"), csaUpdate);  // another user, meanwhile
    other.AddField(QStringLiteral("pnumber"), QStringLiteral("theirs"));
    other.Filters().AddFilter(QStringLiteral("id"), Contract);
    other.Execute();
    AWindow.accept();
    // Staying open alone is not enough: the window must also carry an error text from the failed
    // save.
    stayed = AWindow.isVisible() && !AWindow.LastError().isEmpty();
    // Reads 0 when the page holds no pending rows; otherwise its row count, expected to be the one
    // tariff entered above.
    pendingAfter = tariffs->HasPendingChanges() ? tariffs->RecordCount() : 0;
    shownAfter = AWindow.FieldEdit(QStringLiteral("pnumber"))->Value();
    // The window has to be closed here, or the modal DoAddEditContract would never return.
    AWindow.reject();
  });
  qint64 id = Contract;
  EXPECT_FALSE(FDm->DoAddEditContract(rsaEdit, id, 0, 0, Life, -1, {}, rsmModal));
  EXPECT_TRUE(stayed);
  EXPECT_EQ(pendingAfter, 1) << "the tariff still waits on its page";
  EXPECT_EQ(shownAfter.toString(), "mine");
  // The failed save leaves no tariff in the table, and the contract keeps the other writer's
  // number.
  EXPECT_TRUE(TableRows(db(), "nwm_contracttariff", {"productname"}).isEmpty()) << "rolled back with the contract";
  EXPECT_EQ(TableRows(db(), "nwm_products", {"pnumber"}), QStringList{"theirs"});
}

// A new contract stores nothing before OK: its tariff waits on its page. OK stores the contract first and then
// the tariff naming it. A save that fails after the contract was written stores neither, and the contract is
// being entered again: the next OK stores both, once.
TEST_F(DesignedContractFormTest, ANewContractAndItsTariffAreStoredByOkAlone) {
  bool refuse = true;
  // While refuse is set, the listener refuses each insert into nwm_contracttariff in its before
  // phase, so the first OK fails at the tariff, after the contract's turn.
  TQVSQLEditNotifyListener listener(db());
  listener.OnExecuteEvent = [&](TQVSQLEditNotifyListener*, IQVSQLEditNotify& AEvent) {
    if (refuse && AEvent.IsTable(QStringLiteral("nwm_contracttariff")) && AEvent.Action() == seaInsert && AEvent.Phase() == sepBefore)
      AEvent.Refuse(QStringLiteral("no tariffs today"));
  };
  // Snapshot of the existing contract numbers (only C-1); the failed save must leave exactly this
  // list.
  const QStringList contracts = TableRows(db(), "nwm_products", {"pnumber"});
  QStringList beforeOk, afterFailure;
  QString failure;
  WhenShown([&](TQVRecordEditorWindow& AWindow) {
    Type(AWindow, QStringLiteral("pnumber"), QStringLiteral("NEW"));
    EnterTariff(AWindow, QStringLiteral("Term life"));
    // The contract numbers followed by the tariff names; with nothing stored this equals the
    // snapshot, because the tariff table starts empty.
    beforeOk = TableRows(db(), "nwm_products", {"pnumber"}) + TableRows(db(), "nwm_contracttariff", {"productname"});
    AWindow.accept();
    failure = AWindow.LastError();
    afterFailure = TableRows(db(), "nwm_products", {"pnumber"}) + TableRows(db(), "nwm_contracttariff", {"productname"});
    // Lifts the refusal so the second accept() in the same window can succeed.
    refuse = false;
    AWindow.accept();
  });
  // -1 on entry; a successful add writes the new contract's id here.
  qint64 id = -1;
  ASSERT_TRUE(FDm->DoAddEditContract(rsaAdd, id, 0, 0, Life, -1, {}, rsmModal));
  EXPECT_EQ(beforeOk, contracts) << "nothing stored before OK";
  EXPECT_TRUE(failure.contains(QStringLiteral("no tariffs today"))) << failure.toStdString();
  EXPECT_EQ(afterFailure, contracts) << "the failed save stored nothing";
  ASSERT_GT(id, 0);
  // Exactly one new contract row, though the first, refused OK had already got as far as the
  // contract before failing.
  EXPECT_EQ(TableRows(db(), "nwm_products", {"pnumber"}), contracts + QStringList{"NEW"});
  EXPECT_EQ(TableRows(db(), "nwm_contracttariff", {"contractid", "productname"}), QStringList{QStringLiteral("%1 Term life").arg(id)});
}

}  // namespace
