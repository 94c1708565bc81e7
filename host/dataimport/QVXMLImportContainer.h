#pragma once
// A module's QVXML import container: its parts (each a part name the host's import hands to it), its
// look-up handler items and the events the import calls. A container is registered with the host while
// it lives (its data module's lifetime); the host's part-handler container finds parts in every
// registered container.
#include "host/dataimport/DataImportExport.h"
#include "host/qvxml/XMLDataStore.h"
#include "host/rtl/Guid.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class IQVXMLWriter;
class TCustomXMLImportProcessor;
class TDBSchemaFilters;
class TQVXMLImportContainer;
class TXMLImportPartHandler;
struct TCatalogueField;

struct NWM_DATAIMPORT_EXPORT TQVXMLImportPart {
  QString Identifier;
  QString TranslationSchema;  // the import schema or "@table:X" its items are imported into; may be empty
  bool ExportByDefault = true;
  QString Caption;
  bool Exportable = true;
  bool Visible = true;
  QStringList ItemNames;  // items it takes from other parts besides Identifier + "_item"
  // The import ends at the part's first failed item (its items depend on each other), with its error.
  bool StopOnFailedItem = false;
  // Tables the part writes besides its translation schema's (a part without a schema names what it writes):
  // the importing user needs each one's write right before the document's first item is stored.
  QStringList WriteTables;
};

// A look-up table whose values the import may filter and complete (the item's index tells them apart).
struct NWM_DATAIMPORT_EXPORT TQVXMLImportLookupHandlerItem {
  int Index = 0;
  QString LookupTable;
};

class NWM_DATAIMPORT_EXPORT TQVXMLImportContainer {
public:
  // AOwner identifies the owner (its data module); AName names the container in messages. A container
  // made with ARegister false (the host's own) is not among the registered ones.
  explicit TQVXMLImportContainer(const void* AOwner, QString AName = {}, bool ARegister = true);
  ~TQVXMLImportContainer();
  TQVXMLImportContainer(const TQVXMLImportContainer&) = delete;
  TQVXMLImportContainer& operator=(const TQVXMLImportContainer&) = delete;

  QList<TQVXMLImportPart>& Parts() { return FParts; }
  const QList<TQVXMLImportPart>& Parts() const { return FParts; }
  int IndexOfPart(const QString& AIdentifier) const;  // exact; -1 when absent
  const TQVXMLImportPart* FindPart(const QString& AIdentifier) const;
  QList<TQVXMLImportLookupHandlerItem>& LookupHandlers() { return FLookupHandlers; }
  const TQVXMLImportLookupHandlerItem* FindLookupHandler(const QString& ATable) const;
  const void* Owner() const { return FOwner; }
  const QString& Name() const { return FName; }

  // The right a user needs to import the container's parts: by default the data import's import right
  // (the one the import entries of the menus ask for); a module may name one of its own.
  TGUID RightModule;
  int Right;

  // The import's events. Exceptions raised in them fail the item (or the part) that is being imported.
  std::function<void(TQVXMLImportContainer&, TXMLImportPartHandler&, const TXMLDataStore& AData)> OnBeginPart;
  // Every item of the container's parts, and every nested part element and nested item inside them,
  // once its attributes and value elements are read (before its nested parts).
  std::function<void(TQVXMLImportContainer&, TXMLImportPartHandler&, const QString& AName, const TXMLDataStore& AData)> OnImportData;
  // After an item (top-level or nested) and its nested parts.
  std::function<void(TQVXMLImportContainer&, TXMLImportPartHandler&, const QString& AName)> OnEndChildPart;
  std::function<void(TQVXMLImportContainer&, TXMLImportPartHandler&)> OnEndPart;
  std::function<void(TQVXMLImportContainer&, TXMLImportPartHandler&, const QString& AName)> OnEndImport;
  // Field names a part offers for the field assignment (AFields holds the schema's already).
  std::function<void(TQVXMLImportContainer&, const QString& APart, QStringList& AFields, bool AIncludeReadOnly)> OnGetFields;
  std::function<void(TQVXMLImportContainer&, const QString& APart, const QString& AFieldName, QString& ACaption)> OnGetFieldCaption;
  // Filters on the look-up table before an imported value is looked up in it.
  std::function<void(TQVXMLImportContainer&, const TQVXMLImportLookupHandlerItem&, const TCatalogueField& AField,
                     TDBSchemaFilters& AFilters, TXMLImportPartHandler&, const TXMLDataStore& AData)>
    OnLookupDataCustomFilter;
  // A value was inserted as a new look-up row (ARowID): the handler completes and saves it.
  std::function<void(TQVXMLImportContainer&, const TQVXMLImportLookupHandlerItem&, const TCatalogueField& AField,
                     qint64 ARowID, TXMLImportPartHandler&, const TXMLDataStore& AData)>
    OnLookupValueInserted;
  // Export of a part into a writer (function-2 runs); false with AErrorText on failure.
  std::function<bool(TQVXMLImportContainer&, const QString& APart, IQVXMLWriter* AWriter, QString& AErrorText)> OnExportData;

  // The fields of APart as the import's field assignment offers them: the translation schema's fields
  // (read-only ones only with AIncludeReadOnly), then the container's own.
  QStringList GetFields(const QString& APart, bool AIncludeReadOnly);
  QString GetFieldCaption(const QString& APart, const QString& AFieldName);

  // Every registered container, oldest first.
  static QList<TQVXMLImportContainer*> Registered();

private:
  const void* FOwner;
  QString FName;
  bool FRegistered;
  QList<TQVXMLImportPart> FParts;
  QList<TQVXMLImportLookupHandlerItem> FLookupHandlers;
};
