#pragma once
// The contracts a list form hands the contract-list reports ("Liste drucken"): a template run started from
// the form prints the list's own contracts in its query "a" (the list's schema, filters, order and scope,
// read again when the run asks), not the rows the template's query would read. The form holds a
// TContractListReportRows while it lives and names itself in each run's variables (AddTo); the calculation
// data module's list source finds it by that name. A run naming a list that is gone prints the template's
// own query.
#include <QString>
#include <QVariantMap>

#include <memory>

class TQVCustomRecordSet;
class TQVRecordSet;

class TContractListReportRows {
public:
  explicit TContractListReportRows(TQVCustomRecordSet& AList);
  ~TContractListReportRows();
  TContractListReportRows(const TContractListReportRows&) = delete;
  TContractListReportRows& operator=(const TContractListReportRows&) = delete;

  // The run variable naming the list.
  static const QString Variable;
  // Names this list in a run's variables.
  void AddTo(QVariantMap& AVariables) const;
  // A run of the list source begins: the rows read for the runs before are dropped.
  static void BeginRun();
  // The rows of the list AKey names for the running run: read at its first question and kept until the
  // next run begins or the list goes (nullptr: no such list).
  static TQVCustomRecordSet* Rows(const QVariant& AKey);

private:
  TQVCustomRecordSet& FList;
  qint64 FKey;
  std::unique_ptr<TQVRecordSet> FRows;
};
