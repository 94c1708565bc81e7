/*
 * Registers an XML import and export part for addresses and a quick-search mode that finds
 * addresses by name. Both are made on the first TAddressModule::Acquire and dropped on the last
 * Release. Import hands each item to the shared import processor, then writes its birthday to the
 * address details and links its comma-separated group names, creating any group that does not
 * exist yet. Export writes the filtered addresses under the same field names the import reads, and
 * adds each address's groups, read one record-set page at a time. TAddressModule's static helpers
 * add search, group, contact-person and address-type filters and read assignment names from the
 * global settings.
 */
#include "host/modules/AddressImport.h"
#include "host/modules/AdrivoPlugin.h"

#include "host/framework/CVBLang.h"
#include "host/framework/HostDeclarations.h"
#include "host/framework/QVFilterHandlerClient.h"

#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/dataimport/CustomXMLImportProcessor.h"
#include "host/dataimport/QVXMLImportContainer.h"
#include "host/dataimport/QVXMLImportSession.h"
#include "host/dataimport/RecordSetExport.h"
#include "host/data/QVRecordSet.h"
#include "host/qvxml/IQVXMLWriter.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Exceptions.h"

#include <QMutex>

namespace {

// The part's identifier is used by the part declaration, the export check, the export context
// calls and the item name, which is this identifier plus "_item".
const QString AddressPart = QStringLiteral("addresses_adr");

class TAddressImportContainer {
public:
  // The caption is taken in the language that is active when the container is made, and it stays
  // that way until the container is made again.
  TAddressImportContainer() : FContainer(this, QStringLiteral("addresses")) {
    TQVXMLImportPart part;
    part.Identifier = AddressPart;
    part.Caption = TLangText(QStringLiteral("Adressen"), QStringLiteral("Addresses")).In(TCVBLang::ActiveLanguage());
    part.TranslationSchema = QStringLiteral("@table:adresses");
    // An item under any of these element names is imported as an address.
    part.ItemNames = {QStringLiteral("crm_address_item"), QStringLiteral("address_item"), QStringLiteral("customer_item")};
    FContainer.Parts() << part;
    // Starting a part is passed on to the shared processor, which later imports each of the part's
    // items.
    FContainer.OnBeginPart = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const TXMLDataStore& AData) {
      FProcessor.BeginPart(APart, AData, QString(), false);
    };
    FContainer.OnImportData = [this](TQVXMLImportContainer&, TXMLImportPartHandler& APart, const QString& AName,
                                     const TXMLDataStore& AData) { Import(APart, AName, AData); };
    // Renames in place, one element at a time, so a renamed "firstname" is not renamed again.
    // {name, firstname, city} becomes {surname, name, city} before the extra fields are appended.
    FContainer.OnGetFields = [](TQVXMLImportContainer&, const QString&, QStringList& AFields, bool) {
      // The import names of the address columns.
      for (QString& field : AFields) {
        if (field == u"name")
          field = QStringLiteral("surname");
        else if (field == u"firstname")
          field = QStringLiteral("name");
      }
      // These fields are not address columns. Import reads them for the birthday, the match keys
      // and the groups.
      AFields << QStringLiteral("birthday") << QStringLiteral("crm_address_source") << QStringLiteral("crm_address_ident")
              << QStringLiteral("crm_address_sourcefields") << QStringLiteral("crm_address_groups");
    };
    FContainer.OnExportData = [this](TQVXMLImportContainer&, const QString& APart, IQVXMLWriter* AWriter, QString& AError) {
      // Only the address part can be exported; any other part sets AError and answers false.
      if (APart != AddressPart) {
        AError = QStringLiteral("part '%1' has no export").arg(APart);
        return false;
      }
      Export(AWriter);
      return true;
    };
  }

private:
  // The addresses the writer's filter selects, named as the import names them, with their groups.
  void Export(IQVXMLWriter* AWriter) {
    TQVXMLExportContext::BeginPartExport(AddressPart);
    // The destructor pairs EndPartExport with the BeginPartExport above, even when writing raises.
    struct TEnd {
      ~TEnd() { TQVXMLExportContext::EndPartExport(AddressPart); }
    } end;
    TDatabase& db = HostDatabaseRef();
    TQVRecordSet rows(db, QStringLiteral("adresses"));
    // The rows are narrowed by the writer's parameters for this part before anything is written.
    ApplyXMLWriterFilter(rows, AWriter->Get_Params(AddressPart), QStringLiteral("impsource"), true);
    TAddressGroups groups(db);
    // At the field-name stage, "name" and "firstname" are renamed the way OnGetFields names them,
    // so an exported file reads back through the same import. At the row stage, each row gets its
    // comma-joined group names.
    WriteRecordSet(AddressPart, AddressPart + QStringLiteral("_item"), rows, AWriter, QStringLiteral("crm_address_source"),
                   QStringLiteral("crm_address_ident"), [&groups](TWriteRecordSetState& AState) {
                     if (AState.Stage == wrsFieldName) {
                       if (AState.FieldName == u"name")
                         *AState.OutputName = QStringLiteral("surname");
                       else if (AState.FieldName == u"firstname")
                         *AState.OutputName = QStringLiteral("name");
                     } else if (AState.Stage == wrsRowValues) {
                       AState.Values->SetValue(QStringLiteral("crm_address_groups"), groups.Of(AState.RecordSet));
                     }
                   });
  }

  // The group names of the addresses being written, read in bulk: the names once for the export, the
  // assignments once per page of addresses (the page the record set holds when a row is not known yet).
  class TAddressGroups {
  public:
    explicit TAddressGroups(TDatabase& ADb) : FDb(ADb) {}

    // When the current row's id is not in the page, all rows the record set holds are read at
    // once. With 50 rows, the first row costs one links query and the other 49 are answered from
    // FPage.
    QString Of(const TQVCustomRecordSet& ARows) {
      const qint64 id = ARows.AsInteger(QStringLiteral("id"));
      if (!FPage.contains(id))
        ReadPage(ARows);
      // An address without links answers an empty string. The names are joined with commas, the
      // separator Import splits on.
      return FPage.value(id).join(QLatin1Char(','));
    }

  private:
    void ReadPage(const TQVCustomRecordSet& ARows) {
      // The group names are read once per TAddressGroups, so once per export.
      if (!FNamesRead) {
        TClientSQL names(FDb, QStringLiteral("adr_assignments"), csaSelect);
        names.AddField(QStringLiteral("id"));
        names.AddField(QStringLiteral("descr"));
        names.Execute();
        for (const QVariantList& row : names.Rows())
          FNames.insert(row.value(0).toLongLong(), row.value(1).toString());
        FNamesRead = true;
      }
      // Only one page is kept. Every id gets an empty entry before the links are read, so an
      // address without groups counts as known and triggers no further read.
      FPage.clear();
      QVariantList ids;
      for (int row = 0; row < ARows.RecordCount(); ++row) {
        const qint64 id = ARows.Value(row, QStringLiteral("id")).toLongLong();
        ids << id;
        FPage.insert(id, {});
      }
      TClientSQL links(FDb, QStringLiteral("adr_addressassignments"), csaSelect);
      links.AddField(QStringLiteral("addressid"));
      links.AddField(QStringLiteral("assignmentid"));
      links.Filters().AddFilter(QStringLiteral("addressid"), ids, qftIn);
      links.Execute();
      for (const QVariantList& row : links.Rows()) {
        const auto name = FNames.constFind(row.value(1).toLongLong());
        QStringList& groups = FPage[row.value(0).toLongLong()];
        // Links to ids not found in "adr_assignments" are skipped, and a name linked twice is
        // listed once, in the order the links come back.
        if (name != FNames.cend() && !groups.contains(*name))
          groups << *name;
      }
    }

    TDatabase& FDb;
    bool FNamesRead = false;
    QHash<qint64, QString> FNames;
    QHash<qint64, QStringList> FPage;
  };

  void Import(TXMLImportPartHandler& APart, const QString& AName, const TXMLDataStore& AData) {
    // The copy lets default match fields be added without changing the caller's data; items that
    // bring their own "crm_address_sourcefields" keep them.
    TXMLDataStore data = AData;
    if (data.IndexOf(QStringLiteral("crm_address_sourcefields")) < 0)
      data.Add(QStringLiteral("crm_address_sourcefields"), TAddressModule::Instance().GetDefaultMatchFields());
    // ImportData answers the id of the address it wrote, and the birthday and the groups below are
    // keyed by that id.
    const qint64 id = FProcessor.ImportData(APart, AName, data, QStringLiteral("@table:adresses"), QStringLiteral("crm_address_source"),
                                            QStringLiteral("crm_address_ident"), QStringLiteral("Adresse '%s'"),
                                            QStringLiteral("surname"), false, nullptr, true);
    TDatabase& db = APart.Session().Database();
    // The birthday is written only when the item has one and the table "adrivo_addresses_det"
    // exists. Its row shares the address's id, so the row is updated when present and inserted
    // with that id otherwise.
    if (const int birthday = data.IndexOf(QStringLiteral("birthday")); birthday >= 0 && db.Catalogue().SchemaExists(QStringLiteral("adrivo_addresses_det"))) {
      const TCatalogueField& field = db.Catalogue().Field(QStringLiteral("adrivo_addresses_det"), QStringLiteral("birthday"));
      const QVariant value = TCustomXMLImportProcessor::TextToFieldValue(field, data.Text(birthday));
      TClientSQL exists(db, QStringLiteral("adrivo_addresses_det"), csaSelect);
      exists.AddField(QStringLiteral("id"));
      exists.Filters().AddFilter(QStringLiteral("id"), id);
      exists.Execute();
      TClientSQL write(db, QStringLiteral("adrivo_addresses_det"), exists.Rows().isEmpty() ? csaInsert : csaUpdate);
      if (exists.Rows().isEmpty())
        write.AddField(QStringLiteral("id"), id);
      else
        write.Filters().AddFilter(QStringLiteral("id"), id);
      write.AddField(QStringLiteral("birthday"), value);
      write.Execute();
    }
    // Each name is trimmed, and names left empty are skipped. "A, B,,A" gives A, B, A; the second
    // A is already linked and adds nothing.
    for (const QString& group : data.Value(QStringLiteral("crm_address_groups")).split(QLatin1Char(','), Qt::SkipEmptyParts)) {
      const QString name = group.trimmed();
      if (name.isEmpty())
        continue;
      TClientSQL find(db, QStringLiteral("adr_assignments"), csaSelect);
      find.AddField(QStringLiteral("id"));
      find.Filters().AddFilter(QStringLiteral("descr"), name);
      find.Execute();
      // Groups are matched by their exact descr. A missing one is inserted, and the value Execute
      // answers is taken as its id.
      qint64 assignment = find.Rows().isEmpty() ? -1 : find.Rows().first().value(0).toLongLong();
      if (assignment < 0) {
        TClientSQL add(db, QStringLiteral("adr_assignments"), csaInsert);
        add.AddField(QStringLiteral("descr"), name);
        assignment = add.Execute();
      }
      TClientSQL linked(db, QStringLiteral("adr_addressassignments"), csaSelect);
      linked.AddField(QStringLiteral("id"));
      linked.Filters().AddFilter(QStringLiteral("addressid"), id);
      linked.Filters().AddFilter(QStringLiteral("assignmentid"), assignment);
      linked.Execute();
      // An existing link is kept as it is, so importing the same item again adds no duplicate
      // links.
      if (!linked.Rows().isEmpty())
        continue;
      TClientSQL link(db, QStringLiteral("adr_addressassignments"), csaInsert);
      link.AddField(QStringLiteral("addressid"), id);
      link.AddField(QStringLiteral("assignmentid"), assignment);
      link.Execute();
    }
    // Set last, after the birthday and the groups have been written.
    APart.Session().LastWrittenID = id;
  }

  TQVXMLImportContainer FContainer;
  TCustomXMLImportProcessor FProcessor;
};

// Guards Users and the two objects that Acquire and Release make and drop.
QMutex& Lock() {
  static QMutex lock;
  return lock;
}
// The number of Acquire calls not yet matched by a Release.
int Users = 0;
std::unique_ptr<TAddressImportContainer>& Container() {
  static std::unique_ptr<TAddressImportContainer> container;
  return container;
}

// The module's quick-search mode "by name" on lists of addresses.
class TAddressNameSearchMode {
public:
  // Declares one search mode under the module's identifier, with German and English captions, and
  // makes it the default.
  TAddressNameSearchMode() : FClient(this) {
    TQVFilterHandlerItem& item = FClient.Add();
    item.Identifier = TAddressModule::NameSearchMode();
    item.Caption = TLangText(QStringLiteral("Suche nach Name"), QStringLiteral("Search by name"));
    item.Hint = TLangText(QStringLiteral("Sucht Adressen nach Firmen-, Nach- oder Vorname und nach den ihnen zugeordneten Namen"),
                          QStringLiteral("Searches addresses by company, last or first name and by the names linked to them"));
    item.UseAsDefault = true;
    // The mode is offered only on lists that IsAddressList accepts.
    FClient.OnGetSchemaSupported = [](TQVFilterHandlerClient*, TQVFilterHandlerItem&, const TDBFieldSchemaItem& ASchema, bool& ASupported) {
      ASupported = IsAddressList(ASchema);
    };
    FClient.OnApplyFilter = [](TQVFilterHandlerClient*, TQVFilterHandlerItem& AItem, const TDBFieldSchemaItem& ASchema, const QString& AGroup) {
      // The filter value for the group is applied against the list's key field, through the same
      // filter that AddNameSearchFilter builds.
      TAddressModule::AddNameSearchFilter(ASchema.Filters(), ASchema.KeyFieldName(), AItem.GetFilterValue(AGroup).toString());
    };
  }

private:
  // "adresses", its look-ups, or a list keyed by an address.
  static bool IsAddressList(const TDBFieldSchemaItem& ASchema) {
    const QString name = ASchema.TableName();
    // Table names are compared ignoring case; any table whose name starts with "adrivo_simpleadr"
    // counts.
    if (name.compare(QStringLiteral("adresses"), Qt::CaseInsensitive) == 0 || name.startsWith(QStringLiteral("adrivo_simpleadr"), Qt::CaseInsensitive))
      return true;
    const QString key = ASchema.KeyFieldName();
    // A list with no key field gets an empty referenced table and is not an address list.
    const QString referenced = key.isEmpty() ? QString() : ASchema.ReferencedTable(key);
    return referenced.compare(QStringLiteral("adresses"), Qt::CaseInsensitive) == 0 ||
           referenced.compare(QStringLiteral("adrivo_addresses_det"), Qt::CaseInsensitive) == 0;
  }

  TQVFilterHandlerClient FClient;
};

std::unique_ptr<TAddressNameSearchMode>& NameSearch() {
  static std::unique_ptr<TAddressNameSearchMode> mode;
  return mode;
}

}  // namespace

// The match fields Import adds to items that bring none.
QString TAddressModule::GetDefaultMatchFields() { return QStringLiteral("name,surname"); }

// Without global settings the list is empty. The entry under "ADDRESSES" is split at commas and
// trimmed, so " Kunde , ,Lieferant" gives {"Kunde", "Lieferant"}.
QStringList TAddressModule::GetAssignmentList(const QString& AAddressIdentifier) {
  TSettingsStore* settings = HostGlobalSettings();
  if (!settings)
    return {};
  QStringList result;
  for (const QString& name : settings->ReadString(QStringLiteral("ADDRESSES"), AAddressIdentifier, QString()).split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!name.trimmed().isEmpty())
      result << name.trimmed();
  return result;
}

void TAddressModule::AddSearchFilter(TDBSchemaFilters& AFilters, const QString& AText) {
  // The text must match one of the three name fields, joined with AND; the global full-search
  // setting decides how the like filter searches.
  AddMultiFieldLikeFilter(AFilters, AText, QStringLiteral("name,firstname,companyname"),
                          TQVCustomFilterHandlerControl::GetGlobalFullSlowSearch(nullptr), qflAnd);
}

const TGUID& TAddressModule::NameSearchMode() {
  static const TGUID mode = TGUID::fromString(QStringLiteral("{EBFBBE82-B784-4118-8789-FF674B69448D}"));
  return mode;
}

void TAddressModule::AddNameSearchFilter(TDBSchemaFilters& AFilters, const QString& AKeyField, const QString& AText) {
  // Simplifying leaves single spaces, so the split below finds no empty words, and a blank text
  // adds no filter at all.
  const QString text = AText.simplified();
  if (text.isEmpty())
    return;
  const bool full = TQVCustomFilterHandlerControl::GetGlobalFullSlowSearch(nullptr);
  const QString names = QStringLiteral("name,firstname,companyname");
  const QString addresses = QStringLiteral("adresses");
  // The group is joined to the other filters with AND, while its alternatives are joined with OR.
  // For "Anna Huber", a category name may match the whole text, one name field may match the whole
  // text, or "Anna" and "Huber" may each match one of the names.
  AFilters.AddFilterGroup(qfgOpen, qflAnd);
  // A name linked to the address in any category.
  AddFieldLikeFilter(AFilters.AddSubSelectFilter(AKeyField, QStringLiteral("adr_categorynames"), QStringLiteral("addressid"), qftIn, qflOr),
                     QStringLiteral("name"), text, qflAnd, full);
  // The whole text begins a name of the address ...
  AddMultiFieldLikeFilter(AFilters.AddSubSelectFilter(AKeyField, addresses, QStringLiteral("id"), qftIn, qflOr), text, names, full, qflAnd);
  // ... or each of its words does ("Anna Huber", "HUBER ANNA").
  const QStringList words = text.split(u' ');
  // A single word is already covered by the whole-text alternative.
  if (words.size() > 1) {
    TDBSchemaFilters& each = AFilters.AddSubSelectFilter(AKeyField, addresses, QStringLiteral("id"), qftIn, qflOr);
    for (const QString& word : words)
      AddMultiFieldLikeFilter(each, word, names, full, qflAnd);
  }
  AFilters.AddFilterGroup(qfgClose);
}

namespace {
// Ids that are zero or negative are dropped from the list.
QVariantList Ids(const QList<qint64>& AIDs) {
  QVariantList ids;
  for (qint64 id : AIDs)
    if (id > 0) ids << id;
  return ids;
}
}  // namespace

void TAddressModule::AddAssignmentFilter(TDBSchemaFilters& AFilters, qint64 AAssignmentID) {
  AFilters.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("adr_addressassignments"), QStringLiteral("addressid"))
      .AddFilter(QStringLiteral("assignmentid"), Ids({AAssignmentID}), qftIn);
}

// Selects addresses whose id is the relatedaddressid of a relation held by AAddressID. An empty
// ARelationKinds admits every kind.
void TAddressModule::AddContactPersonFilter(TDBSchemaFilters& AFilters, qint64 AAddressID, const QList<int>& ARelationKinds) {
  TDBSchemaFilters& relations =
      AFilters.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("adr_relations"), QStringLiteral("relatedaddressid"));
  relations.AddFilter(QStringLiteral("addressid"), Ids({AAddressID}), qftIn);
  if (!ARelationKinds.isEmpty()) {
    QVariantList kinds;
    for (int kind : ARelationKinds) kinds << kind;
    relations.AddFilter(QStringLiteral("relationkind"), kinds, qftIn);
  }
}

// The names come from the settings for one or two identifiers. An address passes when it is linked
// to an assignment whose descr is one of those names.
void TAddressModule::AddAddressTypeFilter(TDBSchemaFilters& AFilters, const QString& AAddressIdentifier, const QString& ASecondIdentifier) {
  QVariantList names;
  for (const QString& name : GetAssignmentList(AAddressIdentifier)) names << name;
  if (!ASecondIdentifier.isEmpty())
    for (const QString& name : GetAssignmentList(ASecondIdentifier)) names << name;
  AFilters.AddSubSelectFilter(QStringLiteral("id"), QStringLiteral("adr_addressassignments"), QStringLiteral("addressid"))
      .AddSubSelectFilter(QStringLiteral("assignmentid"), QStringLiteral("adr_assignments"), QStringLiteral("id"))
      .AddFilter(QStringLiteral("descr"), names, qftIn);
}

// The item is rebuilt on every change of its source.
void TAddressModule::ListSourceChanged(TAddressListSourceItem& AItem) { AItem.Rebuild(); }

TAddressModule& TAddressModule::Instance() {
  static TAddressModule module;
  return module;
}

void TAddressModule::Acquire() {
  QMutexLocker lock(&Lock());
  // Only the first caller makes the import container and the search mode; later callers only
  // count. Each Acquire needs one Release.
  if (Users++ == 0) {
    Container() = std::make_unique<TAddressImportContainer>();
    NameSearch() = std::make_unique<TAddressNameSearchMode>();
  }
}

void TAddressModule::Release() {
  QMutexLocker lock(&Lock());
  // The last Release drops the two objects in the reverse order of their making.
  if (--Users == 0) {
    NameSearch().reset();
    Container().reset();
  }
}
