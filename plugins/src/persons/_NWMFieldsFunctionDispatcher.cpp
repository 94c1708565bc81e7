/*
 * Routes record script events for three schemas to the calculation data module. SupportsFunction
 * names the accepted schema and event pairs. CallFunction unpacks the parameter list (record, row
 * number, then entries specific to the event), handles the event on a row helper and returns true,
 * while unsupported or short calls go to the base dispatcher. A change of a claim's or invoice's
 * contract is filled in by the owner, claim defaults come from the owner's initial ids, and
 * contract product changes rewrite aggproducts through the persons main module.
 */
#include "_NWMFieldsFunctionDispatcher.h"

#include "_dmPluginNWMCalculations.h"
#include "_dmPluginQVNWMMain.h"
#include "host/calc/HostScriptClasses.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/data/QVDataRecordHelper.h"
#include "host/qvxml/INamedVariantListData.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Variant.h"

namespace {

const QString ClaimsSchema = QStringLiteral("nwm_claims_schema");
const QString ContractsSchema = QStringLiteral("nwm_products_schema");
const QString InvoicesSchema = QStringLiteral("nwm_contractinvoices_schema");
const QString FieldValueChanged = QStringLiteral("DoFieldValueChanged");
const QString DefaultValuesLoaded = QStringLiteral("DoRecordDefaultValuesLoaded");
const QString ProductsChanged = QStringLiteral("DoContractProductsChanged");

// Null or text that does not convert answers 0: "abc" gives 0, "12.5" gives 12.5.
double NumberOrZero(const QVariant& AValue) {
  bool ok = false;
  const double value = AValue.isNull() ? 0 : AValue.toDouble(&ok);
  return ok ? value : 0;
}

}  // namespace

// Claims accept field changes and default values, contracts only product changes, invoices only
// field changes; any other schema answers false.
bool TCVBNWMFieldsFunctionDispatcher::SupportsFunction(const QString& ASchemaIdent, const QString& AFunctionName) {
  if (ASchemaIdent == ClaimsSchema)
    return AFunctionName == FieldValueChanged || AFunctionName == DefaultValuesLoaded;
  if (ASchemaIdent == ContractsSchema)
    return AFunctionName == ProductsChanged;
  if (ASchemaIdent == InvoicesSchema)
    return AFunctionName == FieldValueChanged;
  return false;
}

bool TCVBNWMFieldsFunctionDispatcher::CallFunction(const QString& ASchemaIdent, const QString& AFunctionName,
                                                   INamedVariantListData* AParams) {
  // A handled call needs at least the record and the row number.
  if (!SupportsFunction(ASchemaIdent, AFunctionName) || !AParams || AParams->GetCount() < 2)
    return TCustomCVBFunctionDispatcher::CallFunction(ASchemaIdent, AFunctionName, AParams);
  TQVCustomRecordSet* record = VarToDataRecord(AParams->GetValue(0));
  const int recNo = AParams->GetValue(1).toInt();
  if (!record)
    return TCustomCVBFunctionDispatcher::CallFunction(ASchemaIdent, AFunctionName, AParams);
  TQVDataRecordHelper row(*record, recNo);
  const auto changedField = [&] {
    // For field events the third entry is the changed field's index; without it the name is empty
    // and matches no field.
    return AParams->GetCount() > 2 ? record->FieldName(AParams->GetValue(2).toInt()) : QString();
  };

  if (ASchemaIdent == ClaimsSchema && AFunctionName == FieldValueChanged) {
    // Only a change to contractid with a positive id fills the claim; other changes are still
    // reported as handled.
    if (changedField() == QStringLiteral("contractid") && row.AsID(QStringLiteral("contractid")) > 0)
      FOwner->UpdateClaimByContract(record, recNo);
    return true;
  }
  if (ASchemaIdent == ClaimsSchema && AFunctionName == DefaultValuesLoaded) {
    // The fifth entry asks to overwrite; when it is missing, only fields without an id (0 or less)
    // are filled.
    const bool overwrite = AParams->GetCount() > 4 && AParams->GetValue(4).toBool();
    const std::pair<const char*, qint64> initial[] = {{"claimtypeid", FOwner->InitialClaimTypeID()},
                                                      {"claimcovertypeid", FOwner->InitialClaimCoverTypeID()},
                                                      {"claimstateid", FOwner->InitialClaimStateID()}};
    for (const auto& [field, id] : initial)
      if (row.HasField(QLatin1String(field)) && (overwrite || row.AsID(QLatin1String(field)) <= 0))
        row.SetValue(QLatin1String(field), id > 0 ? QVariant(id) : QVariant());
    return true;
  }
  if (ASchemaIdent == ContractsSchema) {  // DoContractProductsChanged
    // The contract event needs the products record set as third entry; without it false is
    // returned, not the base dispatcher's answer.
    if (AParams->GetCount() <= 2)
      return false;
    TQVCustomRecordSet* products = VarToDataRecord(AParams->GetValue(2));
    if (!products || !dmPluginQVNWMMain || !row.HasField(QStringLiteral("aggproducts")))
      return false;
    // The token is computed for today's date.
    row.SetValue(QStringLiteral("aggproducts"), dmPluginQVNWMMain->GetCurrentAGGProductValue(products, Date(), -1));
    return true;
  }
  // Premium invoices, DoFieldValueChanged.
  const QString field = changedField();
  if (field == QStringLiteral("contractid")) {
    if (row.AsID(QStringLiteral("contractid")) > 0)
      FOwner->FillContractInvoiceFromContract(record, recNo);
  } else if ((field == QStringLiteral("contractamount") || field == QStringLiteral("oldcontractamount")) &&
             row.HasField(QStringLiteral("contractamountdiff"))) {
    // Example: contractamount 1200 and oldcontractamount 1000 give 200; a missing or null old
    // amount counts as 0, giving 1200.
    row.SetValue(QStringLiteral("contractamountdiff"),
                 NumberOrZero(row.HasField(QStringLiteral("contractamount")) ? row.Value(QStringLiteral("contractamount")) : QVariant()) -
                     NumberOrZero(row.HasField(QStringLiteral("oldcontractamount")) ? row.Value(QStringLiteral("oldcontractamount")) : QVariant()));
  }
  // True even when the changed field matches neither branch.
  return true;
}
