#pragma once
// One import of QVXML documents into the database: the host's part-handler container over every
// registered import container (and the host's "tables" container), the part handlers it makes, the
// transaction of each item and the counts per part.
#include "host/dataimport/DataImportExport.h"
#include "host/qvxml/IQVXMLPartHandler.h"
#include "host/qvxml/XMLDataStore.h"
#include "host/rtl/Interfaces.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

class TDatabase;
class TQVXMLImportContainer;
class TQVXMLImportSession;
class TScopedTransaction;
class TTablesImportContainer;

struct NWM_DATAIMPORT_EXPORT TQVXMLImportOptions {
  std::optional<bool> UpdateCheck;     // set: overrides the part element's "updatecheck"
  std::optional<bool> ModifyExisting;  // set: overrides the part element's "modifyexisting"
  QString InputFolder;                 // attachments are read below it, the attachment folder or $APP$
  QString AttachmentFolder;
  // A part that no container takes: true passes it over (its items are not read), false (or none) ends
  // the import naming it.
  std::function<bool(const QString& APart, const TXMLDataStore& AAttributes)> OnPartWithoutHandler;
  // Set: the only parts this import takes; any other ends it naming the part.
  QStringList OnlyParts;
  // An export into a pre-processor's tables: the variables its writer's parameters gain before a part
  // writes (what selects the rows), and, when set, the only parts it may export.
  QVariantMap ExportVariables;
  QStringList ExportParts;
  // Look-up tables whose missing values an item inserts also when it names the look-up's match field
  // (when the container has a look-up handler for the table).
  QStringList InsertLookups;
  // The documents are a pre-processor's output: a failed item is named by its input file, not the document.
  bool Converted = false;
};

struct NWM_DATAIMPORT_EXPORT TQVXMLImportCounts {
  qint64 Inserted = 0;
  qint64 Updated = 0;
  qint64 Unchanged = 0;  // found again with the values they hold
  qint64 Skipped = 0;    // left: settled, or found while modify existing is off
  qint64 Failed = 0;
  qint64 Unmatched = 0;  // kept, but not matched to what they belong to (a commission line to its contract)
  void Add(const TQVXMLImportCounts& AOther);
};

// What an item did to its row.
enum TQVXMLRowOutcome { qroInserted, qroUpdated, qroUnchanged, qroSkipped };

// A row the import kept without matching it to what it belongs to, for the user to assign.
struct NWM_DATAIMPORT_EXPORT TQVXMLImportUnmatched {
  QString Part;
  qint64 ID = 0;  // the row kept
  QString Text;   // the row as the user knows it (number, customer, amount, ...)
};

// Lines a part found stored already and did not import again, by where they are stored (a statement's file).
struct NWM_DATAIMPORT_EXPORT TQVXMLImportFound {
  QString Part;
  QString Where;
  qint64 Count = 0;
};

// The handler of one part of one import. It gathers each item's attributes and value elements and hands
// the item to its container's import-data event at its first nested part or at its end.
class NWM_DATAIMPORT_EXPORT TXMLImportPartHandler : public TInterfacedObject, public IQVXMLPartHandler {
public:
  TXMLImportPartHandler(TQVXMLImportSession& ASession, TQVXMLImportContainer& AContainer, QString APartName);
  ~TXMLImportPartHandler() override;

  TQVXMLImportSession& Session() const { return FSession; }
  TQVXMLImportContainer& Container() const { return FContainer; }
  const QString& PartName() const { return FPartName; }
  // Attributes of the part element (the import's options for the part).
  const TXMLDataStore& PartAttributes() const { return FPartAttributes; }
  // "updatecheck" / "modifyexisting": the session's override, else the part element's "1"/"0", else on.
  bool UpdateCheck() const;
  bool ModifyExisting() const;
  // The attributes that form an item's ident when it has none ("identfields" of the part element, for an
  // item of a nested part that of the nested part's element).
  QStringList IdentFields() const;
  // The line of the item being imported (0 outside an item).
  qint64 CurrentLine() const;
  // Reports an attribute that is no field of the target, once per part.
  void ReportUndeclared(const QString& AAttribute, const QString& ASchema);
  // Begins the part for a caller's import (child parts); the container's begin-part event runs once.
  void BeginAsChild(const TXMLDataStore& AData);
  // Counts an item's row in the part (once its transaction commits) and tells the session whether the
  // item took its row (every outcome but skipped). The record import counts its rows; a container that
  // writes rows itself counts them here.
  void CountRow(TQVXMLRowOutcome AOutcome);
  // The part an item's row counts in: its nested part's name for an item of a nested part, else this part.
  QString CountedPart() const;
  // The record import notes every row it writes or leaves (sync commands keep those).
  void NoteWritten(const QString& ATable, qint64 AID) { FWritten[ATable.toLower()].insert(AID); }

  // IQVXMLPartHandler
  QString GetIdentifier() override { return FPartName; }
  bool BeginPart(const TQVXMLElement& APart, QString& AErrorText) override;
  bool PartElement(const TQVXMLElement& AElement, QString& AErrorText) override;
  bool EndItem(const TQVXMLElement& AItem, QString& AErrorText) override;
  bool EndNestedPart(const TQVXMLElement& APart, QString& AErrorText) override;
  bool EndPart(const TQVXMLElement& APart, QString& AErrorText) override;
  bool EndImport(bool ASuccess, QString& AErrorText) override;
  void GetFieldNames(QStringList& ANames, QStringList& ACaptions) override;
  bool ExportPart(IQVXMLWriter* AWriter, QString& AErrorText) override;

private:
  struct TOpenItem;
  void Begin(const TXMLDataStore& AData);
  void Fire(TOpenItem& AItem);
  void RunCommand(TOpenItem& AItem);
  QString BaseTable() const;
  QList<qint64> SourceRows(const QString& ATable, const QString& ASource) const;
  void DeleteRows(const QString& ATable, const QList<qint64>& AIDs, const QString& AWhat);
  void RunSyncs();
  void FailItem(const TOpenItem& AItem, const QString& AMessage);
  QString ItemPlace(const TOpenItem& AItem) const;
  void FinishItem(TOpenItem& AItem);

  TQVXMLImportSession& FSession;
  TQVXMLImportContainer& FContainer;
  QString FPartName;
  TXMLDataStore FPartAttributes;
  bool FBegun = false;
  QString FStopError;  // set: the part ends the import at its first failed item, and this one failed
  QList<std::shared_ptr<TOpenItem>> FOpen;
  QSet<QString> FUndeclared;
  QHash<QString, QSet<qint64>> FWritten;
  QStringList FSyncSources;  // import sources whose rows the part's items do not name go at its end
};

class NWM_DATAIMPORT_EXPORT TQVXMLImportSession : public TInterfacedObject, public IQVXMLPartHandlerContainer {
public:
  using TLogProc = std::function<void(const QString&)>;

  // ALog receives warnings and failures as they happen (one line each).
  TQVXMLImportSession(TDatabase& ADatabase, TQVXMLImportOptions AOptions, TLogProc ALog);
  ~TQVXMLImportSession() override;

  // The session whose import runs on this thread, or null.
  static TQVXMLImportSession* Current();

  TDatabase& Database() const { return FDatabase; }
  const TQVXMLImportOptions& Options() const { return FOptions; }
  void Log(const QString& ALine);

  // IQVXMLPartHandlerContainer: the part of that name in a registered container, else a catalogue
  // table of the "tables" container; null when neither takes it. Kept for the session's life.
  IQVXMLPartHandler* GetPartHandler(const QString& APartName) override;
  // The handler of a part reached from another part's item ("addresses_*": the address part that takes
  // AItemName); raises when no container holds it.
  TXMLImportPartHandler& ChildPartHandler(const QString& APartName, const QString& AItemName);
  // Why GetPartHandler answers null for a name ("" when it does not).
  QString RefusalOf(const QString& APartName) const;
  // Raises unless the importing user may import the container's part: an administrator any part, another
  // user a module's part when he holds its container's right, no table of the "tables" container. Code
  // running without a user (no login) is not asked.
  void CheckPartRight(const TQVXMLImportContainer& AContainer, const QString& APartName) const;
  // Raises unless the importing user holds the write right of every table the part writes (its translation
  // schema's table and the part's WriteTables), naming the part, the table and the missing right.
  void CheckPartWrites(const TQVXMLImportContainer& AContainer, const QString& APartName) const;
  // IQVXMLPartHandlerContainer: every part of the document asked before its first item is stored (the
  // container's right and the tables' write rights); one refused part refuses the document.
  bool CheckParts(const QStringList& APartNames, QString& AErrorText) override;
  // The rows among AIDs of the table that the importing user does not see: every row of a table he may not
  // read, else those his row filters hide; none without a user.
  QList<qint64> HiddenRows(const QString& ATable, const QList<qint64>& AIDs) const;
  // The ids of the table's rows the importing user may see; none (std::nullopt) when he sees every row
  // (no user, or the table is not narrowed by access filters).
  std::optional<QSet<qint64>> VisibleRows(const QString& ATable) const;
  // The importing user's login; empty without a user.
  QString UserLogin() const;
  void DocumentStarted(const QString& ASourceName, const QString& AApplication) override;
  void DocumentHeader(const QString& AName, const QStringList& ALines) override;
  bool SkipPart(const TQVXMLElement& APart) override;
  // The document being read: its source (file name), the root's "application" and the lines of its
  // header elements ("publisher", "receiver"; empty when it has none).
  const QString& SourceName() const { return FSourceName; }
  const QString& Application() const { return FApplication; }
  QStringList HeaderLines(const QString& AName) const { return FHeaders.value(AName); }

  // The part handler whose event runs now, and the one before it (restored when an event returns).
  TXMLImportPartHandler* CurrentPart() const { return FCurrentPart; }
  void SetCurrentPart(TXMLImportPartHandler* APart) { FCurrentPart = APart; }

  // Counts of an item count once its transaction commits; a failed item counts as failed only.
  TQVXMLImportCounts& PendingCounts(const QString& APart);
  void CountFailed(const QString& APart);
  QList<QPair<QString, TQVXMLImportCounts>> Counts() const;
  // A row kept unmatched: AWarning is logged ("part: warning"), the part's unmatched count grows and the
  // row is listed.
  void NoteUnmatched(const QString& APart, qint64 AID, const QString& AText, const QString& AWarning);
  const QList<TQVXMLImportUnmatched>& Unmatched() const { return FUnmatched; }
  // ACount rows of APart found stored in AWhere and not imported again: the summary's headline names them.
  void NoteFound(const QString& APart, const QString& AWhere, qint64 ACount);
  const QList<TQVXMLImportFound>& Found() const { return FFound; }
  // A sentence a part's processor adds to the summary's headline (lines waiting for the user, say).
  void NoteHeadline(const QString& AText) { FHeadlineNotes << AText; }
  const QStringList& HeadlineNotes() const { return FHeadlineNotes; }
  bool AnyFailure() const { return FFailures > 0; }
  qint64 Failures() const { return FFailures; }

  // The id the last record import wrote (or left), -1 before any; the caption it named the row with.
  qint64 LastWrittenID = -1;
  QString LastCaption;
  // Whether the last record import took its row (inserted, updated or found it unchanged); false when it
  // left the row.
  bool LastTaken = false;
  // A numbered ident per part and identifying values: 1 for the first item with those values, ...
  int NextIdentOrdinal(const QString& APart, const QString& AValues);

  // Item transactions (one live at a time).
  void BeginTransaction();
  void CommitTransaction();
  void RollbackTransaction();
  bool InTransaction() const { return FScope != nullptr; }

  // Every import serial number: a processor's context belongs to one session.
  quint64 Serial() const { return FSerial; }

private:
  TXMLImportPartHandler* MakeHandler(TQVXMLImportContainer& AContainer, const QString& APartName);

  TDatabase& FDatabase;
  TQVXMLImportOptions FOptions;
  TLogProc FLog;
  QHash<QString, IntfPtr<TXMLImportPartHandler>> FHandlers;
  std::unique_ptr<TTablesImportContainer> FTables;
  TXMLImportPartHandler* FCurrentPart = nullptr;
  TQVXMLImportSession* FPreviousCurrent = nullptr;
  QStringList FPartOrder;
  QHash<QString, TQVXMLImportCounts> FCounts;
  QHash<QString, TQVXMLImportCounts> FPending;
  qint64 FFailures = 0;
  QList<TQVXMLImportUnmatched> FUnmatched;
  QList<TQVXMLImportFound> FFound;
  QStringList FHeadlineNotes;
  QHash<QString, int> FOrdinals;
  std::unique_ptr<TScopedTransaction> FScope;
  quint64 FSerial;
  QString FSourceName;
  QString FApplication;
  QHash<QString, QStringList> FHeaders;
  mutable QHash<QString, bool> FReadsTable;  // by table: whether the importing user reads it
};
