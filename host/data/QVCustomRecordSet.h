#pragma once
#include "host/data/DataExport.h"
#include "host/data/RecordSetQuery.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

#include <QMutex>
#include <QSet>
#include <QObject>
#include <functional>
#include <memory>
#include <unordered_map>

class TBackgroundJobGroup;
class TClientSQL;
class TDatabase;
struct TCatalogueSchema;
class TDataChangeNotifyManager;
class IQVRecordSetControl;
class TQVMirrorRecordSet;

enum TQVRecordSetState { rsInactive = 0, rsBrowse = 1, rsEdit = 2, rsInsert = 3 };
// Flags of GetRecordState: the row's default values are being filled in; the row is read again after its
// post. Field rules skip rows in either. rsfUnsaved: a tracked change of the row waits for SaveData.
enum TQVRecordStateFlag { rsfDefaultsLoading = 1, rsfRereadAfterPost = 2, rsfUnsaved = 4 };
// Modes of the refresh check (flags).
enum TCVBDBRefreshCheckMode { rcmBackground = 1 };
// Options (flags): rsoMemoryTable keeps the rows in memory only: a load reads the fields and no rows,
// posts, deletes and saves write nothing, and each row may hold detail record sets by schema name.
// rsoNoLoad makes a load read no rows (the fields only), as for a detail whose master is not stored yet.
enum TQVRecordSetOption { rsoMemoryTable = 8, rsoNoLoad = 512 };
// Row flags: rfSetApart marks rows set apart from the others (commissions a pass has taken, for one).
enum TQVRowFlag { rfSetApart = 12 };
// Actions announced through OnAction (before) and OnAfterAction (after).
enum TQVRecordSetActionKind { rsactAppend = 3, rsactDelete = 4, rsactEdit = 5 };

// A post refused by the record set's OnCheckRecord: the message as the handler gave it and the field the
// user must correct (-1: none). The row stays being edited.
class NWM_DATA_EXPORT ERecordCheckError : public EQVUserMessageException {
public:
    ERecordCheckError(const QString& message, int fieldIndex) : EQVUserMessageException(message), FFieldIndex(fieldIndex) {}
    int FieldIndex() const { return FFieldIndex; }
    QString ClassName() const override { return QStringLiteral("ERecordCheckError"); }

private:
    int FFieldIndex;
};

// A schema-named set of rows loaded into memory: chosen fields, filters, order, look-up display
// values; navigation and typed field access; append, edit, post and delete through TClientSQL (so
// with notifications); a refresh when its tables changed; background refresh; threaded clones.
// A record set belongs to the thread that created it; other threads use threaded clones.
class NWM_DATA_EXPORT TQVCustomRecordSet {
public:
    explicit TQVCustomRecordSet(TDatabase& db, const QString& schema = {});
    virtual ~TQVCustomRecordSet();
    TQVCustomRecordSet(const TQVCustomRecordSet&) = delete;
    TQVCustomRecordSet& operator=(const TQVCustomRecordSet&) = delete;

    TDatabase& Database() const { return FDb; }

    // What to read; changes take effect at the next open or refresh.
    void SetSchemaName(const QString& schema) { FQuery.Schema = schema; }
    const QString& SchemaName() const { return FQuery.Schema; }
    void SetSelectFields(const QStringList& fields) { FQuery.Fields = fields; }
    const QStringList& SelectFields() const { return FQuery.Fields; }
    TDBSchemaFilters& Filters() { return FQuery.Filters; }
    // Sets the value of the first condition on the field and makes it active, adding an equal filter
    // when there is none.
    void SetFilter(const QString& field, const QVariant& value);
    void AddOrder(const QString& field, bool descending = false);
    void ClearOrder() { FQuery.Order.clear(); }
    const QList<TRecordSetQuery::TOrder>& Order() const { return FQuery.Order; }
    void SetOrder(const QList<TRecordSetQuery::TOrder>& order) { FQuery.Order = order; }
    void SetLoadLookupValues(const QString& field, bool load);
    bool LoadLookupValues(const QString& field) const;
    void SetAccessMode(int mode) { FQuery.AccessMode = mode; }
    int AccessMode() const { return FQuery.AccessMode; }
    // Set: Open loads the rows the filters select and, level by level, every row below them.
    void SetParentField(const QString& field) { FQuery.ParentField = field; }
    // Trees: conditions that select the root level alone (the levels below follow the parent field).
    TDBSchemaFilters& RootFilters() { return FQuery.RootFilters; }
    // Above 0: a load reads at most that many rows (pages read by key); not for trees.
    void SetLimit(int limit) { FQuery.Limit = limit; }
    // With a limit: the rows before this one in the read's order are left out (a later page).
    void SetOffset(qint64 offset) { FQuery.Offset = offset; }
    // Trees, asked at each load: AProcessFilters false leaves the root filters out of it.
    std::function<void(TQVCustomRecordSet* Sender, bool AIsRoot, bool& AProcessFilters)> OnCustomParentModeFilters;
    // Asked at each load for every field of the schema when no field list is set: a field answered
    // ARequired false is not read (ACheckControls is the host's and not used here).
    std::function<void(TQVCustomRecordSet* Sender, const QString& AFieldName, bool& ARequired, bool& ACheckControls)>
        OnGetFieldIsRequired;
    // Set: one row per combination of these fields, the other fields summed (integers and floats) or
    // their greatest value (ids, texts, dates; a Boolean true when any row's is). Filters select the rows
    // before they are grouped; rows come in the order given, then by these fields. Read-only.
    void SetGroupFields(const QStringList& fields) { FQuery.GroupFields = fields; }
    const QStringList& GroupFields() const { return FQuery.GroupFields; }
    // Set: one row per distinct combination of the selected fields (the key is not added); read-only.
    void SetDistinct(bool distinct) { FQuery.Distinct = distinct; }
    // Rows read inside a transaction stay locked against other writers until it ends (PostgreSQL).
    void SetLockRows(bool lock) { FQuery.LockRows = lock; }
    bool Distinct() const { return FQuery.Distinct; }
    // Set: the rows come from the database's one shared copy of this read under that identifier
    // (TRecordSetCache), reloaded there when its tables changed; the refresh check answers true once
    // after the copy changed. Edits stay in this record set's own copy.
    void SetCacheIdentifier(const QString& identifier) { FCacheIdentifier = identifier; }
    const QString& CacheIdentifier() const { return FCacheIdentifier; }

    void Open();
    void Close();
    // The number of rows a load would read now (filters, access and all), without reading them.
    qint64 CountRows();
    void Refresh();
    bool Active() const { return FState != rsInactive; }
    TQVRecordSetState State() const { return FState; }
    // Closed, a table it reads changed since it was loaded, or its original dropped its clones.
    bool IsStale();
    // The refresh check: loads when stale and answers whether it had to; with rcmBackground the load
    // runs in the background-job group and OnAfterRefresh reports its end on this thread.
    bool CheckForRefresh(int modes = 0);
    bool RefreshPending() const { return FPending; }
    const QString& LastRefreshError() const { return FRefreshError; }
    TBackgroundJobGroup* BackgroundJobGroup = nullptr; // none: the database's group
    std::function<void(TQVCustomRecordSet* Sender)> OnAfterRefresh;

    int RecordCount() const { return FData.Rows.size(); }
    int RecNo() const { return FRecNo; }
    void SetRecNo(int recNo);
    bool Eof() const { return FRecNo >= RecordCount(); }
    bool Bof() const { return FRecNo <= 0; }
    void First() { SetRecNo(0); }
    void Last() { SetRecNo(RecordCount() - 1); }
    void Next();
    void Prior();
    // Moves to the first row whose field equals the value (converted to the field's type).
    bool Locate(const QString& field, const QVariant& value);
    // The rows a grid over this set has selected (record numbers, ascending; numbers outside the rows are
    // left out), for commands that work on a selection; every load and close clears them.
    void SetSelectedRecNos(const QList<int>& recNos);
    const QList<int>& SelectedRecNos() const { return FSelected; }

    int FieldCount() const { return FData.Fields.size(); }
    QString FieldName(int index) const;
    const TCatalogueField& Field(int index) const { return *FData.Fields.at(index); }
    int IndexOfField(const QString& field) const;
    // The current row's value (Null for NULL; date-times as TDateTime); raises on an unknown field.
    QVariant Value(const QString& field) const { return Value(FRecNo, field); }
    QVariant Value(int recNo, const QString& field) const;
    bool IsNull(const QString& field) const { return Value(field).isNull(); }
    QString AsString(const QString& field) const;
    qint64 AsInteger(const QString& field) const;
    double AsFloat(const QString& field) const;
    bool AsBoolean(const QString& field) const;
    TDateTime AsDateTime(const QString& field) const; // MinDateTime for no date
    // The look-up display value of a look-up field when loaded, else the value as text.
    QString DisplayText(const QString& field) const;

    // The keys of the stored rows a row stands for, ascending: a grouped row's every row, else its own.
    QList<qint64> RowIDs(int recNo) const;

    // Changes a loaded row's value in memory alone: nothing is written, and the next load of the rows
    // brings the stored value back.
    void SetLoadedValue(int recNo, const QString& field, const QVariant& value);

    // Schema variables: named values a detail record set keeps beside its filters (a master's id, for one).
    // Append writes each variable into the new row's field of the same name, where the schema has one.
    int AddSchemaVariable(const QString& name, const QVariant& value = {});
    int SchemaVariableCount() const { return int(FVariables.size()); }
    QString SchemaVariableName(int index) const;
    QVariant SchemaVariable(int index) const;
    QVariant SchemaVariable(const QString& name) const; // Null when there is no such variable
    void SetSchemaVariable(int index, const QVariant& value);

    // Runs the record script event AScriptName for row ARecNo (docs/data-layer.md, "Record scripts"):
    // the parameter list holds the row as item 0, ARecNo as item 1 and then AParams. Answers whether the
    // schema's system script or a registered dispatcher handled it; false while no runner is installed.
    bool ExecuteScriptForRecord(int ARecNo, const QString& AScriptName, const QVariantList& AParams = {});
    using TRecordScriptRunner =
        std::function<bool(TQVCustomRecordSet& ARecordSet, int ARecNo, const QString& AScriptName, const QVariantList& AParams)>;
    // The process's runner of record scripts (the calculation host library installs it when loaded).
    static void SetRecordScriptRunner(TRecordScriptRunner ARunner);
    // Whether ExecuteScriptForRecord would find a handler for the event on this set's rows (a dispatcher
    // supporting it or a system script function of that name); false while no runner is installed.
    bool HasScriptForRecord(const QString& AScriptName) const;
    using TRecordScriptHandlerQuery = std::function<bool(const TQVCustomRecordSet& ARecordSet, const QString& AScriptName)>;
    static void SetRecordScriptHandlerQuery(TRecordScriptHandlerQuery AQuery);

    // --- Memory tables (option rsoMemoryTable) ---
    bool MemoryTable() const { return (FOptions & rsoMemoryTable) != 0; }
    // The detail record set row ARecNo holds for the schema (names compare ignoring case), nullptr when none.
    TQVCustomRecordSet* DetailRecordSet(int ARecNo, const QString& ASchema) const;
    // Gives row ARecNo of a memory table the detail record set for the schema: the row owns it from now on
    // (one held before under that name goes) and frees it when the row goes (a delete, a cancelled
    // append, a close). Raises for a set that is no memory table and for a row that does not exist.
    TQVCustomRecordSet* AttachDetailRecordSet(int ARecNo, const QString& ASchema, std::unique_ptr<TQVCustomRecordSet> ADetail);

    // A read-only record set refuses to append, edit and delete with an error naming it.
    bool ReadOnly() const;
    void SetReadOnly(bool readOnly);

    // --- Events of loads, actions and rows ---
    // Before a load reads its rows (Refresh, Open, background refresh): filters, variables and options
    // changed here take effect for that load.
    std::function<void(TQVCustomRecordSet* Sender)> OnBeforeLoad;
    // After the rows of a load are in (before OnAfterRefresh).
    std::function<void(TQVCustomRecordSet* Sender)> OnAfterLoad;
    // Before an action (TQVRecordSetActionKind: 3 appends a row, 4 deletes one, 5 edits one); a raise
    // refuses it and changes nothing.
    std::function<void(TQVCustomRecordSet* Sender, int AAction)> OnAction;
    // After an action ran (4: the row was deleted, or its delete failed): the row's key and whether it
    // succeeded. Raised after the rows moved; a failed delete raises on after the event.
    std::function<void(TQVCustomRecordSet* Sender, int AAction, qint64 ADBID, bool AResult)> OnAfterAction;
    // After Append filled a new row's defaults and schema variables, while its state says defaults are
    // loading; a raise cancels the new row.
    std::function<void(TQVCustomRecordSet* Sender, int RecNo)> OnDefaultValuesLoaded;
    // After the current row changed (a load, a move, a new row, a cancelled or deleted one, a close): the
    // new row number, -1 when there is no current row. Not raised while events are suspended.
    std::function<void(TQVCustomRecordSet* Sender, int RecNo)> OnAfterRecordChange;
    // Options (TQVRecordSetOption, TOption below): see SetOptions.
    // A loaded row's flags (TQVRowFlag values), kept in memory with the row until it is read again.
    int RowFlags(int recNo) const;
    void SetRowFlags(int recNo, int flags);
    // The current row number, -1 when there is none (closed, empty or past the last row).
    int ActiveRecNo() const;

    void Append();
    void Edit();
    // Writes a field of the edited row and raises OnFieldChanged (unless events are suspended).
    void SetValue(const QString& field, const QVariant& value);
    // Raised after a field of the edited row changed, also for a handler's own writes. Rules that lead
    // back to each other end after MaxNestedFieldChanges nested changes with an error naming the record
    // set, the row and the field.
    std::function<void(TQVCustomRecordSet* Sender, int RecNo, int FieldIndex)> OnFieldChanged;
    static constexpr int MaxNestedFieldChanges = 16;
    // Suspended events nest: each suspension is resumed once.
    void SuspendEvents() { ++FEventsSuspended; }
    void ResumeEvents() { if (FEventsSuspended > 0) --FEventsSuspended; }
    bool EventsSuspended() const { return FEventsSuspended > 0; }
    // TQVRecordStateFlag flags of a row (only the edited row carries the first two).
    int GetRecordState(int recNo) const;
    // Fills the edited row's default values through AFill while its state says so.
    void LoadDefaultValues(const std::function<void()>& AFill);
    // Stores the edited or appended row. OnCheckRecord is asked first: a refusal raises ERecordCheckError
    // and the row stays being edited. A refusal of the database, or a row another user changed or deleted
    // meanwhile, raises EDatabaseRefusal (DatabaseRefusal.h); the row stays being edited with its values,
    // and a Cancel after another user's change reads the row as it is stored now.
    void Post();
    // Whether the edited or appended row holds a value set since Edit or Append, other than its defaults and
    // schema variables and what OnDefaultValuesLoaded set: a new row nobody touched is false.
    bool Modified() const { return (FState == rsEdit || FState == rsInsert) && FUserModified; }
    // Settles the row being edited or appended, as leaving it does: a new row nobody touched is dropped
    // (Cancel), any other is posted (a refusal raises, the row stays being edited). Nothing in browse state.
    void PostPending();
    // After a row was stored by Post (an edit or a new row): its row number.
    std::function<void(TQVCustomRecordSet* Sender, int RecNo)> OnAfterPost;
    void Cancel();
    void Delete();
    // Before a row is stored: AResult false refuses it with AErrorMsg, naming the field to correct in
    // AWrongFieldIndex (-1: none). Values read here are the edited row's.
    std::function<void(TQVCustomRecordSet* Sender, int RecNo, bool& AResult, int& AWrongFieldIndex, QString& AErrorMsg)>
        OnCheckRecord;
    // Narrows what a look-up field of this set offers in every editor (grid cells, field edits, record
    // editors): AFilters are the look-up table's filters for field AFieldIndex, empty on entry; a handler
    // adds conditions or replaces them. Asked each time the choices are read.
    std::function<void(TQVCustomRecordSet* Sender, int AFieldIndex, TDBSchemaFilters& AFilters)> OnLookupCustomFilter;

    // --- Controls, tracked changes and write checks (docs/data-layer.md, "Controls and pending changes") ---
    enum TOption { rsoTrackChanges = 1 };
    // rsoTrackChanges: posted edits, appends and deletes stay in memory until SaveData writes them or
    // CancelChanges drops them. Set while no change is pending.
    void SetOptions(int AOptions);
    // rsoNoLoad (512): a load reads the fields and no rows.
    int Options() const { return FOptions; }
    bool TrackChanges() const { return FOptions & rsoTrackChanges; }

    // A registered control gets the notifications (IQVRecordSetControl) until it unregisters; AFirst puts
    // it ahead of the controls registered before. Registering twice keeps one registration.
    void RegisterControl(IQVRecordSetControl* AControl, bool AFirst = false);
    void UnRegisterControl(IQVRecordSetControl* AControl);
    bool IsControlRegistered(IQVRecordSetControl* AControl) const { return FControls.contains(AControl); }
    // Hands ACode (TRSControlNotification) and AData from ASender to every other registered control.
    void ControlNotification(IQVRecordSetControl* ASender, int ACode, const QVariant& AData = {});

    // Tracked changes: rows changed or appended and deletes waiting.
    bool HasPendingChanges() const;
    int PendingDeleteCount() const;
    // Writes every pending change in one transaction scope (joining one open on this thread): tells the
    // controls rsnBeforeSaveData, then writes the deletes and each pending row (rnBeforeWrite first). Rows
    // count as saved when the outermost scope commits; until then, and for good after a rollback, they stay
    // pending. A pending edit of the current row is posted first.
    void SaveData();
    // The key row ARecNo has in the database as the open scope sees it: an appended row written in the open
    // scope answers the key it got, a stored row its key; an appended row not written yet (or whose scope
    // rolled back) answers -1.
    qint64 WrittenKey(int ARecNo) const;
    // Writes row ARecNo alone (posting it first when it is being edited or appended), telling the controls
    // rnBeforeWrite when ANotify is set. A failure raises when ARaise is set, else answers false.
    bool SaveRecordNumber(int ARecNo, bool ANotify = false, bool ARaise = true);
    // Drops every pending change: edited rows get their values back, appended rows go, deleted rows return.
    void CancelChanges();
    // The look-up display value of row ARecNo's field when loaded, else the value as text.
    QString DisplayText(int ARecNo, const QString& AField) const;
    // Whether the user may change row ARecNo here: false for a set that cannot be written (grouped,
    // distinct, read-only, no key, a view that stores into no table), without the table's write right, or
    // for a settled row (calcpassid above 0). A view storing its edits into its access table answers as
    // that table.
    bool IsRecordUserWriteable(int ARecNo) const;

    // The calling thread's clone over its own connection, with this record set's schema, fields,
    // filters and order; a thread that holds one gets it back (counted) until DestroyThreadedClone. A
    // clone given back is kept for the thread's next one while the original reads the same.
    TQVCustomRecordSet* CreateThreadedClone();
    void DestroyThreadedClone(TQVCustomRecordSet* clone);
    // Every clone reads afresh at its next refresh check.
    void DropThreadedClones();

protected:
    // Subclasses add conditions of their own to the filters each load uses.
    virtual void InternalSetFiltersToSchema(TDBSchemaFilters& filters) { Q_UNUSED(filters); }
    // A field of the edited row changed (events not suspended): raises OnFieldChanged. Editing record
    // sets add their record script event after it; writes made here count as nested changes.
    virtual void DoFieldChanged(int RecNo, int FieldIndex)
    {
        if (OnFieldChanged)
            OnFieldChanged(this, RecNo, FieldIndex);
    }
    // Append in two steps, for subclasses that fill further values before the new row is announced.
    void AppendRow();
    void DefaultValuesLoaded();

private:
    struct TClone {
        std::unique_ptr<TQVCustomRecordSet> RecordSet;
        int Count = 0;
    };
    struct TChannel;
    friend class TQVMirrorRecordSet;

    TRecordSetQuery EffectiveQuery();
    static TRecordSetData LoadRows(TDatabase& db, const TRecordSetQuery& query, const QString& cacheIdentifier);
    void Apply(TRecordSetData data);
    void StartBackgroundRefresh();
    const TRecordSetRow& Row(int recNo, const QString& field, int& index) const;
    TRecordSetRow& RowAt(int recNo) const;
    void CheckBrowsing(const char* action) const;
    void CheckWritable(const char* action) const;
    // The row read again after a post. readVersion: the row version an update was made against (Null:
    // an insert, or the whole row is read again).
    void ReloadRow(int recNo, qint64 id, const QVariant& readVersion = {});
    bool ReloadWrittenFields(int recNo, const TRecordSetQuery& rowQuery, const QVariant& readVersion);
    bool RowExists(qint64 id) const;
    TAccessScope ReadScope() const;
    bool AccessFiltered(const TCatalogueSchema& shown) const;
    bool HiddenByAccessFilters(const TCatalogueSchema& shown, qint64 id);
    [[noreturn]] void RaiseHiddenOnceStored(qint64 id) const;
    void KeepInsertUntilCommitted(int recNo, qint64 id);
    qint64 ExecuteWrite(TClientSQL& sql, const QString& table, qint64 id) const;
    [[noreturn]] void RaiseRowNotWritten(const QString& table, qint64 id, bool versioned);
    const struct TCatalogueSchema& Schema() const;
    QVariant KeyValue(int recNo) const;

    TDatabase& FDb;
    TRecordSetQuery FQuery;
    QList<QPair<QString, QVariant>> FVariables;
    QString FCacheIdentifier;
    TRecordSetData FData;
    QHash<QString, int> FFieldIndex;
    TQVRecordSetState FState = rsInactive;
    int FRecNo = 0;
    QList<int> FSelected;
    TRecordSetRow FEditRow;
    QSet<int> FModified;
    bool FUserModified = false;  // Modified()
    bool FRereadOnCancel = false;  // the edit was refused for another user's change: Cancel reads the row
    bool FLoadedValuesSet = false; // SetLoadedValue changed a loaded row since the rows were read
    std::unique_ptr<TDataChangeNotifyManager> FChanges;
    TAccessScope FLoadedScope;
    std::unique_ptr<TAccessScope> FFixedScope; // threaded clones: the requester's scope
    std::atomic<bool> FDropped{false};
    bool FPending = false;
    QString FRefreshError;
    std::unique_ptr<QObject> FReceiver;     // lives on the owner's thread; background results go there
    std::shared_ptr<TChannel> FChannel;
    QMutex FCloneLock;
    std::unordered_map<Qt::HANDLE, TClone> FClones;
    int FEventsSuspended = 0;
    bool FReadOnly = false;
    int FOptions = 0;
    QList<TQVMirrorRecordSet*> FMirrors;
    void BeforeLoad();
    void RecordChanged();
    int FRecordStateFlags = 0;
    int FFieldChangeDepth = 0;
    // Controls and tracked changes.
    struct TPendingDelete {
        qint64 ID = 0;
        int RecNo = 0;          // where the row was, for a cancel
        TRecordSetRow Row;
        bool Written = false;
    };
    void Tell(const std::function<void(IQVRecordSetControl*)>& AFn);
    void TellReset(int ACode, bool ABefore);
    void ApplyTold(TRecordSetData data, int ACode);
    void PostTracked();
    void WriteRow(int ARecNo, bool ANotify);
    void WriteDeletes();
    void FinishRow(const std::shared_ptr<TRecordSetRowChange>& AChange, bool ACommitted);
    int RowOfChange(const TRecordSetRowChange* AChange) const;
    QVariant SettledPass(int ARecNo) const;
    QList<IQVRecordSetControl*> FControls;
    QList<TPendingDelete> FPendingDeletes;
    int FSaveDepth = 0;
    bool FBeforeWrite = false; // rnBeforeWrite is being told
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};
