#pragma once
// The formula processor of contract records ("nwm_products"): it tells the host processor which
// contract, owner and customer an evaluation is on, offers the helper record sets
// "contract_products", "contract_customer" and "contract_owner", takes calculation parameters from the
// owner's own values and values typed-option look-up fields by their amounts.
#include "host/data/QVRecordSet.h"
#include "host/formula/CustomFormula.h"

#include <functional>
#include <memory>

struct TCatalogueSchema;

class TContractFormula : public TCustomFormula {
public:
  // The amount of typed option AOptionID for the contract in row ARecNo, read from ATypedOptions (the
  // evaluation's threaded clone of the options record set).
  using TTypedOptionAmount =
      std::function<double(TQVCustomRecordSet* ARecord, int ARecNo, TQVCustomRecordSet& ATypedOptions, qint64 AOptionID)>;

  explicit TContractFormula(TDatabase& ADb);
  ~TContractFormula() override;

  // The calculation data module's record set on "nwm_contracttypedlookupdata" and its amount
  // calculation; without them a typed-option field in a formula is an error.
  void SetTypedOptions(TQVCustomRecordSet* AOptions, TTypedOptionAmount ACalculateAmount);
  // Frees the helper record sets.
  void UnInit() override;

  // The ids of the outermost evaluation running now; 0 outside one.
  qint64 EvaluatingContractID() const { return FContractID; }
  qint64 EvaluatingOwnerID() const { return FOwnerID; }
  qint64 EvaluatingCustomerID() const { return FCustomerID; }
  // The catalogue's description of "nwm_products", nullptr when no catalogue declares it.
  const TCatalogueSchema* ContractsSchema();

  bool GetHelper(const QString& AName, TQVCustomRecordSet*& AData) override;
  bool GetIsValidSchemaField(const TCatalogueField& AField) const override;

protected:
  IntfPtr<TCustomFormula> CreateInstance() const override;
  void GetLookupFieldValue(TQVCustomRecordSet* ARecord, int ARecNo, int AFieldIndex, QVariant& AValue) override;
  void AddRequiredRecordFields(QStringList& AFields) override;
  void GetCalcParameterValue(TQVCustomRecordSet* ARecord, int ARecNo, QVariant& AValue, qint64 ACalcParameterTypeID) override;
  void SetEvaluatingContract(TQVCustomRecordSet* ARecord, int ARecNo) override;
  void EndEvaluation() override;

private:
  // A helper record set with one filter, reloaded when its id or fields change, or when its tables
  // changed (looked at once per evaluation).
  struct THelperSet {
    THelperSet(QString ASchema, QString AFilterField, QStringList ANoLookupValues)
        : Schema(std::move(ASchema)), FilterField(std::move(AFilterField)), NoLookupValues(std::move(ANoLookupValues)) {}
    QString Schema;
    QString FilterField;
    QStringList NoLookupValues;
    std::unique_ptr<TQVRecordSet> RecordSet;
    bool Checked = false;
  };
  TQVCustomRecordSet& UseHelper(THelperSet& AHelper, qint64 AID, const QStringList& AFields = {});
  QStringList AddressFields(const QString& AHelper);
  TQVCustomRecordSet& TypedOptions();
  void ReleaseTypedOptions();

  qint64 FContractID = 0;
  qint64 FOwnerID = 0;
  qint64 FCustomerID = 0;
  const TCatalogueSchema* FContractsSchema = nullptr;
  bool FContractsSchemaFetched = false;
  TQVCustomRecordSet* FTypedOptionsSource = nullptr;
  TTypedOptionAmount FCalculateTypedOptionAmount;
  TQVCustomRecordSet* FTypedOptions = nullptr;  // the threaded clone, only within an evaluation
  THelperSet FContractProducts{QStringLiteral("nwm_contracttypedproducts"), QStringLiteral("contractid"), {QStringLiteral("contractid")}};
  THelperSet FContractCustomer{QStringLiteral("adrivo_addresses_det"), QStringLiteral("id"), {}};
  THelperSet FContractOwner{QStringLiteral("adrivo_addresses_det"), QStringLiteral("id"), {}};
  THelperSet FOwnerParameters{QStringLiteral("nwm_vpcalcparameters"), QStringLiteral("ownerid"),
                              {QStringLiteral("ownerid"), QStringLiteral("calcparametertypeid")}};
};
