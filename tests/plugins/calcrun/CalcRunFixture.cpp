/*
 * Seeds a database with the organisation, fund, contracts and settings a calculation run books
 * against, keeping each inserted id in a member. It also builds the text rows a successful run is
 * expected to leave. The constructor inserts currencies and account types first because Persons,
 * Contracts and Settings use their ids, and Persons runs before Contracts because contracts name
 * persons as owners. Rows reads a table back in the same text form as the expectation templates.
 * Those templates use %N placeholders for ids, so actual and expected rows can be compared line by
 * line.
 */
#include "CalcRunFixture.h"

#include "host/data/ClientSQL.h"
#include "host/framework/GlobalSettings.h"

#include <QRegularExpression>

// Each list sets the column order for both Rows and the matching expectation templates. Changing a
// list means changing its templates too.
const QStringList TCalcRunFixture::AccountFields = {"calcpassid", "executeid", "productid", "payrecordtypeid",
                                                    "amount", "paymenttype", "shares", "sharecalcpassid", "descr"};
const QStringList TCalcRunFixture::GrossFields = {"calcpassid", "executeid", "productid", "payrecordtypeid",
                                                  "amount_brutto", "amount_income"};
const QStringList TCalcRunFixture::PersonFields = {"calcpassid", "adressid",   "amount",     "currencyid",
                                                   "accounttypeid", "productid", "isevbooking", "isuvbooking",
                                                   "ispayout",   "provpercent", "descr"};
const QStringList TCalcRunFixture::PayoutFields = {"calcpassid", "addressid", "amount", "currencyid",
                                                   "payrecordtypeid", "descr"};
const QStringList TCalcRunFixture::ProductTypeFields = {"calcpassid", "prtypeid", "amount", "shares", "nav"};

TCalcRunFixture::TCalcRunFixture(TDatabase& ADb) : FDb(ADb) {
  Eur = Insert(QStringLiteral("currencies"), {{"code", "EUR"}, {"name", "Euro"}, {"isbase", true}, {"decimals", 2}});
  Chf = Insert(QStringLiteral("currencies"), {{"code", "CHF"}, {"name", "Franc"}, {"isbase", false}, {"decimals", 2}});
  // The stamp starts 90 days before Day, and the CHF rate of 0.9 is the one the expected person
  // rows convert Top's amounts with.
  Stamp = Insert(QStringLiteral("exratestamps"), {{"validfrom", Day - 90}});
  Insert(QStringLiteral("exrates"), {{"exratestampid", Stamp}, {"currencyid", Chf}, {"rate", 0.9}});
  CommissionAccount = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Commission"}});
  ReserveAccount = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Reserve"}});
  BonusAccount = Insert(QStringLiteral("nwm_accounttypes"), {{"descr", "Bonus"}});
  Persons();
  Contracts();
  Settings();
}

// Returns what Execute returns for the insert, and the callers keep that as the new row's id.
qint64 TCalcRunFixture::Insert(const QString& ATable, const QVariantMap& AValues) {
  TClientSQL sql(FDb, ATable, csaInsert);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  return sql.Execute();
}

// Seller's group holds back 10 % as a reserve; Middle's group splits 70/30 onto its commission and
// bonus accounts; Top has no group and is paid in CHF.
void TCalcRunFixture::Persons() {
  const qint64 rule = Insert(QStringLiteral("nwm_stornobookingrules"),
                             {{"descr", "Reserve"}, {"pmtdescrruled", "%PMTDESCR% %PERCENT%"}, {"pmtdescrfull", "%PMTDESCR%"}});
  // The reserve rule's single item books 10 percent onto ReserveAccount.
  Insert(QStringLiteral("nwm_stornobookingruleitems"),
         {{"stornobookingruleid", rule}, {"accounttypeid", ReserveAccount}, {"amountsignmode", 1}, {"percent", 10.0},
          {"pmtdescr", "%PMTDESCR% reserve"}});
  const qint64 splitter = Insert(QStringLiteral("nwm_paymentsplittertypes"), {{"descr", "70/30"}});
  // The 0.7 part names no destination account and the 0.3 part goes to BonusAccount. In the
  // expected rows these are Middle's 70 and 30, and 350 and 150.
  Insert(QStringLiteral("nwm_paymentsplittertypeitems"),
         {{"paymentsplittertypeid", splitter}, {"splitfactor", 0.7}, {"splitamount", true}});
  Insert(QStringLiteral("nwm_paymentsplittertypeitems"), {{"paymentsplittertypeid", splitter},
                                                          {"splitfactor", 0.3},
                                                          {"splitamount", true},
                                                          {"destaccounttypeid", BonusAccount}});
  const qint64 reserveGroup =
      Insert(QStringLiteral("nwm_personcalcmodegroups"), {{"descr", "Reserve"}, {"stornobookingruleid", rule}});
  const qint64 splitGroup =
      Insert(QStringLiteral("nwm_personcalcmodegroups"), {{"descr", "Split"}, {"paymentsplittertypeid", splitter}});
  // Each person needs three rows: an address, address fields with currency and optional group, and
  // a person row with its boss. A null group gives no group. Boss 0 ends the boss chain that
  // BookCareer walks, since the walk stops at an id that is not positive.
  const auto person = [this](const char* AName, qint64 ABoss, qint64 ACurrency, const QVariant& AGroup) {
    const qint64 id = Insert(QStringLiteral("adresses"), {{"firstname", AName}, {"name", "Partner"}});
    Insert(QStringLiteral("nwm_addressfields"),
           {{"addressid", id}, {"currencyid", ACurrency}, {"personcalcmodegroupid", AGroup}});
    Insert(QStringLiteral("nwm_persons"), {{"adressid", id}, {"bossid", ABoss}, {"ptypeid", 1}});
    return id;
  };
  // Each boss is created before its subordinates so its id can be passed as their boss. This gives
  // the chain Seller, Middle, Top, with Partner directly under Top.
  Top = person("Top", 0, Chf, QVariant());
  Middle = person("Middle", Top, Eur, splitGroup);
  Seller = person("Seller", Middle, Eur, reserveGroup);
  Partner = person("Partner", Top, Eur, QVariant());
  // Seller's participant is Partner. In the expected rows Partner receives 50 of Seller's 500.
  Insert(QStringLiteral("nwm_provparticipiants"), {{"addressid", Seller},
                                                   {"participiantaddressid", Partner},
                                                   {"amountmode", 0},
                                                   {"amount", 10.0},
                                                   {"descr", "%PMTDESCR% for the partner"}});
}

void TCalcRunFixture::Contracts() {
  Fund = Insert(QStringLiteral("nwm_producttypes"),
                {{"descr", "Fund"}, {"dbschema", "nwm_products"}, {"bkdmode", 1}, {"currencyid", Eur},
                 {"producttypegroupid", 5}});
  // Every contract is a fund contract in EUR that starts 60 days before Day.
  const auto contract = [this](const char* ANumber, qint64 AOwner) {
    return Insert(QStringLiteral("nwm_products"), {{"pnumber", ANumber},
                                                   {"prtypeid", Fund},
                                                   {"ownerid", AOwner},
                                                   {"currencyid", Eur},
                                                   {"leverage", 1.0},
                                                   {"startdate", Day - 60}});
  };
  K1 = contract("K-1", Seller);
  K2 = contract("K-2", Middle);
  // Career names RUNCAREER and Commission names RUNGROSS, the identifiers of the run test module's
  // career and gross items, so commission bookings reach those items. Commission also has
  // calcshares set, and its rows carry shares in the expected account rows.
  Career = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Career"}, {"calc_modulecareer", "RUNCAREER"}});
  Commission = Insert(QStringLiteral("nwm_payrecordtype"),
                      {{"descr", "Commission"}, {"calc_module", "RUNGROSS"}, {"calcshares", true}});
  Payout = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Payout"}});
  Debit = Insert(QStringLiteral("nwm_payrecordtype"), {{"descr", "Debit"}});
  // Bookings of no pass that receive shares in the run and lose them again with its deletion.
  for (const qint64 contract : {K1, K2})
    Insert(QStringLiteral("nwm_productaccountrecords"), {{"productid", contract},
                                                         {"payrecordtypeid", Commission},
                                                         {"valdate", Day - 30},
                                                         {"amount", 500.0},
                                                         {"descr", "opening"}});
}

// Writes the CALCRUN keys that the run test module reads on every call. SHARES "50,10" means the
// seller gets 50 percent and each boss 10 percent. PAYOUTS is address:amount:account, and
// PRODUCTTYPE is type:total:count.
void TCalcRunFixture::Settings() {
  TGlobalSettings settings(FDb);
  settings.WriteString(QStringLiteral("NWM"), QStringLiteral("VPAss"), QStringLiteral("1"));
  const QString section = QStringLiteral("CALCRUN");
  const auto set = [&](const char* AKey, const QString& AValue) {
    settings.WriteString(section, QLatin1String(AKey), AValue);
  };
  set("PAYRECORDTYPE", QString::number(Commission));
  set("AMOUNT", QStringLiteral("1000"));
  set("CAREERTYPE", QString::number(Career));
  set("SHARES", QStringLiteral("50,10"));
  set("ACCOUNTTYPE", QString::number(CommissionAccount));
  set("PAYOUTS", QStringLiteral("%1:100:%2").arg(Top).arg(CommissionAccount));
  set("PAYOUTTYPE", QString::number(Payout));
  set("DEBITTYPE", QString::number(Debit));
  set("PRODUCTTYPE", QStringLiteral("%1:20000:100").arg(Fund));
}

// Selects the given fields and turns each row into one string. Null values become "-" and the
// values are joined by single spaces, matching the templates.
QStringList TCalcRunFixture::Rows(TDatabase& ADb, const QString& ATable, const QStringList& AFields) {
  TClientSQL sql(ADb, ATable, csaSelect);
  for (const QString& field : AFields)
    sql.AddField(field);
  sql.Execute();
  QStringList rows;
  for (const QVariantList& row : sql.Rows()) {
    QStringList values;
    for (const QVariant& value : row)
      values.append(value.isNull() ? QStringLiteral("-") : value.toString());
    rows.append(values.join(u' '));
  }
  return rows;
}

namespace {
// The row's fields with each %N replaced by the Nth id.
QStringList Filled(const QStringList& ARows, const QList<qint64>& AIDs) {
  // \d+ is greedy, so "%10" refers to the tenth id rather than the first id followed by "0".
  // Numbers are 1-based, so %1 is AIDs[0]. A number past the end of the list becomes 0, because
  // QList::value returns a default for it.
  static const QRegularExpression placeholder(QStringLiteral("%(\\d+)"));
  QStringList rows;
  for (const QString& row : ARows) {
    QString filled;
    qsizetype last = 0;
    for (const QRegularExpressionMatch& m : placeholder.globalMatch(row)) {
      // Copies the text between the previous match and this one, then appends the id.
      filled += row.mid(last, m.capturedStart() - last) + QString::number(AIDs.value(m.captured(1).toInt() - 1));
      last = m.capturedEnd();
    }
    // Appends whatever follows the last placeholder, or the whole row if there was none.
    rows.append(filled + row.mid(last));
  }
  return rows;
}
}  // namespace

// NAV 20000 / 100 = 200: the opening 500 gets 2.5 shares, each commission of 1000 gets 5.
QStringList TCalcRunFixture::ExpectedAccountRows(qint64 APass) const {
  // %1 is the pass, %2 and %4 are the contracts, and %3 is Commission. Opening rows have no pass
  // or execute id of their own and only get the pass as sharecalcpassid. The 11 is the execute id
  // BookContracts passes.
  return Filled({"- - %2 %3 500 0 2.5 %1 opening", "- - %4 %3 500 0 2.5 %1 opening",
                 "%1 11 %2 %3 1000 0 5 %1 commission", "%1 11 %4 %3 1000 0 5 %1 commission"},
                {APass, K1, Commission, K2});
}

QStringList TCalcRunFixture::ExpectedGrossRows(qint64 APass) const {
  // Gross rows carry Career as their pay record type, taken from the CAREERTYPE setting, and 1000
  // as both the gross and the income amount.
  return Filled({"%1 11 %2 %3 1000 1000", "%1 11 %4 %3 1000 1000"}, {APass, K1, Career, K2});
}

// Per contract the career item books half of the gross amount for the seller and a tenth for each boss:
// K-1's seller passes 10 % of its 500 to the partner and keeps 10 % of the rest as a reserve; Middle's
// splitter books 70/30 onto commission and bonus; Top receives its 100 in CHF at 0.9. Last Top's payout
// debit, in CHF, no rule, no splitter.
QStringList TCalcRunFixture::ExpectedPersonRows(qint64 APass) const {
  // Worked through for K-1: 1000 × 50 / 100 = 500 for Seller. Partner takes 50, leaving 450, which
  // splits into a 45 reserve and 405 own. Middle's boss share of 100 splits into 70 and 30, and
  // Top's 100 becomes 90 CHF. For K-2 Middle is the seller, so its 500 splits into 350 and 150.
  // %11 and %12 are the contracts; the payout row has -1.
  return Filled({"%1 %2 50 %6 %8 %11 false true false 0 career for the partner",
                 "%1 %3 45 %6 %9 %11 true false false 0 career own reserve",
                 "%1 %3 405 %6 %8 %11 true false false 0 career own 90.00",
                 "%1 %4 70 %6 %8 %11 false true false 0 career structure",
                 "%1 %4 30 %6 %10 %11 false true false 0 career structure",
                 "%1 %5 90 %7 %8 %11 false true false 0 career structure (1 EUR = 0.9000 CHF)",
                 "%1 %4 350 %6 %8 %12 true false false 0 career own",
                 "%1 %4 150 %6 %10 %12 true false false 0 career own",
                 "%1 %5 90 %7 %8 %12 false true false 0 career structure (1 EUR = 0.9000 CHF)",
                 "%1 %5 -100 %7 %8 -1 false false true 0 payout"},
                {APass, Partner, Seller, Middle, Top, Eur, Chf, CommissionAccount, ReserveAccount, BonusAccount, K1,
                 K2});
}

QStringList TCalcRunFixture::ExpectedPayoutRows(qint64 APass) const {
  return Filled({"%1 %2 100 %3 %4 payout"}, {APass, Top, Chf, Payout});
}

QStringList TCalcRunFixture::ExpectedProductTypeRows(qint64 APass) const {
  // 20000 / 100 gives the NAV of 200, from the PRODUCTTYPE setting "Fund:20000:100".
  return Filled({"%1 %2 20000 100 200"}, {APass, Fund});
}
