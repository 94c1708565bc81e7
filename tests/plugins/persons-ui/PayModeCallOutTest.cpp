// The pay-mode control's part call-out: values signed and formatted by the part's kind in German and
// English, the surcharge, default and entered commission rates, the layout by occurrences, and a
// read-only part that takes no input. Also the add-period dialog's date, texts and results.
#include "plugins/src/persons-ui/_QVContractPayModeDataControlAddPeriodDateDialog.h"
#include "plugins/src/persons-ui/_QVContractPayModeDataControlCallOutForm.h"

#include "host/rtl/Clock.h"

#include <gtest/gtest.h>

namespace {

// Item is initialised after Editor because it is declared after it, so it is added to an editor
// that already exists.
struct CallOutFixture {
  TCVBContractPremiumAmountPartControl Editor;
  TCVBPremiumPartUIItem* Item = Editor.AddItem<TCVBPremiumPartUIItem>();
  // Reaches the editor's call-out form as the pay-mode call-out type.
  TQVContractPayModeDataControlCallOutForm& Form() { return *static_cast<TQVContractPayModeDataControlCallOutForm*>(Editor.CallOutForm()); }

  // Every part carries net, gross and commission premium, with acquisition and recurring as its
  // commission occurrences.
  CallOutFixture(TContractPremiumComponenteType AKind, double ANet, double AGross, double ACom) {
    Item->SetAmountParts({apvNetto, apvGross, apvComPremium});
    Item->SetPremCompType(AKind);
    Item->SetAmountTypeNo(2);
    Item->SetComOccurenceTypes({prtAcquisition, prtRecurring});
    Item->SetValue(apvNetto, ANet, true);
    Item->SetValue(apvGross, AGross, true);
    Item->SetValue(apvComPremium, ACom, true);
  }
  // The language is set before showing, so the shown texts are in that language.
  void Show(const QString& ALanguage) {
    Form().SetLanguage(ALanguage);
    Editor.ShowCallOut(Item);
  }
};

// Each row is a worked case: 1000 to 1100 is +100 and +10%; fee 1.25% to 1.5% is +0.25 and
// 0.25/1.25 = +20%; fixed deduction 100 to 90 shows both negative, a difference of -10 and -10%;
// 300 to 301 is +1 and 1/300 = +0,3333%. A net of 0 gives no rate text at all.
TEST(PayModeCallOutTest, ValuesByPartKindAndLanguage) {
  struct Case {
    TContractPremiumComponenteType Kind;
    const char* Language;
    double Net, Gross;
    const char *ExpNet, *ExpGross, *ExpDif, *ExpDifRate;
  };
  const Case cases[] = {
      {cpctValue, "de", 1000, 1100, "1.000,00", "1.100,00", "+100,00", "(+10%)"},
      {cpctValue, "en", 1000, 1100, "1,000.00", "1,100.00", "+100.00", "(+10%)"},
      {cpctDeductionPercent, "de", 2.5, 2.5, "-2,5%", "-2,5%", "+0,00", "(+0%)"},
      {cpctDeductionFixed, "de", 100, 90, "-100,00", "-90,00", "-10,00", "(-10%)"},
      {cpctFeePercent, "en", 1.25, 1.5, "1.25%", "1.5%", "+0.25", "(+20%)"},
      {cpctValue, "de", 0, 50, "0,00", "50,00", "+50,00", ""},
      {cpctValue, "de", 300, 301, "300,00", "301,00", "+1,00", "(+0,3333%)"},
  };
  for (const Case& c : cases) {
    // The commission premium is given the net value, so its text is expected to equal ExpNet.
    CallOutFixture f(c.Kind, c.Net, c.Gross, c.Net);
    f.Show(QString::fromLatin1(c.Language));
    // Labels a failing case by kind, language and net.
    const QString name = QStringLiteral("%1 %2 %3").arg(int(c.Kind)).arg(c.Language).arg(c.Net);
    EXPECT_EQ(f.Form().NetText(), QString::fromUtf8(c.ExpNet)) << name.toStdString();
    EXPECT_EQ(f.Form().GrossText(), QString::fromUtf8(c.ExpGross)) << name.toStdString();
    EXPECT_EQ(f.Form().ComPremiumText(), QString::fromUtf8(c.ExpNet)) << name.toStdString();
    EXPECT_EQ(f.Form().NetGrossDifText(), QString::fromUtf8(c.ExpDif)) << name.toStdString();
    EXPECT_EQ(f.Form().NetGrossDifRateText(), QString::fromUtf8(c.ExpDifRate)) << name.toStdString();
  }
}

// Null net and gross are treated as 0: the same texts as a zero net, including the empty rate.
TEST(PayModeCallOutTest, EmptyValuesCountAsZero) {
  CallOutFixture f(cpctValue, 0, 0, 0);
  f.Item->SetValue(apvNetto, QVariant(), true);
  f.Item->SetValue(apvGross, QVariant(), true);
  f.Show(QStringLiteral("de"));
  EXPECT_EQ(f.Form().NetText(), "0,00");
  EXPECT_EQ(f.Form().NetGrossDifText(), "+0,00");
  EXPECT_EQ(f.Form().NetGrossDifRateText(), "");
}

// The default callback gives 2.5 for acquisition and 0.125 for anything else; recurring is entered
// as 1.0, so only acquisition follows its default. Commission amounts are the rate in percent of
// the 200 premium: 2.5% is 5,00, 1% is 2,00, 3% is 6,00.
TEST(PayModeCallOutTest, CommissionRatesDefaultsAndCommands) {
  CallOutFixture f(cpctValue, 200, 200, 200);
  f.Item->OnGetDefaultCommissionValue = [](TCVBPremiumPartUIItem*, int, double& AValue, TContractCommissionAmountPartValueType AType) {
    AValue = AType == ccvRateAcquisition ? 2.5 : 0.125;
  };
  f.Item->SetPaymentOccurenceTypes({prtAcquisition, prtRecurring});
  f.Item->SetCommissionValuesUsed(true);
  f.Item->SetCommissionValue(ccvRateRecurring, 1.0);
  QStringList told;
  // Logs acquisition/recurring after each change; a null rate prints as empty, as in "3/".
  f.Editor.OnCommissionValueChanged = [&](TCVBItemUIControl*, TCVBCustomUIItem*) {
    told << QStringLiteral("%1/%2").arg(f.Item->GetCommissionValue(ccvRateAcquisition).toString(),
                                        f.Item->GetCommissionValue(ccvRateRecurring).toString());
  };
  f.Show(QStringLiteral("de"));
  TQVContractPayModeDataControlCallOutForm& form = f.Form();
  EXPECT_FALSE(form.PrevPeriodComRate());
  EXPECT_TRUE(form.DefaultRate(ccvRateAcquisition));
  EXPECT_FALSE(form.DefaultRate(ccvRateRecurring));
  EXPECT_EQ(form.DefaultRateCaption(ccvRateAcquisition), "Standard Provisionssatz Abschluss (2,5%)");
  EXPECT_EQ(form.DefaultRateCaption(ccvRateRecurring), "Standard Provisionssatz wiederkehrend (0,125%)");
  EXPECT_EQ(form.RateValue(ccvRateAcquisition), QVariant(2.5));  // the default while none is entered
  EXPECT_EQ(form.ComAmountText(ccvRateAcquisition), "5,00");
  EXPECT_EQ(form.ComAmountText(ccvRateRecurring), "2,00");
  // A rate that follows its default cannot be edited; an entered one can.
  EXPECT_FALSE(form.RateEditEnabled(ccvRateAcquisition));
  EXPECT_TRUE(form.RateEditEnabled(ccvRateRecurring));

  // Unticking stores the shown 2.5 (log "2.5/1") before 3.0 is entered (log "3/1").
  form.SetDefaultRate(ccvRateAcquisition, false);  // the shown default becomes the entered rate
  form.EditRate(ccvRateAcquisition, 3.0);
  EXPECT_EQ(form.ComAmountText(ccvRateAcquisition), "6,00");
  // Ticking the default for recurring clears its entered 1.0 (log "3/"), and the shown value
  // becomes the default 0.125.
  form.SetDefaultRate(ccvRateRecurring, true);
  EXPECT_EQ(form.RateValue(ccvRateRecurring), QVariant(0.125));
  EXPECT_EQ(told, QStringList({"2.5/1", "3/1", "3/"}));

  // Rates from the previous period: nothing here is entered, every rate is disabled.
  form.SetPrevPeriodComRate(true);
  // Taking the previous period's rates switches off the part's own commission values.
  EXPECT_FALSE(f.Item->CommissionValuesUsed());
  EXPECT_TRUE(form.PrevPeriodComRate());
  EXPECT_FALSE(form.DefaultRateEnabled());
  EXPECT_FALSE(form.RateEditEnabled(ccvRateAcquisition));

  // English texts.
  f.Show(QStringLiteral("en"));
  // The same form object serves the second Show, now with English texts and number format.
  EXPECT_EQ(form.DefaultRateCaption(ccvRateRecurring), "Standard commission rate recurring (0.125%)");
  EXPECT_EQ(form.Text(QStringLiteral("lblTotalDif")), "Surcharges:");
  EXPECT_EQ(form.Text(QStringLiteral("lblTotalPremium")), "Net:");
}

// With gross the only amount part, the net and surcharge rows are hidden; payment occurrences of
// recurring only hide the acquisition row, and no occurrences hide the whole commission section.
TEST(PayModeCallOutTest, LayoutByOccurrencesAndValueTypes) {
  CallOutFixture f(cpctValue, 1, 1, 1);
  f.Item->SetAmountParts({apvGross});
  f.Item->SetPaymentOccurenceTypes({prtRecurring});
  f.Show(QStringLiteral("de"));
  TQVContractPayModeDataControlCallOutForm& form = f.Form();
  EXPECT_TRUE(form.CommissionVisible());
  EXPECT_FALSE(form.OccurrenceVisible(ccvRateAcquisition));
  EXPECT_TRUE(form.OccurrenceVisible(ccvRateRecurring));
  EXPECT_FALSE(form.NetVisible());
  EXPECT_TRUE(form.GrossVisible());
  EXPECT_FALSE(form.SurchargeVisible());

  f.Item->SetPaymentOccurenceTypes({});
  f.Show(QStringLiteral("de"));
  EXPECT_FALSE(form.CommissionVisible());
}

// With the editor read-only each input path (default box, rate edit, previous-period box) is
// ignored: no change callback, no stored rate, commission values stay unused.
TEST(PayModeCallOutTest, AReadOnlyPartTakesNoInput) {
  CallOutFixture f(cpctValue, 100, 100, 100);
  int told = 0;
  f.Editor.OnCommissionValueChanged = [&](TCVBItemUIControl*, TCVBCustomUIItem*) { ++told; };
  f.Editor.SetReadOnly(true);
  f.Show(QStringLiteral("de"));
  TQVContractPayModeDataControlCallOutForm& form = f.Form();
  EXPECT_TRUE(form.ReadOnly());
  EXPECT_FALSE(form.DefaultRateEnabled());
  form.SetDefaultRate(ccvRateAcquisition, false);
  form.EditRate(ccvRateAcquisition, 9.0);
  form.SetPrevPeriodComRate(false);
  EXPECT_EQ(told, 0);
  EXPECT_TRUE(f.Item->GetCommissionValue(ccvRateAcquisition).isNull());
  EXPECT_FALSE(f.Item->CommissionValuesUsed());
}

// The clock is fixed at noon on 2025-03-04 only while the dialog is built; the dialog keeps that
// date without its time. The caption follows the language, and Insert and Cancel set modal results
// 1 and 2.
TEST(AddPeriodDialogTest, TodayTextsAndResults) {
  HostClock::setFixed(EncodeDate(2025, 3, 4) + 0.5);
  TQVContractPayModeDataControlAddPeriodDateDialog dialog;
  HostClock::reset();
  EXPECT_EQ(dialog.GetSelectedDate(), EncodeDate(2025, 3, 4));
  EXPECT_EQ(dialog.Caption(), "Änderung einfügen");
  dialog.SetLanguage(QStringLiteral("en"));
  EXPECT_EQ(dialog.Caption(), "Insert change");
  EXPECT_EQ(dialog.Text(QStringLiteral("Label1")), "Date:");
  EXPECT_EQ(dialog.Text(QStringLiteral("QVButton2")), "Cancel");
  dialog.Insert();
  EXPECT_EQ(dialog.ModalResult(), 1);
  dialog.Cancel();
  EXPECT_EQ(dialog.ModalResult(), 2);
}

}  // namespace
