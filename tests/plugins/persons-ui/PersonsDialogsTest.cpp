// The persons dialogs over their callers' record sets: the manual payout (booking and payout row in one
// transaction, its refusals), the payout date, the multi-detail links and the quit-contract dialog's
// cancellations and date steps.
#include "plugins/src/persons-ui/_frmCVBCustomMultiDetailRecordEditor.h"
#include "plugins/src/persons-ui/_frmCVBPayOutRecordDialog.h"
#include "plugins/src/persons-ui/_frmPluginNWMQuitContract.h"
#include "plugins/src/persons-ui/_frmPluginPersonAddManualPayOutDialog.h"
#include "plugins/src/persons-ui/_frmPluginPersons.h"

#include "plugins/persons/NWMCalculationsFixture.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QRegularExpression>

namespace {

// The clock is fixed at 15 March 2026, 10:30. Each test gets one person, a profit account
// (function 0), a storno account (function 1), one pay record type, and that person's payout
// record set.
class PersonsDialogsTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    // A fixed clock makes "today" and "now" exact values the expectations can compare against.
    HostClock::setFixed(EncodeDateTime(2026, 3, 15, 10, 30, 0, 0));
    Person = Insert(QStringLiteral("adresses"), {{QStringLiteral("name"), QStringLiteral("Berater")}});
    Profit = Insert(QStringLiteral("nwm_accounttypes"), {{QStringLiteral("descr"), QStringLiteral("Provision")}, {QStringLiteral("accountfunction"), 0}});
    Insert(QStringLiteral("nwm_accounttypes"), {{QStringLiteral("descr"), QStringLiteral("Storno")}, {QStringLiteral("accountfunction"), 1}});
    PayType = Insert(QStringLiteral("nwm_payrecordtype"), {{QStringLiteral("descr"), QStringLiteral("Auszahlung")}});
    Payouts = std::make_unique<TQVCustomRecordSet>(db(), QStringLiteral("nwm_payoutrecords"));
    // The dialog takes its person from this set; the first test expects PayOutAddressID to equal
    // Person.
    Payouts->AddSchemaVariable(QStringLiteral("addressid"), Person);
    Payouts->SetFilter(QStringLiteral("addressid"), Person);
    Payouts->Open();
  }
  void TearDown() override {
    Payouts.reset();
    NWMCalculationsFixture::TearDown();
  }
  // "amount account payrecordtype" per account row of the person, and "amount -> account row" per payout.
  QStringList Bookings() {
    // All account rows of the person come first, in query order, then every payout row; the
    // payouts are not filtered by person. The profit type prints as "profit", a missing payout
    // date as "-", for example "#7 -250 profit Auszahlung 2026-03-15T00:00:00".
    TClientSQL sql(db(), QStringLiteral("nwm_accountrecords"), csaSelect);
    for (const char* field : {"id", "amount", "accounttypeid", "descr", "valdate"}) sql.AddField(QLatin1String(field));
    // The account table's person field is spelled adressid.
    sql.Filters().AddFilter(QStringLiteral("adressid"), Person);
    sql.Execute();
    QStringList lines;
    for (const QVariantList& row : sql.Rows())
      lines << QStringLiteral("#%1 %2 %3 %4 %5")
                   .arg(row[0].toLongLong())
                   .arg(row[1].toDouble())
                   .arg(row[2].toLongLong() == Profit ? QStringLiteral("profit") : row[2].toString(), row[3].toString(),
                        DateTimeToQDateTime(VarToDateTimeDef(row[4])).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    TClientSQL payouts(db(), QStringLiteral("nwm_payoutrecords"), csaSelect);
    for (const char* field : {"amount", "accountrecordid", "payedoutdate"}) payouts.AddField(QLatin1String(field));
    payouts.Execute();
    for (const QVariantList& row : payouts.Rows())
      lines << QStringLiteral("payout %1 -> #%2 %3")
                   .arg(row[0].toDouble())
                   .arg(row[1].toLongLong())
                   .arg(row[2].isNull() ? QStringLiteral("-") : DateTimeToQDateTime(VarToDateTimeDef(row[2])).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")));
    return lines;
  }

  // These stay -1 until SetUp inserts the rows.
  qint64 Person = -1, Profit = -1, PayType = -1;
  std::unique_ptr<TQVCustomRecordSet> Payouts;
};

TEST_F(PersonsDialogsTest, AManualPayoutBooksTheAmountOutAndRecordsThePayout) {
  TfrmPluginPersonAddManualPayOutDialog dialog;
  // The payout set must be given before InitializeUIState, which reads the defaults from it.
  dialog.SetPayOutRecordSet(Payouts.get());
  dialog.InitializeUIState();
  EXPECT_EQ(dialog.PayOutAddressID(), Person);
  // The defaults: the profit account, today's date without a time, and the description Auszahlung.
  EXPECT_EQ(dialog.AccountTypeID.toLongLong(), Profit);
  EXPECT_EQ(dialog.ValDate, EncodeDate(2026, 3, 15));
  EXPECT_EQ(dialog.Descr, "Auszahlung");
  dialog.PayRecordTypeID = PayType;
  dialog.Amount = 250.0;
  // Saving books the amount out as a negative account row and records a payout that points to it.
  // The dialog then closes with result 1.
  dialog.SavePayOut();
  EXPECT_EQ(dialog.ModalResult(), 1);
  const QStringList bookings = Bookings();
  ASSERT_EQ(bookings.size(), 2) << bookings.join(u'\n').toStdString();
  // The account row's id is not fixed, so it is taken from the first line and reused in both
  // expectations.
  const QString accountRow = bookings[0].section(u' ', 0, 0);
  EXPECT_EQ(bookings[0], accountRow + " -250 profit Auszahlung 2026-03-15T00:00:00");
  // A new payout has no paid-out date yet, so it prints as "-".
  EXPECT_EQ(bookings[1], "payout 250 -> " + accountRow + " -");
  EXPECT_EQ(Payouts->RecordCount(), 1);

  // An emptied value date books with the time of saving.
  TfrmPluginPersonAddManualPayOutDialog again;
  again.SetPayOutRecordSet(Payouts.get());
  again.InitializeUIState();
  // MinDateTime stands for an empty date. The booking then takes the fixed clock's 10:30.
  again.ValDate = MinDateTime;
  again.PayRecordTypeID = PayType;
  again.Amount = 10.0;
  again.SavePayOut();
  // Bookings()[1] is the second account row, because account rows are listed before payouts.
  EXPECT_TRUE(Bookings()[1].endsWith(QStringLiteral("2026-03-15T10:30:00"))) << Bookings()[1].toStdString();
}

TEST_F(PersonsDialogsTest, AManualPayoutIsRefusedWithoutItsValuesAndBooksNothing) {
  struct TCase {
    QVariant PayRecordType;
    QVariant Amount;
    bool Account;
    const char* Key;
  };
  // These five cases cover a missing pay type; a missing, zero or negative amount; and a cleared
  // account. In each case every other value is valid, so only the named check can fail.
  const TCase cases[] = {
      {QVariant(), 100.0, true, "IDS_NOPTID"},
      {PayType, QVariant(), true, "IDS_NOAMOUNT"},
      {PayType, 0.0, true, "IDS_NOAMOUNT"},
      {PayType, -5.0, true, "IDS_NOAMOUNT"},
      {PayType, 100.0, false, "IDS_NOACTP"},
  };
  for (const char* language : {"de", "en"})
    for (const TCase& c : cases) {
      TfrmPluginPersonAddManualPayOutDialog dialog;
      dialog.SetLanguage(QLatin1String(language));
      dialog.SetPayOutRecordSet(Payouts.get());
      dialog.InitializeUIState();
      // Clears the account that InitializeUIState preselected.
      if (!c.Account) dialog.AccountTypeID = QVariant();
      dialog.PayRecordTypeID = c.PayRecordType;
      dialog.Amount = c.Amount;
      try {
        dialog.SavePayOut();
        ADD_FAILURE() << c.Key << " not raised";
      } catch (const EQVUserMessageException& e) {
        // The message must equal the dialog's own text for the key in the current language.
        EXPECT_EQ(e.Message(), dialog.Text(QLatin1String(c.Key))) << c.Key;
      }
      // A refusal leaves ModalResult at 0, so the dialog stays open.
      EXPECT_EQ(dialog.ModalResult(), 0);
    }
  // None of the ten refused attempts, across both languages, may have booked anything.
  EXPECT_EQ(Bookings(), QStringList());
  TfrmPluginPersonAddManualPayOutDialog english;
  english.SetLanguage(QStringLiteral("en"));
  EXPECT_EQ(english.Text(QStringLiteral("IDS_NOAMOUNT")), "A valid amount is required!");
}

TEST_F(PersonsDialogsTest, WithoutAProfitAccountTheDebitAccountStartsEmpty) {
  TClientSQL sql(db(), QStringLiteral("nwm_accounttypes"), csaUpdate);
  // Function 2 leaves no account with function 0. RefreshCalcLookups makes the dialog see the
  // change.
  sql.AddField(QStringLiteral("accountfunction"), 2);
  sql.Filters().AddFilter(QStringLiteral("id"), Profit);
  sql.Execute();
  FDm->RefreshCalcLookups();
  TfrmPluginPersonAddManualPayOutDialog dialog;
  dialog.SetPayOutRecordSet(Payouts.get());
  dialog.InitializeUIState();
  EXPECT_TRUE(dialog.AccountTypeID.isNull());
}

// A payout row the record set refuses leaves no booking behind.
TEST_F(PersonsDialogsTest, ARefusedPayoutRowTakesItsBookingBack) {
  TfrmPluginPersonAddManualPayOutDialog dialog;
  dialog.SetPayOutRecordSet(Payouts.get());
  dialog.InitializeUIState();
  dialog.PayRecordTypeID = PayType;
  dialog.Amount = 75.0;
  // With the payout set read-only, storing the payout row fails after the booking is made. The
  // booking is then expected to be taken back.
  Payouts->SetReadOnly(true);
  EXPECT_THROW(dialog.SavePayOut(), Exception);
  Payouts->SetReadOnly(false);
  EXPECT_EQ(Bookings(), QStringList());
  EXPECT_EQ(dialog.ModalResult(), 0);
}

TEST_F(PersonsDialogsTest, ThePayoutDateGoesToTheFocusedAndSelectedRows) {
  // Creates three payouts of 10, 20 and 30 for the person.
  for (double amount : {10.0, 20.0, 30.0}) {
    TfrmPluginPersonAddManualPayOutDialog dialog;
    dialog.SetPayOutRecordSet(Payouts.get());
    dialog.InitializeUIState();
    dialog.PayRecordTypeID = PayType;
    dialog.Amount = amount;
    dialog.SavePayOut();
  }
  Payouts->Refresh();
  ASSERT_EQ(Payouts->RecordCount(), 3);
  TfrmCVBPayOutRecordDialog dialog;
  dialog.SetPayOutRecords(Payouts.get());
  // Row 0 is focused, row 2 is selected and row 1 is neither, so exactly two payouts should get
  // the date.
  Payouts->SetRecNo(0);
  Payouts->SetSelectedRecNos({2});
  dialog.AfterShow();
  // The dialog starts with the focused row's date, which is still empty.
  EXPECT_EQ(dialog.Date, MinDateTime) << "no transfer date yet";
  // SetToday writes the fixed clock's now, 10:30, and closes the dialog with result 1.
  dialog.SetToday();
  EXPECT_EQ(dialog.ModalResult(), 1);
  QStringList lines = Bookings().filter(QStringLiteral("payout"));
  EXPECT_EQ(lines.filter(QStringLiteral("2026-03-15T10:30:00")).size(), 2) << lines.join(u'\n').toStdString();
  // Showing the dialog again reads back the date now stored on the focused row.
  dialog.AfterShow();
  EXPECT_EQ(dialog.Date, EncodeDateTime(2026, 3, 15, 10, 30, 0, 0));
  // An empty date clears it again.
  dialog.Date = MinDateTime;
  dialog.PostEdit();
  lines = Bookings().filter(QStringLiteral("payout"));
  EXPECT_EQ(lines.filter(QStringLiteral(" -")).size(), 3) << lines.join(u'\n').toStdString();
}

TEST_F(PersonsDialogsTest, TheMultiDetailEditorLinksAndUnlinksForEverySelectedRow) {
  // The color 0xFF0000 is expected to come out as Qt::red. Blau has no color, which gives an
  // invalid QColor.
  const qint64 red = Insert(QStringLiteral("nwm_contracttypedproducttypes"), {{QStringLiteral("descr"), QStringLiteral("Rot")}, {QStringLiteral("itemcolor"), 0xFF0000}});
  const qint64 blue = Insert(QStringLiteral("nwm_contracttypedproducttypes"), {{QStringLiteral("descr"), QStringLiteral("Blau")}});
  const qint64 green = Insert(QStringLiteral("nwm_contracttypedproducttypes"), {{QStringLiteral("descr"), QStringLiteral("Grün")}});
  QList<qint64> contracts;
  for (const char* number : {"V1", "V2", "V3"}) contracts << Insert(QStringLiteral("nwm_products"), {{QStringLiteral("pnumber"), QLatin1String(number)}});
  // V1 is already linked to Blau before the editor runs.
  Insert(QStringLiteral("nwm_contracttypedproducts"), {{QStringLiteral("contractid"), contracts[0]}, {QStringLiteral("contracttypedproductid"), blue}});
  TQVCustomRecordSet master(db(), QStringLiteral("nwm_products"));
  master.Open();
  master.SetRecNo(0);
  // V1 is focused, and V1 and V2 are selected; V3 must stay untouched.
  master.SetSelectedRecNos({0, 1});

  TfrmCVBCustomMultiDetailRecordEditor editor;
  // Items come from the type schema. Links are rows of nwm_contracttypedproducts that join
  // contractid to contracttypedproductid, and each item's color is read from itemcolor.
  editor.LookupSchemaName = QStringLiteral("nwm_contracttypedproducttypes");
  editor.RecordSet = &master;
  editor.LookupLinkSchema = QStringLiteral("nwm_contracttypedproducts");
  editor.LookupDataLinkFieldName = QStringLiteral("contractid");
  editor.LookupLinkFieldName = QStringLiteral("contracttypedproductid");
  editor.LookupItemColorFieldName = QStringLiteral("itemcolor");
  editor.InitializeUIState();
  const auto items = editor.LookupItems();
  ASSERT_EQ(items.size(), 3);
  EXPECT_EQ(items[0].Color, QColor(Qt::red));
  EXPECT_FALSE(items[1].Color.isValid());
  // Blue linked already, green chosen under both, red only added; nothing linked to remove is passed over.
  editor.AddIDs.Add(red);
  editor.AddIDs.Add(blue);
  editor.AddIDs.Add(green);
  editor.DeleteIDs.Add(green);
  // PostEdit applies the changes to each selected contract. V1's existing Blau link must not be
  // doubled.
  editor.PostEdit();
  EXPECT_EQ(editor.ModalResult(), 1);
  TClientSQL links(db(), QStringLiteral("nwm_contracttypedproducts"), csaSelect);
  links.AddField(QStringLiteral("contractid"));
  links.AddField(QStringLiteral("contracttypedproductid"));
  links.Execute();
  QStringList rows;
  const QHash<qint64, QString> names{{red, "Rot"}, {blue, "Blau"}, {green, "Grün"}};
  for (const QVariantList& row : links.Rows())
    rows << QStringLiteral("V%1 %2").arg(contracts.indexOf(row[0].toLongLong()) + 1).arg(names.value(row[1].toLongLong()));
  rows.sort();
  // No Grün link and nothing for V3 may appear.
  EXPECT_EQ(rows, (QStringList{"V1 Blau", "V1 Rot", "V2 Blau", "V2 Rot"}));
}

// The sales partners form deletes a hand-made payout and refuses one a calculation pass made, naming the pass.
TEST_F(PersonsDialogsTest, APayoutOfACalculationPassIsNotDeleted) {
  // A calculation pass up to 30 April 2024; the refusal message must name this day.
  const qint64 pass = Insert(QStringLiteral("nwm_calcpasses"), {{QStringLiteral("calcmodule"), QStringLiteral("Lauf")},
                                                               {QStringLiteral("calctodate"), EncodeDate(2024, 4, 30)}});
  // The 10 payout belongs to the pass, and the 20 payout is hand-made.
  Insert(QStringLiteral("nwm_payoutrecords"), {{QStringLiteral("addressid"), Person}, {QStringLiteral("amount"), 10.0}, {QStringLiteral("calcpassid"), pass}});
  Insert(QStringLiteral("nwm_payoutrecords"), {{QStringLiteral("addressid"), Person}, {QStringLiteral("amount"), 20.0}});
  TfrmPluginPersons form;
  TQVRecordSet& payouts = form.PayOutRecords();
  payouts.SetFilter(QStringLiteral("addressid"), Person);
  // Ordering by amount puts the pass's payout at row 0.
  payouts.AddOrder(QStringLiteral("amount"));
  payouts.Open();
  ASSERT_EQ(payouts.RecordCount(), 2);
  payouts.SetRecNo(0);
  try {
    payouts.Delete();
    ADD_FAILURE() << "a settled payout was deleted";
  } catch (const EQVUserMessageException& e) {
    EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Diese Buchung wurde durch eine Abrechung erstellt"))) << e.Message().toStdString();
    // The run by its day, in the host's date format.
    EXPECT_TRUE(e.Message().contains(QRegularExpression(QStringLiteral("wenn die Abrechung vom 30[./]04[./]2024 gelöscht wird\\.$"))))
        << e.Message().toStdString();
  }
  // Row 1 is the hand-made payout, which may be deleted.
  payouts.SetRecNo(1);
  payouts.Delete();
  TClientSQL rows(db(), QStringLiteral("nwm_payoutrecords"), csaSelect);
  rows.AddField(QStringLiteral("amount"));
  rows.Execute();
  ASSERT_EQ(rows.Rows().size(), 1);
  // Only the payout of the pass remains.
  EXPECT_EQ(rows.Rows()[0][0].toDouble(), 10.0);
}

// Adds a contract record set and a quit state to the payout fixture. The dialog itself is built
// anew by Contract for each contract.
class QuitContractTest : public PersonsDialogsTest {
protected:
  void SetUp() override {
    PersonsDialogsTest::SetUp();
    Contracts = std::make_unique<TQVCustomRecordSet>(db(), QStringLiteral("nwm_products"));
    // The state a quit contract is expected to get. It is replaced in
    // WithoutAQuitStateTheContractIsNotQuit and restored afterwards.
    QuitState = Insert(QStringLiteral("nwm_contractstates"), {{QStringLiteral("descr"), QStringLiteral("gekündigt")}});
  }
  void TearDown() override {
    Contracts.reset();
    PersonsDialogsTest::TearDown();
  }
  // A contract with those values, focused in the caller's set.
  void Contract(const QVariantMap& AValues) {
    QVariantMap values = AValues;
    // Numbers run Q-1, Q-2 and so on, so each call stores a distinct contract.
    values.insert(QStringLiteral("pnumber"), QStringLiteral("Q-%1").arg(++FCount));
    const qint64 id = Insert(QStringLiteral("nwm_products"), values);
    Contracts->Close();
    // The set is reopened on this contract alone, so it is the focused row.
    Contracts->SetFilter(QStringLiteral("id"), id);
    Contracts->Open();
    // A fresh dialog gets the current QuitState. Changing QuitState therefore takes effect with
    // the next call to Contract.
    Dialog = std::make_unique<TfrmPluginNWMQuitContract>();
    Dialog->SetQuitStateID(QuitState);
    Dialog->SetContractRecordSet(Contracts.get());
  }
  // Reads one field of the focused contract straight from the table. Null prints as "-", and
  // fields ending in "date" print as date-times.
  QString Stored(const char* AField) {
    TClientSQL sql(db(), QStringLiteral("nwm_products"), csaSelect);
    sql.AddField(QLatin1String(AField));
    sql.Filters().AddFilter(QStringLiteral("id"), Contracts->Value(QStringLiteral("id")));
    sql.Execute();
    const QVariant value = sql.Rows().value(0).value(0);
    if (value.isNull()) return QStringLiteral("-");
    return QString(AField).endsWith(u"date") ? DateTimeToQDateTime(VarToDateTimeDef(value)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : value.toString();
  }

  std::unique_ptr<TQVCustomRecordSet> Contracts;
  std::unique_ptr<TfrmPluginNWMQuitContract> Dialog;
  qint64 QuitState = -1;
  int FCount = 0;
};

TEST_F(QuitContractTest, MainRenewalDatesFallOnTheMonthsLastDayAndMoveOnWhenReached) {
  struct TCase {
    int Month, Day;
    TDateTime Today;
    TDateTime Expected;
  };
  TfrmPluginNWMQuitContract dialog;
  // Day 0 stands for the month's last day in these cases. On or after that day, the date moves on
  // by a year. April 31 becomes April 30, and 29 February 2029 becomes 28 February.
  const TCase cases[] = {
      {3, 0, EncodeDate(2026, 3, 30), EncodeDate(2026, 3, 31)},  // before that day
      {3, 0, EncodeDate(2026, 3, 31), EncodeDate(2027, 3, 31)},  // on it
      {3, 0, EncodeDate(2026, 4, 1), EncodeDate(2027, 3, 31)},   // after it
      {4, 31, EncodeDate(2026, 1, 1), EncodeDate(2026, 4, 30)},  // day 31 in April
      {2, 29, EncodeDate(2028, 3, 1), EncodeDate(2029, 2, 28)},  // 29 February + 1 year
      {1, 15, EncodeDate(2026, 1, 14), EncodeDate(2026, 1, 15)},
  };
  for (const TCase& c : cases)
    EXPECT_EQ(dialog.NextMainSettlementDate(c.Month, c.Day, c.Today), c.Expected) << c.Month << "/" << c.Day;
  // Months outside 1 to 12 are refused.
  for (int month : {0, 13}) EXPECT_THROW(dialog.NextMainSettlementDate(month, 1, EncodeDate(2026, 1, 1)), EQVUserMessageException);
  // Steps clamp to the target month's length, so 31 January plus a month is 28 February 2026.
  EXPECT_EQ(TfrmPluginNWMQuitContract::Extended(EncodeDate(2026, 1, 31), TfrmPluginNWMQuitContract::esMonth), EncodeDate(2026, 2, 28));
  EXPECT_EQ(TfrmPluginNWMQuitContract::Extended(EncodeDate(2028, 2, 29), TfrmPluginNWMQuitContract::esYear), EncodeDate(2029, 2, 28));
}

TEST_F(QuitContractTest, EachButtonPostsTheContractBeforeEndingWithOK) {
  using TStep = TfrmPluginNWMQuitContract;
  struct TCase {
    const char* Name;
    QVariantMap Values;
    std::function<void(TfrmPluginNWMQuitContract&)> Press;
    const char* Field;
    const char* Expected;
  };
  const QVariantMap withStop{{QStringLiteral("stopdate"), EncodeDate(2026, 1, 31)}};
  const QVariantMap withMain{{QStringLiteral("stopdate"), EncodeDate(2026, 1, 31)}, {QStringLiteral("mainsettlementmonth"), 3},
                             {QStringLiteral("mainsettlementday"), 0}};
  // Main renewal expects 30 March, one day before the 31 March that NextMainSettlementDate gives
  // for month 3, day 0 on 15 March. Extending without a renewal adds a year, and shorter steps
  // clamp as Extended does.
  const TCase cases[] = {
      {"quit at expiry", withStop, [](TStep& d) { d.QuitAtExpiry(); }, "quitdate", "2026-01-31T00:00:00"},
      {"quit at expiry state", withStop, [](TStep& d) { d.QuitAtExpiry(); }, "contractstateid", "QUIT"},
      {"quit today", {}, [](TStep& d) { d.QuitToday(); }, "quitdate", "2026-03-15T10:30:00"},
      {"main renewal", withMain, [](TStep& d) { d.ExtendToMainSettlement(); }, "stopdate", "2026-03-30T00:00:00"},
      {"extend with renewal", withMain, [](TStep& d) { d.Extend(); }, "stopdate", "2026-03-30T00:00:00"},
      {"extend without renewal", withStop, [](TStep& d) { d.Extend(); }, "stopdate", "2027-01-31T00:00:00"},
      {"half year", withStop, [](TStep& d) { d.ExtendBy(TStep::esHalfYear); }, "stopdate", "2026-07-31T00:00:00"},
      {"quarter", withStop, [](TStep& d) { d.ExtendBy(TStep::esQuarter); }, "stopdate", "2026-04-30T00:00:00"},
      {"month", withStop, [](TStep& d) { d.ExtendBy(TStep::esMonth); }, "stopdate", "2026-02-28T00:00:00"},
      {"week", withStop, [](TStep& d) { d.ExtendBy(TStep::esWeek); }, "stopdate", "2026-02-07T00:00:00"},
  };
  for (const TCase& c : cases) {
    Contract(c.Values);
    c.Press(*Dialog);
    EXPECT_EQ(Dialog->ModalResult(), 1) << c.Name;
    // Browse state means the change was posted, not left in edit.
    EXPECT_EQ(Contracts->State(), rsBrowse) << c.Name;
    // The quit state's id is known only at run time, so the expected value "QUIT" is replaced by
    // it.
    const QString expected = QLatin1String(c.Expected) == u"QUIT" ? QString::number(QuitState) : QLatin1String(c.Expected);
    EXPECT_EQ(Stored(c.Field), expected) << c.Name;
  }
}

// Without a configured quit state (none, or one deleted since) a contract is not quit: it would be left
// without any state.
TEST_F(QuitContractTest, WithoutAQuitStateTheContractIsNotQuit) {
  const qint64 configured = QuitState;
  // The values tried are -1, 0, and an id 1000 above the configured state, which matches no state
  // row in this test.
  for (const qint64 state : {qint64(-1), qint64(0), configured + 1000}) {
    for (const auto& press : {std::function<void(TfrmPluginNWMQuitContract&)>([](auto& d) { d.QuitAtExpiry(); }),
                              std::function<void(TfrmPluginNWMQuitContract&)>([](auto& d) { d.QuitToday(); })}) {
      // Set before Contract, which passes it to the new dialog.
      QuitState = state;
      Contract({{QStringLiteral("stopdate"), EncodeDate(2026, 1, 31)}});
      const QString stateBefore = Stored("contractstateid");
      try {
        press(*Dialog);
        ADD_FAILURE() << state << ": quit";
      } catch (const EQVUserMessageException& e) {
        EXPECT_EQ(e.Message(), Dialog->Text(QStringLiteral("IDS_NOQUITSTATE"))) << state;
        // The message must name the dialog's "Gekündigt:" label in quotes.
        EXPECT_TRUE(e.Message().contains(QStringLiteral("\"Gekündigt:\""))) << e.Message().toStdString();
      }
      EXPECT_EQ(Dialog->ModalResult(), 0) << state;
      EXPECT_EQ(Stored("quitdate"), "-") << state;
      // Neither the quit date nor the state may change.
      EXPECT_EQ(Stored("contractstateid"), stateBefore) << state;
    }
  }
  // Restores the configured state for any use of the fixture after this loop.
  QuitState = configured;
}

TEST_F(QuitContractTest, WithoutAStopDateOrMainRenewalNothingChangesAndTheDialogStays) {
  struct TCase {
    const char* Name;
    std::function<void(TfrmPluginNWMQuitContract&)> Press;
    const char* Key;
  };
  // Each step that needs a stop date is refused with IDS_NOSTOPDTAE. The step to the main renewal
  // is refused with IDS_NOMAINSETT.
  const TCase cases[] = {
      {"quit at expiry", [](TfrmPluginNWMQuitContract& d) { d.QuitAtExpiry(); }, "IDS_NOSTOPDTAE"},
      {"one year", [](TfrmPluginNWMQuitContract& d) { d.ExtendBy(TfrmPluginNWMQuitContract::esYear); }, "IDS_NOSTOPDTAE"},
      {"extend", [](TfrmPluginNWMQuitContract& d) { d.Extend(); }, "IDS_NOSTOPDTAE"},
      {"main renewal", [](TfrmPluginNWMQuitContract& d) { d.ExtendToMainSettlement(); }, "IDS_NOMAINSETT"},
  };
  for (const char* language : {"de", "en"})
    for (const TCase& c : cases) {
      Contract({});
      // The language is set after Contract, because Contract builds a new dialog.
      Dialog->SetLanguage(QLatin1String(language));
      try {
        c.Press(*Dialog);
        ADD_FAILURE() << c.Name << " not refused";
      } catch (const EQVUserMessageException& e) {
        EXPECT_EQ(e.Message(), Dialog->Text(QLatin1String(c.Key))) << c.Name;
      }
      EXPECT_EQ(Dialog->ModalResult(), 0) << c.Name;
      // A refused step writes neither date.
      EXPECT_EQ(Stored("stopdate"), "-") << c.Name;
      EXPECT_EQ(Stored("quitdate"), "-") << c.Name;
    }
}

// A change the record set refuses is shown; the row is left as stored and the dialog stays.
TEST_F(QuitContractTest, ARefusedPostKeepsTheDialogOpen) {
  Contract({{QStringLiteral("stopdate"), EncodeDate(2026, 1, 31)}});
  // A read-only set makes posting the extension fail.
  Contracts->SetReadOnly(true);
  EXPECT_THROW(Dialog->ExtendBy(TfrmPluginNWMQuitContract::esYear), Exception);
  Contracts->SetReadOnly(false);
  EXPECT_EQ(Dialog->ModalResult(), 0);
  // The failed edit is no longer pending, the stored stop date is unchanged, and ModalResult stays
  // 0.
  EXPECT_EQ(Contracts->State(), rsBrowse);
  EXPECT_EQ(Stored("stopdate"), "2026-01-31T00:00:00");
}

}  // namespace
