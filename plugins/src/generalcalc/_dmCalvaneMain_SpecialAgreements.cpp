// The special-agreement hooks of the career and back-booking items.
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/calc/INWMCalcExtFunc.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVLookupDataHandlerClient.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/modules/IExtFuncPluginAdresses.h"

void TdmCalvaneMain::DoOnGetSpecialAgreementsAvailable(TNWMCalcItem*, bool& AResult) { AResult = AResult && HasRight(100); }

void TdmCalvaneMain::DoOnShowSpecialAgreements(TNWMCalcItem*, qint64) {
#ifndef NWM_SERVER_BUILD
  // The dialog comes with the module's forms; until then the user is told so.
  if (IMainInterface* main = MainInterface())
    main->Messages()->ShowMessage(mtInformation, GetText(QStringLiteral("IDS_SPECAGRNA")));
#endif
}

// The persons a fixed agreement's destination person may name, by its destination type: traders hold the
// dealer assignment, the person types of the upline the selling-partner assignment; a company or no type
// offers none.
void TdmCalvaneMain::DeclareLookupHandlers() {
  QVLookupDataHandlerClient = std::make_unique<TQVLookupDataHandlerClient>(this);
  TQVLookupDataHandlerItem item;
  item.Identifier = QLatin1String(DestPersonLookupID);
  item.Caption = QStringLiteral("Sondervereinbarung Zielperson");
  item.BaseTables = {QStringLiteral("nwmgc_carrerspecialfixedagreements")};
  item.LookupTable = QStringLiteral("adresses");
  QVLookupDataHandlerClient->Add(item);
  QVLookupDataHandlerClient->OnSetLookupFilters = [this](TQVLookupDataHandlerClient*, int AHandler,
                                                         const QVariantMap& ABaseRecord, TDBSchemaFilters& AFilters,
                                                         bool&) {
    if (AHandler != 0)
      return;
    const int type = ABaseRecord.value(QStringLiteral("destpersontype")).toInt();
    const IntfPtr<INWMCalcExtFunc> engine = NWMCalcClient.GetPlugin();
    IExtFuncPluginAdresses* addresses = FAdrivo ? FAdrivo->GetPlugin() : nullptr;
    qint64 assignment = -1;
    if (engine && type == 1)
      assignment = engine->Get_DealerAssignmentID();
    else if (engine && (type == 2 || (type >= 4 && type <= 7)))
      assignment = engine->Get_SellingPartnerAssignmentID();
    if (assignment > 0 && addresses)
      addresses->AddAssignmentFilter(AFilters, assignment);
    else
      AFilters.AddFilter(QStringLiteral("id"), -1);
  };
}
