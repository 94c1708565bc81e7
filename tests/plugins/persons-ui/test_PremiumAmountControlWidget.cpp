// The premium amount control's widget over a premium invoice, offscreen: made by class name as a designed
// form makes it, the totals and their captions, a part typed into the editor, the parts menu filled once,
// a language switch and the call-out beside the reference. Its picture is saved under screenshots/.
#include "plugins/src/persons-ui/_QVContractControlsRegistration.h"
#include "plugins/src/persons-ui/_QVPremiumAmountControl.h"
#include "plugins/src/persons-ui/_QVPremiumAmountControlForm.h"
#include "plugins/src/persons-ui/_QVPremiumAmountControlWidget.h"
#include "plugins/src/persons-ui/_CVBPremiumAmountPartControlWidget.h"

#include "host/framework/QVFormDesigner.h"
#include "host/ui/QVDesignedFormWidget.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVRecordEditorWindow.h"
#include "host/ui/SmallWidgets.h"
#include "support/ContractFixture.h"
#include "tests/plugins/persons/NWMCalculationsFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

namespace {

int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

class PremiumAmountControlWidgetTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    // German is forced, so captions and comma decimals match the first checks whatever the
    // machine's locale.
    TCVBLang::SetLanguageOverride(QStringLiteral("de"));
    Ids = WriteContractFixture(db());
    // The controls are registered under this fixture as owner, and TearDown removes them by the
    // same owner.
    RegisterContractControls(this);
    Invoices = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_contractinvoices"));
    Invoices->Open();
  }
  void TearDown() override {
    Invoices.reset();
    TPluginComponentClasses::RemoveOwner(this);
    TDesignedFormDefinitions::RemoveOwner(this);
    NWMCalculationsFixture::TearDown();
  }
  QApplication FApp{argc, argv};
  TContractFixtureIds Ids;
  std::unique_ptr<TQVRecordSet> Invoices;
};

TEST_F(PremiumAmountControlWidgetTest, TheInvoicesPremiumShowsAndTakesAPart) {
  // The component and its widget are made by class name, the same way a designed form makes them.
  std::unique_ptr<TPluginBasePanelComponent> component(TPluginComponentClasses::Create(QStringLiteral("TQVPremiumAmountControl")));
  component->SetDesignedProperty(QStringLiteral("ProductTypeFieldName"), QStringLiteral("guessedprtypeid"));
  component->SetDesignedProperty(QStringLiteral("ProviderFieldName"), QStringLiteral("guessedsocietyid"));
  component->SetRecordSetProperty(QStringLiteral("DataRecordSet"), Invoices.get());
  // The data record set is accepted, but this control rejects a contract record set with an
  // exception.
  EXPECT_ANY_THROW(component->SetRecordSetProperty(QStringLiteral("ContractRecordSet"), Invoices.get()));
  std::unique_ptr<QWidget> created(
      TPluginComponentClasses::CreateWidget(QStringLiteral("TQVPremiumAmountControl"), *component, nullptr));
  auto* widget = dynamic_cast<TQVPremiumAmountControlWidget*>(created.get());
  ASSERT_NE(widget, nullptr);
  auto* control = static_cast<TQVPremiumAmountControl*>(component.get());
  widget->resize(520, 260);
  widget->show();
  Invoices->Refresh();

  EXPECT_EQ(widget->PeriodAmountLabel()->text(), QStringLiteral("Jahresnettoprämie:"));
  EXPECT_EQ(widget->PeriodAmountEdit()->text(), QStringLiteral("209,00"));
  // The stored total is shown upright and read-only; italics appear only once the total is
  // computed from edited parts.
  EXPECT_FALSE(widget->PeriodAmountEdit()->font().italic());
  EXPECT_TRUE(widget->PeriodAmountEdit()->isReadOnly());
  ASSERT_EQ(widget->PartEditorWidget()->ItemWidgetCount(), 3);

  // A part typed in the editor: the totals computed and shown in italics.
  control->UIForm()->PremiumAmountPartControl()->PartItem(0)->ValueControl(apvNetto)->EditValue(100.0);
  EXPECT_EQ(widget->PeriodAmountEdit()->text(), QStringLiteral("104,50"));
  EXPECT_TRUE(widget->PeriodAmountEdit()->font().italic());

  // The parts menu: its two commands, once.
  Q_EMIT widget->PartsMenu()->aboutToShow();
  Q_EMIT widget->PartsMenu()->aboutToShow();
  ASSERT_EQ(widget->PartsMenu()->actions().size(), 2);
  widget->PartsMenu()->actions().at(1)->trigger();  // the current period's reference
  // The reference command writes 16.67 into row 0 of the invoices.
  EXPECT_DOUBLE_EQ(Invoices->Value(0, QStringLiteral("oldcontractamount2")).toDouble(), 16.67);

  const QString dir = QDir(QStringLiteral(NWM_TEST_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(QStringLiteral("premium-amount-control.png"))));

  // A language switch relabels the captions, the group and the menu.
  control->LanguageChanged(QStringLiteral("en"));
  EXPECT_EQ(widget->PeriodAmountLabel()->text(), QStringLiteral("Yearly net premium:"));
  // After the switch to English the decimal separator changes as well: 104,50 becomes 104.50.
  EXPECT_EQ(widget->PeriodAmountEdit()->text(), QStringLiteral("104.50"));
  // The menu is shown again so its texts are rebuilt in the new language.
  Q_EMIT widget->PartsMenu()->aboutToShow();
  EXPECT_EQ(widget->PartsMenu()->actions().first()->text(), QStringLiteral("Import ref-premium for comparison from previous contract period"));

  // The call-out beside the reference.
  auto* callOut = dynamic_cast<TQVPremiumAmountControlCallOutForm*>(control->UIForm()->PremiumAmountPartControl()->CallOutForm());
  ASSERT_NE(callOut, nullptr);
  // The call-out widget is made over the form before ShowCallOut, so it is there when the labels
  // are filled.
  TQVPremiumAmountControlCallOutWidget callOutWidget(callOut);
  control->UIForm()->PremiumAmountPartControl()->ShowCallOut(control->UIForm()->PremiumAmountPartControl()->PartItem(0));
  EXPECT_EQ(callOutWidget.Label(QStringLiteral("lblNettoOld"))->text(), QStringLiteral("16.67"));
  // The percentage follows from the part typed as 100 and the reference 16.67: (100 − 16.67) /
  // 16.67 ≈ 4.9988, shown as +499.88%.
  EXPECT_EQ(callOutWidget.Label(QStringLiteral("lblNettoDiffPercent"))->text(), QStringLiteral("(+499.88%)"));
  EXPECT_EQ(callOutWidget.Label(QStringLiteral("Label7"))->text(), QStringLiteral("Reference"));
  EXPECT_TRUE(callOutWidget.grab().save(QDir(dir).filePath(QStringLiteral("premium-amount-callout.png"))));
  // The widget is destroyed here, while the component and the call-out widget still exist.
  created.reset();
}

// The premium invoice in the record editor: its designed form shows the premium control over the invoice.
TEST_F(PremiumAmountControlWidgetTest, AnInvoiceOpensWithItsPremiumControl) {
  // A real record editor service is installed, so the call below opens a modal editor window.
  FMain->SetRecordEditor(std::make_unique<TQtRecordEditorService>());
  QString shown;
  bool italic = false;
  // The timer has no parent and polls every 10 ms until the editor is the active modal window; it
  // then stops itself, deletes itself later and closes the window with accept.
  auto* timer = new QTimer;
  // Capturing the locals by reference is valid because the modal call below does not return until
  // accept.
  QObject::connect(timer, &QTimer::timeout, [&, timer] {
    auto* window = qobject_cast<TQVRecordEditorWindow*>(QApplication::activeModalWidget());
    if (!window) return;
    timer->stop();
    timer->deleteLater();
    ASSERT_NE(window->DesignedFormWidget(), nullptr);
    auto* premium = dynamic_cast<TQVPremiumAmountControlWidget*>(window->DesignedFormWidget()->ComponentWidget(QStringLiteral("premium")));
    ASSERT_NE(premium, nullptr);
    ASSERT_EQ(premium->PartEditorWidget()->ItemWidgetCount(), 3);
    shown = premium->PeriodAmountLabel()->text() + u' ' + premium->PeriodAmountEdit()->text();
    premium->PartEditorWidget()->ItemWidget(1)->Item()->ValueControl(apvNetto)->EditValue(20.0);  // 200 + 20 % - 5 %
    italic = premium->PeriodAmountEdit()->font().italic();
    window->accept();
  });
  timer->start(10);
  qint64 id = Ids.Invoice;
  // rsmModal blocks until the window is accepted, so shown and italic are set by then.
  ASSERT_TRUE(FDm->DoAddEditContractInvoice(rsaEdit, id, 0, 0, -1, {}, rsmModal));
  EXPECT_EQ(shown, QStringLiteral("Jahresnettoprämie: 209,00"));
  EXPECT_TRUE(italic);
  // The saved row reflects the part edited in the window, since accept stores it.
  EXPECT_EQ(TableRows(db(), "nwm_contractinvoices", {"contractamount", "contractamount3", "usedamountfieldsmask"}),
            QStringList{"228 20 17"});
}

}  // namespace
