// The premium of a contract at a date, a contract's product list, the global script function and the two
// macros of contracts.
#include "plugins/src/persons/_dmPluginQVNWMMain.h"
#include "plugins/src/persons/_NWMXMLExport.h"

#include "host/framework/HostRegistries.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include <cmath>

namespace {
// One name shared by the function's declaration, its dispatch check and its Call lambda.
const QString PremiumFunction = QStringLiteral("GetContractPeriodPremium");

// A missing or null argument gives ADefault. Any non-bool value, such as the integer 1, gives
// false rather than being converted.
bool BoolArgument(const QVariantList& AArgs, int AIndex, bool ADefault) {
  if (AIndex >= AArgs.size() || VarIsNull(AArgs[AIndex])) return ADefault;
  return AArgs[AIndex].typeId() == QMetaType::Bool ? AArgs[AIndex].toBool() : false;
}
}  // namespace

// Loads one contract's pay mode periods and reads the net, gross or other premium type of the
// period that holds the date. It returns 0 when no contract loads.
double TdmPluginQVNWMMain::GetPremiumOfContract(qint64 ContractID, TDateTime PDate, bool ACheckContractDateRange,
                                                bool AEndLastPeriodAtExactQuitDate, int AAmountNo, bool AQueryAsYP,
                                                TContractAmountPartValueType APremiumType, TQVCustomRecordSet* AContractRecordSet,
                                                int AContractRecNo) {
  // A date of 0 means today.
  if (PDate == 0) PDate = Date();
  TContractPayModePeriodData data;
  data.LoadExpectedPayments = false;
  data.EndLastPeriodAtExactQuitDate = AEndLastPeriodAtExactQuitDate;
  // Gives the loader its own threaded clones of the assignments record set, released through the
  // paired callback, when that record set exists.
  if (TQVCustomRecordSet* assignments = PaymentModelAssignmentsRS()) {
    data.OnGetPaymentModelAssignments = [assignments] { return assignments->CreateThreadedClone(); };
    data.OnReleasePaymentModelAssignments = [assignments](TQVCustomRecordSet* AClone) { assignments->DestroyThreadedClone(AClone); };
  }
  // A record set given by the caller wins over ContractID. Without one, an ID of 0 or less loads
  // nothing and the method returns 0.
  if (AContractRecordSet)
    data.Load(-1, AContractRecordSet, AContractRecNo, false);
  else if (ContractID > 0)
    data.Load(ContractID, nullptr, -1, false);
  if (data.ContractCount() == 0) return 0;
  const TContractPayModeContractItem& contract = *data.GetContract(0);
  // Amount numbers 2 to 21 select amount part AAmountNo - 2, so 5 reads part 3. Any other number,
  // 0 and 1 included, reads the whole amount.
  const bool part = AAmountNo >= 2 && AAmountNo <= 21;
  double result = 0;
  // std::floor drops the time of day, so the period is found by calendar day.
  if (const TContractPayModePeriodItem* period = contract.PeriodOfDate(std::floor(PDate), ACheckContractDateRange))
    result = part ? period->GetContractAmountPart(AAmountNo - 2, APremiumType) : period->GetContractAmount(APremiumType);
  else if (!ACheckContractDateRange && !part)
    result = contract.OldPremium;
  // A period of the premium is one of the payment model's periods, whatever the contract's payments.
  if (AQueryAsYP) result *= TContractPayModePeriodData::GetShipPeriodYPFactor(contract.PayModeModelShipPeriodID, PDate);
  return result;
}

QString TdmPluginQVNWMMain::GetProductListOfContract(qint64 ContractID, QChar ADelimiter, int ALookupFieldValueMode, const QString&) {
  // The clone is destroyed on both the normal and the exception path, and the exception is
  // rethrown.
  TQVCustomRecordSet* products = qvrsContractTypesProductsList->CreateThreadedClone();
  QStringList texts;
  try {
    products->SetFilter(QStringLiteral("contractid"), ContractID);
    products->Refresh();
    const QString field = QStringLiteral("contracttypedproductid");
    for (products->First(); !products->Eof(); products->Next())
      texts << (ALookupFieldValueMode == 2 ? QString::number(products->AsInteger(field)) : products->DisplayText(field));
  } catch (...) {
    qvrsContractTypesProductsList->DestroyThreadedClone(products);
    throw;
  }
  qvrsContractTypesProductsList->DestroyThreadedClone(products);
  return NWMXMLExport::JoinProductList(texts, ADelimiter);
}

// Returns an invalid QVariant for any other method name or a missing or null contract ID. A
// missing date means now. Argument 4 is the amount number, defaulting to 0, and argument 5 is
// AQueryAsYP. The premium type is always the net one.
QVariant TdmPluginQVNWMMain::QVGlobalFunctionClientCallMethode(const QString& AMethodName, const QVariantList& AArguments) {
  if (AMethodName.compare(PremiumFunction, Qt::CaseInsensitive) != 0) return {};
  if (AArguments.isEmpty() || VarIsNull(AArguments[0])) return {};
  const qint64 contract = AArguments[0].toLongLong();
  const QVariant date = AArguments.value(1);
  const TDateTime when = VarIsNull(date) || !date.isValid() ? Now() : date.toDouble();
  const int amountNo = AArguments.size() > 4 && !VarIsNull(AArguments[4]) ? AArguments[4].toInt() : 0;
  return GetPremiumOfContract(contract, when, BoolArgument(AArguments, 2, false), BoolArgument(AArguments, 3, false), amountNo,
                              BoolArgument(AArguments, 5, false), apvNetto);
}

// "currentpremium" reads the net premium at this moment without checking the date range, ending
// the last period at the exact quit date. "productlist" joins the products with commas. Any other
// macro name gives an empty string.
QString TdmPluginQVNWMMain::QVMacrosGetStaticMacroValue(const QString& AMacroName, qint64 ARecordID) {
  if (AMacroName.compare(QStringLiteral("currentpremium"), Qt::CaseInsensitive) == 0)
    return FloatToStr(GetPremiumOfContract(ARecordID, Now(), false, true, 0, false, apvNetto));
  if (AMacroName.compare(QStringLiteral("productlist"), Qt::CaseInsensitive) == 0)
    return GetProductListOfContract(ARecordID, u',', 0);
  return {};
}

void TdmPluginQVNWMMain::DeclareFunctionsAndMacros() {
  TGlobalFunctionDeclaration function;
  function.Owner = this;
  function.Name = PremiumFunction;
  // Each entry gives the argument's name, whether it may be left out, and its declared default.
  function.Arguments = {{QStringLiteral("AContractID"), false, {}},
                        {QStringLiteral("APeriodDate"), false, {}},
                        {QStringLiteral("ACheckContractDateRange"), true, false},
                        {QStringLiteral("AEndLastPeriodAtExactQuitDate"), true, true},
                        {QStringLiteral("AAmountNo"), true, QStringLiteral("0")},
                        {QStringLiteral("AQueryAsYP"), true, false}};
  // Calls go through the same dispatch as by name, so the name check there always passes.
  function.Call = [this](const QVariantList& AArguments) { return QVGlobalFunctionClientCallMethode(PremiumFunction, AArguments); };
  HostRegistries().GlobalFunctions.Add(function);
  // The macros of contracts (schema "nwm_products_allfields"); the first argument is the record's id.
  for (const QString& name : {QStringLiteral("currentpremium"), QStringLiteral("productlist")}) {
    TMacroDeclaration macro;
    macro.Owner = this;
    macro.Name = name;
    // The macro's name is captured per loop pass. An empty argument list passes -1 as the record
    // ID, which loads no contract, so "currentpremium" then gives 0.
    macro.Expand = [this, name](const QVariantList& AArguments) {
      return QVMacrosGetStaticMacroValue(name, AArguments.isEmpty() ? -1 : AArguments[0].toLongLong());
    };
    HostRegistries().Macros.Add(name, macro);
  }
}
