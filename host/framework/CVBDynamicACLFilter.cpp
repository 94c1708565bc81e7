#include "host/framework/CVBDynamicACLFilter.h"

#include "host/framework/CVBLang.h"
#include "host/rtl/TextCheck.h"

#include "host/framework/HostRegistries.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserAccessContext.h"
#include "host/framework/UserRights.h"

#include "host/data/AccessScope.h"
#include "host/data/Catalogue.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"
#include "host/data/SchemaFilters.h"

#include <QReadWriteLock>

namespace {
QReadWriteLock& Lock() {
  static QReadWriteLock lock;
  return lock;
}
QList<const TCVBDynamicACLFilter*>& Filters() {
  static QList<const TCVBDynamicACLFilter*> filters;
  return filters;
}
QList<const TCVBVisibleRows*>& VisibleRows() {
  static QList<const TCVBVisibleRows*> rows;
  return rows;
}
}  // namespace

TCVBVisibleRows::TCVBVisibleRows(TDeclarationOwner AOwner, QString ATable) : FOwner(AOwner), FTable(std::move(ATable)) {
  QWriteLocker lock(&Lock());
  VisibleRows() << this;
}

TCVBVisibleRows::~TCVBVisibleRows() {
  QWriteLocker lock(&Lock());
  VisibleRows().removeAll(this);
}

QList<const TCVBVisibleRows*> TCVBVisibleRows::All() {
  QReadLocker lock(&Lock());
  return VisibleRows();
}

TCVBDynamicACLFilter::TCVBDynamicACLFilter(TDeclarationOwner AOwner, const TGUID& AModule, QString ASQLTableName,
                                           QString AIdentifier, int ARightID, TACLQueryLink ALink, TLangText ACaption)
    : FOwner(AOwner),
      FModule(AModule),
      FSQLTableName(std::move(ASQLTableName)),
      FIdentifier(std::move(AIdentifier)),
      FRightID(ARightID),
      FLink(ALink),
      FCaption(std::move(ACaption)) {
  HostRegistries().AccessFilters.Add(FIdentifier, {FOwner, FIdentifier, FCaption, FSQLTableName});
  QWriteLocker lock(&Lock());
  Filters() << this;
}

TCVBDynamicACLFilter::~TCVBDynamicACLFilter() {
  {
    QWriteLocker lock(&Lock());
    Filters().removeAll(this);
  }
  HostRegistries().AccessFilters.Remove(FIdentifier, [this](const TAccessFilterDeclaration& ADeclaration) {
    return ADeclaration.Owner == FOwner;
  });
}

bool TCVBDynamicACLFilter::Active() const {
  bool active = true;
  if (OnGetActive) OnGetActive(this, active);
  return active;
}

void TCVBDynamicACLFilter::BuildCondition(TDBSchemaFilters& AFilters, int AAccessMode, TUserAccessContext& AContext) const {
  if (OnACLFilter) OnACLFilter(this, FSQLTableName, AFilters, AAccessMode, AContext);
}

QObject* TCVBDynamicACLFilter::UserConfigControl() const {
  QObject* control = nullptr;
  if (OnGetUserConfigControl) OnGetUserConfigControl(this, control);
  return control;
}

QList<const TCVBDynamicACLFilter*> TCVBDynamicACLFilter::All() {
  QReadLocker lock(&Lock());
  return Filters();
}

QList<const TCVBDynamicACLFilter*> TCVBDynamicACLFilter::Effective(const QString& ATable, const TUserAccess& AUser) {
  QList<const TCVBDynamicACLFilter*> result;
  QStringList grants;  // read once, when a filter watches the table
  bool read = false;
  for (const TCVBDynamicACLFilter* filter : All()) {
    if (filter->SQLTableName().compare(ATable, Qt::CaseInsensitive) != 0) continue;
    if (!read) {
      grants = AUser.FilterGrants();
      read = true;
    }
    if (grants.contains(TUserAccess::FilterGrantKey(filter->Module(), filter->RightID())) && filter->Active()) result << filter;
  }
  return result;
}

namespace {

// A schema showing another table's rows through a column ("access"), that table perhaps showing a third's:
// the links from the schema to the table whose filters decide, at most MaxAccessDepth of them; nullptr when
// a table of the chain is not in the catalogue.
constexpr int MaxAccessDepth = 8;
struct TAccessLink {
  QString Field;
  const TCatalogueSchema* Table;
};

const TCatalogueSchema* DecidingTable(const TCatalogue& ACatalogue, const TCatalogueSchema& ASchema, QList<TAccessLink>* ALinks) {
  const TCatalogueSchema* current = &ASchema;
  for (int depth = 0; !current->AccessTable.isEmpty(); ++depth) {
    if (depth == MaxAccessDepth)
      throw Exception(QStringLiteral("the access tables of \"%1\" form a chain longer than %2").arg(ASchema.Name).arg(MaxAccessDepth));
    const TCatalogueSchema* next = ACatalogue.FindSchema(current->AccessTable);
    if (!next) return nullptr;  // its module is not loaded, nor are its filters
    if (ALinks) *ALinks << TAccessLink{current->AccessField, next};
    current = next;
  }
  return current;
}

}  // namespace

namespace {

// Deep enough for a journal entry of a claim of a contract; a longer chain of linked tables is cut.
constexpr int MaxLinkDepth = 4;
thread_local int linkDepth = 0;

// The deciding table's rows that name rows of other tables follow those rows' access: for each link
// "(field names nothing OR field IN (key of table where the user's conditions))", when the user's conditions
// of that table say anything.
void AppendLinkedRows(TDatabase& ADatabase, const TCatalogueSchema& ATable, TDBSchemaFilters& AFilters, int AAccessMode,
                      const TUserAccess& AUser) {
  if (ATable.AccessLinks.isEmpty() || linkDepth >= MaxLinkDepth) return;
  ++linkDepth;
  struct TLeave {
    ~TLeave() { --linkDepth; }
  } leave;
  bool restricted = false;
  for (const TCatalogueSchema::TAccessLink& link : ATable.AccessLinks) {
    const TCatalogueSchema* linked = ADatabase.Catalogue().FindSchema(link.Table);
    if (!linked || !linked->HasKey()) continue;  // its module is not loaded
    TDBSchemaFilters conditions;
    TCVBDynamicACLFilter::AppendUserFilters(ADatabase, linked->Name, conditions, AAccessMode, AUser);
    if (conditions.IsEmpty()) continue;
    restricted = true;
    AFilters.AddFilterGroup(qfgOpen, qflAnd);
    bool first = true;
    if (link.UnlessLinked)  // a row naming something through another link follows that link alone
      for (const TCatalogueSchema::TAccessLink& other : ATable.AccessLinks) {
        const TCatalogueSchema* otherTable = ADatabase.Catalogue().FindSchema(other.Table);
        if (&other == &link || other.UnlessLinked || !otherTable || !otherTable->HasKey()) continue;
        AFilters.AddFilterGroup(qfgOpen, first ? qflAnd : qflOr);
        if (!other.KindField.isEmpty()) AFilters.AddFilter(other.KindField, other.KindValue);
        AFilters.AddFilter(other.Field, 1, qftGreaterEqual);
        AFilters.AddFilterGroup(qfgClose);
        first = false;
      }
    if (!link.KindField.isEmpty()) {
      AFilters.AddFilter(link.KindField, link.KindValue, qftNotEqual, first ? qflAnd : qflOr);  // a row of another kind
      first = false;
    }
    AFilters.AddFilter(link.Field, QVariant(), qftEqual, first ? qflAnd : qflOr);
    AFilters.AddFilter(link.Field, 1, qftLess, qflOr);
    AFilters.AddSubSelectFilter(link.Field, linked->Name, linked->KeyField, qftIn, qflOr).AddFilters(conditions, qflAnd);
    AFilters.AddFilterGroup(qfgClose);
  }
  if (!restricted || !ATable.AccessLinksOnly) return;
  // Only rows that name a row of a loaded linked table: (kind = K AND field >= 1) OR ...
  AFilters.AddFilterGroup(qfgOpen, qflAnd);
  bool first = true;
  for (const TCatalogueSchema::TAccessLink& link : ATable.AccessLinks) {
    const TCatalogueSchema* linked = ADatabase.Catalogue().FindSchema(link.Table);
    if (!linked || !linked->HasKey()) continue;
    AFilters.AddFilterGroup(qfgOpen, first ? qflAnd : qflOr);
    if (!link.KindField.isEmpty()) AFilters.AddFilter(link.KindField, link.KindValue);
    AFilters.AddFilter(link.Field, 1, qftGreaterEqual);
    AFilters.AddFilterGroup(qfgClose);
    first = false;
  }
  AFilters.AddFilterGroup(qfgClose);
}

}  // namespace

void TCVBDynamicACLFilter::AppendUserFilters(TDatabase& ADatabase, const QString& ASchema, TDBSchemaFilters& AFilters,
                                             int AAccessMode, const TUserAccess& AUser) {
  const TCatalogueSchema* schema = ADatabase.Catalogue().FindSchema(ASchema);
  if (!schema) return;
  QList<TAccessLink> links;
  const TCatalogueSchema* deciding = DecidingTable(ADatabase.Catalogue(), *schema, &links);
  if (!deciding) return;
  const TCatalogueSchema& tableSchema = *deciding;
  const QList<const TCVBDynamicACLFilter*> filters = Effective(tableSchema.Name, AUser);
  TDBSchemaFilters combined;
  if (!filters.isEmpty()) {
    TUserAccessContext& context = AUser.Context();
    // A filter that adds no condition lets no row through.
    auto condition = [&](const TCVBDynamicACLFilter* AFilter) {
      TDBSchemaFilters c;
      AFilter->BuildCondition(c, AAccessMode, context);
      if (c.IsEmpty()) c.AddFilter(tableSchema.KeyField, QVariantList(), qftIn);
      return c;
    };
    bool inclusive = false;
    for (const TCVBDynamicACLFilter* filter : filters)
      inclusive = inclusive || filter->ACLQueryLink() == aqlOR;
    if (inclusive) {
      combined.AddFilterGroup(qfgOpen, qflAnd);
      bool first = true;
      for (const TCVBDynamicACLFilter* filter : filters) {
        if (filter->ACLQueryLink() != aqlOR) continue;
        combined.AddFilters(condition(filter), first ? qflAnd : qflOr);
        first = false;
      }
      combined.AddFilterGroup(qfgClose);
    }
    for (const TCVBDynamicACLFilter* filter : filters)
      if (filter->ACLQueryLink() == aqlAND) combined.AddFilters(condition(filter), qflAnd);
  }
  AppendLinkedRows(ADatabase, tableSchema, combined, AAccessMode, AUser);
  if (combined.IsEmpty()) return;
  // Whatever his filters say, a user sees his own address and what follows it (his payouts, his statement),
  // and the rows the modules declare visible to him (the insurers, to a reader of contracts).
  TDBSchemaFilters widening;
  if (const qint64 own = AUser.AddressID(); own > 0 && tableSchema.Name.compare(QLatin1String("adresses"), Qt::CaseInsensitive) == 0)
    widening.AddFilter(tableSchema.KeyField, own, qftEqual);
  for (const TCVBVisibleRows* rows : TCVBVisibleRows::All()) {
    if (!rows->OnVisibleRows || rows->Table().compare(tableSchema.Name, Qt::CaseInsensitive) != 0) continue;
    TDBSchemaFilters condition;
    rows->OnVisibleRows(rows, condition, AUser.Context());
    widening.AddFilters(condition, widening.IsEmpty() ? qflAnd : qflOr);
  }
  if (!widening.IsEmpty()) {
    TDBSchemaFilters widened;
    widened.AddFilters(combined, qflAnd);
    widened.AddFilters(widening, qflOr);
    combined = std::move(widened);
  }
  // Each link narrows to the rows whose column names a row of the next table the user sees.
  // A schema showing its unlinked rows: (field IS NULL OR field IN (...)).
  const bool unlinked = schema->AccessShowsUnlinked && !links.isEmpty();
  if (unlinked) {
    AFilters.AddFilterGroup(qfgOpen, qflAnd);
    AFilters.AddFilter(links.first().Field, QVariant(), qftEqual);
  }
  TDBSchemaFilters* target = &AFilters;
  for (qsizetype i = 0; i < links.size(); ++i)
    target = &target->AddSubSelectFilter(links[i].Field, links[i].Table->Name, links[i].Table->KeyField, qftIn,
                                         unlinked && i == 0 ? qflOr : qflAnd);
  target->AddFilters(combined, qflAnd);
  if (unlinked) AFilters.AddFilterGroup(qfgClose);
}

namespace {
// Whether access filters can narrow the rows of ASchema: its deciding table's, or those of a table its rows
// link to.
bool Watched(const TCatalogue& ACatalogue, const QString& ASchema, int ADepth) {
  const TCatalogueSchema* schema = ACatalogue.FindSchema(ASchema);
  const TCatalogueSchema* deciding = schema ? DecidingTable(ACatalogue, *schema, nullptr) : nullptr;
  if (!deciding) return false;
  for (const TCVBDynamicACLFilter* filter : TCVBDynamicACLFilter::All())
    if (filter->SQLTableName().compare(deciding->Name, Qt::CaseInsensitive) == 0) return true;
  if (ADepth < MaxLinkDepth)
    for (const TCatalogueSchema::TAccessLink& link : deciding->AccessLinks)
      if (Watched(ACatalogue, link.Table, ADepth + 1)) return true;
  return false;
}
}  // namespace

namespace {
// The refusal of a change to a table only administrators may change, in the active language.
QString AdministratorsOnlyText(const QString& ATable) {
  const TUserAccess* user = TUserAccess::Current();
  const bool german = TCVBLang::ActiveLanguage() == QLatin1String("de");
  const QString login = user ? EscapeLineControlCharacters(user->Login()) : german ? QStringLiteral("(niemand angemeldet)") : QStringLiteral("(nobody logged in)");
  return (german ? QStringLiteral("Änderungen an \"%1\": nur ein Administrator darf sie vornehmen, der Benutzer \"%2\" ist keiner.")
                 : QStringLiteral("Changes to \"%1\": only an administrator may make them, and the user \"%2\" is none."))
      .arg(ATable, login);
}
}  // namespace

namespace {
// The refusal of a read of a table only administrators may read, in the active language.
QString ReadAdministratorsOnlyText(const QString& ATable) {
  const TUserAccess* user = TUserAccess::Current();
  const bool german = TCVBLang::ActiveLanguage() == QLatin1String("de");
  const QString login = user ? EscapeLineControlCharacters(user->Login()) : german ? QStringLiteral("(niemand angemeldet)") : QStringLiteral("(nobody logged in)");
  return (german ? QStringLiteral("Lesen von \"%1\": nur ein Administrator darf es, der Benutzer \"%2\" ist keiner.")
                 : QStringLiteral("Reading \"%1\": only an administrator may, and the user \"%2\" is none."))
      .arg(ATable, login);
}
}  // namespace

void TCVBDynamicACLFilter::Install(TDatabase& ADatabase) {
  TDatabase* database = &ADatabase;
  ADatabase.SetAccessFilterHook([database](const QString& ASchema, TDBSchemaFilters& AFilters, int AAccessMode) {
    if (const TUserAccess* user = TUserAccess::Current()) AppendUserFilters(*database, ASchema, AFilters, AAccessMode, *user);
  });
  ADatabase.SetAccessFilteredTest([database](const QString& ASchema) { return Watched(database->Catalogue(), ASchema, 0); });
  // A table's write right: held by the scope's user (nobody logged in holds none); right 0 is an
  // administrator's. The system scope is a module's own work (a run, the rows a deletion takes with it), which
  // the command that started it checked; an import's scope reads every row but asks every write.
  ADatabase.SetWriteRightTest([](const QString& AModule, int ARight) {
    const TAccessScope scope = TAccessScope::Current();
    if (!scope.AsksWrites()) return true;
    const TUserAccess* user = TUserAccess::Current();
    if (!user && scope.System) return true;  // an import run by code without a login, as before
    if (ARight == TCatalogueSchema::ReadByUsers) return user != nullptr;  // a table every user reads
    if (ARight <= 0) return user && user->IsAdministrator();
    return user && user->HasRight(TGUID::fromString(AModule), ARight);
  });
  // The table as the modules caption it in the user's language.
  ADatabase.SetWriteRightRefusal([database](const TCatalogueSchema& ATable) {
    const QString caption = database->Catalogue().Caption(ATable.Name, QString());
    const QString table = caption.isEmpty() ? (ATable.Caption.isEmpty() ? ATable.Name : ATable.Caption) : caption;
    if (ATable.WriteRight <= 0) return AdministratorsOnlyText(table);
    return TUserRights::ChangeMissingText(table, TGUID::fromString(ATable.WriteRightModule), ATable.WriteRight);
  });
  // A read refused names the table's first declared right (administrators when it declares none).
  ADatabase.SetReadRightRefusal([database](const TCatalogueSchema& ATable) {
    const QString caption = database->Catalogue().Caption(ATable.Name, QString());
    const QString table = caption.isEmpty() ? (ATable.Caption.isEmpty() ? ATable.Name : ATable.Caption) : caption;
    for (const TCatalogueSchema::TReadRight& right : ATable.ReadRights)
      if (right.Right > 0) return TUserRights::ReadMissingText(table, TGUID::fromString(right.Module), right.Right);
    if (ATable.WriteRight > 0) return TUserRights::ReadMissingText(table, TGUID::fromString(ATable.WriteRightModule), ATable.WriteRight);
    return ReadAdministratorsOnlyText(table);
  });
  // The rows of a table the user does not see: asked in his own scope, his read right (when asked for) and his
  // row filters; a key that names no row is among them.
  ADatabase.SetHiddenRowsHook([database](const QString& ATable, const QList<qint64>& AIDs, bool AAskReadRight) {
    const TUserAccess* user = TUserAccess::Current();
    const TCatalogueSchema* table = database->Catalogue().FindSchema(ATable);
    if (!user || !table || !table->HasKey()) return QList<qint64>();
    const TAccessScopeGuard own(TAccessScope{TAccessScope::Current().User, false, false, !AAskReadRight});
    if (!database->MayRead(table->Name)) return AIDs;
    TDBSchemaFilters conditions;
    AppendUserFilters(*database, table->Name, conditions, amDefault, *user);
    if (conditions.IsEmpty()) return QList<qint64>();
    QVariantList ids;
    for (qint64 id : AIDs) ids << id;
    TClientSQL visible(*database, table->Name, csaSelect);
    visible.AddField(table->KeyField);
    visible.Filters().AddFilter(table->KeyField, ids, qftIn);
    visible.Filters().AddFilters(conditions, qflAnd);
    visible.Execute();
    QList<qint64> hidden = AIDs;
    for (const QVariantList& row : visible.Rows()) hidden.removeAll(row.value(0).toLongLong());
    return hidden;
  });
  // A reference to a row the user does not see names the field and the table, never the row.
  ADatabase.SetReferenceRefusal([database](const TCatalogueSchema& ATable, const TCatalogueField& AField, const TCatalogueSchema& ANamed) {
    const auto caption = [&](const TCatalogueSchema& ASchema) {
      const QString own = database->Catalogue().Caption(ASchema.Name, QString());
      return own.isEmpty() ? (ASchema.Caption.isEmpty() ? ASchema.Name : ASchema.Caption) : own;
    };
    const QString own = database->Catalogue().Caption(ATable.Name, AField.Name);
    const QString field = own.isEmpty() ? (AField.Caption.isEmpty() ? AField.Name : AField.Caption) : own;
    return (TCVBLang::ActiveLanguage() == QLatin1String("de") ? QStringLiteral("\"%1\": Das Feld \"%2\" nennt keine Zeile von \"%3\", die Sie sehen dürfen.")
                                                              : QStringLiteral("\"%1\": the field \"%2\" names no row of \"%3\" that you may see."))
        .arg(caption(ATable), field, caption(ANamed));
  });
  ADatabase.SetCreatorHook([] {
    const TUserAccess* user = TUserAccess::Current();
    return user ? user->AddressID() : qint64(-1);
  });
}
