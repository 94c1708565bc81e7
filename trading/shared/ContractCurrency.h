#pragma once
// An amount worked out per share is in the contract list's currency; a contract held in another currency
// is booked in its own, converted at the list's exchange-rate stamp. Header-only: each trading module
// compiles its own copy.
#include "host/calc/IContracInfoItem.h"
#include "host/calc/IContractInfos.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/Exceptions.h"

inline double InContractCurrency(TCurrenciesPlugin& ACurrencies, IContractInfos& AList, IContracInfoItem& AContract,
                                 double AAmount) {
  const qint64 from = AList.Get_CurrencyDBID(), to = AContract.Get_CurrencyDBID();
  if (from <= 0 || to <= 0 || from == to)
    return AAmount;
  double rate = 0;
  if (!ACurrencies.ConvertCurrency(from, to, AAmount, rate, AList.Get_ExRateDBID(), false))
    throw Exception(QStringLiteral("%1: %2").arg(AContract.Get_ContractName(), ACurrencies.GetLastError()));
  return AAmount;
}
