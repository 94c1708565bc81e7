/*
 * Two server jobs of the persons module. The selling-partner job configures TCustomTreeDataBuilder
 * with the person structure's columns, restricts its source to the selling-partner assignment and
 * builds the tree data while checking the job's abort condition. The claim totals job selects
 * claims whose calculation time is empty and loads the cover types' payment accounts and one
 * exchange-rate stamp. It then runs CalculateClaim for each claim, which loads the stored totals
 * into TTotalsRows, adds bookings and payments through FindOrAdd, and updates, inserts or deletes
 * rows together with the claim's total.
 */
#include "plugins/src/persons/_NWMServerJobs.h"

#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/HostDatabase.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

#include <QHash>
#include <QSet>

TPersonStructTreeDataBuilder::TPersonStructTreeDataBuilder(TDatabase& ADatabase, qint64 ASellingPartnerAssignmentDBID)
    : TCustomTreeDataBuilder(ADatabase), FSellingPartnerAssignment(ASellingPartnerAssignmentDBID) {
  // Maps the builder onto the person structure: the address and its boss as the source's id and
  // parent, and the tree-data table's address, child address and level columns as the target.
  SourceSchema = QStringLiteral("nwm_person_acl_struct");
  SourceIDField = QStringLiteral("adressid");
  SourceParentField = QStringLiteral("bossid");
  TargetSchema = QStringLiteral("nwm_vpstruct_treedata");
  TargetIDField = QStringLiteral("addressid");
  TargetChildField = QStringLiteral("childaddressid");
  TargetLevelField = QStringLiteral("treelevel");
  TargetRelLevelField = QStringLiteral("reltreelevel");
}

void TPersonStructTreeDataBuilder::InitTreeStructure(TQVCustomRecordSet& ASource) {
  // The base initialization runs first; the assignment filter is then added to the source it
  // prepared, so only rows of the selling-partner assignment are read.
  TCustomTreeDataBuilder::InitTreeStructure(ASource);
  ASource.Filters().AddFilter(QStringLiteral("ptypeid"), FSellingPartnerAssignment);
}

void TSellingPartnerStructTreeDataUpdateBackgroundJob::InternalExcute() {
  TCustomServerBackgroundJob::InternalExcute();
  auto* owner = static_cast<TdmPluginQVNWMMain*>(Owner());
  TPersonStructTreeDataBuilder builder(HostDatabaseRef(), owner->SellingPartnerAssignmentDBID());
  // The builder asks the job whether to stop, so a long build can be aborted.
  builder.OnCheckAbortCondition = [this] { return DoOnCheckAbortCondition(); };
  builder.BuildTreeData();
}

namespace {
const QString Claims = QStringLiteral("nwm_claims");
const QString Totals = QStringLiteral("nwm_claimaccountingtotals");

// NULL ids become -1, the same value the rows use for "none".
qint64 IdOf(const QVariant& AValue) { return AValue.isNull() ? -1 : AValue.toLongLong(); }

// Selects AFields of one claim's rows; each returned row holds its values in the order of AFields,
// which callers index by position.
QList<QVariantList> Select(TDatabase& ADatabase, const QString& ASchema, const QStringList& AFields, qint64 AClaimID) {
  TClientSQL sql(ADatabase, ASchema, csaSelect);
  for (const QString& field : AFields) sql.AddField(field);
  sql.Filters().AddFilter(QStringLiteral("claimid"), AClaimID);
  sql.Execute();
  return sql.Rows();
}

// One totals row per contract, cover type and account of a claim. Handled marks the rows the
// current calculation reached; a stored row that stays unhandled is deleted when the claim is
// written.
struct TTotalsRow {
  qint64 ID = -1;  // -1: not stored yet
  qint64 Contract = -1, CoverType = -1, Account = -1;
  double Credit = 0, Debit = 0, Balance = 0, Total = 0;
  bool Handled = false;
};

class TTotalsRows {
public:
  QList<TTotalsRow> Rows;
  // Finds the row for the key or appends one; any account of 0 or below matches a row without an
  // account. A stored row is zeroed the first time it is found, so sums are recalculated rather
  // than added to: a stored total of 80 hit by a payment of 50 ends at 50, not 130.
  TTotalsRow& FindOrAdd(qint64 AContract, qint64 ACoverType, qint64 AAccount) {
    const bool noAccount = AAccount <= 0;
    for (TTotalsRow& row : Rows)
      if (row.Contract == AContract && row.CoverType == ACoverType && (row.Account == AAccount || (noAccount && row.Account <= 0))) {
        if (row.ID > 0 && !row.Handled) {
          row.Credit = row.Debit = row.Balance = row.Total = 0;
          row.Handled = true;
        }
        return row;
      }
    TTotalsRow row;
    row.Contract = AContract;
    row.CoverType = ACoverType;
    row.Account = AAccount;
    row.Handled = true;
    Rows.append(row);
    // Callers use the returned reference before the next append, which can move the list's items.
    return Rows.last();
  }
};

// Ids of 0 or below are written as NULL.
QVariant IdValue(qint64 AValue) { return AValue <= 0 ? QVariant() : QVariant(AValue); }
}  // namespace

// Both the currencies and the exchange-rate tables must exist before a TCurrenciesPlugin is
// created.
bool TClaimAccountingTotalsUpdateBackgroundJob::CurrencyModuleAvailable(TDatabase& ADatabase) {
  return ADatabase.Catalogue().SchemaExists(QStringLiteral("currencies")) &&
         ADatabase.Catalogue().SchemaExists(QStringLiteral("exrates"));
}

void TClaimAccountingTotalsUpdateBackgroundJob::InternalExcute() {
  TCustomServerBackgroundJob::InternalExcute();
  TDatabase& db = HostDatabaseRef();

  // The claims to calculate: an empty calculation time (which compares as the smallest date).
  TClientSQL claims(db, Claims, csaSelect);
  // The order id, currencyid is what the loop below reads as claim[0] and claim[1].
  for (const char* field : {"id", "currencyid"}) claims.AddField(QLatin1String(field));
  // Once CalculateClaim stamps a claim with Now(), later runs skip it until the time is emptied
  // again.
  claims.Filters().AddFilter(QStringLiteral("lastaccountingtotalcalctsp"), MinDateTime, qftLessEqual);
  claims.Execute();
  // Without such claims, neither the cover types nor the currency module are loaded.
  if (claims.Rows().isEmpty()) return;

  QHash<qint64, qint64> coverTypeAccounts;
  {
    TClientSQL coverTypes(db, QStringLiteral("nwm_claimcovertypes"), csaSelect);
    coverTypes.AddField(QStringLiteral("id"));
    coverTypes.AddField(QStringLiteral("debitclaimpmtaccountid"));
    coverTypes.Execute();
    // Maps each cover type id to its debit payment account; a NULL account becomes -1, the
    // no-account key FindOrAdd matches.
    for (const QVariantList& row : coverTypes.Rows()) coverTypeAccounts.insert(row[0].toLongLong(), IdOf(row[1]));
  }
  std::unique_ptr<TCurrenciesPlugin> currencies;
  qint64 stamp = -1;
  if (CurrencyModuleAvailable(db)) {
    currencies = std::make_unique<TCurrenciesPlugin>(&db);
    // One stamp, valid at the run's start, serves every claim of this run.
    stamp = currencies->GetExRateStampDBID(Now());
  }
  for (const QVariantList& claim : claims.Rows()) {
    // Checks for an abort between claims.
    CheckAborted();
    const qint64 claimID = claim[0].toLongLong();
    try {
      CalculateClaim(db, currencies.get(), stamp, claimID, IdOf(claim[1]), coverTypeAccounts);
    } catch (const EAbort&) {
      throw;
    } catch (const Exception& e) {
      AddWarning(QStringLiteral("Claim %1 was left as it was: %2").arg(claimID).arg(e.Message()));
      SetFailed();
    }
  }
}

void TClaimAccountingTotalsUpdateBackgroundJob::CalculateClaim(TDatabase& ADatabase, TCurrenciesPlugin* ACurrencies, qint64 AStamp,
                                                               qint64 AClaimID, qint64 AClaimCurrency,
                                                               const QHash<qint64, qint64>& ACoverTypeAccounts) {
  TTotalsRows totals;
  for (const QVariantList& row :
       Select(ADatabase, Totals,
              {QStringLiteral("id"), QStringLiteral("contractid"), QStringLiteral("claimcovertypeid"), QStringLiteral("fibuaccountid"),
               QStringLiteral("balaccountcredit"), QStringLiteral("balaccountdebit"), QStringLiteral("balaccount"), QStringLiteral("totalvalue")},
              AClaimID)) {
    // Stored rows start unhandled; only those that FindOrAdd later reaches are written back.
    TTotalsRow r;
    r.ID = row[0].toLongLong();
    r.Contract = IdOf(row[1]);
    r.CoverType = IdOf(row[2]);
    r.Account = IdOf(row[3]);
    r.Credit = row[4].toDouble();
    r.Debit = row[5].toDouble();
    r.Balance = row[6].toDouble();
    r.Total = row[7].toDouble();
    totals.Rows.append(r);
  }

  // Bookings count only where the bookkeeping table exists.
  if (ADatabase.Catalogue().SchemaExists(QStringLiteral("fibu_bookings")))
    for (const QVariantList& booking :
         Select(ADatabase, QStringLiteral("fibu_bookings"),
                {QStringLiteral("contractid"), QStringLiteral("claimcovertypeid"), QStringLiteral("accountid"), QStringLiteral("amount"),
                 QStringLiteral("actype")},
                AClaimID)) {
      TTotalsRow& row = totals.FindOrAdd(IdOf(booking[0]), IdOf(booking[1]), IdOf(booking[2]));
      const double amount = booking[3].toDouble();
      // An actype of 1 is a credit and lowers the balance; anything else is a debit and raises
      // both balance and total. For example, a debit of 100 and a credit of 30 give credit 30,
      // debit 100, balance 70, total 100.
      if (booking[4].toInt() == 1) {
        row.Credit += amount;
        row.Balance -= amount;
      } else {
        row.Debit += amount;
        row.Balance += amount;
        row.Total += amount;
      }
    }

  // Without a currency module, the claim's stored currency id is compared as is and payments count
  // unconverted.
  const qint64 claimCurrency = ACurrencies ? ACurrencies->GetRealCurrencyDBID(AClaimCurrency) : AClaimCurrency;
  for (const QVariantList& payment :
       Select(ADatabase, QStringLiteral("nwm_claimpayments"),
              {QStringLiteral("contractid"), QStringLiteral("claimcovertypeid"), QStringLiteral("currencyid"), QStringLiteral("amount")},
              AClaimID)) {
    const qint64 coverType = IdOf(payment[1]);
    // Payments go onto the cover type's debit payment account, or -1 when the cover type is not in
    // the map.
    TTotalsRow& row = totals.FindOrAdd(IdOf(payment[0]), coverType, ACoverTypeAccounts.value(coverType, -1));
    double amount = payment[3].toDouble();
    if (ACurrencies) {
      const qint64 paymentCurrency = ACurrencies->GetRealCurrencyDBID(IdOf(payment[2]));
      if (paymentCurrency != claimCurrency) {
        double rate = 0;
        // A failed conversion raises with each currency's text, or its id where the text is empty,
        // and ends this claim only.
        if (!ACurrencies->ConvertCurrency(paymentCurrency, claimCurrency, amount, rate, AStamp))
          throw Exception(QStringLiteral("a payment in %1 cannot be converted into %2: %3")
                              .arg(ACurrencies->GetCurrencyText(paymentCurrency).isEmpty() ? QString::number(paymentCurrency)
                                                                                            : ACurrencies->GetCurrencyText(paymentCurrency),
                                   ACurrencies->GetCurrencyText(claimCurrency).isEmpty() ? QString::number(claimCurrency)
                                                                                          : ACurrencies->GetCurrencyText(claimCurrency),
                                   ACurrencies->GetLastError()));
      }
    }
    // Payments add to the total only; for example, a payment of 50 on the row above makes its
    // total 150 while the balance stays 70.
    row.Total += amount;
  }

  // Store: totals and claim together, or neither.
  TScopedTransaction scope(ADatabase);
  double claimTotal = 0;
  for (TTotalsRow& row : totals.Rows) {
    // Stored rows that no booking or payment reached are deleted.
    if (!row.Handled) {
      TClientSQL del(ADatabase, Totals, csaDelete);
      del.Filters().AddFilter(QStringLiteral("id"), row.ID);
      del.Execute();
      continue;
    }
    // A stored row is updated in place; a new one (ID -1) is inserted.
    TClientSQL write(ADatabase, Totals, row.ID > 0 ? csaUpdate : csaInsert);
    write.AddField(QStringLiteral("claimid"), AClaimID);
    write.AddField(QStringLiteral("contractid"), IdValue(row.Contract));
    write.AddField(QStringLiteral("claimcovertypeid"), IdValue(row.CoverType));
    write.AddField(QStringLiteral("fibuaccountid"), IdValue(row.Account));
    write.AddField(QStringLiteral("balaccountcredit"), row.Credit);
    write.AddField(QStringLiteral("balaccountdebit"), row.Debit);
    write.AddField(QStringLiteral("balaccount"), row.Balance);
    write.AddField(QStringLiteral("totalvalue"), row.Total);
    if (row.ID > 0) write.Filters().AddFilter(QStringLiteral("id"), row.ID);
    write.Execute();
    // The claim's total is the sum over the rows written, deleted rows excluded.
    claimTotal += row.Total;
  }
  TClientSQL claim(ADatabase, Claims, csaUpdate);
  claim.AddField(QStringLiteral("totalvalue"), claimTotal);
  // Setting the calculation time removes the claim from the next run's selection.
  claim.AddField(QStringLiteral("lastaccountingtotalcalctsp"), Now());
  claim.Filters().AddFilter(QStringLiteral("id"), AClaimID);
  claim.Execute();
  scope.Commit();
}
