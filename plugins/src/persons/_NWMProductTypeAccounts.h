#pragma once
// Product-type accounts: a product type's result booked as a whole (total amount and total shares)
// as one row of "nwm_producttypeaccount", with its value per share; for product types broken down by
// share value, every contract booking of the type that holds no shares yet receives its shares.
#include "host/calc/IContractInfos.h"
#include "host/rtl/DateTime.h"

#include <memory>

class TdmPluginNWMCalculations;
class TQVRecordSet;

class TNWMProductTypeAccounts {
public:
  explicit TNWMProductTypeAccounts(TdmPluginNWMCalculations& AOwner);
  ~TNWMProductTypeAccounts();

  // Raises on failure; the row and the shares already written stay until the pass is rolled back.
  void AddProductTypeAccountRecord(IContractInfos* ContractInfos, qint64 ProductTypeDBID, TDateTime ValDate,
                                   double TotalAmount, double TotalShares, qint64 CurrencyDBID, qint64 ExRateDBID);
  void UpdateShares(TDateTime ValDate, double Shares, qint64 AccountRecordDBID);

private:
  struct TConversion {
    double Amount;
    QString RateText;
  };
  // Converts into the product type's currency at the stamp given, else the list's, else the one valid
  // at ValDate; logs the exchange. A refusal raises the currencies module's text.
  TConversion Convert(IContractInfos* ContractInfos, double AAmount, qint64 AFrom, qint64 ATo, qint64 AExRateDBID,
                      TDateTime ValDate);
  void InsertRow(qint64 ProductTypeDBID, TDateTime ValDate, double AAmount, double ATotalShares, double ANav,
                 const QString& ARateText);
  void DistributeShares(IContractInfos* ContractInfos, qint64 ProductTypeDBID, qint64 ATypeCurrency,
                        TDateTime ValDate, double ANav, qint64 ExRateDBID);

  TdmPluginNWMCalculations& FOwner;
};
