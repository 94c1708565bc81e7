#pragma once
// Books received commissions ("nwmgc_commissions") onto their contracts in a calculation pass: matches
// commissions without contract to contracts, checks every open commission, then books one
// contract-account record per commission and marks it with the pass.
#include "host/data/QVRecordSet.h"
#include "plugins/src/shared/_ContractNumberIndex.h"
#include "plugins/src/shared/_CustomNWMCalculator.h"

#include <QHash>
#include <QSet>

#include <initializer_list>

#include <functional>
#include <memory>

class TCurrenciesPlugin;
class TdmCalvaneMain;
struct TCommissionTrialRow;

class TCommissionRecordSet : public TQVRecordSet {
public:
  using TQVRecordSet::TQVRecordSet;
  std::function<void(TDBSchemaFilters&)> OnCustomFilter;

protected:
  void InternalSetFiltersToSchema(TDBSchemaFilters& filters) override {
    if (OnCustomFilter)
      OnCustomFilter(filters);
  }
};

class TCommissionCalculator : public TCustomNWMCalculator {
public:
  explicit TCommissionCalculator(TdmCalvaneMain* AOwner);
  ~TCommissionCalculator() override;

  virtual void RefreshCommissions(bool ASetCalcToDate);
  virtual void CommissionsCustomFilter(TDBSchemaFilters& AFilters);
  bool Calculate() override;
  void CheckCommissions(IContractInfos* AContractInfos);
  void AutoPrepareCommissions(TQVCustomRecordSet& ACommissions, IContractInfos* ContractInfos, bool AShowProgress,
                              bool APrepareAll);
  qint64 GetPayRecordTypeByComType(qint64 ACommissionTypeID);
  qint64 GetComTypeByPayRecordType(qint64 APayRecordTypID);
  bool IsCommissionTypeCalcDisabled(qint64 ACommissionTypeID);
  // "Number: …; text; Customer: …; Value date …" of the record ARecNo of the record set (default: the
  // calculator's commissions), in the language set.
  QString GetCommissionText(int ARecNo, TQVCustomRecordSet* ARecordSet = nullptr) const;
  // The warning for a line that fits several contracts alike, naming those the user (AUser, for an import
  // by a user who does not see every contract) may see.
  QString AmbiguousContractText(int ARecNo, const TContractMatch& AMatch, const QString& AUser = {},
                                TQVCustomRecordSet* ARecordSet = nullptr) const;

  TCommissionRecordSet& Commissions() { return *FCommissions; }
  // Outside a run: what line ALineID would book now, per partner and currency, booked as the run books it
  // (the rate of the version it corrects included) and rolled back. False with AError when it books nothing.
  bool BookingTrial(qint64 ALineID, QList<TCommissionTrialRow>& ARows, QString& AError);

  bool FAutoMoveValutaDate = false;
  bool FCalcActiveCommissionsOnly = false;
  // Set: the contracts (by id) matching may choose; unset: every contract of the contract infos.
  std::function<bool(qint64)> FContractVisible;
  // A commission (its record number in the record set matched) that fits several contracts alike (its
  // number, or without number its customer's latest start day): it is left without contract.
  std::function<void(int ARecNo, const TContractMatch& AMatch)> OnAmbiguousContract;
  // "recordflags" bit of a line that matching leaves alone: its contract is assigned by hand (an import
  // found none its user may see).
  static constexpr qint64 AssignByHandFlag = 4;
  // "recordflags" bit of a line that agrees with another statement's line in all but its amount and may
  // correct it ("correctsid"): the run books it only once the clerk has decided (the bit cleared).
  static constexpr qint64 DecisionFlag = 8;
  // "recordflags" bit of a line the clerk decided on or edited by hand ("decidedon", "decidedby" say when
  // and who): an import of its statement again leaves it as it is, and holds the file's line instead when
  // it differs.
  static constexpr qint64 ClerkFlag = 16;

private:
  QString Text(const QString& AKey, const QVariantList& AArgs) const;
  void EnsureCommissionTypes();
  int CommissionTypeRow(qint64 AID);
  // Turns a line's amounts from the currency of its statement into its contract's at the rate valid on the
  // line's own value date. False, with a warning naming the currency and the date, when there is no such
  // rate: the line stays open.
  bool ToContractCurrency(int ARecNo, IContractInfos* AContractInfos, double& AAmount, double& AIncome, double& ABase,
                          double& AVolume, QString& ADescr);

  // What a correction's new version books differently: the note its rows carry ("(correction of line N of
  // MM/YYYY)") and the exchange-rate stamp its partner rows are converted at (that of the day the replaced
  // version was booked). Empty and 0 when nothing was taken back.
  struct TCorrection {
    QString Note;
    qint64 RateStamp = 0;
  };
  // The version of a chain whose rows a correction of ACorrects takes back: ACorrects, or, where that was
  // replaced before it was booked, the line it replaced, and so on; the day it was booked on and the
  // exchange-rate stamp its rows were converted at (valid then, or, where it replaced a booked version in
  // turn, that version's). ID 0 when none of them booked.
  struct TBookedVersion {
    qint64 ID = 0;
    TDateTime Day = MinDateTime;
    qint64 RateStamp = 0;
  };
  TBookedVersion BookedVersion(qint64 ACorrects, int ADepth = 0);
  // A line that replaces another ("correctsid"): books the reversal of every row that line booked, in this
  // pass on ABookDate (a row dated later on its own date), marks the partner rows of both as handled by the
  // pass, and adds the note to ADescr.
  TCorrection TakeBackReplaced(int ARecNo, TDateTime ABookDate, QString& ADescr);
  static TDateTime TakeBackDate(const QVariant& AOwnDate, TDateTime ABookDate);
  // Marks the taken-back partner rows (by id) and their take-back rows (the values) as handled by the pass.
  void MarkTakenBack(const QHash<qint64, qint64>& ACopies);
  // Adds ANote to the texts of the partner rows line AID booked in this pass.
  void NoteCorrection(qint64 AID, const QString& ANote);
  // A log line of the run; outside one (a trial) a warning or error is kept as the trial's reason.
  void Log(const QString& AMsg, TLogType AType, TQVCalcErrorJumpType AJumpType = cejNone, qint64 AJumpID = -1);
  // The range's sentence for the first value that is no amount; empty when all are.
  QString OutOfRange(std::initializer_list<double> AValues) const;

  TdmCalvaneMain* FOwner;
  // The lines the pre-check left open for the clerk's decision (by id).
  QSet<qint64> FHeld;
  // The open lines replaced before they were booked (by id): marked as booked, without rows.
  QSet<qint64> FSuperseded;
  std::unique_ptr<TCommissionRecordSet> FCommissions;
  std::unique_ptr<TQVRecordSet> FCommissionTypes;
  bool FCommissionTypesRead = false;
  // The booking dates (by id) of the lines the pre-check moves out of a settled period; their value
  // dates stay as the statement gives them.
  QHash<qint64, TDateTime> FBookDates;
  std::unique_ptr<TCurrenciesPlugin> FCurrencies;
  QString FTrialError;
};
