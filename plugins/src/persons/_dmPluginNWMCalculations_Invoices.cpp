// Premium invoices: matched to contracts by insurer, customer and normalised contract number, filled
// with the premium the contract expects for the invoiced period (the controlling data), and marked as
// forwarded. Claims take their ids over from their contract.
#include "_dmPluginNWMCalculations.h"

#include "plugins/src/shared/_ContractNumberIndex.h"
#include "_dmPluginQVNWMMain.h"
#include "host/calc/INWMContractInvoices.h"
#include "host/data/AccessScope.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVDataRecordHelper.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/MainInterface.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/UserRights.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/TSortedIntegerList.h"
#include "host/rtl/Variant.h"
#include "plugins/src/shared/_ContractPayModePeriodData.h"
#include "plugins/src/shared/_CustomNWMCalculator.h"

#include <QSet>

#include <optional>

namespace {

// The address category whose name links find insurers and customers of premium invoices.
const QString InvoiceAddressCategory = QStringLiteral("{083A2813-14ED-4A5F-817B-53E481172313}");

// A column of the row, or nothing when the record set lacks it.
QVariant FieldValue(const TQVCustomRecordSet& ARecord, int ARecNo, const QString& AField) {
  return ARecord.IndexOfField(AField) >= 0 ? ARecord.Value(ARecNo, AField) : QVariant();
}
qint64 IDValue(const TQVCustomRecordSet& ARecord, int ARecNo, const QString& AField) {
  return VarToInt64Def(FieldValue(ARecord, ARecNo, AField), -1);
}
QString TextValue(const TQVCustomRecordSet& ARecord, int ARecNo, const QString& AField) {
  return FieldValue(ARecord, ARecNo, AField).toString();
}

// Field events of a record set stay suspended while it lives.
class TSuspendedEvents {
public:
  explicit TSuspendedEvents(TQVCustomRecordSet& ARecord) : FRecord(ARecord) { FRecord.SuspendEvents(); }
  ~TSuspendedEvents() { FRecord.ResumeEvents(); }
  TSuspendedEvents(const TSuspendedEvents&) = delete;
  TSuspendedEvents& operator=(const TSuspendedEvents&) = delete;

private:
  TQVCustomRecordSet& FRecord;
};

// The host's progress window, opened on the main thread only and closed in every case.
class TInvoiceProgress {
public:
  TInvoiceProgress(bool AShow, const QString& ACaption) {
    IMainInterface* main = HostMainInterface();
    if (AShow && main && main->IsMainThread() && main->Progress()) {
      FProgress = main->Progress();
      FHandle = FProgress->Open(ACaption);
    }
  }
  ~TInvoiceProgress() {
    if (FProgress && FHandle > 0)
      FProgress->Close(FHandle);
  }
  TInvoiceProgress(const TInvoiceProgress&) = delete;
  TInvoiceProgress& operator=(const TInvoiceProgress&) = delete;
  // False when the user cancelled.
  bool Update(int APosition, int ACount, const QString& AText) {
    return !FProgress || FHandle <= 0 || !FProgress->IsShown(FHandle) || FProgress->Update(FHandle, APosition, ACount, AText);
  }

private:
  IProgressService* FProgress = nullptr;
  int FHandle = 0;
};

// One contract's row of "nwm_products_allfields", read in the caller's access scope without look-up texts.
std::unique_ptr<TQVRecordSet> ReadContract(TDatabase& ADb, qint64 AContractID, const QStringList& AFields) {
  auto contract = std::make_unique<TQVRecordSet>(ADb, QStringLiteral("nwm_products_allfields"));
  contract->SetSelectFields(QStringList{QStringLiteral("id")} + AFields);
  for (const QString& field : AFields)
    contract->SetLoadLookupValues(field, false);
  contract->Filters().AddFilter(QStringLiteral("id"), AContractID);
  contract->Open();
  if (contract->RecordCount() == 0)
    return {};
  contract->First();
  return contract;
}

// The addresses of AIDs the caller may see, in their order: the record set reads in the caller's access scope.
QList<qint64> VisibleAddresses(TDatabase& ADb, const QList<qint64>& AIDs) {
  if (AIDs.isEmpty())
    return {};
  QVariantList ids;
  for (const qint64 id : AIDs)
    ids << id;
  TQVRecordSet addresses(ADb, QStringLiteral("adresses"));
  addresses.SetSelectFields({QStringLiteral("id")});
  addresses.Filters().AddFilter(QStringLiteral("id"), ids, qftIn);
  addresses.Open();
  QSet<qint64> visible;
  for (int i = 0; i < addresses.RecordCount(); ++i)
    visible.insert(addresses.Value(i, QStringLiteral("id")).toLongLong());
  QList<qint64> result;
  for (const qint64 id : AIDs)
    if (visible.contains(id))
      result << id;
  return result;
}

// The contracts the calling user may see, or nothing when he sees every contract (as an import asks).
std::optional<QSet<qint64>> VisibleContracts(TDatabase& ADb) {
  if (!ADb.IsAccessFiltered(QStringLiteral("nwm_products")))
    return std::nullopt;
  qint64 total = 0;
  {
    const TSystemAccessScope everyRow;
    TQVRecordSet all(ADb, QStringLiteral("nwm_products"));
    total = all.CountRows();
  }
  TQVRecordSet visible(ADb, QStringLiteral("nwm_products"));
  if (visible.CountRows() == total)
    return std::nullopt;
  visible.SetSelectFields({QStringLiteral("id")});
  visible.Open();
  QSet<qint64> ids;
  for (int row = 0; row < visible.RecordCount(); ++row)
    ids.insert(visible.Value(row, QStringLiteral("id")).toLongLong());
  return ids;
}

// Makes the engine's invoice operations known to the host's programs.
class TNWMContractInvoicesService : public TUncountedInterfacedObject, public INWMContractInvoices {
public:
  explicit TNWMContractInvoicesService(TdmPluginNWMCalculations& AOwner) : FOwner(AOwner) {}
  void AssignContractInvoices(IQVDataRecordEx* ARecordSet, bool AShowProgress, bool APrepareAll) override {
    // The premium invoices form matches them: its right.
    TUserRights::Require(FOwner.Plugin()->ModuleGUID(), TdmPluginQVNWMMain::FormRight(QStringLiteral("TfrmPluginPremiumInvoices")));
    FOwner.AutoAssignContractInvoices(ARecordSet, AShowProgress, APrepareAll);
  }
  void SetContractInvoicesDelivered(const QList<qint64>& AInvoiceIDList, qint64 AExecutedAddressID, TDateTime ADlvDate) override {
    FOwner.UpdateContractInvoicesDeliveredState(AInvoiceIDList, AExecutedAddressID, ADlvDate);
  }

protected:
  bool GetInterface(const TGUID& iid, void** obj) override {
    return GetInterfaceOf<INWMContractInvoices>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
  }

private:
  TdmPluginNWMCalculations& FOwner;
};

// The period data of the invoices' contracts: expected payments left out, the last period ending at the
// exact quit date, the payment-model assignments from a threaded clone of the persons module's.
std::unique_ptr<TContractPayModePeriodData> NewInvoicePeriodData(TDatabase& ADatabase) {
  auto data = std::make_unique<TContractPayModePeriodData>(&ADatabase);
  data->LoadExpectedPayments = false;
  data->EndLastPeriodAtExactQuitDate = true;
  if (TQVCustomRecordSet* assignments = dmPluginQVNWMMain ? dmPluginQVNWMMain->PaymentModelAssignmentsRS() : nullptr) {
    data->OnGetPaymentModelAssignments = [assignments] { return assignments->CreateThreadedClone(); };
    data->OnReleasePaymentModelAssignments = [assignments](TQVCustomRecordSet* AClone) { assignments->DestroyThreadedClone(AClone); };
  }
  return data;
}

// The controlling data of one invoice row, its contract loaded into AData (which it empties first).
void FillControllingData(TQVCustomRecordSet& ARecord, int ARecNo, bool APrevPeriod, TContractPayModePeriodData& AData,
                         const TCurrenciesPlugin& ACurrencies) {
  const qint64 contractID = IDValue(ARecord, ARecNo, QStringLiteral("contractid"));
  if (contractID < 1)
    return;
  AData.ClearContracts();
  AData.Load(contractID, nullptr, -1, false);
  if (AData.ContractCount() == 0)
    return;
  TContractPayModeContractItem& contract = *AData.GetContract(0);
  const TDateTime periodFrom = VarToDateTimeDef(FieldValue(ARecord, ARecNo, QStringLiteral("periodfrom")));
  TContractPayModePeriodItem* period = contract.PeriodOfDate(DateOf(periodFrom), false);
  if (APrevPeriod && period)
    period = contract.GetPrevPeriod(period);
  // Rounded as amounts of the base currency (an id below 1); 0 stays 0.
  const auto round = [&](double AValue) { return AValue == 0 ? 0.0 : ACurrencies.RoundAmount(AValue, -1); };
  double reference = 0;
  std::array<double, ContractAmountPartCount> parts{};
  if (period) {
    const double factor = TContractPayModePeriodData::GetPaymentFactorForShipPeriodID(contract.PayModeModelShipPeriodID,
                                                                                     contract.ShipPeriodID, period->PeriodDate, false);
    reference = round(period->GetContractAmount(apvNetto) / factor);
    for (int part = 0; part < ContractAmountPartCount; ++part)
      parts[size_t(part)] = round(period->GetContractAmountPart(part, apvNetto) / factor);
  }
  // Without a period the references are 0 and the difference is the invoiced amount.
  TQVDataRecordHelper row(ARecord, ARecNo);
  row.SetValue(QStringLiteral("oldcontractamount"), reference);
  for (int part = 0; part < ContractAmountPartCount; ++part) {
    const QString field = TContractPayModePeriodData::GetContractOldAmountPartFieldName(part, apvNetto);
    if (row.HasField(field))
      row.SetValue(field, parts[size_t(part)]);
  }
  if (row.HasField(QStringLiteral("contractamountdiff")))
    row.SetValue(QStringLiteral("contractamountdiff"), row.AsFloat(QStringLiteral("contractamount")) - reference);
}

}  // namespace

void TdmPluginNWMCalculations::PublishContractInvoices() {
  auto service = std::make_unique<TNWMContractInvoicesService>(*this);
  SetSelfIsExtFunc(INWMContractInvoices::IID, static_cast<INWMContractInvoices*>(service.get()));
  FContractInvoicesService = std::move(service);
}

void TdmPluginNWMCalculations::AutoAssignContractInvoices(IQVDataRecordEx* ARecordSet, bool AShowProgress, bool APrepareAll) {
  IntfPtr<IContractInfos> infos;
  {
    // Matched among every contract: what the user may see decides what is filed (a hidden contract that
    // fits keeps the invoice open).
    const TSystemAccessScope everyContract;
    if (!ExtFunc() || !ExtFunc()->Get_ContractInfo(-1, -1, -1, MinDateTime, infos, nullptr) || !infos)
      Abort();  // the reason is in the calculation log
  }
  AutoAssignContractInvoices(ARecordSet, infos.get(), AShowProgress, APrepareAll);
}

void TdmPluginNWMCalculations::AutoAssignContractInvoices(IQVDataRecordEx* ARecordSet, IContractInfos* ContractInfos,
                                                          bool AShowProgress, bool APrepareAll) {
  if (!ARecordSet)
    return;
  TQVCustomRecordSet& rs = *ARecordSet;
  TInvoiceProgress progress(AShowProgress, GetText(QStringLiteral("IDS_APRCINV")));
  TContractNumberIndex index(ContractInfos);
  // A user restricted to some contracts matches as one who sees every contract would, and files an invoice
  // only on a contract he may see: one that fits through another's customer, or that a hidden contract
  // fits as well, stays open for someone who sees both (as commission lines do).
  const std::optional<QSet<qint64>> visibleContracts = VisibleContracts(rs.Database());
  if (visibleContracts)
    index.SetContractFilter([&visibleContracts](qint64 AID) { return visibleContracts->contains(AID); });
  const TAdrivoPlugin addresses(this);
  TAddressNameSearch names(InvoiceAddressCategory);
  const bool hasCalcPass = rs.IndexOfField(QStringLiteral("calcpassid")) >= 0;
  TSortedIntegerList customers;
  QList<qint64> found;
  std::unique_ptr<TContractPayModePeriodData> periodData;  // one for every invoice of the call
  const int count = rs.RecordCount();
  // The rows are written in one transaction, committed when the call ends, also by an error: the rows
  // stored before it stay.
  TScopedTransaction scope(rs.Database());
  try {
    for (int row = 0; row < count; ++row) {
      rs.SetRecNo(row);
      if (hasCalcPass && IDValue(rs, row, QStringLiteral("calcpassid")) >= 1)
        continue;
      if (!APrepareAll && IDValue(rs, row, QStringLiteral("contractid")) >= 1)
        continue;
      if (!progress.Update(row, count, TextValue(rs, row, QStringLiteral("contractno"))))
        break;
      bool changed = false;
      const auto set = [&](const QString& AField, const QVariant& AValue) {
        if (rs.RecNo() != row)
          rs.SetRecNo(row);
        if (rs.State() == rsBrowse)
          rs.Edit();
        rs.SetValue(AField, AValue);
        changed = true;
      };
      try {
        // The insurer. A search that answers success without an address guesses nobody.
        qint64 society = IDValue(rs, row, QStringLiteral("guessedsocietyid"));
        const QString insurer = TextValue(rs, row, QStringLiteral("insurercompanyname"));
        if (society < 1 && !insurer.isEmpty()) {
          society = -1;
          if (names.SearchByName(insurer, {}, found) && !found.isEmpty() && found.first() > 0) {
            society = found.first();
            set(QStringLiteral("guessedsocietyid"), society);
          }
        }
        const qint64 productType = IDValue(rs, row, QStringLiteral("guessedprtypeid"));
        // The customers.
        customers.Clear();
        const qint64 guessedCustomer = IDValue(rs, row, QStringLiteral("guessedcustomerid"));
        const auto take = [&](bool ASucceeded) {
          if (!ASucceeded)
            return;
          // A restricted user's match counts the customers he may not see too; they are never written.
          if (visibleContracts)
            for (qint64 id : found)
              if (id > 0)
                customers.Add(id);
          found = VisibleAddresses(rs.Database(), found);
          for (qint64 id : found)
            if (id > 0)
              customers.Add(id);
          if (found.size() == 1 && found.first() > 0 && (!visibleContracts || customers.Count() == 1))
            set(QStringLiteral("guessedcustomerid"), found.first());
        };
        const auto addText = [&](QVariantMap& ACriteria, const char* ACriterion, const char* AField, bool ATrimmed) {
          const QString text = TextValue(rs, row, QLatin1String(AField));
          if (!(ATrimmed ? text.trimmed() : text).isEmpty())
            ACriteria.insert(QLatin1String(ACriterion), text);
        };
        const QString fullName =
            (TextValue(rs, row, QStringLiteral("customername")) + u' ' + TextValue(rs, row, QStringLiteral("customersurname"))).trimmed();
        if (guessedCustomer >= 1) {
          customers.Add(guessedCustomer);
        } else if (!fullName.isEmpty()) {
          QVariantMap details;
          const TDateTime birthday = VarToDateTimeDef(FieldValue(rs, row, QStringLiteral("customerbirthday")));
          if (birthday > MinDateTime)
            details.insert(QStringLiteral("birthday"), birthday);
          addText(details, "adress", "customeraddress", false);
          addText(details, "zip", "customerzip", false);
          addText(details, "city", "customercity", false);
          addText(details, "ahvinsnumber", "ahvinsnumber", true);
          addText(details, "insnumber", "insnumber", true);
          take(names.SearchByName(fullName, details, found));
        } else {
          QVariantMap numbers;
          addText(numbers, "snumber", "snumber", true);
          addText(numbers, "insnumber", "insnumber", true);
          addText(numbers, "ahvinsnumber", "ahvinsnumber", true);
          addText(numbers, "custnumber", "custnumber", true);
          if (!numbers.isEmpty())
            take(addresses.SearchByCriteria(numbers, found));
        }
        // The contract, for an invoice without one. A number without letters or digits is no number.
        if (IDValue(rs, row, QStringLiteral("contractid")) < 1) {
          const QString number = TCustomNWMCalculator::GetNativeContractNo(TextValue(rs, row, QStringLiteral("contractno")));
          IntfPtr<IContracInfoItem> item;
          if (visibleContracts) {
            // The number as written wins over one that only normalises alike; contracts that fit alike are
            // an ambiguity, and a hidden one that fits is named to nobody: the invoice stays open.
            const QString written = TextValue(rs, row, QStringLiteral("contractno"));
            TContractMatch match;
            if (!number.isEmpty() && customers.Count() > 0) {
              match = index.Find(written, &customers, customers[0], society, society < 1, false);
              if (!match.Fits() && society >= 1)
                match = index.Find(written, &customers, customers[0], society, true, false);
            } else if (!number.isEmpty()) {
              match = index.Find(written, &customers, -1, society, society < 1, true);
              if (!match.Fits() && society >= 1)
                match = index.Find(written, &customers, -1, society, true, true);
            } else if (customers.Count() > 0 && (society >= 1 || productType >= 1)) {
              match = index.FindLatest(&customers, -1, society, productType);
            }
            item = match.Item;
          } else if (!number.isEmpty() && customers.Count() > 0) {
            item = index.Search(number, &customers, customers[0], society, society < 1, false);
            if (!item && society >= 1)
              item = index.Search(number, &customers, customers[0], society, true, false);
          } else if (!number.isEmpty()) {
            item = index.Search(number, &customers, -1, society, society < 1, true);
            if (!item && society >= 1)
              item = index.Search(number, &customers, -1, society, true, true);
          } else if (customers.Count() > 0 && (society >= 1 || productType >= 1)) {
            item = TCustomNWMCalculator::SearchContractItemWithoutNumber(&customers, -1, society, productType, ContractInfos);
          }
          if (item) {
            TSuspendedEvents suspended(rs);
            const qint64 contract = item->Get_DBID();
            set(QStringLiteral("contractid"), contract);
            if (IDValue(rs, row, QStringLiteral("guessedcustomerid")) < 1)
              set(QStringLiteral("guessedcustomerid"), item->Get_CustomerDBID());
            if (IDValue(rs, row, QStringLiteral("guessedsocietyid")) < 1)
              set(QStringLiteral("guessedsocietyid"), item->Get_SocietyID());
            if (contract >= 1) {
              if (!periodData)
                periodData = NewInvoicePeriodData(Database());
              FillControllingData(rs, row, false, *periodData, Currencies());
            }
          }
        }
        if (changed && rs.State() != rsBrowse)
          rs.Post();
      } catch (...) {
        // The rows stored so far stay; this row keeps what is stored.
        if (changed && rs.State() != rsBrowse)
          rs.Cancel();
        throw;
      }
    }
  } catch (...) {
    scope.Commit();
    throw;
  }
  scope.Commit();
}

void TdmPluginNWMCalculations::UpdateContractInvoiceControllingData(IQVDataRecordEx* ADataRecord, int ARecNo, bool APrevPeriod) {
  if (!ADataRecord || IDValue(*ADataRecord, ARecNo, QStringLiteral("contractid")) < 1)
    return;
  FillControllingData(*ADataRecord, ARecNo, APrevPeriod, *NewInvoicePeriodData(Database()), Currencies());
}

void TdmPluginNWMCalculations::FillContractInvoiceFromContract(IQVDataRecordEx* ADataRecord, int ARecNo) {
  if (!ADataRecord || (ADataRecord->GetRecordState(ARecNo) & rsfDefaultsLoading))
    return;
  TQVCustomRecordSet& rs = *ADataRecord;
  const qint64 contractID = IDValue(rs, ARecNo, QStringLiteral("contractid"));
  if (contractID > 0) {
    const QStringList fields{QStringLiteral("prtypeid"), QStringLiteral("societyid"), QStringLiteral("customerid")};
    if (const std::unique_ptr<TQVRecordSet> contract = ReadContract(Database(), contractID, fields)) {
      TQVDataRecordHelper row(rs, ARecNo);
      for (const QString& field : fields)
        row.SetValue(QStringLiteral("guessed") + field, contract->Value(field));
    }
  }
  UpdateContractInvoiceControllingData(ADataRecord, ARecNo, false);
}

void TdmPluginNWMCalculations::UpdateClaimByContract(IQVDataRecordEx* ADataRecord, int ARecNo) {
  if (!ADataRecord)
    return;
  const qint64 contractID = IDValue(*ADataRecord, ARecNo, QStringLiteral("contractid"));
  if (contractID <= 0)
    return;
  const QStringList fields{QStringLiteral("prtypeid"),  QStringLiteral("societyid"),      QStringLiteral("customerid"),
                           QStringLiteral("agencyid"),  QStringLiteral("branchofficeid"), QStringLiteral("societyagencyid")};
  const std::unique_ptr<TQVRecordSet> contract = ReadContract(Database(), contractID, fields);
  if (!contract)
    return;
  TQVDataRecordHelper row(*ADataRecord, ARecNo);
  for (const QString& field : fields)
    row.SetValue(field, contract->Value(field));
}

void TdmPluginNWMCalculations::UpdateContractInvoicesDeliveredState(const QList<qint64>& AInvoiceIDList, qint64 AExecutedAddressID,
                                                                     TDateTime ADlvDate) {
  if (AInvoiceIDList.isEmpty())
    return;
  QVariantList ids;
  for (qint64 id : AInvoiceIDList)
    ids.append(id);
  TClientSQL update(Database(), QStringLiteral("nwm_contractinvoices"), csaUpdate);
  update.AddField(QStringLiteral("fwddeliverydate"), ADlvDate);
  update.AddField(QStringLiteral("fwddeliverypersonid"), AExecutedAddressID);
  update.Filters().AddFilter(QStringLiteral("id"), ids, qftIn);
  update.Execute();
}
