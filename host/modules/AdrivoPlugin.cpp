/*
 * Implements the address module's accessor: it declares the address rights, reads and guards the
 * installation's company setting, and searches, captions, deletes, creates, shows and picks
 * addresses through the host database and main interface. Each accessor counts itself into
 * TAddressModule on construction and out on destruction, so the import container lives as long as
 * any accessor. Address types and list sources that an accessor declares go into process-wide
 * registries tagged with that accessor, and its destructor removes them. Name searches, both the
 * one-shot TAdrivoPlugin::SearchByName and the cached TAddressNameSearch, first collect candidate
 * ids by name and then narrow them through the shared MeetCriteria.
 */
#include "host/modules/AdrivoPlugin.h"

#include "host/modules/AddressImport.h"

#include "host/framework/CVBLang.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/UserAccess.h"

#include "host/data/ClientSQL.h"
#include "host/data/IQVSQLEditNotify.h"
#include "host/data/QVRecordDependencyHandlerClient.h"

#include "host/rtl/Variant.h"
#include "host/rtl/Exceptions.h"
#include "host/data/Database.h"
#include "host/data/Catalogue.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/CVBNonModalRecordSet.h"
#include "host/framework/MainInterface.h"
#include "host/framework/RecordEditorService.h"
#include "host/framework/QVPopupMenu.h"
#include "host/framework/UserRights.h"

#include <QMutex>
#include <QSet>
#include <algorithm>

namespace {
// The addresses' host right: who may change addresses, their details, relations, assignments and notes
// (the address tables' "writeright").
const bool EditRightDeclared = TUserRights::DeclareHostRight(
    TGUID("{5C3A6E1D-8B2F-4C7A-9E41-2D6F0B8A7C15}"), 100, {QStringLiteral("Adressen bearbeiten"), QStringLiteral("Edit addresses")},
    QStringLiteral("Adressen"));
// Who may read addresses, their details, contact persons, relations, assignments and notes (the address
// tables' "readright"): whoever works with customers; the edit right reads too.
const bool ReadRightDeclared = TUserRights::DeclareHostRight(
    TGUID("{5C3A6E1D-8B2F-4C7A-9E41-2D6F0B8A7C15}"), 101, {QStringLiteral("Adressen lesen"), QStringLiteral("Read addresses")},
    QStringLiteral("Adressen"));
}

// Acquire pairs with the Release in the destructor; the first live accessor creates the import
// container that GetPlugin's instance works with.
TAdrivoPlugin::TAdrivoPlugin(TDeclarationOwner AOwner) : FOwner(AOwner) { TAddressModule::Acquire(); }

IExtFuncPluginAdresses* TAdrivoPlugin::GetPlugin() const { return &TAddressModule::Instance(); }

namespace {
// Function-local statics are created on first use, so the lock and the list exist before any
// accessor registers a source, whatever the static initialisation order.
QMutex& ListSourcesLock() {
  static QMutex lock;
  return lock;
}
// Holds raw pointers to every accessor's list sources in declaration order; the items stay owned
// by their accessor's FListSources, and every access goes through ListSourcesLock.
QList<TAddressListSourceItem*>& ListSources() {
  static QList<TAddressListSourceItem*> sources;
  return sources;
}
}  // namespace

// Unregisters this accessor's sources under the lock before FListSources frees them, so
// AllListSources never hands out a dangling pointer. Then it drops the module count and removes
// only the address types whose Owner is this accessor's FOwner.
TAdrivoPlugin::~TAdrivoPlugin() {
  {
    QMutexLocker lock(&ListSourcesLock());
    for (const auto& source : FListSources) ListSources().removeAll(source.get());
  }
  TAddressModule::Release();
  AddressTypes().RemoveWhere([this](const TAddressTypeDeclaration& AType) { return AType.Owner == FOwner; });
}

namespace {
const QString CompanySection = QStringLiteral("HOST");
const QString CompanyKey = QStringLiteral("COMPANY");

// The address the setting names, whether or not it is still there (-1: none set).
qint64 CompanySetting(TDatabase& ADatabase) {
  const qint64 id = TGlobalSettings(ADatabase).ReadInt64(CompanySection, CompanyKey, -1);
  return id > 0 ? id : -1;
}

// Existence check by one id-only select: true as soon as a row with that id comes back.
bool AddressExists(TDatabase& ADatabase, qint64 AAddressID) {
  TClientSQL sql(ADatabase, QStringLiteral("adresses"), csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.Filters().AddFilter(QStringLiteral("id"), AAddressID);
  sql.Execute();
  return !sql.Rows().isEmpty();
}

// Picks the German text only when the active language is exactly "de"; every other language gets
// the English one.
QString CompanyText(const char* ADe, const char* AEn) {
  return QString::fromUtf8(TCVBLang::ActiveLanguage() == u"de" ? ADe : AEn);
}
}  // namespace

qint64 TAdrivoPlugin::GetCompanyAddressID() const { return CompanyAddressID(HostDatabaseRef()); }

// Unlike CompanySetting, this also requires the address to exist: a setting of 42 whose row was
// deleted gives -1.
qint64 TAdrivoPlugin::CompanyAddressID(TDatabase& ADatabase) {
  const qint64 id = CompanySetting(ADatabase);
  return id > 0 && AddressExists(ADatabase, id) ? id : -1;
}

// With a current user who is not an administrator this throws ERightMissing. With no current user
// the right check is skipped, and only the existence check below applies.
void TAdrivoPlugin::SetCompanyAddressID(TDatabase& ADatabase, qint64 AAddressID) {
  if (TUserAccess* user = TUserAccess::Current(); user && !user->IsAdministrator())
    throw ERightMissing(CompanyText("Nur ein Administrator wählt die Firma der Installation.",
                                    "Only an administrator chooses the installation's company."));
  // Only positive ids are checked for existence; 0 or a negative id clears the setting instead of
  // writing it.
  if (AAddressID > 0 && !AddressExists(ADatabase, AAddressID))
    throw Exception(QStringLiteral("There is no address %1 to be the company").arg(AAddressID));
  TGlobalSettings settings(ADatabase);
  if (AAddressID > 0)
    settings.WriteInt64(CompanySection, CompanyKey, AAddressID);
  else
    settings.DeleteKey(CompanySection, CompanyKey);
}

// Uses the same rule as CompanyAddressID, but explains the failure. A setting of 42 with no such
// row gives "The address 42 set as the installation's company no longer exists. " followed by
// where to set it; no setting gives "not set" plus the same pointer.
QString TAdrivoPlugin::CompanyMissingText(TDatabase& ADatabase) {
  const qint64 id = CompanySetting(ADatabase);
  if (id > 0 && AddressExists(ADatabase, id))
    return {};
  const QString where = CompanyText("Ein Administrator wählt sie im Client unter \"Vertrieb / Beraterkonten\", Seite \"Firma\".",
                                    "An administrator chooses it in the client under \"Sales / Sales accounts\", page \"Company\".");
  if (id > 0)
    return CompanyText("Die Adresse %1, die als Firma der Installation festgelegt ist, gibt es nicht mehr. ",
                       "The address %1 set as the installation's company no longer exists. ")
               .arg(id) +
           where;
  return CompanyText("Die Firma der Installation ist nicht festgelegt. ", "The installation's company is not set. ") + where;
}

// Builds the caption as last name, blank, first name, trimmed. For company "Acme", name "Smith"
// and first "Ann" it gives "Acme (Smith Ann)"; without a company it gives "Smith Ann"; with only a
// company it gives "Acme". A row with all three empty yields an empty caption, the same as a
// missing row.
QString TAdrivoPlugin::GetAddressCaption(qint64 AAddressID) {
  if (AAddressID <= 0)
    return {};
  TClientSQL sql(HostDatabaseRef(), QStringLiteral("adresses"), csaSelect);
  for (const char* field : {"firstname", "name", "companyname"})
    sql.AddField(QLatin1String(field));
  sql.Filters().AddFilter(QStringLiteral("id"), AAddressID);
  sql.Execute();
  if (sql.Rows().isEmpty())
    return {};
  const QVariantList& row = sql.Rows().first();
  const QString first = row.value(0).toString(), name = row.value(1).toString(), company = row.value(2).toString();
  const QString person = (name + QLatin1Char(' ') + first).trimmed();
  if (company.isEmpty())
    return person;
  if (person.isEmpty())
    return company;
  return company + QStringLiteral(" (") + person + QLatin1Char(')');
}

// Both a missing assignment row and a lastchange value that does not convert to a date answer
// MinDateTime.
TDateTime TAdrivoPlugin::GetAssignmentLastChange(qint64 AAssignmentID) const {
  TClientSQL sql(HostDatabaseRef(), QStringLiteral("adr_assignments"), csaSelect);
  sql.AddField(QStringLiteral("lastchange"));
  sql.Filters().AddFilter(QStringLiteral("id"), AAssignmentID);
  sql.Execute();
  return sql.Rows().isEmpty() ? MinDateTime : VarToDateTimeDef(sql.Rows().first().value(0), MinDateTime);
}

void TAdrivoPlugin::AddAddressType(const QString& AIdentifier, const TLangText& ACaption) {
  // The identifier is both the registry key and the stored identifier, and the entry is tagged
  // with this accessor so that the destructor can remove it.
  AddressTypes().Add(AIdentifier, {FOwner, AIdentifier, ACaption});
}

// AIndex counts only this accessor's types in registry order. With types A (this owner), B
// (another owner) and C (this owner), index 1 names C. The new text fills all four language slots
// of the caption alike.
void TAdrivoPlugin::SetAddressTypeCaption(int AIndex, const QString& ACaption) {
  int index = 0;
  for (const TAddressTypeDeclaration& type : AddressTypes().Items()) {
    if (type.Owner != FOwner) continue;
    if (index++ == AIndex) {
      AddressTypes().Update(type.Identifier, [&](TAddressTypeDeclaration& AType) { AType.Caption = {ACaption, ACaption, ACaption, ACaption}; });
      return;
    }
  }
  throw Exception(QStringLiteral("The address module has no address type %1 of this module").arg(AIndex));
}

TNamedRegistry<TAddressTypeDeclaration>& TAdrivoPlugin::AddressTypes() {
  static TNamedRegistry<TAddressTypeDeclaration> types(QStringLiteral("address type list"), true);
  return types;
}

namespace {
// Normalises for name comparison: whitespace runs collapse to one blank, the ends are trimmed and
// letters are lowercased, so "  ACME   GmbH " becomes "acme gmbh".
QString Simplified(const QString& AText) { return AText.simplified().toLower(); }

// The names an address answers to: its company name, first and last name, and the three joined.
QSet<QString> NameKeys(const QVariantList& ARow) {
  // Index 0 of the row is the id, so the name columns start at 1, matching the field order the
  // callers select: id, companyname, firstname, name.
  const QString company = ARow.value(1).toString(), first = ARow.value(2).toString(), last = ARow.value(3).toString();
  QSet<QString> keys{Simplified(company), Simplified(first + u' ' + last), Simplified(company + u' ' + first + u' ' + last)};
  // Empty parts still produce keys such as "ann" for a person without a company, while a row with
  // all names empty produces the empty string, which is removed so it can never match.
  keys.remove(QString());
  return keys;
}

// Narrows the ids to the addresses that meet every criterion; an unknown criterion is an error.
QList<qint64> MeetCriteria(const QList<qint64>& AIDs, const QVariantMap& ACriteria) {
  if (ACriteria.isEmpty() || AIDs.isEmpty())
    return AIDs;
  static const QStringList TextColumns = {QStringLiteral("adress"),       QStringLiteral("zip"),
                                         QStringLiteral("city"),         QStringLiteral("snumber"),
                                         QStringLiteral("insnumber"),    QStringLiteral("ahvinsnumber"),
                                         QStringLiteral("custnumber")};
  TDatabase& db = HostDatabaseRef();
  QVariantList ids;
  for (qint64 id : AIDs)
    ids << id;
  QStringList columns;
  for (auto it = ACriteria.begin(); it != ACriteria.end(); ++it) {
    if (it.key() == u"birthday")
      continue;
    if (!TextColumns.contains(it.key()))
      throw Exception(QStringLiteral("Unknown address search criterion \"%1\"").arg(it.key()));
    columns << it.key();
  }
  // With no text criteria every id is still in the set; once text columns are queried, the set is
  // rebuilt from the rows returned, so an id without an address row drops out.
  QSet<qint64> met(AIDs.begin(), AIDs.end());
  if (!columns.isEmpty()) {
    TClientSQL sql(db, QStringLiteral("adresses"), csaSelect);
    sql.AddField(QStringLiteral("id"));
    for (const QString& column : columns)
      sql.AddField(column);
    sql.Filters().AddFilter(QStringLiteral("id"), ids, qftIn);
    sql.Execute();
    met.clear();
    for (const QVariantList& row : sql.Rows()) {
      bool all = true;
      for (int i = 0; i < columns.size() && all; ++i)
        all = Simplified(row.value(i + 1).toString()) == Simplified(ACriteria.value(columns[i]).toString());
      if (all)
        met.insert(row.value(0).toLongLong());
    }
  }
  // The birthday check intersects with the ids whose detail row has the same calendar day, so the
  // time of day is ignored. An id with no detail row, or with a birthday that does not convert,
  // matches only when the criterion also fails to convert, since both then fall back to
  // MinDateTime.
  if (ACriteria.contains(QStringLiteral("birthday"))) {
    const TDateTime day = VarToDateTimeDef(ACriteria.value(QStringLiteral("birthday")), MinDateTime);
    TClientSQL sql(db, QStringLiteral("adrivo_addresses_det"), csaSelect);
    sql.AddField(QStringLiteral("id"));
    sql.AddField(QStringLiteral("birthday"));
    sql.Filters().AddFilter(QStringLiteral("id"), ids, qftIn);
    sql.Execute();
    QSet<qint64> born;
    for (const QVariantList& row : sql.Rows())
      if (DateOf(VarToDateTimeDef(row.value(1), MinDateTime)) == DateOf(day))
        born.insert(row.value(0).toLongLong());
    met &= born;
  }
  // Walks AIDs rather than the set so the result keeps the caller's order, which SearchByName has
  // already sorted ascending.
  QList<qint64> result;
  for (qint64 id : AIDs)
    if (met.contains(id))
      result << id;
  return result;
}
}  // namespace

bool TAdrivoPlugin::SearchByName(const QString& AName, const QString& ACategory, const QVariantMap& ACriteria,
                                 QList<qint64>& AIDs) const {
  AIDs.clear();
  const QString name = Simplified(AName);
  if (name.isEmpty())
    return false;
  TDatabase& db = HostDatabaseRef();
  QList<qint64> found;
  // The category links are tried first. Only when none matches exactly does the search fall back
  // to the address names, so a category link always wins over a same-named address.
  if (!ACategory.isEmpty()) {
    TClientSQL links(db, QStringLiteral("adr_categorynames"), csaSelect);
    links.AddField(QStringLiteral("addressid"));
    links.AddField(QStringLiteral("name"));
    links.Filters().AddFilter(QStringLiteral("categoryid"), ACategory);
    // The LIKE filter only pre-selects rows containing the first word; the exact check below
    // compares whole normalised names. For "acme gmbh" the filter is "%acme%", and a link named
    // "Acme GmbH" then passes the equality test.
    links.Filters().AddFieldLikeFilter(QStringLiteral("name"), QLatin1Char('%') + name.section(u' ', 0, 0) + QLatin1Char('%'));
    links.Execute();
    for (const QVariantList& row : links.Rows())
      if (Simplified(row.value(1).toString()) == name && !found.contains(row.value(0).toLongLong()))
        found << row.value(0).toLongLong();
  }
  if (found.isEmpty()) {
    // Only addresses holding the name's first word can match it.
    TClientSQL sql(db, QStringLiteral("adresses"), csaSelect);
    for (const char* field : {"id", "companyname", "firstname", "name"})
      sql.AddField(QLatin1String(field));
    sql.Filters().AddMultiFieldLikeFilter(QLatin1Char('%') + name.section(u' ', 0, 0) + QLatin1Char('%'),
                                          {QStringLiteral("companyname"), QStringLiteral("firstname"), QStringLiteral("name")});
    sql.Execute();
    // An address matches when any of its name keys equals the normalised search text. For "ann
    // smith" that means first and last name, for "acme" the company, and for "acme ann smith" all
    // three joined.
    for (const QVariantList& row : sql.Rows())
      if (NameKeys(row).contains(name))
        found << row.value(0).toLongLong();
  }
  std::sort(found.begin(), found.end());
  AIDs = MeetCriteria(found, ACriteria);
  return !AIDs.isEmpty();
}

TAddressNameSearch::TAddressNameSearch(QString ACategory) : FCategory(std::move(ACategory)) {}

void TAddressNameSearch::Load() {
  TDatabase& db = HostDatabaseRef();
  // Reads every link of the category with no name filter, keyed by normalised name, and drops
  // duplicate ids per name.
  if (!FCategory.isEmpty()) {
    TClientSQL links(db, QStringLiteral("adr_categorynames"), csaSelect);
    links.AddField(QStringLiteral("addressid"));
    links.AddField(QStringLiteral("name"));
    links.Filters().AddFilter(QStringLiteral("categoryid"), FCategory);
    links.Execute();
    for (const QVariantList& row : links.Rows()) {
      QList<qint64>& ids = FLinked[Simplified(row.value(1).toString())];
      const qint64 id = row.value(0).toLongLong();
      if (!ids.contains(id))
        ids << id;
    }
  }
  // Reads the whole address table once. Later changes to addresses or links are not seen by this
  // object after the first search has loaded them.
  TClientSQL sql(db, QStringLiteral("adresses"), csaSelect);
  for (const char* field : {"id", "companyname", "firstname", "name"})
    sql.AddField(QLatin1String(field));
  sql.Execute();
  for (const QVariantList& row : sql.Rows())
    for (const QString& key : NameKeys(row))
      FNamed[key] << row.value(0).toLongLong();
  FLoaded = true;
}

bool TAddressNameSearch::SearchByName(const QString& AName, const QVariantMap& ACriteria, QList<qint64>& AIDs) {
  AIDs.clear();
  const QString name = Simplified(AName);
  if (name.isEmpty())
    return false;
  if (!FLoaded)
    Load();
  // Falls back to the name index only when the category has no link for the name, which gives the
  // same precedence as TAdrivoPlugin::SearchByName.
  QList<qint64> found = FLinked.value(name);
  if (found.isEmpty())
    found = FNamed.value(name);
  std::sort(found.begin(), found.end());
  AIDs = MeetCriteria(found, ACriteria);
  return !AIDs.isEmpty();
}

bool TAdrivoPlugin::SearchByCriteria(const QVariantMap& ACriteria, QList<qint64>& AIDs) const {
  AIDs.clear();
  if (ACriteria.isEmpty())
    return false;
  TDatabase& db = HostDatabaseRef();
  // The text criteria's first words select in SQL; the whole texts are compared afterwards.
  TClientSQL sql(db, QStringLiteral("adresses"), csaSelect);
  sql.AddField(QStringLiteral("id"));
  // Only keys that are fields of "adresses" become LIKE filters, on their first word. "birthday"
  // and non-field keys add no SQL filter, so criteria holding only "birthday" select every address
  // before MeetCriteria narrows them. Unknown keys still throw there.
  for (auto it = ACriteria.begin(); it != ACriteria.end(); ++it)
    if (it.key() != u"birthday" && db.Catalogue().Schema(QStringLiteral("adresses")).FindField(it.key()))
      sql.Filters().AddFieldLikeFilter(it.key(), QLatin1Char('%') + it.value().toString().simplified().section(u' ', 0, 0) + QLatin1Char('%'));
  sql.Execute();
  QList<qint64> all;
  for (const QVariantList& row : sql.Rows())
    all << row.value(0).toLongLong();
  AIDs = MeetCriteria(all, ACriteria);
  return !AIDs.isEmpty();
}

void TAdrivoPlugin::AddCategoryName(const QString& ACategory, const QString& AName, qint64 AAddressID) const {
  TClientSQL sql(HostDatabaseRef(), QStringLiteral("adr_categorynames"), csaInsert);
  sql.AddField(QStringLiteral("categoryid"), ACategory);
  sql.AddField(QStringLiteral("name"), AName);
  sql.AddField(QStringLiteral("addressid"), AAddressID);
  sql.Execute();
}

void TAdrivoPlugin::RemoveCategoryName(const QString& ACategory, const QString& AName, qint64 AAddressID) const {
  // Deletes every row with this category, name and address, so linking the same name twice and
  // removing it once leaves no link.
  TClientSQL sql(HostDatabaseRef(), QStringLiteral("adr_categorynames"), csaDelete);
  sql.Filters().AddFilter(QStringLiteral("categoryid"), ACategory);
  sql.Filters().AddFilter(QStringLiteral("name"), AName);
  sql.Filters().AddFilter(QStringLiteral("addressid"), AAddressID);
  sql.Execute();
}

bool TAdrivoPlugin::DeleteAddresses(const QList<qint64>& AIDs, bool AShowUserMessage, QString* ARefusedBy) const {
  // An empty list counts as success, with no dependency check and no SQL.
  if (AIDs.isEmpty()) return true;
  TDatabase& db = HostDatabaseRef();
  const QString table = QStringLiteral("adresses");
  // The record-dependency handlers run first. If one refuses, nothing is deleted, and ARefusedBy
  // is filled by that call.
  if (!TQVRecordDependencyHandlerClient::ExecuteAction(db, table, AIDs, AShowUserMessage, rdaDelete, ARefusedBy)) return false;
  QVariantList ids;
  for (qint64 id : AIDs) ids << id;
  TClientSQL sql(db, table, csaDelete);
  sql.Filters().AddFilter(QStringLiteral("id"), ids, qftIn);
  // Only ESQLEditRefused becomes a false answer here; any other exception from the delete
  // propagates to the caller.
  try {
    sql.Execute();
  } catch (const ESQLEditRefused& e) {
    // Refused in between by the deletion's own check (a contract added meanwhile).
    if (ARefusedBy) *ARefusedBy = e.Message();
    return false;
  }
  return true;
}

TAddressListSourceItem& TAdrivoPlugin::AddListSource(const QString& AIdentifier, const TLangText& ACaption, const TLangText& APickCaption,
                                                     const QString& AFilterDataSchema) {
  // Index is the item's position among this accessor's sources, taken before the push. Items are
  // heap-owned through unique_ptr, so the returned reference and the registered pointer stay valid
  // when the vector grows.
  auto item = std::make_unique<TAddressListSourceItem>();
  item->Index = int(FListSources.size());
  item->Identifier = AIdentifier;
  item->Caption = ACaption;
  item->PickCaption = APickCaption;
  item->FilterDataSchema = AFilterDataSchema;
  FListSources.push_back(std::move(item));
  // The registry is changed only while holding the lock, because the static list is shared by
  // every accessor.
  QMutexLocker lock(&ListSourcesLock());
  ListSources().append(FListSources.back().get());
  return *FListSources.back();
}

QList<TAddressListSourceItem*> TAdrivoPlugin::AllListSources() {
  QMutexLocker lock(&ListSourcesLock());
  // Returns a copy made under the lock, so callers can iterate it after the lock is released.
  return ListSources();
}

void TAddressListSourceItem::PickFilters(TDBSchemaFilters& AFilters) {
  if (OnCustomFilterDataFilter) OnCustomFilterDataFilter(*this, AFilters);
}

// Opens FilterDataSchema with only "id" selected, applies the source's pick filters, and returns
// the ids in ascending order.
QList<qint64> TAddressListSourceItem::PickList() {
  TQVRecordSet rows(HostDatabaseRef(), FilterDataSchema);
  rows.SetSelectFields({QStringLiteral("id")});
  PickFilters(rows.Filters());
  rows.AddOrder(QStringLiteral("id"));
  rows.Open();
  QList<qint64> ids;
  for (rows.First(); !rows.Eof(); rows.Next()) ids << rows.AsInteger(QStringLiteral("id"));
  return ids;
}

// The selection is stored before the query so that Rebuild repeats it. OnAddressFilter receives
// the selection and applies before OnCustomFilter; without either handler, every address id is
// returned.
const QList<qint64>& TAddressListSourceItem::Build(const QList<qint64>& ASelected, bool ASelectAll) {
  FSelected = ASelected;
  FSelectAll = ASelectAll;
  const QString key = QStringLiteral("id");
  TQVRecordSet rows(HostDatabaseRef(), QStringLiteral("adresses"));
  rows.SetSelectFields({key});
  if (OnAddressFilter) OnAddressFilter(*this, key, rows.Filters(), ASelected, ASelectAll);
  if (OnCustomFilter) OnCustomFilter(*this, key, rows.Filters());
  rows.AddOrder(key);
  rows.Open();
  FAddresses.clear();
  for (rows.First(); !rows.Eof(); rows.Next()) FAddresses << rows.AsInteger(key);
  // BuildCount lets callers see that the list was rebuilt, for example after Rebuild.
  ++FBuilds;
  return FAddresses;
}

void TAddressListSourceItem::FillPopUpMenu(TQVPopupMenu& AMenu, TQVMenuItem& ARoot) {
  if (OnFillPopUpMenu) OnFillPopUpMenu(*this, AMenu, ARoot);
}

namespace {
TAdrivoPlugin::TNewAddressDialog& NewAddressDialog() {
  static TAdrivoPlugin::TNewAddressDialog dialog;
  return dialog;
}
}  // namespace

// The installed dialog is a process-wide static shared by all accessors; installing an empty
// function restores the record-editor path in NewAddress.
void TAdrivoPlugin::SetNewAddressDialog(TNewAddressDialog ADialog) { NewAddressDialog() = std::move(ADialog); }

// An installed dialog takes precedence and receives the preset lines unparsed. Otherwise, without
// a main interface or record editor, the answer is -1.
qint64 TAdrivoPlugin::NewAddress(const QStringList& APresetLines) const {
  if (NewAddressDialog())
    return NewAddressDialog()(APresetLines);
  IMainInterface* main = HostMainInterface();
  if (!main || !main->RecordEditor())
    return -1;
  TCVBNonModalRecordSet address(HostDatabaseRef());
  address.SetSchemaName(QStringLiteral("adresses"));
  const TCatalogueSchema& schema = HostDatabaseRef().Catalogue().Schema(QStringLiteral("adresses"));
  for (const QString& line : APresetLines) {
    // Splits each line at its first "=": "zip=8000" presets zip with "8000" and "@name=A=B"
    // presets name with "A=B". Lines without "=" or starting with it are skipped. The value is not
    // trimmed.
    const int equals = line.indexOf(u'=');
    if (equals <= 0)
      continue;
    QString field = line.left(equals).trimmed();
    if (field.startsWith(u'@'))
      field = field.mid(1);
    // Only the address's own fields take a preset.
    if (schema.FindField(field))
      address.DefaultValues.insert(field, line.mid(equals + 1));
  }
  address.InitByDBID(rsaAdd, -1);
  // The modal add answers false when the user does not save, and then no id is returned.
  if (!address.ExecuteAction(rsaAdd, nullptr, rsmModal, {}))
    return -1;
  return address.ActiveRowID();
}

bool TAdrivoPlugin::ShowAddress(qint64 AAddressID) const {
  IMainInterface* main = HostMainInterface();
  // Ids of 0 or less, or a missing editor, answer false without the rights check.
  if (!main || !main->RecordEditor() || AAddressID <= 0)
    return false;
  // An address hidden from the user opens no editor: it does not exist for him.
  if (const QString refusal = TUserRights::RowRefusal(HostDatabaseRef(), QStringLiteral("adresses"), AAddressID); !refusal.isEmpty())
    throw Exception(refusal);
  TCVBNonModalRecordSet address(HostDatabaseRef());
  address.SetSchemaName(QStringLiteral("adresses"));
  address.InitByDBID(rsaEdit, AAddressID);
  return address.ExecuteAction(rsaEdit, nullptr, rsmModal, {});
}

namespace {
bool ChooseAddress(const QString& ATitle, const QString& AText, const QString& ADialog, qint64& AAddressID) {
  IMainInterface* main = HostMainInterface();
  IRecordSearchService* search = main ? main->RecordSearch() : nullptr;
  if (!search)
    return false;
  // The dialog starts on the given address or on none (-1). AAddressID is written only when a
  // dialog ran and returned a positive id.
  qint64 id = AAddressID > 0 ? AAddressID : -1;
  if (!search->SearchRecordIn(QStringLiteral("adresses"), ATitle, AText, ADialog, id) || id <= 0)
    return false;
  AAddressID = id;
  return true;
}
}  // namespace

bool TAdrivoPlugin::SelectAddress(const QString& ATitle, const QString& ACaption, qint64& AAddressID, const QString& ADialogIdentifier) const {
  return ChooseAddress(ATitle, ACaption, ADialogIdentifier, AAddressID);
}

bool TAdrivoPlugin::SearchAddress(const QString& ATitle, const QString& AText, qint64& AAddressID) const {
  return ChooseAddress(ATitle, AText, QString(), AAddressID);
}

QList<TAdrivoPlugin::TRelatedAddress> TAdrivoPlugin::RelatedAddresses(qint64 AAddressID) const {
  QList<TRelatedAddress> related;
  if (AAddressID <= 0)
    return related;
  QSet<qint64> ids;
  // Relations are stored one way round, so both directions are read to collect the address on the
  // other side. The set drops duplicates, ids of 0 or less and links of the address to itself.
  for (const auto& [own, other] : {std::pair{"addressid", "relatedaddressid"}, std::pair{"relatedaddressid", "addressid"}}) {
    TClientSQL sql(HostDatabaseRef(), QStringLiteral("adr_relations"), csaSelect);
    sql.AddField(QLatin1String(other));
    sql.Filters().AddFilter(QLatin1String(own), AAddressID);
    sql.Execute();
    for (const QVariantList& row : sql.Rows())
      if (const qint64 id = row.value(0).toLongLong(); id > 0 && id != AAddressID)
        ids.insert(id);
  }
  // Only the related addresses the user sees are named (and offered).
  QList<qint64> named(ids.cbegin(), ids.cend());
  for (qint64 hidden : HostDatabaseRef().HiddenRows(QStringLiteral("adresses"), named))
    named.removeAll(hidden);
  // Addresses without a caption, because they are gone or have empty names, are left out.
  for (qint64 id : named)
    if (const QString caption = GetAddressCaption(id); !caption.isEmpty())
      related.append({id, caption});
  // Sorts captions with the locale's collation; equal captions are ordered by id so the order
  // stays stable between calls.
  std::sort(related.begin(), related.end(), [](const TRelatedAddress& A, const TRelatedAddress& B) {
    const int order = QString::localeAwareCompare(A.Caption, B.Caption);
    return order != 0 ? order < 0 : A.ID < B.ID;
  });
  return related;
}

void TAdrivoPlugin::FillRelatedAddressMenu(TQVPopupMenu& AMenu, TQVMenuItem& ARoot, qint64 AAddressID,
                                           const std::function<void(qint64 AAddressID)>& AOnChoose) const {
  for (const TRelatedAddress& address : RelatedAddresses(AAddressID)) {
    std::unique_ptr<TQVMenuItem> item = AMenu.NewItem(false);
    item->Caption = address.Caption;
    item->Tag = address.ID;
    // The lambda captures AOnChoose by value, so the menu item still holds the callback after this
    // call returns; the chosen id comes back through the item's Tag.
    item->OnClick = [AOnChoose](TQVMenuItem* ASender) {
      if (AOnChoose) AOnChoose(ASender->Tag);
    };
    ARoot.Add(std::move(item));
  }
}
