#pragma once
// Look-up data handlers: a module narrows what a look-up field offers (the addresses a contract's field may
// name, ...). The host asks the handler for the filters of the look-up's schema, given the base record's
// values.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"

#include "host/data/SchemaFilters.h"

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <vector>

enum TQVLookupHandlerOption : unsigned { lhoUserVisible = 1, lhoAllBaseTables = 2 };

struct TQVLookupDataHandlerItem {
  QString Identifier;
  QString Caption;
  unsigned Options = 0;
  QStringList BaseTables;  // with lhoAllBaseTables: every table
  QString LookupTable;     // empty: none
};

// The record a look-up is filled for: its table, its values by field name, and the look-up field.
struct TQVLookupBase {
  QString Table;
  QVariantMap Record;
  QString LookupField;
};

class NWM_FRAMEWORK_EXPORT TQVLookupDataHandlerClient {
public:
  explicit TQVLookupDataHandlerClient(TDeclarationOwner AOwner);
  ~TQVLookupDataHandlerClient();
  TQVLookupDataHandlerClient(const TQVLookupDataHandlerClient&) = delete;
  TQVLookupDataHandlerClient& operator=(const TQVLookupDataHandlerClient&) = delete;

  int Add(const TQVLookupDataHandlerItem& AItem);
  int Count() const { return int(FItems.size()); }
  const TQVLookupDataHandlerItem& Item(int AIndex) const { return FItems.at(size_t(AIndex)); }

  // AHandler: the item's index; ABaseRecord: the base row's values by field name; AResult as the host set it.
  std::function<void(TQVLookupDataHandlerClient* Sender, int AHandler, const QVariantMap& ABaseRecord, TDBSchemaFilters& ALookupFilters,
                     bool& AResult)>
      OnSetLookupFilters;
  // Preferred when set: ABase is nullptr when the look-up is filled without a base record.
  std::function<void(TQVLookupDataHandlerClient* Sender, int AHandler, const TQVLookupBase* ABase, TDBSchemaFilters& ALookupFilters,
                     bool& AResult)>
      OnSetBaseLookupFilters;

  // The host's look-up service: the handler of that identifier adds its filters for the base record; false
  // when no handler has the identifier or it names base tables without this one.
  static bool SetLookupFilters(const QString& AIdentifier, const QString& ABaseTable, const QVariantMap& ABaseRecord,
                               TDBSchemaFilters& ALookupFilters);
  // The same with the base record (nullptr: none) and the look-up field; AResult, when given, gets the
  // handler's answer (it starts false).
  static bool SetLookupFilters(const QString& AIdentifier, const TQVLookupBase* ABase, TDBSchemaFilters& ALookupFilters,
                               bool* AResult = nullptr);

private:
  TDeclarationOwner FOwner;
  std::vector<TQVLookupDataHandlerItem> FItems;
};
