// The sales partners form without a screen: the bookings' filter and balance line, hand-made bookings,
// the commission levels and calculation parameters written for the person shown, and the tabs the rights
// open.
#include "plugins/src/persons-ui/_frmPluginPersons.h"

#include "plugins/persons/NWMCalculationsFixture.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

namespace {

class PersonsFormTest : public NWMCalculationsFixture {
protected:
  // Fixes German format settings and a clock at 10:30 on 15 March 2026, so "the current month" is
  // March 2026 and a booking without a date falls on the 15th. Then inserts one person and two
  // account types, a profit type and a storno type that differ only in accountfunction.
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    FMain->SetFormatSettings(TFormatSettings::German());  // the form's texts are German: a German clerk
    HostClock::setFixed(EncodeDateTime(2026, 3, 15, 10, 30, 0, 0));
    Person = Insert(QStringLiteral("adresses"), {{QStringLiteral("firstname"), QStringLiteral("Anna")}, {QStringLiteral("name"), QStringLiteral("Muster")}});
    Profit = Insert(QStringLiteral("nwm_accounttypes"), {{QStringLiteral("descr"), QStringLiteral("Provision")}, {QStringLiteral("accountfunction"), 0}});
    Storno = Insert(QStringLiteral("nwm_accounttypes"), {{QStringLiteral("descr"), QStringLiteral("Storno")}, {QStringLiteral("accountfunction"), 1}});
  }
  // Grants each right under the fixed GUID to the test user, then rebuilds the user's access
  // object so the new rights are read. The current user is cleared before FUser is replaced,
  // because replacing it frees the object the current pointer still refers to.
  void Grant(std::initializer_list<int> ARights) {
    const qint64 user = FUser->UserID();
    for (int right : ARights) TUserAccess::Grant(db(), user, TGUID("{14003704-5069-4B18-AA23-A71F76B231C2}"), right);
    TUserAccess::SetCurrent(nullptr);
    FUser = std::make_unique<TUserAccess>(db(), user);
    TUserAccess::SetCurrent(FUser.get());
  }
  // Books for the shown person. The EV volume is always a tenth of the amount, so the balance
  // line's EV-Vol is a tenth of the summed amounts. APass ties the booking to a calculation pass;
  // left empty, calcpassid is written empty.
  qint64 Booking(double AAmount, TDateTime ADate, qint64 AType, const QVariant& APass = {}) {
    return Insert(QStringLiteral("nwm_accountrecords"), {{QStringLiteral("adressid"), Person},
                                                          {QStringLiteral("amount"), AAmount},
                                                          {QStringLiteral("valdate"), ADate},
                                                          {QStringLiteral("accounttypeid"), AType},
                                                          {QStringLiteral("evdvol"), AAmount / 10},
                                                          {QStringLiteral("calcpassid"), APass}});
  }
  // Formats with QString::number, so whole doubles lose their decimals: 100.0 gives "100" and
  // -15.0 gives "-15", which is why the expected lists hold no decimals.
  static QStringList Amounts(const TQVRecordSet& ARows) {
    QStringList amounts;
    for (int row = 0; row < ARows.RecordCount(); ++row) amounts << QString::number(ARows.Value(row, QStringLiteral("amount")).toDouble());
    return amounts;
  }
  // Returns the field of every matching row joined by commas, with a null value as "-". No
  // matching row gives an empty string, so callers can tell a missing row ("") from a row whose
  // field is empty ("-").
  QString Query(const QString& ATable, const QString& AField, const QString& AKey, qint64 AValue) {
    TClientSQL sql(db(), ATable, csaSelect);
    sql.AddField(AField);
    sql.Filters().AddFilter(AKey, AValue);
    sql.Execute();
    QStringList values;
    for (const QVariantList& row : sql.Rows()) values << (row[0].isNull() ? QStringLiteral("-") : row[0].toString());
    return values.join(u',');
  }

  // Stay -1 until SetUp inserts the rows.
  qint64 Person = -1, Profit = -1, Storno = -1;
};

TEST_F(PersonsFormTest, BookingsFollowThePeriodAndTypeAndTheBalanceCoversThemAll) {
  // Only this one right is granted, and the assertion below relies on it making the accounts tab
  // visible.
  Grant({100});
  Booking(100, EncodeDate(2026, 2, 10), Profit);
  Booking(40, EncodeDate(2026, 3, 1), Profit);
  Booking(-15, EncodeDate(2026, 3, 31), Storno);
  TfrmPluginPersons form;
  form.InitializeUIState();
  ASSERT_TRUE(form.AccountsVisible());
  // With the clock fixed in SetUp the period is 1 to 31 March 2026, so the February booking of 100
  // is left out.
  form.AfterShow(true);  // the current month
  form.ShowSellingPartner(Person);
  form.SetDetailPage(TfrmPluginPersons::dpAccounts);
  // The newest first; the period is whole days on both sides.
  EXPECT_EQ(Amounts(form.AccountRecords()), (QStringList{"-15", "40"}));
  // Each case sets the filter and expects the amounts newest first, with -1 meaning any type. From
  // 1 March keeps 31 March and 1 March, and To 1 March keeps 1 March and 10 February, so both
  // bounds include their own day.
  const struct {
    TDateTime From, To;
    qint64 Type;
    QStringList Expected;
  } cases[] = {
      {MinDateTime, MinDateTime, -1, {"-15", "40", "100"}},  // no dates: no limits
      {EncodeDate(2026, 3, 1), MinDateTime, -1, {"-15", "40"}},
      {MinDateTime, EncodeDate(2026, 3, 1), -1, {"40", "100"}},
      {MinDateTime, MinDateTime, Storno, {"-15"}},
  };
  for (const auto& c : cases) {
    form.SetAccountFilter(c.From, c.To, c.Type);
    EXPECT_EQ(Amounts(form.AccountRecords()), c.Expected);
  }
  // The statement of the account for an open period: no dates, the person.
  bool can = true;
  TReportButton::TReportInstanceData data;
  // Calls the report button's check directly. The loop's last case left both dates open, which is
  // why the parameters written to FDm carry MinDateTime on both sides.
  form.AccountReport().OnCanExecute(&form.AccountReport(), QStringLiteral("0"), 0, 1, -1, {}, can, data);
  const TdmPluginNWMCalculations::TReportParameters& parameters = FDm->ReportParameters();
  EXPECT_EQ(parameters.AddressID, Person);
  EXPECT_EQ(parameters.FromDate, MinDateTime);
  EXPECT_EQ(parameters.ToDate, MinDateTime);
  EXPECT_TRUE(can);
  // The balance covers every booking whatever the filter; no shares, no shares part.
  EXPECT_EQ(form.AccountSumText(), "Aktueller Kontostand:  125,00 | Vol: 0,00 | EV-Vol: 12,50 | UV-Vol: 0,00");
  // The balance above, 125,00, is 100 + 40 - 15 over all three bookings, and its EV-Vol 12,50 is
  // the tenths 10 + 4 - 1,50. Language and format settings both change here, and the text changes
  // only after UpdateAccountSum rebuilds it.
  form.SetLanguage(QStringLiteral("en"));
  FMain->SetFormatSettings(TFormatSettings::English());  // an English clerk
  form.UpdateAccountSum();
  EXPECT_EQ(form.AccountSumText(), "Total Balance:  125.00 | Vol: 0.00 | OV-Vol: 12.50 | CV-Vol: 0.00");
}

TEST_F(PersonsFormTest, HandMadeBookingsAreWrittenAndThoseOfACalculationPassAreKept) {
  Grant({100, 112});
  // Sets up a user-mode booking type, EUR as base currency, CHF as the person's currency and one
  // booking tied to a calculation pass.
  const qint64 PayType = Insert(QStringLiteral("nwm_payrecordtype"), {{QStringLiteral("descr"), QStringLiteral("Bonus")}, {QStringLiteral("usermode"), 1}});
  Insert(QStringLiteral("currencies"), {{QStringLiteral("code"), QStringLiteral("EUR")}, {QStringLiteral("isbase"), true}});
  const qint64 Chf = Insert(QStringLiteral("currencies"), {{QStringLiteral("code"), QStringLiteral("CHF")}});
  Insert(QStringLiteral("nwm_addressfields"), {{QStringLiteral("addressid"), Person}, {QStringLiteral("currencyid"), Chf}});
  const qint64 pass = Insert(QStringLiteral("nwm_calcpasses"), {{QStringLiteral("calcmodule"), QStringLiteral("Lauf")}});
  Booking(100, EncodeDate(2026, 3, 2), Profit, pass);
  TfrmPluginPersons form;
  form.InitializeUIState();
  form.AfterShow(true);
  form.ShowSellingPartner(Person);
  form.SetDetailPage(TfrmPluginPersons::dpAccounts);
  TQVRecordSet& bookings = form.AccountRecords();
  ASSERT_EQ(bookings.RecordCount(), 1);
  // A booking with a calculation pass is not hand-made, and the record set refuses both deleting
  // and editing it with a user message.
  EXPECT_FALSE(form.IsManualBooking(0));
  bookings.SetRecNo(0);
  EXPECT_THROW(bookings.Delete(), EQVUserMessageException);
  EXPECT_THROW(bookings.Edit(), EQVUserMessageException);

  // A hand-made booking: its volumes make the total and the marks. Without its account or its booking type
  // it is refused naming the field, in the form's language, and stays being edited.
  bookings.Append();
  bookings.SetValue(QStringLiteral("amount"), 30.0);
  bookings.SetValue(QStringLiteral("evdvol"), 5.0);
  bookings.SetValue(QStringLiteral("uvdvol"), 2.0);
  // Tries to store the new row and returns the refused field's name with the message, or "stored"
  // when Post succeeds. Only ERecordCheckError is caught, so any other exception fails the test.
  const auto refusal = [&] {
    try {
      bookings.Post();
    } catch (const ERecordCheckError& e) {
      return bookings.FieldName(e.FieldIndex()) + u' ' + e.Message();
    }
    return QStringLiteral("stored");
  };
  // With neither account nor booking type set, the account is the field named.
  EXPECT_EQ(refusal(), "accounttypeid 'Konto' muss ausgefüllt werden. Die Buchung wurde nicht gespeichert.");
  bookings.SetValue(QStringLiteral("accounttypeid"), Profit);
  form.SetLanguage(QStringLiteral("en"));
  EXPECT_EQ(refusal(), "payrecordtypeid 'Booking type' must be filled in. The booking was not saved.");
  form.SetLanguage(QStringLiteral("de"));
  // After both refusals the row is still being inserted, so setting the booking type and posting
  // again stores it without typing the values again.
  EXPECT_EQ(bookings.State(), rsInsert);
  EXPECT_EQ(Query(QStringLiteral("nwm_accountrecords"), QStringLiteral("amount"), QStringLiteral("adressid"), Person), "100");  // nothing stored
  bookings.SetValue(QStringLiteral("payrecordtypeid"), PayType);
  bookings.Post();
  TClientSQL sql(db(), QStringLiteral("nwm_accountrecords"), csaSelect);
  // Reads the stored row back by its amount of 30 to check what Post derived.
  for (const char* field : {"adressid", "dvol", "isevbooking", "isuvbooking", "valdate", "currencyid"}) sql.AddField(QLatin1String(field));
  sql.Filters().AddFilter(QStringLiteral("amount"), 30.0);
  sql.Execute();
  ASSERT_EQ(sql.Rows().size(), 1);
  EXPECT_EQ(sql.Rows()[0][0].toLongLong(), Person);
  // 7 is evdvol 5 plus uvdvol 2.
  EXPECT_EQ(sql.Rows()[0][1].toDouble(), 7.0);
  EXPECT_TRUE(VarToBoolDef(sql.Rows()[0][2], false));
  EXPECT_TRUE(VarToBoolDef(sql.Rows()[0][3], false));
  // No value date was entered, so it takes the fixed clock's day, 15 March 2026, without the 10:30
  // time.
  EXPECT_EQ(VarToDateTimeDef(sql.Rows()[0][4]), EncodeDate(2026, 3, 15));
  EXPECT_EQ(sql.Rows()[0][5].toLongLong(), Chf);  // the person's currency
  // Only types meant for users are offered.
  const int field = bookings.IndexOfField(QStringLiteral("payrecordtypeid"));
  TDBSchemaFilters filters;
  filters.AddFilter(QStringLiteral("id"), 1);
  // Calls the lookup filter hook directly for the booking type field, which is expected to add
  // exactly one filter, on usermode.
  bookings.OnLookupCustomFilter(&bookings, field, filters);
  ASSERT_EQ(filters.Count(), 1);
  EXPECT_EQ(filters[0].FieldName, "usermode");
}

// The person's own level takes "Edit structure", the right that places partners (the admin guide's for adding
// partners); a career type's level of his takes the career levels' right.
TEST_F(PersonsFormTest, LevelsAndParametersAreWrittenForThePersonShown) {
  Grant({101, 114});
  FMain->SetFormatSettings(TFormatSettings::German());  // a clerk typing numbers in German
  const qint64 rate = Insert(QStringLiteral("nwm_calcparametertypes"), {{QStringLiteral("descr"), QStringLiteral("Satz")}, {QStringLiteral("defparamvalue"), 2.5}});
  TfrmPluginPersons form;
  form.InitializeUIState();
  form.AfterShow(true);
  form.ShowSellingPartner(Person);
  TPersonCarreerPlanSettings& levels = form.CarreerPlanSettings();
  // The first row is the default commission level, editable in column 1 under the rights granted
  // above.
  ASSERT_GE(levels.RowCount(), 1);
  EXPECT_EQ(levels.Value(0, 0).toString(), "Standard-Provisionsstufe");
  EXPECT_TRUE(levels.IsEditable(0, 1));
  // The default level goes into the person's settings, made when missing; 0 is written as 0.
  levels.SetValue(0, 1, QStringLiteral("3"));
  EXPECT_EQ(Query(QStringLiteral("nwm_addressfields"), QStringLiteral("level"), QStringLiteral("addressid"), Person), "3");
  // Writing "0" must store 0 rather than clear the field; a cleared field would read "-".
  levels.SetValue(0, 1, QStringLiteral("0"));
  EXPECT_EQ(Query(QStringLiteral("nwm_addressfields"), QStringLiteral("level"), QStringLiteral("addressid"), Person), "0");

  // The calculation parameters take the career levels' right.
  Grant({109});
  // Called again so the form reads the right just granted.
  form.InitializeUIState();
  TPersonCalcParameters& params = form.PersonCalcParameters();
  int row = -1;
  for (int i = 0; i < params.RowCount(); ++i)
    if (params.Value(i, 0).toString() == u"Satz") row = i;
  ASSERT_GE(row, 0);
  EXPECT_EQ(params.Value(row, 1).toDouble(), 2.5);
  // Under German settings "4,5" is read as 4.5, which the database returns as "4.5".
  params.SetValue(row, 1, QStringLiteral("4,5"));
  EXPECT_EQ(Query(QStringLiteral("nwm_vpcalcparameters"), QStringLiteral("paramvalue"), QStringLiteral("ownerid"), Person), "4.5");
  EXPECT_EQ(params.Value(row, 1).toDouble(), 4.5);
  // Typed as the user writes numbers; text that is none is refused naming the parameter, not stored as 0.
  params.SetValue(row, 1, QStringLiteral("1.000,50"));
  EXPECT_EQ(Query(QStringLiteral("nwm_vpcalcparameters"), QStringLiteral("paramvalue"), QStringLiteral("ownerid"), Person), "1000.5");
  // "1.5" is refused too under German settings. After both refusals the stored 1000.5 is
  // unchanged.
  for (const char* text : {"viel", "1.5"})
    try {
      params.SetValue(row, 1, QLatin1String(text));
      ADD_FAILURE() << text << " was taken";
    } catch (const EQVUserMessageException& e) {
      EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Satz: \"%1\" is not a number").arg(QLatin1String(text)))) << e.Message().toStdString();
    }
  EXPECT_EQ(Query(QStringLiteral("nwm_vpcalcparameters"), QStringLiteral("paramvalue"), QStringLiteral("ownerid"), Person), "1000.5");
  // A level of "2,5" is refused, and the stored 0 stays.
  EXPECT_THROW(levels.SetValue(0, 1, QStringLiteral("2,5")), EQVUserMessageException);
  EXPECT_EQ(Query(QStringLiteral("nwm_addressfields"), QStringLiteral("level"), QStringLiteral("addressid"), Person), "0");
  params.SetValue(row, 1, QString());  // empty: the default again
  // The result is "" rather than "-", so clearing removes the person's parameter row, and the
  // shown value falls back to the type's default of 2.5.
  EXPECT_EQ(Query(QStringLiteral("nwm_vpcalcparameters"), QStringLiteral("paramvalue"), QStringLiteral("ownerid"), Person), "");
  EXPECT_EQ(params.Value(row, 1).toDouble(), 2.5);
  (void)rate;
}

TEST_F(PersonsFormTest, WithoutRightsLevelsAreNotWrittenAndTabsStayHidden) {
  // No rights are granted here, so every rights-bound tab is expected hidden and the level
  // read-only.
  TfrmPluginPersons form;
  form.InitializeUIState();
  form.AfterShow(true);
  form.ShowSellingPartner(Person);
  EXPECT_FALSE(form.AccountsVisible());
  EXPECT_FALSE(form.PayOutsVisible());
  EXPECT_FALSE(form.DownlineVisible());
  EXPECT_FALSE(form.ProductsVisible());
  EXPECT_FALSE(form.DealersVisible());
  EXPECT_FALSE(form.CompanyVisible());
  EXPECT_FALSE(form.CarreerPlanSettings().IsEditable(0, 1));
  EXPECT_THROW(form.CarreerPlanSettings().SetValue(0, 1, 2), EQVUserMessageException);
  // "" means the refused write created no person settings row.
  EXPECT_EQ(Query(QStringLiteral("nwm_addressfields"), QStringLiteral("level"), QStringLiteral("addressid"), Person), "");
}

}  // namespace
