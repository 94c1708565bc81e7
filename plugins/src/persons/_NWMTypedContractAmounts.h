#pragma once
// Amounts of a contract's typed options and typed products by the age class of the insured person, the
// premium of the typed products per amount number and its update into the contract's premium period, and
// the pay-mode model's formulas that turn an incoming commission into a provision amount, a traded volume
// and contract units. Shared record sets are read through threaded clones made for the call and freed
// after it.
#include "host/calc/CalcTypes.h"
#include "host/calc/HostDataTypes.h"
#include "host/rtl/DateTime.h"

#include <QString>
#include <memory>

class TdmPluginNWMCalculations;
class TQVCustomRecordSet;
class TQVRecordSet;
class INamedVariantListData;


class TNWMTypedContractAmounts {
public:
  explicit TNWMTypedContractAmounts(TdmPluginNWMCalculations& AOwner);
  ~TNWMTypedContractAmounts();

  // Whole years from a birthday to ANow; 0 without a birthday or when ANow lies before it.
  static double AgeYears(TDateTime ABirthday, TDateTime ANow);
  // The age now of the address's "birthday"; ABirthday receives it (MinDateTime when none).
  double GetAddressAgeYear(qint64 AAddressID, TDateTime& ABirthday);
  // One option's amount for the contract in row ARecNo (ATypedOptionsRS nil: the typed options).
  double CalculateTypedOptionAmountValue(IQVDataRecordEx* AContractData, int ARecNo, qint64 AOptionDBID,
                                         TQVCustomRecordSet* ATypedOptionsRS);
  // The person's value of a calculation parameter type, else the type's default.
  double GetPersonCalcParamValue(qint64 AAddressID, qint64 ACalcParamTypeID);

  qint64 GetContractPaymentModelID(IQVDataRecordEx* AContractData, int ARecNo);
  qint64 FindPaymentModelByAssignment(qint64 ASocietyID, qint64 AProductTypeID);
  qint64 FindPaymentModelFormulas(qint64 APaymentModelID, qint64 AProductTypeID, qint64 ASourcePayRecordTypeID,
                                  TContractUnitType AUnitType, TFormulaProvisionInputSource& AAmountInputSource,
                                  TFormulaProvisionInputSource& ADVolInputSource, qint64& ADVolFormulaID,
                                  qint64& AUnitFormulaID);
  qint64 FindDestPayRecordType(IQVDataRecordEx* AContractData, int ARecNo, qint64 APayRecordTypeDBID,
                               qint64 APaymentModelID);

  bool GetContractTypedOptionValues(qint64 AOptionDBID, double& AmountChild, double& AmountAdult);
  double CalcAmountByTypedOptionValues(IQVDataRecordEx* AContractData, int ARecNo);
  double CalcAmountByTypedContractProducts(IQVDataRecordEx* AContractData, int ARecNo);
  bool CalcContractProvision(IQVDataRecordEx* AContractData, int ARecNo, double& AProvisionAmount,
                             qint64& APayRecordTypeDBID, double& ADealedVolume);
  bool CalcContractUnits(IQVDataRecordEx* AContractData, int ARecNo, double& AConctractUnits, TContractUnitType AUnitType);
  // ADestList must be writable (IWritableNamedVariantListData); nil or read-only raises naming the operation.
  bool CalcPremiumByTypedContractProducts(qint64 AContractID, INamedVariantListData* ADestList);
  bool UpdatePremiumByTypedContractProducts(qint64 AContractID, TDateTime ADestPeriodDate);

  // The typed options ("nwm_contracttypedlookupdata"), whose threaded clones the contract formulas read.
  TQVRecordSet& TypedOptions() { return Shared(FTypedOptions, QStringLiteral("nwm_contracttypedlookupdata")); }

private:
  TQVRecordSet& Shared(std::unique_ptr<TQVRecordSet>& ARecordSet, const QString& ATable);
  TdmPluginNWMCalculations& FOwner;
  std::unique_ptr<TQVRecordSet> FTypedOptions;
  std::unique_ptr<TQVRecordSet> FTypedProductTypes;
  std::unique_ptr<TQVRecordSet> FProductStates;
  std::unique_ptr<TQVRecordSet> FCalcParamTypes;
  std::unique_ptr<TQVRecordSet> FModelFormulas;
  std::unique_ptr<TQVRecordSet> FPayTypeConditions;
  std::unique_ptr<TQVRecordSet> FAssignments;
};
