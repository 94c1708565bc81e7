/*
 * Runs a record set's script events through every registered function dispatcher that supports the
 * event, then through the table's function in the system script repository. The record set reaches
 * this code through the runner and query installed when this file's statics initialize. Both
 * channels name the table by SchemaTable.
 */
#include "host/calc/RecordScripts.h"

#include "host/calc/HostScriptClasses.h"
#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/qvxml/NamedVariantList.h"
#include "host/rtl/Exceptions.h"
#include "host/script/TSystemScriptRepository.h"

#include <QMutex>
#include <memory>

namespace {

QMutex gDispatcherLock;

QList<TCustomCVBFunctionDispatcher*>& Dispatchers() {
  static QList<TCustomCVBFunctionDispatcher*> list;
  return list;
}

// Maps a schema to the table its scripts belong to: a view's access table, an alias's or field
// schema's base table, or else the schema's own name. A schema the catalogue does not know keeps
// the record set's name.
QString SchemaTable(const TQVCustomRecordSet& ARecordSet) {
  const TCatalogueSchema* schema = ARecordSet.Database().Catalogue().FindSchema(ARecordSet.SchemaName());
  if (!schema)
    return ARecordSet.SchemaName();
  if (schema->Kind == TCatalogueSchema::skView && !schema->AccessTable.isEmpty())
    return schema->AccessTable;
  if ((schema->Kind == TCatalogueSchema::skAlias || schema->Kind == TCatalogueSchema::skFieldSchema) && !schema->BaseTable.isEmpty())
    return schema->BaseTable;
  return schema->Name;
}

// Installed for the life of the process: the record set asks it for every record script event.
[[maybe_unused]] const bool gInstalled = [] {
  TQVCustomRecordSet::SetRecordScriptRunner(&ExecuteRecordScriptEvent);
  TQVCustomRecordSet::SetRecordScriptHandlerQuery(&RecordScriptEventHandled);
  return true;
}();

} // namespace

// A dispatcher leaves the list when destroyed, so later events do not reach it.
TCustomCVBFunctionDispatcher::~TCustomCVBFunctionDispatcher() { UnRegisterFunctionDispatcher(this); }

bool TCustomCVBFunctionDispatcher::CallFunction(const QString&, const QString&, INamedVariantListData*) { return false; }

bool TCustomCVBFunctionDispatcher::SupportsFunction(const QString&, const QString&) { return false; }

void TCustomCVBFunctionDispatcher::RegisterFunctionDispatcher(TCustomCVBFunctionDispatcher* ADispatcher) {
  QMutexLocker lock(&gDispatcherLock);
  if (ADispatcher && !Dispatchers().contains(ADispatcher))
    Dispatchers().append(ADispatcher);
}

void TCustomCVBFunctionDispatcher::UnRegisterFunctionDispatcher(TCustomCVBFunctionDispatcher* ADispatcher) {
  QMutexLocker lock(&gDispatcherLock);
  Dispatchers().removeAll(ADispatcher);
}

QList<TCustomCVBFunctionDispatcher*> TCustomCVBFunctionDispatcher::RegisteredDispatchers() {
  QMutexLocker lock(&gDispatcherLock);
  // Answers a copy, so callers iterate without the lock, and a dispatcher may register or
  // unregister while it is being called.
  return Dispatchers();
}

QString RecordScriptSchemaIdent(const TQVCustomRecordSet& ARecordSet) {
  return SchemaTable(ARecordSet) + QStringLiteral("_schema");
}

bool ExecuteRecordScriptEvent(TQVCustomRecordSet& ARecordSet, int ARecNo, const QString& AScriptName,
                              const QVariantList& AParams) {
  // A row in insert at the current RecNo skips the range check. Any other ARecNo must lie in 0 to
  // RecordCount-1, for example 0 to 4 for 5 records.
  const bool newRow = ARecordSet.State() == rsInsert && ARecNo == ARecordSet.RecNo();  // not stored yet
  if (!newRow && (ARecNo < 0 || ARecNo >= ARecordSet.RecordCount()))
    throw Exception(QStringLiteral("Record script %1 of \"%2\": no row %3").arg(AScriptName, ARecordSet.SchemaName()).arg(ARecNo));
  // The row's value lasts as long as the event: a holder a script or dispatcher kept raises afterwards.
  const auto life = std::make_shared<int>(0);
  QVariantList items{DataRecordToVar(&ARecordSet, TObjectLife(life)), ARecNo};
  items += AParams;
  bool handled = false;

  const QList<TCustomCVBFunctionDispatcher*> dispatchers = TCustomCVBFunctionDispatcher::RegisteredDispatchers();
  if (!dispatchers.isEmpty()) {
    const QString ident = RecordScriptSchemaIdent(ARecordSet);
    IntfPtr<TNamedVariantList> list(NewInterfaced<TNamedVariantList>());
    // Arguments are named by position: "record", then "recno", then each extra parameter as param
    // plus its list index, so the first extra one is param2.
    for (int i = 0; i < items.size(); ++i)
      list->Append(i == 0 ? QStringLiteral("record") : i == 1 ? QStringLiteral("recno") : QStringLiteral("param%1").arg(i),
                   items[i]);
    for (TCustomCVBFunctionDispatcher* dispatcher : dispatchers)
      if (dispatcher->SupportsFunction(ident, AScriptName))
        handled = dispatcher->CallFunction(ident, AScriptName, list.get()) || handled;
  }

  IMainInterface* main = HostMainInterface();
  if (TSystemScriptRepository* scripts = main ? main->SystemScriptRepository() : nullptr) {
    TSystemScriptNameSpace ns = scripts->NameSpace(TSystemScriptRepository::TableNameSpace(SchemaTable(ARecordSet)));
    if (ns.FunctionExists(AScriptName)) {
      QVariantList values = items;
      // An empty slot after the arguments receives the script's result.
      values << QVariant();
      ns.Execute(AScriptName, values);
      const QVariant result = values.last();
      // Only a boolean result can say "not handled"; any other result, an untouched slot included,
      // counts as handled.
      handled = (result.typeId() == QMetaType::Bool ? result.toBool() : true) || handled;
    }
  }
  return handled;
}

// Answers whether an event would be handled, without running it: true for any supporting
// dispatcher, else whether the table's namespace has a function of that name. It answers false
// when there is no main interface or no repository.
bool RecordScriptEventHandled(const TQVCustomRecordSet& ARecordSet, const QString& AScriptName) {
  const QList<TCustomCVBFunctionDispatcher*> dispatchers = TCustomCVBFunctionDispatcher::RegisteredDispatchers();
  if (!dispatchers.isEmpty()) {
    const QString ident = RecordScriptSchemaIdent(ARecordSet);
    for (TCustomCVBFunctionDispatcher* dispatcher : dispatchers)
      if (dispatcher->SupportsFunction(ident, AScriptName))
        return true;
  }
  IMainInterface* main = HostMainInterface();
  if (TSystemScriptRepository* scripts = main ? main->SystemScriptRepository() : nullptr)
    return scripts->NameSpace(TSystemScriptRepository::TableNameSpace(SchemaTable(ARecordSet))).FunctionExists(AScriptName);
  return false;
}
