#pragma once
// The record import that import containers call from their events: it matches, inserts or updates one
// row per item (docs/data-import.md), resolves references, and keeps the import's context. A module
// derives its import context from it.
#include "host/dataimport/DataImportExport.h"
#include "host/dataimport/DocAdminPlugin.h"
#include "host/dataimport/QVCustomContext.h"
#include "host/qvxml/XMLDataStore.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QList>
#include <QVariant>

#include <utility>

class TDatabase;
class TDBSchemaFilters;
class TQVXMLImportContainer;
class TQVXMLImportSession;
class TXMLImportPartHandler;
struct TCatalogueField;
struct TCatalogueSchema;

// Field options: bit 0 (xfoKeepExisting): an update leaves a value the row already holds.
enum TXMLImportFieldOption : quint32 { xfoKeepExisting = 1 };
using TXMLImportFieldOptions = quint32;
using TXMLImportOptionSet = quint32;

class NWM_DATAIMPORT_EXPORT TCustomXMLImportProcessor {
public:
  explicit TCustomXMLImportProcessor(const void* AOwner = nullptr);
  virtual ~TCustomXMLImportProcessor();

  // The context of the running import (cleared when another import begins).
  TQVCustomContext& Context();

  // Configuration per item name: mapping lines "target=source", field options, look-up value modes
  // (0 the referenced row's import ident or display value, 1 display value, 3 the export field) and the
  // look-up export field of mode 3.
  QStringList& FieldMapping(const QString& AItemName) { return FMappings[AItemName]; }
  void SetFieldOptions(const QString& AItemName, const QString& AField, TXMLImportFieldOptions AOptions);
  TXMLImportFieldOptions FieldOptions(const QString& AItemName, const QString& AField) const;
  // Attributes of the item name that the container reads itself (to build other values): they are no
  // fields and are not reported as left out.
  void SetConsumedAttributes(const QString& AItemName, const QStringList& ANames);
  void SetLookupValueMode(const QString& AItemName, const QString& AField, int AMode);
  int LookupValueMode(const QString& AItemName, const QString& AField) const;
  void SetLookupExportField(const QString& AItemName, const QString& AField, const QString& AExportField);
  QString LookupExportField(const QString& AItemName, const QString& AField) const;

  // Starts a part: sets the context variable "updatecheck"; answers true.
  bool BeginPart(TXMLImportPartHandler& APartHandler, const TXMLDataStore& AData, const QString& ACaption, bool AShow);
  // Begins APart (of any container) for items that the running part hands on to it.
  void BeginChildPart(const QString& APart, const TXMLDataStore& AData, TXMLImportPartHandler& ACaller);
  void EndPart(TXMLImportPartHandler& APartHandler);
  void EndImport(const QString& AName);

  // Imports one item into ASchema (an import schema, a table, or "@table:X"); answers the id of the row
  // written or left. AExtra's values come after the item's (they win). AStandAlone: no parent scope.
  qint64 ImportData(TXMLImportPartHandler& APartHandler, const QString& AItemName, const TXMLDataStore& AData,
                    const QString& ASchema, const QString& ASourceField, const QString& AIdentField,
                    const QString& ACaption, const QString& AKeyField, bool AReserved, const TXMLDataStore* AExtra,
                    bool AStandAlone, qint64 ADefaultID = -1, TXMLImportOptionSet AOptions = 0);
  // Imports the data as an item of APart of any container; answers the id written, -1 when none.
  qint64 ImportChildData(const QString& APart, const QString& AItemName, const TXMLDataStore& AData,
                         const QString& AIdentField);

  // The value the item field at AIndex has as a database field of ASchema (for a reference, the id);
  // ADefault when the item has no such field or the value is empty.
  QVariant GetNativeFieldValue(const QString& ASchema, const QString& AField, const TXMLDataStore& AData, int AIndex,
                               const QString& AItemName, const QString& AIdentField, const QString& ASourceField,
                               const QVariant& ADefault = -1);
  // The id of the row of ATableSchema the reference in the item field at AIndex names.
  QVariant GetNativeVirtualFieldValue(const QString& ATableSchema, const TXMLDataStore& AData, int AIndex,
                                      const QString& AItemName, const QString& AIdentField,
                                      const QString& ASourceField, bool& AFound);

  // Reports a file error of the current item; with AIsError the item counts as failed.
  void DoFileImportError(const QString& AText, bool AIsError);
  // Stores the item's file in the documents of the row AID of ATable: its data from the value element
  // "filecontent" or the file "attachmentfile" (read only below the input's folder, the attachment folder
  // or the program folder), named "filename" + "fileext" (else the attachment's name), in the sub-folder
  // "destpath". A same-named document is replaced. Names leaving the record's folder are refused through
  // DoFileImportError; answers false then.
  bool ImportFileToDocuments(const TXMLDataStore& AData);
  // The documents accessor: ImportFileToDocuments stores into the record folder set on it.
  TDocAdminPlugin& DocAdminPlugin() { return FDocAdminPlugin; }

  // What the last ImportData did with its item: the row it wrote or found (-1 none), whether it inserted
  // it, whether the item's identity named a row a user has removed (nothing is written then), and, for an
  // item numbered by "identfields", its identity's values and its group (the pre-processor's input file).
  struct TImportedItem {
    qint64 Row = -1;
    bool Inserted = false;
    bool Removed = false;
    QString Group;
    QStringList IdentValues;
  };
  const TImportedItem& LastImported() const { return FLastImported; }
  // Rows of items named AItemName that a user removed stay removed: an item whose identity names such a row
  // is skipped (counted) and logged, not inserted again.
  void SetRemovedStayRemoved(const QString& AItemName) { FRemovedStayRemoved.insert(AItemName); }

  // Converts an imported text to a field's type: numbers with "." or "," as decimal separator, dates in
  // ISO form; raises EConvertError naming the field.
  static QVariant TextToFieldValue(const TCatalogueField& AField, const QString& AText);
  // Whether a stored value and a value to write are the same for the field's type (an empty text is
  // Null; date-times to the millisecond).
  static bool SameValue(const TCatalogueField& AField, const QVariant& AStored, const QVariant& AValue);

protected:
  TQVXMLImportSession& Session() const;
  // The values of an item's identity made from "identfields" (AFields, the table's field names): given as
  // written; a container that reads the item's values as the program means them (a number whatever its
  // spelling, a look-up by its row) overrides it. An identity stored before with the values as written is
  // taken over by the import.
  virtual void IdentityValues(TXMLImportPartHandler& APartHandler, const QString& AItemName, const QStringList& AFields,
                              const TXMLDataStore& AData, QStringList& AValues);
  // Whether a row an item's identity or match fields found is left as it is (counted unchanged, nothing
  // written); by default it is updated.
  virtual bool LeaveFoundRow(TXMLImportPartHandler& APartHandler, const QString& AItemName, const QString& ATable, qint64 ARow);

private:
  struct TTarget;
  TTarget Target(TDatabase& ADb, const QString& ASchema) const;
  TXMLDataStore Merge(const QString& AItemName, const TXMLDataStore& AData, const TXMLDataStore* AExtra) const;
  QVariant ResolveReference(TXMLImportPartHandler& APart, const QString& AItemName, const TCatalogueField& AField,
                            const QString& ATable, const TXMLDataStore& AData, const QString& AText,
                            const QString& ASource, bool AMayInsert = true);
  qint64 FindIdentity(TDatabase& ADb, const QString& ATable, const QString& ASource, const QString& AIdent) const;
  qint64 OwnRowOf(TDatabase& ADb, const TCatalogueSchema& ATable, const QString& ASource, const QString& AIdent) const;
  void KeepIdentity(TDatabase& ADb, const QString& ATable, const QString& ASource, const QString& AIdent, qint64 AID);
  // A row whose identity an earlier version of the import wrote for the same item, taken over: among the
  // rows holding AValues, the one whose identity (less its statement's fingerprint) is AJoined or the first
  // values of it, the lowest ordinal first; its identity is renamed to AIdent. -1 when none.
  qint64 AdoptEarlierIdentity(TDatabase& ADb, const TCatalogueSchema& ATable, const QString& ASource, const QString& AJoined,
                              const QString& AIdent, const QList<std::pair<const TCatalogueField*, QVariant>>& AValues) const;

  const void* FOwner;
  TQVCustomContext FContext;
  quint64 FContextSerial = 0;
  QHash<QString, QStringList> FMappings;
  QHash<QString, TXMLImportFieldOptions> FFieldOptions;
  QSet<QString> FConsumed;  // Key(item name, attribute)
  QHash<QString, int> FLookupModes;
  QHash<QString, QString> FLookupExportFields;
  TDocAdminPlugin FDocAdminPlugin;
  TImportedItem FLastImported;
  QSet<QString> FRemovedStayRemoved;
};
