#pragma once
// The record-formula factory: which processor class serves the records of a schema. A module
// registers its class (with a call-back that gives each new processor its definitions) and withdraws
// it before its library goes; a schema nobody registered gets the host's own processor.
#include "host/formula/CustomFormula.h"
#include "host/formula/FormulaExport.h"
#include "host/framework/HostDeclarations.h"

#include <QList>
#include <QReadWriteLock>
#include <functional>

class NWM_FORMULA_EXPORT TRecordFormulaFactory {
public:
  using TCreateFormula = std::function<IntfPtr<TCustomFormula>(TDatabase& ADb)>;
  // Called for every processor the factory makes of the class, on the thread that asks for it.
  using TLoadFormulaData = std::function<void(TCustomFormula& AFormula)>;

  // One class per schema: a second registration for a schema raises.
  void RegisterFormulaClass(const QString& ASchemaName, TDeclarationOwner AOwner, TCreateFormula ACreate,
                            TLoadFormulaData ALoadData = {});
  // Withdraws every class AOwner registered.
  void UnRegisterFormulaClasses(TDeclarationOwner AOwner);
  bool IsRegistered(const QString& ASchemaName) const;

  // A new processor for the records of ASchemaName, on ADb (the host's database when omitted).
  IntfPtr<TCustomFormula> CreateFormula(const QString& ASchemaName, TDatabase& ADb) const;
  IntfPtr<TCustomFormula> CreateFormula(const QString& ASchemaName) const;

private:
  struct TEntry {
    QString SchemaName;
    TDeclarationOwner Owner;
    TCreateFormula Create;
    TLoadFormulaData LoadData;
  };
  const TEntry* Find(const QString& ASchemaName) const;

  // Processors are also made on other threads (threaded record sets, background jobs).
  mutable QReadWriteLock FLock;
  QList<TEntry> FEntries;
};

// The host's one factory.
NWM_FORMULA_EXPORT TRecordFormulaFactory& RecordFormulaFactory();
