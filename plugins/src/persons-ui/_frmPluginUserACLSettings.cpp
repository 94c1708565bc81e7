/*
 * Backs the per-user society and agency access pages. Each page holds one record set on its own
 * table, filtered and stamped with the chosen user's address id. AssignUserAddressID closes or
 * reopens that list whenever the host names another user. Record checks and actions go through the
 * same administrator test, so non-administrators can neither change the list nor store rows in it.
 * Captions and messages come from one German/English text table, looked up in the page's current
 * language.
 */
#include "plugins/src/persons-ui/_frmPluginUserACLSettings.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/LanguageTable.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

namespace {
// The text table is built once, on first call, and shared by both pages. The "col." and
// "IDS_ACLNOID." keys end in the list field's name, so each page finds its own column caption and
// message.
const TLanguageTable& ACLPageTexts() {
  static const TLanguageTable table = [] {
    TLanguageTable t;
    auto add = [&t](const char* AKey, const char* ADe, const char* AEn) {
      t.AddText(QString::fromLatin1(AKey), QString::fromUtf8(ADe), QString::fromUtf8(AEn));
    };
    add("frmPluginSocietyUserACLSettings", "Zugeordnete Gesellschaften", "Assigned societies");
    add("frmPluginAgencyUserACLSettings", "Zugeordnete Agenturen", "Assigned agencies");
    add("col.societyid", "Gesellschaft", "Society");
    add("col.agencyid", "Agentur", "Agency");
    add("IDS_ACLNOADMIN", "Nur Administratoren sehen und ändern die Zugriffslisten der Benutzer.",
        "Only administrators see and change the users' access lists.");
    add("IDS_ACLNOID.societyid", "Bitte eine Gesellschaft wählen.", "Please choose a society.");
    add("IDS_ACLNOID.agencyid", "Bitte eine Agentur wählen.", "Please choose an agency.");
    return t;
  }();
  return table;
}
}  // namespace

// The address id is stored at this point, but FUserAddressID changes later. OnBeforeLoad therefore
// sets the filter and schema variable 0 to the current id before every load.
TCustomUserACLSettings::TCustomUserACLSettings(const QString& ATable, const QString& AField, const char* AIdentifier,
                                               const char* ACaptionKey)
    : FList(std::make_unique<TQVRecordSet>(HostDatabaseRef(), ATable)), FField(AField), FIdentifier(AIdentifier),
      FCaptionKey(ACaptionKey) {
  const QString user = QStringLiteral("useraddressid");
  FList->SetFilter(user, FUserAddressID);
  FList->AddSchemaVariable(user, FUserAddressID);  // new rows belong to the user's address
  FList->AddOrder(QStringLiteral("id"));
  FList->OnBeforeLoad = [this, user](TQVCustomRecordSet* ASet) {
    ASet->SetFilter(user, FUserAddressID);
    ASet->SetSchemaVariable(0, FUserAddressID);
  };
  // Any record action (insert, delete, post and the like) raises for non-administrators before it
  // runs.
  FList->OnAction = [this](TQVCustomRecordSet*, int) { CheckAdministrator(); };
  // A row is rejected in two cases. The user is not an administrator, or the row's field is empty
  // or below 1, because VarToInt64Def maps an empty value to -1. In the second case the wrong
  // field is marked and a field-specific message is shown, e.g. "IDS_ACLNOID.agencyid" on the
  // agency page.
  FList->OnCheckRecord = [this](TQVCustomRecordSet* ASet, int ARecNo, bool& AResult, int& AWrongField, QString& AMessage) {
    if (const TUserAccess* current = TUserAccess::Current(); !current || !current->IsAdministrator()) {
      AResult = false;
      AMessage = Text(QStringLiteral("IDS_ACLNOADMIN"));
    } else if (VarToInt64Def(ASet->Value(ARecNo, FField), -1) < 1) {
      AResult = false;
      AWrongField = ASet->IndexOfField(FField);
      AMessage = Text(QStringLiteral("IDS_ACLNOID.") + FField);
    }
  };
}

TCustomUserACLSettings::~TCustomUserACLSettings() = default;

// Looks the key up in FLanguage, which starts as "de".
QString TCustomUserACLSettings::Text(const QString& AKey) const { return ACLPageTexts().Text(AKey, FLanguage); }

QString TCustomUserACLSettings::Caption() const { return Text(QLatin1String(FCaptionKey)); }

QString TCustomUserACLSettings::ColumnCaption() const { return Text(QStringLiteral("col.") + FField); }

void TCustomUserACLSettings::CheckAdministrator() const {
  const TUserAccess* current = TUserAccess::Current();
  if (!current || !current->IsAdministrator()) throw Exception(Text(QStringLiteral("IDS_ACLNOADMIN")));
}

void TCustomUserACLSettings::AssignUserAddressID(qint64 AAddressID) {
  // Only opening a list needs an administrator. Closing it (id 0 or less) is allowed for anybody,
  // so the host can always clear the page.
  if (AAddressID > 0) CheckAdministrator();
  // A row being entered is stored for the user it was begun for; one without its choice cannot be.
  if (FList->State() == rsEdit || FList->State() == rsInsert) {
    // A pending row is stored only if its id is 1 or more. Otherwise it is cancelled, because
    // OnCheckRecord would reject it.
    if (VarToInt64Def(FList->Value(FField), -1) > 0)
      FList->Post();
    else
      FList->Cancel();
  }
  FUserAddressID = AAddressID;
  // An open list is refreshed so that OnBeforeLoad applies the new id; a closed one is opened.
  if (AAddressID > 0)
    FList->Active() ? FList->Refresh() : FList->Open();
  else
    FList->Close();
}

// Binds the society table, its id column, the page identifier and the caption key to the shared
// logic.
TfrmPluginSocietyUserACLSettings::TfrmPluginSocietyUserACLSettings()
    : TCustomUserACLSettings(QStringLiteral("nwm_person_acl_society"), QStringLiteral("societyid"), PageIdentifier,
                             "frmPluginSocietyUserACLSettings") {}

TfrmPluginAgencyUserACLSettings::TfrmPluginAgencyUserACLSettings()
    : TCustomUserACLSettings(QStringLiteral("nwm_person_acl_agency"), QStringLiteral("agencyid"), PageIdentifier,
                             "frmPluginAgencyUserACLSettings") {}
