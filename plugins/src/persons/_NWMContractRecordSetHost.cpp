#include "plugins/src/persons/_NWMContractRecordSetHost.h"

TAddEditContractRecordSet::TAddEditContractRecordSet(TDatabase& ADb) : TCVBNonModalRecordSet(ADb) {
  AddSchemaVariable(QStringLiteral("prtypeid"));
  AddSchemaVariable(QStringLiteral("customerid"));
  AddSchemaVariable(QStringLiteral("contractstateid"));
}

// A new contract starts in its product type's initial state where the schema has a state.
void TAddEditContractRecordSet::DoDefaultValuesLoaded(int RecNo) {
  if (FDefaultContractStateID > 0 && IndexOfField(QStringLiteral("contractstateid")) >= 0 && Value(RecNo, QStringLiteral("contractstateid")).isNull())
    LoadDefaultValues([this] { SetValue(QStringLiteral("contractstateid"), FDefaultContractStateID); });
}
