// Contracts opened from elsewhere: the product pop-up, the quit-contract dialog, the contract reminders,
// the table actions and the calculation log's jumps.
#include "_dmPluginNWMCalculations.h"

#include "_NWMDataUpgrades.h"
#include "_NWMQuitContractDialog.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBTableActionHandlerClient.h"
#include "host/framework/QVFieldCategories.h"
#include "host/framework/QVPopupMenu.h"
#include "host/framework/MainInterface.h"
#include "host/framework/RecordEditorService.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/modules/RememberClient.h"
#include "host/rtl/Variant.h"

#ifndef NWM_SERVER_BUILD
#include <QCursor>
#endif
#include <QCryptographicHash>

namespace {
// A function-local static, so registering and reading share one factory object, and it exists on
// first use whatever order the files start up in.
TNWMQuitContractDialogClass& DialogClass() {
  static TNWMQuitContractDialogClass dialogClass;
  return dialogClass;
}

// The position of each table here is the item index that ExecuteTableAction switches on: 0 opens
// the contract editor, 1 the claim editor and 2 the contract invoice editor.
const char* const TableActionTables[] = {"nwm_products", "nwm_claims", "nwm_contractinvoices"};
}  // namespace

// Replaces the stored factory. Every later call to CloseOrContinueContractByDialog builds its
// dialog through it.
void RegisterQuitContractDialogClass(TNWMQuitContractDialogClass AClass) { DialogClass() = std::move(AClass); }
const TNWMQuitContractDialogClass& QuitContractDialogClass() { return DialogClass(); }

QString TdmPluginNWMCalculations::GetDeprectatedProductIdentifier(qint64 ProdcutDBID) {
  return TNWMDataUpgrades::GetDeprectatedProductIdentifier(ProdcutDBID);
}

// The items stand while the product types read the same: their ids and captions in order mark them.
void TdmPluginNWMCalculations::FillProductsPopUp(TQVPopupMenu& APopUpMenu, const std::function<void(TQVMenuItem* Sender)>& AClickEvent) {
  // The type rows are opened, or checked for a refresh, before hashing, so the stamp reflects the
  // current product types.
  TQVRecordSet& types = *qvrsProductTypes;
  if (!types.Active())
    types.Open();
  else
    types.CheckForRefresh();
  // SHA-1 over "id\tdescr\n" for each row. Rows (1,"Car") and (2,"Home") hash "1\tCar\n2\tHome\n",
  // so renaming or reordering a type changes the stamp. The separators keep ("1","2Car") apart
  // from ("12","Car").
  QCryptographicHash stamp(QCryptographicHash::Sha1);
  for (int row = 0; row < types.RecordCount(); ++row)
    stamp.addData((types.Value(row, QStringLiteral("id")).toString() + u'\t' + types.Value(row, QStringLiteral("descr")).toString() + u'\n')
                      .toUtf8());
  const QByteArray current = stamp.result();
  // A stamp that differs, including the empty one on first use, drops the old items so the loop
  // below rebuilds them.
  if (APopUpMenu.RefreshStamp.toByteArray() != current)
    APopUpMenu.Root.Clear();
  // With a matching stamp the existing items stay, so repeated calls never add duplicates.
  if (APopUpMenu.Root.Count() > 0)
    return;
  for (int row = 0; row < types.RecordCount(); ++row) {
    TQVMenuItem* item = APopUpMenu.Root.Add(APopUpMenu.NewItem(false));
    // The click handler gets the product type id from Tag, which is -1 when the id does not
    // convert.
    item->Tag = VarToInt64Def(types.Value(row, QStringLiteral("id")), -1);
    item->Caption = types.Value(row, QStringLiteral("descr")).toString();
    item->OnClick = AClickEvent;
  }
  // Stored only after a rebuild, so the next call compares against the items actually in the menu.
  APopUpMenu.RefreshStamp = current;
}

bool TdmPluginNWMCalculations::CloseOrContinueContractByDialog(TQVCustomRecordSet& AContractRecordSet) {
  // When no factory is registered, or it yields no dialog, the contract counts as not closed.
  if (!QuitContractDialogClass())
    return false;
  std::unique_ptr<INWMQuitContractDialog> dialog = QuitContractDialogClass()();
  if (!dialog)
    return false;
  dialog->LinkContractRecordSet(AContractRecordSet);
  // Only a modal result of 1 counts as closed or continued.
  return dialog->ShowModal() == 1;
}

void TdmPluginNWMCalculations::CreateRememberClient() {
  FRememberClient = std::make_shared<TQVRememberClient>(this);
  FRememberClient->DetailCaption = QStringLiteral("Police");
  // The product types load in the background; a list asked for before they are there reads them now.
  FRememberClient->OnBeforeList = [this](TQVRememberClient*) {
    // UpdateRememberItems sets this flag, so once the items are built a list request needs no
    // reload.
    if (FRememberItemsLoaded)
      return;
    // Refreshes only when the rows are stale or not yet open.
    if (qvrsProductTypes->RefreshPending() || !qvrsProductTypes->Active())
      qvrsProductTypes->Refresh();
    LoadProductSettings(false);
  };
  FRememberClient->OnGetDetailFields = [this](TQVRememberClient* ASender, TQVRememberItem& AItem) {
    QVRememberClientGetDetailFields(ASender, AItem);
  };
  FRememberClient->OnOpenRememberRecord = [this](TQVRememberClient* ASender, TQVRememberItem& AItem, int ADaysLeft, qint64 ADBID,
                                                 TQVCustomRecordSet& ADetail) {
    QVRememberClientOpenRememberRecord(ASender, AItem, ADaysLeft, ADBID, ADetail);
  };
  FRememberClient->OnCloseRememberRecord = [this](TQVRememberClient* ASender, TQVRememberItem& AItem, qint64 ADBID,
                                                  TQVCustomRecordSet& ADetail, bool ASilent, bool& AResult) {
    QVRememberClientCloseRememberRecord(ASender, AItem, ADBID, ADetail, ASilent, AResult);
  };

  FTableActions = std::make_shared<TCVBTableActionHandlerClient>(this);
  for (const char* table : TableActionTables)
    FTableActions->Add({QLatin1String(table), QString()});
  // The host receives whatever ExecuteTableAction answers: 1 or 0, a record id, or -1.
  FTableActions->OnExecuteTableAction = [this](TCVBTableActionHandlerClient*, int AItem, int AAction, const QVariant& AParameter) {
    return ExecuteTableAction(AItem, AAction, AParameter);
  };
}

// One item per reminder of the product types, filtered on the product type.
void TdmPluginNWMCalculations::UpdateRememberItems() {
  if (!FRememberClient)
    return;
  // Cleared first, so calling again replaces the items instead of appending to them.
  FRememberClient->Clear();
  // Set before the loop, so even with no remember entries OnBeforeList stops reloading.
  FRememberItemsLoaded = true;
  for (const TProductTypeRegistrations::TRemember& remember : FRegistrations.RememberItems) {
    TQVRememberItem item;
    item.Identifier = remember.Identifier;
    // For example, "Car" and "Renewal" give the caption "Car - Renewal".
    item.Caption = remember.Caption + QStringLiteral(" - ") + remember.DetailCaption;
    item.Schema = remember.Schema;
    item.DateField = remember.DateField;
    item.SecondDateField = remember.SecondDateField;
    // This is the item's first filter; QVRememberClientOpenRememberRecord reads Filters[0] as the
    // product type.
    item.Filters.AddFilter(QStringLiteral("prtypeid"), remember.ProductTypeID);
    item.CategoryIdentifier = remember.Category;
    FRememberClient->Add(item);
  }
}

void TdmPluginNWMCalculations::QVRememberClientGetDetailFields(TQVRememberClient* Sender, TQVRememberItem& AItem) {
  Q_UNUSED(Sender);
  // Detail fields are worked out once per item.
  if (AItem.DetailFieldsFilled)
    return;
  AItem.DetailFields.clear();
  TQVFieldCategories* settings = GetFieldSettingsBySchema(AItem.Schema);
  if (!settings)
    return;  // asked again next time
  // An unknown category leaves the list empty but still marks it filled. Only a missing schema is
  // retried.
  if (const TQVFieldCategory* category = settings->CategoryByIdentifier(AItem.CategoryIdentifier))
    AItem.DetailFields = category->Fields();
  AItem.DetailFieldsFilled = true;
}

void TdmPluginNWMCalculations::QVRememberClientOpenRememberRecord(TQVRememberClient* Sender, TQVRememberItem& AItem, int DaysLeft, qint64 DBID,
                                                                  TQVCustomRecordSet& ADetailRecordSet) {
  Q_UNUSED(Sender);
  Q_UNUSED(DaysLeft);
  // On server builds there is no cursor, so the editor position stays 0,0.
  int x = 0, y = 0;
#ifndef NWM_SERVER_BUILD
  const QPoint cursor = QCursor::pos();
  x = cursor.x();
  y = cursor.y();
#endif
  // Filters[0] is the prtypeid filter from UpdateRememberItems; -1 when the item has no filters.
  const qint64 productType = AItem.Filters.Count() > 0 ? VarToInt64Def(AItem.Filters[0].Value, -1) : -1;
  // The customer comes from the detail row, or -1 when the detail set is empty.
  const qint64 customer = ADetailRecordSet.RecordCount() > 0 ? VarToInt64Def(ADetailRecordSet.Value(QStringLiteral("customerid")), -1) : -1;
  qint64 contract = DBID;
  DoAddEditContract(rsaEdit, contract, x, y, productType, customer, {}, rsmModal);
}

void TdmPluginNWMCalculations::QVRememberClientCloseRememberRecord(TQVRememberClient* Sender, TQVRememberItem& AItem, qint64 DBID,
                                                                   TQVCustomRecordSet& ADetailRecordSet, bool ASilent, bool& AResult) {
  Q_UNUSED(Sender);
  Q_UNUSED(AItem);
  Q_UNUSED(DBID);
  Q_UNUSED(ASilent);
  // The reminder counts as closed only when the quit-contract dialog confirms.
  AResult = CloseOrContinueContractByDialog(ADetailRecordSet);
}

// Shows a record in its editor (answers 1; 0 when there is no such record for the user, a missing or hidden
// contract) or searches one (answers the preset id, or the one the user chose in the host's record search);
// the server opens nothing.
qint64 TdmPluginNWMCalculations::ExecuteTableAction(int AItem, int AAction, const QVariant& AParameter) {
#ifdef NWM_SERVER_BUILD
  Q_UNUSED(AItem);
  Q_UNUSED(AAction);
  Q_UNUSED(AParameter);
  return -1;
#else
  // A parameter that does not convert gives -1.
  const qint64 id = VarToInt64Def(AParameter, -1);
  if (AAction == tatSearchRecord) {
    // Starts as the preset id. Without a search service, or with an item index out of range, that
    // id is answered unchanged.
    qint64 chosen = id;
    IMainInterface* main = MainInterface();
    IRecordSearchService* search = main ? main->RecordSearch() : nullptr;
    if (search && AItem >= 0 && AItem < FTableActions->Count())
      search->SearchRecord(FTableActions->Item(AItem).Table, FTableActions->Item(AItem).Caption, chosen);
    return chosen;
  }
  // Any action other than search or show answers -1.
  if (AAction != tatShowRecord)
    return -1;
  qint64 recordID = id;
  bool shown = false;
  switch (AItem) {
    // Opened non-modal at 0,0 with no preset product type or customer, so it does not block the
    // caller.
    case 0: shown = DoAddEditContract(rsaEdit, recordID, 0, 0, -1, -1, {}, rsmNonModal); break;
    case 1: shown = DoAddEditClaim(rsaEdit, recordID, 0, 0, -1, -1, {}, rsmNonModal); break;
    case 2: shown = DoAddEditContractInvoice(rsaEdit, recordID, 0, 0, -1, {}, rsmNonModal); break;
    default: return -1;
  }
  return shown ? 1 : 0;
#endif
}

// A log line's record: a contract opens in its editor, a selling partner or address in the address
// module, a commission in the general calculation module when it is loaded.
void TdmPluginNWMCalculations::ExecuteCalcLogJump(TQVCalcErrorJumpType ACalcErrorJumpType, qint64 AJumpDBID) {
  switch (ACalcErrorJumpType) {
    case cejContract: {
      qint64 contract = AJumpDBID;
      DoAddEditContract(rsaEdit, contract, 0, 0, -1, -1, {}, rsmNonModal);
      break;
    }
    case cejSellingPartner:
    // Selling partners and addresses both open by their id in the address module.
    case cejAddress: FAdrivoPlugin->ShowAddress(AJumpDBID); break;
    case cejCommissions:
      // The plugin handle is empty when the general calculation module is not loaded, and then the
      // jump does nothing.
      if (IntfPtr<IExtFuncPluginCalvane> calvane = CalvanePlugin.GetPlugin())
        calvane->Do_ShowCommission(AJumpDBID);
      break;
    default: break;
  }
}
