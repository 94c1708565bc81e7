#pragma once
// Accessor of the commission-tables module. A commission table ("provisiontables") is of a kind that a
// module declares in the host's registries (THostRegistries::ProvisionTables: identifier, caption and the
// two key columns, X axis and Y axis). Its cells ("provisiontablecells") hold a value for an X key and a
// Y key valid from a date on; the cell valid at a date is the one with the latest "validfrom" on or before
// it. Users fill the tables through `nwmhost import` (parts "provisiontables" and "provisiontablecells").
// One accessor serves one thread (it keeps record sets).
#include "host/modules/ModulesExport.h"

#include "host/rtl/DateTime.h"

#include <QHash>
#include <QString>
#include <QVariant>
#include <memory>

class TDatabase;

// One commission table.
class ICVBProvisionTable {
public:
  virtual ~ICVBProvisionTable() = default;
  virtual qint64 ID() const = 0;
  virtual QString Caption() const = 0;
  // The identifier of the table's declared kind.
  virtual QString Kind() const = 0;
  // The key column of an axis as its kind declares it (0 the X axis, 1 the Y axis), e.g. "societyid",
  // "nwmproducttypeid" or "xaxiscolnumber"; empty for a kind nobody declared or another index.
  virtual QString KeyField(int AAxis) const = 0;
  // The value of the cell for the two keys valid at ADate; Null when there is none, when the cell is
  // empty or when a key is Null or no whole number.
  virtual QVariant GetValue(const QVariant& AXKey, const QVariant& AYKey, TDateTime ADate) const = 0;
};

class NWM_MODULES_EXPORT TProvisionTablesPlugin {
public:
  // ADatabase: nullptr for the host's database, reached at first use.
  explicit TProvisionTablesPlugin(TDatabase* ADatabase = nullptr);
  ~TProvisionTablesPlugin();
  TProvisionTablesPlugin(const TProvisionTablesPlugin&) = delete;
  TProvisionTablesPlugin& operator=(const TProvisionTablesPlugin&) = delete;

  // Whether the database holds the module's tables.
  bool Available() const;
  // The table with that id; nullptr when the module is not available or no table has the id. A table
  // handed out reads its cells again once they changed.
  std::shared_ptr<ICVBProvisionTable> GetProvisionTable(qint64 AID) const;

private:
  class TTable;
  TDatabase& Database() const;

  TDatabase* FDatabase;
  mutable QHash<qint64, std::shared_ptr<TTable>> FTables;
};
