/*
 * Holds the record-formula definitions of one schema and evaluates formulas and conditions against
 * a record. The definitions come from five record sets, either handed in by SetSources, opened by
 * the processor itself on first need, or taken over from another processor, in which case
 * Invalidate leaves them alone. Definitions reloads them when their tables changed, except during
 * an evaluation, where Bracketed keeps the outermost evaluation's set and counts the nesting
 * depth.
 */
#include "host/formula/CustomFormula.h"

#include "host/data/Catalogue.h"
#include "host/data/DataChangeNotifyManager.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/formula/FormulaEvaluation.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QtGlobal>

// Nothing is opened here: the record sets are made on the first call that needs the definitions.
TCustomFormula::TCustomFormula(TDatabase& ADb, const QString& ASchemaName) : FDb(ADb), FSchemaName(ASchemaName) {}

TCustomFormula::~TCustomFormula() {
  // A destructor cannot raise: freeing a processor inside its own evaluation is a programming error.
  if (FEvaluationDepth > 0)
    qFatal("Assertion failed: record-formula processor of \"%s\" freed during an evaluation", qPrintable(FSchemaName));
}

// All five sources are checked before anything is dropped, so a missing one leaves the processor
// as it was. Given sources are not owned, and the definitions load from them on next use.
void TCustomFormula::SetSources(const TFormulaSources& ASources) {
  for (TQVCustomRecordSet* source : ASources.All())
    if (!source) throw Exception(QStringLiteral("Record formulas of \"%1\": a source record set is missing").arg(FSchemaName));
  ForgetSources();
  FSources = ASources;
}

// The definitions are taken before ForgetSources, which would drop them when ASource is this
// object; FCopied then stops Invalidate from replacing them.
void TCustomFormula::AssignDefinitions(TCustomFormula& ASource) {
  std::shared_ptr<const TFormulaDefinitions> definitions = ASource.Definitions();
  ForgetSources();
  FDefinitions = std::move(definitions);
  FCopied = true;
}

void TCustomFormula::ForgetSources() {
  FSources = {};
  FSourceChanges.reset();
  FOwnSources.clear();
  FDefinitions.reset();
  FCopied = false;
}

// A set Formulas source means sources are already in place; otherwise the five own record sets are
// listed in the order of the tables above.
void TCustomFormula::EnsureSources() {
  if (FSources.Formulas) return;
  for (const char* table : {"nwm_contractformulas", "nwm_contractformulaitems", "nwm_contractformulaconditions",
                            "nwm_contractformulaconditionitems", "nwm_calcparametertypes"})
    FOwnSources.push_back(std::make_unique<TQVRecordSet>(FDb, QLatin1String(table)));
  FSources = {FOwnSources[0].get(), FOwnSources[1].get(), FOwnSources[2].get(), FOwnSources[3].get(), FOwnSources[4].get()};
}

// The change manager is made once, over the schema names of the current sources; AForce refreshes
// every active set, otherwise each set checks for itself, and the definitions are loaded again
// either way.
void TCustomFormula::Invalidate(bool AForce) {
  if (FCopied) return;
  EnsureSources();
  if (!FSourceChanges) {
    QStringList tables;
    for (TQVCustomRecordSet* source : FSources.All()) tables << source->SchemaName();
    FSourceChanges = std::make_unique<TDataChangeNotifyManager>(FDb, tables);
  }
  // One change-stamp read for all five tables; the record sets are asked only when one changed.
  if (!AForce && FDefinitions && !FSourceChanges->HasChanges()) return;
  FSourceChanges->Reset();
  for (TQVCustomRecordSet* source : FSources.All()) {
    if (AForce && source->Active())
      source->Refresh();
    else
      source->CheckForRefresh();
  }
  FDefinitions = TFormulaDefinitions::Load(FSources);
}

// During an evaluation the held definitions are returned unchanged once present; the shared
// pointer keeps a set alive for a caller even after a reload replaces it.
std::shared_ptr<const TFormulaDefinitions> TCustomFormula::Definitions() {
  if (FEvaluationDepth == 0 || !FDefinitions) Invalidate(false);
  return FDefinitions;
}

void TCustomFormula::UnInit() {
  if (!FOwnSources.empty()) ForgetSources();
}

template <class TResult, class TRun>
TResult TCustomFormula::Bracketed(TQVCustomRecordSet* ARecord, int ARecNo, TRun ARun) {
  // The limit is checked before the depth grows, so a refusal leaves the count unchanged and owes
  // no EndEvaluation.
  if (FEvaluationDepth >= MaxEvaluationDepth)
    throw Exception(QStringLiteral("formulas nest deeper than %1 levels (does a formula use itself?)").arg(MaxEvaluationDepth));
  // Keeps the definitions of the outermost evaluation for the nested ones.
  std::shared_ptr<const TFormulaDefinitions> definitions = Definitions();
  // Reset only at the outermost level, so LocateError prefixes one location for the whole nested
  // evaluation.
  if (FEvaluationDepth == 0) FErrorLocated = false;
  SetEvaluatingContract(ARecord, ARecNo);
  TResult result;
  try {
    result = ARun(*definitions);
  } catch (...) {
    EndEvaluation();
    throw;
  }
  EndEvaluation();
  return result;
}

// A record number below 0 means the record set's current row (callers pass -2 for it).
static int EvaluatedRow(TQVCustomRecordSet* ARecord, int ARecNo) { return ARecNo < 0 && ARecord ? ARecord->RecNo() : ARecNo; }

double TCustomFormula::Evaluate(qint64 ACollectionID, TQVCustomRecordSet* ARecord, int ARecNo, double AStartValue) {
  // Example: ARecNo -2 with a record set on row 5 evaluates row 5; without a record set it stays
  // -2.
  ARecNo = EvaluatedRow(ARecord, ARecNo);
  return Bracketed<double>(ARecord, ARecNo, [&](const TFormulaDefinitions& ADefinitions) {
    const TFormulaCollection* collection = ADefinitions.Formula(ACollectionID);
    return collection ? TFormulaEvaluation(*this, ADefinitions, ARecord, ARecNo).RunFormula(*collection, AStartValue) : AStartValue;
  });
}

bool TCustomFormula::EvaluateCondition(qint64 AConditionID, TQVCustomRecordSet* ARecord, int ARecNo, bool AStartValue) {
  ARecNo = EvaluatedRow(ARecord, ARecNo);
  return Bracketed<bool>(ARecord, ARecNo, [&](const TFormulaDefinitions& ADefinitions) {
    const TConditionCollection* collection = ADefinitions.Condition(AConditionID);
    // Without the condition or its items the start value is the answer; otherwise it is not used.
    if (!collection || collection->Items.isEmpty()) return AStartValue;
    return TFormulaEvaluation(*this, ADefinitions, ARecord, ARecNo).RunCondition(*collection);
  });
}

void TCustomFormula::LocateError(Exception& AError, const QString& AWhere) {
  // Example: "division by zero" located at "Formula A" becomes "Formula A: division by zero";
  // later calls in the same evaluation leave it as it is.
  if (FErrorLocated) return;
  AError.SetMessage(AWhere + QStringLiteral(": ") + AError.Message());
  FErrorLocated = true;
}

QStringList TCustomFormula::CalculationFields(const QString& AHelper) { return Definitions()->Fields(AHelper); }

QVariant TCustomFormula::CalcParameterDefault(qint64 ACalcParameterTypeID) {
  const TCalcParameterType* type = Definitions()->ParameterType(ACalcParameterTypeID);
  return type && !VarIsEmpty(type->DefaultValue) ? type->DefaultValue : Null();
}

QStringList TCustomFormula::ValidSchemaFields() const {
  QStringList fields;
  if (const TCatalogueSchema* schema = FDb.Catalogue().FindSchema(FSchemaName))
    for (const TCatalogueField& field : schema->Fields)
      if (GetIsValidSchemaField(field)) fields << field.Name;
  return fields;
}

bool TCustomFormula::GetIsValidSchemaField(const TCatalogueField& AField) const {
  // The row version is the data layer's bookkeeping, no value of the row.
  if (AField.IsLookup() || AField.Name == TCatalogueSchema::RowVersionField()) return false;
  // Only id, integer, float, boolean and date-time fields qualify; lookup fields are refused
  // before the type is looked at.
  switch (AField.Type) {
    case TDbType::Id:
    case TDbType::Integer:
    case TDbType::Float:
    case TDbType::Boolean:
    case TDbType::DateTime: return true;
    default: return false;
  }
}

bool TCustomFormula::GetHelper(const QString& AName, TQVCustomRecordSet*& AData) {
  AData = nullptr;
  return false;
}

qint64 TCustomFormula::Get_CollectionIDByName(const QString& AName) { return Definitions()->FormulaIDByName(AName); }

QString TCustomFormula::Get_NameByCollectionID(qint64 AID) {
  const TFormulaCollection* collection = Definitions()->Formula(AID);
  return collection ? collection->Name : QString();
}

void TCustomFormula::Do_FillRequiredFields(QStringList& AFields) { AddRequiredRecordFields(AFields); }

IntfPtr<IRecordConditions> TCustomFormula::Get_Conditions() { return IntfPtr<IRecordConditions>(&FConditions); }

double TCustomFormula::Do_Evaluate(qint64 ACollectionID, TQVCustomRecordSet* ADataRecord, int ADataRecNo, double AStartValue) {
  return Evaluate(ACollectionID, ADataRecord, ADataRecNo, AStartValue);
}

IntfPtr<IRecordFormulas> TCustomFormula::Do_CreateClone(bool ACreatedThreadedClone) {
  IntfPtr<TCustomFormula> clone = CreateInstance();
  // A threaded clone, or a clone of a copy, shares the definitions; a clone of a processor with
  // given sources shares those sources; a processor with its own sets leaves the clone to open its
  // own.
  if (ACreatedThreadedClone || FCopied)
    clone->AssignDefinitions(*this);
  else if (FOwnSources.empty() && FSources.Formulas)
    clone->SetSources(FSources);
  return IntfPtr<IRecordFormulas>(clone.get());
}

IntfPtr<TCustomFormula> TCustomFormula::CreateInstance() const { return NewInterfaced<TCustomFormula>(FDb, FSchemaName); }

void TCustomFormula::GetLookupFieldValue(TQVCustomRecordSet* ARecord, int ARecNo, int AFieldIndex, QVariant& AValue) {
  AValue = ARecord->Value(ARecNo, ARecord->FieldName(AFieldIndex));
}

void TCustomFormula::AddRequiredRecordFields(QStringList& AFields) {
  // Case-insensitive: a field already listed in any case is not added again, and new ones go to
  // the end.
  for (const QString& field : CalculationFields())
    if (!AFields.contains(field, Qt::CaseInsensitive)) AFields.append(field);
}

void TCustomFormula::GetCalcParameterValue(TQVCustomRecordSet* ARecord, int ARecNo, QVariant& AValue, qint64 ACalcParameterTypeID) {
  AValue = CalcParameterDefault(ACalcParameterTypeID);
}

void TCustomFormula::SetEvaluatingContract(TQVCustomRecordSet* ARecord, int ARecNo) { ++FEvaluationDepth; }

void TCustomFormula::EndEvaluation() { --FEvaluationDepth; }

bool TCustomFormula::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<IRecordFormulas, IRecordProcessor>(this, iid, obj) || TInterfacedObject::GetInterface(iid, obj);
}
