/*
 * Keeps a process-wide, mutex-guarded list of filter handler clients; each client adds itself when
 * constructed and leaves when destroyed. Quick search walks that list. Modes asks every item of
 * every client, through the client's call-back, whether it supports the schema. Apply finds a mode
 * by identifier, stores the search text on its item under a group named after the schema, and lets
 * the client add its conditions.
 */
#include "host/framework/QVFilterHandlerClient.h"

#include "host/framework/HostDatabase.h"
#include "host/framework/SettingsStore.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"

#include <QMutex>

namespace {
QMutex& Lock() {
  static QMutex lock;
  return lock;
}
QList<TQVFilterHandlerClient*>& Clients() {
  static QList<TQVFilterHandlerClient*> clients;
  return clients;
}
}  // namespace

QString TDBFieldSchemaItem::TableName() const { return FSchema.Name; }

QString TDBFieldSchemaItem::KeyFieldName() const { return FSchema.KeyField; }

QString TDBFieldSchemaItem::ReferencedTable(const QString& AField) const {
  const TCatalogueField* field = FSchema.FindField(AField);
  return field ? field->LookupTable : QString();
}

TQVFilterHandlerClient::TQVFilterHandlerClient(TDeclarationOwner AOwner) : FOwner(AOwner) {
  QMutexLocker lock(&Lock());
  Clients() << this;
}

TQVFilterHandlerClient::~TQVFilterHandlerClient() {
  QMutexLocker lock(&Lock());
  Clients().removeAll(this);
}

TQVFilterHandlerItem& TQVFilterHandlerClient::Add() {
  FItems.push_back(std::make_unique<TQVFilterHandlerItem>());
  // The item's index is its position in the client; only Add changes the list, so the index stays
  // valid.
  FItems.back()->FIndex = int(FItems.size()) - 1;
  return *FItems.back();
}

bool TQVFilterHandlerClient::IsSupported(TQVFilterHandlerItem& AItem, const TDBFieldSchemaItem& ASchema) {
  bool supported = false;
  // Without a call-back the item supports no schema.
  if (OnGetSchemaSupported) OnGetSchemaSupported(this, AItem, ASchema, supported);
  return supported;
}

void TQVFilterHandlerClient::ApplyFilter(TQVFilterHandlerItem& AItem, const TDBFieldSchemaItem& ASchema,
                                         const QString& ANotificationHandlerGroup) {
  if (OnApplyFilter) OnApplyFilter(this, AItem, ASchema, ANotificationHandlerGroup);
}

QList<TQVFilterHandlerClient*> TQVFilterHandlerClient::All() {
  QMutexLocker lock(&Lock());
  // Returns a copy taken under the lock, so callers iterate without holding it.
  return Clients();
}

bool TQVCustomFilterHandlerControl::GetGlobalFullSlowSearch(IMainInterface*) {
  TSettingsStore* settings = HostGlobalSettings();
  // The result is false when no global settings store is available, and the setting itself
  // defaults to false.
  return settings && settings->ReadBoolean(QStringLiteral("HOST"), QStringLiteral("GlobalFullSlowSearch"), false);
}

TDBSchemaFilter& AddFieldLikeFilter(TDBSchemaFilters& AFilters, const QString& AField, const QString& AText, TQVFilterLink ALink,
                                    bool AFullSearch) {
  // The text "abc" becomes "abc%" with full search off and "%abc%" with it on.
  return AFilters.AddFilter(AField, (AFullSearch ? QStringLiteral("%") : QString()) + AText + QLatin1Char('%'), qftLike, ALink);
}

TDBSchemaFilter& AddMultiFieldLikeFilter(TDBSchemaFilters& AFilters, const QString& AText, const QString& AFields, bool AFullSearch,
                                         TQVFilterLink ALink) {
  QStringList fields;
  // A field list such as "name, code,," gives name and code: empty parts are skipped and the rest
  // are trimmed.
  for (const QString& field : AFields.split(QLatin1Char(','), Qt::SkipEmptyParts)) fields << field.trimmed();
  return AFilters.AddMultiFieldLikeFilter((AFullSearch ? QStringLiteral("%") : QString()) + AText + QLatin1Char('%'), fields, ALink);
}

QList<TQuickSearchMode> TQuickSearch::Modes(TDatabase& ADatabase, const QString& ASchema) {
  const TCatalogueSchema& schema = ADatabase.Catalogue().Schema(ASchema);
  // Support is asked with an empty filter list, since no search is applied yet.
  TDBSchemaFilters none;
  const TDBFieldSchemaItem item(ADatabase, schema, none);
  QList<TQuickSearchMode> modes;
  for (TQVFilterHandlerClient* client : TQVFilterHandlerClient::All())
    for (int i = 0; i < client->Count(); ++i)
      if (client->IsSupported(client->Item(i), item)) modes.append({client, i});
  return modes;
}

void TQuickSearch::Apply(TDatabase& ADatabase, const QString& ASchema, const TGUID& AMode, const QString& AText,
                         TDBSchemaFilters& AFilters) {
  for (const TQuickSearchMode& mode : Modes(ADatabase, ASchema))
    if (mode.Item().Identifier == AMode) {
      const TCatalogueSchema& schema = ADatabase.Catalogue().Schema(ASchema);
      // Unlike in Modes, this item wraps the caller's filters, so the client's conditions land
      // there.
      const TDBFieldSchemaItem item(ADatabase, schema, AFilters);
      const QString group = QStringLiteral("quicksearch:") + schema.Name;
      // The text is stored under the group before the client runs, so its call-back can read it
      // back with GetFilterValue for that group.
      mode.Item().SetFilterValue(group, AText);
      mode.Client->ApplyFilter(mode.Item(), item, group);
      return;
    }
  throw Exception(QStringLiteral("No search mode %1 is offered for \"%2\"").arg(AMode.toString(), ASchema));
}
