// Received commissions on the general calculation module's data module: the import container and its
// context, the import menu entry, the deletion protection of contracts with commissions, the deletion
// of a commission's details, the dealed volume and the commission item's handlers.
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/calc/IContracInfoItem.h"
#include "host/calc/IContractInfos.h"
#include "host/calc/INWMCalcExtFunc.h"
#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/QVRecordDependencyHandlerClient.h"
#include "host/data/DatabaseClaim.h"
#include "host/data/QVSQLDeleteNotifyListener.h"
#include "host/data/QVSQLEditNotifyListener.h"
#include "host/dataimport/DataImportPlugin.h"
#include "host/dataimport/QVXMLImportContainer.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/QVFieldCategories.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVGlobalMenuClient.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"
#include "host/calc/CalcTypes.h"
#include "host/calc/CommissionChain.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "plugins/src/generalcalc/_CommissionCalculator.h"
#include "plugins/src/generalcalc/_NWMCalcQVXMLImportContext.h"

#include <cmath>

namespace {
// Key under which the data import dialog is opened for commissions (see the menu click handler).
const QString CommissionImportID = QStringLiteral("{59F6BDAC-14FC-4950-A30C-F65A8DD0F2C0}");
// Menu entries are registered by identifier for every module: this one carries the module's GUID.
const QString ImportMenuEntry = QLatin1String(CalvaneModuleGUID) + QStringLiteral(".GlobalMenus0Menus0SubMenus0");
// The open-ended stop date of a contract: no date either.
constexpr TDateTime OpenEndedStopDate = -657433.0;

// Treats the open-ended marker and anything before it as no date; the dealed volume calculation
// uses it to decide whether a contract's period can be measured.
bool Unset(TDateTime AValue) { return AValue <= OpenEndedStopDate; }
}  // namespace

// Registered in the host's field settings and used as the identifier of the commission field
// categories.
const QString TdmCalvaneMain::CommissionFieldSettings = QStringLiteral("{80C2572D-5106-4A77-B099-ED27CECC83B3}");
// Each category key is passed to AddCategory together with its caption in DeclareCommissions.
const QString TdmCalvaneMain::CommissionOverviewCategory = QStringLiteral("{D2876758-33E7-48AE-8056-CCBAF025CE36}");
const QString TdmCalvaneMain::CommissionContractsCategory = QStringLiteral("{6B0E4C1A-9D37-4F52-A8E3-51C7D2F09B64}");
const QString TdmCalvaneMain::CommissionControllingCategory = QStringLiteral("{2033B24A-F813-4200-B372-B461F91332CF}");

// Builds every object the commission part of the module needs and keeps each in a unique_ptr
// member, so a second call replaces the earlier objects rather than adding to them.
void TdmCalvaneMain::DeclareCommissions() {
  TDatabase& db = HostDatabaseRef();
  QVXMLImportContainer = std::make_unique<TQVXMLImportContainer>(this, QStringLiteral("Calvane"));
  // The context is built on the container, so the container has to exist first.
  FQVXMLImportContext = std::make_unique<TNWMCalcQVXMLImportContext>(this, *QVXMLImportContainer);

  QVGlobalMenuClient = std::make_unique<TQVGlobalMenuClient>(this);
  TGlobalMenuEntry entry;
  entry.Identifier = ImportMenuEntry;
  entry.Path = {QStringLiteral("Import")};
  entry.Caption = {QStringLiteral("Kommissionen..."), QStringLiteral("Commissions...")};
  entry.OnClick = [this] { QVGlobalMenuClientGlobalMenus0Menus0SubMenus0Click(); };
  QVGlobalMenuClient->Add(entry);
  // Shown to the users who may import (the data import's right), as the persons module's entry is.
  QVGlobalMenuClient->SetVisible(ImportMenuEntry, UserHasRight(TDataImportPlugin::ModuleGUID, TDataImportPlugin::ImportRight, 1));

  QVRecordDependencyHandlerClient = std::make_unique<TQVRecordDependencyHandlerClient>(db);
  // This is the first and only handler added here, so it gets index 0, the only index
  // QVRecordDependencyHandlerClientHandlerAction acts on.
  QVRecordDependencyHandlerClient->AddHandler(QStringLiteral("Kommissionen"), QStringLiteral("nwm_products"));
  QVRecordDependencyHandlerClient->OnHandlerAction = [this](TQVRecordDependencyHandlerClient*, int AHandler, bool& AAllow,
                                                            bool AShowUserMessage, TQVRecordDependencyAction,
                                                            const QList<qint64>& IDList) {
    QVRecordDependencyHandlerClientHandlerAction(AHandler, AAllow, AShowUserMessage, IDList);
  };
  QVSQLDeleteNotifyListener = std::make_unique<TQVSQLDeleteNotifyListener>(db);
  QVSQLDeleteNotifyListener->OnExecute = [this](TQVSQLDeleteNotifyListener*, IQVSQLDeleteNotify& AEvent) {
    QVSQLDeleteNotifyListenerExecute(AEvent);
  };
  QVSQLEditNotifyListener = std::make_unique<TQVSQLEditNotifyListener>(db);
  QVSQLEditNotifyListener->OnExecuteEvent = [this](TQVSQLEditNotifyListener*, IQVSQLEditNotify& AEvent) {
    QVSQLEditNotifyListenerExecute(AEvent);
  };

  qvrsDealedVolSettings = std::make_unique<TQVRecordSet>(db, QStringLiteral("nwmgc_dealedvolsettings"));
  qvrsDealedVolSettings->AddOrder(QStringLiteral("id"));
  // Called after the record set exists; it does nothing when the settings table is missing from
  // the schema.
  SetDealedVolumeValueLists();

  // Field groups are made from the schema until a user arranges them.
  QVFieldCategories = std::make_unique<TQVFieldCategories>(db);
  QVFieldCategories->Indentifier = CommissionFieldSettings;
  QVFieldCategories->Caption = QStringLiteral("Kommissionen");
  QVFieldCategories->SchemaName = QStringLiteral("nwmgc_commissions");
  // BeginUpdate and EndUpdate bracket the three categories so they are added as one change.
  QVFieldCategories->BeginUpdate();
  QVFieldCategories->AddCategory(QStringLiteral("Kommissionen Übersicht"), CommissionOverviewCategory, true);
  QVFieldCategories->AddCategory(QStringLiteral("Kommissionen Policen"), CommissionContractsCategory, true);
  QVFieldCategories->AddCategory(QStringLiteral("Kommissionen Controlling"), CommissionControllingCategory, true);
  QVFieldCategories->EndUpdate();
  if (THostRegistries* registries = THostRegistries::Current()) {
    // The module's earlier declarations are removed before adding, so repeated declaration leaves
    // a single entry owned by this module.
    registries->FieldSettings.RemoveWhere([this](const TFieldSettingsDeclaration& AItem) { return AItem.Owner == this; });
    registries->FieldSettings.Add(CommissionFieldSettings, {this, QVFieldCategories.get()});
  }
}

// Fills the pick lists of the three mode fields with entries of the form "index=text", where the
// text comes from the prefix plus the index. For example, periodstartmode gets "0=" followed by
// the IDS_PISM0 text, and "1=" followed by the IDS_PISM1 text.
void TdmCalvaneMain::SetDealedVolumeValueLists() {
  TCatalogue& catalogue = HostDatabaseRef().Catalogue();
  if (!catalogue.SchemaExists(QStringLiteral("nwmgc_dealedvolsettings")))
    return;
  const auto list = [this](const char* APrefix, int ACount) {
    QStringList values;
    for (int i = 0; i < ACount; ++i)
      values << QStringLiteral("%1=%2").arg(i).arg(GetText(QStringLiteral("%1%2").arg(QLatin1String(APrefix)).arg(i)));
    return values;
  };
  catalogue.SetValueList(QStringLiteral("nwmgc_dealedvolsettings"), QStringLiteral("periodintervalmode"), list("IDS_PIM", 5));
  catalogue.SetValueList(QStringLiteral("nwmgc_dealedvolsettings"), QStringLiteral("periodstartmode"), list("IDS_PISM", 2));
  catalogue.SetValueList(QStringLiteral("nwmgc_dealedvolsettings"), QStringLiteral("periodendmode"), list("IDS_PIEM", 3));
}

// The dialog's callback receives a commission id and opens that commission through the calculation
// engine's functions.
void TdmCalvaneMain::QVGlobalMenuClientGlobalMenus0Menus0SubMenus0Click() {
  // The lines without contract open in the commission work form, where they are assigned.
  TDataImportPlugin(this).ExecuteImportDialog(CommissionImportID, GetText(QStringLiteral("IDS_CICAP")), nullptr,
                                              [this](qint64 AID) { ExtFunc()->Do_ShowCommission(AID); });
}

// Treats the ids as contracts about to be deleted and allows the deletion only when no commission
// line points to any of them through contractid.
void TdmCalvaneMain::QVRecordDependencyHandlerClientHandlerAction(int AHandler, bool& AAllow, bool AShowUserMessage,
                                                                  const QList<qint64>& IDList) {
  // Calls for other handlers and empty lists leave AAllow as the caller set it.
  if (AHandler != 0 || IDList.isEmpty())
    return;
  QVariantList ids;
  for (qint64 id : IDList)
    ids << id;
  TClientSQL sql(HostDatabaseRef(), QStringLiteral("nwmgc_commissions"), csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.Filters().AddFilter(QStringLiteral("contractid"), ids, qftIn);
  // A result of 0 from the select is taken as no referencing commission lines.
  AAllow = sql.Execute() == 0;
#ifndef NWM_SERVER_BUILD
  // The refusal is only shown in client builds, and only when the caller asks for a user message.
  if (!AAllow && AShowUserMessage)
    if (IMainInterface* main = MainInterface())
      main->Messages()->MessageDlg(GetText(QStringLiteral("IDS_SAVEDELDNIED")), mtError, mbOK);
#else
  Q_UNUSED(AShowUserMessage);
#endif
}

// In phase 1 of a delete on commission lines, their detail rows, found through commissionid, are
// deleted along with them.
void TdmCalvaneMain::QVSQLDeleteNotifyListenerExecute(IQVSQLDeleteNotify& AEvent) {
  if (AEvent.IsTable(QStringLiteral("nwmgc_commissions")) && AEvent.Phase() == 1)
    AEvent.DeleteDependent(QStringLiteral("nwmgc_commission_details"), QStringLiteral("commissionid"));
}

// A running calculation reads the open lines and marks those it books: a line removed, assigned or changed
// meanwhile by another process would be booked as it was, or fail the run. Such a change waits for the
// run's end and is refused as a second run would be. The run's own process changes them freely.
//
// Removing a line and giving a line its contract move the chains of lines: every such write, whichever form,
// command or grid makes it, goes through the chains' owner (CommissionChain), which refuses what must stay
// and mends the chain around it. Contracts found by matching (the import's, the run's, the form's automatic
// assignment) are no clerk's assignment: the import compares its lines itself.
void TdmCalvaneMain::QVSQLEditNotifyListenerExecute(IQVSQLEditNotify& AEvent) {
  // Inserts of new lines pass unchecked. Every other action on commission lines goes through the
  // claim and the chain.
  if (AEvent.Action() == seaInsert || !AEvent.IsTable(QStringLiteral("nwmgc_commissions")))
    return;
  // The calculation claim is checked before the chain's BeforeWrite, so a write during a run is
  // refused before the chain is touched.
  if (AEvent.Phase() == sepBefore) {
    TDatabaseClaim::RefuseWhenHeld(AEvent.Database(), QStringLiteral("calculation"));
    CommissionChain::BeforeWrite(AEvent);
    return;
  }
  // The flag is true while contracts are being matched (FMatchingContracts counts nested
  // matchings) or an import session is current. In those cases the write is not a clerk's
  // assignment. AfterWrite returns the texts to tell the user.
  const QStringList said = CommissionChain::AfterWrite(AEvent, FMatchingContracts > 0 || TQVXMLImportSession::Current() != nullptr);
#ifndef NWM_SERVER_BUILD
  // Messages are shown only on the main thread; elsewhere they are dropped.
  if (IMainInterface* main = MainInterface(); main && main->IsMainThread())
    for (const QString& text : said)
      main->Messages()->ShowMessage(mtInformation, text);
#endif
}

// The default row is the first one whose producttypedbid is empty, zero or negative, because an
// empty value converts to 0. Returns -1 when there is no such row.
int TdmCalvaneMain::FindDefaultDealedVolSettingsRow() {
  for (int i = 0; i < qvrsDealedVolSettings->RecordCount(); ++i)
    if (qvrsDealedVolSettings->Value(i, QStringLiteral("producttypedbid")).toLongLong() <= 0)
      return i;
  return -1;
}

// Rows are ordered by id, so the lowest-id exact match wins. Without an exact match the default
// row is used.
int TdmCalvaneMain::FindDealedVolSettingsRow(qint64 AProductTypeID) {
  for (int i = 0; i < qvrsDealedVolSettings->RecordCount(); ++i)
    if (qvrsDealedVolSettings->Value(i, QStringLiteral("producttypedbid")).toLongLong() == AProductTypeID)
      return i;
  return FindDefaultDealedVolSettingsRow();
}

// Returns dvolfactor × volume × period length, with the volume first multiplied by the contract's
// leverage when inclleverage is set. Example: factor 0.5, volume 1000, no leverage, start and end
// 730.5 days apart, a mode whose table entry is 365.25, and minimum and maximum both 0. The length
// is 2 and the result is 0.5 × 1000 × 2 = 1000.
double TdmCalvaneMain::CalculateDealedVolumeAmount(qint64 ContractDBID, double AVolume, TDateTime ValDate,
                                                   IContractInfos* ContractInfos) {
  IntfPtr<IContracInfoItem> contract = ContractInfos ? ContractInfos->Get_ItemByDBID(ContractDBID) : IntfPtr<IContracInfoItem>();
  // A missing contract list and an unknown contract id both abort the calculation with the
  // contract id in the message.
  if (!contract)
    throw ENWMCalculationAbortError(FormatText(QStringLiteral("IDS_CRIDNF"), {QString::number(ContractDBID)}), cejNone, -1);
  // The settings are opened on first use and read from the open record set afterwards.
  if (!qvrsDealedVolSettings->Active())
    qvrsDealedVolSettings->Refresh();
  const int row = FindDealedVolSettingsRow(contract->Get_ProductTypeDBID());
  // Without any settings row, the volume comes back unchanged: no leverage and no factor are
  // applied.
  if (row < 0)
    return AVolume;
  TQVRecordSet& rs = *qvrsDealedVolSettings;
  const auto number = [&](const char* AField) { return rs.Value(row, QLatin1String(AField)).toDouble(); };
  double volume = AVolume;
  if (rs.Value(row, QStringLiteral("inclleverage")).toBool())
    volume *= contract->Get_Leverage();
  const double minimum = number("minperiodinterval");
  const double maximum = number("maxperiodinterval");
  // Without an interval mode the length stays 1 and is only clamped below. For example, minimum 3
  // gives length 3, so the result is factor × volume × 3.
  double length = 1;
  const qint64 intervalMode = rs.Value(row, QStringLiteral("periodintervalmode")).toLongLong();
  if (intervalMode != pimNoInterval) {
    TDateTime start = 0;
    switch (rs.Value(row, QStringLiteral("periodstartmode")).toLongLong()) {
    case pismContractStart: start = contract->Get_StartDate(); break;
    case pismValDate: start = ValDate; break;
    default: throw ENWMCalculationAbortError(GetText(QStringLiteral("IDS_UKPCLMST")), cejNone, -1);
    }
    TDateTime end = 0;
    switch (rs.Value(row, QStringLiteral("periodendmode")).toLongLong()) {
    // The quit date is taken when it is after MinDateTime; otherwise the stop date is used.
    case piemContractQuitOrEnd: end = contract->Get_QuitDate() > MinDateTime ? contract->Get_QuitDate() : contract->Get_StopDate(); break;
    case piemContractQuit: end = contract->Get_QuitDate(); break;
    case piemContractEnd: end = contract->Get_StopDate(); break;
    default: throw ENWMCalculationAbortError(GetText(QStringLiteral("IDS_UKPCLMEN")), cejNone, -1);
    }
    // Checked after start and end are chosen, so an unknown start or end mode is reported before
    // an unknown interval mode.
    if (intervalMode < pimDay || intervalMode > pimYear)
      throw ENWMCalculationAbortError(GetText(QStringLiteral("IDS_UKPCLM")), cejNone, -1);
    // A missing date is allowed only when a maximum above the minimum exists. The unset date then
    // makes the day count very large, and the cap below brings the length down to the maximum.
    if ((Unset(start) || Unset(end)) && !(maximum > minimum))
      throw ENWMCalculationAbortError(FormatText(QStringLiteral("IDS_DVOLNODATE"), {contract->Get_ContractName()}),
                                      cejContract, contract->Get_DBID());
    // The absolute value makes the result independent of whether end lies before start.
    const double days = std::fabs(end - start);
    static constexpr double DaysPerUnit[] = {1, 1, 7, 30.4375, 365.25};
    // The interval mode is used directly as the table index, so the mode constants must match the
    // table's positions.
    length = days / DaysPerUnit[intervalMode];
  }
  // The maximum caps the length only when it is above the minimum; the minimum applies in every
  // case.
  if (length > maximum && maximum > minimum)
    length = maximum;
  if (length < minimum)
    length = minimum;
  return number("dvolfactor") * volume * length;
}

// Aborts the current operation when the engine is missing or returns no contract information.
// Otherwise the calculator prepares the given record set in place.
void TdmCalvaneMain::AutoPrepareCommissions(TQVCustomRecordSet& ACommissionRecordSet) {
  IntfPtr<INWMCalcExtFunc> engine = NWMCalcClientCommissions.GetPlugin();
  IntfPtr<IContractInfos> infos;
  if (!engine || !engine->Get_ContractInfo(-1, -1, -1, MinDateTime, infos))
    Abort();
  TCommissionCalculator calculator(this);
  calculator.AutoPrepareCommissions(ACommissionRecordSet, infos.get(), true, false);
}

// Loads the given lines and clears the contracts that contradict their numbers. The calculator
// then assigns contracts, and every line still without a contract and not yet booked is returned
// with a warning. Returns an empty list for no ids or when the contract information cannot be had.
QList<TdmCalvaneMain::TUnmatchedCommission> TdmCalvaneMain::MatchImportedCommissions(const QList<qint64>& ACommissionIDs,
                                                                                    const std::optional<QSet<qint64>>& AVisibleContracts,
                                                                                    const QString& AUser,
                                                                                    const QSet<qint64>& AContractNamed) {
  if (ACommissionIDs.isEmpty())
    return {};
  IntfPtr<INWMCalcExtFunc> engine = NWMCalcClientCommissions.GetPlugin();
  IntfPtr<IContractInfos> infos;
  if (!engine || !engine->Get_ContractInfo(-1, -1, -1, MinDateTime, infos))
    return {};
  TQVRecordSet commissions(HostDatabaseRef(), QStringLiteral("nwmgc_commissions"));
  QVariantList ids;
  for (qint64 id : ACommissionIDs)
    ids.append(id);
  commissions.Filters().AddFilter(QStringLiteral("id"), ids, qftIn);
  commissions.AddOrder(QStringLiteral("id"));
  commissions.Open();
  TCommissionCalculator calculator(this);
  // A line that names its contract by id and, by its number, other contracts only is the file's
  // contradiction: it is not taken on either, whoever imports it (the contracts by number are every
  // contract, named to nobody).
  QHash<int, QString> contradicting;
  // Only lines named by contract id, having a contract of at least 1 and not yet booked
  // (calcpassid below 1) are checked against their number.
  if (!AContractNamed.isEmpty()) {
    const TContractNumberIndex numbers(infos.get());
    for (int i = 0; i < commissions.RecordCount(); ++i) {
      const qint64 contract = VarToInt64Def(commissions.Value(i, QStringLiteral("contractid")), 0);
      if (!AContractNamed.contains(commissions.Value(i, QStringLiteral("id")).toLongLong()) || contract < 1 ||
          VarToInt64Def(commissions.Value(i, QStringLiteral("calcpassid")), 0) >= 1)
        continue;
      const QList<qint64> holders = numbers.Holders(commissions.Value(i, QStringLiteral("pnumber")).toString());
      // A number nobody holds, or one held by the named contract among others, is no
      // contradiction. Example: a line naming contract 12 whose number is held only by contracts
      // 40 and 41 is a contradiction.
      if (holders.isEmpty() || holders.contains(contract))
        continue;
      // Messages are keyed by record index, which stays valid because the set is ordered by id and
      // only edited, never re-sorted.
      contradicting.insert(i, FormatText(QStringLiteral("IDS_COMNUMBERNOTID"),
                                         {commissions.Value(i, QStringLiteral("id")).toString(), calculator.GetCommissionText(i, &commissions),
                                          QString::number(contract)}));
      commissions.SetRecNo(i);
      commissions.Edit();
      // With its contract cleared, the line falls into the unmatched list below and carries this
      // message there.
      commissions.SetValue(QStringLiteral("contractid"), QVariant());
      commissions.SetValue(QStringLiteral("recordflags"),
                           VarToInt64Def(commissions.Value(i, QStringLiteral("recordflags")), 0) | TCommissionCalculator::AssignByHandFlag);
      commissions.Post();
    }
  }
  if (AVisibleContracts)
    calculator.FContractVisible = [&](qint64 AID) { return AVisibleContracts->contains(AID); };
  QHash<int, QString> ambiguous;
  calculator.OnAmbiguousContract = [&](int ARecNo, const TContractMatch& AMatch) {
    // Ambiguity texts are keyed by record number, the same key used for contradictions.
    ambiguous.insert(ARecNo, calculator.AmbiguousContractText(ARecNo, AMatch, AUser, &commissions));
  };
  calculator.AutoPrepareCommissions(commissions, infos.get(), false, false);
  QList<TUnmatchedCommission> unmatched;
  for (int i = 0; i < commissions.RecordCount(); ++i) {
    // Lines with a contract or a calculation pass are matched or booked and are not reported.
    if (VarToInt64Def(commissions.Value(i, QStringLiteral("contractid")), 0) >= 1 ||
        VarToInt64Def(commissions.Value(i, QStringLiteral("calcpassid")), 0) >= 1)
      continue;
    const qint64 id = commissions.Value(i, QStringLiteral("id")).toLongLong();
    const QString text = calculator.GetCommissionText(i, &commissions);
    if (AVisibleContracts) {
      // Only a user who may see its contract assigns it: the run, which sees every contract, leaves it
      // alone too.
      commissions.SetRecNo(i);
      commissions.Edit();
      commissions.SetValue(QStringLiteral("recordflags"),
                           VarToInt64Def(commissions.Value(i, QStringLiteral("recordflags")), 0) | TCommissionCalculator::AssignByHandFlag);
      commissions.Post();
    }
    QString warning;
    // A line gets one warning, chosen in this order: contradiction, ambiguity, contract outside
    // the user's scope, no contract at all.
    if (contradicting.contains(i))
      warning = contradicting.value(i);
    else if (ambiguous.contains(i))
      warning = ambiguous.value(i);
    else if (AVisibleContracts)
      warning = FormatText(QStringLiteral("IDS_NOCONTINSCOPE"), {QString::number(id), text, AUser});
    else
      warning = FormatText(QStringLiteral("IDS_NOCONTONCOM"), {QString::number(id), text});
    unmatched.append({id, text, warning});
  }
  return unmatched;
}

bool TCalvaneCommissionTrial::GetInterface(const TGUID& iid, void** obj) {
  // ICommissionTrial is answered first; every other interface is left to the base object.
  return GetInterfaceOf<ICommissionTrial>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
}

bool TCalvaneCommissionTrial::BookingTrial(qint64 ALineID, QList<TCommissionTrialRow>& ARows, QString& AError) {
  // Each trial uses a fresh calculator on the owning module, so no state carries over between
  // trials.
  TCommissionCalculator calculator(&FOwner);
  return calculator.BookingTrial(ALineID, ARows, AError);
}

void TdmCalvaneMain::NWMCalcClientCommissionsCalcItems0Execute(TNWMCalcItem* AItem, qint64 CalcPass,
                                                               TDateTime CalcToDate, bool& AResult) {
  TCommissionCalculator calculator(this);
  // Value date moving defaults to on when the global setting is missing. Only active commissions
  // are calculated.
  calculator.FAutoMoveValutaDate = GetGlobalSettings()->ReadBoolean(QStringLiteral("FinanceCommissions"), QStringLiteral("AutoMoveVD"), true);
  calculator.FCalcActiveCommissionsOnly = true;
  AResult = calculator.Execute(AItem, CalcPass, CalcToDate);
}

void TdmCalvaneMain::NWMCalcClientCommissionsCalcItems0UndoCalculation(qint64 CalcPass) {
  TDatabase& db = HostDatabaseRef();
  // Sets the field to 0 on every row where it equals the pass being undone.
  const auto reset = [&](const char* ATable, const char* AField) {
    TClientSQL sql(db, QLatin1String(ATable), csaUpdate);
    sql.AddField(QLatin1String(AField), 0);
    sql.Filters().AddFilter(QLatin1String(AField), CalcPass);
    sql.Execute();
  };
  // The pass's lines are open again: their chains' state is the owner's.
  CommissionChain::UndoPass(db, CalcPass);
  // Detail rows and account extensions lose their pass id after the chain owner has reopened the
  // pass's lines.
  reset("nwmgc_commission_details", "calcpassid");
  reset("nwmgc_nwm_account_ext", "cancellationcalcpassid");
}
