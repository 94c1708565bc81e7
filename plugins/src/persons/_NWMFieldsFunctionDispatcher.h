#pragma once
// The calculation data module's answers to the record script events of claim, contract and premium
// invoice rows: a claim filled from its contract and given its initial type, cover type and state, the
// contract's token of current typed products, and an invoice filled from its contract with the
// difference of its amounts.
#include "host/calc/RecordScripts.h"

class TdmPluginNWMCalculations;

class TCVBNWMFieldsFunctionDispatcher : public TCustomCVBFunctionDispatcher {
public:
  explicit TCVBNWMFieldsFunctionDispatcher(TdmPluginNWMCalculations* AOwner) : FOwner(AOwner) {}

  bool CallFunction(const QString& ASchemaIdent, const QString& AFunctionName, INamedVariantListData* AParams) override;
  bool SupportsFunction(const QString& ASchemaIdent, const QString& AFunctionName) override;
  TdmPluginNWMCalculations* NWMCalculationsDM() const { return FOwner; }

private:
  TdmPluginNWMCalculations* FOwner;
};
