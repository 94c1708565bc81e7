#pragma once
// Look-ups of the engine: contract and person data that the bookings share, product and account
// types, and the name look-ups of the call-back interface. Look-ups by name and the typed-product
// values read through threaded clones, so they may be called off the main thread.

#include "host/calc/CalcTypes.h"
#include "host/calc/IContractInfos.h"
#include "host/rtl/TSortedIntegerList.h"

#include <QVariant>
#include <memory>

class TdmPluginNWMCalculations;
class TQVRecordSet;

class TNWMCalcLookups {
public:
  explicit TNWMCalcLookups(TdmPluginNWMCalculations& AOwner);
  ~TNWMCalcLookups();

  // Contracts: the contract-info list's item answers first, else the contract row; a contract that
  // is not there raises "Can't query informations for contract id " with the id.
  qint64 GetContractCurrencyDBID(IContractInfos* ContractInfos, qint64 AContractDBID);
  qint64 GetContractOwnerDBID(IContractInfos* ContractInfos, qint64 AContractDBID);
  void GetContractNumber(IContractInfos* ContractInfos, qint64 AContractDBID, QString& ANumber);
  // An id below 1 becomes the base currency of the currencies module.
  void ResolveCurrencyDBID(qint64& ACurrencyDBID);

  // Persons: the pass's person structure answers first, else the person view; -1 for a person id of
  // 0 or less, or one found nowhere.
  qint64 GetPersonCalcModeGroupID(qint64 APersonDBID);
  qint64 GetPersonCurrencyDBID(qint64 APersonDBID);
  qint64 GetResponsibleForCustomer(qint64 ACustomerDBID);

  // Product types (the module's cached list).
  qint64 GetProductTypeIDByCaption(const QString& ACaption);
  qint64 GetProductTypeHandlerID(qint64 AProductTypeDBID);
  TBreakDownMode GetBreakDownMode(qint64 AProductTypeDBID);
  qint64 GetProductTypeCurrencyDBID(qint64 AProductTypeDBID);
  // Read from a threaded clone, so any thread may ask: "descr", "globalrecuid" ("" without a row) and
  // "producttypegroupid" (-1 without a row).
  qint64 GetProductTypeGroupID(qint64 AProductTypeDBID);
  QString GetProductTypeName(qint64 AProductTypeDBID);
  QString GetProductTypeRecUID(qint64 AProductTypeDBID);

  // Account types.
  TSortedIntegerList GetAccountTypeIDListByFunction(TAccountFunction AFunction);
  QVariant GetAccountTypeInfo(qint64 AAccountTypeDBID, const QString& AInfoName);

  // By name: the id of the first row whose "descr" equals the name; -1 when none.
  qint64 GetContractTypedProductDBIDByName(const QString& AName);
  qint64 GetPaymentReasonIDByName(const QString& AName);
  qint64 GetContractStateIDByName(const QString& AName);
  // cctNone when the payment reason is not there.
  TCancellationType GetCancellationTypeByPaymentReasonID(qint64 APaymentReasonID);
  // Null when the row is not there; an unknown field raises naming it.
  QVariant GetContractTypedProductValue(qint64 ATypedProductID, const QString& AFieldName);
  QVariant GetContractTypedProductStateValue(qint64 ATypedProductID, const QString& AFieldName);
  // ADate one period of the pay mode later; ADate itself when the pay mode is not there.
  TDateTime GetNextDateByPaymentModeID(TDateTime ADate, qint64 APaymentModeID);

  // The whole tables, for threaded clones of the field rules (states ordered by "descr").
  TQVRecordSet& ContractStates() { return *qvrsContractStates; }
  TQVRecordSet& PaymentReasons() { return *qvrsPaymentReasons; }

private:
  QVariant ContractValue(IContractInfos* ContractInfos, qint64 AContractDBID, const QString& AField);
  QVariant PersonValue(qint64 APersonDBID, const QString& AField);
  TQVRecordSet& ProductTypes();
  QVariant ProductTypeCloneValue(qint64 AProductTypeDBID, const QString& AField);
  QVariant ProductTypeValue(qint64 AProductTypeDBID, const QString& AField);

  TdmPluginNWMCalculations& FOwner;
  std::unique_ptr<TQVRecordSet> qvrsQueryPerson;
  std::unique_ptr<TQVRecordSet> qvrsPaymentReasons;
  std::unique_ptr<TQVRecordSet> qvrsContractStates;
  std::unique_ptr<TQVRecordSet> qvrsContractTypedProductTypes;
  std::unique_ptr<TQVRecordSet> qvrsContractTypedProductStates;
  std::unique_ptr<TQVRecordSet> qvrsPaymentModes;
};
