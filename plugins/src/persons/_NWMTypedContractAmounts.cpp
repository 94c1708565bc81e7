/*
 * Computes contract amounts for the calculation engine. Typed option amounts come from the insured
 * person's age class, person calculation parameters, contract formulas and system scripts, summed
 * over a contract's option columns or typed products. Payment model lookups choose the provision,
 * volume and unit formulas and the destination pay record type. Typed product premiums are summed
 * per contract amount number and written into the contract's pay mode period. Lookup tables are
 * TQVRecordSet members that Shared creates on first use and keeps for the object's life, each read
 * through a TNWMThreadedClone per call, while per-contract rows come from fresh filtered record
 * sets.
 */
#include "_NWMTypedContractAmounts.h"

#include "_NWMThreadedClone.h"
#include "_dmPluginNWMCalculations.h"
#include "_dmPluginQVNWMMain.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"
#include "host/formula/IRecordConditions.h"
#include "host/framework/MainInterface.h"
#include "host/qvxml/INamedVariantListData.h"
#include "host/qvxml/IWritableNamedVariantListData.h"
#include "host/rtl/Clock.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"
#include "host/script/TSystemScriptRepository.h"
#include "host/script/TfsScript.h"
#include "plugins/src/shared/_ContractFormula.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include <cmath>

namespace {
const QString ID = QStringLiteral("id");

// The six age classes in ascending order. Each gives the option's amount column, the column of a
// calculation parameter type added to it, and the option column holding the class's lowest age.
struct TAgeClass {
  const char* Amount;
  const char* CalcParamType;
  const char* LowerLimit;  // nullptr: none
};
constexpr TAgeClass AgeClasses[6] = {
    {"amountnewborn", "amountnewborncalcparamtypeid", nullptr},
    {"amountbaby", "amountbabycalcparamtypeid", "babyage"},
    {"amountchild", "amountchildcalcparamtypeid", "childage"},
    {"amountadolescent", "amountadolescentcalcparamtypeid", "adolescentage"},
    {"amountadult", "amountadultcalcparamtypeid", "adultage"},
    {"amountretired", "amountretiredcalcparamtypeid", "retiredage"},
};

// Unit formula columns indexed by TContractUnitType; FindPaymentModelFormulas reads them for types
// 0 to 5.
constexpr const char* UnitFormulaColumns[6] = {"unitcontractformulaid",     "scorecontractformulaid",
                                               "scorekvgcontractformulaid", "unitsellcontractformulaid",
                                               "unitreccontractformulaid",  "unitstockcontractformulaid"};

bool HasField(const TQVCustomRecordSet& ARecord, const QString& AField) { return ARecord.IndexOfField(AField) >= 0; }

QVariant Field(const TQVCustomRecordSet& ARecord, int ARecNo, const QString& AField) {
  return HasField(ARecord, AField) ? ARecord.Value(ARecNo, AField) : QVariant();
}

// Null and unconvertible values give ADefault, which is 0 when not given and which the filters
// below treat as none.
qint64 IDOf(const QVariant& AValue, qint64 ADefault = 0) { return AValue.isNull() ? ADefault : VarToInt64Def(AValue, ADefault); }

// The row of AID in ARows, -1 when none.
int RowOf(const TQVCustomRecordSet& ARows, qint64 AID) {
  for (int r = 0; r < ARows.RecordCount(); ++r)
    if (VarToInt64Def(ARows.Value(r, ID), -1) == AID)
      return r;
  return -1;
}

// A required contract column.
QVariant Required(const TQVCustomRecordSet& ARecord, int ARecNo, const char* AField) {
  const QString field = QString::fromLatin1(AField);
  if (!HasField(ARecord, field))
    throw EAssertionFailed(QStringLiteral("TdmPluginNWMCalculations.CalculateTypedOptionAmountValue: %1 field not found!").arg(field));
  return ARecord.Value(ARecNo, field);
}

// Matches a filter column of the model tables: equal, or 0 and below for any.
bool Matches(const QVariant& AColumn, qint64 AValue) {
  // Example: a column of 0, Null or -1 matches any value, while 7 matches only 7.
  const qint64 column = IDOf(AColumn, 0);
  return column < 1 || column == AValue;
}
}  // namespace

TNWMTypedContractAmounts::TNWMTypedContractAmounts(TdmPluginNWMCalculations& AOwner) : FOwner(AOwner) {}

TNWMTypedContractAmounts::~TNWMTypedContractAmounts() = default;

TQVRecordSet& TNWMTypedContractAmounts::Shared(std::unique_ptr<TQVRecordSet>& ARecordSet, const QString& ATable) {
  // Created once per member pointer on the owner's database and reused by every later call, whose
  // rows are then read through threaded clones.
  if (!ARecordSet)
    ARecordSet = std::make_unique<TQVRecordSet>(FOwner.DatabaseRef(), ATable);
  return *ARecordSet;
}

double TNWMTypedContractAmounts::AgeYears(TDateTime ABirthday, TDateTime ANow) {
  // No birthday (MinDateTime or earlier), or a date before the birth, gives 0. Otherwise the
  // result is whole years, truncated, so 17.9 gives 17.
  if (ABirthday <= MinDateTime || ANow < ABirthday)
    return 0;
  return std::trunc(YearSpan(ANow, ABirthday));
}

double TNWMTypedContractAmounts::GetAddressAgeYear(qint64 AAddressID, TDateTime& ABirthday) {
  TQVRecordSet details(FOwner.DatabaseRef(), QStringLiteral("adrivo_addresses_det"));
  details.SetSelectFields({QStringLiteral("birthday")});
  details.SetFilter(ID, AAddressID);
  details.Open();
  // Without a detail row the birthday stays MinDateTime, which makes the age 0 and tells callers
  // the birthday is unknown.
  ABirthday = details.RecordCount() > 0 ? details.AsDateTime(QStringLiteral("birthday")) : MinDateTime;
  return AgeYears(ABirthday, Now());
}

double TNWMTypedContractAmounts::GetPersonCalcParamValue(qint64 AAddressID, qint64 ACalcParamTypeID) {
  TQVRecordSet values(FOwner.DatabaseRef(), QStringLiteral("nwm_vpcalcparameters"));
  values.SetSelectFields({QStringLiteral("calcparametertypeid"), QStringLiteral("paramvalue")});
  values.SetLoadLookupValues(QStringLiteral("calcparametertypeid"), false);
  values.SetFilter(QStringLiteral("ownerid"), AAddressID);
  values.AddOrder(ID);
  values.Open();
  // The person's own value for the type wins, the first by id if there are several. Only without
  // one does the type's "defparamvalue" count, and an unknown type gives 0.
  for (int r = 0; r < values.RecordCount(); ++r)
    if (VarToInt64Def(values.Value(r, QStringLiteral("calcparametertypeid")), -1) == ACalcParamTypeID)
      return VarToFloatDef(values.Value(r, QStringLiteral("paramvalue")), 0);
  TNWMThreadedClone types(Shared(FCalcParamTypes, QStringLiteral("nwm_calcparametertypes")));
  const int row = RowOf(*types, ACalcParamTypeID);
  return row < 0 ? 0 : VarToFloatDef(types->Value(row, QStringLiteral("defparamvalue")), 0);
}

double TNWMTypedContractAmounts::CalculateTypedOptionAmountValue(IQVDataRecordEx* AContractData, int ARecNo, qint64 AOptionDBID,
                                                                 TQVCustomRecordSet* ATypedOptionsRS) {
  // Zero or negative option ids and a missing contract give 0 without opening any record set.
  if (AOptionDBID <= 0 || !AContractData)
    return 0;
  std::unique_ptr<TNWMThreadedClone> clone;
  // Without a caller's set, a clone of the typed lookup data is made here and held by the unique
  // pointer until the method returns.
  if (!ATypedOptionsRS) {
    clone = std::make_unique<TNWMThreadedClone>(Shared(FTypedOptions, QStringLiteral("nwm_contracttypedlookupdata")));
    ATypedOptionsRS = &**clone;
  }
  TQVCustomRecordSet& options = *ATypedOptionsRS;
  const int option = RowOf(options, AOptionDBID);
  if (option < 0)
    return 0;
  const auto optionValue = [&](const char* AField) { return Field(options, option, QString::fromLatin1(AField)); };
  TContractFormula* formula = FOwner.ContractFormula();

  const qint64 condition = IDOf(optionValue("contractconditionid"));
  // A failing condition makes the option worth 0 before age, parameters, formula or script are
  // looked at.
  if (condition > 0) {
    if (!formula)
      throw Exception(QStringLiteral("CalculateTypedOptionAmountValue: the contract formulas are not loaded"));
    if (!formula->Get_Conditions()->Do_Evaluate(condition, AContractData, ARecNo, true))
      return 0;
  }

  // The person: the insured, else the customer.
  qint64 person = IDOf(Field(*AContractData, ARecNo, QStringLiteral("insuredaddressid")));
  // The "customerid" column is required only when the insured gives no id; if it is missing,
  // EAssertionFailed is thrown.
  if (person <= 0)
    person = IDOf(Required(*AContractData, ARecNo, "customerid"));
  TDateTime birthday = MinDateTime;
  // The age now is the default. The birthday this call returns decides below whether age classes
  // apply at all.
  const double currentAge = GetAddressAgeYear(person, birthday);

  // Index 4 is the adult class, used whenever the birthday is unknown.
  int ageClass = 4;
  if (birthday > MinDateTime) {
    double age = currentAge;
    const QString baseField = VarToStr(optionValue("agebasecontractfield")).trimmed();
    // When the option names a base field, age is taken at that contract date instead. An empty
    // "kvgstartdate" falls back to "startdate", and an empty base keeps the current age.
    if (!baseField.isEmpty()) {
      QVariant base = Field(*AContractData, ARecNo, baseField);
      if (VarIsNullOrEmpty(base) && baseField.compare(QLatin1String("kvgstartdate"), Qt::CaseInsensitive) == 0)
        base = Field(*AContractData, ARecNo, QStringLiteral("startdate"));
      if (!VarIsNullOrEmpty(base)) {
        TDateTime date = VarToDateTimeDef(base, Now());
        // Shift mode 1 moves the base to 31 December of its year, so a birthday later in that year
        // than the base date already counts as reached.
        if (IDOf(optionValue("agebaseshiftmode")) == 1) {
          int y, m, d;
          DecodeDate(date, y, m, d);
          date = EncodeDate(y, 12, 31);
        }
        age = AgeYears(birthday, date);
      }
    }
    // Searches from the retired class down for the highest class whose lower limit is above 0 and
    // reached. Example: limits 1, 4, 14, 18 and 65 with age 16 give class 3 (adolescent); if no
    // limit is reached, the class is 0.
    ageClass = 0;
    for (int c = 5; c >= 1; --c) {
      const double limit = VarToFloatDef(optionValue(AgeClasses[c].LowerLimit), 0);
      if (limit > 0 && limit <= age) {
        ageClass = c;
        break;
      }
    }
  }

  double amount = VarToFloatDef(optionValue(AgeClasses[ageClass].Amount), 0);
  const qint64 paramType = IDOf(optionValue(AgeClasses[ageClass].CalcParamType));
  // The parameter is read for the contract's "ownerid", not for the insured person used for the
  // age.
  if (paramType > 0)
    amount += GetPersonCalcParamValue(IDOf(Required(*AContractData, ARecNo, "ownerid")), paramType);

  const qint64 formulaID = IDOf(optionValue("contractformulaid"));
  if (formulaID > 0) {
    if (!formula)
      throw Exception(QStringLiteral("CalculateTypedOptionAmountValue: the contract formulas are not loaded"));
    // The formula receives the amount so far as its starting value.
    amount = formula->Evaluate(formulaID, AContractData, ARecNo, amount);
  }

  const QString method = VarToStr(optionValue("systemscriptmethodname")).trimmed();
  if (!method.isEmpty()) {
    IMainInterface* main = HostMainInterface();
    TSystemScriptRepository* repository = main ? main->SystemScriptRepository() : nullptr;
    // Without a host main interface, a repository, or a function of that name in the
    // "nwm_products" table namespace, the script step is skipped.
    if (repository) {
      const TSystemScriptNameSpace space = repository->NameSpace(TSystemScriptRepository::TableNameSpace(QStringLiteral("nwm_products")));
      if (space.FunctionExists(method)) {
        // The script receives the contract record and row, the option set and row, the birthday
        // and the amount. Position 5 is read back as the new amount only when Execute returns
        // true, and an unconvertible result keeps the old amount.
        QVariantList values{ObjectToVar(AContractData), ARecNo, ObjectToVar(&options), option, birthday, amount, QVariant()};
        if (space.Execute(method, values))
          amount = VarToFloatDef(values[5], amount);
      }
    }
  }
  return amount;
}

bool TNWMTypedContractAmounts::GetContractTypedOptionValues(qint64 AOptionDBID, double& AmountChild, double& AmountAdult) {
  TNWMThreadedClone options(Shared(FTypedOptions, QStringLiteral("nwm_contracttypedlookupdata")));
  const int row = RowOf(*options, AOptionDBID);
  // False leaves both amounts as the caller passed them.
  if (row < 0)
    return false;
  AmountChild = VarToFloatDef(options->Value(row, QStringLiteral("amountchild")), 0);
  AmountAdult = VarToFloatDef(options->Value(row, QStringLiteral("amountadult")), 0);
  return true;
}

double TNWMTypedContractAmounts::CalcAmountByTypedOptionValues(IQVDataRecordEx* AContractData, int ARecNo) {
  if (!AContractData)
    return 0;
  // The product table's schema decides which contract columns are option columns: those whose
  // lookup table is the typed lookup data and which the contract record also has.
  const TCatalogueSchema* products = FOwner.DatabaseRef().Catalogue().FindSchema(QStringLiteral("@table:nwm_products"));
  if (!products)
    return 0;
  // One clone serves the call for every column instead of one clone per call.
  TNWMThreadedClone options(Shared(FTypedOptions, QStringLiteral("nwm_contracttypedlookupdata")));
  double sum = 0;
  for (const TCatalogueField& field : products->Fields) {
    if (field.LookupTable.compare(QLatin1String("nwm_contracttypedlookupdata"), Qt::CaseInsensitive) != 0 ||
        !HasField(*AContractData, field.Name))
      continue;
    sum += CalculateTypedOptionAmountValue(AContractData, ARecNo, IDOf(AContractData->Value(ARecNo, field.Name)), &*options);
  }
  return sum;
}

double TNWMTypedContractAmounts::CalcAmountByTypedContractProducts(IQVDataRecordEx* AContractData, int ARecNo) {
  if (!AContractData)
    return 0;
  // A contract without a positive id has no stored typed products and gives 0.
  const qint64 contract = IDOf(Field(*AContractData, ARecNo, ID));
  if (contract <= 0)
    return 0;
  TQVRecordSet products(FOwner.DatabaseRef(), QStringLiteral("nwm_contracttypedproducts"));
  products.SetSelectFields({QStringLiteral("contracttypedproductid")});
  products.SetLoadLookupValues(QStringLiteral("contracttypedproductid"), false);
  products.SetFilter(QStringLiteral("contractid"), contract);
  products.AddOrder(ID);
  products.Open();
  TNWMThreadedClone types(Shared(FTypedProductTypes, QStringLiteral("nwm_contracttypedproducttypes")));
  double sum = 0;
  for (int r = 0; r < products.RecordCount(); ++r)
    sum += CalculateTypedOptionAmountValue(AContractData, ARecNo, IDOf(products.Value(r, QStringLiteral("contracttypedproductid"))),
                                           &*types);
  return sum;
}

qint64 TNWMTypedContractAmounts::FindPaymentModelByAssignment(qint64 ASocietyID, qint64 AProductTypeID) {
  // The main data module's assignment set is used when it exists; otherwise an own set is created
  // once and kept.
  TQVCustomRecordSet* mainAssignments = dmPluginQVNWMMain ? dmPluginQVNWMMain->PaymentModelAssignmentsRS() : nullptr;
  if (!mainAssignments && !FAssignments)
    FAssignments.reset(TContractPayModePeriodData::CreatePaymentModelAssignmentsRS(FOwner.DatabaseRef()));
  TNWMThreadedClone rows(mainAssignments ? *mainAssignments : *FAssignments);
  for (int r = 0; r < rows->RecordCount(); ++r) {
    const qint64 type = IDOf(rows->Value(r, QStringLiteral("prtypeid")));
    const qint64 society = IDOf(rows->Value(r, QStringLiteral("societyid")));
    // The first row in the set's order wins when its product type and its society each match or
    // are below 1. Its model id is returned, or -1 when Null.
    if ((type == AProductTypeID || type < 1) && (society == ASocietyID || society < 1))
      return IDOf(rows->Value(r, QStringLiteral("contractpaymodemodelid")), -1);
  }
  return -1;
}

qint64 TNWMTypedContractAmounts::GetContractPaymentModelID(IQVDataRecordEx* AContractData, int ARecNo) {
  const qint64 own = IDOf(Field(*AContractData, ARecNo, QStringLiteral("contractpaymodemodelid")));
  // A model set on the contract itself wins over any assignment.
  if (own >= 1)
    return own;
  return FindPaymentModelByAssignment(IDOf(Field(*AContractData, ARecNo, QStringLiteral("societyid"))),
                                      IDOf(Field(*AContractData, ARecNo, QStringLiteral("prtypeid"))));
}

// Rows of the model tables in the order the engine reads them: product type, then source pay record
// type, both descending.
static void OrderModelRows(TQVRecordSet& ARows) {
  // The order is added only while the shared set is not yet active, so it is set once before first
  // use. Descending ids put rows with a specific product type or source type before those with 0
  // or less, which Matches treats as wildcards.
  if (ARows.Active())
    return;
  ARows.AddOrder(QStringLiteral("producttypeid"), true);
  ARows.AddOrder(QStringLiteral("sourcepayrecordtypeid"), true);
  ARows.AddOrder(ID);
}

qint64 TNWMTypedContractAmounts::FindPaymentModelFormulas(qint64 APaymentModelID, qint64 AProductTypeID,
                                                          qint64 ASourcePayRecordTypeID, TContractUnitType AUnitType,
                                                          TFormulaProvisionInputSource& AAmountInputSource,
                                                          TFormulaProvisionInputSource& ADVolInputSource,
                                                          qint64& ADVolFormulaID, qint64& AUnitFormulaID) {
  // The outputs are reset first, so no model or no matching row leaves default inputs and -1 ids.
  AAmountInputSource = fpisDefault;
  ADVolInputSource = fpisDefault;
  ADVolFormulaID = -1;
  AUnitFormulaID = -1;
  if (APaymentModelID <= 0)
    return -1;
  TQVRecordSet& shared = Shared(FModelFormulas, QStringLiteral("nwm_contractpaymodemodelformulas"));
  OrderModelRows(shared);
  TNWMThreadedClone rows(shared);
  for (int r = 0; r < rows->RecordCount(); ++r) {
    if (IDOf(rows->Value(r, QStringLiteral("contractpaymodemodelid")), -1) != APaymentModelID ||
        !Matches(rows->Value(r, QStringLiteral("producttypeid")), AProductTypeID) ||
        !Matches(rows->Value(r, QStringLiteral("sourcepayrecordtypeid")), ASourcePayRecordTypeID))
      continue;
    AAmountInputSource = TFormulaProvisionInputSource(IDOf(rows->Value(r, QStringLiteral("amountcontractformulainput"))));
    ADVolInputSource = TFormulaProvisionInputSource(IDOf(rows->Value(r, QStringLiteral("dvolcontractformulainput"))));
    ADVolFormulaID = IDOf(rows->Value(r, QStringLiteral("dvolcontractformulaid")), -1);
    // A unit type outside 0 to 5 leaves the unit formula at -1.
    if (int(AUnitType) >= 0 && int(AUnitType) < 6)
      AUnitFormulaID = IDOf(rows->Value(r, QString::fromLatin1(UnitFormulaColumns[AUnitType])), -1);
    // Returns the amount formula id of the first matching row, or -1 when Null.
    return IDOf(rows->Value(r, QStringLiteral("amountcontractformulaid")), -1);
  }
  return -1;
}

qint64 TNWMTypedContractAmounts::FindDestPayRecordType(IQVDataRecordEx* AContractData, int ARecNo, qint64 APayRecordTypeDBID,
                                                       qint64 APaymentModelID) {
  if (APaymentModelID <= 0)
    return APayRecordTypeDBID;
  TQVRecordSet& shared = Shared(FPayTypeConditions, QStringLiteral("nwm_contractpaymodemodelpaytypeconditions"));
  OrderModelRows(shared);
  TNWMThreadedClone rows(shared);
  const qint64 productType = IDOf(Field(*AContractData, ARecNo, QStringLiteral("prtypeid")));
  TContractFormula* formula = FOwner.ContractFormula();
  for (int r = 0; r < rows->RecordCount(); ++r) {
    if (IDOf(rows->Value(r, QStringLiteral("contractpaymodemodelid")), -1) != APaymentModelID ||
        !Matches(rows->Value(r, QStringLiteral("producttypeid")), productType) ||
        !Matches(rows->Value(r, QStringLiteral("sourcepayrecordtypeid")), APayRecordTypeDBID))
      continue;
    const qint64 condition = IDOf(rows->Value(r, QStringLiteral("contractformulaconditionid")));
    // When the formulas are not loaded, the condition is not evaluated and the row is taken.
    if (condition > 0 && formula && !formula->Get_Conditions()->Do_Evaluate(condition, AContractData, ARecNo, true))
      continue;
    // A Null destination keeps the source type.
    return IDOf(rows->Value(r, QStringLiteral("destpayrecordtypeid")), APayRecordTypeDBID);
  }
  return APayRecordTypeDBID;
}

bool TNWMTypedContractAmounts::CalcContractProvision(IQVDataRecordEx* AContractData, int ARecNo, double& AProvisionAmount,
                                                     qint64& APayRecordTypeDBID, double& ADealedVolume) {
  if (!AContractData)
    throw Exception(QStringLiteral("INWMCalcExtFunc.Do_CalcContractProvision: no contract record"));
  const qint64 model = GetContractPaymentModelID(AContractData, ARecNo);
  TFormulaProvisionInputSource amountInput, volumeInput;
  qint64 volumeFormula = -1, unitFormula = -1;
  // The model lookup uses the incoming pay record type; it is replaced by the destination type
  // only at the end.
  const qint64 amountFormula =
      FindPaymentModelFormulas(model, IDOf(Field(*AContractData, ARecNo, QStringLiteral("prtypeid"))), APayRecordTypeDBID,
                               cutUnits, amountInput, volumeInput, volumeFormula, unitFormula);
  // Both starting values are taken before either formula runs, so the volume formula sees the
  // incoming provision, not the one just computed.
  const double amountStart = amountInput == fpisIncommingVolumen ? ADealedVolume : AProvisionAmount;
  const double volumeStart = volumeInput == fpisIncommingProvision ? AProvisionAmount : ADealedVolume;
  TContractFormula* formula = FOwner.ContractFormula();
  if ((amountFormula > 0 || volumeFormula > 0) && !formula)
    throw Exception(QStringLiteral("INWMCalcExtFunc.Do_CalcContractProvision: the contract formulas are not loaded"));
  if (amountFormula > 0)
    AProvisionAmount = formula->Evaluate(amountFormula, AContractData, ARecNo, amountStart);
  if (volumeFormula > 0)
    ADealedVolume = formula->Evaluate(volumeFormula, AContractData, ARecNo, volumeStart);
  APayRecordTypeDBID = FindDestPayRecordType(AContractData, ARecNo, APayRecordTypeDBID, model);
  // True only when a payment model was found, even if no formula changed the values.
  return model > 0;
}

bool TNWMTypedContractAmounts::CalcContractUnits(IQVDataRecordEx* AContractData, int ARecNo, double& AConctractUnits,
                                                 TContractUnitType AUnitType) {
  if (!AContractData)
    throw Exception(QStringLiteral("INWMCalcExtFunc.Do_CalcContractUnits: no contract record"));
  const qint64 model = GetContractPaymentModelID(AContractData, ARecNo);
  TFormulaProvisionInputSource amountInput, volumeInput;
  qint64 volumeFormula = -1, unitFormula = -1;
  // A source pay record type of -1 is matched only by rows whose source column is 0 or below.
  FindPaymentModelFormulas(model, IDOf(Field(*AContractData, ARecNo, QStringLiteral("prtypeid"))), -1, AUnitType, amountInput,
                           volumeInput, volumeFormula, unitFormula);
  if (unitFormula > 0) {
    TContractFormula* formula = FOwner.ContractFormula();
    if (!formula)
      throw Exception(QStringLiteral("INWMCalcExtFunc.Do_CalcContractUnits: the contract formulas are not loaded"));
    // The incoming units are the formula's starting value; without a unit formula they stay as
    // passed.
    AConctractUnits = formula->Evaluate(unitFormula, AContractData, ARecNo, AConctractUnits);
  }
  return model > 0;
}

bool TNWMTypedContractAmounts::CalcPremiumByTypedContractProducts(qint64 AContractID, INamedVariantListData* ADestList) {
  const QString operation = QStringLiteral("INWMCalcExtFunc.Do_CalcPremiumByTypedContractProducts");
  // A missing or read-only list throws, while a contract id of 0 or less returns False with the
  // list untouched.
  if (!ADestList)
    throw Exception(operation + QStringLiteral(": no destination list (ADestList is nil)"));
  const IntfPtr<IWritableNamedVariantListData> dest = IntfPtr<IWritableNamedVariantListData>::queryFrom(ADestList);
  if (!dest)
    throw Exception(operation + QStringLiteral(": the destination list (ADestList) is read-only"));
  if (AContractID <= 0)
    return false;
  TQVRecordSet products(FOwner.DatabaseRef(), QStringLiteral("nwm_contracttypedproducts"));
  products.SetSelectFields({QStringLiteral("contracttypedproductid"), QStringLiteral("contracttypedproductstateid"),
                            QStringLiteral("premiumamount")});
  // Lookup values are turned off for every selected field, so the raw ids are read.
  for (const QString& field : products.SelectFields())
    products.SetLoadLookupValues(field, false);
  products.SetFilter(QStringLiteral("contractid"), AContractID);
  products.AddOrder(ID);
  products.Open();
  TNWMThreadedClone types(Shared(FTypedProductTypes, QStringLiteral("nwm_contracttypedproducttypes")));
  TNWMThreadedClone states(Shared(FProductStates, QStringLiteral("nwm_contracttypedproductstates")));
  for (int r = 0; r < products.RecordCount(); ++r) {
    const int state = RowOf(*states, IDOf(products.Value(r, QStringLiteral("contracttypedproductstateid")), -1));
    const qint64 stateMode = state < 0 ? 0 : IDOf(states->Value(state, QStringLiteral("statemode")));
    // Products whose state mode is 2 or higher are left out; a state not found counts as mode 0.
    if (stateMode >= 2)
      continue;
    const int type = RowOf(*types, IDOf(products.Value(r, QStringLiteral("contracttypedproductid")), -1));
    if (type < 0)
      continue;
    const qint64 number = IDOf(types->Value(type, QStringLiteral("contractamounttypeno")), -1);
    // Only amount type numbers 0 to 8 are summed; other numbers and types not found are skipped.
    if (number < 0 || number > 8)
      continue;
    // The list grows with Null entries named by their index until the number exists, so number 3
    // on an empty list appends entries named "0" to "3".
    while (ADestList->GetCount() <= number)
      dest->Append(QString::number(ADestList->GetCount()), QVariant());
    // Premiums with the same number add up, and a Null entry counts as 0.
    const double value = VarToFloatDef(ADestList->GetValue(int(number)), 0) +
                         VarToFloatDef(products.Value(r, QStringLiteral("premiumamount")), 0);
    dest->SetValueByIndex(int(number), value);
  }
  return true;
}

namespace {
// The engine's tolerance for comparing premiums: 1E-15, relative to the smaller magnitude above 1.
bool Differs(double A, double B) {
  // Example: for 1000 and 1000.0000001 the tolerance is 1E-12, so the difference of 1E-7 counts.
  // When the smaller magnitude is below 1, the tolerance stays 1E-15.
  const double tolerance = std::max(1E-15, 1E-15 * std::min(std::abs(A), std::abs(B)));
  return std::abs(A - B) > tolerance;
}

// A plain named value list with parallel Names and Values, given to
// CalcPremiumByTypedContractProducts as both its readable and its writable interface.
class TValueList : public TInterfacedObject, public INamedVariantListData, public IWritableNamedVariantListData {
public:
  int GetCount() override { return int(Values.size()); }
  QString GetName(int AIndex) override { return Names.value(AIndex); }
  QVariant GetValue(int AIndex) override { return Values.value(AIndex); }
  QVariant GetValueByName(const QString& AName) override {
    const int i = int(Names.indexOf(AName));
    return i < 0 ? QVariant() : Values[i];
  }
  void SetValueByName(const QString& AName, const QVariant& AValue) override {
    const int i = int(Names.indexOf(AName));
    if (i < 0)
      Append(AName, AValue);
    else
      Values[i] = AValue;
  }
  // Only existing indexes can be set; the list grows only through Append.
  void SetValueByIndex(int AIndex, const QVariant& AValue) override {
    if (AIndex < 0 || AIndex >= Values.size())
      throw EListError(QStringLiteral("List index out of bounds (%1)").arg(AIndex));
    Values[AIndex] = AValue;
  }
  int Append(const QString& AName, const QVariant& AValue) override {
    Names << AName;
    Values << AValue;
    return int(Values.size()) - 1;
  }
  QStringList Names;
  QVariantList Values;

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override {
    return GetInterfaceOf<INamedVariantListData, IWritableNamedVariantListData>(this, AIID, AObj) ||
           TInterfacedObject::GetInterface(AIID, AObj);
  }
};
}  // namespace

bool TNWMTypedContractAmounts::UpdatePremiumByTypedContractProducts(qint64 AContractID, TDateTime ADestPeriodDate) {
  IntfPtr<TValueList> list(NewInterfaced<TValueList>());
  if (!CalcPremiumByTypedContractProducts(AContractID, list.get()))
    return false;
  TContractPayModePeriodData data(&FOwner.DatabaseRef());
  data.LoadExpectedPayments = false;
  data.EndLastPeriodAtExactQuitDate = true;
  TQVCustomRecordSet* mainAssignments = dmPluginQVNWMMain ? dmPluginQVNWMMain->PaymentModelAssignmentsRS() : nullptr;
  if (mainAssignments) {
    // The period data reads the main assignments through its own threaded clone and gives it back
    // through the release callback.
    data.OnGetPaymentModelAssignments = [mainAssignments] { return mainAssignments->CreateThreadedClone(); };
    data.OnReleasePaymentModelAssignments = [mainAssignments](TQVCustomRecordSet* AClone) {
      mainAssignments->DestroyThreadedClone(AClone);
    };
  }
  data.Load(AContractID, nullptr, -1, false);
  if (data.ContractCount() == 0)
    return false;
  // Only the first loaded contract is used, with the period containing the date's day part; if
  // there is none, the result is False.
  TContractPayModePeriodItem* period = data.GetContract(0)->PeriodOfDate(DateOf(ADestPeriodDate), false);
  if (!period)
    return false;
  // Indexes past the list read 0. CalcPremiumByTypedContractProducts fills at most indexes 0 to 8,
  // so entries 9 to 21 read 0 here.
  const auto entry = [&](int AIndex) { return AIndex < list->Values.size() ? VarToFloatDef(list->Values[AIndex], 0) : 0.0; };
  bool changed = false;
  // Entry n is compared with amount part n - 2, so entry 2 goes with part 0; the loop stops at the
  // first difference.
  for (int number = 2; number <= 21 && !changed; ++number)
    changed = Differs(entry(number), period->GetContractAmountPart(number - 2, apvNetto));
  // On any difference, all 20 parts are cleared and rewritten together between BeginUpdate and
  // EndUpdate, and each field is marked used.
  if (changed) {
    period->BeginUpdate();
    period->ClearRealContractAmounts();
    for (int number = 2; number <= 21; ++number) {
      period->SetRealContractAmountPart(number - 2, apvNetto, entry(number));
      period->SetAmountFieldUsed(number, true);
    }
    period->EndUpdate();
  }
  // Entry 0, when present and not Null, sets the total netto amount on its own whenever it
  // differs.
  if (!list->Values.isEmpty() && !list->Values[0].isNull() &&
      Differs(VarToFloatDef(list->Values[0], 0), period->GetContractAmount(apvNetto)))
    period->SetRealContractAmount(apvNetto, VarToFloatDef(list->Values[0], 0));
  // True once a period was found, whether or not anything was written.
  return true;
}
