#pragma once
// The condition processor of a TCustomFormula. It lives inside its formula processor and counts
// references on it, so a caller holding the conditions keeps the formulas alive.
#include "host/formula/FormulaExport.h"
#include "host/formula/IRecordConditions.h"

class TCustomFormula;

class NWM_FORMULA_EXPORT TFormulaConditions : public IRecordConditions {
public:
  explicit TFormulaConditions(TCustomFormula& AOwner) : FOwner(AOwner) {}
  TFormulaConditions(const TFormulaConditions&) = delete;
  TFormulaConditions& operator=(const TFormulaConditions&) = delete;
  virtual ~TFormulaConditions() = default;

  long QueryInterface(const TGUID& iid, void** obj) override;
  int _AddRef() override;
  int _Release() override;

  qint64 Get_CollectionIDByName(const QString& AName) override;
  QString Get_NameByCollectionID(qint64 AID) override;
  void Do_FillRequiredFields(QStringList& AFields) override;
  QString Get_SchemaName() override;
  bool Do_Evaluate(qint64 ACollectionID, TQVCustomRecordSet* ADataRecord, int ADataRecNo, bool AStartValue) override;

private:
  TCustomFormula& FOwner;
};
