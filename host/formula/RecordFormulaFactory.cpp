/*
 * Keeps one entry per schema in a list guarded by a read-write lock. Registering appends after a
 * case-insensitive duplicate check, and withdrawing removes entries by owner. Creating copies the
 * entry's call-backs under the read lock and calls them unlocked. A schema with no entry gets a
 * TCustomFormula built directly with that schema name, and no loader runs for it.
 */
#include "host/formula/RecordFormulaFactory.h"

#include "host/framework/HostDatabase.h"
#include "host/rtl/Exceptions.h"

void TRecordFormulaFactory::RegisterFormulaClass(const QString& ASchemaName, TDeclarationOwner AOwner, TCreateFormula ACreate,
                                                 TLoadFormulaData ALoadData) {
  if (!ACreate) throw Exception(QStringLiteral("Record-formula factory: the class for \"%1\" has no constructor").arg(ASchemaName));
  QWriteLocker lock(&FLock);
  // The check and the append happen under one write lock, so two threads registering the same
  // schema cannot both succeed.
  if (Find(ASchemaName))
    throw Exception(QStringLiteral("Record-formula factory: \"%1\" has a formula class already").arg(ASchemaName));
  QString name = ASchemaName;
  name.detach();  // a literal in a module's library would go with the library
  FEntries.append({name, AOwner, std::move(ACreate), std::move(ALoadData)});
}

void TRecordFormulaFactory::UnRegisterFormulaClasses(TDeclarationOwner AOwner) {
  QWriteLocker lock(&FLock);
  FEntries.removeIf([AOwner](const TEntry& AEntry) { return AEntry.Owner == AOwner; });
}

bool TRecordFormulaFactory::IsRegistered(const QString& ASchemaName) const {
  QReadLocker lock(&FLock);
  return Find(ASchemaName) != nullptr;
}

IntfPtr<TCustomFormula> TRecordFormulaFactory::CreateFormula(const QString& ASchemaName, TDatabase& ADb) const {
  // The call-backs are copied so that the entry may be withdrawn from the list while they run.
  TCreateFormula create;
  TLoadFormulaData loadData;
  {
    QReadLocker lock(&FLock);
    if (const TEntry* entry = Find(ASchemaName)) {
      create = entry->Create;
      loadData = entry->LoadData;
    }
  }
  // The module's code runs outside the lock: it may ask the factory again.
  IntfPtr<TCustomFormula> formula = create ? create(ADb) : NewInterfaced<TCustomFormula>(ADb, ASchemaName);
  if (!formula) throw Exception(QStringLiteral("Record-formula factory: the class for \"%1\" made no processor").arg(ASchemaName));
  if (loadData) loadData(*formula);
  return formula;
}

IntfPtr<TCustomFormula> TRecordFormulaFactory::CreateFormula(const QString& ASchemaName) const {
  return CreateFormula(ASchemaName, HostDatabaseRef());
}

// Linear scan ignoring case; every caller holds FLock, for reading or writing.
const TRecordFormulaFactory::TEntry* TRecordFormulaFactory::Find(const QString& ASchemaName) const {
  for (const TEntry& entry : FEntries)
    if (entry.SchemaName.compare(ASchemaName, Qt::CaseInsensitive) == 0) return &entry;
  return nullptr;
}

TRecordFormulaFactory& RecordFormulaFactory() {
  // Built on the first call; C++ makes this initialisation thread-safe.
  static TRecordFormulaFactory factory;
  return factory;
}
