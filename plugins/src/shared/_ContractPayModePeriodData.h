#pragma once
// Contract pay-mode period data: for each contract ("nwm_products") a date-sorted list of premium
// periods with the contract amount in three value types, 20 amount parts and their commission rates,
// loaded from the stored period rows and completed by the default periods that the contract's pay-mode
// model produces. The container (TContractPayModePeriodData) owns the contract items, each contract item
// owns its periods.
//
// Ship-period codes: 0 once, 1 monthly, 2 monthly (mid month), 3 quarterly, 4 half-yearly, 5 yearly,
// 6 weekly. Any other code stops the date operations with the assertion "ShipPeriod-Code N not
// implemented!".
//
// Amount field numbers: field 1 is the whole contract amount, fields 2 to 21 are amount parts 0 to 19.
// In the 64-bit "used" masks the bit of field F is bit F + 1; bit 0 of the amount mask marks a kept mask.

#include "host/calc/CalcTypes.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/rtl/DateTime.h"

#include "host/framework/HostDeclarations.h"
#include "host/framework/NamedRegistry.h"
#include "host/modules/ProvisionTablesPlugin.h"

#include "plugins/src/shared/_PremiumCompParts.h"

#include <QSet>
#include <QStringList>
#include <QVariant>
#include <array>
#include <cmath>
#include <limits>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class TDatabase;
class TQVCustomRecordSet;
class TQVRecordSet;
class IRecordFormulas;
class TContractPayModePeriodData;
class TContractPayModeContractItem;

// The stop date of an open-ended contract (0100-01-02, one day after the smallest date-time). It is no
// stop date: a date counts as a stop date only when it is later.
constexpr TDateTime OpenEndStopDate = -657433.0;
constexpr int ContractAmountPartCount = 20;

struct TContractAmountPartRec {
  std::array<double, 3> Values{0, 0, 0};  // by TContractAmountPartValueType
  void Clear() { Values = {0, 0, 0}; }
};

// A rate in percent per commission-rate kind; NoRate (a NaN) is Null, no rate. A double rather than a
// variant: a contract has a period per payment date, each with 40 effective rates.
struct TContractCommissionAmountPartRec {
  static constexpr double NoRate = std::numeric_limits<double>::quiet_NaN();
  std::array<double, 2> Values{NoRate, NoRate};  // by TContractCommissionAmountPartValueType
  void Clear() { Values = {NoRate, NoRate}; }
  static bool IsNull(double ARate) { return std::isnan(ARate); }
};

struct TContractMainSettlement {
  int Day = 0;
  int Month = 0;
};

// How an expected payment's amount is found (values as stored in "amountmode").
enum TAmountMode : int {
  amFixed = 0,
  amPercentOfPremium = 1,
  amDiffPremBefore = 2,
  amPercentDiffPremBefore = 3,
  amPercentOfPayment = 4,
  amFormula = 5,
  amPremiumParts = 6,
  amPremiumPartsAcquisition = 7,
  amPremiumPartsRecurring = 8,
};
using TAmountModeSet = TEnumSet<TAmountMode>;

// On which dates of a period a model row expects its payments (values as stored in "repeatmode").
enum TRepeateMode : int {
  rmContractStart = 0,
  rmContractEnd = 1,
  rmPremiumPeriodStart = 2,
  rmPremiumPeriodEnd = 3,
  rmPaymentPeriod = 4,
};

// Values as stored in "exceptiontype".
enum TExpectedPaymentItemExceptionType : int {
  etUnknow = 0,
  etNone = 1,            // generated from the model, unchanged
  etException = 2,       // added by a user; exists only as a stored row
  etChanged = 3,         // generated, then changed by a user
  etDeleted = 4,         // generated, then deleted by a user (stays as a marker)
  etExceptionChanged = 5,
};

class TContractPayModePeriodItem;

// A commission payment that a period expects: generated from the contract's pay-mode model, or a
// user's exception stored in "nwm_expectedcontractpayments" and laid over the generated ones. Every
// setter stores the payment at once, or, inside BeginUpdate/EndUpdate, once at the end of the outermost
// bracket when a setter ran inside it.
class TContractPayModeExpectedPaymentItem {
public:
  TContractPayModeExpectedPaymentItem(TContractPayModePeriodItem* APeriod, qint64 APayRecordTypeID, TDateTime APeriodDate,
                                      TExpectedPaymentItemExceptionType AExceptionType);

  TContractPayModePeriodItem* Period() const { return FPeriod; }

  // The stored row's id, -1 while not stored.
  qint64 DBID = -1;
  // The day the model plans the payment on; with the pay record type it identifies the payment.
  TDateTime PlanedPeriodDate = MinDateTime;
  TRepeateMode RepeatMode = rmContractStart;
  // Whether RepeatMode came from a model row.
  bool RepeateModeValid = false;

  TDateTime PeriodDate() const { return FPeriodDate; }
  TExpectedPaymentItemExceptionType ExceptionType() const { return FExceptionType; }
  TAmountMode AmountMode() const { return FAmountMode; }
  double Amount() const { return FAmount; }
  qint64 PayRecordTypeID() const { return FPayRecordTypeID; }
  qint64 ContractFormulaID() const { return FContractFormulaID; }
  qint64 ContractConditionID() const { return FContractConditionID; }
  qint64 PercentContractFormulaID() const { return FPercentContractFormulaID; }

  void SetPeriodDate(TDateTime AValue);
  void SetExceptionType(TExpectedPaymentItemExceptionType AValue);
  void SetAmountMode(TAmountMode AValue);
  void SetAmount(double AValue);
  void SetPayRecordTypeID(qint64 AValue);
  void SetContractFormulaID(qint64 AValue);
  void SetContractConditionID(qint64 AValue);
  void SetPercentContractFormulaID(qint64 AValue);
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();

  bool IsException() const { return FExceptionType == etException || FExceptionType == etExceptionChanged; }
  // Amount, or what the percent formula makes of it.
  double PercentValue() const;
  // The payment's commission in cents (ties to even); errors propagate.
  double CommissionAmount() const;
  // CommissionAmount, computed once until the payment changes; an error is shown to the user and 0 kept.
  double CommissionAmountDisplayValue();

private:
  friend class TContractPayModeContractItem;
  friend class TContractPayModePeriodItem;
  friend class TContractPayModePeriodData;
  void Changed();

  TContractPayModePeriodItem* FPeriod;
  TDateTime FPeriodDate;
  TExpectedPaymentItemExceptionType FExceptionType;
  TAmountMode FAmountMode = amFixed;
  double FAmount = 0;
  qint64 FPayRecordTypeID;
  qint64 FContractFormulaID = -1;
  qint64 FContractConditionID = -1;
  qint64 FPercentContractFormulaID = 0;
  int FUpdateCount = 0;
  bool FChangedInUpdate = false;
  // Whether FDisplayValue holds the display value (a flag beside the value: a load holds many payments).
  bool FDisplayValueKept = false;
  double FDisplayValue = 0;
};

class TContractPayModePeriodItem {
  // Entered values live apart, made on first write: most periods of a long contract have none.
  struct TEntered {
    TContractAmountPartRec Amount;
    std::array<TContractAmountPartRec, ContractAmountPartCount> Parts{};
    std::array<TContractCommissionAmountPartRec, ContractAmountPartCount> Rates{};
  };
  TEntered& Real();
  // Effective amount parts and rates, shared by the periods that carry the same ones (a contract's
  // periods mostly carry them on unchanged); none: every part 0 and every rate Null. A write makes the
  // period its own copy first.
  struct TCarried {
    std::array<TContractAmountPartRec, ContractAmountPartCount> Parts{};
    std::array<TContractCommissionAmountPartRec, ContractAmountPartCount> Rates{};
  };
  const TCarried& Carried() const;
  TCarried& OwnCarried();

public:
  explicit TContractPayModePeriodItem(TContractPayModeContractItem* AContractItem, TDateTime APeriodDate);
  ~TContractPayModePeriodItem();

  TContractPayModeContractItem* ContractItem() const { return FContractItem; }

  TDateTime PeriodDate = MinDateTime;
  TDateTime PeriodEndDate = MinDateTime;
  bool IsException = false;
  qint64 DBID = -1;
  qint64 UsedAmountFieldsMask = 1;
  qint64 UsedCommissionAmountFieldsMask = 1;

  // Effective values (entered here or carried from earlier periods).
  double GetContractAmount(TContractAmountPartValueType AType) const { return FAmount.Values[AType]; }
  double GetContractAmountPart(int FieldNo, TContractAmountPartValueType AType) const;
  QVariant GetContractCommissionAmountPart(int FieldNo, TContractCommissionAmountPartValueType AType) const;
  void SetContractAmount(TContractAmountPartValueType AType, double AValue) { FAmount.Values[AType] = AValue; }
  void SetContractAmountPart(int FieldNo, TContractAmountPartValueType AType, double AValue);
  void SetContractCommissionAmountPart(int FieldNo, TContractCommissionAmountPartValueType AType, const QVariant& AValue);

  // Entered values; meaningful where the mask says so. A period without entered values holds none (0 and
  // Null); the writable accessors make room for them.
  double GetRealContractAmount(TContractAmountPartValueType AType) const { return FReal ? FReal->Amount.Values[AType] : 0; }
  double GetRealContractAmountPart(int FieldNo, TContractAmountPartValueType AType) const;
  QVariant GetRealContractCommissionAmountPart(int FieldNo, TContractCommissionAmountPartValueType AType) const;
  TContractAmountPartRec& RealContractAmount() { return Real().Amount; }
  TContractAmountPartRec& RealContractAmountPart(int FieldNo);
  TContractCommissionAmountPartRec& RealContractCommissionAmountPart(int FieldNo);

  // Field numbers 1 to 21. While the mask is not kept (bit 0 clear) a field counts as entered when its
  // entered net value is not 0, and a field number outside 1 to 21 counts as entered.
  bool GetAmountFieldUsed(int FieldNo) const;
  void SetAmountFieldUsed(int FieldNo, bool Value);
  bool GetCommissionAmountFieldUsed(int FieldNo) const;
  void SetCommissionAmountFieldUsed(int FieldNo, bool Value);
  // Part numbers 0 to 19 (field FieldNo + 2).
  bool GetContractCommissionAmountPartDefined(int FieldNo) const { return GetCommissionAmountFieldUsed(FieldNo + 2); }
  void SetContractCommissionAmountPartDefined(int FieldNo, bool Value) { SetCommissionAmountFieldUsed(FieldNo + 2, Value); }
  bool HasDetailedContractAmounts() const;
  bool IsFirst() const;
  bool IsLast() const;
  // Rebuilds a mask that is not kept from the entered net values and marks it kept.
  void InvalidateAmountFieldMask();

  // The contract amount computed from the effective parts by the product type's premium components.
  TContractAmountPartRec ContractTotalAmount() const;
  TContractAmountPartRec ContractTotalAmount(const TPremiumCompPartList& AComponents) const;
  // The total of one value type from part values (APartValue(part 0 to 19)) by the components in order:
  // amounts added or deducted, percentages of the total so far (long double, cents, ties to even).
  static double ComponentsTotal(const TPremiumCompPartList& AComponents, const std::function<double(int APart)>& APartValue);

  // The commission of the amount parts for one rate kind: each part's commission-relevant value times
  // its effective rate, or its default rate when that is Null; not rounded.
  double GetCommissionAmountFromAmountParts(TContractCommissionAmountPartValueType AType) const;
  // The default rate of amount part FieldNo (0 to 19): the part component's commission table, refined
  // by its percent formula; 0 without component, table and formula.
  double GetContractCommissionAmountPartDefault(int FieldNo, TContractCommissionAmountPartValueType AType) const;
  // For the editing controls' part items: AValue = the default rate of field AmountTypeNo (part - 2).
  void DoOnCommissionAmountPartDefault(void* Sender, int AmountTypeNo, TContractCommissionAmountPartValueType AType,
                                       double& AValue) const;

  // Expected payments, in the order they were added.
  int ExpectedPaymentCount() const { return int(FPayments.size()); }
  TContractPayModeExpectedPaymentItem* GetExpectedPayment(int Index) const { return FPayments.at(size_t(Index)).get(); }
  // The payment of that pay record type found by GetByPayRecordTypeID, else a new one on APeriodDate.
  TContractPayModeExpectedPaymentItem* AddPayment(qint64 APayRecordTypeID, TDateTime APeriodDate,
                                                  TExpectedPaymentItemExceptionType AExceptionType);
  // The first payment of that pay record type planned on APeriodDate's calendar day (the planned day and
  // the type identify a payment, wherever a user moved it), or the first of that type when APeriodDate is
  // empty (MinDateTime or earlier); nil when none.
  TContractPayModeExpectedPaymentItem* GetByPayRecordTypeID(qint64 APayRecordTypeID, TDateTime APeriodDate) const;
  // All payments, or with AIncludeExceptions false only the generated unchanged ones (etNone).
  void ClearExpectedPayments(bool AIncludeExceptions);
  bool HasExpectedPayments(TAmountModeSet AAmountModes) const;
  // The occurrences of the pay record types of all payments not deleted.
  TPaymentOccurenceTypeSet GetExistingPaymentOccurences() const;
  // Regenerates the period's expected payments from the contract's model, keeping stored ones.
  void FillExpectedPayments();

  // Entries. Outside their brackets each recomputes this and the following periods and writes this
  // period's row (TContractPayModeContractItem::SavePeriod); inside a general update they only store the
  // value (the caller marks the fields). Under a contract without a stored id an entry that would write
  // raises EQVUserMessageException and changes nothing.
  // The whole contract amount of a value type; outside its brackets it clears the entered parts first.
  void SetRealContractAmount(TContractAmountPartValueType AType, double Value);
  // Amount part FieldNo (0 to 19).
  void SetRealContractAmountPart(int FieldNo, TContractAmountPartValueType AType, double Value);
  // The rate of part FieldNo in percent, or Null for the default rate. Leaves the entered premium alone.
  void SetRealContractCommissionAmountPart(int FieldNo, TContractCommissionAmountPartValueType AType, const QVariant& Value);
  // Field 1 the whole amount, 2 to 21 a part: no longer entered, so carried from the previous period.
  void ClearRealContractAmount(int AmountTypeNo);
  void ClearRealContractAmounts();
  // Brackets nest by counting; the end of the outermost of a kind acts. Inside a general update the
  // ends of the other kinds leave the writing to the general end.
  void BeginUpdate() { ++FUpdateCount; }
  void EndUpdate();
  void BeginRealContractAmountUpdate() { ++FAmountUpdateCount; }
  void EndRealContractAmountUpdate();
  void BeginContractAmountPartUpdate() { ++FPartUpdateCount; }
  void EndContractAmountPartUpdate();
  void BeginContractCommissionAmountPartUpdate() { ++FRateUpdateCount; }
  void EndContractCommissionAmountPartUpdate();

  // Replaces the entered amounts by the sums of the period's premium invoices not cancelled (those whose
  // "periodfrom" lies on one of the period's days) and writes the period.
  void ImportPremiumFromInvoices();
  // (Re)creates and refreshes ContractInvoices.
  void InvalidateInvoices();
  TQVCustomRecordSet* ContractInvoices() const;

private:
  friend class TContractPayModeContractItem;
  static void CheckPartNo(int FieldNo);
  static const TEntered& NoneEntered();

  TContractPayModeContractItem* FContractItem;
  TContractAmountPartRec FAmount;
  std::shared_ptr<TCarried> FCarried;
  std::unique_ptr<TEntered> FReal;
  std::vector<std::unique_ptr<TContractPayModeExpectedPaymentItem>> FPayments;
  int FUpdateCount = 0;
  int FAmountUpdateCount = 0;
  int FPartUpdateCount = 0;
  int FRateUpdateCount = 0;
  std::unique_ptr<TQVRecordSet> FContractInvoices;
  // The entered parts to 0 and their fields not entered (field 1 stays).
  void ClearEnteredParts();
  // Raises EQVUserMessageException when the contract has no stored id.
  void CheckStored() const;
};

class TContractPayModeContractItem {
public:
  explicit TContractPayModeContractItem(TContractPayModePeriodData* AOwner);
  ~TContractPayModeContractItem();

  TContractPayModePeriodData* Owner() const { return FOwner; }

  qint64 DBID = -1;
  int RecNo = -1;
  QString Number;
  int ShipPeriodID = -1;
  TDateTime StopDate = MinDateTime;
  TDateTime StartDate = MinDateTime;
  int PayModeModelShipPeriodID = 5;
  bool PayModeModelUseMainSettlement = true;
  qint64 PayModeModelID = -1;
  qint64 ProductTypeID = -1;
  qint64 SocietyID = -1;
  double OldPremium = 0;
  TDateTime QuitDate = MinDateTime;
  bool PayModeModelEndForeCaseOnStopDate = false;
  TContractMainSettlement MainSettlement;

  bool HasStopDate() const { return StopDate > OpenEndStopDate; }
  bool HasQuitDate() const { return QuitDate > MinDateTime; }

  // Appended at the end of the list, unsorted.
  TContractPayModePeriodItem* AddPeriod(TDateTime ADate);
  // The first period starting on ADate's calendar day; none: a new exception period when asked, else nil.
  TContractPayModePeriodItem* PeriodByDate(TDateTime ADate, bool ACreateAsException);
  // Exact: the last period whose days include ADate's day. Not exact: the last period starting on or
  // before ADate's day, the first one for earlier dates; nil only without periods.
  TContractPayModePeriodItem* PeriodOfDate(TDateTime ADate, bool AExactMatch) const;
  TContractPayModePeriodItem* GetPeriod(int Index) const { return FPeriods.at(size_t(Index)).get(); }
  int PeriodCount() const { return int(FPeriods.size()); }
  int IndexOfPeriod(const TContractPayModePeriodItem* APeriodItem) const;
  TContractPayModePeriodItem* GetPrevPeriod(const TContractPayModePeriodItem* APeriodItem) const;
  TContractPayModePeriodItem* GetNextPeriod(const TContractPayModePeriodItem* APeriodItem) const;

  // Sorts the periods by calendar day (stable) and carries values forward from the start with ends.
  void SortAndSetupPeriods();
  void CarryForward(int AFromIndex, bool ASetupPeriodEnds);
  // The first main-settlement date after ADate.
  TDateTime GetNextMainSettlement(TDateTime ADate, int AShipPeriod) const;

  // The premium components of the contract's product type.
  std::shared_ptr<const TPremiumCompPartList> PremiumCompPartList() const;

  // Regenerates APeriodItem's expected payments: the model's rows for the period, then the stored
  // payments planned inside it laid over them; stored payments planned elsewhere leave memory only.
  void FillExpectedPayments(TContractPayModePeriodItem* APeriodItem);
  // Recomputes APeriodItem and the following periods and writes APeriodItem's row. With APartsChanged a
  // period with entered parts takes its amount from them and its entered whole amount goes. A contract
  // without a stored id writes nothing and raises EQVUserMessageException.
  void SavePeriod(TContractPayModePeriodItem* APeriodItem, bool APartsChanged);
  // Removes an exception period (others stay) through DeletePeriod; the caller sets the periods up again.
  void RemovePeriod(TContractPayModePeriodItem* APeriodItem);
  // Deletes the period's row and frees it; the caller sets the periods up again.
  void DeletePeriod(TContractPayModePeriodItem* APeriodItem);
  // Writes one expected payment (insert, then update by its id). A contract without a stored id writes
  // nothing and raises EQVUserMessageException.
  void SaveExpectedPayment(TContractPayModeExpectedPaymentItem* APayment);
  // Marks the payment deleted and stores it.
  void DeleteExpectedPayment(TContractPayModeExpectedPaymentItem* AExpectedPayment);
  // Deletes the payment's stored row and regenerates its period (which frees the payment).
  void ResetExpectedPayment(TContractPayModeExpectedPaymentItem* AExpectedPayment);

private:
  TDateTime LastPeriodEnd(const TContractPayModePeriodItem& APeriod) const;

  TContractPayModePeriodData* FOwner;
  std::vector<std::unique_ptr<TContractPayModePeriodItem>> FPeriods;
};

class TContractPayModePeriodData {
public:
  // Supplies the payment-model assignments instead of an own record set; the record set is handed back
  // through the second function when the container goes.
  using TGetRecordSetCallBack = std::function<TQVCustomRecordSet*()>;
  using TReleaseRecordSetCallBack = std::function<void(TQVCustomRecordSet*)>;

  // Without a database: the host's, looked up when first needed.
  explicit TContractPayModePeriodData(TDatabase* ADatabase = nullptr);
  ~TContractPayModePeriodData();
  TContractPayModePeriodData(const TContractPayModePeriodData&) = delete;
  TContractPayModePeriodData& operator=(const TContractPayModePeriodData&) = delete;

  TDatabase& Database() const;

  TDateTime MaxRequestDate = MaxDateTime;
  bool LoadExpectedPayments = true;
  bool EndLastPeriodAtExactQuitDate = true;
  bool ForceInfinityForcastPeriods = false;
  bool RequiredContractFieldsEnabled = false;
  const QStringList& RequiredContractFields() const { return FRequiredContractFields; }
  TGetRecordSetCallBack OnGetPaymentModelAssignments;
  TReleaseRecordSetCallBack OnReleasePaymentModelAssignments;

  // The engine's call-back interface as the host finds it at each use (nil without engine); the container
  // makes no calculation client of its own, since containers are built on any thread.
  IntfPtr<INWMCalcExtFunc> NWMCalc() const;
  IntfPtr<IRecordFormulas> ContractFormulas() const;
  TTypedPremiumComps& TypedPremiumComps();
  // The commission-tables module's accessor on the container's database, made on first use.
  TProvisionTablesPlugin& ProvisionTablesPlugin();
  // The commission-table kinds that modules declare (nil without the host's registries).
  const TNamedRegistry<TProvisionTableDeclaration>* ProvisionTableClient() const;

  // All contracts: no record set and AContractID 0 or below, or a record set with AContractRecNo -1.
  // Items already loaded stay.
  void Load(qint64 AContractID, TQVCustomRecordSet* AContractRecordSet, int AContractRecNo,
            bool ALoadPeriodDataInDraftState);
  // The contract record of the last Load (the caller's or an own one), kept until the next Load.
  TQVCustomRecordSet* ContractRecord() const { return FContractRecord; }

  TContractPayModeContractItem* AddContract();
  void ClearContracts() { FContracts.clear(); }
  int ContractCount() const { return int(FContracts.size()); }
  TContractPayModeContractItem* GetContract(int Index) const { return FContracts.at(size_t(Index)).get(); }
  TContractPayModeContractItem* ByContractID(qint64 AID) const;

  // The most specific assignment's model: product type and society, product type, society, any; -1 when
  // none.
  qint64 GetPaymentModel(qint64 AProductTypeID, qint64 ASocietyID);
  TPaymentOccurenceTypeSet GetPaymentTypeOccurenceTypes(qint64 APaymentTypID);
  TPaymentOccurenceTypeSet GetExistingPaymentOccurences(qint64 AContractPaymentModeID);

  // Look-up record sets, created on first access and refreshed when their tables changed.
  TQVCustomRecordSet& ModelExpectedCommission();
  TQVCustomRecordSet& PaymentModelAssignments();
  TQVCustomRecordSet& PaymentModels();
  TQVCustomRecordSet& PayRecordTypes();
  TQVCustomRecordSet& PremiumCompPartRS();
  TQVCustomRecordSet& PremiumCompPartAssignmentRS();
  TQVCustomRecordSet& ProductTypesRS();

  // The default periods of a newly loaded contract.
  void AddDefaultPeriods(TContractPayModeContractItem& AContractItem) const;

  // Class operations. Dates.
  static TDateTime IncDateByPeriodValue(TDateTime ADate, int AShipPeriod, bool ADecrement = false);
  static TDateTime GetInfinityDateByPeriod(TDateTime ADate, int AShipPeriod);
  static double GetShipPeriodYPFactor(int AShipPeriodID, TDateTime APeriodDate);
  static double GetPaymentFactorForShipPeriodID(int PriceModelShipPeriodID, int ContractShipPeriodID,
                                                TDateTime APeriodDate, bool AllowContractPayPeriodGreaterThanModel);
  static bool GetMainSettlementSettingsValidForPeriod(int AShipPeriod, const TContractMainSettlement& AMainSettlement);
  // A day the month lacks is the month's last day; a month outside 1 to 12 raises EConvertError.
  static TDateTime GetMainSettlementDateForPeriod(TDateTime ADate, int AShipPeriod,
                                                  const TContractMainSettlement& AMainSettlement);
  static void FillExpectedPaymentDates(const TContractPayModeContractItem& AContractItem, int AShipPeriod,
                                       TDateTime StartDate, TDateTime StopDate, QList<TDateTime>& ADates,
                                       bool EnablePayModeModelUseMainSettlement);
  // Raises the assertion for a code outside 0 to 6.
  static void CheckShipPeriod(int AShipPeriod);

  // Column names of the period table.
  static QString GetContractAmountPartFieldName(int AFieldNo, int AType);
  static QString GetContractComRatePartPartFieldName(int AFieldNo, int AType);
  static QString GetContractOldAmountPartFieldName(int AFieldNo, int AType);
  // The whole contract amount's column of a value type.
  static QString GetContractAmountFieldName(int AType);

  // The payment-model assignments, ordered by product type and society, both descending; the caller owns it.
  static TQVRecordSet* CreatePaymentModelAssignmentsRS(TDatabase& ADb);

  // A commission table's value for a contract row: each key column takes its value by name ("societyid",
  // "nwmownerid", "nwmproducttypeid" from the contract row; "nwmcontracttypedproductid" and
  // "nwmproductpremiumcompid" from the arguments; "xaxiscolnumber" 0; others Null); 0 when the cell holds
  // no number.
  static double GetProvisionTableValue(const ICVBProvisionTable& AProvTable, const TQVCustomRecordSet* AContractRS,
                                       int ARecNo, TDateTime ARelDate, qint64 APremiumCompPartID,
                                       qint64 ATypedProductTypeID);

  static void FillRelatedPremiumParts(qint64 AProductTypeID, TQVCustomRecordSet& APremiumCompPartAssignmentRS,
                                      TQVCustomRecordSet& AProductTypesRS, TSortedIntegerList& AList);

  // While one lives (a load, a carry-forward over a contract's periods) each look-up record set is checked
  // for changes of its tables once, at its first use, instead of at every use: a check outside a
  // transaction reads the change stamps, one round trip. Nested walks share the outermost one's checks.
  class TLookUpWalk {
  public:
    explicit TLookUpWalk(TContractPayModePeriodData& AOwner);
    ~TLookUpWalk();
    TLookUpWalk(const TLookUpWalk&) = delete;
    TLookUpWalk& operator=(const TLookUpWalk&) = delete;

  private:
    TContractPayModePeriodData& FOwner;
  };

private:
  struct TLoadRows;
  void FillRequiredFields();
  void BuildContract(TQVCustomRecordSet& AContracts, int ARecNo, TLoadRows& ARows, bool AAllContracts);
  void ReadExceptionRows(TContractPayModeContractItem& AContract, TQVCustomRecordSet& ARows, bool AAllContracts);
  void ReadPeriodRows(TContractPayModeContractItem& AContract, TQVCustomRecordSet& APeriods, bool AAllContracts);
  TQVCustomRecordSet& LookUp(std::unique_ptr<TQVRecordSet>& ARecordSet, const std::function<TQVRecordSet*()>& ACreate);
  // Whether a look-up is to be checked now: always outside a walk, once inside one.
  bool CheckLookUp(const void* ALookUp);

  TDatabase* FDatabase;
  std::vector<std::unique_ptr<TContractPayModeContractItem>> FContracts;
  QStringList FRequiredContractFields;
  TQVCustomRecordSet* FContractRecord = nullptr;
  std::unique_ptr<TQVRecordSet> FOwnContractRecord;
  std::unique_ptr<TQVRecordSet> FModelExpectedCommission;
  std::unique_ptr<TQVRecordSet> FPaymentModelAssignments;
  TQVCustomRecordSet* FSuppliedAssignments = nullptr;
  std::unique_ptr<TQVRecordSet> FPaymentModels;
  std::unique_ptr<TQVRecordSet> FPayRecordTypes;
  std::unique_ptr<TQVRecordSet> FPremiumCompPartRS;
  std::unique_ptr<TQVRecordSet> FPremiumCompPartAssignmentRS;
  std::unique_ptr<TQVRecordSet> FProductTypesRS;
  std::unique_ptr<TTypedPremiumComps> FTypedPremiumComps;
  std::unique_ptr<TProvisionTablesPlugin> FProvisionTablesPlugin;
  int FWalkDepth = 0;
  QSet<const void*> FCheckedInWalk;
};
