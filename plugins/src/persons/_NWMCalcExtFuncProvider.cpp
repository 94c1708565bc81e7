/*
 * Exposes the calculation engine to other plugins through the interfaces that GetInterface
 * answers. Nearly every method hands its work to the owning calculations data module (FOwner), to
 * one of its parts (bookings, sums, look-ups, typed amounts, payouts, special provisions), or to
 * the persons main data module when that is loaded. Booking and sum operations run their body
 * through RunGuarded with the owner and an optional calculation info, and return its boolean
 * result. Methods that hand back an interface or an amount also reset that value when the guarded
 * body fails. The event setters wrap the caller's callbacks so they fit the owner's event
 * signatures.
 */
#include "_NWMCalcExtFuncProvider.h"

#include "host/framework/QVPopupMenu.h"
#include "host/rtl/AmountRange.h"
#ifndef NWM_SERVER_BUILD
#include <QAction>
#include <QMenu>
#endif

#include "_NWMAccountSums.h"
#include "_NWMBookingBatch.h"
#include "_NWMBookings.h"
#include "_NWMCalcGuard.h"
#include "_NWMCalcLookups.h"
#include "_NWMPayRecordTypes.h"
#include "_NWMPayouts.h"
#include "_NWMProductTypeAccounts.h"
#include "_NWMSpecialProvisions.h"
#include "_NWMTypedContractAmounts.h"
#include "_dmPluginNWMCalculations.h"
#include "_dmPluginQVNWMMain.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/UserRights.h"
#include "host/rtl/Exceptions.h"
#include "plugins/src/shared/_ContractFormula.h"
#include "host/qvxml/INamedVariantListData.h"

bool TNWMCalcExtFuncProvider::GetInterface(const TGUID& iid, void** obj) {
  // Tries the four engine interfaces on this object first; any other id goes to the base class
  // lookup.
  return GetInterfaceOf<INWMCalcExtFunc, IExtFuncPlugin, INWMCalcRunControl, INWMCalcBookingBatch>(this, iid, obj) ||
         TUncountedInterfacedObject::GetInterface(iid, obj);
}

// Always throws. The message names the interface operation, so the caller sees which one it tried.
void TNWMCalcExtFuncProvider::NotAvailableYet(const char* AOperation) {
  throw Exception(QStringLiteral("INWMCalcExtFunc.%1 is not available yet").arg(QLatin1String(AOperation)));
}

// Throws, naming the operation, instead of dereferencing the global persons main module when it is
// not loaded. The Get_StornoRule*, Do_AddContractProductList, Get_CurrentAGGProductValue and
// UpdateContractPremiumByInvoices* methods go through this.
TdmPluginQVNWMMain& TNWMCalcExtFuncProvider::PersonsMain(const char* AOperation) {
  if (!dmPluginQVNWMMain)
    throw Exception(QStringLiteral("INWMCalcExtFunc.%1: the persons main data module is not loaded").arg(QLatin1String(AOperation)));
  return *dmPluginQVNWMMain;
}

void TNWMCalcExtFuncProvider::RegisterCalcClient(INWMCalcClient* AClient) {
  // The owner's module registry keeps the client; UnregisterCalcClient is the matching removal.
  FOwner->CalcModules().RegisterCalcClient(AClient);
}

void TNWMCalcExtFuncProvider::UnregisterCalcClient(INWMCalcClient* AClient) {
  FOwner->CalcModules().UnregisterCalcClient(AClient);
}

void TNWMCalcExtFuncProvider::Do_WriteLog(const QString& AMsg, TLogType LogType, TLogLevel LogLevel,
                                          TQVCalcErrorJumpType ACalcErrorJumpType, qint64 AJumpDBID) {
  // The first abort check stops a cancelled run before the line is written. The second one catches
  // a cancel that was requested while the log handler ran.
  FOwner->CheckAbort();
  FOwner->WriteLog(AMsg, LogType, LogLevel, nullptr, ACalcErrorJumpType, AJumpDBID);
  FOwner->CheckAbort();
}

TDateTime TNWMCalcExtFuncProvider::Get_LatestExecuteCalcPass() {
  return FOwner->GetLatestExecuteCalcPass();
}

// The subscriber processes pending events here, so a cancel is seen on the way back.
void TNWMCalcExtFuncProvider::Do_Progress(const QString& ACaption, int ACurrent, int AMax) {
  FOwner->CheckAbort();
  FOwner->DoProgress(ACaption, ACurrent, AMax);
  FOwner->CheckAbort();
}

qint64 TNWMCalcExtFuncProvider::Get_SellingPartnerAssignmentID() {
  // -1 when the persons main module is not loaded, as in Get_DealerAssignmentID and
  // Get_CompanyDBID below.
  return dmPluginQVNWMMain ? dmPluginQVNWMMain->SellingPartnerAssignmentDBID() : -1;
}

IntfPtr<IPersonStructure> TNWMCalcExtFuncProvider::Get_NewPersonStructure(qint64 ASalesPersonTypeID) {
  return FOwner->NewPersonStructure(ASalesPersonTypeID);
}

qint64 TNWMCalcExtFuncProvider::Get_DealerAssignmentID() {
  return dmPluginQVNWMMain ? dmPluginQVNWMMain->HandlerAssignmentDBID() : -1;
}

qint64 TNWMCalcExtFuncProvider::Get_CurrentCalcPassID() {
  return FOwner->CurrentCalcPass();
}

qint64 TNWMCalcExtFuncProvider::Get_CompanyDBID() {
  return dmPluginQVNWMMain ? dmPluginQVNWMMain->CompanyDBID() : -1;
}

TNWMPluginModeSet TNWMCalcExtFuncProvider::GetPluginModes() {
  return FOwner->RunMode();
}

QString TNWMCalcExtFuncProvider::Get_DefaultBookingText() {
  // Empty when the persons main module is not loaded.
  return dmPluginQVNWMMain ? dmPluginQVNWMMain->DefaultBookingText() : QString();
}

QStringList TNWMCalcExtFuncProvider::Get_CalcModuleList(TModuleTypeSet AModules) {
  // Builds one "id=title" line per registered module of the requested types. For example, a module
  // with id X7 and title Bonus gives "X7=Bonus".
  QStringList lines;
  for (TCalcModule* module : FOwner->CalcModules().OfType(AModules))
    lines.append(module->ModuleID() + u'=' + module->Title());
  return lines;
}

TDateTime TNWMCalcExtFuncProvider::Get_PreviousCalcToDate() {
  return FOwner->PreviousCalcToDate();
}

TDateTime TNWMCalcExtFuncProvider::Get_CurrentCalcToDate() {
  return FOwner->CurrentCalcToDate();
}

QString TNWMCalcExtFuncProvider::Get_ContratFieldForUnitType(TContractUnitType AContractUnitType) {
  // Maps each unit type to the contract column that holds it. A value outside these six cases
  // leaves the switch and reaches the throw below, which reports the type's integer value.
  switch (AContractUnitType) {
  case cutUnits:
    return QStringLiteral("unitamount");
  case cutScore:
    return QStringLiteral("contractscore");
  case cutKVGScore:
    return QStringLiteral("kvgcontractscore");
  case cutUnitsSell:
    return QStringLiteral("unitamountsell");
  case cutUnitsReccuring:
    return QStringLiteral("unitamountrecurring");
  case cutUnitsStock:
    return QStringLiteral("unitamountstock");
  }
  throw Exception(QStringLiteral("Unknown contract unit type %1").arg(int(AContractUnitType)));
}

QList<IntfPtr<INWMCalc>> TNWMCalcExtFuncProvider::Get_CalcModules(TModuleTypeSet ATypes) {
  // Returns the calculation interface (FCalc) of each module whose type is in the set, in the
  // order the registry's OfType yields them.
  QList<IntfPtr<INWMCalc>> result;
  for (TCalcModule* module : FOwner->CalcModules().OfType(ATypes))
    result.append(module->FCalc);
  return result;
}

std::unique_ptr<TDatabaseClaim> TNWMCalcExtFuncProvider::ClaimCalculation(const QString& AWork) {
  return FOwner->ClaimCalculation(AWork);
}

bool TNWMCalcExtFuncProvider::CalculationClaimedElsewhere(TClaimHolder* AHolder) {
  return FOwner->CalculationClaimedElsewhere(AHolder);
}

bool TNWMCalcExtFuncProvider::ReleaseCalculationClaim(TClaimHolder* AReleased) {
  return FOwner->ReleaseCalculationClaim(AReleased);
}

bool TNWMCalcExtFuncProvider::ExecuteCalcModules(const QStringList& AModuleIDs, TDateTime ACalcToDate) {
  QList<TCalcModule*> modules;
  // Every id is resolved before anything runs. The first unknown id throws, and no module has been
  // executed by then.
  for (const QString& id : AModuleIDs) {
    TCalcModule* module = FOwner->CalcModules().ByModuleID(id);
    if (!module)
      throw Exception(QStringLiteral("No calculation module with the id \"%1\" is registered").arg(id));
    modules.append(module);
  }
  // The modules run in the order their ids were given.
  return FOwner->ExecuteCalcModules(modules, ACalcToDate);
}

bool TNWMCalcExtFuncProvider::DeleteCalculation(qint64 ACalcPassDBID) {
  return FOwner->DeleteCalculation(ACalcPassDBID, true);
}

bool TNWMCalcExtFuncProvider::CanDeleteCalculation(qint64 ACalcPassDBID) {
  return FOwner->CanDeleteCalculation(ACalcPassDBID);
}

QString TNWMCalcExtFuncProvider::RunDeletionRefusal(const QList<qint64>& ACalcPassDBIDs) {
  return FOwner->RunDeletionRefusal(ACalcPassDBIDs);
}

QString TNWMCalcExtFuncProvider::ExportedPayoutsQuestion(const QList<qint64>& ACalcPassDBIDs) {
  return FOwner->ExportedPayoutsQuestion(ACalcPassDBIDs);
}

QString TNWMCalcExtFuncProvider::DeliveredStatementsText(const QList<qint64>& ACalcPassDBIDs, bool AQuestion) {
  return FOwner->DeliveredStatementsText(ACalcPassDBIDs, AQuestion);
}

TDateTime TNWMCalcExtFuncProvider::GetLatestExecuteCalcPass() {
  return FOwner->GetLatestExecuteCalcPass();
}

QString TNWMCalcExtFuncProvider::ReadRefusal() {
  // Looks up the right bound to the calculations form and checks it for this plugin's module GUID.
  const int right = TdmPluginQVNWMMain::FormRight(QStringLiteral("TfrmPluginNWMCalculations"));
  const TGUID module = FOwner->Plugin()->ModuleGUID();
  // Empty when the user holds the right; otherwise the text describing the missing right.
  return TUserRights::Held(module, right) ? QString() : TUserRights::MissingText(module, right);
}

void TNWMCalcExtFuncProvider::ExecuteCalcLogJump(TQVCalcErrorJumpType AJumpType, qint64 AJumpDBID) {
  FOwner->ExecuteCalcLogJump(AJumpType, AJumpDBID);
}

QString TNWMCalcExtFuncProvider::GetText(const QString& AKey) {
  return FOwner->GetText(AKey);
}

void TNWMCalcExtFuncProvider::SetOnWriteLog(TWriteLogEvent AEvent) {
  // A null callback clears the owner's event, so the owner has nothing left to call.
  if (!AEvent) {
    FOwner->OnWriteLog = nullptr;
    return;
  }
  // The wrapper copies the callback by value and drops the owner pointer. Any log level the owner
  // might track is not part of this event, so only the message, type and jump target reach the
  // caller.
  FOwner->OnWriteLog = [AEvent](TdmPluginNWMCalculations*, const QString& AMsg, TLogType ALogType,
                                TQVCalcErrorJumpType AJumpType, qint64 AJumpDBID) {
    AEvent(AMsg, ALogType, AJumpType, AJumpDBID);
  };
}

void TNWMCalcExtFuncProvider::SetOnCalcBegin(TCalcBeginEvent AEvent) {
  if (!AEvent) {
    FOwner->OnCalcBegin = nullptr;
    return;
  }
  FOwner->OnCalcBegin = [AEvent](TdmPluginNWMCalculations*, TCalcModule* AModule, const QString& AModuleStr) {
    // A begin event without a module reaches the caller as an empty module id.
    AEvent(AModule ? AModule->ModuleID() : QString(), AModuleStr);
  };
}

void TNWMCalcExtFuncProvider::SetOnProgress(TProgressEvent AEvent) {
  // Stored as it is: no adapter is needed here, unlike the other event setters.
  FOwner->OnProgress = std::move(AEvent);
}

void TNWMCalcExtFuncProvider::Cancel() {
  // Requests a stop. Do_WriteLog and Do_Progress check for it through CheckAbort before and after
  // their work.
  FOwner->Cancel();
}

void TNWMCalcExtFuncProvider::SetOnCalcEnd(TCalcEndEvent AEvent) {
  if (!AEvent) {
    FOwner->OnCalcEnd = nullptr;
    return;
  }
  FOwner->OnCalcEnd = [AEvent](TdmPluginNWMCalculations*, bool ASuccess, bool ACloseOnSuccess) {
    AEvent(ASuccess, ACloseOnSuccess);
  };
}

// Bookings, sums and look-ups; the operations of parts of the engine still to come say they are not
// available yet (the guarded ones through the calculation log).
bool TNWMCalcExtFuncProvider::Do_AddProductAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductDBID, qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate, const QString& Descr, double Amount, double AmountIncome, double DealedVolume, INamedVariantListData* AInfo, double CancellationHeightPercent, qint64 PaymentReasonID) {
  // The range check runs inside the guarded body, before anything is booked. An out-of-range value
  // therefore ends the call through the guard with nothing written.
  return RunGuarded(*FOwner, nullptr, [&] {
    // Held to the range the imports enforce: a typo in a rate must not book billions.
    for (double value : {Amount, AmountIncome, DealedVolume})
      CheckAmountRange(value, QString::number(value, 'g', 17));
    // Receives the pass of a nested level when the booking was forwarded, else stays -1. The
    // caller is not given this value.
    qint64 calcPass = -1;
    // A record id of -1 inserts a new row. True executes the calculation module, and false keeps
    // group handling.
    FOwner->Bookings().AddProductAccountRecord(ContractInfos, ExecuteDBID, ProductDBID, PayRecordTypeDBID, HandlerDBID, ValDate, Descr, Amount, AmountIncome, calcPass, -1, true, false, DealedVolume, AInfo, CancellationHeightPercent, PaymentReasonID);
    return true;
  });
}

bool TNWMCalcExtFuncProvider::Do_AddProductBruttoRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 ProductAccountRecordDBID, qint64 ProductDBID, qint64 PayRecordTypeDBID, qint64 HandlerDBID, TDateTime ValDate, const QString& Descr, double Amount, double AmountIncome, qint64& ABruttoRecDBID, bool DebAccount, bool DebAccountOnly, double DealedVolume, const QString& AForwardCalcModuleID, const QString& AForwardNegCalcModuleID, TAccountBackBookMode ABackBookMode, bool AForwardOnly, INamedVariantListData* AInfo, double CancellationHeightPercent, qint64 PaymentReasonID, TMasterAmountType AMasterAmountType) {
  return RunGuarded(*FOwner, nullptr, [&] {
    FOwner->Bookings().AddProductBruttoRecord(ContractInfos, ExecuteDBID, ProductAccountRecordDBID, ProductDBID, PayRecordTypeDBID, HandlerDBID, ValDate, Descr, Amount, AmountIncome, ABruttoRecDBID, DebAccount, DebAccountOnly, DealedVolume, AForwardCalcModuleID, AForwardNegCalcModuleID, ABackBookMode, AForwardOnly, AInfo, CancellationHeightPercent, PaymentReasonID, AMasterAmountType);
    return true;
  });
}

bool TNWMCalcExtFuncProvider::Do_AddProductTypeAccountRecord(IContractInfos* ContractInfos, qint64 ProductTypeDBID, TDateTime ValDate, double TotalAmount, double TotalShares, qint64 CurrencyDBID, qint64 ExRateDBID) {
  return RunGuarded(*FOwner, nullptr, [&] {
    FOwner->ProductTypeAccounts().AddProductTypeAccountRecord(ContractInfos, ProductTypeDBID, ValDate, TotalAmount, TotalShares, CurrencyDBID, ExRateDBID);
    return true;
  });
}

bool TNWMCalcExtFuncProvider::Do_CalculateSum(qint64 ProductTypeDBID, qint64 CurrencyDBID, qint64 ExRateDBID, TDateTime ContractStartDate, TDateTime FromValDate, TDateTime ToValDate, TWinPartMode WinPartMode, qint64 SellerDBID, IntfPtr<IContractInfos>& ContractInfos, bool OnlyActiveBookings, INWMCalcInfo* ANWMCalcInfo) {
  // Cleared first, so a caller never keeps a list from an earlier call when this one fails.
  ContractInfos.reset();
  const bool done = RunGuarded(*FOwner, ANWMCalcInfo, [&] {
    // Any negative id is rejected, not only -1.
    if (ProductTypeDBID < 0)
      throw Exception(QStringLiteral("ProductTypeDBID can not be -1!"));
    // The list is bound to the contract start date and the end of the value range. CalculateSum
    // then fills it.
    IntfPtr<TContractInfos> list(NewInterfaced<TContractInfos>(FOwner->ContractInfoServices(), CurrencyDBID, ExRateDBID, ContractStartDate, ToValDate));
    // Handed to the caller before the sum runs. The reset below takes it back if the sum then
    // fails, so the caller never keeps a half-filled list.
    ContractInfos = list;
    FOwner->Sums().CalculateSum(WinPartMode, *list, ProductTypeDBID, CurrencyDBID, ExRateDBID, ContractStartDate, FromValDate, ToValDate, SellerDBID, OnlyActiveBookings, ANWMCalcInfo);
    return true;
  });
  if (!done)
    ContractInfos.reset();
  return done;
}

bool TNWMCalcExtFuncProvider::Do_CalculateProductSum(qint64 ProductDBID, qint64 ExRateDBID, TDateTime ContractStartDate, TDateTime FromValDate, TDateTime ToValDate, TWinPartMode WinPartMode, qint64& CurrencyDBID, double& ExRate, double& Amount, double& WinPercent, double& MaxFull, bool OnlyActiveBookings, INWMCalcInfo* ANWMCalcInfo, bool ARaiseExceptions, const TSortedIntegerList* APayRecTypeDBID) {
  // Shared by both paths below, so the guarded and the unguarded call compute the same result.
  const auto sum = [&] {
    Amount = FOwner->Sums().CalculateProductSum(ProductDBID, ExRateDBID, ContractStartDate, FromValDate, ToValDate, WinPartMode, CurrencyDBID, ExRate, WinPercent, MaxFull, OnlyActiveBookings, ANWMCalcInfo, APayRecTypeDBID);
    return true;
  };
  // With ARaiseExceptions the sum runs unguarded after one abort check, so any failure reaches the
  // caller as an exception.
  if (ARaiseExceptions) {
    FOwner->CheckAbort();
    return sum();
  }
  // Only Amount is zeroed on failure. CurrencyDBID, ExRate, WinPercent and MaxFull keep whatever
  // the sum had written before it failed.
  const bool done = RunGuarded(*FOwner, ANWMCalcInfo, sum);
  if (!done)
    Amount = 0;
  return done;
}

bool TNWMCalcExtFuncProvider::Get_ContractInfo(qint64 ProductTypeDBID, qint64 CurrencyDBID, qint64 ExRateDBID, TDateTime ContractDate, IntfPtr<IContractInfos>& ContractInfos, INWMCalcInfo* ANWMCalcInfo) {
  ContractInfos.reset();
  const bool done = RunGuarded(*FOwner, ANWMCalcInfo, [&] {
    // Both dates are MinDateTime here. The contract date only reaches the load call below.
    IntfPtr<TContractInfos> list(NewInterfaced<TContractInfos>(FOwner->ContractInfoServices(), CurrencyDBID, ExRateDBID, MinDateTime, MinDateTime));
    ContractInfos = list;
    FOwner->Sums().LoadContractInfos(*list, ProductTypeDBID, ContractDate);
    return true;
  });
  if (!done)
    ContractInfos.reset();
  return done;
}

QString TNWMCalcExtFuncProvider::Get_PayRecordTypeCaption(qint64 PayRecordTypeDBID) {
  return FOwner->PayRecordTypes().GetPayRecordTypeDescr(PayRecordTypeDBID);
}

bool TNWMCalcExtFuncProvider::Get_ContractMaxFull(qint64 ProductDBID, TDateTime ToValDate, TDateTime& AtValDate, TWinPartMode WinPartMode, bool GiveFirst, double& MaxFull) {
  const bool done = RunGuarded(*FOwner, nullptr, [&] {
    // SkipFirst is false. AtValDate receives the value date that GetMaxFull reports for the
    // max-full it found.
    MaxFull = FOwner->Bookings().GetMaxFull(ProductDBID, ToValDate, AtValDate, WinPartMode, false, GiveFirst);
    return true;
  });
  if (!done)
    MaxFull = 0;
  return done;
}

TBreakDownMode TNWMCalcExtFuncProvider::Get_BreakDownMode(qint64 ProductTypeDBID) {
  return FOwner->Lookups().GetBreakDownMode(ProductTypeDBID);
}

qint64 TNWMCalcExtFuncProvider::Get_ResponsibleForCustomer(qint64 CustomerDBID) {
  return FOwner->Lookups().GetResponsibleForCustomer(CustomerDBID);
}

qint64 TNWMCalcExtFuncProvider::Get_PayRecTypeIDByCaption(const QString& ACaption) {
  return FOwner->PayRecordTypes().GetPayRecordTypeIDByDescr(ACaption);
}

qint64 TNWMCalcExtFuncProvider::Get_ProductTypeIDByCaption(const QString& ACaption) {
  return FOwner->Lookups().GetProductTypeIDByCaption(ACaption);
}

TSortedIntegerList TNWMCalcExtFuncProvider::Get_AccountTypeIDListByFunction(TAccountFunction AFunction) {
  return FOwner->Lookups().GetAccountTypeIDListByFunction(AFunction);
}

bool TNWMCalcExtFuncProvider::Do_AddPayOutRecord(qint64 AddressID, TDateTime ValDate, double APayOutAmount, double ADebAmount, qint64 ACurrencyID, qint64 ADebAccountTypeID, qint64 ADebAccountPayRecordType, qint64 APayRecordType, const QString& ADescr, qint64 APayOutRecordTypeID) {
  return RunGuarded(*FOwner, nullptr, [&] {
    FOwner->Payouts().AddPayOutRecord(AddressID, ValDate, APayOutAmount, ADebAmount, ACurrencyID, ADebAccountTypeID, ADebAccountPayRecordType, APayRecordType, ADescr, APayOutRecordTypeID);
    return true;
  });
}

void TNWMCalcExtFuncProvider::Do_RunBookingBatches(int ACount, const std::function<void(int ABatch)>& ABody) {
  // Unguarded: anything the batches throw reaches the caller directly.
  TNWMBookingBatch::Run(FOwner->DatabaseRef(), ACount, ABody);
}

// No storno booking rule, no splitter type and no booking record of the caller's.
bool TNWMCalcExtFuncProvider::Do_AddAccountRecord(IContractInfos* ContractInfos, qint64 ExecuteDBID, qint64 AddressID, double Amount, TDateTime ValDate, const QString& Descr, qint64 PayRecordType, qint64 ProductDBID, qint64 ProductBruttoRecordDBID, TStructBookingMode AStructBookingMode, double DealedVolume, qint64 AccountTypeID, bool AIsPayOut, double AProvisionsFactor, double AProvisionsPercent, bool AIsOverRun, INamedVariantListData* AInfo, bool ABookVol, bool ABookEVVol, bool ABookUVVol) {
  // Unlike Do_AddProductAccountRecord, the amounts here are not range-checked before booking.
  return RunGuarded(*FOwner, nullptr, [&] {
    FOwner->AddAccountRecord(ContractInfos, ExecuteDBID, AddressID, Amount, ValDate, Descr, PayRecordType, ProductDBID, ProductBruttoRecordDBID, AStructBookingMode, DealedVolume, AccountTypeID, AIsPayOut, AProvisionsFactor, AProvisionsPercent, AIsOverRun, AInfo, 0, 0, ABookVol, ABookEVVol, ABookUVVol, nullptr);
    return true;
  });
}

QVariant TNWMCalcExtFuncProvider::Get_AccountTypeInfo(qint64 AccountTypeID, const QString& AInfoName) {
  return FOwner->Lookups().GetAccountTypeInfo(AccountTypeID, AInfoName);
}

// Opens the contract's editor non-modally: true once it is shown.
bool TNWMCalcExtFuncProvider::Do_EditContract(qint64 AContractDBID, int APositionX, int APositionY, qint64 AProcuctTypeDBID) {
  // Copied because the editor call takes the id by reference. The value it writes back is not used
  // for an edit.
  qint64 id = AContractDBID;
  return FOwner->DoAddEditContract(rsaEdit, id, APositionX, APositionY, AProcuctTypeDBID, -1, {}, rsmNonModal);
}

// Adds a contract in a modal editor: its id once saved, -1 when none was added.
qint64 TNWMCalcExtFuncProvider::Do_AddContract(qint64 ACustomerID, qint64 AProcuctTypeDBID, int APositionX, int APositionY,
                                               INamedVariantListData* ADefaultValues) {
  // Builds a name-to-value map from the list. When a name appears twice, QVariantMap keeps the
  // later value.
  QVariantMap defaults;
  if (ADefaultValues)
    for (int i = 0; i < ADefaultValues->GetCount(); ++i)
      defaults.insert(ADefaultValues->GetName(i), ADefaultValues->GetValue(i));
  qint64 id = -1;
  // A refused or cancelled editor gives -1.
  if (!FOwner->DoAddEditContract(rsaAdd, id, APositionX, APositionY, AProcuctTypeDBID, ACustomerID, defaults, rsmModal))
    return -1;
  // An id of 0 or below after a save is also reported as -1.
  return id > 0 ? id : -1;
}

// The module's product pop-up as Qt menus: an action per product type, its id as the action's data; the
// click event gets the action clicked. Menus exist in the desktop client only.
void TNWMCalcExtFuncProvider::FillProductsPopUp(QMenu* APopUpMenu, const std::function<void(QAction*)>& AClickEvent) {
#ifdef NWM_SERVER_BUILD
  Q_UNUSED(APopUpMenu);
  Q_UNUSED(AClickEvent);
  throw Exception(QStringLiteral("FillProductsPopUp needs the desktop client's menus"));
#else
  // A null menu gets nothing, and nothing is thrown.
  if (!APopUpMenu)
    return;
  // The owner fills its own menu model first, and the loop below mirrors that model into Qt menus.
  TQVPopupMenu products;
  FOwner->FillProductsPopUp(products, {});
  // Held in a std::function so the lambda can call itself for nested items. An item with children
  // becomes a submenu and is walked in turn; any other item becomes an action.
  const std::function<void(QMenu*, const TQVMenuItem&)> add = [&](QMenu* AMenu, const TQVMenuItem& AParent) {
    for (int i = 0; i < AParent.Count(); ++i) {
      const TQVMenuItem& item = *AParent.Item(i);
      if (item.Count() > 0) {
        add(AMenu->addMenu(item.Caption), item);
        continue;
      }
      QAction* action = AMenu->addAction(item.Caption);
      // The item's tag, the product type's id, travels with the action as its data.
      action->setData(QVariant::fromValue(item.Tag));
      // The action is the connection's context, so the connection ends when the action is
      // destroyed. The lambda keeps its own copy of the click event, which outlives the reference
      // the caller passed in.
      QObject::connect(action, &QAction::triggered, action, [AClickEvent, action] {
        if (AClickEvent)
          AClickEvent(action);
      });
    }
  };
  add(APopUpMenu, products.Root);
#endif
}

bool TNWMCalcExtFuncProvider::Do_CalculateSellingPartnerAccountSum(qint64 CurrencyDBID, qint64 ExRateDBID, TDateTime FromValDate, TDateTime ToValDate, TWinPartMode WinPartMode, qint64 SellingPartnerDBID, double& DealedVolTotal, double& DealedVolEV, double& DealedVolUV, double& Amount, double& Shares, double& BookingCount, int& ContractCount, qint64 AccountTypeID, INWMCalcInfo* ANWMCalcInfo, bool AExcludePayOuts, qint64 PayRecordTypeDBID, TStructBookingMode AStructBookingMode, bool ABeforeToDate) {
  return RunGuarded(*FOwner, ANWMCalcInfo, [&] {
    // The guard returns the sum's own boolean result rather than a fixed true. The engine call
    // takes the parameters in a different order, and its last argument is fixed to true.
    return FOwner->Sums().CalculateSellingPartnerAccountSum(WinPartMode, DealedVolTotal, CurrencyDBID, ExRateDBID, FromValDate, ToValDate, SellingPartnerDBID, DealedVolEV, DealedVolUV, Amount, Shares, BookingCount, ContractCount, AccountTypeID, ANWMCalcInfo, AExcludePayOuts, PayRecordTypeDBID, AStructBookingMode, ABeforeToDate, true);
  });
}

bool TNWMCalcExtFuncProvider::Get_ContractTypedOptionValues(qint64 AOptionDBID, double& AmountChild, double& AmountAdult) {
  return FOwner->TypedAmounts().GetContractTypedOptionValues(AOptionDBID, AmountChild, AmountAdult);
}

double TNWMCalcExtFuncProvider::Do_CalcAmountByTypedOptionValues(IQVDataRecordEx* AContractData, int RecNo) {
  return FOwner->TypedAmounts().CalcAmountByTypedOptionValues(AContractData, RecNo);
}

double TNWMCalcExtFuncProvider::Do_CalcAmountByTypedContractProducts(IQVDataRecordEx* AContractData, int RecNo) {
  return FOwner->TypedAmounts().CalcAmountByTypedContractProducts(AContractData, RecNo);
}

bool TNWMCalcExtFuncProvider::Do_CalcContractProvision(IQVDataRecordEx* AContractData, int RecNo, double& AProvisionAmount,
                                                       qint64& APayRecordTypeDBID, double& ADealedVolume) {
  return FOwner->TypedAmounts().CalcContractProvision(AContractData, RecNo, AProvisionAmount, APayRecordTypeDBID, ADealedVolume);
}

QString TNWMCalcExtFuncProvider::Get_CalcModuleByPayRecordType(qint64 APayRecordType, TModuleType AModuleType, bool AForNegAmount) {
  bool indirect = false;
  // Whether the module was found indirectly is not passed on. The result is an empty string when
  // no module matches.
  TCalcModule* module = FOwner->Bookings().GetProductCalcModule(AModuleType, indirect, APayRecordType, AForNegAmount);
  return module ? module->ModuleID() : QString();
}

IntfPtr<IRecordFormulas> TNWMCalcExtFuncProvider::Get_ContractFormulas() {
  // Wraps the owner's contract formula object in an interface pointer for the caller.
  return IntfPtr<IRecordFormulas>(FOwner->ContractFormula());
}

void TNWMCalcExtFuncProvider::Do_BookBackContractBookings(IContractInfos* AContractInfos, qint64 AExecuteDBID, qint64 AContractID, qint64 APayRecordTypeDBID, TDateTime ValDate, double& AAmount, double& AAmountIncome, qint64& ABruttoRecDBID, const QString& Descr, TAccountBackBookMode ABackBookMode, const QString& AForwardCalcModuleID, const QString& AForwardNegCalcModuleID, INamedVariantListData* AInfo, double CancellationHeightPercent, qint64 PaymentReasonID) {
  // Unguarded, unlike the other booking calls: any failure reaches the caller as an exception, and
  // the in-out amounts and gross record id are left as the engine left them.
  FOwner->Bookings().BookBackContractBookings(AContractInfos, AExecuteDBID, AContractID, APayRecordTypeDBID, ValDate, AAmount, AAmountIncome, ABruttoRecDBID, Descr, ABackBookMode, AForwardCalcModuleID, AForwardNegCalcModuleID, AInfo, CancellationHeightPercent, PaymentReasonID);
}

bool TNWMCalcExtFuncProvider::Get_StornoRuleSettings(qint64 ARuleID, TDateTime AOrigBookingDate, TDateTime AValutDate,
                                                     double& APrecent, IQVDataRecordEx* AContractData, int AContractRecNo) {
  // The owner's contract formula is passed along so the rule can be evaluated against the given
  // contract record.
  return PersonsMain("Get_StornoRuleSettings")
      .GetStornoRuleSettings(ARuleID, AOrigBookingDate, AValutDate, APrecent, AContractData, AContractRecNo, FOwner->ContractFormula());
}

qint64 TNWMCalcExtFuncProvider::Get_StornoRuleIDByName(const QString& AName) {
  return PersonsMain("Get_StornoRuleIDByName").GetStornoRuleIDByName(AName);
}

qint64 TNWMCalcExtFuncProvider::Get_ContractTypedProductDBIDByName(const QString& AProductName) {
  return FOwner->Lookups().GetContractTypedProductDBIDByName(AProductName);
}

bool TNWMCalcExtFuncProvider::Do_CalcContractUnits(IQVDataRecordEx* AContractData, int RecNo, double& AConctractUnits,
                                                   TContractUnitType AUnitType) {
  return FOwner->TypedAmounts().CalcContractUnits(AContractData, RecNo, AConctractUnits, AUnitType);
}

TCancellationType TNWMCalcExtFuncProvider::Get_CancellationTypeByPamentReasonID(qint64 APaymentReasonID) {
  return FOwner->Lookups().GetCancellationTypeByPaymentReasonID(APaymentReasonID);
}

qint64 TNWMCalcExtFuncProvider::Get_PersonCalcModeGroupDBID(qint64 AddressID) {
  return FOwner->Lookups().GetPersonCalcModeGroupID(AddressID);
}

// The interface takes the parameter type first, the person second; the engine's operation the other way round.
double TNWMCalcExtFuncProvider::Get_CalculationParameterValueForPerson(qint64 ACalcParamTypeID, qint64 AAdressID) {
  return FOwner->TypedAmounts().GetPersonCalcParamValue(AAdressID, ACalcParamTypeID);
}

qint64 TNWMCalcExtFuncProvider::Get_PaymentReasonIDByName(const QString& AName) {
  return FOwner->Lookups().GetPaymentReasonIDByName(AName);
}

QString TNWMCalcExtFuncProvider::Get_ProductTypeName(qint64 AProductTypeID) {
  return FOwner->Lookups().GetProductTypeName(AProductTypeID);
}

QString TNWMCalcExtFuncProvider::Get_ProductTypeRecUID(qint64 AProductTypeID) {
  return FOwner->Lookups().GetProductTypeRecUID(AProductTypeID);
}

qint64 TNWMCalcExtFuncProvider::Get_ProductTypeGroupID(qint64 AProductTypeID) {
  return FOwner->Lookups().GetProductTypeGroupID(AProductTypeID);
}

void TNWMCalcExtFuncProvider::Do_AddContractProductList(qint64 AContractID, INamedVariantListRecords* List, qint64 AProductTypeID,
                                                        qint64 AContractSocietyID, bool AReplaceExisting, const QString& AMappingField) {
  // AReplaceExisting and AMappingField go to the persons main module unchanged.
  PersonsMain("Do_AddContractProductList")
      .AddContractProductList(AContractID, List, AProductTypeID, AContractSocietyID, AReplaceExisting, AMappingField);
}

void TNWMCalcExtFuncProvider::Do_UpdateContractByStateField(IQVDataRecordEx* AContractRecord, int RecNo, qint64 AContractStateID) {
  // Applies the owner's rules for the given contract state to the record at RecNo.
  FOwner->ApplyContractStateRules(AContractRecord, RecNo, AContractStateID);
}

// The participants' parts are single records: the storno rule and splitter type given do not apply.
bool TNWMCalcExtFuncProvider::Do_AddSpecialProvision(INWMCalcRecord* ANWMCalcRecord, qint64 AddressID, double Amount, const QString& Descr, qint64 PayRecordType, TStructBookingMode AStructBookingMode, double& AAmountUsed, qint64 AccountTypeID, double AProvisionsFactor, double AProvisionsPercent, qint64, qint64, INamedVariantListData* AAccountRecAdvInfo) {
  // The two unnamed qint64 parameters are ignored. The calculation record passed in also serves as
  // the guard's calculation info.
  return RunGuarded(*FOwner, ANWMCalcRecord, [&] {
    FOwner->SpecialProvisions().AddSpecialProvision(ANWMCalcRecord, AddressID, Amount, Descr, PayRecordType, AStructBookingMode, AAmountUsed, AccountTypeID, AProvisionsFactor, AProvisionsPercent, AAccountRecAdvInfo);
    return true;
  });
}

QVariant TNWMCalcExtFuncProvider::Get_ContractTypedProductValue(qint64 ATypedProductID, const QString& AFieldName) {
  return FOwner->Lookups().GetContractTypedProductValue(ATypedProductID, AFieldName);
}

QVariant TNWMCalcExtFuncProvider::Get_ContractTypedProductStateValue(qint64 ATypedProductID, const QString& AFieldName) {
  return FOwner->Lookups().GetContractTypedProductStateValue(ATypedProductID, AFieldName);
}

qint64 TNWMCalcExtFuncProvider::Get_ContractStateIDByName(const QString& AName) {
  return FOwner->Lookups().GetContractStateIDByName(AName);
}

TDateTime TNWMCalcExtFuncProvider::Get_NextDateByPaymentModeID(TDateTime ADate, qint64 APaymentModeID) {
  return FOwner->Lookups().GetNextDateByPaymentModeID(ADate, APaymentModeID);
}

QString TNWMCalcExtFuncProvider::Get_CurrentAGGProductValue(IQVDataRecord* AConstractProduct, TDateTime APerDate,
                                                            qint64 AContractDBID) {
  return PersonsMain("Get_CurrentAGGProductValue").GetCurrentAGGProductValue(AConstractProduct, APerDate, AContractDBID);
}

bool TNWMCalcExtFuncProvider::Do_CalcPremiumByTypedContractProducts(qint64 AContractID, INamedVariantListData* ADestList) {
  return FOwner->TypedAmounts().CalcPremiumByTypedContractProducts(AContractID, ADestList);
}

bool TNWMCalcExtFuncProvider::Do_UpdatePremiumByTypedContractProducts(qint64 AContractID, TDateTime ADestPeriodDate) {
  return FOwner->TypedAmounts().UpdatePremiumByTypedContractProducts(AContractID, ADestPeriodDate);
}

double TNWMCalcExtFuncProvider::Get_PremiumOfContract(qint64 ContractID, IQVDataRecordEx* AContractRecordSet, int AContractRecNo,
                                                     TDateTime PDate, bool ACheckContractDateRange, bool AEndLastPeriodAtExactQuitDate,
                                                     int AAmountNo, bool AQueryAsYP) {
  // Always asks for the apvNetto premium value.
  return dmPluginQVNWMMain->GetPremiumOfContract(ContractID, PDate, ACheckContractDateRange, AEndLastPeriodAtExactQuitDate, AAmountNo,
                                                 AQueryAsYP, apvNetto, AContractRecordSet, AContractRecNo);
}

// Opens the premium invoice's editor non-modally: true once it is shown.
bool TNWMCalcExtFuncProvider::EditContractInvoice(qint64 AContractInvoiceDBID, int APositionX, int APositionY) {
  // Same pattern as Do_EditContract: a local copy of the id, and -1 with no default values for the
  // editor call.
  qint64 id = AContractInvoiceDBID;
  return FOwner->DoAddEditContractInvoice(rsaEdit, id, APositionX, APositionY, -1, {}, rsmNonModal);
}

void TNWMCalcExtFuncProvider::UpdateContractInvoiceControllingData(IQVDataRecordEx* ADataRecord, int ARecNo, bool APrevPeriod) {
  FOwner->UpdateContractInvoiceControllingData(ADataRecord, ARecNo, APrevPeriod);
}

void TNWMCalcExtFuncProvider::UpdateContractPremiumByInvoices(qint64 AContractID, TDateTime APeriodFrom, TDateTime APeriodTo) {
  // Takes the contract by id. The overload below takes a contract record set and record number
  // instead.
  PersonsMain("UpdateContractPremiumByInvoices").UpdateContractPremiumByInvoices(AContractID, APeriodFrom, APeriodTo);
}

void TNWMCalcExtFuncProvider::UpdateContractPremiumByInvoicesRS(IQVDataRecordEx* AContractRecordSet, int AContractRecNo,
                                                                TDateTime APeriodFrom, TDateTime APeriodTo) {
  PersonsMain("UpdateContractPremiumByInvoicesRS")
      .UpdateContractPremiumByInvoices(AContractRecordSet, AContractRecNo, APeriodFrom, APeriodTo);
}
