/*
 * Declares the pure-virtual record that INWMCalc's Do_ExecuteBruttoCalculation and
 * Do_ExecuteAccountRecordCalculation receive. For reading, Get_DataType and six typed getters look
 * a field up by name, and the Get_Pay_ getters and id getters give the payment and the parties to
 * it. For booking, the product, brutto, account and special-provision operations mirror
 * INWMCalcExtFunc's, so an item can book through the record it was handed. Through INWMCalcInfo it
 * also carries the information-query flag and result calls.
 */
#pragma once
// One forwarded booking: the pending payment, read access to its contract's row, and bookings that
// lead back into the engine. Valid only during the forward that hands it out.

#include "host/calc/HostDataTypes.h"
#include "host/calc/IContractInfos.h"
#include "host/calc/INWMCalcInfo.h"

// As an INWMCalcInfo, the record can go wherever the call-back asks for an ANWMCalcInfo, such as
// Do_CalculateSum.
class INWMCalcRecord : public INWMCalcInfo {
public:
  NWM_IID("{EE17F392-268B-4E97-B83B-8549248B15C7}");

  // ORDER: slot order of the host interface and of the script class, after INWMCalcInfo's four.
  virtual TCalcRecordDataType Get_DataType(const QString& FieldName) = 0;
  virtual QString Get_Value(const QString& FieldName) = 0;
  virtual double Get_AsFloat(const QString& FieldName) = 0;
  // NoLookupData defaults to false; it is the only option among the typed field getters.
  virtual qint64 Get_AsInteger(const QString& FieldName, bool NoLookupData = false) = 0;
  virtual TDateTime Get_AsDate(const QString& FieldName) = 0;
  virtual TDateTime Get_AsTime(const QString& FieldName) = 0;
  virtual TDateTime Get_AsDateTime(const QString& FieldName) = 0;
  // Same parameters and defaults as INWMCalcExtFunc's operation of this name.
  virtual bool Do_AddProductAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductDBID,
                                          qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate,
                                          const QString& Descr, double Amount, double AmountIncome,
                                          double DealedVolume = 0, INamedVariantListData* AInfo = nullptr,
                                          double CancellationHeightPercent = 0, qint64 PaymentReasonID = -1) = 0;
  // Same as the call-back's version, including ABruttoRecDBID as a required out reference.
  virtual bool Do_AddProductBruttoRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID,
                                         qint64 ProductAccountRecordDBID, qint64 ProductDBID,
                                         qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate,
                                         const QString& Descr, double Amount, double AmountIncome,
                                         qint64& ABruttoRecDBID, bool DebAccount = false,
                                         bool DebAccountOnly = false, double DealedVolume = 0,
                                         const QString& AForwardCalcModuleID = {},
                                         const QString& AForwardNegCalcModuleID = {},
                                         TAccountBackBookMode ABackBookMode = abbmDefault, bool AForwardOnly = false,
                                         INamedVariantListData* AInfo = nullptr,
                                         double CancellationHeightPercent = 0, qint64 PaymentReasonID = -1,
                                         TMasterAmountType AMasterAmountType = matAmount) = 0;
  // Unlike the call-back's Do_AddAccountRecord, this one takes AStornoBookingRuleID and
  // APaymentSplitterTypeDBID after AInfo, before the three volume bools. A call ported the other
  // way still compiles: passing true, false into those two ids gives rule 1 and splitter 0, while
  // the volume flags stay true.
  virtual bool Do_AddAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 AddressID,
                                   double Amount, TDateTime ValDate, const QString& Descr, qint64 PayRecordType,
                                   qint64 ProductDBID, qint64 ProductBruttoRecordDBID,
                                   TStructBookingMode AStructBookingMode, double DealedVolume = 0,
                                   qint64 AccountTypeID = 0, bool AIsPayOut = false, double AProvisionsFactor = 1,
                                   double AProvisionsPercent = 0, bool AIsOverRun = false,
                                   INamedVariantListData* AInfo = nullptr, qint64 AStornoBookingRuleID = 0,
                                   qint64 APaymentSplitterTypeDBID = 0, bool ABookVol = true,
                                   bool ABookEVVol = true, bool ABookUVVol = true) = 0;
  virtual qint64 Get_HandlerID() = 0;
  virtual qint64 Get_CompanyID() = 0;
  virtual QString Get_CalcName() = 0;
  virtual qint64 Get_ProductTypeDBID() = 0;
  virtual qint64 Get_CustomerDBID() = 0;
  virtual qint64 Get_ProductDBID() = 0;
  virtual qint64 Get_SellingPartnerDBID() = 0;
  virtual qint64 Get_CustomerResponsibleDBID() = 0;
  virtual double Get_Pay_Amount() = 0;
  virtual qint64 Get_Pay_PayRecordTypeDBID() = 0;
  virtual QString Get_Pay_Descr(bool ADefault) = 0;
  virtual TDateTime Get_Pay_ValDate() = 0;
  virtual qint64 Get_Pay_AccountRecDBID() = 0;
  virtual qint64 Get_Pay_BruttoRecDBID() = 0;
  virtual qint64 Get_Pay_ExecuteDBID() = 0;
  // Comes back as a counted IntfPtr, while Get_ContractData and Get_Pay_Info hand out raw
  // pointers.
  virtual IntfPtr<IContractInfos> Get_ContractInfos() = 0;
  virtual double Get_Pay_NewMaxFullDifference() = 0;
  virtual void Set_SchemaName(const QString& Value) = 0;
  virtual QString Get_SchemaName() = 0;
  virtual double Get_Pay_DealedVolume() = 0;
  virtual double Get_Pay_AmountIncome() = 0;
  // The contract row's data, used with the record set's current row; nullptr when not offered.
  virtual IQVDataRecordEx* Get_ContractData() = 0;
  virtual TAccountBackBookMode Get_BackBookMode() = 0;
  virtual INamedVariantListData* Get_Pay_Info() = 0;
  virtual double Get_Pay_CancellationHeightPercent() = 0;
  virtual qint64 Get_Pay_PaymentReasonID() = 0;
  virtual qint64 Get_BrokerDBID() = 0;
  virtual qint64 Get_SocietyDBID() = 0;
  // Same parameters as the call-back's Do_AddSpecialProvision, minus its leading INWMCalcRecord;
  // AAmountUsed is filled as an out reference.
  virtual bool Do_AddSpecialProvision(qint64 AddressID, double Amount, const QString& Descr, qint64 PayRecordType,
                                      TStructBookingMode AStructBookingMode, double& AAmountUsed,
                                      qint64 AccountTypeID = 0, double AProvisionsFactor = 1,
                                      double AProvisionsPercent = 0, qint64 AStornoBookingRuleID = 0,
                                      qint64 APaymentSplitterTypeDBID = 0,
                                      INamedVariantListData* AAccountRecAdvInfo = nullptr) = 0;
  virtual qint64 Get_ProductTypeGroupDBID() = 0;

protected:
  // Being protected and non-virtual, the destructor stops a record from being deleted through this
  // pointer or through an INWMCalcInfo one.
  ~INWMCalcRecord() = default;
};
