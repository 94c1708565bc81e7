#pragma once
// Record scripts: events raised for one row of a record set ("DoContractProductsChanged",
// "DoFieldValueChanged", ...). TQVCustomRecordSet::ExecuteScriptForRecord hands each event to
//   1. every registered function dispatcher that supports the pair (schema identifier, event name);
//   2. then the system script of the row's table (namespace "SQLTable.<table>"), when it has a function of
//      the event's name: one argument per parameter-list item, in order.
// The parameter list holds the row (a DIQVDataRecord; VarToDataRecord answers the record set) as item 0,
// the row number as item 1, then the event's own values. See docs/data-layer.md, "Record scripts".

#include "host/calc/CalcExport.h"

#include <QList>
#include <QString>
#include <QVariant>

class INamedVariantListData;
class TQVCustomRecordSet;

// Answers record script events of one or more schemas. A module creates its dispatcher, registers it with
// RegisterFunctionDispatcher and withdraws it (UnRegisterFunctionDispatcher, or by destroying it) before
// its library closes.
class NWM_CALC_EXPORT TCustomCVBFunctionDispatcher {
public:
  TCustomCVBFunctionDispatcher() = default;
  virtual ~TCustomCVBFunctionDispatcher();
  TCustomCVBFunctionDispatcher(const TCustomCVBFunctionDispatcher&) = delete;
  TCustomCVBFunctionDispatcher& operator=(const TCustomCVBFunctionDispatcher&) = delete;

  // Answers the event; true when it handled it. The base handles nothing.
  virtual bool CallFunction(const QString& ASchemaIdent, const QString& AFunctionName, INamedVariantListData* AParams);
  // Whether CallFunction is to be asked for this pair. The base supports nothing.
  virtual bool SupportsFunction(const QString& ASchemaIdent, const QString& AFunctionName);

  // The process-wide list, asked in registration order; a dispatcher registers once.
  static void RegisterFunctionDispatcher(TCustomCVBFunctionDispatcher* ADispatcher);
  static void UnRegisterFunctionDispatcher(TCustomCVBFunctionDispatcher* ADispatcher);
  static QList<TCustomCVBFunctionDispatcher*> RegisteredDispatchers();
};

// The schema identifier a record set's events carry: its table's name and "_schema" ("nwm_products_schema");
// a view showing the rows of a table (its access table), an alias and a field schema answer their base table's.
NWM_CALC_EXPORT QString RecordScriptSchemaIdent(const TQVCustomRecordSet& ARecordSet);

// What ExecuteScriptForRecord runs (installed when this library loads).
NWM_CALC_EXPORT bool ExecuteRecordScriptEvent(TQVCustomRecordSet& ARecordSet, int ARecNo, const QString& AScriptName,
                                              const QVariantList& AParams);

// Whether ExecuteRecordScriptEvent would hand the event to anything: a dispatcher supporting it or a system
// script function of that name (TQVCustomRecordSet::HasScriptForRecord asks it).
NWM_CALC_EXPORT bool RecordScriptEventHandled(const TQVCustomRecordSet& ARecordSet, const QString& AScriptName);
