// Premium invoices: matching to contracts by insurer, customer and normalised contract number; the
// number index against the calculator base's search; reference premiums; claims and invoices taking
// their ids from a contract chosen by hand; the forwarded state; a restricted user's matching.
#include "host/data/AccessScope.h"
#include "NWMCalculationsFixture.h"

#include "plugins/src/persons/_ContractInfos.h"
#include "plugins/src/shared/_ContractNumberIndex.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"
#include "plugins/src/shared/_CustomNWMCalculator.h"

#include "host/calc/INWMContractInvoices.h"
#include "host/framework/CVBDynamicACLFilter.h"
#include "host/framework/NWMPluginMode.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include "support/AccessFixture.h"
#include "support/SellerReads.h"

#include <random>

namespace {

TDateTime D(int AYear, int AMonth, int ADay) { return EncodeDate(AYear, AMonth, ADay); }
// Category id under which insurer names are stored in adr_categorynames. SetUp adds one name there
// that is linked to address 0.
const QString InvoiceCategory = QStringLiteral("{083A2813-14ED-4A5F-817B-53E481172313}");

// A progress window that records what it was told and cancels at a position when asked.
class TRecordingProgress : public IProgressService {
public:
  // Always hands out handle 7, the only handle IsShown accepts, and logs the caption as "open
  // caption".
  int Open(const QString& ACaption, qint64, qint64, bool) override {
    Log << QStringLiteral("open ") + ACaption;
    return 7;
  }
  bool IsShown(int AHandle) override { return AHandle == 7; }
  // Logs "position/max text" and returns false, which asks for cancellation, exactly when the
  // position equals CancelAt. With the default -1 no position matches, since the logged positions
  // start at 0.
  bool Update(int, qint64 APosition, qint64 AMax, const QString& AText) override {
    Log << QStringLiteral("%1/%2 %3").arg(APosition).arg(AMax).arg(AText);
    return APosition != CancelAt;
  }
  void Close(int) override { Log << QStringLiteral("close"); }
  QStringList Log;
  qint64 CancelAt = -1;
};

class ContractInvoicesTest : public NWMCalculationsFixture {
protected:
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    HostClock::setFixed(D(2025, 3, 10) + 0.5);
    Aurum = Insert("adresses", {{"companyname", "Aurum Insurance"}, {"iscompany", true}});
    Borealis = Insert("adresses", {{"companyname", "Borealis Life"}, {"iscompany", true}});
    // An insurer name linked to no address: the search answers success without an address.
    Insert("adr_categorynames", {{"categoryid", InvoiceCategory}, {"name", "Ghost Mutual"}, {"addressid", 0}});
    // The two Paulas share first name, surname and insurance number I-7 and differ only by city. A
    // name or I-7 alone therefore yields two customers, and the city narrows them to one.
    Paula1 = Insert("adresses", {{"firstname", "Paula"}, {"name", "Private"}, {"city", "Salzburg"}, {"insnumber", "I-7"}});
    Paula2 = Insert("adresses", {{"firstname", "Paula"}, {"name", "Private"}, {"city", "Graz"}, {"insnumber", "I-7"}});
    Max = Insert("adresses", {{"firstname", "Max"}, {"name", "Muster"}, {"snumber", "S-1"}});
    Home = Insert("nwm_producttypes", {{"descr", "Home"}});
    Car = Insert("nwm_producttypes", {{"descr", "Car"}});
    // C1 "ab123" and C2 "AB-123" normalise alike but belong to different customers and insurers,
    // so customer or society decides between them. C3 also carries proposal number P-77. C3 and C4
    // are both Paula2's Car contracts, and C4 starts later.
    C1 = Contract("ab123", "", Paula1, Aurum, Home, D(2024, 1, 1));
    C2 = Contract("AB-123", "", Max, Borealis, Home, D(2024, 1, 1));
    C3 = Contract("X-9", "P-77", Paula2, Aurum, Car, D(2023, 1, 1));
    C4 = Contract("Y1", "", Paula2, Aurum, Car, D(2024, 6, 1));
    C5 = Contract("", "", Max, Borealis, Car, D(2022, 1, 1));  // no number: found by no number
    C6 = Contract("Z-5", "", Max, Aurum, Car, D(2024, 1, 1));
  }
  // Inserts a contract. Keys in AMore are added, and a key already set here is replaced, because
  // QMap::insert of a map overwrites duplicates.
  qint64 Contract(const char* ANumber, const char* AProposal, qint64 ACustomer, qint64 ASociety, qint64 AType, TDateTime AStart,
                  const QVariantMap& AMore = {}) {
    QVariantMap values{{"pnumber", ANumber},   {"proposalnumber", AProposal}, {"customerid", ACustomer},
                       {"societyid", ASociety}, {"prtypeid", AType},          {"startdate", AStart}};
    values.insert(AMore);
    return Insert("nwm_products", values);
  }
  // Rows are ordered by id, so record order is insertion order, which the progress positions of
  // the cancel test rely on.
  std::unique_ptr<TQVRecordSet> Invoices() {
    auto rows = std::make_unique<TQVRecordSet>(db(), QStringLiteral("nwm_contractinvoices"));
    rows->AddOrder(QStringLiteral("id"));
    rows->Open();
    return rows;
  }
  // What is stored: contract, customer, society as numbers or "null".
  QString Stored(qint64 AInvoice) {
    TQVRecordSet row(db(), QStringLiteral("nwm_contractinvoices"));
    row.Filters().AddFilter(QStringLiteral("id"), AInvoice);
    row.Open();
    QStringList parts;
    for (const char* field : {"contractid", "guessedcustomerid", "guessedsocietyid"}) {
      const QVariant value = row.Value(0, QLatin1String(field));
      parts << (value.isNull() ? QStringLiteral("null") : QString::number(value.toLongLong()));
    }
    return parts.join(u' ');
  }
  // Builds the expected string for Stored, where the Null constant marks a column that must be
  // null.
  static QString Ids(qint64 AContract, qint64 ACustomer, qint64 ASociety) {
    const auto text = [](qint64 AId) { return AId == Null ? QStringLiteral("null") : QString::number(AId); };
    return text(AContract) + u' ' + text(ACustomer) + u' ' + text(ASociety);
  }
  static constexpr qint64 Null = -99;

  qint64 Aurum = -1, Borealis = -1, Paula1 = -1, Paula2 = -1, Max = -1, Home = -1, Car = -1;
  qint64 C1 = -1, C2 = -1, C3 = -1, C4 = -1, C5 = -1, C6 = -1;
};

TEST_F(ContractInvoicesTest, InvoicesAreMatchedByInsurerCustomerAndNumber) {
  // One invoice row per case. "-" and " / " have no letters or digits and count as no number. So
  // "-" with Home and Max takes Max's only Home contract C2, while " / " without customer data
  // links nothing. " S-1 " still finds Max by social number, and a given guessedcustomerid
  // confines "ab123" to Max's C2.
  struct TCase {
    const char* Name;
    QVariantMap Invoice;
    bool PrepareAll;
    QString Expected;  // contract, guessed customer, guessed society as stored
  };
  // Worked cases: "AB-12/3" normalises to C1's "ab123", and name plus city Salzburg picks Paula1,
  // so C1 is linked with Aurum. "x9" at Borealis finds no Borealis contract, so the society is
  // dropped and C3 at Aurum matches, while the guessed society stays Borealis. "p 77" matches C3's
  // proposal number. Without a number, Paula2 in Graz has Car contracts C3 (2023) and C4
  // (2024-06), and the later-starting C4 wins.
  const TCase cases[] = {
      {"booked in a pass: never examined", {{"calcpassid", 5}, {"contractno", "ab123"}, {"insurercompanyname", "Aurum Insurance"}},
       false, Ids(Null, Null, Null)},
      {"booked in a pass: never examined, also preparing all",
       {{"calcpassid", 5}, {"contractno", "ab123"}, {"insurercompanyname", "Aurum Insurance"}}, true, Ids(Null, Null, Null)},
      {"assigned: left alone", {{"contractid", C2}, {"insurercompanyname", "Aurum Insurance"}}, false, Ids(C2, Null, Null)},
      {"assigned, preparing all: the insurer is guessed, the contract kept",
       {{"contractid", C2}, {"contractno", "ab123"}, {"insurercompanyname", "Aurum Insurance"}}, true, Ids(C2, Null, Aurum)},
      {"normalised number of the same customer and society",
       {{"contractno", "AB-12/3"}, {"insurercompanyname", "Aurum Insurance"}, {"customername", "Paula"}, {"customersurname", "Private"},
        {"customercity", "Salzburg"}},
       false, Ids(C1, Paula1, Aurum)},
      {"the same number at another insurer: the society is required first",
       {{"contractno", "ab 123"}, {"insurercompanyname", "Borealis Life"}}, false, Ids(C2, Max, Borealis)},
      {"a known society without that number is dropped", {{"contractno", "x9"}, {"insurercompanyname", "Borealis Life"}}, false,
       Ids(C3, Paula2, Borealis)},
      {"neither customer data nor numbers: by number alone", {{"contractno", "y-1"}}, false, Ids(C4, Paula2, Aurum)},
      {"a proposal number", {{"contractno", "p 77"}}, false, Ids(C3, Paula2, Aurum)},
      {"two customers by name: neither guessed, both searched",
       {{"contractno", "Y1"}, {"customername", "Paula"}, {"customersurname", "Private"}}, false, Ids(C4, Paula2, Aurum)},
      {"no number: the customer's latest-starting contract of the product type",
       {{"guessedprtypeid", Car}, {"customername", "Paula"}, {"customersurname", "Private"}, {"customercity", "Graz"}}, false,
       Ids(C4, Paula2, Aurum)},
      {"a number without letters or digits is no number", {{"contractno", " / "}}, false, Ids(Null, Null, Null)},
      {"a number without letters or digits goes the way without number",
       {{"contractno", "-"}, {"guessedprtypeid", Home}, {"customername", "Max"}, {"customersurname", "Muster"}}, false,
       Ids(C2, Max, Borealis)},
      {"an insurer found without address guesses no society", {{"contractno", "nope"}, {"insurercompanyname", "Ghost Mutual"}}, false,
       Ids(Null, Null, Null)},
      {"one customer by numbers", {{"contractno", "z5"}, {"snumber", " S-1 "}}, false, Ids(C6, Max, Aurum)},
      {"several customers by numbers: all take part", {{"contractno", "X9"}, {"insnumber", "I-7"}}, false, Ids(C3, Paula2, Aurum)},
      {"a customer given: searched in his contracts only", {{"contractno", "ab123"}, {"guessedcustomerid", Max}}, false,
       Ids(C2, Max, Borealis)},
  };
  // Each case starts from an empty invoice table holding only its own row, so no earlier case's
  // invoice takes part in the match.
  for (const TCase& c : cases) {
    TClientSQL sql(db(), QStringLiteral("nwm_contractinvoices"), csaDelete);
    sql.Execute();
    const qint64 invoice = Insert("nwm_contractinvoices", c.Invoice);
    auto rows = Invoices();
    FDm->AutoAssignContractInvoices(rows.get(), false, c.PrepareAll);
    EXPECT_EQ(Stored(invoice), c.Expected) << c.Name;
  }
}

TEST_F(ContractInvoicesTest, ACancelOrARaiseAtRowThreeKeepsTwoRowsStored) {
  // The third invoice's contract has a pay mode of an unknown ship period: its premiums raise.
  const qint64 broken = Insert("nwm_paymentmods", {{"descr", "broken"}, {"shipperiodid", 9}});
  const qint64 bad = Contract("BAD-1", "", Max, Aurum, Car, D(2024, 1, 1), {{"paymentmodid", broken}});
  // Runs twice. The first run is cancelled through the progress window at position 2; the second
  // is aborted by the exception BAD-1 raises at the same position. Both must leave the first two
  // invoices linked and the last two untouched.
  for (const bool cancel : {true, false}) {
    TClientSQL sql(db(), QStringLiteral("nwm_contractinvoices"), csaDelete);
    sql.Execute();
    QList<qint64> invoices;
    // "ab123" links C1 and "z5" links C6. The third row is where the run stops, so "Z-5" after it
    // stays unassigned.
    for (const char* number : {"ab123", "z5", cancel ? "Y1" : "BAD-1", "Z-5"})
      invoices << Insert("nwm_contractinvoices", {{"contractno", number}});
    auto progress = std::make_unique<TRecordingProgress>();
    // A reference to the progress object is kept before it moves into FMain, so its log can be
    // read after the run.
    TRecordingProgress& shown = *progress;
    // Position 2 is the third row, so Update returns false while "2/4 Y1" is shown, and Y1 is not
    // stored.
    shown.CancelAt = cancel ? 2 : -1;
    FMain->SetProgress(std::move(progress));
    auto rows = Invoices();
    int changes = 0;
    // Any field-change event raised through the record set during the run would be counted here.
    rows->OnFieldChanged = [&](TQVCustomRecordSet*, int, int) { ++changes; };
    if (cancel)
      FDm->AutoAssignContractInvoices(rows.get(), true, false);
    else
      EXPECT_THROW(FDm->AutoAssignContractInvoices(rows.get(), true, false), Exception);
    // Events must be resumed on both the cancel path and the exception path.
    EXPECT_FALSE(rows->EventsSuspended()) << cancel;
    EXPECT_EQ(changes, 0) << "the link is written with events suspended";
    EXPECT_EQ(shown.Log.first(), QStringLiteral("open Automatic assignment"));
    // Close is logged last on both paths, including when the exception leaves the call.
    EXPECT_EQ(shown.Log.last(), QStringLiteral("close")) << cancel;
    EXPECT_EQ(shown.Log.mid(1, 3), (QStringList{"0/4 ab123", "1/4 z5", cancel ? "2/4 Y1" : "2/4 BAD-1"}));
    EXPECT_EQ(Stored(invoices[0]).section(u' ', 0, 0), QString::number(C1)) << cancel;
    EXPECT_EQ(Stored(invoices[1]).section(u' ', 0, 0), QString::number(C6)) << cancel;
    EXPECT_EQ(Stored(invoices[2]), Ids(Null, Null, Null)) << cancel;
    EXPECT_EQ(Stored(invoices[3]), Ids(Null, Null, Null)) << cancel;
    EXPECT_NE(bad, -1);
  }
}

// The index answers what the calculator base's search answers, for every invoice and each of the four
// search rules, over a generated list with shared numbers, proposal numbers equal to other contracts'
// numbers, contracts whose number and proposal number normalise alike and numbers that normalise to empty.
TEST(ContractNumberIndexTest, AnswersExactlyWhatTheSearchAnswers) {
  // Services that convert nothing and report nothing, since this comparison needs none of them.
  class TNoServices : public IContractInfoServices {
  public:
    bool ConvertCurrency(qint64, qint64, double&, double&, qint64) override { return false; }
    QString LastConversionError() override { return {}; }
    QString CurrencyText(qint64) override { return {}; }
    double MaxFull(qint64, TDateTime) override { return 0; }
    void WriteError(const QString&) override {}
  };
  IntfPtr<TContractInfos> list(NewInterfaced<TContractInfos>(std::make_shared<TNoServices>(), 1, -1, 0, 0));
  // A fixed seed makes each run generate the same list and invoices.
  std::mt19937 random(20261213);
  const auto pick = [&](int AMax) { return int(random() % unsigned(AMax)); };
  // Four spellings of a number from 0 to 39 that can normalise alike, plus "- / ", which has no
  // letters or digits.
  const QStringList spellings{QStringLiteral("%1"), QStringLiteral("a-%1"), QStringLiteral("A %1"), QStringLiteral("a/%1/"), QStringLiteral("- / ")};
  const auto number = [&] {
    const QString spelling = spellings[pick(spellings.size())];
    return spelling.contains(u'%') ? spelling.arg(pick(40)) : spelling;
  };
  for (int i = 1; i <= 400; ++i) {
    const QString own = number();
    TContractInfo* item = list->Add(i, 0, 0, 1, own, 1);
    // Proposal numbers by kind: 0 gives none; 1 gives the own number lower-cased with a trailing
    // space, which normalises like the number; 2 and 3 give a fresh random number that may equal
    // another contract's number.
    const int kind = pick(4);
    item->FProposalNumber = kind == 0 ? QString() : kind == 1 ? own.toLower() + QStringLiteral(" ") : number();
    // Twelve customers and four societies over 400 contracts keep shared numbers frequent within
    // the same customer or society.
    item->FCustomerDBID = 1 + pick(12);
    item->FSocietyID = 1 + pick(4);
  }
  const TContractNumberIndex index(list.get());
  int hits = 0;
  for (int n = 0; n < 300; ++n) {
    // Every seventh invoice number gets a trailing space.
    const QString invoice = number() + (n % 7 == 0 ? QStringLiteral(" ") : QString());
    TSortedIntegerList customers;
    // Zero to two customers, possibly repeated. The customer passed alone is the list's first
    // entry, or -1 when the list is empty.
    for (int c = pick(3); c > 0; --c)
      customers.Add(1 + pick(12));
    const qint64 customer = customers.Count() > 0 ? customers[0] : -1;
    // The society ranges from 0 to 4, and every fifth invoice is shifted down by one, so both 0
    // and -1 occur.
    const qint64 society = pick(5) - (n % 5 == 0 ? 1 : 0);
    const struct {
      bool IgnoreSociety;
      bool IgnoreCustomer;
    } rules[] = {{society < 1, false}, {true, false}, {society < 1, true}, {true, true}};
    for (const auto& rule : rules) {
      const IntfPtr<IContracInfoItem> expected = TCustomNWMCalculator::SearchContractItem(
          invoice, &customers, customer, society, list.get(), rule.IgnoreSociety, rule.IgnoreCustomer);
      const IntfPtr<IContracInfoItem> found = index.Search(invoice, &customers, customer, society, rule.IgnoreSociety, rule.IgnoreCustomer);
      // Results are compared by DBID, with -1 for no hit, so both sides must find the same
      // contract and not just any contract.
      ASSERT_EQ(found ? found->Get_DBID() : -1, expected ? expected->Get_DBID() : -1)
          << invoice.toStdString() << " society " << society << " rule " << rule.IgnoreSociety << rule.IgnoreCustomer;
      hits += expected ? 1 : 0;
    }
  }
  // At least 200 hits out of 1200 searches keep the comparison from passing on empty answers
  // alone.
  EXPECT_GT(hits, 200) << "the generated list finds contracts";
}

// Reference premiums: the contract's premium of the invoiced period per invoice period, rounded as the
// base currency's amounts.
class ReferencePremiumTest : public ContractInvoicesTest {
protected:
  void SetUp() override {
    ContractInvoicesTest::SetUp();
    // Monthly has the yearly model but is paid monthly, so its premium is divided by 12. Yearly
    // has the same model and no payment mode, so it is divided by 1. Monthly's periods are 100
    // from 2025-01-01 with parts 60 and 40, then 1.5 from 2025-07-01.
    const qint64 yearlyModel = Insert("nwm_contractpaymodemodels", {{"descr", "yearly"}, {"shipperiodid", 5}});
    const qint64 monthlyPay = Insert("nwm_paymentmods", {{"descr", "monthly"}, {"shipperiodid", 1}});
    Monthly = Contract("M-1", "", Max, Aurum, Home, D(2025, 1, 1),
                       {{"contractpaymodemodelid", yearlyModel}, {"paymentmodid", monthlyPay}, {"stopdate", D(2026, 12, 31)}});
    Period(Monthly, D(2025, 1, 1), 100, {{"contractamount2", 60.0}, {"contractamount21", 40.0}});
    Period(Monthly, D(2025, 7, 1), 1.5, {});
    Yearly = Contract("J-1", "", Max, Aurum, Home, D(2025, 1, 1), {{"contractpaymodemodelid", yearlyModel}});
    Period(Yearly, D(2025, 1, 1), 1200, {});
  }
  // The mask always sets bits 0 and 2. Each part field sets the bit one above the number after the
  // 14-character "contractamount", so contractamount2 sets bit 3 and contractamount21 sets bit 22.
  void Period(qint64 AContract, TDateTime ADate, double AAmount, QVariantMap AParts) {
    qint64 mask = 1 | (qint64(1) << 2);
    for (auto it = AParts.cbegin(); it != AParts.cend(); ++it)
      mask |= qint64(1) << (it.key().mid(14).toInt() + 1);
    AParts.insert({{"contractid", AContract}, {"perioddate", ADate}, {"contractamount", AAmount}, {"usedamountfieldsmask", mask}});
    Insert("nwm_contractpaymodeperioddata", AParts);
  }
  // "reference part2 part21 difference" after the controlling data of the invoice row.
  QString Controlling(const QVariantMap& AInvoice, bool APrevPeriod = false) {
    const qint64 id = Insert("nwm_contractinvoices", AInvoice);
    auto rows = Invoices();
    EXPECT_TRUE(rows->Locate(QStringLiteral("id"), id));
    FDm->UpdateContractInvoiceControllingData(rows.get(), rows->RecNo(), APrevPeriod);
    const auto value = [&](const char* AField) {
      const QVariant v = rows->Value(QLatin1String(AField));
      return v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble());
    };
    return QStringList{value("oldcontractamount"), value("oldcontractamount2"), value("oldcontractamount21"), value("contractamountdiff")}
        .join(u' ');
  }
  qint64 Monthly = -1, Yearly = -1;
};

TEST_F(ReferencePremiumTest, ThePremiumOfTheInvoicedPeriodPerPayment) {
  const struct {
    const char* Name;
    qint64 Contract;
    TDateTime From;
    bool Prev;
    const char* Expected;
  } cases[] = {
      {"a yearly premium of 100 paid monthly: factor 12", Monthly, D(2025, 3, 1), false, "8.33 5 3.33 1.67"},
      {"before the first period: the first", Monthly, D(2024, 6, 1), false, "8.33 5 3.33 1.67"},
      {"the previous period", Monthly, D(2025, 8, 1), true, "8.33 5 3.33 1.67"},
      {"none before the first: zeros, the difference is the invoiced amount", Monthly, D(2025, 3, 1), true, "0 0 0 10"},
      {"a rounding tie: 1.5 / 12 rounds as the currency rounds", Monthly, D(2025, 8, 1), false, "0.12 0 0 9.88"},
      {"paid as the model pays: factor 1", Yearly, D(2025, 2, 1), false, "1200 0 0 -1190"},
      {"a contract that is gone: nothing written", 987654, D(2025, 3, 1), false, "null null null null"},
  };
  // Traced with an invoiced 10: 100 / 12 gives 8.33, the parts give 60 / 12 = 5 and 40 / 12 =
  // 3.33, and the difference is 10 - 8.33 = 1.67. From 2025-08-01 the current period is July's
  // 1.5, giving 0.125 stored as 0.12 and a difference of 9.88; its previous period is January's.
  // Before January the first period applies, but January's previous gives zeros and a difference
  // of 10. Yearly gives 1200 and a difference of -1190.
  for (const auto& c : cases)
    EXPECT_EQ(Controlling({{"contractid", c.Contract}, {"periodfrom", c.From}, {"contractamount", 10.0}}, c.Prev),
              QString::fromLatin1(c.Expected))
        << c.Name;
}

TEST_F(ReferencePremiumTest, AMatchedInvoiceGetsItsReferenceAndTheOperationIsReachableByScripts) {
  // "m1" normalises like Monthly's "M-1". The preset 77 is overwritten by the reference 8.33, and
  // the difference becomes 9 - 8.33 = 0.67.
  const qint64 invoice =
      Insert("nwm_contractinvoices", {{"contractno", "m1"}, {"periodfrom", D(2025, 3, 1)}, {"contractamount", 9.0}, {"oldcontractamount", 77.0}});
  auto rows = Invoices();
  FDm->AutoAssignContractInvoices(rows.get(), false, false);
  TQVRecordSet stored(db(), QStringLiteral("nwm_contractinvoices"));
  stored.Filters().AddFilter(QStringLiteral("id"), invoice);
  stored.Open();
  EXPECT_EQ(stored.AsInteger(QStringLiteral("contractid")), Monthly);
  EXPECT_DOUBLE_EQ(stored.AsFloat(QStringLiteral("oldcontractamount")), 8.33);
  EXPECT_DOUBLE_EQ(stored.AsFloat(QStringLiteral("contractamountdiff")), 0.67);
  // Through the call-back interface, as calculation items and scripts call it (the previous period).
  stored.Edit();
  stored.SetValue(QStringLiteral("periodfrom"), D(2025, 8, 1));
  // The previous period of August is January's, giving 8.33. The current period is July's 1.5 / 12
  // = 0.12, leaving a difference of 9 - 0.12 = 8.88.
  FDm->ExtFunc()->UpdateContractInvoiceControllingData(&stored, 0, true);
  EXPECT_DOUBLE_EQ(stored.AsFloat(QStringLiteral("oldcontractamount")), 8.33);
  FDm->ExtFunc()->UpdateContractInvoiceControllingData(&stored, 0, false);
  EXPECT_DOUBLE_EQ(stored.AsFloat(QStringLiteral("oldcontractamount")), 0.12);
  EXPECT_DOUBLE_EQ(stored.AsFloat(QStringLiteral("contractamountdiff")), 8.88);
}

TEST_F(ReferencePremiumTest, AContractSetByHandFillsGuessesThenPremiumsButNotWhileDefaultsLoad) {
  auto rows = Invoices();
  rows->Append();
  rows->SetValue(QStringLiteral("periodfrom"), D(2025, 3, 1));
  rows->SetValue(QStringLiteral("contractamount"), 10.0);
  // Inside LoadDefaultValues the fill call changes nothing, so a contract set while defaults load
  // leaves the guesses and the reference empty.
  rows->LoadDefaultValues([&] {
    rows->SetValue(QStringLiteral("contractid"), Monthly);
    FDm->FillContractInvoiceFromContract(rows.get(), rows->RecNo());
  });
  EXPECT_TRUE(rows->IsNull(QStringLiteral("guessedcustomerid"))) << "nothing while defaults load";
  EXPECT_TRUE(rows->IsNull(QStringLiteral("oldcontractamount")));
  // Called outside defaults, it copies customer, society and product type from Monthly and
  // computes the March reference of 8.33.
  FDm->FillContractInvoiceFromContract(rows.get(), rows->RecNo());
  EXPECT_EQ(rows->AsInteger(QStringLiteral("guessedcustomerid")), Max);
  EXPECT_EQ(rows->AsInteger(QStringLiteral("guessedsocietyid")), Aurum);
  EXPECT_EQ(rows->AsInteger(QStringLiteral("guessedprtypeid")), Home);
  EXPECT_DOUBLE_EQ(rows->AsFloat(QStringLiteral("oldcontractamount")), 8.33);
  rows->Post();
}

TEST_F(ContractInvoicesTest, AClaimTakesItsSixIdsFromItsContract) {
  const qint64 agency = Insert("adresses", {{"companyname", "Agency"}});
  const qint64 branch = Insert("adresses", {{"companyname", "Branch"}});
  const qint64 societyAgency = Insert("adresses", {{"companyname", "Society agency"}});
  const qint64 contract = Contract("K-1", "", Max, Borealis, Car, D(2024, 1, 1),
                                   {{"agencyid", agency}, {"branchofficeid", branch}, {"societyagencyid", societyAgency}});
  // The claim starts with product type Home, society agency 5 and no contract.
  const qint64 claim = Insert("nwm_claims", {{"claimno", "S1"}, {"prtypeid", Home}, {"societyagencyid", 5}});
  TQVRecordSet claims(db(), QStringLiteral("nwm_claims"));
  claims.Open();
  ASSERT_TRUE(claims.Locate(QStringLiteral("id"), claim));
  // Joins the six ids with spaces. A null prints as empty, which gives the runs of spaces in the
  // expectations.
  const auto ids = [&] {
    QStringList values;
    for (const char* field : {"prtypeid", "societyid", "customerid", "agencyid", "branchofficeid", "societyagencyid"})
      values << claims.Value(QLatin1String(field)).toString();
    return values.join(u' ');
  };
  // With no contract, or with a contract id that finds no row, all six ids stay as they were,
  // including Home and 5.
  FDm->UpdateClaimByContract(&claims, claims.RecNo());
  EXPECT_EQ(ids(), QStringLiteral("%1     5").arg(Home)) << "no contract: nothing changes";
  claims.Edit();
  claims.SetValue(QStringLiteral("contractid"), 987654);
  FDm->UpdateClaimByContract(&claims, claims.RecNo());
  EXPECT_EQ(ids(), QStringLiteral("%1     5").arg(Home)) << "a contract that is gone";
  claims.SetValue(QStringLiteral("contractid"), contract);
  // A found contract overwrites every id, including the two already set: Home becomes Car and 5
  // becomes the contract's society agency.
  FDm->UpdateClaimByContract(&claims, claims.RecNo());
  EXPECT_EQ(ids(), QStringLiteral("%1 %2 %3 %4 %5 %6").arg(Car).arg(Borealis).arg(Max).arg(agency).arg(branch).arg(societyAgency));
  claims.Post();
}

TEST_F(ContractInvoicesTest, TheDeliveredStateMarksTheListedInvoicesOnly) {
  const qint64 a = Insert("nwm_contractinvoices", {{"invoiceno", "A"}});
  const qint64 b = Insert("nwm_contractinvoices", {{"invoiceno", "B"}});
  const qint64 c = Insert("nwm_contractinvoices", {{"invoiceno", "C"}});
  // Prints the delivery date as an ISO date, or "-" when null, followed by the person id, which is
  // empty when null.
  const auto state = [&](qint64 AId) {
    TQVRecordSet row(db(), QStringLiteral("nwm_contractinvoices"));
    row.Filters().AddFilter(QStringLiteral("id"), AId);
    row.Open();
    const QVariant date = row.Value(QStringLiteral("fwddeliverydate"));
    return (date.isNull() ? QStringLiteral("-") : DateTimeToQDate(row.AsDateTime(QStringLiteral("fwddeliverydate"))).toString(Qt::ISODate)) +
           u' ' + row.Value(QStringLiteral("fwddeliverypersonid")).toString();
  };
  // An empty id list marks no invoice.
  FDm->UpdateContractInvoicesDeliveredState({}, Max, D(2025, 4, 2));
  EXPECT_EQ(state(a) + u'|' + state(b) + u'|' + state(c), QStringLiteral("- |- |- "));
  // Only a and c get the date and the person's id, while b keeps both null.
  FDm->UpdateContractInvoicesDeliveredState({a, c}, Max, D(2025, 4, 2));
  const QString marked = QStringLiteral("2025-04-02 %1").arg(Max);
  EXPECT_EQ(state(a) + u'|' + state(b) + u'|' + state(c), marked + QStringLiteral("|- |") + marked);
}

// A restricted user matches only against the contracts and customers he may see: Ben, sales person of
// K1 (customer Cust1), with one access filter of the persons module.
class RestrictedInvoiceMatchingTest : public NWMCalculationsFixture {
protected:
  static constexpr int PremiumInvoicesRight = 11;
  // FMain is built only after the plugin modes are set, including enterprise ACL, and the selling
  // partner assignment is then taken from the access fixture.
  void SetUp() override {
    NWMCalculationsFixture::SetUp();
    F = TAccessFixture::Fill(db());
    TCVBDynamicACLFilter::Install(db());
    TNWMPluginModeSet modes{nwmFinanceCalculations, nwmPersons};
    modes.Include(nwmEnterpriseACL);
    SetInstallationPluginModes(modes);
    FMain = std::make_unique<TdmPluginQVNWMMain>(FPlugin.get());
    FMain->SetSellingPartnerAssignmentDBID(F.SellingPartner);
    // Matching files invoices: the clerk holds the premium invoices' right.
    TSystemAccessScope setup;
    TUserAccess::Grant(db(), FUser->UserID(), TGUID::fromString(PersonsModule), PremiumInvoicesRight);
    GrantSellerReads(db(), FUser->UserID());  // and reads the contracts and customers he matches against
  }
  void TearDown() override {
    // FMain is released before the access filter hook is cleared and the fixture is torn down.
    FMain.reset();
    db().SetAccessFilterHook({});
    NWMCalculationsFixture::TearDown();
  }
  // Ben with the filter of that identifier.
  void AddBen(const QString& AFilter) {
    TSystemAccessScope setup;  // an administrator adds him
    FBen = TUserAccess::AddUser(db(), QStringLiteral("ben"), false);
    TUserAccess::SetAddressID(db(), FBen, F["Ben"]);
    for (const auto& filter : FMain->ACLFilters())
      if (filter->Identifier() == AFilter)
        TUserAccess::GrantFilter(db(), FBen, filter->Module(), filter->RightID());
    TUserAccess::Grant(db(), FBen, TGUID::fromString(PersonsModule), PremiumInvoicesRight);
    GrantSellerReads(db(), FBen);
  }
  // Matches every invoice as Ben, then as the fixture's administrator.
  void MatchAsBen() {
    TUserAccess user(db(), FBen);
    TUserAccess::SetCurrent(&user);
    Match();
    TUserAccess::SetCurrent(FUser.get());
  }
  // Runs the automatic assignment over all invoices under whichever user is current.
  void Match() {
    TQVRecordSet rows(db(), QStringLiteral("nwm_contractinvoices"));
    rows.Open();
    FDm->AutoAssignContractInvoices(&rows, false, false);
  }
  // Reads one column of one invoice. The tests expect -1 here for a column left unassigned.
  qint64 InvoiceValue(qint64 AInvoice, const QString& AField) {
    TClientSQL sql(db(), QStringLiteral("nwm_contractinvoices"), csaSelect);
    sql.AddField(AField);
    sql.Filters().AddFilter(QStringLiteral("id"), AInvoice);
    sql.Execute();
    return VarToInt64Def(sql.Rows().value(0).value(0), -1);
  }

  TAccessFixture F;
  std::unique_ptr<TdmPluginQVNWMMain> FMain;
  qint64 FBen = -1;
};

TEST_F(RestrictedInvoiceMatchingTest, AHiddenContractsInvoiceStaysUnassigned) {
  // Reads the stored number of K1 or K2 so that each invoice carries exactly that contract's
  // number.
  const auto numberOf = [&](const char* AContract) {
    TClientSQL sql(db(), QStringLiteral("nwm_products"), csaSelect);
    sql.AddField(QStringLiteral("pnumber"));
    sql.Filters().AddFilter(QStringLiteral("id"), F[QLatin1String(AContract)]);
    sql.Execute();
    return sql.Rows().value(0).value(0).toString();
  };
  const qint64 own = Insert("nwm_contractinvoices", {{"contractno", numberOf("K1")}});
  const qint64 hidden = Insert("nwm_contractinvoices", {{"contractno", numberOf("K2")}});
  AddBen(QStringLiteral("SALESPERSONCONTRACTACL"));
  // Ben's sales-person filter lets matching see K1 only, so the K2 invoice finds no contract.
  MatchAsBen();
  EXPECT_EQ(InvoiceValue(own, QStringLiteral("contractid")), F["K1"]);
  EXPECT_EQ(InvoiceValue(hidden, QStringLiteral("contractid")), -1);
  // Whoever may see every contract links the other one too.
  Match();
  EXPECT_EQ(InvoiceValue(hidden, QStringLiteral("contractid")), F["K2"]);
}

// The customer's name finds only customers the user may see: Ben sees the customer of his own contract,
// so Cust1 is guessed and Cust2 is not.
TEST_F(RestrictedInvoiceMatchingTest, AHiddenCustomerIsNotGuessed) {
  // These invoices carry a customer name and no number, so only the customer guess is exercised.
  const qint64 own = Insert("nwm_contractinvoices", {{"customername", "Cust1"}});
  const qint64 hidden = Insert("nwm_contractinvoices", {{"customername", "Cust2"}});
  AddBen(QStringLiteral("OWNCONTRACTCUSTACL"));
  MatchAsBen();
  EXPECT_EQ(InvoiceValue(own, QStringLiteral("guessedcustomerid")), F["Cust1"]);
  EXPECT_EQ(InvoiceValue(hidden, QStringLiteral("guessedcustomerid")), -1);
  // Whoever may see every address guesses the other one too.
  Match();
  EXPECT_EQ(InvoiceValue(hidden, QStringLiteral("guessedcustomerid")), F["Cust2"]);
}

}  // namespace
