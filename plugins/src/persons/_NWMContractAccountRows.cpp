/*
 * Keeps each contract's account rows sorted by value date, then id, with a running sum per
 * win-part mode, and answers sums and max-full look-ups from them instead of the database. Load
 * reads the contracts not yet kept in one IN query and records the table's change stamp. Kept,
 * Inserted and Updated surround each write the engine makes: a stamp moved by this transaction
 * (negative) carries the rows forward, and any other stamp clears them. Inserted and Updated only
 * lower CleanTo, and UpdateRunning recomputes the running sums from that row when a sum is asked
 * for.
 */
#include "_NWMContractAccountRows.h"

#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/DateTime.h"

#include <QSet>

#include <algorithm>

namespace {
const QString AccountRecords = QStringLiteral("nwm_productaccountrecords");

// A date as the database compares it: stored and bound as text with milliseconds.
TDateTime AsStored(TDateTime ADate) {
  bool ok = false;
  // Round-trips the date through its SQL text, so a kept date and a cut-off compare the way the
  // stored values do; when the text does not parse back, the date is used as given.
  const TDateTime stored = SqlTextToDateTime(DateTimeToSqlText(ADate), &ok);
  return ok ? stored : ADate;
}

// The one order in which rows are sorted and searched: by value date, then by id among rows with
// equal dates.
bool Before(const auto& ALeft, const auto& ARight) {
  return ALeft.ValDate < ARight.ValDate || (ALeft.ValDate == ARight.ValDate && ALeft.ID < ARight.ID);
}

void Add(TNWMContractAccountRows::TSums& ASums, bool AHasAmount, double AAmount, double AShares, double AWinPercent) {
  // Plain additions in row order, as the databases' SUM adds; a Null amount is left out of its sum.
  if (AHasAmount)
    ASums.Amount += AAmount;
  // Shares, win percent and the count grow for every row, including one with a Null amount, so
  // Count is the number of rows in the group.
  ASums.Shares += AShares;
  ASums.WinPercent += AWinPercent;
  ++ASums.Count;
}
}  // namespace

TNWMContractAccountRows::TNWMContractAccountRows(TDatabase& ADb) : FDb(ADb) {}

TNWMContractAccountRows::~TNWMContractAccountRows() = default;

qint64 TNWMContractAccountRows::CurrentStamp() { return FDb.ChangeStamp(AccountRecords); }

void TNWMContractAccountRows::Clear() {
  FContracts.clear();
  FValid = false;
  FStamp = 0;
}

bool TNWMContractAccountRows::Kept() {
  if (!FValid)
    return false;
  if (CurrentStamp() == FStamp)
    return true;
  // The stamp has moved since the load, so the kept rows may no longer match the table: they are
  // dropped and read again on the next sum.
  Clear();
  return false;
}

bool TNWMContractAccountRows::TakeStamp(bool AKept) {
  // A change reported without a True Kept before the write leaves the rows unknown, so everything
  // is dropped.
  if (!AKept || !FValid) {
    Clear();
    return false;
  }
  const qint64 stamp = CurrentStamp();
  // Negative: counted writes of this connection's open transaction, which only it makes.
  if (stamp >= 0) {
    Clear();
    return false;
  }
  // Taking the stamp moved by this write keeps Kept answering True until some other writer moves
  // it.
  FStamp = stamp;
  return true;
}

void TNWMContractAccountRows::Insert(TContract& AContract, const TRow& ARow) {
  // upper_bound places the row after any equal key, and the running sums from that index on become
  // stale. Example: with five rows and CleanTo 5, a row landing at index 2 lowers CleanTo to 2.
  const auto at = std::upper_bound(AContract.Rows.begin(), AContract.Rows.end(), ARow,
                                   [](const TRow& ALeft, const TRow& ARight) { return Before(ALeft, ARight); });
  const size_t index = size_t(at - AContract.Rows.begin());
  AContract.Rows.insert(at, ARow);
  AContract.CleanTo = std::min(AContract.CleanTo, index);
}

void TNWMContractAccountRows::Inserted(bool AKept, qint64 AContract, qint64 AID, TDateTime AValDate,
                                       const QVariant& AAmount, double AShares, double AWinPercent, int AIsWinPart,
                                       double AMaxFull) {
  if (!TakeStamp(AKept))
    return;
  const auto contract = FContracts.find(AContract);
  if (contract == FContracts.end())
    return;  // not kept: read with its rows when it is summed
  // A row without a date would need the Undated count that only Load maintains, so everything is
  // dropped instead.
  if (!(AValDate > MinDateTime)) {
    Clear();
    return;
  }
  TRow row;
  row.ID = AID;
  row.Dated = true;
  // Stored precision, so the row sorts and compares like the rows Load reads from the table.
  row.ValDate = AsStored(AValDate);
  row.HasAmount = !AAmount.isNull();
  row.Amount = AAmount.toDouble();
  row.Shares = AShares;
  row.WinPercent = AWinPercent;
  row.IsWinPart = AIsWinPart;
  row.MaxFull = AMaxFull;
  Insert(*contract, row);
}

bool TNWMContractAccountRows::IsLatest(qint64 AContract, qint64 AID) {
  if (!Kept())
    return false;
  const auto contract = FContracts.constFind(AContract);
  // The order of undated rows is not known, so a contract that has any never reports a latest row.
  return contract != FContracts.cend() && contract->Undated == 0 && !contract->Rows.empty() &&
         contract->Rows.back().ID == AID;
}

bool TNWMContractAccountRows::MaxFull(qint64 AContract, TDateTime AToValDate, double& AMaxFull,
                                      TDateTime& AAtValDate) {
  if (!Kept())
    return false;
  const auto contract = FContracts.constFind(AContract);
  if (contract == FContracts.cend() || contract->Undated > 0)
    return false;
  const std::vector<TRow>& rows = contract->Rows;
  size_t count = rows.size();
  // The cut-off includes rows dated on the day itself. With rows at D1, D2, D2 and AToValDate D2,
  // count is 3 and the third row's max-full is returned.
  if (AToValDate > MinDateTime)
    count = size_t(std::upper_bound(rows.begin(), rows.end(), AsStored(AToValDate),
                                    [](TDateTime ADate, const TRow& ARow) { return ADate < ARow.ValDate; }) -
                   rows.begin());
  AMaxFull = count == 0 ? 0 : rows[count - 1].MaxFull;
  AAtValDate = count == 0 ? MinDateTime : rows[count - 1].ValDate;
  return true;
}

void TNWMContractAccountRows::Updated(bool AKept, qint64 AContract, qint64 AID, double AWinPercent, int AIsWinPart,
                                      double AMaxFull) {
  if (!TakeStamp(AKept))
    return;
  const auto contract = FContracts.find(AContract);
  if (contract == FContracts.end())
    return;
  std::vector<TRow>& rows = contract->Rows;
  // Updated rows are the latest ones as a rule: searched from the end.
  for (size_t i = rows.size(); i-- > 0;) {
    if (rows[i].ID != AID)
      continue;
    rows[i].WinPercent = AWinPercent;
    rows[i].IsWinPart = AIsWinPart;
    rows[i].MaxFull = AMaxFull;
    // A changed win percent or win part changes the running sums from this row on.
    contract->CleanTo = std::min(contract->CleanTo, i);
    return;
  }
  Clear();  // a row of a kept contract that is not kept: read everything again
}

void TNWMContractAccountRows::UpdateRunning(TContract& AContract) {
  // One running entry per row; the entries below CleanTo are already correct and are kept.
  AContract.Running.resize(AContract.Rows.size());
  for (size_t i = AContract.CleanTo; i < AContract.Rows.size(); ++i) {
    const TRow& row = AContract.Rows[i];
    // Each entry carries the previous one forward; row 0 starts from zeros.
    TRunning running = i > 0 ? AContract.Running[i - 1] : TRunning();
    Add(running.Mode[wpmNone], row.HasAmount, row.Amount, row.Shares, row.WinPercent);
    // Every row goes into the all-rows sum and into one of the other two: IsWinPart 1 into the
    // win-part sum, any other value into the no-win-part sum.
    Add(running.Mode[row.IsWinPart == 1 ? wpmOnlyWinPart : wpmOnlyNoWinPart], row.HasAmount, row.Amount, row.Shares,
        row.WinPercent);
    AContract.Running[i] = running;
  }
  AContract.CleanTo = AContract.Rows.size();
}

void TNWMContractAccountRows::Load(const QList<qint64>& AContracts) {
  QVariantList ids;
  for (qint64 id : AContracts)
    if (!FContracts.contains(id))
      ids.append(id);
  // Asking only for kept contracts costs no query.
  if (ids.isEmpty())
    return;
  // Bounded: the contracts not asked for now are dropped (and read again when summed again), so that a
  // pass booking contract after contract keeps no more than a few thousand.
  if (FContracts.size() + ids.size() > MaxKeptContracts) {
    const QSet<qint64> asked(AContracts.begin(), AContracts.end());
    FContracts.removeIf([&](const auto& AContract) { return !asked.contains(AContract.key()); });
  }
  // The stamp first: a write that lands while the rows are read makes them stale, never missed.
  const qint64 stamp = CurrentStamp();
  if (!FRead) {
    FRead = std::make_unique<TQVRecordSet>(FDb, AccountRecords);
    FRead->SetSelectFields({QStringLiteral("id"), QStringLiteral("productid"), QStringLiteral("valdate"),
                            QStringLiteral("amount"), QStringLiteral("shares"), QStringLiteral("winpercent"),
                            QStringLiteral("iswinpart"), QStringLiteral("maxfull")});
    // Lookup values are not loaded, because only raw ids and numbers are used.
    for (const QString& field : FRead->SelectFields())
      FRead->SetLoadLookupValues(field, false);
    // A single IN filter on productid, whose value is replaced for each read.
    FRead->Filters().AddFilter(QStringLiteral("productid"), QVariantList(), qftIn);
  }
  TQVRecordSet& rows = *FRead;
  rows.Close();
  rows.Filters()[rows.Filters().IndexOf(QStringLiteral("productid"))].Value = ids;
  rows.Open();
  // Closes the read even when an exception leaves the loop.
  struct TCloseOnLeave {
    TQVRecordSet& Rows;
    ~TCloseOnLeave() { Rows.Close(); }
  } closeOnLeave{rows};
  // Every requested contract is entered before its rows are read, so one without rows is kept too
  // and sums to an empty group.
  for (const QVariant& id : ids)
    FContracts.insert(id.toLongLong(), TContract());
  for (int i = 0; i < rows.RecordCount(); ++i) {
    TContract& contract = FContracts[rows.Value(i, QStringLiteral("productid")).toLongLong()];
    const QVariant valDate = rows.Value(i, QStringLiteral("valdate"));
    const QVariant amount = rows.Value(i, QStringLiteral("amount"));
    TRow row;
    row.ID = rows.Value(i, QStringLiteral("id")).toLongLong();
    // A Null or minimum value date counts as undated; Sums and IsLatest then refuse the contract.
    row.Dated = !valDate.isNull() && valDate.toDouble() > MinDateTime;
    row.ValDate = row.Dated ? valDate.toDouble() : MinDateTime;
    row.HasAmount = !amount.isNull();
    row.Amount = amount.toDouble();
    row.Shares = rows.Value(i, QStringLiteral("shares")).toDouble();
    row.WinPercent = rows.Value(i, QStringLiteral("winpercent")).toDouble();
    row.IsWinPart = rows.Value(i, QStringLiteral("iswinpart")).toInt();
    row.MaxFull = rows.Value(i, QStringLiteral("maxfull")).toDouble();
    if (!row.Dated)
      ++contract.Undated;
    contract.Rows.push_back(row);
  }
  rows.Close();
  for (const QVariant& id : ids) {
    TContract& contract = FContracts[id.toLongLong()];
    // The read has no order, so the rows are sorted here, and the running sums are rebuilt from
    // the first row.
    std::sort(contract.Rows.begin(), contract.Rows.end(),
              [](const TRow& ALeft, const TRow& ARight) { return Before(ALeft, ARight); });
    contract.CleanTo = 0;
  }
  // From here on, Kept answers True for as long as the table's stamp stays at the value taken
  // before the read.
  FStamp = stamp;
  FValid = true;
}

bool TNWMContractAccountRows::Sums(const QList<qint64>& AContracts, TWinPartMode AWinPartMode, TDateTime AToValDate,
                                   QList<TSums>& AResult) {
  AResult.clear();
  // Stale rows are dropped first, so Load reads every requested contract again.
  if (FValid && CurrentStamp() != FStamp)
    Clear();
  Load(AContracts);
  const bool toDate = AToValDate > MinDateTime;
  // The cut-off at stored precision, so it compares like the kept dates.
  const TDateTime to = toDate ? AsStored(AToValDate) : AToValDate;
  for (qint64 id : AContracts) {
    TContract& contract = FContracts[id];
    // Rows without a date sort differently on each database: such a contract is summed by the database.
    if (contract.Undated > 0)
      return false;
    UpdateRunning(contract);
    size_t count = contract.Rows.size();
    if (toDate)
      count = size_t(std::upper_bound(contract.Rows.begin(), contract.Rows.end(), to,
                                      [](TDateTime ADate, const TRow& ARow) { return ADate < ARow.ValDate; }) -
                     contract.Rows.begin());
    // A cut-off before the first row gives an empty TSums with Count 0: the contract has no group.
    AResult.append(count == 0 ? TSums() : contract.Running[count - 1].Mode[AWinPartMode]);
  }
  return true;
}
