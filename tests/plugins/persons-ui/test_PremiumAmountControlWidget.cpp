// The premium amount control's widget over a premium invoice, offscreen: made by class name as a designed
// form makes it, the totals and their captions, a part typed into the editor, the parts menu filled once,
// a language switch and the call-out beside the reference. Its picture is saved under screenshots/.
#include "plugins/src/persons-ui/_QVContractControlsRegistration.h"
#include "plugins/src/persons-ui/_QVPremiumAmountControl.h"
#include "plugins/src/persons-ui/_QVPremiumAmountControlForm.h"
#include "plugins/src/persons-ui/_QVPremiumAmountControlWidget.h"
#include "plugins/src/persons-ui/_CVBPremiumAmountPartControlWidget.h"

#include "host/ui/QVFieldEdit.h"
#include "host/ui/SmallWidgets.h"
#include "support/ContractFixture.h"
#include "tests/plugins/persons/NWMCalculationsFixture.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMenu>
#include <QToolButton>

namespace {

int argc = 1;
char name[] = "test";
char* argv[] = {name, nullptr};

class PremiumAmountControlWidgetTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    TCVBLang::SetLanguageOverride(QStringLiteral("de"));
    Ids = WriteContractFixture(db());
    RegisterContractControls(this);
    Invoices = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_contractinvoices"));
    Invoices->Open();
  }
  void TearDown() override {
    Invoices.reset();
    TPluginComponentClasses::RemoveOwner(this);
    NWMCalculationsFixture::TearDown();
  }
  QApplication FApp{argc, argv};
  TContractFixtureIds Ids;
  std::unique_ptr<TQVRecordSet> Invoices;
};

TEST_F(PremiumAmountControlWidgetTest, TheInvoicesPremiumShowsAndTakesAPart) {
  std::unique_ptr<TPluginBasePanelComponent> component(TPluginComponentClasses::Create(QStringLiteral("TQVPremiumAmountControl")));
  component->SetDesignedProperty(QStringLiteral("ProductTypeFieldName"), QStringLiteral("guessedprtypeid"));
  component->SetDesignedProperty(QStringLiteral("ProviderFieldName"), QStringLiteral("guessedsocietyid"));
  component->SetRecordSetProperty(QStringLiteral("DataRecordSet"), Invoices.get());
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
  EXPECT_DOUBLE_EQ(Invoices->Value(0, QStringLiteral("oldcontractamount2")).toDouble(), 16.67);

  const QString dir = QDir(QStringLiteral(NWM_TEST_BUILD_DIR)).filePath(QStringLiteral("screenshots"));
  QDir().mkpath(dir);
  EXPECT_TRUE(widget->grab().save(QDir(dir).filePath(QStringLiteral("premium-amount-control.png"))));

  // A language switch relabels the captions, the group and the menu.
  control->LanguageChanged(QStringLiteral("en"));
  EXPECT_EQ(widget->PeriodAmountLabel()->text(), QStringLiteral("Yearly net premium:"));
  EXPECT_EQ(widget->PeriodAmountEdit()->text(), QStringLiteral("104.50"));
  Q_EMIT widget->PartsMenu()->aboutToShow();
  EXPECT_EQ(widget->PartsMenu()->actions().first()->text(), QStringLiteral("Import ref-premium for comparison from previous contract period"));

  // The call-out beside the reference.
  auto* callOut = dynamic_cast<TQVPremiumAmountControlCallOutForm*>(control->UIForm()->PremiumAmountPartControl()->CallOutForm());
  ASSERT_NE(callOut, nullptr);
  TQVPremiumAmountControlCallOutWidget callOutWidget(callOut);
  control->UIForm()->PremiumAmountPartControl()->ShowCallOut(control->UIForm()->PremiumAmountPartControl()->PartItem(0));
  EXPECT_EQ(callOutWidget.Label(QStringLiteral("lblNettoOld"))->text(), QStringLiteral("16.67"));
  EXPECT_EQ(callOutWidget.Label(QStringLiteral("lblNettoDiffPercent"))->text(), QStringLiteral("(+499.88%)"));
  EXPECT_EQ(callOutWidget.Label(QStringLiteral("Label7"))->text(), QStringLiteral("Reference"));
  EXPECT_TRUE(callOutWidget.grab().save(QDir(dir).filePath(QStringLiteral("premium-amount-callout.png"))));
  created.reset();
}

}  // namespace
