#pragma once
// The contract-account rows of the contracts a pass has summed, kept in memory with running sums in
// date and id order, so that a contract's sum up to a date costs the same however many rows were
// booked before it. The engine's own bookings update the kept rows as they write them; any other
// write to the table (seen by its change stamp moving on) drops them, and the next sum reads them
// again. Only a running pass uses them (its writes are one transaction, every row visible).

#include "host/calc/CalcTypes.h"
#include "host/calc/HostDataTypes.h"
#include "host/rtl/DateTime.h"

#include <QHash>
#include <QList>
#include <QVariant>
#include <memory>
#include <vector>

class TDatabase;
class TQVRecordSet;

class TNWMContractAccountRows {
public:
  // What the grouped sum of a contract's rows answers: SUM(amount), SUM(shares), SUM(winpercent), and
  // the number of rows (no row: the contract has no group).
  struct TSums {
    double Amount = 0;
    double Shares = 0;
    double WinPercent = 0;
    int Count = 0;
  };

  // Contracts kept at most beside those a sum asks for at once.
  static constexpr int MaxKeptContracts = 4096;

  explicit TNWMContractAccountRows(TDatabase& ADb);
  ~TNWMContractAccountRows();

  // The sums of each contract's rows at or before AToValDate (every row for the minimum date) that
  // the win-part mode selects, added up in date and id order. Loads the contracts not kept yet; False
  // when the kept rows cannot answer (a row without date and a date given).
  bool Sums(const QList<qint64>& AContracts, TWinPartMode AWinPartMode, TDateTime AToValDate, QList<TSums>& AResult);

  // Around each write of the engine to the table: Kept before it (whether the rows kept are still the
  // table's), then the change made, with what Kept answered. A change reported after a write whose
  // stamp is not this transaction's own drops everything.
  bool Kept();
  void Inserted(bool AKept, qint64 AContract, qint64 AID, TDateTime AValDate, const QVariant& AAmount,
                double AShares, double AWinPercent, int AIsWinPart, double AMaxFull);
  void Updated(bool AKept, qint64 AContract, qint64 AID, double AWinPercent, int AIsWinPart, double AMaxFull);
  // The max-full of the contract's latest row at or before the date (0 and the minimum date without one),
  // when the contract is kept; False otherwise.
  bool MaxFull(qint64 AContract, TDateTime AToValDate, double& AMaxFull, TDateTime& AAtValDate);
  void Clear();
  // Whether the row is known to be the contract's latest in date and id order (no row after it).
  bool IsLatest(qint64 AContract, qint64 AID);

private:
  struct TRow {
    qint64 ID = 0;
    bool Dated = false;
    TDateTime ValDate = 0;
    bool HasAmount = false;
    double Amount = 0;
    double Shares = 0;
    double WinPercent = 0;
    int IsWinPart = 0;
    double MaxFull = 0;
  };
  // One running sum per win-part mode (every row, win part, no win part).
  struct TRunning {
    TSums Mode[3];
  };
  struct TContract {
    std::vector<TRow> Rows;  // in date and id order
    std::vector<TRunning> Running;
    size_t CleanTo = 0;  // the running sums are valid below this row
    int Undated = 0;
  };

  qint64 CurrentStamp();
  // After a write of the engine: the transaction's own stamp is kept, any other drops the rows.
  bool TakeStamp(bool AKept);
  void Load(const QList<qint64>& AContracts);
  static void Insert(TContract& AContract, const TRow& ARow);
  static void UpdateRunning(TContract& AContract);

  TDatabase& FDb;
  std::unique_ptr<TQVRecordSet> FRead;  // the read of contracts' rows, set up once
  QHash<qint64, TContract> FContracts;
  qint64 FStamp = 0;
  bool FValid = false;
};
