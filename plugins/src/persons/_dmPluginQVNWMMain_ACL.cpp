// Row-level access filters of the persons module: persons and customers ("adresses"), contracts
// ("nwm_products") and the customer journal ("crm_actions").
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserAccessContext.h"

#include "host/modules/IExtFuncPluginAdresses.h"

#include "host/data/AccessScope.h"
#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/data/SchemaFilters.h"

#ifndef NWM_SERVER_BUILD
#include "host/ui/PluginFormHost.h"
#endif

#include <QSet>

namespace {

// The three schemas the filters of this file are declared on; "nwm_products" also feeds every
// customer sub-query through CustomersOfContracts.
const QString Addresses = QStringLiteral("adresses");
const QString Contracts = QStringLiteral("nwm_products");
const QString Journal = QStringLiteral("crm_actions");
// Keys of the per-user cache items in TUserAccessContext: each list asks for its own item by key,
// so two lists sharing a key would read each other's ids.
constexpr TGUID AgencyListIdentity{"{614A0705-08A6-4DA3-BD9D-0B7B41D68322}"};
constexpr TGUID SocietyListIdentity{"{DF8BD3CA-EAF8-4F51-B931-3414B05C1145}"};
constexpr TGUID DownlineListIdentity{"{09EA1E44-D280-47AE-9CB9-CBEBBD151852}"};
constexpr TGUID ContractSocietyListIdentity{"{5E0B7C41-93D2-4F6A-8B1E-2C7D9A4F0E63}"};
constexpr TGUID ReadsContractsIdentity{"{A3F61D28-4C9E-4B07-9E5A-71D0B2C8E4F9}"};
// The identifier handed to the address plugin's GetAssignmentList to learn which address groups
// hold the societies.
const QString SocietiesIdentifier = QStringLiteral("{C07CDFE3-AFD6-4DBE-9A43-783A14394AFA}");
// Used only when the address plugin is absent or names no group, so SocietyGroups never returns an
// empty list.
const QString DefaultSocietyGroup = QStringLiteral("Gesellschaften");
// The check interval every cache item of this file is given: a cached list is looked at again no
// more than once every 1000 ms.
constexpr int ListCheckIntervalMs = 1000;

// Keeps the order and any duplicates but drops ids below 1; {5, 0, -1, 7, 5} gives {5, 7, 5}, and
// an all-invalid list gives an empty IN list.
QVariantList IdList(const QList<qint64>& AIDs) {
  QVariantList list;
  for (qint64 id : AIDs)
    if (id > 0) list << id;
  return list;
}

// An id below 1 names nobody: its condition matches no row, however "none" is stored.
void AddIDs(TDBSchemaFilters& AFilters, const QString& AField, const QList<qint64>& AIDs, TQVFilterLink ALink = qflAnd) {
  AFilters.AddFilter(AField, IdList(AIDs), qftIn, ALink);
}

// A single id goes through the same drop, so an AID of 0 (no logged-in address) leaves an empty IN
// list.
void AddID(TDBSchemaFilters& AFilters, const QString& AField, qint64 AID, TQVFilterLink ALink = qflAnd) {
  AddIDs(AFilters, AField, {AID}, ALink);
}

// AField IN (customerid of nwm_products where ...): answers the sub-query's filters.
TDBSchemaFilters& CustomersOfContracts(TDBSchemaFilters& AFilters, const QString& AField, TQVFilterLink ALink = qflAnd) {
  // Returns the sub-select's own filter set, not AFilters: the caller puts the contract conditions
  // there, and ALink joins the whole sub-select to the conditions already in AFilters.
  return AFilters.AddSubSelectFilter(AField, Contracts, QStringLiteral("customerid"), qftIn, ALink);
}

// Reads the distinct positive values of AField in the rows of ASchema whose "useraddressid" is
// AUserAddress, in the order they first appear. An address below 1 returns empty without opening a
// record set.
QList<qint64> ReadIDs(TDatabase& ADatabase, const QString& ASchema, const QString& AField, qint64 AUserAddress) {
  QList<qint64> ids;
  if (AUserAddress < 1) return ids;
  // The system scope and amNoAccessFilter keep the user's own row filters off this read, since the
  // result is itself an input to those filters.
  TSystemAccessScope system;
  TQVCustomRecordSet rs(ADatabase, ASchema);
  rs.SetAccessMode(amNoAccessFilter);
  rs.SetSelectFields({AField});
  // Only the raw ids are wanted, so the look-up captions of AField are not loaded.
  rs.SetLoadLookupValues(AField, false);
  rs.Filters().AddFilter(QStringLiteral("useraddressid"), AUserAddress);
  rs.Open();
  for (rs.First(); !rs.Eof(); rs.Next())
    if (const qint64 id = rs.AsInteger(AField); id > 0 && !ids.contains(id)) ids << id;
  return ids;
}

// "AKeyField is an insurer": among the addresses contracts name as their society, or a member of an address
// group of societies.
void AddInsurers(TDBSchemaFilters& AFilters, const QString& AKeyField, const QList<qint64>& ANamed, TQVFilterLink ALink = qflAnd) {
  // The group names go into the IN list as variants; SocietyGroups always yields at least one
  // name.
  QVariantList groups;
  for (const QString& group : TdmPluginQVNWMMain::SocietyGroups()) groups << group;
  // The bracket makes the inner OR apply to these two alternatives only; without it the qflOr
  // would join the group test to whatever AFilters held before. ALink joins the whole bracket.
  AFilters.AddFilterGroup(qfgOpen, ALink);
  // An empty ANamed makes this condition match nothing, so the group membership alone decides.
  AddIDs(AFilters, AKeyField, ANamed);
  // Key in addressid of "adr_addressassignments" whose assignmentid is an "adr_assignments" id
  // with "descr" among the group names: the address is assigned to one of the society groups.
  AFilters.AddSubSelectFilter(AKeyField, QStringLiteral("adr_addressassignments"), QStringLiteral("addressid"), qftIn, qflOr)
      .AddSubSelectFilter(QStringLiteral("assignmentid"), QStringLiteral("adr_assignments"), QStringLiteral("id"))
      .AddFilter(QStringLiteral("descr"), groups, qftIn);
  AFilters.AddFilterGroup(qfgClose);
}

// One row of the filter table in DeclareACLFilters: the schema the filter guards, the identifier
// that picks its handlers, its right number, how it joins the other filters, and its German and
// English captions.
struct TFilterRow {
  const char* Component;
  const char* Table;
  const char* Identifier;
  int Right;
  TACLQueryLink Link;
  const char* German;
  const char* English;
};

}  // namespace

// Hands back the cache item's list of the user's agencies; the item reads them with ReadIDs from
// "nwm_person_acl_agency" under the check interval, with the user's address id as its tag. A user
// without address gets an empty list.
QList<qint64> TdmPluginQVNWMMain::GetUserAgencyList(TUserAccessContext& AContext) {
  const qint64 user = AContext.AddressID();
  TUserAccessCacheItem& item = AContext.CacheItem(AgencyListIdentity);
  item.SetCaption(QStringLiteral("agencies"));
  return item
      .IDs(AContext.Database(), QStringLiteral("nwm_person_acl_agency"), ListCheckIntervalMs, user,
           [&] { return ReadIDs(AContext.Database(), QStringLiteral("nwm_person_acl_agency"), QStringLiteral("agencyid"), user); });
}

// Same as GetUserAgencyList, but for the "societyid" values of "nwm_person_acl_society".
QList<qint64> TdmPluginQVNWMMain::GetUserSocietyList(TUserAccessContext& AContext) {
  const qint64 user = AContext.AddressID();
  TUserAccessCacheItem& item = AContext.CacheItem(SocietyListIdentity);
  item.SetCaption(QStringLiteral("societies"));
  return item
      .IDs(AContext.Database(), QStringLiteral("nwm_person_acl_society"), ListCheckIntervalMs, user,
           [&] { return ReadIDs(AContext.Database(), QStringLiteral("nwm_person_acl_society"), QStringLiteral("societyid"), user); });
}

// The selling partners below the user, level by level: a person of another type, and everyone below him,
// is outside; a boss cycle ends where it meets a person already listed.
QList<qint64> TdmPluginQVNWMMain::GetUserDownlineList(TUserAccessContext& AContext) {
  // The tag holds both the user and the selling-partner assignment id, so a changed assignment
  // setting is told apart from the cached one.
  const qint64 user = AContext.AddressID();
  const qint64 sellingPartner = SellingPartnerAssignmentDBID();
  const QVariant tag = QVariantList{user, sellingPartner};
  TUserAccessCacheItem& item = AContext.CacheItem(DownlineListIdentity);
  item.SetCaption(QStringLiteral("downline"));
  return item
      .IDs(AContext.Database(), QStringLiteral("nwm_persons"), ListCheckIntervalMs, tag, [&] {
        QList<qint64> ids;
        // No address means no downline, not even the user himself.
        if (user < 1) return ids;
        // The user always comes first, whatever his own person type.
        ids << user;
        // Read without the user's filters, as in ReadIDs: the whole structure is needed to walk
        // it.
        TSystemAccessScope system;
        TQVCustomRecordSet rs(AContext.Database(), QStringLiteral("nwm_person_acl_struct"));
        rs.SetAccessMode(amNoAccessFilter);
        rs.SetSelectFields({QStringLiteral("bossid"), QStringLiteral("adressid")});
        // Only rows of the selling-partner type are read, so a person of another type never
        // appears in the map and nobody below him is reached.
        rs.Filters().AddFilter(QStringLiteral("ptypeid"), sellingPartner);
        rs.Open();
        // Maps each boss to the persons directly below him.
        QMultiHash<qint64, qint64> below;
        for (rs.First(); !rs.Eof(); rs.Next())
          below.insert(rs.AsInteger(QStringLiteral("bossid")), rs.AsInteger(QStringLiteral("adressid")));
        // ids doubles as the queue of a breadth-first walk: the loop reads ids.size() each round,
        // so persons appended below are visited in turn.
        QSet<qint64> seen{user};
        for (qsizetype i = 0; i < ids.size(); ++i) {
          const QList<qint64> children = below.values(ids[i]);
          // values() lists the most recently inserted value first, so the reverse walk appends
          // children in the order the rows came. Example: rows 10→20, 10→30, 20→40, 40→10 with
          // user 10 give 10, 20, 30, 40; the row back to 10 is skipped because 10 is seen.
          for (auto it = children.crbegin(); it != children.crend(); ++it)
            if (*it > 0 && !seen.contains(*it)) {
              seen.insert(*it);
              ids << *it;
            }
        }
        return ids;
      });
}

// The user's own address row and those of every selling partner below him.
void TdmPluginQVNWMMain::CVBDynamicACLFilterDownlineACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                               TDBSchemaFilters& ACLFilters, int, TUserAccessContext& AContext) {
  AddIDs(ACLFilters, QStringLiteral("id"), GetUserDownlineList(AContext));
}

// Customers named on a contract whose "ownerid" is the user or a person of his downline.
void TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerDownlineACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                                       TDBSchemaFilters& ACLFilters, int,
                                                                       TUserAccessContext& AContext) {
  AddIDs(CustomersOfContracts(ACLFilters, QStringLiteral("id")), QStringLiteral("ownerid"), GetUserDownlineList(AContext));
}

// An address is visible when it is one of the user's societies itself, or when it is the customer
// of a contract of one of those societies. An empty society list matches nothing.
void TdmPluginQVNWMMain::CVBDynamicACLFilterPersonsSocietyACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                                     TDBSchemaFilters& ACLFilters, int,
                                                                     TUserAccessContext& AContext) {
  const QList<qint64> societies = GetUserSocietyList(AContext);
  AddIDs(ACLFilters, QStringLiteral("id"), societies);
  AddIDs(CustomersOfContracts(ACLFilters, QStringLiteral("id"), qflOr), QStringLiteral("societyid"), societies);
}

// Contracts whose insurer is one of the user's societies; the table joins this filter with AND, so
// with an empty list no contract passes it.
void TdmPluginQVNWMMain::CVBDynamicACLFilterContratcsSocietyACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                                       TDBSchemaFilters& ACLFilters, int,
                                                                       TUserAccessContext& AContext) {
  AddIDs(ACLFilters, QStringLiteral("societyid"), GetUserSocietyList(AContext));
}

// The customers of the contracts the user sells, and the user's own address: the seller names himself as
// the selling partner of a contract he adds.
void TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerOwnACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                                  TDBSchemaFilters& ACLFilters, int, TUserAccessContext& AContext) {
  // Both conditions match nothing for a user without address.
  AddID(CustomersOfContracts(ACLFilters, QStringLiteral("id")), QStringLiteral("ownerid"), AContext.AddressID());
  AddID(ACLFilters, QStringLiteral("id"), AContext.AddressID(), qflOr);
}

void TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerBrokerACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                                     TDBSchemaFilters& ACLFilters, int,
                                                                     TUserAccessContext& AContext) {
  // Inside the contracts sub-select the two conditions are joined by OR: the user is the
  // contract's broker, or the user's address is an employee of the contract's broker.
  const qint64 user = AContext.AddressID();
  TDBSchemaFilters& contracts = CustomersOfContracts(ACLFilters, QStringLiteral("id"));
  AddID(contracts, QStringLiteral("brokerid"), user);
  // The broker the user's address belongs to (a broker's employee); an address naming none adds nothing.
  TDBSchemaFilters& employer =
      contracts.AddSubSelectFilter(QStringLiteral("brokerid"), QStringLiteral("adrivo_addresses_det"), QStringLiteral("brokerid"), qftIn, qflOr);
  AddID(employer, QStringLiteral("id"), user);
  // Keeps out addresses whose "brokerid" holds no broker.
  employer.AddFilter(QStringLiteral("brokerid"), 1, qftGreaterEqual);
}

void TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerRecruiterACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                                        TDBSchemaFilters& ACLFilters, int,
                                                                        TUserAccessContext& AContext) {
  // Customers named on a contract whose "recruiterid" is the user.
  AddID(CustomersOfContracts(ACLFilters, QStringLiteral("id")), QStringLiteral("recruiterid"), AContext.AddressID());
}

// An address is visible when it is one of the user's agencies, belongs to one of them through its
// own "agencyid", or is the customer of a contract of one of them.
void TdmPluginQVNWMMain::CVBDynamicACLFilterPersonsAgencyACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                                    TDBSchemaFilters& ACLFilters, int, TUserAccessContext& AContext) {
  const QList<qint64> agencies = GetUserAgencyList(AContext);
  AddIDs(ACLFilters, QStringLiteral("id"), agencies);
  AddIDs(ACLFilters, QStringLiteral("agencyid"), agencies, qflOr);
  AddIDs(CustomersOfContracts(ACLFilters, QStringLiteral("id"), qflOr), QStringLiteral("agencyid"), agencies);
}

// Contracts whose "agencyid" is one of the user's agencies. It is bound both to the inclusive and
// to the exclusive agency filter; the table's OR or AND link alone tells them apart.
void TdmPluginQVNWMMain::CVBDynamicACLFilterContratcsAgencyExclACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                                          TDBSchemaFilters& ACLFilters, int,
                                                                          TUserAccessContext& AContext) {
  AddIDs(ACLFilters, QStringLiteral("agencyid"), GetUserAgencyList(AContext));
}

// Contracts whose "creaid" is the user's address.
void TdmPluginQVNWMMain::CVBDynamicACLFilterOwnContractsACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                                   TDBSchemaFilters& ACLFilters, int, TUserAccessContext& AContext) {
  AddID(ACLFilters, QStringLiteral("creaid"), AContext.AddressID());
}

// Contracts whose "ownerid" (the contract's seller) is the user's address.
void TdmPluginQVNWMMain::CVBDynamicACLFilterOwnerContractsACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                                     TDBSchemaFilters& ACLFilters, int,
                                                                     TUserAccessContext& AContext) {
  AddID(ACLFilters, QStringLiteral("ownerid"), AContext.AddressID());
}

// Contracts whose "recruiterid" is the user's address.
void TdmPluginQVNWMMain::CVBDynamicACLFilterRecruiterACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                                TDBSchemaFilters& ACLFilters, int, TUserAccessContext& AContext) {
  AddID(ACLFilters, QStringLiteral("recruiterid"), AContext.AddressID());
}

// Contracts whose "brokerid" is the user's address.
void TdmPluginQVNWMMain::CVBDynamicACLFilterBrokerACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                             TDBSchemaFilters& ACLFilters, int, TUserAccessContext& AContext) {
  AddID(ACLFilters, QStringLiteral("brokerid"), AContext.AddressID());
}

// Journal rows whose "ownerid" is a customer named on a contract whose seller is the user.
void TdmPluginQVNWMMain::CVBDynamicACLFilterJournalIfPolicyACLFilter(const TCVBDynamicACLFilter*, const QString&,
                                                                      TDBSchemaFilters& ACLFilters, int,
                                                                      TUserAccessContext& AContext) {
  AddID(CustomersOfContracts(ACLFilters, QStringLiteral("ownerid")), QStringLiteral("ownerid"), AContext.AddressID());
}

// Each GetActive handler below answers with the same rule: the filter counts only in the
// enterprise access-control run mode. The filters bound to none of them are left to the host's
// default.
void TdmPluginQVNWMMain::CVBDynamicACLFilterDownlineGetActive(const TCVBDynamicACLFilter*, bool& Active) {
  Active = FRunMode.Contains(nwmEnterpriseACL);
}
void TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerDownlineGetActive(const TCVBDynamicACLFilter*, bool& Active) {
  Active = FRunMode.Contains(nwmEnterpriseACL);
}
void TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerBrokerGetActive(const TCVBDynamicACLFilter*, bool& Active) {
  Active = FRunMode.Contains(nwmEnterpriseACL);
}
void TdmPluginQVNWMMain::CVBDynamicACLFilterPersonsSocietyGetActive(const TCVBDynamicACLFilter*, bool& Active) {
  Active = FRunMode.Contains(nwmEnterpriseACL);
}
void TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerAgencyGetActive(const TCVBDynamicACLFilter*, bool& Active) {
  Active = FRunMode.Contains(nwmEnterpriseACL);
}

// The per-user pages over a user's agencies and societies, made by the client's factory from the module's
// form classes; the server build (and a process without a desktop) has none.
void TdmPluginQVNWMMain::CVBDynamicACLFilterPersonsAgencyGetUserConfigControl(const TCVBDynamicACLFilter*,
                                                                              QObject*& AConfigControl) {
#ifdef NWM_SERVER_BUILD
  // The server build has no page to offer, so the filter gets no per-user configuration control.
  AConfigControl = nullptr;
#else
  // The control is made by the client's factory from the named form class of this plug-in.
  AConfigControl = NewACLUserConfigControl(Plugin(), QStringLiteral("TfrmPluginAgencyUserACLSettings"));
#endif
}
void TdmPluginQVNWMMain::CVBDynamicACLFilterPersonsSocietyGetUserConfigControl(const TCVBDynamicACLFilter*,
                                                                               QObject*& AConfigControl) {
#ifdef NWM_SERVER_BUILD
  AConfigControl = nullptr;
#else
  AConfigControl = NewACLUserConfigControl(Plugin(), QStringLiteral("TfrmPluginSocietyUserACLSettings"));
#endif
}

// Static, so it reaches the address plugin through the global instance; without that instance or
// plugin, or with an empty list, the result is {"Gesellschaften"}.
QStringList TdmPluginQVNWMMain::SocietyGroups() {
  IExtFuncPluginAdresses* addresses = dmPluginQVNWMMain ? dmPluginQVNWMMain->AdrivoPlugin.GetPlugin() : nullptr;
  const QStringList groups = addresses ? addresses->GetAssignmentList(SocietiesIdentifier) : QStringList();
  return groups.isEmpty() ? QStringList{DefaultSocietyGroup} : groups;
}

QList<qint64> TdmPluginQVNWMMain::GetContractSocietyList(TUserAccessContext& AContext) {
  // The tag is empty, so the list is not per user: every context asks for the same set of contract
  // insurers.
  TUserAccessCacheItem& item = AContext.CacheItem(ContractSocietyListIdentity);
  item.SetCaption(QStringLiteral("insurers"));
  return item.IDs(AContext.Database(), Contracts, ListCheckIntervalMs, QVariant(), [&] {
    QList<qint64> ids;
    TSystemAccessScope system;
    TQVCustomRecordSet rs(AContext.Database(), Contracts);
    rs.SetAccessMode(amNoAccessFilter);
    rs.SetSelectFields({QStringLiteral("societyid")});
    rs.SetLoadLookupValues(QStringLiteral("societyid"), false);
    // DISTINCT with "societyid" >= 1 gives each insurer once and leaves out contracts without one.
    rs.SetDistinct(true);
    rs.Filters().AddFilter(QStringLiteral("societyid"), 1, qftGreaterEqual);
    rs.Open();
    for (rs.First(); !rs.Eof(); rs.Next()) ids << rs.AsInteger(QStringLiteral("societyid"));
    return ids;
  });
}

// Uses the logged-in user's context when there is one; otherwise a context got from
// TUserAccessContext::Of for the host database, so background work still gets the list.
void TdmPluginQVNWMMain::AddInsurerFilter(TDBSchemaFilters& AFilters, const QString& AKeyField, TQVFilterLink ALink) {
  QList<qint64> named;
  if (const TUserAccess* user = TUserAccess::Current())
    named = GetContractSocietyList(user->Context());
  else
    named = GetContractSocietyList(*TUserAccessContext::Of(HostDatabaseRef(), -1));
  AddInsurers(AFilters, AKeyField, named, ALink);
}

void TdmPluginQVNWMMain::DeclareACLFilters() {
  // The two tables listed for the host's classic access control, with the contract fields it may
  // test.
  QVACLDataTableController = {
      {Contracts, QStringLiteral("Verträge/Policen"), {QStringLiteral("customerid"), QStringLiteral("prtypeid")}},
      {QStringLiteral("nwm_producttypes"), QStringLiteral("Produkte"), {}},
  };
  // Fifteen rows; the loop below turns them, in this order, into the filters ACLFilters() returns.
  // The two "exclusive" filters, CONTRACTSOCIETY and CONTRACTAGENCYEXCL, join with AND and so
  // narrow what the OR-joined filters allow.
  static const TFilterRow Rows[] = {
      {"CVBDynamicACLFilterDownline", "adresses", "DOWNLINEACL", 1, aqlOR,
       "Zugriff auf Berater in der Berater-Downline des angemeldeten Benutzers", "Salesman-Downline of active user."},
      {"CVBDynamicACLFilterCustomerDownline", "adresses", "DOWNLINECUSTACL", 2, aqlOR,
       "Zugriff auf Kunden (Policen-Berater) der Berater-Downline des angemeldeten Benutzers",
       "Customers of the Salesman-Downline of active user"},
      {"CVBDynamicACLFilterPersonsSociety", "adresses", "PERSONCONTRACTSOCIETY", 3, aqlOR,
       "Zugriff auf Kunden mit einer Police mit einer dem angemeldeten Benutzer zugeordneten Gesellschaft",
       "Access to customers with a policy with a provider assigned to the logged in user"},
      {"CVBDynamicACLFilterContratcsSociety", "nwm_products", "CONTRACTSOCIETY", 4, aqlAND,
       "Exklusiv-Zugriff auf Policen einer dem angemeldeten Benutzer zugeordneten Gesellschaft",
       "Access to policies of a provider associated with the logged in user"},
      {"CVBDynamicACLFilterCustomerOwn", "adresses", "OWNCONTRACTCUSTACL", 5, aqlOR,
       "Zugriff auf Berater-Kunden (Policen-Berater) des angemeldeten Benutzers",
       "Access to customers by policy sales person of the logged in user"},
      {"CVBDynamicACLFilterCustomerBroker", "adresses", "BROKERCONTRACTCUSTACL", 7, aqlOR,
       "Zugriff auf Makler-Kunden (Policen-Makler) des angemeldeten Benutzers",
       "Access to customers by policy broker of the logged in user"},
      {"CVBDynamicACLFilterCustomerRecruiter", "adresses", "RECRUITERCONTRACTCUSTACL", 8, aqlOR,
       "Zugriff auf Vermittler-Kunden (Policen-Vermittler) des angemeldeten Benutzers",
       "Access to customers by policy intermediary of the logged in user"},
      {"CVBDynamicACLFilterPersonsAgency", "adresses", "PERSONCONTRACTAGENCY", 9, aqlOR,
       "Zugriff auf Agentur-Kunden oder Kunden einer Police einer dem angemeldeten Benutzer zugeordneten Agentur",
       "Access to agency customers or customers of a policy of an agency assigned to the logged in user"},
      {"CVBDynamicACLFilterContratcsAgency", "nwm_products", "CONTRACTAGENCY", 10, aqlOR,
       "Inklusiv-Zugriff auf Policen einer dem angemeldeten Benutzer zugeordneten Agentur",
       "Inclusive access to policies of an agency assigned to the logged in user"},
      {"CVBDynamicACLFilterContratcsAgencyExcl", "nwm_products", "CONTRACTAGENCYEXCL", 11, aqlAND,
       "Exklusiv-Zugriff auf Policen einer dem angemeldeten Benutzer zugeordneten Agentur",
       "Exclusive access to policies of an agency assigned to the logged in user"},
      {"CVBDynamicACLFilterOwnContracts", "nwm_products", "OWNCONTRACTACL", 12, aqlOR,
       "Zugriff selbst erstellte Policen des angemeldeten Benutzers", "Access self created policies of the logged in user"},
      {"CVBDynamicACLFilterOwnerContracts", "nwm_products", "SALESPERSONCONTRACTACL", 13, aqlOR,
       "Zugriff auf Policen mit Berater des angemeldeten Benutzers", "Access to policies with sales person of the logged in user"},
      {"CVBDynamicACLFilterRecruiter", "nwm_products", "RECRUITERCONTRACTACL", 14, aqlOR,
       "Zugriff auf Policen mit Vermittler des angemeldeten Benutzers",
       "Access to policies with intermediary of the logged-in user"},
      {"CVBDynamicACLFilterBroker", "nwm_products", "BROKERCONTRACTACL", 15, aqlOR,
       "Zugriff auf Policen mit Broker des angemeldeten Benutzers", "Access to policies with broker of the logged-in user"},
      {"CVBDynamicACLFilterJournalIfPolicy", "crm_actions", "SALESPERSONJOURNALIFPOLACL", 16, aqlOR,
       "Zugriff auf Journal wenn angemeldeter Benutzer Berater einer Police ist",
       "Access to journal when logged in user is sales person of a policy"},
  };
  using namespace std::placeholders;
  // Wraps a member handler with this module as its object, so the filter's callback slot can take
  // it; each bind helper below does the same for another callback signature.
  const auto bindFilter = [this](void (TdmPluginQVNWMMain::*AHandler)(const TCVBDynamicACLFilter*, const QString&,
                                                                      TDBSchemaFilters&, int, TUserAccessContext&)) {
    return std::bind(AHandler, this, _1, _2, _3, _4, _5);
  };
  const auto bindActive = [this](void (TdmPluginQVNWMMain::*AHandler)(const TCVBDynamicACLFilter*, bool&)) {
    return std::bind(AHandler, this, _1, _2);
  };
  const auto bindConfig = [this](void (TdmPluginQVNWMMain::*AHandler)(const TCVBDynamicACLFilter*, QObject*&)) {
    return std::bind(AHandler, this, _1, _2);
  };
  // Handlers are chosen by the identifier read back from the new filter; an identifier that no
  // branch names leaves the filter without a handler.
  for (const TFilterRow& row : Rows) {
    auto filter = std::make_unique<TCVBDynamicACLFilter>(this, Plugin()->ModuleGUID(), QLatin1String(row.Table),
                                                         QLatin1String(row.Identifier), row.Right, row.Link,
                                                         TLangText(QString::fromUtf8(row.German), QString::fromUtf8(row.English)));
    const QString id = filter->Identifier();
    if (id == u"DOWNLINEACL") {
      filter->OnACLFilter = bindFilter(&TdmPluginQVNWMMain::CVBDynamicACLFilterDownlineACLFilter);
      filter->OnGetActive = bindActive(&TdmPluginQVNWMMain::CVBDynamicACLFilterDownlineGetActive);
    } else if (id == u"DOWNLINECUSTACL") {
      filter->OnACLFilter = bindFilter(&TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerDownlineACLFilter);
      filter->OnGetActive = bindActive(&TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerDownlineGetActive);
    } else if (id == u"PERSONCONTRACTSOCIETY" || id == u"CONTRACTSOCIETY") {
      filter->OnACLFilter = bindFilter(id == u"CONTRACTSOCIETY" ? &TdmPluginQVNWMMain::CVBDynamicACLFilterContratcsSocietyACLFilter
                                                                 : &TdmPluginQVNWMMain::CVBDynamicACLFilterPersonsSocietyACLFilter);
      filter->OnGetActive = bindActive(&TdmPluginQVNWMMain::CVBDynamicACLFilterPersonsSocietyGetActive);
      filter->OnGetUserConfigControl = bindConfig(&TdmPluginQVNWMMain::CVBDynamicACLFilterPersonsSocietyGetUserConfigControl);
    } else if (id == u"OWNCONTRACTCUSTACL") {
      filter->OnACLFilter = bindFilter(&TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerOwnACLFilter);
    } else if (id == u"BROKERCONTRACTCUSTACL") {
      filter->OnACLFilter = bindFilter(&TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerBrokerACLFilter);
      filter->OnGetActive = bindActive(&TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerBrokerGetActive);
    } else if (id == u"RECRUITERCONTRACTCUSTACL") {
      filter->OnACLFilter = bindFilter(&TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerRecruiterACLFilter);
    } else if (id == u"PERSONCONTRACTAGENCY" || id == u"CONTRACTAGENCY" || id == u"CONTRACTAGENCYEXCL") {
      filter->OnACLFilter = bindFilter(id == u"PERSONCONTRACTAGENCY" ? &TdmPluginQVNWMMain::CVBDynamicACLFilterPersonsAgencyACLFilter
                                                                      : &TdmPluginQVNWMMain::CVBDynamicACLFilterContratcsAgencyExclACLFilter);
      filter->OnGetActive = bindActive(&TdmPluginQVNWMMain::CVBDynamicACLFilterPersonsSocietyGetActive);
      filter->OnGetUserConfigControl = bindConfig(&TdmPluginQVNWMMain::CVBDynamicACLFilterPersonsAgencyGetUserConfigControl);
    } else if (id == u"OWNCONTRACTACL") {
      filter->OnACLFilter = bindFilter(&TdmPluginQVNWMMain::CVBDynamicACLFilterOwnContractsACLFilter);
    } else if (id == u"SALESPERSONCONTRACTACL") {
      filter->OnACLFilter = bindFilter(&TdmPluginQVNWMMain::CVBDynamicACLFilterOwnerContractsACLFilter);
    } else if (id == u"RECRUITERCONTRACTACL") {
      filter->OnACLFilter = bindFilter(&TdmPluginQVNWMMain::CVBDynamicACLFilterRecruiterACLFilter);
    } else if (id == u"BROKERCONTRACTACL") {
      // The contract broker filter uses the customer broker's GetActive handler, so it too counts
      // only in enterprise mode.
      filter->OnACLFilter = bindFilter(&TdmPluginQVNWMMain::CVBDynamicACLFilterBrokerACLFilter);
      filter->OnGetActive = bindActive(&TdmPluginQVNWMMain::CVBDynamicACLFilterCustomerBrokerGetActive);
    } else if (id == u"SALESPERSONJOURNALIFPOLACL") {
      filter->OnACLFilter = bindFilter(&TdmPluginQVNWMMain::CVBDynamicACLFilterJournalIfPolicyACLFilter);
    }
    // The module owns each filter through FACLFilters for its whole life.
    FACLFilters.push_back(std::move(filter));
  }
  // Whoever reads contracts sees their insurers, whatever his address filters say: a seller names the insurer
  // of his contract and reads it on his contracts. Whether the user reads contracts is kept with his rights.
  FInsurersVisible = std::make_unique<TCVBVisibleRows>(this, Addresses);
  // Adds the insurer test to the rows of "adresses" the user may see, but only for a user who may
  // read contracts.
  FInsurersVisible->OnVisibleRows = [this](const TCVBVisibleRows*, TDBSchemaFilters& AFilters, TUserAccessContext& AContext) {
    TDatabase& db = AContext.Database();
    TUserAccessCacheItem& reads = AContext.CacheItem(ReadsContractsIdentity);
    reads.SetCaption(QStringLiteral("reads contracts"));
    // The cached list stands for a yes or no: {1} when the user may read "nwm_products", empty
    // when not; it is keyed to "main_userrights" under the usual interval.
    const bool readsContracts = !reads
                                     .IDs(db, QStringLiteral("main_userrights"), ListCheckIntervalMs, QVariant(), [&] {
                                       // The read runs under the scope of the context's user, not
                                       // the system, so MayRead answers for that user.
                                       const TAccessScopeGuard own(TAccessScope{std::make_shared<TUserAccess>(db, AContext.UserID()), false});
                                       return db.MayRead(Contracts) ? QList<qint64>{1} : QList<qint64>();
                                     })
                                     .isEmpty();
    // The insurers are matched on the address "id", from the named contract societies and the
    // society groups.
    if (readsContracts) AddInsurers(AFilters, QStringLiteral("id"), GetContractSocietyList(AContext));
  };
}
