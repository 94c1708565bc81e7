#include "plugins/src/generalcalc/_CommissionCalculator.h"

#include "host/calc/IContracInfoItem.h"
#include "host/calc/IContractInfos.h"
#include "host/calc/IPersonStructure.h"
#include "host/calc/NWMCalcClient.h"
#include "host/data/RecordText.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/data/ClientSQL.h"
#include "host/data/ScopedTransaction.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/modules/CurrenciesPlugin.h"
#include "host/calc/BookingHints.h"
#include "host/calc/CommissionChain.h"
#include "host/calc/CommissionDecision.h"
#include "host/calc/ICommissionTrial.h"
#include "host/rtl/AmountRange.h"
#include "host/rtl/Clock.h"
#include "host/qvxml/NamedVariantList.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"
// After the module's headers: HostFields.h holds a function-local static.
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/HostFields.h"
#include "plugins/src/shared/_ContractNumberIndex.h"

#include <QScopeGuard>

#include <optional>

namespace {
// The address category whose name links find insurers and customers of commissions.
const QString CommissionCategory = QStringLiteral("{083A2813-14ED-4A5F-817B-53E481172313}");

bool NoDate(TDateTime AValue) { return AValue <= MinDateTime; }
}  // namespace

TCommissionCalculator::TCommissionCalculator(TdmCalvaneMain* AOwner)
  : TCustomNWMCalculator(AOwner->ExtFunc()), FOwner(AOwner)
{
  TDatabase& db = HostDatabaseRef();
  FCommissions = std::make_unique<TCommissionRecordSet>(db, QStringLiteral("nwmgc_commissions"));
  FCommissions->Filters().AddFilter(QStringLiteral("calcpassid"), 0, qftLessEqual);
  // Commissions without value date (NULL) reach the pre-check too.
  FCommissions->Filters().AddFilterGroup(qfgOpen);
  FCommissions->Filters().AddFilter(QStringLiteral("valdate"), MinDateTime, qftLessEqual);
  FCommissions->Filters().AddFilter(QStringLiteral("valdate"), MinDateTime, qftEqual, qflOr);
  FCommissions->Filters().AddFilterGroup(qfgClose);
  FCommissions->AddOrder(QStringLiteral("valdate"));
  FCommissions->OnCustomFilter = [this](TDBSchemaFilters& AFilters) { CommissionsCustomFilter(AFilters); };
  FCommissionTypes = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwmgc_commissiontypes"));
  FCommissionTypes->AddOrder(QStringLiteral("id"));
}

TCommissionCalculator::~TCommissionCalculator() = default;

QString TCommissionCalculator::Text(const QString& AKey, const QVariantList& AArgs) const
{
  return FOwner->FormatText(AKey, AArgs);
}

void TCommissionCalculator::RefreshCommissions(bool ASetCalcToDate)
{
  if (ASetCalcToDate) {
    TDBSchemaFilters& filters = FCommissions->Filters();
    for (int i = 0; i < filters.Count(); ++i)
      if (filters[i].FieldName == u"valdate" && filters[i].FilterType == qftLessEqual)
        filters[i].Value = CalcToDate;
  }
  FCommissions->Refresh();
  EnsureCommissionTypes();
}

void TCommissionCalculator::CommissionsCustomFilter(TDBSchemaFilters& AFilters)
{
  if (FCalcActiveCommissionsOnly)
    AFilters.AddFilter(QStringLiteral("iscalculationdisabled"), false);
}

void TCommissionCalculator::EnsureCommissionTypes()
{
  if (!FCommissionTypesRead || FCommissionTypes->IsStale()) {
    FCommissionTypes->Refresh();
    FCommissionTypesRead = true;
  }
}

int TCommissionCalculator::CommissionTypeRow(qint64 AID)
{
  EnsureCommissionTypes();
  for (int i = 0; i < FCommissionTypes->RecordCount(); ++i)
    if (FCommissionTypes->Value(i, QStringLiteral("id")).toLongLong() == AID)
      return i;
  return -1;
}

qint64 TCommissionCalculator::GetPayRecordTypeByComType(qint64 ACommissionTypeID)
{
  const int row = CommissionTypeRow(ACommissionTypeID);
  return row < 0 ? 0 : FCommissionTypes->Value(row, QStringLiteral("payrecordtypeid")).toLongLong();
}

qint64 TCommissionCalculator::GetComTypeByPayRecordType(qint64 APayRecordTypID)
{
  EnsureCommissionTypes();
  for (int i = 0; i < FCommissionTypes->RecordCount(); ++i)
    if (FCommissionTypes->Value(i, QStringLiteral("isdefault")).toBool() &&
        FCommissionTypes->Value(i, QStringLiteral("payrecordtypeid")).toLongLong() == APayRecordTypID)
      return FCommissionTypes->Value(i, QStringLiteral("id")).toLongLong();
  return -1;
}

bool TCommissionCalculator::IsCommissionTypeCalcDisabled(qint64 ACommissionTypeID)
{
  const int row = CommissionTypeRow(ACommissionTypeID);
  return row >= 0 && FCommissionTypes->Value(row, QStringLiteral("iscalculationdisabled")).toBool();
}

QString TCommissionCalculator::GetCommissionText(int ARecNo, TQVCustomRecordSet* ARecordSet) const
{
  TQVCustomRecordSet& rs = ARecordSet ? *ARecordSet : *FCommissions;
  const TDateTime valdate = VarToDateTimeDef(rs.Value(ARecNo, QStringLiteral("valdate")), MinDateTime);
  IMainInterface* main = HostMainInterface();
  // The user's formats; without a host, the language's.
  const TFormatSettings settings = main                                   ? main->FormatSettings()
                                   : TCVBLang::ActiveLanguage() == u"en" ? TFormatSettings::English()
                                                                         : TFormatSettings::German();
  return Text(QStringLiteral("IDS_COMDESCR"),
              {rs.Value(ARecNo, QStringLiteral("pnumber")).toString(), rs.Value(ARecNo, QStringLiteral("descr")).toString(),
               rs.Value(ARecNo, QStringLiteral("customername")).toString(),
               NoDate(valdate) ? QString() : DateToStr(valdate, settings)});
}

QString TCommissionCalculator::AmbiguousContractText(int ARecNo, const TContractMatch& AMatch, const QString& AUser,
                                                    TQVCustomRecordSet* ARecordSet) const
{
  TQVCustomRecordSet& rs = ARecordSet ? *ARecordSet : *FCommissions;
  QStringList contracts;
  for (const IntfPtr<IContracInfoItem>& contract : AMatch.Ambiguous)
    contracts << QStringLiteral("%1 (%2)").arg(contract->Get_ContractName()).arg(contract->Get_DBID());
  const QString id = rs.Value(ARecNo, QStringLiteral("id")).toString();
  // Hidden contracts are neither named nor counted: the user learns only that one exists.
  if (AMatch.Hidden > 0)
    return Text(QStringLiteral("IDS_COMAMBIGHIDDEN"), {id, GetCommissionText(ARecNo, &rs), contracts.join(QStringLiteral(", ")), AUser});
  return Text(QStringLiteral("IDS_COMAMBIG"), {id, GetCommissionText(ARecNo, &rs), contracts.join(QStringLiteral(", "))});
}

bool TCommissionCalculator::Calculate()
{
  RefreshCommissions(true);
  IntfPtr<INWMCalcExtFunc> engine = CalcItem()->Client()->GetPlugin();
  IntfPtr<IContractInfos> infos;
  if (!engine->Get_ContractInfo(-1, -1, -1, MinDateTime, infos))
    Abort();
  OnAmbiguousContract = [this](int ARecNo, const TContractMatch& AMatch) {
    WriteLog(AmbiguousContractText(ARecNo, AMatch), ltWarning, cejCommissions,
             FCommissions->Value(ARecNo, QStringLiteral("id")).toLongLong());
  };
  AutoPrepareCommissions(*FCommissions, infos.get(), false, false);
  CheckCommissions(infos.get());
  TCommissionRecordSet& rs = *FCommissions;
  const int count = rs.RecordCount();
  QList<QPair<qint64, TDateTime>> replacing;  // booked replacements and their booking days
  for (int i = 0; i < count; ++i) {
    DoProgress(i, count, QString());
    rs.SetRecNo(i);
    const qint64 commissionType = rs.AsInteger(QStringLiteral("commissiontypeid"));
    if (IsCommissionTypeCalcDisabled(commissionType))
      continue;
    const qint64 id = rs.AsInteger(QStringLiteral("id"));
    if (FHeld.contains(id))
      continue;  // waits for the clerk's decision; named by the pre-check
    if (FSuperseded.contains(id)) {
      // Replaced before it was booked: it books nothing, its successor the insurer's word.
      WriteLog(Text(QStringLiteral("IDS_COMSUPERSEDED"), {QString::number(id), GetCommissionText(i),
                                                          QString::number(CommissionChain::VersionInForce(HostDatabaseRef(), id))}),
               ltHint, cejCommissions, id);
      rs.Edit();
      rs.SetValue(QStringLiteral("bookdate"), FBookDates.value(id, rs.AsDateTime(QStringLiteral("valdate"))));
      rs.SetValue(QStringLiteral("calcpassid"), CalcPass());
      rs.Post();
      continue;
    }
    const qint64 payRecordType = GetPayRecordTypeByComType(commissionType);
    if (payRecordType <= 0)
      throw ENWMCalculationAbortError(Text(QStringLiteral("IDS_NOPRTIGNORE"), {GetCommissionText(i)}), cejCommissions, id);
    const qint64 contract = rs.AsInteger(QStringLiteral("contractid"));
    // The day the line is booked on: its value date, or the day after the last pass when that is settled.
    const TDateTime bookdate = FBookDates.value(id, rs.AsDateTime(QStringLiteral("valdate")));
    double amount = rs.AsFloat(QStringLiteral("amount"));
    double income = rs.AsFloat(QStringLiteral("amountincome"));
    double base = rs.AsFloat(QStringLiteral("commission_baseamount"));
    double volume = rs.AsFloat(QStringLiteral("dvol"));
    QString descr = rs.AsString(QStringLiteral("descr"));
    if (!ToContractCurrency(i, infos.get(), amount, income, base, volume, descr))
      continue;
    if (volume == 0)
      volume = FOwner->CalculateDealedVolumeAmount(contract, base, bookdate, infos.get());
    // A typo in a rate (1e-15) must not book billions: the line fails with the range's sentence.
    if (const QString range = OutOfRange({amount, income, base, volume}); !range.isEmpty()) {
      WriteLog(Text(QStringLiteral("IDS_COMRANGE"), {QString::number(id), GetCommissionText(i), range}), ltError, cejCommissions, id);
      continue;
    }
    // A correction takes back what the version it replaces booked, then books the line in full.
    TCorrection correction;
    if ((rs.AsInteger(QStringLiteral("recordflags")) & CommissionDecision::ReplacesFlag) != 0)
      correction = TakeBackReplaced(i, bookdate, descr);
    IntfPtr<TNamedVariantList> info(new TNamedVariantList);
    info->SetValue(QStringLiteral("sourcecommissionid"), id);
    if (correction.RateStamp > 0)
      info->SetValue(BookingHints::RateStamp(), correction.RateStamp);
    if (!engine->Do_AddProductAccountRecord(nullptr, -1, contract, payRecordType, -1, bookdate, descr, amount, income,
                                            volume, info.get(),
                                            rs.AsFloat(QStringLiteral("contractcancellationheight")),
                                            rs.AsInteger(QStringLiteral("commissionreasonid"))))
      Abort();
    if (!correction.Note.isEmpty())
      NoteCorrection(id, correction.Note);
    // The insurer's value date stays as imported; the booking date is kept beside it until an undo.
    rs.Edit();
    rs.SetValue(QStringLiteral("bookdate"), bookdate);
    rs.SetValue(QStringLiteral("calcpassid"), CalcPass());
    rs.Post();
    if ((rs.AsInteger(QStringLiteral("recordflags")) & CommissionDecision::ReplacesFlag) != 0)
      replacing << qMakePair(id, bookdate);
  }
  // A version dated after the run's end that a booked line replaced books nothing: it is settled with its
  // successor, never left open behind it.
  for (const auto& [id, bookdate] : replacing)
    for (const qint64 settled : CommissionChain::SettleReplaced(HostDatabaseRef(), id, CalcPass(), bookdate)) {
      CommissionChain::TFactsReader reader(HostDatabaseRef());
      const QList<CommissionChain::TFacts> facts = reader.Read({settled});
      WriteLog(Text(QStringLiteral("IDS_COMSUPERSEDED"),
                    {QString::number(settled), facts.isEmpty() ? QString() : facts.first().Number, QString::number(id)}),
               ltHint, cejCommissions, settled);
    }
  return true;
}

void TCommissionCalculator::CheckCommissions(IContractInfos* AContractInfos)
{
  WriteLog(GetText(QStringLiteral("IDS_COMPRECHECK")), ltHint);
  IntfPtr<INWMCalcExtFunc> engine = CalcItem()->Client()->GetPlugin();
  const TDateTime previous = engine->Get_PreviousCalcToDate();
  IntfPtr<IPersonStructure> structure = engine->Get_NewPersonStructure(-2);
  TCommissionRecordSet& rs = *FCommissions;
  bool failed = false;
  FHeld.clear();
  FSuperseded.clear();
  const int count = rs.RecordCount();
  for (int i = 0; i < count; ++i) {
    rs.SetRecNo(i);
    if (IsCommissionTypeCalcDisabled(rs.AsInteger(QStringLiteral("commissiontypeid"))))
      continue;
    DoProgress(i, count, QString());
    const qint64 id = rs.AsInteger(QStringLiteral("id"));
    TDateTime valdate = rs.AsDateTime(QStringLiteral("valdate"));
    if (FAutoMoveValutaDate && valdate <= previous) {
      valdate = !NoDate(previous) ? StartOfTheDay(IncDay(previous)) : StartOfTheMonth(IncDay(CalcToDate, -1));
      FBookDates.insert(id, valdate);
    }
    // What the run does with the line is its chain's state: the owner of the chains says it.
    const CommissionChain::TRunAction action = CommissionChain::RunActionOf(HostDatabaseRef(), id);
    if (action == CommissionChain::TRunAction::Skip) {
      // Dropped by the clerk: kept, so that the decision can be taken back, and booked by no run.
      FHeld.insert(id);
      continue;
    }
    if (action == CommissionChain::TRunAction::SettleReplaced) {
      FSuperseded.insert(id);
      continue;
    }
    if (action == CommissionChain::TRunAction::LeaveHeld) {
      // Left open, as a line without its rate, until the clerk has decided; the other lines are booked.
      CommissionDecision::TLine held, stored;
      CommissionDecision::ReadLine(HostDatabaseRef(), id, held);
      IMainInterface* main = HostMainInterface();
      const TFormatSettings formats = main ? main->FormatSettings() : TFormatSettings::Invariant();
      const QString storedText =
          CommissionDecision::ReadLine(HostDatabaseRef(), CommissionChain::VersionInForce(HostDatabaseRef(), held.CorrectsID), stored)
              ? CommissionDecision::LineText(stored, formats, Text(QStringLiteral("IDS_COMLINEFILE"), {QStringLiteral("%1")}),
                                             Text(QStringLiteral("IDS_COMLINEBOOKED"), {QStringLiteral("%1")}))
              : CommissionChain::ChainText(HostDatabaseRef(), id);
      WriteLog(Text(QStringLiteral("IDS_COMHELD"), {QString::number(id), GetCommissionText(i), storedText, QString::number(id)}), ltWarning,
               cejCommissions, id);
      FHeld.insert(id);
      continue;
    }
    QString key;
    if (rs.AsInteger(QStringLiteral("contractid")) < 1)
      key = QStringLiteral("IDS_NOCONTONCOM");
    else if (rs.AsInteger(QStringLiteral("commissiontypeid")) < 1)
      key = QStringLiteral("IDS_NOCTONCOM");
    else if (GetPayRecordTypeByComType(rs.AsInteger(QStringLiteral("commissiontypeid"))) < 1)
      key = QStringLiteral("IDS_NOPRTIGNORE");
    else if (valdate <= previous)
      key = QStringLiteral("IDS_INVVALDATEONCOM");
    if (!key.isEmpty()) {
      // An unmatched line is named by its id, to be assigned (or removed) by it.
      const QVariantList args = key == u"IDS_NOCONTONCOM" ? QVariantList{QString::number(id), GetCommissionText(i)} : QVariantList{GetCommissionText(i)};
      WriteLog(Text(key, args), ltError, cejCommissions, id);
      failed = true;
      continue;
    }
    const qint64 contract = rs.AsInteger(QStringLiteral("contractid"));
    IntfPtr<IContracInfoItem> item = AContractInfos ? AContractInfos->Get_ItemByDBID(contract) : IntfPtr<IContracInfoItem>();
    if (item) {
      if (!structure || !structure->GetItemByID(item->Get_SellingpartnerDBID())) {
        WriteLog(Text(QStringLiteral("IDS_CPNOSPONCTR"), {item->Get_ContractName()}), ltError, cejContract, item->Get_DBID());
        failed = true;
      }
    } else if (GetRecordIdentText(HostDatabaseRef(), QStringLiteral("nwm_products"), contract).isEmpty()) {
      WriteLog(Text(QStringLiteral("IDS_ASSCNE"), {GetCommissionText(i)}), ltError, cejCommissions, id);
      failed = true;
    } else {
      WriteLog(Text(QStringLiteral("IDS_CPCNR"), {GetCommissionText(i)}), ltWarning, cejContract, contract);
    }
  }
  if (failed)
    throw ENWMCalculationAbortError(GetText(QStringLiteral("IDS_COMPRECFA")), cejNone, -1);
}

void TCommissionCalculator::AutoPrepareCommissions(TQVCustomRecordSet& ACommissions, IContractInfos* ContractInfos,
                                                   bool AShowProgress, bool APrepareAll)
{
  IMainInterface* main = HostMainInterface();
  IProgressService* progress = nullptr;
  int handle = 0;
  if (AShowProgress && main && main->IsMainThread() && main->Progress()) {
    progress = main->Progress();
    handle = progress->Open(GetText(QStringLiteral("IDS_APRCOM")));
  }
  TAdrivoPlugin addresses(FOwner);
  TSortedIntegerList ids;
  QList<qint64> found;
  // The contracts by number, read once when the first commission needs them.
  std::optional<TContractNumberIndex> numbers;
  const auto index = [&]() -> const TContractNumberIndex& {
    if (!numbers) {
      numbers.emplace(ContractInfos);
      numbers->SetContractFilter(FContractVisible);
    }
    return *numbers;
  };
  const auto search = [&](const QString& ANumber, qint64 ACustomerID, qint64 ASociety, bool AIgnoreSociety, bool AIgnoreCustomer) {
    return index().Find(ANumber, &ids, ACustomerID, ASociety, AIgnoreSociety, AIgnoreCustomer);
  };
  ++FOwner->FMatchingContracts;
  const auto matched = qScopeGuard([this] { --FOwner->FMatchingContracts; });
  // A form's record set may leave the flags out: its lines are matched as they are.
  const bool hasFlags = ACommissions.IndexOfField(QStringLiteral("recordflags")) >= 0;
  const int count = ACommissions.RecordCount();
  for (int i = 0; i < count; ++i) {
    DoProgress(i, count, QString());
    ACommissions.SetRecNo(i);
    if (ACommissions.AsInteger(QStringLiteral("calcpassid")) >= 1)
      continue;
    if (!APrepareAll && ACommissions.AsInteger(QStringLiteral("contractid")) >= 1)
      continue;
    if (progress && handle > 0 && progress->IsShown(handle) &&
        !progress->Update(handle, i, count, ACommissions.AsString(QStringLiteral("pnumber"))))
      break;
    bool modified = false;
    const auto set = [&](const char* AField, const QVariant& AValue) {
      if (!modified)
        ACommissions.Edit();
      ACommissions.SetValue(QLatin1String(AField), AValue);
      modified = true;
    };
    // Society: by its link or name in the category.
    qint64 society = ACommissions.AsInteger(QStringLiteral("guessedsocietyid"));
    const QString societyName = ACommissions.AsString(QStringLiteral("societyname"));
    if (society < 1 && !societyName.isEmpty()) {
      if (addresses.SearchByName(societyName, CommissionCategory, {}, found) && !found.isEmpty() && found.first() > 0) {
        society = found.first();
        set("guessedsocietyid", society);
      }
    }
    const qint64 productType = ACommissions.AsInteger(QStringLiteral("guessedprtypeid"));
    // Customer.
    ids.Clear();
    const qint64 guessedCustomer = ACommissions.AsInteger(QStringLiteral("guessedcustomerid"));
    if (guessedCustomer >= 1) {
      ids.Add(guessedCustomer);
    } else {
      const QString customerName = ACommissions.AsString(QStringLiteral("customername"));
      QVariantMap criteria;
      const auto addText = [&](const char* ACriterion, const char* AField) {
        const QString text = ACommissions.AsString(QLatin1String(AField));
        if (!text.trimmed().isEmpty())
          criteria.insert(QLatin1String(ACriterion), text);
      };
      bool searched = false;
      if (!customerName.isEmpty()) {
        const TDateTime birthday = ACommissions.AsDateTime(QStringLiteral("birthday"));
        if (!NoDate(birthday))
          criteria.insert(QStringLiteral("birthday"), birthday);
        addText("adress", "customeraddress");
        addText("zip", "customerzip");
        addText("city", "customercity");
        addText("ahvinsnumber", "ahvinsnumber");
        addText("insnumber", "insnumber");
        searched = addresses.SearchByName(customerName, CommissionCategory, criteria, found);
      } else {
        addText("snumber", "snumber");
        addText("insnumber", "insnumber");
        addText("ahvinsnumber", "ahvinsnumber");
        addText("custnumber", "custnumber");
        searched = !criteria.isEmpty() && addresses.SearchByCriteria(criteria, found);
      }
      if (searched) {
        for (qint64 id : found)
          ids.Add(id);
        if (found.size() == 1)
          set("guessedcustomerid", found.first());
      }
    }
    // Contract, only for a commission without one and not left to be assigned by hand. An exact number
    // wins over one that only normalises alike; contracts that match alike are an ambiguity, never a guess,
    // and no search after it runs. So are a customer's contracts that start on the same latest day, for a
    // line without number. A contract hidden from the matching user counts as one that fits, unnamed.
    if (ACommissions.AsInteger(QStringLiteral("contractid")) < 1 && !(hasFlags &&
        (ACommissions.AsInteger(QStringLiteral("recordflags")) & AssignByHandFlag) != 0)) {
      const QString pnumber = ACommissions.AsString(QStringLiteral("pnumber"));
      TContractMatch match;
      if (!pnumber.isEmpty() && ids.Count() > 0) {
        match = search(pnumber, ids[0], society, society < 1, false);
        if (!match.Fits() && society > 0)
          match = search(pnumber, ids[0], society, true, false);
      } else if (!pnumber.isEmpty()) {
        match = search(pnumber, -1, society, society < 1, true);
        if (!match.Fits() && society > 0)
          match = search(pnumber, -1, society, true, true);
      } else if (ids.Count() > 0 && (society > 0 || productType > 0)) {
        match = index().FindLatest(&ids, -1, society, productType);
      }
      if (!match.Ambiguous.isEmpty() && OnAmbiguousContract)
        OnAmbiguousContract(i, match);
      const IntfPtr<IContracInfoItem>& item = match.Item;
      if (item) {
        set("contractid", item->Get_DBID());
        if (ACommissions.AsInteger(QStringLiteral("guessedcustomerid")) < 1)
          set("guessedcustomerid", item->Get_CustomerDBID());
        if (ACommissions.AsInteger(QStringLiteral("guessedsocietyid")) < 1)
          set("guessedsocietyid", item->Get_SocietyID());
      }
    }
    if (modified)
      ACommissions.Post();
  }
  if (progress && handle > 0)
    progress->Close(handle);
}

bool TCommissionCalculator::ToContractCurrency(int ARecNo, IContractInfos* AContractInfos, double& AAmount, double& AIncome,
                                               double& ABase, double& AVolume, QString& ADescr)
{
  TCommissionRecordSet& rs = *FCommissions;
  const qint64 lineCurrency = rs.AsInteger(QStringLiteral("currencyid"));
  if (lineCurrency < 1)
    return true;  // a statement that names no currency is in the contract's
  if (!FCurrencies)
    FCurrencies = std::make_unique<TCurrenciesPlugin>(&HostDatabaseRef());
  TCurrenciesPlugin& currencies = *FCurrencies;
  const qint64 contract = rs.AsInteger(QStringLiteral("contractid"));
  IntfPtr<IContracInfoItem> item = AContractInfos ? AContractInfos->Get_ItemByDBID(contract) : IntfPtr<IContracInfoItem>();
  qint64 contractCurrency = -1;
  if (item) {
    contractCurrency = item->Get_CurrencyDBID();
  } else {
    TClientSQL sql(HostDatabaseRef(), QStringLiteral("nwm_products"), csaSelect);
    sql.AddField(QStringLiteral("currencyid"));
    sql.Filters().AddFilter(QStringLiteral("id"), contract);
    if (sql.Execute() > 0)
      contractCurrency = VarToInt64Def(sql.Rows().first().value(0), -1);
  }
  if (contractCurrency < 1)
    contractCurrency = currencies.GetBaseCurrencyDBID();  // a contract without currency is in the base currency
  if (contractCurrency == lineCurrency)
    return true;
  const qint64 id = rs.AsInteger(QStringLiteral("id"));
  // The rate of the day the statement gives, however late the line is booked; a line without one
  // converts at its booking date's.
  TDateTime rateDate = rs.AsDateTime(QStringLiteral("valdate"));
  if (NoDate(rateDate))
    rateDate = FBookDates.value(id, MinDateTime);
  const qint64 stamp = currencies.GetExRateStampDBID(rateDate);
  double amount = AAmount, income = AIncome, rate = 0, incomeRate = 0;
  if (!currencies.ConvertCurrency(lineCurrency, contractCurrency, amount, rate, stamp, true) ||
      !currencies.ConvertCurrency(lineCurrency, contractCurrency, income, incomeRate, stamp, true)) {
    IMainInterface* main = HostMainInterface();
    const TFormatSettings settings = main                                   ? main->FormatSettings()
                                     : TCVBLang::ActiveLanguage() == u"en" ? TFormatSettings::English()
                                                                           : TFormatSettings::German();
    const QString reason = stamp < 1 ? Text(QStringLiteral("IDS_COMNOSTAMP"), {}) : currencies.GetLastError();
    Log(Text(QStringLiteral("IDS_COMNORATE"), {QString::number(id), GetCommissionText(ARecNo),
                                               currencies.GetCurrencyText(lineCurrency),
                                               currencies.GetCurrencyText(contractCurrency),
                                               DateToStr(rateDate, settings), reason}),
        ltWarning, cejCommissions, id);
    return false;
  }
  const QString rateText = currencies.GetExRateText(lineCurrency, contractCurrency, rate);
  IMainInterface* main = HostMainInterface();
  const TFormatSettings formats = main ? main->FormatSettings() : TFormatSettings::Invariant();
  const auto money = [&](double AValue, qint64 ACurrency) {
    return FormatFloat(QStringLiteral("#,##0.00"), AValue, formats) + u' ' + currencies.GetCurrencyText(ACurrency);
  };
  Log(Text(QStringLiteral("IDS_EXCH"), {money(AIncome, lineCurrency), money(income, contractCurrency), rateText}), ltHint);
  AAmount = amount;
  AIncome = income;
  ABase *= rate;
  AVolume *= rate;
  if (!ADescr.isEmpty())
    ADescr += u' ';
  ADescr += u'(' + rateText + u')';
  return true;
}

QString TCommissionCalculator::OutOfRange(std::initializer_list<double> AValues) const
{
  IMainInterface* main = HostMainInterface();
  const TFormatSettings formats = main ? main->FormatSettings() : TFormatSettings::Invariant();
  for (double value : AValues) {
    if (IsAmountInRange(value))
      continue;
    try {
      CheckAmountRange(value, FormatFloat(QStringLiteral("#,##0.00"), value, formats));
    } catch (const Exception& e) {
      return e.Message();
    }
  }
  return {};
}

TCommissionCalculator::TBookedVersion TCommissionCalculator::BookedVersion(qint64 ACorrects, int ADepth)
{
  TDatabase& db = HostDatabaseRef();
  // The version that booked: the replaced line, or, where that was replaced before it was booked, the line it
  // replaced in turn, and so on (the chain's owner finds it).
  const qint64 stored = CommissionChain::BookedVersionFrom(db, ACorrects);
  if (stored <= 0)
    return {};  // nothing of the chain was booked
  TClientSQL line(db, QStringLiteral("nwmgc_commissions"), csaSelect);
  for (const char* field : {"bookdate", "valdate", "recordflags", "correctsid"})
    line.AddField(QLatin1String(field));
  line.Filters().AddFilter(QStringLiteral("id"), stored);
  if (line.Execute() == 0)
    return {};
  const QVariantList row = line.Rows().first();
  TBookedVersion version{stored, VarToDateTimeDef(row.value(0), MinDateTime), 0};
  if (NoDate(version.Day))
    version.Day = VarToDateTimeDef(row.value(1), MinDateTime);
  // Its rows were converted at the rate of the version it replaced in turn, where it replaced a booked one:
  // the whole chain keeps the rate its first booked version had.
  const qint64 earlier = (row.value(2).toLongLong() & CommissionDecision::ReplacesFlag) != 0 ? row.value(3).toLongLong() : 0;
  if (earlier > 0 && earlier != stored && ADepth < 100)
    if (const TBookedVersion before = BookedVersion(earlier, ADepth + 1); before.RateStamp > 0) {
      version.RateStamp = before.RateStamp;
      return version;
    }
  if (!NoDate(version.Day)) {
    if (!FCurrencies)
      FCurrencies = std::make_unique<TCurrenciesPlugin>(&db);
    version.RateStamp = FCurrencies->GetExRateStampDBID(version.Day);
  }
  return version;
}

TCommissionCalculator::TCorrection TCommissionCalculator::TakeBackReplaced(int ARecNo, TDateTime ABookDate, QString& ADescr)
{
  TCommissionRecordSet& rs = *FCommissions;
  TDatabase& db = HostDatabaseRef();
  const TBookedVersion version = BookedVersion(rs.AsInteger(QStringLiteral("correctsid")));
  const qint64 stored = version.ID;
  if (stored <= 0)
    return {};
  const QString month = NoDate(version.Day) ? QStringLiteral("-") : DateTimeToQDate(version.Day).toString(QStringLiteral("MM/yyyy"));
  const TCorrection correction{Text(QStringLiteral("IDS_COMCORRECTION"), {QString::number(stored), month}), version.RateStamp};
  ADescr = ADescr.isEmpty() ? correction.Note : ADescr + u' ' + correction.Note;
  // Every row the replaced line caused, on its own contract, kind, person and currency, as it was booked:
  // contract-account rows, the gross rows they made, and the partners' rows of those. The reversal keeps the
  // replaced line as its source, so that line's rows then net to nothing and its successor's are its own.
  const QString taken = Text(QStringLiteral("IDS_COMTAKENBACK"), {QString::number(stored), month});
  struct TTable {
    const char* Name;
    QStringList Negated;
    const char* Parent;  // the column naming a row of the table before
  };
  const TTable tables[] = {
      {"nwm_productaccountrecords", {"amount", "amount_income", "groupamount", "dvol", "shares"}, nullptr},
      {"nwm_productbruttorecords", {"amount_brutto", "amount_income", "dvol"}, "productaccountrecordid"},
      {"nwm_accountrecords", {"amount", "dvol", "evdvol", "uvdvol"}, "productbruttorecordid"}};
  QHash<qint64, qint64> previous, current;
  for (const TTable& table : tables) {
    const QString name = QLatin1String(table.Name);
    if (!db.Catalogue().SchemaExists(name))
      continue;
    const TCatalogueSchema& schema = db.Catalogue().Schema(name);
    QStringList fields;
    for (const TCatalogueField& field : schema.Fields)
      if (!IsHostField(schema, field.Name))
        fields << field.Name;
    TClientSQL select(db, name, csaSelect);
    select.AddField(QStringLiteral("id"));
    for (const QString& field : fields)
      select.AddField(field);
    select.Filters().AddFilter(QStringLiteral("sourcecommissionid"), stored);
    select.Execute();
    current.clear();
    for (const QVariantList& values : select.Rows()) {
      TClientSQL insert(db, name, csaInsert);
      for (int k = 0; k < fields.size(); ++k) {
        const QString& field = fields[k];
        QVariant value = values.value(k + 1);
        if (table.Negated.contains(field))
          value = value.isNull() ? value : QVariant(-value.toDouble());
        else if (field == u"calcpassid")
          value = CalcPass();
        else if (field == u"valdate")
          value = TakeBackDate(value, ABookDate);
        else if (field == u"sharecalcpassid")
          value = QVariant();
        else if (field == u"descr")
          value = value.toString().isEmpty() ? taken : value.toString() + u' ' + taken;
        else if (table.Parent && field == QLatin1String(table.Parent))
          value = previous.value(VarToInt64Def(value, 0), VarToInt64Def(value, 0));
        insert.AddField(field, value);
      }
      current.insert(VarToInt64Def(values.value(0), 0), insert.Execute());
    }
    if (name == u"nwm_accountrecords")
      MarkTakenBack(current);
    previous = current;
  }
  const qint64 id = rs.AsInteger(QStringLiteral("id"));
  WriteLog(Text(QStringLiteral("IDS_COMTAKENBACKLOG"), {QString::number(id), GetCommissionText(ARecNo), QString::number(stored), month}),
           ltInfo, cejCommissions, id);
  return correction;
}

TDateTime TCommissionCalculator::TakeBackDate(const QVariant& AOwnDate, TDateTime ABookDate)
{
  // An instalment the splitter deferred is taken back on its own due date: the partner is never charged
  // before he would have been paid.
  const TDateTime own = VarToDateTimeDef(AOwnDate, MinDateTime);
  return own > ABookDate ? own : ABookDate;
}

void TCommissionCalculator::MarkTakenBack(const QHash<qint64, qint64>& ACopies)
{
  if (ACopies.isEmpty() || !HostDatabaseRef().Catalogue().SchemaExists(QStringLiteral("nwmgc_nwm_account_ext")))
    return;
  // The replaced version's partner rows and their take-back rows are handled by this pass, as a cancellation
  // run handles what it takes back: a back-booking of "bookings without a cancellation run" then reads the
  // version in force alone. A row a cancellation run handled before keeps that run's mark.
  QVariantList originals;
  for (auto it = ACopies.cbegin(); it != ACopies.cend(); ++it)
    originals << it.key();
  TClientSQL handled(HostDatabaseRef(), QStringLiteral("nwmgc_nwm_account_ext"), csaSelect);
  handled.AddField(QStringLiteral("id"));
  handled.Filters().AddFilter(QStringLiteral("id"), originals, qftIn);
  handled.Filters().AddFilter(QStringLiteral("cancellationcalcpassid"), 1, qftGreaterEqual);
  handled.Execute();
  QSet<qint64> before;
  for (const QVariantList& values : handled.Rows())
    before.insert(VarToInt64Def(values.value(0), 0));
  QList<qint64> rows;
  for (auto it = ACopies.cbegin(); it != ACopies.cend(); ++it) {
    if (!before.contains(it.key()))
      rows << it.key();
    rows << it.value();
  }
  FOwner->SetCancellationCalcPass(CalcPass(), rows);
}

void TCommissionCalculator::NoteCorrection(qint64 AID, const QString& ANote)
{
  // The new version's partner rows say what they correct, as its contract-account row does; their texts come
  // from the gross steps and the career plan, which know nothing of the line.
  TDatabase& db = HostDatabaseRef();
  TClientSQL rows(db, QStringLiteral("nwm_accountrecords"), csaSelect);
  rows.AddField(QStringLiteral("id"));
  rows.AddField(QStringLiteral("descr"));
  rows.Filters().AddFilter(QStringLiteral("sourcecommissionid"), AID);
  rows.Filters().AddFilter(QStringLiteral("calcpassid"), CalcPass());
  rows.Execute();
  for (const QVariantList& values : rows.Rows()) {
    const QString text = values.value(1).toString();
    TClientSQL update(db, QStringLiteral("nwm_accountrecords"), csaUpdate);
    update.AddField(QStringLiteral("descr"), text.isEmpty() ? ANote : text + u' ' + ANote);
    update.Filters().AddFilter(QStringLiteral("id"), VarToInt64Def(values.value(0), 0));
    update.Execute();
  }
}

void TCommissionCalculator::Log(const QString& AMsg, TLogType AType, TQVCalcErrorJumpType AJumpType, qint64 AJumpID)
{
  if (CalcItem())
    WriteLog(AMsg, AType, AJumpType, AJumpID);
  else if (AType == ltWarning || AType == ltError)
    FTrialError = AMsg;  // a trial booking outside a run says why it books nothing
}

bool TCommissionCalculator::BookingTrial(qint64 ALineID, QList<TCommissionTrialRow>& ARows, QString& AError)
{
  ARows.clear();
  FTrialError.clear();
  TDatabase& db = HostDatabaseRef();
  IntfPtr<INWMCalcExtFunc> engine = FOwner->NWMCalcClientCommissions.GetPlugin();
  TCommissionRecordSet& rs = *FCommissions;
  rs.Filters().Clear();
  rs.Filters().AddFilter(QStringLiteral("id"), ALineID);
  rs.Refresh();
  if (!engine || rs.RecordCount() == 0)
    return false;
  rs.SetRecNo(0);
  const qint64 contract = rs.AsInteger(QStringLiteral("contractid"));
  const qint64 payRecordType = GetPayRecordTypeByComType(rs.AsInteger(QStringLiteral("commissiontypeid")));
  if (contract < 1 || payRecordType < 1) {
    AError = Text(payRecordType < 1 ? QStringLiteral("IDS_NOPRTIGNORE") : QStringLiteral("IDS_NOCONTONCOM"),
                  payRecordType < 1 ? QVariantList{GetCommissionText(0)} : QVariantList{QString::number(ALineID), GetCommissionText(0)});
    return false;
  }
  // The day the run would book it on: its value date, or the day after the last pass when that is settled.
  TDateTime previous = MinDateTime;
  TClientSQL passes(db, QStringLiteral("nwm_calcpasses_max"), csaSelect);
  passes.AddField(QStringLiteral("calctodate"));
  passes.Execute();
  for (const QVariantList& row : passes.Rows())
    previous = qMax(previous, VarToDateTimeDef(row.value(0), MinDateTime));
  TDateTime bookdate = rs.AsDateTime(QStringLiteral("valdate"));
  const bool moves = FOwner->GetGlobalSettings()->ReadBoolean(QStringLiteral("FinanceCommissions"), QStringLiteral("AutoMoveVD"), true);
  if (moves && !NoDate(previous) && (NoDate(bookdate) || bookdate <= previous))
    bookdate = StartOfTheDay(IncDay(previous));
  else if (NoDate(bookdate))
    bookdate = StartOfTheDay(Now());
  FBookDates.insert(ALineID, bookdate);
  double amount = rs.AsFloat(QStringLiteral("amount"));
  double income = rs.AsFloat(QStringLiteral("amountincome"));
  double base = rs.AsFloat(QStringLiteral("commission_baseamount"));
  double volume = rs.AsFloat(QStringLiteral("dvol"));
  QString descr = rs.AsString(QStringLiteral("descr"));
  if (!ToContractCurrency(0, nullptr, amount, income, base, volume, descr)) {
    AError = FTrialError;
    return false;
  }
  IntfPtr<TNamedVariantList> info(new TNamedVariantList);
  info->SetValue(QStringLiteral("sourcecommissionid"), ALineID);
  // A correction, decided or still held against the version in force, books at that version's rate.
  const qint64 flags = rs.AsInteger(QStringLiteral("recordflags")), corrects = rs.AsInteger(QStringLiteral("correctsid"));
  if ((flags & CommissionDecision::ReplacesFlag) != 0 || (flags & DecisionFlag) != 0)
    if (const TBookedVersion version = BookedVersion((flags & DecisionFlag) ? CommissionChain::VersionInForce(db, corrects) : corrects);
        version.RateStamp > 0)
      info->SetValue(BookingHints::RateStamp(), version.RateStamp);
  // Booked as the run books it, and rolled back: the partners' rows are read before anything is kept.
  TScopedTransaction trial(db);
  try {
    // A user who may not write the partners' rows learns that, not the engine's failure.
    db.CheckMayChange(QStringLiteral("nwm_accountrecords"));
    if (!engine->Do_AddProductAccountRecord(nullptr, -1, contract, payRecordType, -1, bookdate, descr, amount, income, volume,
                                            info.get(), rs.AsFloat(QStringLiteral("contractcancellationheight")),
                                            rs.AsInteger(QStringLiteral("commissionreasonid")))) {
      AError = GetText(QStringLiteral("IDS_COMTRIALREFUSED"));
      return false;
    }
    TClientSQL rows(db, QStringLiteral("nwm_accountrecords"), csaSelect);
    for (const char* field : {"adressid", "currencyid", "amount"})
      rows.AddField(QLatin1String(field));
    rows.Filters().AddFilter(QStringLiteral("sourcecommissionid"), ALineID);
    rows.Execute();
    for (const QVariantList& row : rows.Rows()) {
      const qint64 person = VarToInt64Def(row.value(0), 0), currency = VarToInt64Def(row.value(1), 0);
      auto found = std::find_if(ARows.begin(), ARows.end(), [&](const TCommissionTrialRow& ARow) {
        return ARow.PersonID == person && ARow.CurrencyID == currency;
      });
      if (found == ARows.end())
        found = ARows.insert(ARows.end(), TCommissionTrialRow{person, currency, 0});
      found->Amount += row.value(2).toDouble();
    }
  } catch (const Exception& e) {
    AError = e.Message();
    return false;
  }
  trial.Rollback();
  return true;
}
