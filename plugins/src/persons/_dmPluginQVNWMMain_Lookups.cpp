// The look-up data handlers of the persons module: which addresses a contract's look-up fields offer.
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/modules/IExtFuncPluginAdresses.h"

namespace {

// One lookup handler's declaration. Contracts limits the handler's base tables to "nwm_products";
// other rows keep the item's default base tables.
struct TLookupRow {
  const char* Identifier;
  const char* Caption;
  unsigned Options;
  bool Contracts;  // valid on "nwm_products" only
};

// The handler number QVLookupDataHandlerClientSetLookupFilters switches on follows this row order,
// so inserting or moving a row shifts every case after it.
const TLookupRow LookupRows[] = {
    {"{0659073E-6BD4-4733-B07E-C16467745EED}", "Berater-Zuordnung", lhoUserVisible | lhoAllBaseTables, false},
    {"{70ACAF02-7E49-4D42-BEF4-16D252C33497}", "Händler-Zuordnung", lhoUserVisible | lhoAllBaseTables, false},
    {"{1701E149-3311-47B8-8033-96A68DB31A16}", "Kontaktpersonen von Berater", lhoUserVisible, true},
    {"{5B8EBD71-C9F1-49FA-99EE-6CC29C002C4F}", "Kontaktpersonen von Makler", lhoUserVisible, true},
    {"{879D5A17-A163-4651-B52A-4A2ADDB86A13}", "Kontaktpersonen von Vermittler", lhoUserVisible, true},
    {"{9DDB59D9-DB53-46C5-99A1-3A228137EBBC}", "Kontaktpersonen des Kunden", lhoUserVisible, true},
    {"{2C665A3D-C72E-4FDE-A64C-C149EC8174E4}", "Familienmitglieder des Kunden", lhoUserVisible, true},
    {"{193C594B-E54F-4ECD-ABCD-4F97E9801208}", "Mitarbeiter des Beraters", lhoUserVisible, true},
    {"{E5C74484-ADBF-437E-9E57-EF0EC03ABB58}", "Mitarbeiter des Maklers", lhoUserVisible, true},
    {"{BAB0CFC9-9650-4B48-94A2-DFA4FA4DC209}", "Berater - Zuordnung", lhoUserVisible | lhoAllBaseTables, false},
    {"{CCFFEB5E-FA7A-4DEE-AE0B-290469A1B20D}", "Kreditinstitut - Zuordnung", lhoUserVisible | lhoAllBaseTables, false},
    {"{7EE6B4FB-1BCE-4B10-B821-D330C477E5D7}", "Banken - Zuordnung", lhoUserVisible | lhoAllBaseTables, false},
    {"{3C49B6E4-BEC9-4CE1-B8E2-0294D20CE1A9}", "Reparaturcenter - Zuordnung", 0, false},
    {"{B7422B3C-8FAA-4045-86BE-411CBA0839DF}", "Ärzte - Zuordnung", 0, false},
    {"{873ED036-DC32-452E-B191-77207AE5C261}", "Zeugen - Zuordnung", 0, false},
    {"{28EF5C92-9F5D-4FC8-8F24-B9C2C7D0C450}", "Drittgeschädigte - Zuordnung", 0, false},
    {"{41E39535-5281-4606-9FD7-56589ACFBE39}", "Ist Mastervertrag", 0, false},
};

// Returns -1 when the base record has no such field or its value does not convert to an integer,
// so a missing party ID still reaches the filter call as -1.
qint64 Id(const QVariantMap& ARecord, const char* AField) {
  bool ok = false;
  const qint64 id = ARecord.value(QLatin1String(AField)).toLongLong(&ok);
  return ok ? id : -1;
}

}  // namespace

void TdmPluginQVNWMMain::DeclareLookupHandlers() {
  // Counts the rows to decide which of them name the "adresses" lookup table.
  int index = 0;
  for (const TLookupRow& row : LookupRows) {
    TQVLookupDataHandlerItem item;
    item.Identifier = QLatin1String(row.Identifier);
    item.Caption = QString::fromUtf8(row.Caption);
    item.Options = row.Options;
    if (row.Contracts) item.BaseTables = {QStringLiteral("nwm_products")};
    // Handlers 13 to 16 name no look-up table.
    item.LookupTable = index < 13 ? QStringLiteral("adresses") : QString();
    // Items are added in array order, which gives each handler the number the filter method
    // expects.
    QVLookupDataHandlerClient.Add(item);
    ++index;
  }
  using namespace std::placeholders;
  // Forwards all five callback arguments, so the filter method sees the sender, handler number,
  // base record, filters and flag.
  QVLookupDataHandlerClient.OnSetLookupFilters =
      std::bind(&TdmPluginQVNWMMain::QVLookupDataHandlerClientSetLookupFilters, this, _1, _2, _3, _4, _5);
}

// Returns without adding filters when the address plugin is unavailable. Handlers 0 and 1 filter
// by person assignment. Handlers 2 to 8 filter by contact persons of the address ID read from the
// named field of the base record, some restricted to the listed types. Handlers 9 to 15 filter by
// the address type whose identifier is the handler's own. Handler 16 offers only master contracts.
// Any other number adds nothing.
void TdmPluginQVNWMMain::QVLookupDataHandlerClientSetLookupFilters(TQVLookupDataHandlerClient* Sender, int AHandler,
                                                                   const QVariantMap& ABaseRecord, TDBSchemaFilters& ALookupFilters, bool&) {
  IExtFuncPluginAdresses* addresses = AdrivoPlugin.GetPlugin();
  if (!addresses) return;
  switch (AHandler) {
    case 0: AddPersonAssignmentFilter(ALookupFilters, SellingPartnerAssignmentDBID()); break;
    case 1: AddPersonAssignmentFilter(ALookupFilters, HandlerAssignmentDBID()); break;
    case 2: addresses->AddContactPersonFilter(ALookupFilters, Id(ABaseRecord, "ownerid"), {}); break;
    case 3: addresses->AddContactPersonFilter(ALookupFilters, Id(ABaseRecord, "brokerid"), {}); break;
    case 4: addresses->AddContactPersonFilter(ALookupFilters, Id(ABaseRecord, "recruiterid"), {}); break;
    case 5: addresses->AddContactPersonFilter(ALookupFilters, Id(ABaseRecord, "customerid"), {}); break;
    case 6: addresses->AddContactPersonFilter(ALookupFilters, Id(ABaseRecord, "customerid"), {6, 7, 8}); break;
    case 7: addresses->AddContactPersonFilter(ALookupFilters, Id(ABaseRecord, "ownerid"), {1, 4}); break;
    case 8: addresses->AddContactPersonFilter(ALookupFilters, Id(ABaseRecord, "brokerid"), {1, 4}); break;
    case 9: case 10: case 11: case 12: case 13: case 14: case 15:
      // The handler's own identifier doubles as the address type passed to the filter, so these
      // rows need no extra data.
      addresses->AddAddressTypeFilter(ALookupFilters, Sender->Item(AHandler).Identifier);
      break;
    case 16: ALookupFilters.AddFilter(QStringLiteral("ismastercontract"), 1); break;
  }
}
