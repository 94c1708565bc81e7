#pragma once
// REST detail tables of the master "nwm_products": a contract's details, tariffs, products, coverages,
// invoices, state history, journal, claims and notes, its commissions (general calculation, right 101)
// and its shares (insurance tables), each where its schema exists.
#include "host/framework/RestDetailHandler.h"

class TCVBRestAPIDatabaseContractsTableDetailHandler : public TCVBRestAPIDatabaseCustomTableDetailHandler {
public:
  static constexpr const char* MasterTable = "nwm_products";
  void InitializeDetails() override;
  void WithdrawDetail(const QString& AName) { RemoveDetail(AName); }
  static const TRestDetailHandlerClass ClassRef;

private:
  bool HasCommissionRight() const;
  bool HasSharesRight() const { return true; }
};
