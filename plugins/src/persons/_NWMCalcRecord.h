#pragma once
// One forwarded booking as the receiving item sees it: the pending payment, read access to its
// contract's row and bookings that lead back into the engine. The engine expires the record when the
// forward returns; an item that kept it gets False and an error line from its bookings, and an error
// from its field reads, never a dangling object. A contract without a row (id -1, 0 or deleted) reads as
// empty: 0, "" and the minimum date.

#include "host/calc/HostScriptClasses.h"
#include "host/calc/INWMCalcRecord.h"
#include "host/rtl/Format.h"
#include "host/qvxml/INamedVariantListData.h"

#include <memory>

class TdmPluginNWMCalculations;
class TQVRecordSet;

class TNWMCalcRecord : public TInterfacedObject, public INWMCalcRecord, public IObjectLife {
public:
  explicit TNWMCalcRecord(TdmPluginNWMCalculations* ACalculations);
  ~TNWMCalcRecord() override;

  // Called by the engine when the forward has returned.
  void Expire();
  bool Expired() const { return FNWMCalculations == nullptr; }

  // Set by the creator before the record is handed out.
  qint64 FHandlerID = -1;
  qint64 FProductDBID = -1;
  double FPay_Amount = 0;
  qint64 FPay_PayRecordTypeDBID = -1;
  QString FPay_Descr;
  TDateTime FPay_ValDate = MinDateTime;
  qint64 FPay_AccountRecDBID = -1;
  qint64 FPay_BruttoRecDBID = -1;
  qint64 FPay_ExecuteDBID = -1;
  IntfPtr<IContractInfos> FContractInfos;
  double FPay_NewMaxFullDifference = 0;
  double FPay_DealedVolume = 0;
  double FPay_AmountIncome = 0;
  TAccountBackBookMode FBackBookMode = abbmDefault;
  IntfPtr<INamedVariantListData> FPay_Info;
  double FPay_CancellationHeightPercent = 0;
  qint64 FPay_PaymentReasonID = -1;

  // INWMCalcInfo: a booking record is never an information query.
  bool Get_QueryInformationOnly() override { return false; }
  void Do_PersonInformationQueryResult(qint64, double, double, qint64) override {}
  void Do_InformationQueryWriteLog(const QString&, TLogType, TLogLevel) override {}
  int Get_InformationQueryType() override { return 0; }

  // INWMCalcRecord
  TCalcRecordDataType Get_DataType(const QString& FieldName) override;
  QString Get_Value(const QString& FieldName) override;
  double Get_AsFloat(const QString& FieldName) override;
  qint64 Get_AsInteger(const QString& FieldName, bool NoLookupData) override;
  TDateTime Get_AsDate(const QString& FieldName) override;
  TDateTime Get_AsTime(const QString& FieldName) override;
  TDateTime Get_AsDateTime(const QString& FieldName) override;
  bool Do_AddProductAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductDBID,
                                  qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate,
                                  const QString& Descr, double Amount, double AmountIncome, double DealedVolume,
                                  INamedVariantListData* AInfo, double CancellationHeightPercent,
                                  qint64 PaymentReasonID) override;
  bool Do_AddProductBruttoRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductAccountRecordDBID,
                                 qint64 ProductDBID, qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate,
                                 const QString& Descr, double Amount, double AmountIncome, qint64& ABruttoRecDBID,
                                 bool DebAccount, bool DebAccountOnly, double DealedVolume,
                                 const QString& AForwardCalcModuleID, const QString& AForwardNegCalcModuleID,
                                 TAccountBackBookMode ABackBookMode, bool AForwardOnly, INamedVariantListData* AInfo,
                                 double CancellationHeightPercent, qint64 PaymentReasonID,
                                 TMasterAmountType AMasterAmountType) override;
  bool Do_AddAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 AddressID, double Amount,
                           TDateTime ValDate, const QString& Descr, qint64 PayRecordType, qint64 ProductDBID,
                           qint64 ProductBruttoRecordDBID, TStructBookingMode AStructBookingMode, double DealedVolume,
                           qint64 AccountTypeID, bool AIsPayOut, double AProvisionsFactor, double AProvisionsPercent,
                           bool AIsOverRun, INamedVariantListData* AInfo, qint64 AStornoBookingRuleID,
                           qint64 APaymentSplitterTypeDBID, bool ABookVol, bool ABookEVVol, bool ABookUVVol) override;
  qint64 Get_HandlerID() override { return FHandlerID; }
  qint64 Get_CompanyID() override;
  QString Get_CalcName() override { return Get_Value(QStringLiteral("pnumber")); }
  qint64 Get_ProductTypeDBID() override { return ContractValue(QStringLiteral("prtypeid")).toLongLong(); }
  qint64 Get_CustomerDBID() override { return ContractValue(QStringLiteral("customerid")).toLongLong(); }
  qint64 Get_ProductDBID() override { return FProductDBID; }
  qint64 Get_SellingPartnerDBID() override { return ContractValue(QStringLiteral("ownerid")).toLongLong(); }
  qint64 Get_CustomerResponsibleDBID() override;
  double Get_Pay_Amount() override { return FPay_Amount; }
  qint64 Get_Pay_PayRecordTypeDBID() override { return FPay_PayRecordTypeDBID; }
  QString Get_Pay_Descr(bool ADefault) override;
  TDateTime Get_Pay_ValDate() override { return FPay_ValDate; }
  qint64 Get_Pay_AccountRecDBID() override { return FPay_AccountRecDBID; }
  qint64 Get_Pay_BruttoRecDBID() override { return FPay_BruttoRecDBID; }
  qint64 Get_Pay_ExecuteDBID() override { return FPay_ExecuteDBID; }
  IntfPtr<IContractInfos> Get_ContractInfos() override { return FContractInfos; }
  double Get_Pay_NewMaxFullDifference() override { return FPay_NewMaxFullDifference; }
  void Set_SchemaName(const QString& Value) override;
  QString Get_SchemaName() override;
  double Get_Pay_DealedVolume() override { return FPay_DealedVolume; }
  double Get_Pay_AmountIncome() override { return FPay_AmountIncome; }
  // The contract's record set, row 0 current, for the length of the forward.
  IQVDataRecordEx* Get_ContractData() override;
  TAccountBackBookMode Get_BackBookMode() override { return FBackBookMode; }
  INamedVariantListData* Get_Pay_Info() override { return FPay_Info.get(); }
  double Get_Pay_CancellationHeightPercent() override { return FPay_CancellationHeightPercent; }
  qint64 Get_Pay_PaymentReasonID() override { return FPay_PaymentReasonID; }
  qint64 Get_BrokerDBID() override { return ContractValue(QStringLiteral("brokerid")).toLongLong(); }
  qint64 Get_SocietyDBID() override { return ContractValue(QStringLiteral("societyid")).toLongLong(); }
  bool Do_AddSpecialProvision(qint64 AddressID, double Amount, const QString& Descr, qint64 PayRecordType,
                              TStructBookingMode AStructBookingMode, double& AAmountUsed, qint64 AccountTypeID,
                              double AProvisionsFactor, double AProvisionsPercent, qint64 AStornoBookingRuleID,
                              qint64 APaymentSplitterTypeDBID, INamedVariantListData* AAccountRecAdvInfo) override;
  qint64 Get_ProductTypeGroupDBID() override;

  // What the record hands out (its contract data) ends when it expires.
  TObjectLife Life() override { return TObjectLife(FLifeToken); }

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  TdmPluginNWMCalculations& Calculations(const char* AOperation) const;
  // The booking frame; after expiry it answers False with an error line naming the operation.
  template <class TBody>
  bool Booking(const char* AOperation, TBody&& ABody);
  TQVRecordSet& ContractRow();
  // The field's value in the contract's row; Null when the contract has no row (an unknown field raises).
  QVariant ContractValue(const QString& FieldName);
  TFormatSettings FormatSettings() const;

  TdmPluginNWMCalculations* FNWMCalculations;
  std::shared_ptr<TQVRecordSet> FContractRecordSet;  // shared with the engine's other records of the contract
  qint64 FContractRecordSetID = 0;
  QString FSchemaName = QStringLiteral("@table:nwm_products");
  std::shared_ptr<const int> FLifeToken = std::make_shared<const int>(0);
};
