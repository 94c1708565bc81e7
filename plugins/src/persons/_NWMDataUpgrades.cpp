/*
 * Applies stored-data changes for the calculation module: five one-time upgrades that RunUpgrades
 * runs in order, two repairs offered as software-update items, and renames of stored identifiers.
 * Each guarded step goes through RunOnce, which opens a transaction, reads the step's flag from
 * the settings section "NWM", runs the step and writes the flag as 1, and commits both together
 * only when the step returns. The steps read rows with TQVRecordSet and write through TClientSQL,
 * either by id with UpdateByID or to a whole table with UpdateAll; only the invoice amount copy
 * sends its own SQL text. UpdateFixStartStopSameDate opens its own transaction and keeps no flag.
 */
#include "plugins/src/persons/_NWMDataUpgrades.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "plugins/src/persons/_NWMPersonAccountServices.h"

#include <QSet>

#include <algorithm>

namespace {

// Settings section for every flag; RunOnce and MoveMainSettlementActive must read the same
// section, or the check and the guarded run would disagree.
const QString NWM = QStringLiteral("NWM");
// One flag serves both the active check and the guarded run of the main settlement move, so both
// see the same value.
const QString MoveMainSettlementFlag = QStringLiteral("UPDATEMOVEMAINSETTL");

// Adds no filter, so every row of the table gets the value.
void UpdateAll(TDatabase& ADb, const QString& ATable, const QString& AField, const QVariant& AValue) {
  TClientSQL sql(ADb, ATable, csaUpdate);
  sql.AddField(AField, AValue);
  sql.Execute();
}

// Each key of AValues becomes a column set on the single row whose id is AID.
void UpdateByID(TDatabase& ADb, const QString& ATable, qint64 AID, const QVariantMap& AValues) {
  TClientSQL sql(ADb, ATable, csaUpdate);
  for (auto it = AValues.begin(); it != AValues.end(); ++it)
    sql.AddField(it.key(), it.value());
  sql.Filters().AddFilter(QStringLiteral("id"), AID);
  sql.Execute();
}

}  // namespace

TNWMDataUpgrades::TNWMDataUpgrades(TDatabase& ADb, TSettingsStore& ASettings, TNWMPersonAccountServices& APersonServices)
    : FDb(ADb), FSettings(ASettings), FPersonServices(APersonServices) {}

// The caller's step and the flag write share this transaction; if it is never committed, neither
// is kept.
void TNWMDataUpgrades::RunOnce(const QString& AFlag, bool AOnlyWhenZero, const std::function<void()>& AStep) {
  TScopedTransaction scope(FDb);
  // The flag is read inside the transaction, so the check and the later write belong to the same
  // unit; a flag never written reads as 0.
  const qint64 flag = FSettings.ReadInt64(NWM, AFlag, 0);
  // With AOnlyWhenZero, flag 0 runs and 1 or 2 skips; without it, 0 or 2 runs and only 1 skips.
  if (AOnlyWhenZero ? flag != 0 : flag == 1)
    return;
  try {
    AStep();
    // The flag is written inside the try, so a failure while writing it is reported like a failure
    // of the step.
    FSettings.WriteInt64(NWM, AFlag, 1);
  } catch (const Exception& e) {
    // Only Exception is wrapped, with the flag's name added; other exception types pass through
    // unchanged. In both cases the scope is never committed.
    throw Exception(QStringLiteral("One-time update \"%1\" failed, nothing of it was stored: %2").arg(AFlag, e.Message()));
  }
  // Reached only when both the step and the flag write succeeded.
  scope.Commit();
}

void TNWMDataUpgrades::RunUpgrades() {
  // Each step has its own transaction, so the steps that finished stay committed when a later one
  // throws.
  RunOnce(QStringLiteral("PERACCSRCCALCMODE"), true, [this] { UpdatePersonAccountSourceGroups(); });
  RunOnce(QStringLiteral("CDETTOCLAIMSTABLE"), true, [this] { CopyContractDetailsToClaims(); });
  RunOnce(QStringLiteral("UPDATECONPRODSTATUS"), true, [this] { UpdateTypedProductStates(); });
  RunOnce(QStringLiteral("UPDATEPAYMENTOCCRS"), true, [this] { UpdatePaymentOccurrenceTypes(); });
  RunOnce(QStringLiteral("CONTRATINVOICEFLDM13"), true, [this] { CopyContractInvoiceAmounts(); });
}

// Later bookings take the calculation mode group their person has now; one update per person and product
// (the rows read are only the pairs to update).
void TNWMDataUpgrades::UpdatePersonAccountSourceGroups() {
  TQVRecordSet rows(FDb, QStringLiteral("nwm_accountrecords"));
  rows.SetSelectFields({QStringLiteral("adressid"), QStringLiteral("productid")});
  rows.SetLoadLookupValues(QStringLiteral("adressid"), false);
  rows.SetLoadLookupValues(QStringLiteral("productid"), false);
  // Only bookings whose value date lies after the current time are read.
  rows.Filters().AddFilter(QStringLiteral("valdate"), Now(), qftGreater);
  // Ordering by person keeps each person's rows together, so the group is looked up once for each
  // run of equal adressid.
  rows.AddOrder(QStringLiteral("adressid"));
  rows.Open();
  qint64 person = 0;
  bool first = true;
  qint64 group = -1;
  QSet<QPair<qint64, qint64>> done;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const qint64 address = rows.AsInteger(QStringLiteral("adressid"));
    // The first flag is needed because person starts at 0, which a real adressid of 0 would
    // otherwise match.
    if (first || address != person) {
      group = FPersonServices.GetPersonCalcModeGroupID(address);
      person = address;
      first = false;
    }
    const qint64 product = rows.AsInteger(QStringLiteral("productid"));
    // A pair that occurs in several rows is updated only once. The update filters by address and
    // product alone.
    if (done.contains({address, product}))
      continue;
    done.insert({address, product});
    TClientSQL sql(FDb, QStringLiteral("nwm_accountrecords"), csaUpdate);
    // A group id of 0 or less is stored as null.
    sql.AddField(QStringLiteral("sourcepersoncalcmodegroupid"), group > 0 ? QVariant(group) : QVariant());
    sql.Filters().AddFilter(QStringLiteral("adressid"), address);
    sql.Filters().AddFilter(QStringLiteral("productid"), product);
    sql.Execute();
  }
}

// Claim number and damage declaration are taken crosswise, as the old details kept them.
void TNWMDataUpgrades::CopyContractDetailsToClaims() {
  TQVRecordSet details(FDb, QStringLiteral("nwm_contractdetails"));
  details.SetLoadLookupValues(QStringLiteral("contractid"), false);
  // The filters nest: details whose contract is a product whose product type has one of the two
  // schemas.
  TDBSchemaFilters& contracts = details.Filters().AddSubSelectFilter(QStringLiteral("contractid"), QStringLiteral("nwm_products"),
                                                                     QStringLiteral("id"));
  TDBSchemaFilters& types = contracts.AddSubSelectFilter(QStringLiteral("prtypeid"), QStringLiteral("nwm_producttypes"), QStringLiteral("id"));
  types.AddFilter(QStringLiteral("dbschema"), QStringLiteral("insurance_productfields_vmv"));
  // qflOr makes the two dbschema values alternatives; without it, both would have to match at
  // once.
  types.AddFilter(QStringLiteral("dbschema"), QStringLiteral("insurance_productfields_credit"), qftEqual, qflOr);
  details.Open();
  // Pairs are (claim column, detail column).
  const std::pair<const char*, const char*> copied[] = {
      {"contractid", "contractid"},         {"title", "title"},         {"fwddate", "fwddate"},
      {"finishdate", "finishdate"},         {"claimno", "damagedeclaration"}, {"damagedeclaration", "damageclaimno"},
      {"demagedate", "adate"},              {"claimamount", "amount"},  {"providerrespname", "respname"},
      {"demagedescr", "descr"}};
  for (details.First(); !details.Eof(); details.Next()) {
    // One insert per detail row, with no check for existing claims; RunOnce's flag keeps the step
    // from inserting a second time.
    TClientSQL sql(FDb, QStringLiteral("nwm_claims"), csaInsert);
    for (const auto& [claimField, detailField] : copied)
      sql.AddField(QLatin1String(claimField), details.Value(QLatin1String(detailField)));
    sql.Execute();
  }
}

void TNWMDataUpgrades::UpdateTypedProductStates() {
  // Neither update has a filter: every row of each table gets the fixed value.
  UpdateAll(FDb, QStringLiteral("nwm_contracttypedproducts"), QStringLiteral("contracttypedproductstateid"), 2);
  UpdateAll(FDb, QStringLiteral("nwm_contracttypedproducttypes"), QStringLiteral("newcontracttypedproductstateid"), 1);
}

// The description is compared exactly: another spelling keeps its occurrence types.
void TNWMDataUpgrades::UpdatePaymentOccurrenceTypes() {
  // Exact description mapped to the value stored in occurencetypes; the first match in this list
  // is used.
  static const QList<std::pair<QString, int>> types = {
      {QStringLiteral("Kommission"), 3},        {QStringLiteral("Subscriptionfee"), 1}, {QStringLiteral("Abschlussprovision"), 1},
      {QStringLiteral("Managementfee"), 2},     {QStringLiteral("Performancefee"), 2},  {QStringLiteral("Courtage"), 2},
      {QStringLiteral("Bestandesprovision"), 2}, {QStringLiteral("Superprovision"), 2}};
  TQVRecordSet rows(FDb, QStringLiteral("nwm_payrecordtype"));
  rows.SetSelectFields({QStringLiteral("descr")});
  rows.Open();
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const QString descr = rows.AsString(QStringLiteral("descr"));
    // Plain QString equality, so the match is case-sensitive.
    const auto it = std::find_if(types.begin(), types.end(), [&](const auto& AType) { return AType.first == descr; });
    if (it != types.end())
      UpdateByID(FDb, QStringLiteral("nwm_payrecordtype"), rows.AsInteger(QStringLiteral("id")), {{QStringLiteral("occurencetypes"), it->second}});
  }
}

// Column to column in one statement: the data layer's statements carry values, not other columns. The
// text is fixed here; nothing from outside reaches it.
void TNWMDataUpgrades::CopyContractInvoiceAmounts() {
  // No WHERE clause: every invoice row is copied.
  FDb.Connection().Exec(QStringLiteral("UPDATE nwm_contractinvoices SET contractamount = amount, contractamountcom = premiumcomm, "
                                       "contractamountgross = tariffpremium"));
}

// Active only while the flag reads 0; any other value counts as done.
bool TNWMDataUpgrades::MoveMainSettlementActive() const { return FSettings.ReadInt64(NWM, MoveMainSettlementFlag, 0) == 0; }

void TNWMDataUpgrades::UpdateMoveMainSettlementOnDay() {
  // Throws instead of returning quietly, so a second request is reported; RunOnce alone would only
  // skip it.
  if (!MoveMainSettlementActive())
    throw Exception(QStringLiteral("The main settlement days were already moved"));
  RunOnce(MoveMainSettlementFlag, true, [this] { MoveMainSettlementDays(); });
}

// Main settlement days move to the next day (as a day of 2022; 29 February counts as 28 February). A
// month and day that form no date stay as they are.
void TNWMDataUpgrades::MoveMainSettlementDays() {
  TQVRecordSet rows(FDb, QStringLiteral("nwm_products"));
  rows.SetSelectFields({QStringLiteral("mainsettlementmonth"), QStringLiteral("mainsettlementday")});
  // Both filters require values above 0, so products without a main settlement month or day are
  // left out.
  rows.Filters().AddFilter(QStringLiteral("mainsettlementmonth"), 0, qftGreater);
  rows.Filters().AddFilter(QStringLiteral("mainsettlementday"), 0, qftGreater);
  rows.Open();
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const int month = int(rows.AsInteger(QStringLiteral("mainsettlementmonth")));
    int day = int(rows.AsInteger(QStringLiteral("mainsettlementday")));
    // 2022 has no 29 February, so that day is encoded as 28 February, which then moves to 1 March.
    if (month == 2 && day == 29)
      day = 28;
    TDateTime date;
    // Pairs such as month 4, day 31, or month 13 fail to encode and keep their stored values.
    if (!TryEncodeDate(2022, month, day, date))
      continue;
    // For example, 15 March becomes 16 March, and 31 December becomes 2023-01-01, stored as month
    // 1, day 1.
    date = IncDay(date);
    if (MonthOf(date) == month && DayOf(date) == int(rows.AsInteger(QStringLiteral("mainsettlementday"))))
      continue;
    UpdateByID(FDb, QStringLiteral("nwm_products"), rows.AsInteger(QStringLiteral("id")),
               {{QStringLiteral("mainsettlementmonth"), MonthOf(date)}, {QStringLiteral("mainsettlementday"), DayOf(date)}});
  }
}

// May be run any number of times: no flag, one transaction of its own, and the number of rows
// changed is returned.
int TNWMDataUpgrades::UpdateFixStartStopSameDate() {
  TScopedTransaction scope(FDb);
  TQVRecordSet rows(FDb, QStringLiteral("nwm_products"));
  rows.SetSelectFields({QStringLiteral("startdate"), QStringLiteral("stopdate")});
  // The MinDateTime filters leave out products with an empty start or stop date.
  rows.Filters().AddFilter(QStringLiteral("startdate"), MinDateTime, qftGreater);
  rows.Filters().AddFilter(QStringLiteral("stopdate"), MinDateTime, qftGreater);
  rows.Open();
  int changed = 0;
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const TDateTime start = rows.AsDateTime(QStringLiteral("startdate"));
    const TDateTime stop = rows.AsDateTime(QStringLiteral("stopdate"));
    // Only a stop date that falls on the start's month and day and lies after the start is
    // changed; equal dates are skipped.
    if (MonthOf(start) != MonthOf(stop) || DayOf(start) != DayOf(stop) || !(start < stop))
      continue;
    // Example: start 2020-03-15, stop 2023-03-15 becomes 2023-03-14. DateOf drops the time part.
    // On a rerun the day no longer matches, so the row is not changed again.
    UpdateByID(FDb, QStringLiteral("nwm_products"), rows.AsInteger(QStringLiteral("id")),
               {{QStringLiteral("stopdate"), IncDay(DateOf(stop), -1)}});
    ++changed;
  }
  scope.Commit();
  return changed;
}

void TNWMDataUpgrades::RenameFieldCategoryIdentifier(const QString& AIdentifier, const QString& AOldCatIdent,
                                                     const QString& ANewCatIdent) {
  // The flag key uses the old category alone, so calls with the same AOldCatIdent share one flag.
  // The lambda runs before RunOnce returns.
  RunOnce(QStringLiteral("UPD") + AOldCatIdent, false, [&] {
    TClientSQL sql(FDb, QStringLiteral("main_fieldsettings"), csaUpdate);
    sql.AddField(QStringLiteral("catidentifier"), ANewCatIdent);
    // Only rows that carry both the field identifier and the old category are moved.
    sql.Filters().AddFilter(QStringLiteral("aidentifier"), AIdentifier);
    sql.Filters().AddFilter(QStringLiteral("catidentifier"), AOldCatIdent);
    sql.Execute();
  });
}

void TNWMDataUpgrades::MoveRememberRows(const QString& AOldIdent, const QString& ANewIdent) {
  // Both remember tables get the same rename inside the caller's transaction.
  for (const QString& table : {QStringLiteral("crm_remembersettings"), QStringLiteral("crm_lastremembers")}) {
    TClientSQL sql(FDb, table, csaUpdate);
    sql.AddField(QStringLiteral("aidentifier"), ANewIdent);
    sql.Filters().AddFilter(QStringLiteral("aidentifier"), AOldIdent);
    sql.Execute();
  }
}

void TNWMDataUpgrades::RenameRememberIdentifier(const QString& AOldIdent, const QString& ANewIdent) {
  // The flag is "UPDRM" plus the old identifier.
  RunOnce(QStringLiteral("UPDRM") + AOldIdent, false, [&] { MoveRememberRows(AOldIdent, ANewIdent); });
}

void TNWMDataUpgrades::RenameRememberIdentifierV6(const QString& AOldIdent, const QString& ANewIdent) {
  // The different prefix "UPDRMV6" gives this move its own flag, so it runs even when the plain
  // move of the same identifier already ran.
  RunOnce(QStringLiteral("UPDRMV6") + AOldIdent, false, [&] { MoveRememberRows(AOldIdent, ANewIdent); });
}
