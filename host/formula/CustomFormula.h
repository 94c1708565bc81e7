#pragma once
// The host's record-formula processor: formula and condition collections (see docs/record-formulas.md)
// evaluated over one row of a record set. A module derives from it for its schema, registers the class
// with the record-formula factory and overrides the hooks that say what an evaluation sees: helper
// record sets, look-up field values, calculation parameter values, the record an evaluation is on.
#include "host/formula/FormulaConditions.h"
#include "host/formula/FormulaDefinitions.h"
#include "host/formula/FormulaExport.h"
#include "host/formula/IRecordFormulas.h"

#include <memory>
#include <vector>

class Exception;
class TDatabase;
class TDataChangeNotifyManager;
class TQVCustomRecordSet;
struct TCatalogueField;

class NWM_FORMULA_EXPORT TCustomFormula : public TInterfacedObject, public IRecordFormulas {
public:
  // Nested evaluations deeper than this fail: a collection that reaches itself would never end.
  static constexpr int MaxEvaluationDepth = 64;

  TCustomFormula(TDatabase& ADb, const QString& ASchemaName);
  ~TCustomFormula() override;

  TDatabase& Database() const { return FDb; }

  // Where the definitions come from: record sets of a data module (read on this thread only), or a
  // copy of another processor's (for a processor on another thread). With neither, the processor
  // opens record sets of its own on its first need.
  void SetSources(const TFormulaSources& ASources);
  void AssignDefinitions(TCustomFormula& ASource);
  // The processor's preparation: reloads the definitions when their tables changed, or always with
  // AForce. A copy of another processor's definitions keeps them.
  void Invalidate(bool AForce);
  std::shared_ptr<const TFormulaDefinitions> Definitions();
  // Frees what the processor made for itself; it makes them again on its next need.
  virtual void UnInit();

  // Formula collection ACollectionID over row ARecNo of ARecord, from AStartValue (answered as it is
  // when the id names no collection). Errors name the collection and item.
  double Evaluate(qint64 ACollectionID, TQVCustomRecordSet* ARecord, int ARecNo, double AStartValue);
  bool EvaluateCondition(qint64 AConditionID, TQVCustomRecordSet* ARecord, int ARecNo, bool AStartValue);
  // Nesting of the evaluations running now (0 outside an evaluation).
  int EvaluationDepth() const { return FEvaluationDepth; }

  // Calculation-relevant fields: those of the record (AHelper empty) or of helper AHelper that items read.
  QStringList CalculationFields(const QString& AHelper = {});
  // The default value of a calculation parameter type, Null when it has none or does not exist.
  QVariant CalcParameterDefault(qint64 ACalcParameterTypeID);
  // The fields of the schema that formulas may read.
  QStringList ValidSchemaFields() const;
  // Numbers, booleans and dates that are no look-up ids.
  virtual bool GetIsValidSchemaField(const TCatalogueField& AField) const;
  // The helper record set of that name (names ignore case); the processor has none of its own.
  virtual bool GetHelper(const QString& AName, TQVCustomRecordSet*& AData);

  qint64 Get_CollectionIDByName(const QString& AName) override;
  QString Get_NameByCollectionID(qint64 AID) override;
  void Do_FillRequiredFields(QStringList& AFields) override;
  QString Get_SchemaName() override { return FSchemaName; }
  IntfPtr<IRecordConditions> Get_Conditions() override;
  double Do_Evaluate(qint64 ACollectionID, TQVCustomRecordSet* ADataRecord, int ADataRecNo, double AStartValue) override;
  IntfPtr<IRecordFormulas> Do_CreateClone(bool ACreatedThreadedClone) override;

protected:
  // A fresh processor of the same class with this one's settings (not its definitions).
  virtual IntfPtr<TCustomFormula> CreateInstance() const;
  // The value of look-up field AFieldIndex of the record: here its stored value.
  virtual void GetLookupFieldValue(TQVCustomRecordSet* ARecord, int ARecNo, int AFieldIndex, QVariant& AValue);
  // Adds the record fields an evaluation needs.
  virtual void AddRequiredRecordFields(QStringList& AFields);
  // The value of a calculation parameter: here the type's default.
  virtual void GetCalcParameterValue(TQVCustomRecordSet* ARecord, int ARecNo, QVariant& AValue, qint64 ACalcParameterTypeID);
  // Start and end of every evaluation, nested ones too; overrides call the base first.
  virtual void SetEvaluatingContract(TQVCustomRecordSet* ARecord, int ARecNo);
  virtual void EndEvaluation();

  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  friend class TFormulaEvaluation;
  template <class TResult, class TRun>
  TResult Bracketed(TQVCustomRecordSet* ARecord, int ARecNo, TRun ARun);
  void EnsureSources();
  void ForgetSources();
  // Prefixes the first error of an evaluation (not a silent abort) with where it happened.
  void LocateError(Exception& AError, const QString& AWhere);

  TDatabase& FDb;
  QString FSchemaName;
  TFormulaConditions FConditions{*this};
  TFormulaSources FSources;
  std::vector<std::unique_ptr<TQVCustomRecordSet>> FOwnSources;
  std::unique_ptr<TDataChangeNotifyManager> FSourceChanges;
  bool FCopied = false;
  std::shared_ptr<const TFormulaDefinitions> FDefinitions;
  int FEvaluationDepth = 0;
  bool FErrorLocated = false;
};
