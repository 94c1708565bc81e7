// Deletion protection of addresses still used on contracts; the cascade of deletions of the persons tables
// and the job requests when persons or claims change.
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"

#include "host/data/AccessScope.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/rtl/Variant.h"

namespace {

// One dependent table and the field in it that holds the parent row's ID.
struct TCascade {
  const char* Table;
  const char* Field;
};

// Rows deleted after their parent rows, by the parent's table.
const QList<QPair<QString, QList<TCascade>>>& Cascades() {
  // Built once, on the first call. A parent is matched with IsTable, and each listed child is then
  // deleted through its field.
  static const QList<QPair<QString, QList<TCascade>>> cascades = {
      {QStringLiteral("nwm_products"),
       {{"nwm_expectedcontractpayments", "contractid"}, {"nwm_contractpaymodeperioddata", "contractid"}, {"nwm_contractdetails", "contractid"},
        {"nwm_contractstateshistory", "contractid"}, {"nwm_contracttypedproducts", "contractid"}}},
      {QStringLiteral("nwm_contractpaymodemodels"),
       {{"nwm_cpmexpectedcommissons", "contractpaymodemodelid"}, {"nwm_paymentmodelassignments", "contractpaymodemodelid"}}},
      {QStringLiteral("nwm_accountrecords"), {{"nwm_payoutrecords", "accountrecordid"}}},
      {QStringLiteral("adresses"), {{"nwm_products", "customerid"}, {"nwm_personcarreerlevels", "addressid"}}},
      {QStringLiteral("nwm_contractformulas"), {{"nwm_contractformulaitems", "parentformulaid"}}},
      {QStringLiteral("nwm_contractformulaconditions"), {{"nwm_contractformulaconditionitems", "parentconditionid"}}},
  };
  return cascades;
}

// A dependent table or field the catalogue lacks is passed over.
bool Known(TDatabase& ADatabase, const QString& ATable, const QString& AField) {
  return ADatabase.Catalogue().FieldExists(ATable, AField);
}

}  // namespace

// Creates the dependency client and both SQL listeners on the host database. Each is held by a
// unique_ptr, so a second call replaces the earlier objects. The single handler added here is the
// one the action method checks as handler 0.
void TdmPluginQVNWMMain::DeclareNotifications() {
  TDatabase& db = HostDatabaseRef();
  using namespace std::placeholders;
  QVRecordDependencyHandlerClient = std::make_unique<TQVRecordDependencyHandlerClient>(db);
  QVRecordDependencyHandlerClient->AddHandler(QStringLiteral("Policen"), QStringLiteral("adresses"));
  QVRecordDependencyHandlerClient->OnHandlerAction =
      std::bind(&TdmPluginQVNWMMain::QVRecordDependencyHandlerClientHandlerAction, this, _1, _2, _3, _4, _5, _6);
  QVSQLDeleteNotifyListener = std::make_unique<TQVSQLDeleteNotifyListener>(db);
  QVSQLDeleteNotifyListener->OnExecute = std::bind(&TdmPluginQVNWMMain::QVSQLDeleteNotifyListenerExecute, this, _1, _2);
  QVSQLEditNotifyListener = std::make_unique<TQVSQLEditNotifyListener>(db);
  // The listener itself is dropped; only the event is passed on.
  QVSQLEditNotifyListener->OnExecuteEvent = [this](TQVSQLEditNotifyListener*, IQVSQLEditNotify& AEvent) {
    QVSQLEditNotifyListenerExecuteEvent(AEvent);
  };
}

// An address is protected while any contract uses it, whether or not the deleting user may see that
// contract: the check reads every row.
void TdmPluginQVNWMMain::QVRecordDependencyHandlerClientHandlerAction(TQVRecordDependencyHandlerClient*, int AHandler, bool& AAllow,
                                                                      bool AShowUserMessage, TQVRecordDependencyAction,
                                                                      const QList<qint64>& IDList) {
  // Any handler other than 0 leaves AAllow as the caller set it.
  if (AHandler != 0) return;
  QVariantList ids;
  for (qint64 id : IDList) ids << id;
  TSystemAccessScope everyRow;
  TQVCustomRecordSet contracts(HostDatabaseRef(), QStringLiteral("nwm_products"));
  contracts.SetAccessMode(amNoAccessFilter);
  contracts.SetSelectFields({QStringLiteral("id")});
  bool first = true;
  // The first filter is joined with AND and the rest with OR. For IDs {5, 9} this reads ownerid in
  // (5,9) or customerid in (5,9) or societyid in (5,9) or insuredaddressid in (5,9).
  for (const char* field : {"ownerid", "customerid", "societyid", "insuredaddressid"}) {
    contracts.Filters().AddFilter(QLatin1String(field), ids, qftIn, first ? qflAnd : qflOr);
    first = false;
  }
  contracts.Open();
  // Deletion is allowed only when no contract references any of the addresses.
  AAllow = contracts.RecordCount() == 0;
#ifndef NWM_SERVER_BUILD
  // The message is shown only on refusal, only when the caller asked for it and only when a main
  // interface exists.
  if (!AAllow && AShowUserMessage && MainInterface())
    MainInterface()->Messages()->MessageDlg(siLang.Text(QStringLiteral("IDS_SAVEDELDNIED")), mtError, mbOK);
#else
  Q_UNUSED(AShowUserMessage);
#endif
}

void TdmPluginQVNWMMain::QVSQLDeleteNotifyListenerExecute(TQVSQLDeleteNotifyListener*, IQVSQLDeleteNotify& AEvent) {
  TDatabase& db = AEvent.Database();
  const QString table = AEvent.TableName();
  // The before phase may refuse or record values for the after phase. It returns early, so the
  // cascades below run only in the after phase.
  if (AEvent.Phase() == sepBefore) {
    if (AEvent.IsTable(QStringLiteral("nwm_products"))) {
      // The handlers declared for contracts; messages only on the host's main thread outside unattended runs.
      const bool messages = MainInterface() && MainInterface()->StartupContext().RunMode != hrmUnattended && MainInterface()->IsMainThread();
      QString refusedBy;
      // A refusal names the handler that refused, as reported through refusedBy.
      if (!TQVRecordDependencyHandlerClient::ExecuteAction(db, QStringLiteral("nwm_products"), AEvent.IDs(), messages, rdaDelete, &refusedBy))
        AEvent.Refuse(QStringLiteral("The deletion of contracts is refused by \"%1\"").arg(refusedBy));
    } else if (AEvent.IsTable(QStringLiteral("nwm_payoutrecords"))) {
      // Kept so the after phase can still delete the account records the deleted payout records
      // point to.
      AEvent.KeepValues(QStringLiteral("accountrecordid"));
    } else if (AEvent.IsTable(QStringLiteral("nwm_persons"))) {
      // Kept so the after phase can tell whether a deleted person was a selling partner.
      AEvent.KeepValues(QStringLiteral("ptypeid"));
    }
    return;
  }
  // Dependents whose table or field the catalogue lacks are skipped rather than failing the
  // deletion.
  for (const auto& [parent, children] : Cascades())
    if (AEvent.IsTable(parent))
      for (const TCascade& child : children)
        if (Known(db, QLatin1String(child.Table), QLatin1String(child.Field)))
          AEvent.DeleteDependent(QLatin1String(child.Table), QLatin1String(child.Field));
  // Works opposite to the cascade list: deleting payout records deletes the account records whose
  // id equals a kept accountrecordid value.
  if (AEvent.IsTable(QStringLiteral("nwm_payoutrecords")) && Known(db, QStringLiteral("nwm_accountrecords"), QStringLiteral("id")))
    AEvent.DeleteDependent(QStringLiteral("nwm_accountrecords"), QStringLiteral("id"), QStringLiteral("accountrecordid"));
  if (AEvent.IsTable(QStringLiteral("adresses"))) UpdateSellingPartnerStructTreeData();
  if (AEvent.IsTable(QStringLiteral("nwm_persons"))) {
    const qint64 sellingPartner = SellingPartnerAssignmentDBID();
    // Refreshes the tree at most once, and only when some deleted person's kept type equals the
    // selling partner type. Null types are ignored.
    for (const QVariant& type : AEvent.KeptValues(QStringLiteral("ptypeid")))
      if (!VarIsNull(type) && type.toLongLong() == sellingPartner) {
        UpdateSellingPartnerStructTreeData();
        break;
      }
  }
  Q_UNUSED(table);
}

// Acts only after an edit is done. Any update of a person refreshes the selling partner tree,
// while an insert refreshes it only when the new row's type is the selling partner type.
void TdmPluginQVNWMMain::QVSQLEditNotifyListenerExecuteEvent(IQVSQLEditNotify& AEvent) {
  if (AEvent.Phase() != sepAfter) return;
  if (AEvent.IsTable(QStringLiteral("nwm_persons"))) {
    if (AEvent.Action() == seaUpdate)
      UpdateSellingPartnerStructTreeData();
    else if (AEvent.Action() == seaInsert && AEvent.IndexOfField(QStringLiteral("ptypeid")) >= 0 &&
             AEvent.FieldValue(QStringLiteral("ptypeid")).toLongLong() == SellingPartnerAssignmentDBID())
      UpdateSellingPartnerStructTreeData();
  } else if (AEvent.IsTable(QStringLiteral("nwm_claims")) && (AEvent.Action() == seaInsert || AEvent.Action() == seaUpdate)) {
    const QString field = QStringLiteral("lastaccountingtotalcalctsp");
    // If the edit does not carry the timestamp field, the totals are left alone.
    if (AEvent.IndexOfField(field) >= 0) {
      const QVariant value = AEvent.FieldValue(field);
      // A null, invalid or not-later-than-MinDateTime timestamp starts a new calculation of claim
      // accounting totals.
      if (VarIsNull(value) || !value.isValid() || value.toDouble() <= MinDateTime) UpdateClaimAccountingTotals();
    }
  }
}
