#pragma once
// Quick search: modules contribute search modes (handler items) through filter-handler clients. For a list
// of a schema the host offers each mode whose client says it supports the schema; searching with a mode
// hands the search text to the item and lets the client append its conditions to the schema's filters.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"
#include "host/rtl/Guid.h"

#include "host/data/SchemaFilters.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QVariant>

#include <functional>
#include <memory>
#include <vector>

class IMainInterface;
class TDatabase;
struct TCatalogueSchema;

// The schema a list shows, as a search handler sees it: its table, key, fields and filter list.
class NWM_FRAMEWORK_EXPORT TDBFieldSchemaItem {
public:
  TDBFieldSchemaItem(TDatabase& ADatabase, const TCatalogueSchema& ASchema, TDBSchemaFilters& AFilters)
      : FDatabase(ADatabase), FSchema(ASchema), FFilters(AFilters) {}
  TDatabase& Database() const { return FDatabase; }
  QString TableName() const;
  QString KeyFieldName() const;
  // The field's look-up table when it references one, else empty.
  QString ReferencedTable(const QString& AField) const;
  TDBSchemaFilters& Filters() const { return FFilters; }

private:
  TDatabase& FDatabase;
  const TCatalogueSchema& FSchema;
  TDBSchemaFilters& FFilters;
};

class NWM_FRAMEWORK_EXPORT TQVFilterHandlerItem {
public:
  TLangText Caption;
  TLangText Hint;
  TGUID Identifier;
  int ImageIndex = -1;
  bool UseAsDefault = false;

  int Index() const { return FIndex; }
  // The search text of a notification group (the list that searches).
  QVariant GetFilterValue(const QString& ANotificationHandlerGroup) const { return FValues.value(ANotificationHandlerGroup); }
  void SetFilterValue(const QString& ANotificationHandlerGroup, const QVariant& AValue) { FValues[ANotificationHandlerGroup] = AValue; }

private:
  friend class TQVFilterHandlerClient;
  int FIndex = 0;
  QHash<QString, QVariant> FValues;
};

class NWM_FRAMEWORK_EXPORT TQVFilterHandlerClient {
public:
  explicit TQVFilterHandlerClient(TDeclarationOwner AOwner);
  ~TQVFilterHandlerClient();
  TQVFilterHandlerClient(const TQVFilterHandlerClient&) = delete;
  TQVFilterHandlerClient& operator=(const TQVFilterHandlerClient&) = delete;

  TQVFilterHandlerItem& Add();
  int Count() const { return int(FItems.size()); }
  TQVFilterHandlerItem& Item(int AIndex) const { return *FItems.at(AIndex); }

  std::function<void(TQVFilterHandlerClient* Sender, TQVFilterHandlerItem& AItem, const TDBFieldSchemaItem& ASchema, bool& IsSupported)>
      OnGetSchemaSupported;
  std::function<void(TQVFilterHandlerClient* Sender, TQVFilterHandlerItem& AItem, const TDBFieldSchemaItem& ASchema,
                     const QString& ANotificationHandlerGroup)>
      OnApplyFilter;

  bool IsSupported(TQVFilterHandlerItem& AItem, const TDBFieldSchemaItem& ASchema);
  void ApplyFilter(TQVFilterHandlerItem& AItem, const TDBFieldSchemaItem& ASchema, const QString& ANotificationHandlerGroup);

  static QList<TQVFilterHandlerClient*> All();

private:
  TDeclarationOwner FOwner;
  std::vector<std::unique_ptr<TQVFilterHandlerItem>> FItems;
};

// The host's filter-handler control.
class NWM_FRAMEWORK_EXPORT TQVCustomFilterHandlerControl {
public:
  // The global full-search setting ("HOST"/"GlobalFullSlowSearch"): like conditions marked global match the
  // text anywhere instead of from its start.
  static bool GetGlobalFullSlowSearch(IMainInterface* AMainInterface);
};

// Like conditions of search handlers: with AFullSearch off the text matches from the field's start (text%),
// on anywhere (%text%); the text's own wildcards stay as typed.
NWM_FRAMEWORK_EXPORT TDBSchemaFilter& AddFieldLikeFilter(TDBSchemaFilters& AFilters, const QString& AField, const QString& AText,
                                                         TQVFilterLink ALink, bool AFullSearch);
NWM_FRAMEWORK_EXPORT TDBSchemaFilter& AddMultiFieldLikeFilter(TDBSchemaFilters& AFilters, const QString& AText,
                                                              const QString& AFields, bool AFullSearch, TQVFilterLink ALink);

// The quick search of lists.
struct TQuickSearchMode {
  TQVFilterHandlerClient* Client = nullptr;
  int Index = -1;
  TQVFilterHandlerItem& Item() const { return Client->Item(Index); }
};
class NWM_FRAMEWORK_EXPORT TQuickSearch {
public:
  // The modes offered for a list of the schema, in the order the clients were made.
  static QList<TQuickSearchMode> Modes(TDatabase& ADatabase, const QString& ASchema);
  // Appends the conditions of the mode (by identifier) for the text; raises when no such mode is offered.
  static void Apply(TDatabase& ADatabase, const QString& ASchema, const TGUID& AMode, const QString& AText, TDBSchemaFilters& AFilters);
};
