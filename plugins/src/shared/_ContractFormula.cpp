/*
 * Ties the host formula processor to the contract being evaluated. SetEvaluatingContract records
 * the contract, owner and customer ids of the outermost evaluation, and EndEvaluation clears them.
 * GetHelper and GetCalcParameterValue open helper record sets through UseHelper, filtered by those
 * ids. The sets are kept between evaluations and are only checked for changes once per evaluation.
 * Typed-option look-ups read a threaded clone of the options set, made on first use and handed
 * back when the outermost evaluation ends or when the source is replaced.
 */
#include "plugins/src/shared/_ContractFormula.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <utility>

namespace {

const QString ContractsSchemaName = QStringLiteral("nwm_products");
const QString TypedOptionsTable = QStringLiteral("nwm_contracttypedlookupdata");

// The id in a field of the row, 0 when the record has no such field or the row holds none.
qint64 IdOf(TQVCustomRecordSet* ARecord, int ARecNo, const QString& AField) {
  // A missing field, a null record or a row outside 0..RecordCount()-1 yields 0 without reading
  // the record.
  if (!ARecord || ARecord->IndexOfField(AField) < 0 || ARecNo < 0 || ARecNo >= ARecord->RecordCount()) return 0;
  return VarToInt64Def(ARecord->Value(ARecNo, AField));
}

// The table name is compared without regard to case, so a catalogue that spells it in capitals
// still marks the field as a typed option.
bool IsTypedOption(const TCatalogueField& AField) { return AField.LookupTable.compare(TypedOptionsTable, Qt::CaseInsensitive) == 0; }

void AddOnce(QStringList& AFields, const QString& AField) {
  // Names differing only in case count as one, and the spelling added first is kept.
  if (!AFields.contains(AField, Qt::CaseInsensitive)) AFields.append(AField);
}

}  // namespace

TContractFormula::TContractFormula(TDatabase& ADb) : TCustomFormula(ADb, ContractsSchemaName) {}

// A clone still held goes back to its source here, so the source must outlive a formula that is
// mid-evaluation.
TContractFormula::~TContractFormula() { ReleaseTypedOptions(); }

void TContractFormula::SetTypedOptions(TQVCustomRecordSet* AOptions, TTypedOptionAmount ACalculateAmount) {
  // A clone must be destroyed by the record set that made it, so any held clone goes back to the
  // old source before the pointer is replaced.
  ReleaseTypedOptions();
  FTypedOptionsSource = AOptions;
  FCalculateTypedOptionAmount = std::move(ACalculateAmount);
}

void TContractFormula::UnInit() {
  TCustomFormula::UnInit();
  // Only the record sets are dropped; the next UseHelper builds them anew with the same schema and
  // filter field.
  for (THelperSet* helper : {&FContractProducts, &FContractCustomer, &FContractOwner, &FOwnerParameters}) helper->RecordSet.reset();
}

const TCatalogueSchema* TContractFormula::ContractsSchema() {
  // The flag caches a null result too, so a schema that no catalogue declares is looked up once,
  // not on every field.
  if (!FContractsSchemaFetched) {
    FContractsSchema = Database().Catalogue().FindSchema(ContractsSchemaName);
    FContractsSchemaFetched = true;
  }
  return FContractsSchema;
}

bool TContractFormula::GetHelper(const QString& AName, TQVCustomRecordSet*& AData) {
  // Helper names match in any case; any other name is left to the base processor.
  const QString name = AName.toLower();
  if (name == QLatin1String("contract_products"))
    AData = &UseHelper(FContractProducts, FContractID);
  else if (name == QLatin1String("contract_customer"))
    AData = &UseHelper(FContractCustomer, FCustomerID, AddressFields(name));
  else if (name == QLatin1String("contract_owner"))
    AData = &UseHelper(FContractOwner, FOwnerID, AddressFields(name));
  else
    return TCustomFormula::GetHelper(AName, AData);
  return true;
}

TQVCustomRecordSet& TContractFormula::UseHelper(THelperSet& AHelper, qint64 AID, const QStringList& AFields) {
  // The record set is built on first use, and the listed fields are set not to load their look-up
  // values.
  if (!AHelper.RecordSet) {
    AHelper.RecordSet = std::make_unique<TQVRecordSet>(Database(), AHelper.Schema);
    for (const QString& field : AHelper.NoLookupValues) AHelper.RecordSet->SetLoadLookupValues(field, false);
  }
  TQVRecordSet& set = *AHelper.RecordSet;
  const int filter = set.Filters().IndexOf(AHelper.FilterField);
  // An absent filter value reads as -1, so an active set reloads whenever its filter, its id or
  // its select fields differ from the request. For example, customer 12 followed by customer 15
  // refreshes the set.
  const bool same = set.Active() && filter >= 0 && VarToInt64Def(set.Filters()[filter].Value, -1) == AID &&
                    set.SelectFields() == AFields;
  if (!same) {
    set.SetFilter(AHelper.FilterField, AID);
    set.SetSelectFields(AFields);
    set.Refresh();
  } else if (!AHelper.Checked) {
    // With unchanged parameters, the first use in an evaluation only checks whether the tables
    // changed, and later uses check nothing.
    set.CheckForRefresh();
  }
  // The flag is set after a full refresh as well, so that refresh counts as this evaluation's
  // check.
  AHelper.Checked = true;
  return set;
}

// The address columns the formulas read from this helper, and "id"; the others are not loaded.
QStringList TContractFormula::AddressFields(const QString& AHelper) {
  QStringList fields{QStringLiteral("id")};
  // Customer and owner share the address schema, so the customer helper's schema serves both.
  // Without it only "id" is loaded, and names the catalogue does not know are dropped, with known
  // ones in the catalogue's spelling.
  const TCatalogueSchema* schema = Database().Catalogue().FindSchema(FContractCustomer.Schema);
  for (const QString& field : CalculationFields(AHelper))
    if (const TCatalogueField* known = schema ? schema->FindField(field) : nullptr) AddOnce(fields, known->Name);
  return fields;
}

bool TContractFormula::GetIsValidSchemaField(const TCatalogueField& AField) const {
  // Typed-option fields are accepted on top of whatever the base processor accepts.
  return TCustomFormula::GetIsValidSchemaField(AField) || IsTypedOption(AField);
}

IntfPtr<TCustomFormula> TContractFormula::CreateInstance() const {
  // The new instance shares the options source and calculation but not the clone; it makes its own
  // on first use.
  IntfPtr<TContractFormula> instance = NewInterfaced<TContractFormula>(Database());
  instance->SetTypedOptions(FTypedOptionsSource, FCalculateTypedOptionAmount);
  return IntfPtr<TCustomFormula>(instance.get());
}

void TContractFormula::GetLookupFieldValue(TQVCustomRecordSet* ARecord, int ARecNo, int AFieldIndex, QVariant& AValue) {
  const QString field = ARecord->FieldName(AFieldIndex);
  // Fields not described in the contracts schema, or not typed options, keep the base look-up.
  const TCatalogueField* described = ContractsSchema() ? ContractsSchema()->FindField(field) : nullptr;
  if (!described || !IsTypedOption(*described)) {
    TCustomFormula::GetLookupFieldValue(ARecord, ARecNo, AFieldIndex, AValue);
    return;
  }
  if (!FTypedOptionsSource || !FCalculateTypedOptionAmount)
    throw Exception(QStringLiteral("typed option amounts are not available (field \"%1\")").arg(field));
  // The field holds the option id, and the amount comes from the calculation applied to this
  // evaluation's clone.
  AValue = FCalculateTypedOptionAmount(ARecord, ARecNo, TypedOptions(), VarToInt64Def(ARecord->Value(ARecNo, field)));
}

TQVCustomRecordSet& TContractFormula::TypedOptions() {
  if (!FTypedOptions) {
    // The clone is made and checked for changes on first use only, then reused until
    // ReleaseTypedOptions.
    FTypedOptions = FTypedOptionsSource->CreateThreadedClone();
    FTypedOptions->CheckForRefresh();
  }
  return *FTypedOptions;
}

void TContractFormula::ReleaseTypedOptions() {
  // The pointer is nulled as it is handed back, so a second release does nothing.
  if (FTypedOptions) FTypedOptionsSource->DestroyThreadedClone(std::exchange(FTypedOptions, nullptr));
}

void TContractFormula::AddRequiredRecordFields(QStringList& AFields) {
  TCustomFormula::AddRequiredRecordFields(AFields);
  // The ids an evaluation starts from; without them the helpers find no rows.
  for (const char* field : {"id", "ownerid", "insuredaddressid", "customerid"}) AddOnce(AFields, QLatin1String(field));
}

void TContractFormula::GetCalcParameterValue(TQVCustomRecordSet* ARecord, int ARecNo, QVariant& AValue, qint64 ACalcParameterTypeID) {
  // The first row of the owner's parameters with the requested type wins. For example, owner 7
  // with rows (type 3, 1.5) and (type 4, 2) gives 2 for type 4. With no matching row the base
  // processor answers; outside an evaluation the filter is owner 0.
  TQVCustomRecordSet& parameters = UseHelper(FOwnerParameters, FOwnerID);
  for (int row = 0; row < parameters.RecordCount(); ++row)
    if (VarToInt64Def(parameters.Value(row, QStringLiteral("calcparametertypeid"))) == ACalcParameterTypeID) {
      AValue = parameters.Value(row, QStringLiteral("paramvalue"));
      return;
    }
  TCustomFormula::GetCalcParameterValue(ARecord, ARecNo, AValue, ACalcParameterTypeID);
}

void TContractFormula::SetEvaluatingContract(TQVCustomRecordSet* ARecord, int ARecNo) {
  TCustomFormula::SetEvaluatingContract(ARecord, ARecNo);
  // A nested evaluation keeps the ids of the outermost one.
  if (EvaluationDepth() > 1) return;
  FContractID = IdOf(ARecord, ARecNo, QStringLiteral("id"));
  FOwnerID = IdOf(ARecord, ARecNo, QStringLiteral("ownerid"));
  FCustomerID = IdOf(ARecord, ARecNo, QStringLiteral("insuredaddressid"));
  // The insured address is preferred, and the customer field is used when the insured address id
  // is 0, negative or missing.
  if (FCustomerID <= 0) FCustomerID = IdOf(ARecord, ARecNo, QStringLiteral("customerid"));
}

void TContractFormula::EndEvaluation() {
  TCustomFormula::EndEvaluation();
  // Only the end of the outermost evaluation, at depth 0 after the base call, releases the clone
  // and the ids.
  if (EvaluationDepth() > 0) return;
  ReleaseTypedOptions();
  FContractID = FOwnerID = FCustomerID = 0;
  // The helper sets stay loaded for the next evaluation; it looks once whether their tables changed.
  for (THelperSet* helper : {&FContractProducts, &FContractCustomer, &FContractOwner, &FOwnerParameters}) helper->Checked = false;
}
