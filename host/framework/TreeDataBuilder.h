#pragma once
// Tree data: the closure table of a structure read from a source table of (id, parent id) rows.
// Rows of the target: (ancestor, descendant, level, relative level) for every person and every
// person below him, his own row included:
//   - the ancestor field holds the upper person, the child field the person below him;
//   - relative level: how many steps the child lies below the ancestor; 0 is the person's own row
//     (ancestor = child), 1 his direct reports, ...;
//   - level: the child's depth in the structure, 0 for a person without boss in the source (or whose
//     boss is not in it), 1 below him, ...; in a boss cycle a person's depth counts the steps up to the
//     person where the walk meets itself.
// So "everybody below X" is the children of X's rows with relative level above 0, and X with them all
// is every child of X's rows. A person whose boss is missing from the source (filtered out) heads a
// tree of his own; a walk up the bosses ends at a person it has met already, so a cycle is finite.
//
// BuildTreeData reads the source once and replaces the whole target in one transaction: a failed or
// aborted build leaves the old rows.
#include "host/framework/FrameworkExport.h"

#include <QString>

#include <functional>

class TDatabase;
class TQVCustomRecordSet;

class NWM_FRAMEWORK_EXPORT TCustomTreeDataBuilder {
public:
  explicit TCustomTreeDataBuilder(TDatabase& ADatabase);
  virtual ~TCustomTreeDataBuilder();

  // Source table and fields.
  QString SourceSchema;
  QString SourceIDField = QStringLiteral("id");
  QString SourceParentField = QStringLiteral("parentid");
  // Target table and fields.
  QString TargetSchema;
  QString TargetIDField = QStringLiteral("id");
  QString TargetChildField = QStringLiteral("childid");
  QString TargetLevelField = QStringLiteral("treelevel");
  QString TargetRelLevelField = QStringLiteral("reltreelevel");

  // The abort test, asked while the build runs: true stops it with EAbort and the target unchanged.
  std::function<bool()> OnCheckAbortCondition;

  // Reads the structure and replaces the target; answers the number of rows written.
  qint64 BuildTreeData();

protected:
  // Prepares the source record set (selected fields); overrides call the inherited one first and add
  // their filters.
  virtual void InitTreeStructure(TQVCustomRecordSet& ASource);
  TDatabase& Database() const { return FDb; }

private:
  void CheckAbort() const;
  TDatabase& FDb;
};
