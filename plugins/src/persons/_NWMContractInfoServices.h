#pragma once
// The engine's side of contract infos: conversions through the currencies module, the max-full
// look-up and the calculation log. Contract infos may outlive the calculation data module (a script
// keeps one); once the module has detached, their late reads fail with a clear error.

#include "_ContractInfos.h"

class TdmPluginNWMCalculations;

class TNWMContractInfoServices : public IContractInfoServices {
public:
  explicit TNWMContractInfoServices(TdmPluginNWMCalculations* AOwner) : FOwner(AOwner) {}
  void Detach() { FOwner = nullptr; }

  bool ConvertCurrency(qint64 AFromCurrencyDBID, qint64 AToCurrencyDBID, double& AAmount, double& AExRate,
                       qint64 AExRateDBID) override;
  QString LastConversionError() override;
  QString CurrencyText(qint64 ACurrencyDBID) override;
  double MaxFull(qint64 AContractDBID, TDateTime AValDate) override;
  void WriteError(const QString& AMsg) override;

private:
  TdmPluginNWMCalculations& Owner() const;

  TdmPluginNWMCalculations* FOwner;
  QString FDetachedError;
};
