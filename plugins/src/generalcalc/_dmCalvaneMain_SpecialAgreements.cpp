// The special-agreement hooks of the career and back-booking items.
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/framework/MainInterface.h"

void TdmCalvaneMain::DoOnGetSpecialAgreementsAvailable(TNWMCalcItem*, bool& AResult) { AResult = HasRight(100); }

void TdmCalvaneMain::DoOnShowSpecialAgreements(TNWMCalcItem*, qint64) {
#ifndef NWM_SERVER_BUILD
  // The dialog comes with the module's forms; until then the user is told so.
  if (IMainInterface* main = MainInterface())
    main->Messages()->ShowMessage(mtInformation, GetText(QStringLiteral("IDS_SPECAGRNA")));
#endif
}
