// The special-agreement hooks of the career and back-booking items.
#include "plugins/src/generalcalc/_dmCalvaneMain.h"
#include "plugins/src/generalcalc/_frmCalvaneSpecialAgreements.h"
#ifndef NWM_SERVER_BUILD
#include "plugins/src/generalcalc-ui/_frmCalvaneSpecialAgreementsWidget.h"

#include "host/framework/ClientPluginBaseGUI.h"
#include "host/ui/PluginFormHost.h"
#endif

#include "host/calc/INWMCalcExtFunc.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVLookupDataHandlerClient.h"
#include "host/framework/UserAccess.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/UserRights.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/modules/IExtFuncPluginAdresses.h"

// Administrators hold the right, as they hold the persons module's rights.
bool TdmCalvaneMain::HasSpecialAgreementsRight() const {
  const TUserAccess* user = TUserAccess::Current();
  return user && HasRight(100);
}

void TdmCalvaneMain::DoOnGetSpecialAgreementsAvailable(TNWMCalcItem*, bool& AResult) {
  AResult = AResult && HasSpecialAgreementsRight();
}

void TdmCalvaneMain::DoOnShowSpecialAgreements(TNWMCalcItem* AItem, qint64 AContractID) {
#ifndef NWM_SERVER_BUILD
  // The dialog over its own object, shown modally; both go in every case.
  auto* plugin = dynamic_cast<TClientPluginBaseGUI*>(Plugin());
  if (!plugin)
    return;
  TfrmCalvaneSpecialAgreements agreements(*this);
  agreements.SetContractID(AContractID);
  agreements.SetCalcItem(AItem);
  std::unique_ptr<TfrmCalvaneSpecialAgreementsWidget> form =
      std::make_unique<TfrmCalvaneSpecialAgreementsWidget>(plugin, nullptr, agreements);
  form->setWindowFlag(Qt::Dialog);
  form->setWindowModality(Qt::ApplicationModal);
  form->SetLanguage();
  form->AfterShow(true);  // the rows and the first trial run, before the dialog shows
  ShowPluginForm(*form);
#else
  Q_UNUSED(AItem);
  Q_UNUSED(AContractID);
#endif
}

TNWMCalcItem* TdmCalvaneMain::SpecialAgreementsItem(const QString& AIdent) const {
  for (const TNWMCalcClient* client : {&NWMCalcClientScript, &NWMCalcClientProportionallyBookings})
    for (int i = 0; i < client->Count(); ++i)
      if (client->Items(i)->Identifier.compare(AIdent, Qt::CaseInsensitive) == 0 &&
          (client != &NWMCalcClientScript || client->Items(i)->ModuleType == motCareer))
        return client->Items(i);
  return nullptr;
}

bool TCalvaneAgreementsTrial::GetInterface(const TGUID& iid, void** obj) {
  return GetInterfaceOf<ISpecialAgreementsTrial>(this, iid, obj) || TUncountedInterfacedObject::GetInterface(iid, obj);
}

// The dialog's trial without a window: the same rows and log lines, refused as the hooks refuse.
bool TCalvaneAgreementsTrial::RunSpecialAgreementsTrial(qint64 AContractID, const QString& AModuleIdent,
                                                        QList<TSpecialAgreementTrialRow>& ARows,
                                                        QList<TSpecialAgreementTrialLine>& ALog, QString& AError) {
  ARows.clear();
  ALog.clear();
  if (!FOwner.HasSpecialAgreementsRight()) {
    AError = TUserRights::MissingText(FOwner.Plugin()->ModuleGUID(), 100, FOwner.GetText(QStringLiteral("IDS_SPECAGRNORIGHT")));
    return false;
  }
  TNWMCalcItem* item = FOwner.SpecialAgreementsItem(AModuleIdent);
  if (!item) {
    AError = FOwner.FormatText(QStringLiteral("IDS_SPECAGRNOITEM"), {AModuleIdent});
    return false;
  }
  try {
    TfrmCalvaneSpecialAgreements form(FOwner);
    form.SetContractID(AContractID);
    form.qvrsContract->Refresh();
    if (form.qvrsContract->RecordCount() == 0) {
      AError = FOwner.FormatText(QStringLiteral("IDS_SPECAGRNOCONTRACT"), {AContractID});
      return false;
    }
    form.SetCalcItem(item);
    form.AfterShow();
    for (int i = 0; i < form.AgreementDataSource().Count(); ++i) {
      const TAgreement& row = form.AgreementDataSource().GetItem(i);
      ARows.append({row.Caption, row.SellingPartnerID, row.CarreerPercent, row.DiffPercent, row.TotalPercent,
                    row.IsUnexpected});
    }
    for (int i = 0; i < form.LogList().size(); ++i)
      ALog.append({form.LogList()[i], form.LogType(i)});
    return true;
  } catch (const std::exception& e) {
    AError = QString::fromUtf8(e.what());
    return false;
  }
}

// The persons a fixed agreement's destination person may name, by its destination type: traders hold the
// dealer assignment, the person types of the upline the selling-partner assignment; a company or no type
// offers none. A career type's fixed setting names a dealer (1) or a selling partner (2) by the assignment
// and any address for the other types (4: the fixed person); an overrun rule names a selling partner.
void TdmCalvaneMain::DeclareLookupHandlers() {
  QVLookupDataHandlerClient = std::make_unique<TQVLookupDataHandlerClient>(this);
  const auto add = [this](const char* AIdentifier, const char* ACaption, const char* ATable, const char* AField) {
    TQVLookupDataHandlerItem item;
    item.Identifier = QLatin1String(AIdentifier);
    item.Caption = QString::fromUtf8(ACaption);
    item.BaseTables = {QLatin1String(ATable)};
    item.LookupTable = QStringLiteral("adresses");
    QVLookupDataHandlerClient->Add(item);
    if (AField)
      if (THostRegistries* registries = THostRegistries::Current()) {
        registries->LookupHandlers.Remove(item.Identifier);  // a data module made before this one
        registries->LookupHandlers.Add(item.Identifier, {this, item.Identifier, item.BaseTables.first(), QLatin1String(AField)});
      }
  };
  add(DestPersonLookupID, "Sondervereinbarung Zielperson", "nwmgc_carrerspecialfixedagreements", nullptr);
  add(FixedSettingPersonLookupID, "Karriereplan Fix-Buchung Zielperson", "nwmgc_careerfixedsettings", "destpersonid");
  add(OverrunPersonLookupID, "Karriereplan Überschuss Person", "nwmgc_carreeroverrun", "addressid");
  QVLookupDataHandlerClient->OnSetLookupFilters = [this](TQVLookupDataHandlerClient*, int AHandler,
                                                         const QVariantMap& ABaseRecord, TDBSchemaFilters& AFilters,
                                                         bool&) {
    const int type = ABaseRecord.value(QStringLiteral("destpersontype")).toInt();
    const IntfPtr<INWMCalcExtFunc> engine = NWMCalcClient.GetPlugin();
    IExtFuncPluginAdresses* addresses = FAdrivo ? FAdrivo->GetPlugin() : nullptr;
    qint64 assignment = -1;
    switch (AHandler) {
    case 0:
      if (engine && type == 1)
        assignment = engine->Get_DealerAssignmentID();
      else if (engine && (type == 2 || (type >= 4 && type <= 7)))
        assignment = engine->Get_SellingPartnerAssignmentID();
      break;
    case 1:
      if (type != 1 && type != 2)
        return;
      if (engine)
        assignment = type == 1 ? engine->Get_DealerAssignmentID() : engine->Get_SellingPartnerAssignmentID();
      break;
    case 2:
      if (engine)
        assignment = engine->Get_SellingPartnerAssignmentID();
      AFilters.Clear();
      break;
    default:
      return;
    }
    if (assignment > 0 && addresses)
      addresses->AddAssignmentFilter(AFilters, assignment);
    else
      AFilters.AddFilter(QStringLiteral("id"), -1);
  };
}
