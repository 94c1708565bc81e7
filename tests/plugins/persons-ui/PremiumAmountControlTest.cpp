// The premium amount control over a premium invoice of the contract fixture: the record set's
// notifications, the entered-fields mask and italics, the totals by the product type's components, the
// captions, the call-out and the reference import.
#include "plugins/src/persons-ui/_QVPremiumAmountControl.h"
#include "plugins/src/persons-ui/_QVPremiumAmountControlForm.h"

#include "host/calc/NWMCalcClients.h"
#include "host/framework/ScriptedMessageService.h"
#include "support/ContractFixture.h"
#include "tests/plugins/persons/NWMCalculationsFixture.h"

#include <gtest/gtest.h>

namespace {

class PremiumAmountControlTest : public NWMCalculationsFixture {
protected:
  // Fixes German as the language, writes the contract fixture and swaps in a scripted message
  // service so tests can read what was shown. The engine finder hands the calc clients FDm's
  // engine. Invoices are ordered by id so that record 0 is the fixture's invoice and later inserts
  // follow it. The control is told which invoice fields hold the product type and the provider.
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    TCVBLang::SetLanguageOverride(QStringLiteral("de"));
    Ids = WriteContractFixture(db());
    auto messages = std::make_unique<TScriptedMessageService>();
    Messages = messages.get();
    FMain->SetMessages(std::move(messages));
    TNWMCalcClients::Instance().SetEngineFinder([this] { return IntfPtr<INWMCalcExtFunc>(FDm->ExtFunc()); });
    Invoices = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_contractinvoices"));
    Invoices->AddOrder(QStringLiteral("id"));
    Control = std::make_unique<TQVPremiumAmountControl>();
    Control->SetProductTypeFieldName(QStringLiteral("guessedprtypeid"));
    Control->SetProviderFieldName(QStringLiteral("guessedsocietyid"));
  }
  // The control goes before the record set it is bound to. The engine finder is cleared because
  // the singleton's lambda captures this fixture.
  void TearDown() override {
    Control.reset();
    Invoices.reset();
    TNWMCalcClients::Instance().SetEngineFinder({});
    NWMCalculationsFixture::TearDown();
  }
  TQVPremiumAmountControlForm& Form() { return *Control->UIForm(); }
  TCVBPremiumPartUIItem& Part(int AIndex) { return *Form().PremiumAmountPartControl()->PartItem(AIndex); }
  // "value/italic" per part item's net edit.
  QStringList PartStates() {
    QStringList states;
    for (int i = 0; i < Form().PremiumAmountPartControl()->ItemCount(); ++i) {
      const TPartValueEdit* edit = Part(i).ValueControl(apvNetto);
      states << QString::number(edit->Value().toDouble()) + (edit->Italic() ? "/i" : "");
    }
    return states;
  }
  // Reads from the current record, as set by Invoices' RecNo.
  double Stored(const char* AField) { return Invoices->Value(Invoices->RecNo(), QLatin1String(AField)).toDouble(); }
  // The control is bound after opening, and the refresh then reaches it, so the form loads record
  // 0.
  void Open() {
    Invoices->Open();
    Control->SetDataRecordSet(Invoices.get());
    Invoices->Refresh();
  }

  TContractFixtureIds Ids;
  TScriptedMessageService* Messages = nullptr;
  std::unique_ptr<TQVRecordSet> Invoices;
  std::unique_ptr<TQVPremiumAmountControl> Control;
};

TEST_F(PremiumAmountControlTest, NotificationsGetInfoAndConstructionByClassName) {
  Open();
  EXPECT_EQ(Form().CurrentDataRecNo(), 0);
  EXPECT_EQ(Control->DataRecNo(), 0);
  // The fixture's product type has three components, one part item each.
  EXPECT_EQ(Form().PremiumAmountPartControl()->ItemCount(), 3);

  // Any field change of the active record shows the record again; another record's does not.
  Invoices->Edit();
  // Setting the total on the active record reaches the form at once, before any Post.
  Invoices->SetValue(QStringLiteral("contractamount"), 250.0);
  EXPECT_DOUBLE_EQ(Form().PeriodAmount().toDouble(), 250.0);
  Invoices->Cancel();
  EXPECT_DOUBLE_EQ(Form().PeriodAmount().toDouble(), 209.0);  // code 2 of the active row reloads
  Control->NotifyFieldChanged(1, 0);
  EXPECT_EQ(Form().CurrentDataRecNo(), 0);

  // As the test expects the info codes: 0 returns the bound record set as an object reference, 1
  // to 3 return false, and 4 leaves the passed list empty and returns nothing valid.
  EXPECT_EQ(TQVContractControlBase::FromObjectReference<TQVCustomRecordSet>(Control->GetInfo(0, {})), Invoices.get());
  EXPECT_EQ(Control->GetInfo(1, QStringLiteral("contractamount")), QVariant(false));
  EXPECT_EQ(Control->GetInfo(2, {}), QVariant(false));
  EXPECT_EQ(Control->GetInfo(3, {}), QVariant(false));
  QStringList fields;
  EXPECT_FALSE(Control->GetInfo(4, TQVContractControlBase::ObjectReference(&fields)).isValid());
  EXPECT_TRUE(fields.isEmpty());

  // The factory maps the class name to a maker that takes a parent; the made panel is owned and
  // freed here.
  std::unique_ptr<TPluginBasePanelComponent> made(
      TQVContractControlBase::ControlClassFactory(QStringLiteral("TQVPremiumAmountControl"))(nullptr));
  EXPECT_NE(dynamic_cast<TQVPremiumAmountControl*>(made.get()), nullptr);

  // A new invoice is saved before it shows; without auto-save nothing shows.
  Control->SetAutoSave(false);
  Invoices->Append();
  // With auto-save off, the unsaved new row is not shown.
  EXPECT_EQ(Form().CurrentDataRecNo(), -1);
  Invoices->Cancel();
  Control->SetAutoSave(true);
  Invoices->Append();
  // With auto-save the appended row is saved at once, giving two records, and the form moves to
  // it.
  EXPECT_EQ(Invoices->RecordCount(), 2);
  EXPECT_EQ(Form().CurrentDataRecNo(), 1);

  // A freed record set unbinds the control.
  Invoices.reset();
  // Resetting the pointer frees the record set, and the control drops its binding and its record
  // number.
  EXPECT_EQ(Control->DataRecordSet(), nullptr);
  EXPECT_EQ(Control->DataRecNo(), -1);
}

TEST_F(PremiumAmountControlTest, TheMaskDecidesWhatShowsPlainAndTypingAPartRecomputesTheTotals) {
  Open();
  // Mask 0: the totals count as entered, every part as computed.
  EXPECT_DOUBLE_EQ(Form().PeriodAmount().toDouble(), 209.0);
  EXPECT_FALSE(Form().PeriodAmountsItalic());
  EXPECT_EQ(PartStates(), (QStringList{"200/i", "10/i", "5/i"}));

  // Components in order: amount 100, then 10 % added, then 5 % deducted: 100 + 10.00 = 110, 110 - 5.50 = 104.50.
  Part(0).ValueControl(apvNetto)->EditValue(100.0);
  // Part 0's net is stored in contractamount2.
  EXPECT_DOUBLE_EQ(Stored("contractamount2"), 100.0);
  EXPECT_DOUBLE_EQ(Stored("contractamountgross2"), 100.0);  // a net-only part: gross and commission follow net
  EXPECT_DOUBLE_EQ(Stored("contractamount"), 104.5);
  EXPECT_DOUBLE_EQ(Stored("contractamountgross"), 100.0);  // no gross surcharge or discount stored
  EXPECT_DOUBLE_EQ(Stored("contractamountcom"), 100.0);
  // The mask is 9, with bit 0 and bit 3 set after typing part 0.
  EXPECT_EQ(Invoices->Value(0, QStringLiteral("usedamountfieldsmask")).toLongLong(), 1 | (1 << 3));
  EXPECT_TRUE(Form().PeriodAmountsItalic());
  EXPECT_EQ(PartStates(), (QStringList{"100", "10/i", "5/i"}));

  // Clearing the part: italic again, its stored values and the totals stay.
  Part(0).ValueControl(apvNetto)->EditValue(QVariant());
  EXPECT_DOUBLE_EQ(Stored("contractamount2"), 100.0);
  EXPECT_DOUBLE_EQ(Stored("contractamount"), 104.5);
  // The mask falls back to 1, dropping bit 3, while the stored values stay.
  EXPECT_EQ(Invoices->Value(0, QStringLiteral("usedamountfieldsmask")).toLongLong(), 1);
  EXPECT_EQ(PartStates(), (QStringList{"100/i", "10/i", "5/i"}));
  EXPECT_TRUE(Form().PeriodAmountsItalic());

  // A tie: 12.50 with 1 % added gives 0.125, which goes to the even cent: 12.62.
  Part(1).ValueControl(apvNetto)->EditValue(1.0);
  // Part 2 is set to 0 so only part 1's 1 % applies: 12.50 + 0.125 = 12.625, halfway between two
  // cents.
  Part(2).ValueControl(apvNetto)->EditValue(0.0);
  Part(0).ValueControl(apvNetto)->EditValue(12.5);
  EXPECT_DOUBLE_EQ(Stored("contractamount"), 12.62);

  // The host saves the record with its fields.
  Invoices->Post();
  // The stored row holds the total from the tie, with parts 0 and 1 in contractamount2 and
  // contractamount3.
  EXPECT_EQ(TableRows(db(), "nwm_contractinvoices", {"contractamount", "contractamount2", "contractamount3"}),
            QStringList{"12.62 12.5 1"});
}

TEST_F(PremiumAmountControlTest, WithoutComponentsTheTotalIsTheSumOfTheParts) {
  // A product type without components. Its invoice comes after the fixture's, so it is record 1.
  const qint64 bare = Insert("nwm_producttypes", {{"descr", "ohne Anteile"}});
  Insert("nwm_contractinvoices", {{"guessedprtypeid", bare}, {"contractamount2", 7.25}, {"contractamount5", 2.5},
                                  {"contractamountgross3", 1.0}});
  Open();
  Invoices->SetRecNo(1);
  EXPECT_EQ(Form().PremiumAmountPartControl()->ItemCount(), 0);
  // Net sums the net fields 7.25 + 2.5 = 9.75, and gross is only contractamountgross3's 1.0.
  EXPECT_DOUBLE_EQ(Form().ComputedContractAmount(apvNetto), 9.75);
  EXPECT_DOUBLE_EQ(Form().ComputedContractAmount(apvGross), 1.0);
  // Nothing shown: 0, and the totals shown as 0 in italics.
  Control->SetDataRecordSet(nullptr);
  // With no record set bound, loading record -1 empties the form.
  Form().LoadRecordToUI(-1);
  EXPECT_DOUBLE_EQ(Form().ComputedContractAmount(apvNetto), 0);
  EXPECT_TRUE(Form().PeriodAmountsItalic());
  EXPECT_DOUBLE_EQ(Form().PeriodAmount().toDouble(), 0);
}

TEST_F(PremiumAmountControlTest, CaptionsFollowThePaymentModelsPeriodInEitherLanguage) {
  Open();
  // Captions come from the payment model's period, which is a year in the fixture.
  EXPECT_EQ(Form().AmountPeriodCaption(), QStringLiteral("Jahresnettoprämie:"));
  EXPECT_EQ(Form().AmountPeriodGrossCaption(), QStringLiteral("Jahresbruttoprämie:"));
  Control->LanguageChanged(QStringLiteral("en"));
  EXPECT_EQ(Form().AmountPeriodCaption(), QStringLiteral("Yearly net premium:"));
  Control->LanguageChanged(QStringLiteral("de"));

  // Changes the fixture's payment model in the database, and the refresh makes the form read it
  // again.
  TClientSQL quarterly(db(), QStringLiteral("nwm_contractpaymodemodels"), csaUpdate);
  quarterly.AddField(QStringLiteral("shipperiodid"), 3);
  quarterly.Filters().AddFilter(QStringLiteral("id"), Ids.PaymentModel);
  quarterly.Execute();
  Invoices->Refresh();
  EXPECT_EQ(Form().AmountPeriodCaption(), QStringLiteral("Qartalsnettoprämie:"));

  // No payment model for the record (no provider): the year.
  Invoices->Edit();
  // Both fields are cleared, so no payment model is found for the record.
  Invoices->SetValue(QStringLiteral("guessedsocietyid"), QVariant());
  Invoices->SetValue(QStringLiteral("guessedprtypeid"), QVariant());
  EXPECT_EQ(Form().CurrentPaymentModelID(), -1);
  EXPECT_EQ(Form().AmountPeriodCaption(), QStringLiteral("Jahresnettoprämie:"));
}

TEST_F(PremiumAmountControlTest, TheCallOutShowsTheNewValuesBesideTheReference) {
  Open();
  Invoices->Edit();
  Invoices->SetValue(QStringLiteral("contractamountgross2"), 220.0);
  Invoices->SetValue(QStringLiteral("oldcontractamount2"), 160.0);
  Invoices->Post();
  // The call-out belongs to the part control and is cast to the premium form to read its label
  // texts.
  auto* callOut = dynamic_cast<TQVPremiumAmountControlCallOutForm*>(Form().PremiumAmountPartControl()->CallOutForm());
  ASSERT_NE(callOut, nullptr);
  // Joins the eight labels' texts with "|", in the order each expected string lists them.
  const auto texts = [&] {
    QStringList t;
    for (const char* name : {"lblNetto", "lblGross", "lblNetGrossDif", "lblNetGrossDifR", "lblComPremium", "lblNettoOld",
                             "lblNettoDiff", "lblNettoDiffPercent"})
      t << callOut->Text(QLatin1String(name));
    return t.join(u'|');
  };
  // Each case writes the reference, types the net into part 0, sets the language and rebinds the
  // call-out. Differences are net minus reference, with percentages against the reference: 40 /
  // 160 = +25 %, 234.50 / 1000 = +23.45 % and -80 / 160 = -50 %. Net 0 with reference 0 leaves
  // both percentage labels empty.
  struct TCase {
    const char* Name;
    QVariant Net;
    double Reference;
    const char* Language;
    const char* Expected;
  } cases[] = {
      {"surcharge and reference", 200.0, 160.0, "de", "200,00|200,00|+0,00|(+0%)|200,00|160,00|40,00|(+25%)"},
      {"English numbers", 1234.5, 1000.0, "en", "1,234.50|1,234.50|+0.00|(+0%)|1,234.50|1,000.00|234.50|(+23.45%)"},
      {"net 0 and reference 0: no percentages", 0.0, 0.0, "de", "0,00|0,00|+0,00||0,00|0,00|0,00|"},
      {"below the reference", 80.0, 160.0, "de", "80,00|80,00|+0,00|(+0%)|80,00|160,00|-80,00|(-50%)"},
  };
  for (const TCase& c : cases) {
    // Edit is called only while browsing, the state the Post above left the record in.
    if (Invoices->State() == rsBrowse) Invoices->Edit();
    Invoices->SetValue(QStringLiteral("oldcontractamount2"), c.Reference);
    Part(0).ValueControl(apvNetto)->EditValue(c.Net);
    callOut->SetLanguage(QLatin1String(c.Language));
    callOut->SetUIItem(&Part(0));
    EXPECT_EQ(texts(), QLatin1String(c.Expected)) << c.Name;
  }
  // The fixed captions follow the call-out's language: German here, English after the switch.
  EXPECT_EQ(callOut->Text(QStringLiteral("Label3")), QStringLiteral("Zuschläge:"));
  callOut->SetLanguage(QStringLiteral("en"));
  EXPECT_EQ(callOut->Text(QStringLiteral("Label4")), QStringLiteral("Commission-eligible:"));
  // A gross part above its net: the surcharge with its percentage.
  TCVBPremiumPartUIItem& item = Part(0);
  // Gives the item a gross part so it can differ from net: 119 over 100 is +19.00 and 19 %,
  // printed in English after the switch above.
  item.SetAmountParts({apvNetto, apvGross});
  item.SetValue(apvNetto, 100.0, true);
  item.SetValue(apvGross, 119.0, true);
  callOut->SetUIItem(&item);
  EXPECT_EQ(callOut->Text(QStringLiteral("lblNetGrossDif")), QStringLiteral("+19.00"));
  EXPECT_EQ(callOut->Text(QStringLiteral("lblNetGrossDifR")), QStringLiteral("(+19%)"));
}

TEST_F(PremiumAmountControlTest, TheReferenceImportComesFromTheAssignedContractForAWritableRecordOnly) {
  Open();
  // The menu: filled once, previous period first.
  EXPECT_EQ(Form().PartsMenuItems(),
            (QStringList{"Ref-Prämien für Prämienvergleich aus vorhergehnder Vertragsperiode importieren",
                         "Ref-Prämien für Prämienvergleich aus aktueller Vertragsperiode importieren"}));
  // A second read still holds two entries, so the menu is not filled again.
  EXPECT_EQ(Form().PartsMenuItems().size(), 2);

  // Assigned: the engine writes the reference of the invoiced period (a yearly 200 paid monthly).
  Form().ImportReferencePremium(false);
  EXPECT_DOUBLE_EQ(Stored("oldcontractamount2"), 16.67);
  auto* callOut = dynamic_cast<TQVPremiumAmountControlCallOutForm*>(Form().PremiumAmountPartControl()->CallOutForm());
  callOut->SetUIItem(&Part(0));
  EXPECT_EQ(callOut->Text(QStringLiteral("lblNettoOld")), QStringLiteral("16,67"));
  Form().ImportReferencePremium(true);  // no period before 2025 holds 2024's premium of 100
  // 100 / 12 = 8.333..., stored as 8.33.
  EXPECT_DOUBLE_EQ(Stored("oldcontractamount2"), 8.33);
  // Cancel drops the imported values, putting the record back to its stored state for the next
  // steps.
  Invoices->Cancel();

  // Read-only: nothing happens, no message.
  Invoices->SetReadOnly(true);
  Form().ImportReferencePremium(false);
  EXPECT_TRUE(Messages->Shown().isEmpty());
  Invoices->SetReadOnly(false);

  // Not assigned: the error message, nothing imported.
  Invoices->Edit();
  // Clearing contractid leaves the invoice without an assigned contract.
  Invoices->SetValue(QStringLiteral("contractid"), QVariant());
  Messages->Expect(QStringLiteral("Da sich der Prämienvergleich"));
  Form().ImportReferencePremium(false);
  ASSERT_EQ(Messages->Shown().size(), 1);
  EXPECT_TRUE(Messages->Shown().first().startsWith(QStringLiteral("Da sich der Prämienvergleich")));
  // The field stays null: the earlier imports were cancelled, and this one wrote nothing.
  EXPECT_TRUE(Invoices->Value(0, QStringLiteral("oldcontractamount2")).isNull());
}

}  // namespace
