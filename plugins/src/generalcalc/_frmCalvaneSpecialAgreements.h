#pragma once
// The special agreements of one contract and one calculation item: a trial run of the item over the
// contract (an information-only booking of 100.00) shows, per person of the upline, the percentage by the
// career plan alone, what the agreements change and the total; the agreements are edited beside it and the
// trial repeats at once. Nothing but the agreements is written. The behaviour lives here; a window shows it.
#include "host/calc/INWMCalcRecord.h"
#include "host/calc/IPersonStructure.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CustomDataSource.h"
#include "plugins/src/generalcalc/_CalvaneTypes.h"

#include <QObject>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class TdmCalvaneMain;
class TNWMCalcItem;
class TfrmCalvaneSpecialAgreements;

// One person's row of the result.
class TAgreement {
public:
  double DiffPercent = 0;      // change made by the special agreements
  double CarreerPercent = 0;   // by the career plan alone
  double TotalPercent = 0;     // with the agreements
  qint64 SellingPartnerID = 0;
  QString Caption;
  bool IsUnexpected = false;   // not on the upline, but received a share in the trial run
  void ClearValues() { DiffPercent = CarreerPercent = TotalPercent = 0; }
};

// The rows of the result grid, as a grid's data source. Cells by column tag: 0 caption, 1 career %,
// 2 agreement %, 3 total %, 4 extra-row flag; any other tag Null. The grid shows tags 0 to 3; writing a
// cell stores nothing. Changes between BeginUpdate and EndUpdate (nesting) reach the grid as one reset.
class TcxAgreementDataSource : public TCustomDataSource {
public:
  explicit TcxAgreementDataSource(TfrmCalvaneSpecialAgreements* AOwner) : FOwner(AOwner) {}
  TAgreement& Add();
  void Clear() { FItems.clear(); }
  // Extra rows go, the others keep their persons with values cleared.
  void ClearValues();
  int Count() const { return int(FItems.size()); }
  TAgreement& GetItem(int AIndex) const { return *FItems.at(size_t(AIndex)); }
  TAgreement* ItemByAddressID(qint64 AAddressID) const;
  QVariant GetValue(int ARecord, int AColumnTag) const;
  void BeginUpdate();
  void EndUpdate();

  int RowCount() const override { return Count(); }
  QList<int> ColumnTags() const override { return {0, 1, 2, 3}; }
  QString ColumnCaption(int ATag) const override;
  QVariant Value(int ARow, int ATag) const override { return GetValue(ARow, ATag); }
  bool IsEditable(int, int) const override { return false; }
  void SetValue(int, int, const QVariant&) override {}

private:
  TfrmCalvaneSpecialAgreements* FOwner;
  std::vector<std::unique_ptr<TAgreement>> FItems;
  int FUpdating = 0;
};

namespace calvane_agreements {

// The trial's booking record: an information-only record over the dialog's contract row; every booking
// member answers False and books nothing.
class TNWMCalcRecord : public TUncountedInterfacedObject, public INWMCalcRecord {
public:
  explicit TNWMCalcRecord(TfrmCalvaneSpecialAgreements* AForm);

  TfrmCalvaneSpecialAgreements* FAgreementForm;
  double FPay_NewMaxFullDifference = 0;
  double FPay_Amount = 0;
  double FPay_DealedVolume = 0;
  qint64 FPay_BruttoRecDBID = -1;
  qint64 FPay_AccountRecDBID = -1;
  qint64 FPay_ExecuteDBID = -1;
  qint64 FPay_PayRecordTypeDBID = 0;
  QString FPay_Descr;
  TDateTime FPay_ValDate;
  int FInformationQueryType = 0;
  double FPay_AmountIncome = 0;
  double FPay_CancellationHeightPercent = 0;
  qint64 FPay_PaymentReasonID = 0;

  TQVRecordSet& RecordSet() const;

  bool Get_QueryInformationOnly() override { return true; }
  void Do_PersonInformationQueryResult(qint64 AAddressID, double AAmount, double APercent, qint64 AccountTypeID) override;
  void Do_InformationQueryWriteLog(const QString& AMsg, TLogType LogType, TLogLevel LogLevel) override;
  int Get_InformationQueryType() override { return FInformationQueryType; }
  TCalcRecordDataType Get_DataType(const QString& FieldName) override;
  QString Get_Value(const QString& FieldName) override;
  double Get_AsFloat(const QString& FieldName) override;
  qint64 Get_AsInteger(const QString& FieldName, bool NoLookupData) override;
  TDateTime Get_AsDate(const QString& FieldName) override;
  TDateTime Get_AsTime(const QString& FieldName) override;
  TDateTime Get_AsDateTime(const QString& FieldName) override;
  bool Do_AddProductAccountRecord(IContractInfos*, qint64, qint64, qint64, qint64, TDateTime, const QString&, double,
                                  double, double, INamedVariantListData*, double, qint64) override {
    return false;
  }
  bool Do_AddProductBruttoRecord(IContractInfos*, qint64, qint64, qint64, qint64, qint64, TDateTime, const QString&,
                                 double, double, qint64&, bool, bool, double, const QString&, const QString&,
                                 TAccountBackBookMode, bool, INamedVariantListData*, double, qint64,
                                 TMasterAmountType) override {
    return false;
  }
  bool Do_AddAccountRecord(IContractInfos*, qint64, qint64, double, TDateTime, const QString&, qint64, qint64, qint64,
                           TStructBookingMode, double, qint64, bool, double, double, bool, INamedVariantListData*,
                           qint64, qint64, bool, bool, bool) override {
    return false;
  }
  qint64 Get_HandlerID() override { return -1; }
  qint64 Get_CompanyID() override;
  QString Get_CalcName() override { return RecordSet().AsString(QStringLiteral("pnumber")); }
  qint64 Get_ProductTypeDBID() override { return Id("prtypeid"); }
  qint64 Get_CustomerDBID() override { return Id("customerid"); }
  qint64 Get_ProductDBID() override { return Id("id"); }
  qint64 Get_SellingPartnerDBID() override { return Id("ownerid"); }
  qint64 Get_CustomerResponsibleDBID() override;
  double Get_Pay_Amount() override { return FPay_Amount; }
  qint64 Get_Pay_PayRecordTypeDBID() override { return FPay_PayRecordTypeDBID; }
  QString Get_Pay_Descr(bool) override { return FPay_Descr; }
  TDateTime Get_Pay_ValDate() override { return FPay_ValDate; }
  qint64 Get_Pay_AccountRecDBID() override { return FPay_AccountRecDBID; }
  qint64 Get_Pay_BruttoRecDBID() override { return FPay_BruttoRecDBID; }
  qint64 Get_Pay_ExecuteDBID() override { return FPay_ExecuteDBID; }
  IntfPtr<IContractInfos> Get_ContractInfos() override { return {}; }
  double Get_Pay_NewMaxFullDifference() override { return FPay_NewMaxFullDifference; }
  void Set_SchemaName(const QString&) override {}
  QString Get_SchemaName() override { return RecordSet().SchemaName(); }
  double Get_Pay_DealedVolume() override { return FPay_DealedVolume; }
  double Get_Pay_AmountIncome() override { return FPay_AmountIncome; }
  IQVDataRecordEx* Get_ContractData() override { return &RecordSet(); }
  TAccountBackBookMode Get_BackBookMode() override { return abbmDefault; }
  INamedVariantListData* Get_Pay_Info() override { return nullptr; }
  double Get_Pay_CancellationHeightPercent() override { return FPay_CancellationHeightPercent; }
  qint64 Get_Pay_PaymentReasonID() override { return FPay_PaymentReasonID; }
  qint64 Get_BrokerDBID() override { return Id("brokerid"); }
  qint64 Get_SocietyDBID() override { return Id("societyid"); }
  bool Do_AddSpecialProvision(qint64 AddressID, double Amount, const QString& Descr, qint64 PayRecordType,
                              TStructBookingMode AStructBookingMode, double& AAmountUsed, qint64 AccountTypeID,
                              double AProvisionsFactor, double AProvisionsPercent, qint64 AStornoBookingRuleID,
                              qint64 APaymentSplitterTypeDBID, INamedVariantListData* AAccountRecAdvInfo) override;
  qint64 Get_ProductTypeGroupDBID() override;

protected:
  bool GetInterface(const TGUID& iid, void** obj) override;

private:
  qint64 Id(const char* AField) const;
  QVariant Field(const QString& AField) const;
};

}  // namespace calvane_agreements

class TfrmCalvaneSpecialAgreements {
public:
  explicit TfrmCalvaneSpecialAgreements(TdmCalvaneMain& ADm);
  ~TfrmCalvaneSpecialAgreements();

  TNWMCalcItem* CalcItem() const { return FCalcItem; }
  void SetCalcItem(TNWMCalcItem* AItem);
  qint64 ContractID() const { return FContractID; }
  void SetContractID(qint64 AID);
  qint64 ProductTypeID() const { return FProductTypeID; }
  void SetProductTypeID(qint64 AID);
  qint64 CarreerTypeID() const { return FCarreerTypeID; }
  TStructureMode StructureMode();
  bool IsScriptClientItem() const;

  // After the window is shown: the upline rows and the first trial run.
  void AfterShow() { LoadAgreements(); }
  void LoadAgreements();
  void RecalcAgreements();
  void UpdateCaption();
  QString Caption() const { return FCaption; }
  // Which parts a window shows: the agreement pages and the career and agreement columns only for a
  // career item.
  bool AgreementPagesVisible() const { return FCarreerTypeID > 0; }
  bool NeedReCalc() const { return FNeedReCalc; }

  // What the trial's record reports.
  void AddPersonResult(int AQueryType, qint64 AAddressID, double APercent);
  void AddLogLine(const QString& AText, TLogType ALogType);

  // Editing: a changed field or a row deleted or copied asks for a recalculation after the event (a
  // queued call, as the window's user message); the queued call saves both agreement sets and recalculates.
  void SpecialAgreementsFieldChanged(TQVCustomRecordSet* ASender);
  void SpecialAgreementsAfterAction(TQVCustomRecordSet* ASender, int AAction, bool AResult);
  void PostRecalc();
  void RecalcMessage();
  // A double-click on a result row: an upline person gets (or is moved to) their agreement row; the page of
  // agreements is asked for. Answers whether it acted.
  bool AgreementRowActivated(int ARow);
  bool ShowCarreerAgreementsPage() const { return FShowCarreerAgreementsPage; }
  // The person image combo box of the agreements grid: description and value per upline person.
  const QList<QPair<QString, qint64>>& SellingPartnerItems() const { return FSellingPartnerItems; }

  TcxAgreementDataSource& AgreementDataSource() { return FAgreementDataSource; }
  const QStringList& LogList() const { return FLogList; }
  // A log line's image: 110 error, 113 warning, 49 info, 85 hint.
  int LogImageIndex(int ALine) const { return FLogImages.value(ALine, -1); }
  TLogType LogType(int ALine) const { return FLogTypes.value(ALine, ltInfo); }

  TdmCalvaneMain& Dm() const { return FDm; }
  std::unique_ptr<TQVRecordSet> qvrsSpecialAgreements;
  std::unique_ptr<TQVRecordSet> qvrsSpecialFixAgreements;
  std::unique_ptr<TQVRecordSet> qvrsCarreerType;
  std::unique_ptr<TQVRecordSet> qvrsContract;
  // Called when an error of a queued recalculation reaches the dialog (default: the message service).
  std::function<void(const QString&)> OnError;
  // Told after each trial run (rows and log lines are new).
  std::function<void()> OnRecalculated;

private:
  void SetCarreerTypeID(qint64 AID);
  void SetAgreementFilter(const QString& AField, qint64 AValue);
  void ShowError(const QString& AText);

  TdmCalvaneMain& FDm;
  bool FNeedReCalc = false;
  qint64 FCarreerTypeID = -1;
  qint64 FProductTypeID = -1;
  qint64 FContractID = -1;
  IntfPtr<IPersonStructure> FPersonStructure;
  TNWMCalcItem* FCalcItem = nullptr;
  TcxAgreementDataSource FAgreementDataSource;
  QStringList FLogList;
  QList<int> FLogImages;
  QList<TLogType> FLogTypes;
  QString FCaption;
  QList<QPair<QString, qint64>> FSellingPartnerItems;
  bool FShowCarreerAgreementsPage = false;
  std::unique_ptr<QObject> FReceiver;  // queued recalculations go through it
};
