#pragma once
// Writing database rows as a QVXML part: the record-set writer the modules' export events use, the
// writer filter that turns an export's variables into conditions, and the chain of export states that
// nested writes reach. Rows are read in pages by key and written as read.
#include "host/data/SchemaFilters.h"
#include "host/dataimport/DataImportExport.h"
#include "host/qvxml/XMLDataStore.h"

#include <QMetaType>

#include <QHash>
#include <QPair>
#include <QStringList>

#include <functional>

// Filters travel in variants (an export's "{EXPORTFILTERS}").
Q_DECLARE_METATYPE(TDBSchemaFilters)

class IQVXMLWriter;
struct TCatalogueSchema;
class TQVCustomRecordSet;
class TQVXMLWriterParams;

// The state of one export, reachable from every nested write: a nested helper names its parent.
class NWM_DATAIMPORT_EXPORT TRecordSetExportHelper {
public:
  explicit TRecordSetExportHelper(TRecordSetExportHelper* AParent = nullptr) : FParent(AParent) {}
  virtual ~TRecordSetExportHelper() = default;
  TRecordSetExportHelper* Parent() const { return FParent; }
  TRecordSetExportHelper* Root();
  // "output=field" lines: the row's value of field written again under the output name.
  QStringList MappingFields;

private:
  TRecordSetExportHelper* FParent;
};

// The stages at which WriteRecordSet calls back, with what the callback may change.
enum TWriteRecordSetStage {
  wrsRowValues = 0,   // before a row is written: Values may gain values
  wrsRowOpened = 1,   // the row's element is open: nested parts may be written
  wrsFieldList = 4,   // once, before the rows: Fields (the record set's field names) may change
  wrsFieldName = 8,   // per field, once: OutputName may change
};

struct NWM_DATAIMPORT_EXPORT TWriteRecordSetState {
  TWriteRecordSetStage Stage;
  TQVCustomRecordSet& RecordSet;  // on the row being written (stages 0 and 1)
  IQVXMLWriter* Writer;
  TRecordSetExportHelper* Helper;
  TXMLDataStore* Values = nullptr;  // stage 0
  QStringList* Fields = nullptr;    // stage 4
  QString FieldName;                // stage 8: the record set's name of the field
  QString* OutputName = nullptr;    // stage 8
};
using TWriteRecordSetCallback = std::function<void(TWriteRecordSetState& AState)>;

// Writes the rows ARecordSet selects as part APart (its "count" and the part options of the writer's
// parameters), one AItem element per row: its fields (look-up fields as the writer asks, by default the
// text they name), its source and ident (its import identity, else the database's GUID and the row id)
// and what the callback adds (an empty source or ident field name: none written). AProgress above 0 is a handle of the host's progress service: a cancel
// there raises EAbort. A writer step that fails raises its error. The record set's filters and limit are
// as before afterwards; it is left closed.
NWM_DATAIMPORT_EXPORT void WriteRecordSet(const QString& APart, const QString& AItem, TQVCustomRecordSet& ARecordSet,
                                          IQVXMLWriter* AWriter, const QString& ASourceField, const QString& AIdentField,
                                          const TWriteRecordSetCallback& ACallback = {}, int AProgress = -1,
                                          TRecordSetExportHelper* AHelper = nullptr);

// Writes rows of a record set as parts: WriteRecordSet reads and writes a part page by page; a caller
// that reads rows for several parts at once (the bookings of a page of contracts, each contract its
// part) loads the record set itself, calls RowsLoaded after each load and writes each part's rows. Rows
// are written as WriteRecordSet writes them; the callback is asked for the field list and the output
// names once, at the first load.
class NWM_DATAIMPORT_EXPORT TRecordSetPartWriter {
public:
  TRecordSetPartWriter(TQVCustomRecordSet& ARecordSet, IQVXMLWriter* AWriter, const QString& AItem,
                       const QString& ASourceField, const QString& AIdentField, TWriteRecordSetCallback ACallback = {},
                       TRecordSetExportHelper* AHelper = nullptr);
  const TCatalogueSchema& Schema() const { return FSchema; }
  // After each load of the record set: the import identities of its rows, read at once.
  void RowsLoaded();
  // The part element with its options and "count"; its end.
  void BeginPart(const QString& APart, qint64 ACount);
  void EndPart(const QString& APart);
  // One item: the row ARecNo of the rows loaded.
  void WriteRow(int ARecNo);
  // A whole part of the rows ARecNos, in that order.
  void WritePart(const QString& APart, const QList<int>& ARecNos);

private:
  void PrepareFields();

  TQVCustomRecordSet& FRecordSet;
  IQVXMLWriter* FWriter;
  QString FItem, FSourceField, FIdentField;
  TWriteRecordSetCallback FCallback;
  TRecordSetExportHelper* FHelper;
  const TCatalogueSchema& FSchema;
  bool FPrepared = false;
  QStringList FFields, FOutputs;
  QHash<qint64, QPair<QString, QString>> FIdentities;
  QString FOwnSource;
};

// Turns the writer's variables into conditions of ARecordSet: "{EXPORTDBIDLIST}" (ids separated by ","
// or blanks) selects the rows whose key is one of them, "{EXPORTFILTERS}" (a TDBSchemaFilters) adds its
// conditions in parentheses. ASourceField names the column holding a row's import source: with
// AOnlyOwnRows and the writer's OnlyThisPlace, rows that came from another place (a source is set) are
// left out; a schema without that column is not narrowed by it.
NWM_DATAIMPORT_EXPORT void ApplyXMLWriterFilter(TQVCustomRecordSet& ARecordSet, TQVXMLWriterParams* AParams,
                                                const QString& ASourceField, bool AOnlyOwnRows);

// Adds the helper chain's mapping outputs (their output names) to a field list, each once.
NWM_DATAIMPORT_EXPORT void AddMappingFieldsToExportList(TRecordSetExportHelper* AHelper, QStringList& AFields);

// The database's GUID: made once and kept in the global settings ("System"/"DatabaseGUID").
NWM_DATAIMPORT_EXPORT QString DatabaseGUID();

// The parts an export is writing now, outermost first: a part export begins and ends its part here
// (also when it fails), so a failure can name the part it happened in.
class NWM_DATAIMPORT_EXPORT TQVXMLExportContext {
public:
  static void BeginPartExport(const QString& APart);
  static void EndPartExport(const QString& APart);
  static QStringList OpenParts();
  // A part export asks to hear when its document is complete (the file in place): ACallback gets the file's
  // name then. A document that fails or is cancelled calls none; each document starts with none.
  static void AfterDocumentWritten(std::function<void(const QString& AFileName)> ACallback);
  static void DocumentStarted();
  static void DocumentWritten(const QString& AFileName);
};
