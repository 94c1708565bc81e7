// The doublet check of contracts.
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"

#ifndef NWM_SERVER_BUILD
#include "host/ui/frmCRMDoubletsCheck.h"
#endif

namespace {

// Without this right GetDoubletCheckSettings returns false, so ExecuteDoubletCheck opens no form.
constexpr int DoubletCheckRight = 118;

}  // namespace

// Fills the settings from the record set and returns false only when the user lacks the doublet
// check right. The IDs to check are taken only from an open record set with at least two selected
// records. With one or no selected record the ID list stays empty.
bool TdmPluginQVNWMMain::GetDoubletCheckSettings(const TQVCustomRecordSet& ARecordSet, TDoubletCheckSettings& ASettings) const {
  if (!HasRight(DoubletCheckRight)) return false;
  ASettings.Schema = ARecordSet.SchemaName();
  ASettings.CompareFields = {QStringLiteral("pnumber"), QStringLiteral("customerid"), QStringLiteral("societyid"), QStringLiteral("prtypeid"),
                             QStringLiteral("startdate")};
  ASettings.ShownFields = {QStringLiteral("pnumber"),    QStringLiteral("proposalnumber"),     QStringLiteral("customerid"),
                           QStringLiteral("societyid"),  QStringLiteral("prtypeid"),           QStringLiteral("startdate"),
                           QStringLiteral("stopdate"),   QStringLiteral("signdate"),           QStringLiteral("quitdate"),
                           QStringLiteral("mainsettlementmonth"), QStringLiteral("mainsettlementday"), QStringLiteral("contractstateid"),
                           QStringLiteral("aggproducts")};
  // The settings may be reused, so IDs from an earlier call are dropped before new ones are added.
  ASettings.CheckIDs.clear();
  if (ARecordSet.Active() && ARecordSet.SelectedRecNos().size() > 1) {
    // The key field comes from the catalogue's schema of the record set, so the IDs are the
    // selected rows' primary keys whatever that field is called.
    const TCatalogueSchema& schema = ARecordSet.Database().Catalogue().Schema(ARecordSet.SchemaName());
    for (int recNo : ARecordSet.SelectedRecNos()) ASettings.CheckIDs << ARecordSet.Value(recNo, schema.KeyField).toLongLong();
  }
  return true;
}

// Does nothing in server builds. Otherwise it needs a record set and the doublet right, then opens
// the form, shows it and only after that runs its check.
void TdmPluginQVNWMMain::ExecuteDoubletCheck(TQVCustomRecordSet* ARecordSet) {
#ifdef NWM_SERVER_BUILD
  Q_UNUSED(ARecordSet);
#else
  TDoubletCheckSettings settings;
  if (!ARecordSet || !GetDoubletCheckSettings(*ARecordSet, settings)) return;
  auto* form = new TfrmCRMDoubletsCheck(ARecordSet->Database(), settings);
  form->show();
  form->Check();
#endif
}
