#include "host/data/QVCustomRecordSet.h"

#include <algorithm>
#include "host/data/AccessScope.h"
#include "host/data/BackgroundJobGroup.h"
#include "host/data/ClientSQL.h"
#include "host/data/DataChangeNotifyManager.h"
#include "host/data/DatabaseRefusal.h"
#include "host/data/QVMirrorRecordSet.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/QVRecordSetControl.h"
#include "host/data/ScopedTransaction.h"
#include "host/rtl/AmountRange.h"
#include "host/data/RecordSetCache.h"
#include "host/data/RecordSetLoader.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

#include <QThread>
#include <optional>
#include <QWaitCondition>

// Hands background results to the owner's thread. The owner closes it when it goes: a job not yet
// started then never runs, and a running one is waited for, since its query may hold text that lives in
// the owner's library.
struct TQVCustomRecordSet::TChannel {
    QMutex Lock;
    QWaitCondition Idle;
    QObject* Receiver = nullptr;
    bool Running = false;

    bool Begin()
    {
        QMutexLocker lock(&Lock);
        Running = Receiver != nullptr;
        return Running;
    }
    void End(std::function<void()> fn)
    {
        QMutexLocker lock(&Lock);
        Running = false;
        if (Receiver)
            QMetaObject::invokeMethod(Receiver, std::move(fn), Qt::QueuedConnection);
        Idle.wakeAll();
    }
    void Close()
    {
        QMutexLocker lock(&Lock);
        Receiver = nullptr;
        while (Running)
            Idle.wait(&Lock);
    }
};

TQVCustomRecordSet::TQVCustomRecordSet(TDatabase& db, const QString& schema)
    : FDb(db), FReceiver(std::make_unique<QObject>()), FChannel(std::make_shared<TChannel>())
{
    FQuery.Schema = schema;
    FChannel->Receiver = FReceiver.get();
}

TQVCustomRecordSet::~TQVCustomRecordSet()
{
    FChannel->Close();
    // Controls and notifiers let go of the record set before it goes.
    const QList<IQVRecordSetControl*> controls = FControls;
    FControls.clear();
    // A control that fails while it lets go (a grid storing its columns on a database that went away)
    // must not end the program: a destructor lets no error out.
    for (IQVRecordSetControl* control : controls) {
        try {
            control->NotifyRecordSet(rsnFreed);
        } catch (const std::exception& e) {
            qWarning("%s", e.what());
        } catch (...) {
        }
    }
    for (TQVMirrorRecordSet* mirror : FMirrors)
        mirror->FSource = nullptr;
}

const TCatalogueSchema& TQVCustomRecordSet::Schema() const { return FDb.Catalogue().Schema(FQuery.Schema); }

void TQVCustomRecordSet::SetFilter(const QString& field, const QVariant& value)
{
    const int i = FQuery.Filters.IndexOf(field);
    if (i < 0) {
        FQuery.Filters.AddFilter(field, value);
        return;
    }
    FQuery.Filters[i].Value = value;
    FQuery.Filters[i].Active = true;
}

void TQVCustomRecordSet::AddOrder(const QString& field, bool descending)
{
    FQuery.Order << TRecordSetQuery::TOrder{field, descending};
}

void TQVCustomRecordSet::SetLoadLookupValues(const QString& field, bool load)
{
    if (load)
        FQuery.LookupsOff.remove(field.toLower());
    else
        FQuery.LookupsOff.insert(field.toLower());
}

bool TQVCustomRecordSet::LoadLookupValues(const QString& field) const
{
    return !FQuery.LookupsOff.contains(field.toLower());
}

TRecordSetQuery TQVCustomRecordSet::EffectiveQuery()
{
    // The hook may set the filters' values for this load: it runs before they are copied.
    bool processRootFilters = true;
    if (!FQuery.ParentField.isEmpty() && OnCustomParentModeFilters)
        OnCustomParentModeFilters(this, true, processRootFilters);
    TRecordSetQuery q = FQuery;
    InternalSetFiltersToSchema(q.Filters);
    if (!processRootFilters)
        q.RootFilters.Clear();
    if (q.Fields.isEmpty() && OnGetFieldIsRequired) {
        const TCatalogueSchema& schema = Schema();
        for (const auto& f : schema.Fields) {
            bool required = true;
            bool checkControls = false;
            OnGetFieldIsRequired(this, f.Name, required, checkControls);
            if (required)
                q.Fields << f.Name;
        }
    }
    q.Scope = FFixedScope ? *FFixedScope : TAccessScope::Current();
    q.NoRows = (FOptions & (rsoNoLoad | rsoMemoryTable)) != 0;
    return q;
}

void TQVCustomRecordSet::Open()
{
    if (!Active())
        Refresh();
}

qint64 TQVCustomRecordSet::CountRows()
{
    return TRecordSetLoader(FDb).Count(EffectiveQuery());
}

void TQVCustomRecordSet::Close()
{
    const bool wasActive = Active();
    if (wasActive)
        TellReset(rrClose, true);
    FPendingDeletes.clear();
    FData = TRecordSetData();
    FFieldIndex.clear();
    FState = rsInactive;
    FRecNo = 0;
    FSelected.clear();
    FChanges.reset();
    if (wasActive) {
        TellReset(rrClose, false);
        Tell([](IQVRecordSetControl* c) { c->NotifyRecordSet(rsnClosed); });
    }
    RecordChanged();
}

void TQVCustomRecordSet::Refresh()
{
    if (FState == rsEdit || FState == rsInsert)
        throw EDatabaseRefusal(QStringLiteral("Record set \"%1\": post or cancel the pending change before a refresh").arg(FQuery.Schema),
                               EDatabaseRefusal::drPendingChanges, FQuery.Schema);
    if (HasPendingChanges())
        throw EDatabaseRefusal(QStringLiteral("Record set \"%1\": save or cancel the pending changes before a refresh").arg(FQuery.Schema),
                               EDatabaseRefusal::drPendingChanges, FQuery.Schema);
    // A memory table's rows are nowhere else: an open one keeps them.
    if (MemoryTable() && Active())
        return;
    BeforeLoad();
    const TRecordSetQuery q = EffectiveQuery();
    ApplyTold(LoadRows(FDb, q, FCacheIdentifier), Active() ? rrRefresh : rrOpen);
    if (OnAfterRefresh)
        OnAfterRefresh(this);
}

TRecordSetData TQVCustomRecordSet::LoadRows(TDatabase& db, const TRecordSetQuery& query, const QString& cacheIdentifier)
{
    // A shared copy is read once for every user: each one's read right is asked here.
    if (!cacheIdentifier.isEmpty() && !query.NoRows && query.AccessMode != amNoAccessFilter) {
        const TAccessScopeGuard scope(query.Scope);
        db.CheckMayRead(query.Schema);
    }
    // A record set's own rows are converted as they are used; the cache's are shared between threads.
    return cacheIdentifier.isEmpty() || query.NoRows ? TRecordSetLoader(db).Load(query, true)
                                                     : db.RecordSetCache().Rows(cacheIdentifier, query);
}

void TQVCustomRecordSet::Apply(TRecordSetData data)
{
    FData = std::move(data);
    FFieldIndex.clear();
    for (int i = 0; i < FData.Fields.size(); ++i)
        FFieldIndex.insert(FData.Fields[i]->Name.toLower(), i);
    FChanges = std::make_unique<TDataChangeNotifyManager>(FDb, TRecordSetLoader(FDb).WatchedTables(FQuery));
    FChanges->Reset(FData.Stamps);
    FLoadedScope = FData.Scope;
    FLoadedValuesSet = false;
    FDropped = false;
    FState = rsBrowse;
    FRecNo = 0;
    FSelected.clear();
    if (OnAfterLoad)
        OnAfterLoad(this);
    RecordChanged();
}

void TQVCustomRecordSet::BeforeLoad()
{
    if (OnBeforeLoad)
        OnBeforeLoad(this);
}

int TQVCustomRecordSet::ActiveRecNo() const
{
    if (FState == rsInsert)
        return FRecNo;
    return FState == rsInactive || FRecNo >= RecordCount() ? -1 : FRecNo;
}

void TQVCustomRecordSet::RecordChanged()
{
    if (EventsSuspended())
        return;
    const int recNo = ActiveRecNo();
    if (OnAfterRecordChange)
        OnAfterRecordChange(this, recNo);
    const QList<TQVMirrorRecordSet*> mirrors = FMirrors;
    for (TQVMirrorRecordSet* mirror : mirrors)
        if (FMirrors.contains(mirror) && mirror->OnAfterRecordChange)
            mirror->OnAfterRecordChange(mirror, recNo);
}

int TQVCustomRecordSet::RowFlags(int recNo) const
{
    if (recNo < 0 || recNo >= RecordCount())
        throw Exception(QStringLiteral("Record set \"%1\": no row %2 (%3 rows)").arg(FQuery.Schema).arg(recNo).arg(RecordCount()));
    return FData.Rows[recNo].Flags;
}

void TQVCustomRecordSet::SetRowFlags(int recNo, int flags)
{
    RowFlags(recNo); // raises for a row out of range
    FData.Rows[recNo].Flags = flags;
}

void TQVCustomRecordSet::SetSelectedRecNos(const QList<int>& recNos)
{
    FSelected.clear();
    for (int recNo : recNos)
        if (recNo >= 0 && recNo < RecordCount() && !FSelected.contains(recNo))
            FSelected.append(recNo);
    std::sort(FSelected.begin(), FSelected.end());
}

bool TQVCustomRecordSet::IsStale()
{
    if (!Active() || FDropped)
        return true;
    if (MemoryTable())
        return false;
    // Rows read for another user are not this scope's rows.
    if (FLoadedScope != (FFixedScope ? *FFixedScope : TAccessScope::Current()))
        return true;
    return FChanges->HasChanges();
}

bool TQVCustomRecordSet::CheckForRefresh(int modes)
{
    if (FPending)
        return true;
    // Pending changes would be lost: they are saved or cancelled first.
    if (HasPendingChanges())
        return false;
    if (!IsStale())
        return false;
    if (modes & rcmBackground)
        StartBackgroundRefresh();
    else
        Refresh();
    return true;
}

void TQVCustomRecordSet::StartBackgroundRefresh()
{
    FPending = true;
    BeforeLoad();
    TBackgroundJobGroup& group = BackgroundJobGroup ? *BackgroundJobGroup : FDb.BackgroundJobs();
    group.Schedule([db = &FDb, query = EffectiveQuery(), cache = FCacheIdentifier, channel = FChannel, self = this] {
        if (!channel->Begin())
            return;
        auto data = std::make_shared<TRecordSetData>();
        QString error;
        try {
            *data = LoadRows(*db, query, cache);
        } catch (const Exception& e) {
            error = e.Message();
        }
        // Runs on the owner's thread, and only while the record set lives (the channel is closed first).
        channel->End([self, data, error] {
            self->FPending = false;
            self->FRefreshError = error;
            if (error.isEmpty() && !self->HasPendingChanges())
                self->ApplyTold(std::move(*data), self->Active() ? rrRefresh : rrOpen);
            if (self->OnAfterRefresh)
                self->OnAfterRefresh(self);
        });
    });
}

void TQVCustomRecordSet::SetRecNo(int recNo)
{
    CheckBrowsing("move");
    const int old = FRecNo;
    FRecNo = qBound(0, recNo, RecordCount());
    if (FRecNo != old)
    {
        Tell([this](IQVRecordSetControl* c) { c->NotifyRecord(rnActiveChanged, FRecNo); });
        RecordChanged();
    }
}

void TQVCustomRecordSet::Next() { SetRecNo(FRecNo + 1); }

void TQVCustomRecordSet::Prior() { SetRecNo(qMax(0, FRecNo - 1)); }

bool TQVCustomRecordSet::Locate(const QString& field, const QVariant& value)
{
    const int index = IndexOfField(field);
    if (index < 0)
        throw Exception(QStringLiteral("Record set \"%1\" has no field \"%2\"").arg(FQuery.Schema, field));
    const QVariant v = Schema().ConvertValue(*FData.Fields[index], value);
    for (int r = 0; r < RecordCount(); ++r)
        if (RowAt(r).Values[index] == v) {
            SetRecNo(r);
            return true;
        }
    return false;
}

QString TQVCustomRecordSet::FieldName(int index) const { return FData.Fields.at(index)->Name; }

int TQVCustomRecordSet::IndexOfField(const QString& field) const
{
    // Keys are lower case, as callers mostly spell the names: found as given, no lower-case copy is made.
    const auto it = FFieldIndex.constFind(field);
    return it != FFieldIndex.cend() ? *it : FFieldIndex.value(field.toLower(), -1);
}

const TRecordSetRow& TQVCustomRecordSet::Row(int recNo, const QString& field, int& index) const
{
    index = IndexOfField(field);
    if (index < 0)
        throw Exception(QStringLiteral("Record set \"%1\" has no field \"%2\"").arg(FQuery.Schema, field));
    if ((FState == rsEdit || FState == rsInsert) && recNo == FRecNo)
        return FEditRow;
    if (recNo < 0 || recNo >= RecordCount())
        throw Exception(QStringLiteral("Record set \"%1\": no row %2 (%3 rows)").arg(FQuery.Schema).arg(recNo).arg(RecordCount()));
    return RowAt(recNo);
}

// The row's values converted (a load leaves them in the read's result until a row is first used). Rows
// of one record set live on its thread, so converting them is no change a reader could see.
TRecordSetRow& TQVCustomRecordSet::RowAt(int recNo) const
{
    return const_cast<TRecordSetRow&>(FData.Rows.at(recNo)).Converted();
}

QVariant TQVCustomRecordSet::Value(int recNo, const QString& field) const
{
    int index;
    return Row(recNo, field, index).Values[index];
}

QString TQVCustomRecordSet::AsString(const QString& field) const { return VarToStr(Value(field)); }
qint64 TQVCustomRecordSet::AsInteger(const QString& field) const { return VarToInt64Def(Value(field), 0); }
double TQVCustomRecordSet::AsFloat(const QString& field) const { return VarToFloatDef(Value(field), 0); }
bool TQVCustomRecordSet::AsBoolean(const QString& field) const { return VarToBoolDef(Value(field), false); }

TDateTime TQVCustomRecordSet::AsDateTime(const QString& field) const
{
    const QVariant v = Value(field);
    return v.isNull() ? MinDateTime : v.toDouble();
}

QString TQVCustomRecordSet::DisplayText(const QString& field) const { return DisplayText(FRecNo, field); }

namespace {
// A row keeps a display value for each look-up field alone, in field order: the place of field AIndex's
// among them, -1 for a field without look-up.
int DisplaySlot(const QList<bool>& ALookups, int AIndex)
{
    if (!ALookups.value(AIndex))
        return -1;
    return int(std::count(ALookups.begin(), ALookups.begin() + AIndex, true));
}

// A display value still to be read: the look-up's text for the value the field was set to (no text a
// read gives holds this character).
const QString DisplayToRead(QChar(0xFFFF));

// The field's display value follows its new value: the look-up's text for it is read when it is first
// shown, so a new or edited row names its choices as a row read afresh does.
void SetDisplayOfValue(const QList<bool>& ALookups, TRecordSetRow& ARow, int AIndex)
{
    const int slot = DisplaySlot(ALookups, AIndex);
    if (slot >= 0 && slot < ARow.Display.size())
        ARow.Display[slot] = DisplayToRead;
}
}

QString TQVCustomRecordSet::DisplayText(int recNo, const QString& field) const
{
    int index;
    const TRecordSetRow& row = Row(recNo, field, index);
    const int slot = DisplaySlot(FData.Lookups, index);
    if (slot < 0 || slot >= row.Display.size())
        return VarToStr(row.Values[index]);
    if (row.Display[slot] != DisplayToRead)
        return row.Display[slot];
    QString text;
    try {
        text = TRecordSetLoader(FDb).LookupText(*FData.Fields[index], row.Values[index]);
    } catch (const Exception&) {
        return VarToStr(row.Values[index]);  // read again when shown next
    }
    const_cast<TRecordSetRow&>(row).Display[slot] = text;
    return text;
}

void TQVCustomRecordSet::CheckBrowsing(const char* action) const
{
    if (FState != rsBrowse)
        throw Exception(QStringLiteral("Record set \"%1\": cannot %2 %3")
                            .arg(FQuery.Schema, QLatin1String(action),
                                 FState == rsInactive ? QStringLiteral("while closed")
                                                      : QStringLiteral("while a change is pending")));
}

namespace {
// A view showing the rows of a table keyed by its own key (its access table) stores its edits in that
// table's rows; nullptr for any other schema.
const TCatalogueSchema* WrittenAccessTable(const TDatabase& ADb, const TCatalogueSchema& AShown)
{
    if (AShown.Kind != TCatalogueSchema::skView || !AShown.HasKey() || AShown.AccessTable.isEmpty()
        || AShown.AccessField.compare(AShown.KeyField, Qt::CaseInsensitive) != 0)
        return nullptr;
    return ADb.Catalogue().FindSchema(AShown.AccessTable);
}
}

bool TQVCustomRecordSet::ReadOnly() const { return FReadOnly; }

void TQVCustomRecordSet::SetReadOnly(bool readOnly) { FReadOnly = readOnly; }

void TQVCustomRecordSet::CheckWritable(const char* action) const
{
    if (FReadOnly)
        throw Exception(QStringLiteral("Record set \"%1\" is read-only: cannot %2").arg(FQuery.Schema, QLatin1String(action)));
    // A table's write right decides every change, from a form or a command alike.
    if (!MemoryTable())
        FDb.CheckMayChange(FQuery.Schema);
    CheckBrowsing(action);
    if (FQuery.IsGrouped())
        throw Exception(QStringLiteral("Record set \"%1\": cannot %2 a grouped or distinct row, it stands for several rows")
                            .arg(FQuery.Schema, QLatin1String(action)));
}

int TQVCustomRecordSet::AddSchemaVariable(const QString& name, const QVariant& value)
{
    FVariables.append({name, value});
    return int(FVariables.size()) - 1;
}

QString TQVCustomRecordSet::SchemaVariableName(int index) const
{
    if (index < 0 || index >= FVariables.size())
        throw Exception(QStringLiteral("Record set \"%1\": no schema variable %2").arg(FQuery.Schema).arg(index));
    return FVariables[index].first;
}

QVariant TQVCustomRecordSet::SchemaVariable(int index) const
{
    SchemaVariableName(index); // raises for an index out of range
    return FVariables[index].second;
}

QVariant TQVCustomRecordSet::SchemaVariable(const QString& name) const
{
    for (const auto& variable : FVariables)
        if (variable.first.compare(name, Qt::CaseInsensitive) == 0)
            return variable.second;
    return {};
}

void TQVCustomRecordSet::SetSchemaVariable(int index, const QVariant& value)
{
    SchemaVariableName(index);
    FVariables[index].second = value;
}

namespace {
QMutex gRecordScriptLock;
TQVCustomRecordSet::TRecordScriptRunner& RecordScriptRunner()
{
    static TQVCustomRecordSet::TRecordScriptRunner runner;
    return runner;
}
}

void TQVCustomRecordSet::SetRecordScriptRunner(TRecordScriptRunner ARunner)
{
    QMutexLocker lock(&gRecordScriptLock);
    RecordScriptRunner() = std::move(ARunner);
}

namespace {
TQVCustomRecordSet::TRecordScriptHandlerQuery& RecordScriptHandlerQuery()
{
    static TQVCustomRecordSet::TRecordScriptHandlerQuery query;
    return query;
}
}

void TQVCustomRecordSet::SetRecordScriptHandlerQuery(TRecordScriptHandlerQuery AQuery)
{
    QMutexLocker lock(&gRecordScriptLock);
    RecordScriptHandlerQuery() = std::move(AQuery);
}

bool TQVCustomRecordSet::HasScriptForRecord(const QString& AScriptName) const
{
    TRecordScriptHandlerQuery query;
    {
        QMutexLocker lock(&gRecordScriptLock);
        query = RecordScriptHandlerQuery();
    }
    return query ? query(*this, AScriptName) : false;
}

// --- Memory tables ---

struct TRecordSetRowDetails {
    QList<QPair<QString, std::shared_ptr<TQVCustomRecordSet>>> Sets;
};

TQVCustomRecordSet* TQVCustomRecordSet::DetailRecordSet(int ARecNo, const QString& ASchema) const
{
    const TRecordSetRow* row = nullptr;
    if ((FState == rsEdit || FState == rsInsert) && ARecNo == FRecNo)
        row = &FEditRow;
    else if (ARecNo >= 0 && ARecNo < RecordCount())
        row = &RowAt(ARecNo);
    if (!row || !row->Details)
        return nullptr;
    for (const auto& [schema, set] : row->Details->Sets)
        if (schema.compare(ASchema, Qt::CaseInsensitive) == 0)
            return set.get();
    return nullptr;
}

TQVCustomRecordSet* TQVCustomRecordSet::AttachDetailRecordSet(int ARecNo, const QString& ASchema,
                                                              std::unique_ptr<TQVCustomRecordSet> ADetail)
{
    if (!MemoryTable())
        throw Exception(QStringLiteral("Record set \"%1\": detail record sets belong to rows of memory tables").arg(FQuery.Schema));
    if (!ADetail)
        throw Exception(QStringLiteral("Record set \"%1\": no detail record set to attach").arg(FQuery.Schema));
    const bool edited = (FState == rsEdit || FState == rsInsert) && ARecNo == FRecNo;
    if (!edited && (ARecNo < 0 || ARecNo >= RecordCount()))
        throw Exception(QStringLiteral("Record set \"%1\": no row %2 (%3 rows)").arg(FQuery.Schema).arg(ARecNo).arg(RecordCount()));
    TRecordSetRow& row = edited ? FEditRow : RowAt(ARecNo);
    if (!row.Details) {
        row.Details = std::make_shared<TRecordSetRowDetails>();
        // An edit's copy and the stored row share their details, so a cancel keeps what was attached.
        if (edited && FState == rsEdit)
            FData.Rows[ARecNo].Details = row.Details;
    }
    auto& sets = row.Details->Sets;
    sets.removeIf([&](const auto& AEntry) { return AEntry.first.compare(ASchema, Qt::CaseInsensitive) == 0; });
    std::shared_ptr<TQVCustomRecordSet> detail(ADetail.release());
    sets.append({ASchema, detail});
    return detail.get();
}

bool TQVCustomRecordSet::ExecuteScriptForRecord(int ARecNo, const QString& AScriptName, const QVariantList& AParams)
{
    TRecordScriptRunner runner;
    {
        QMutexLocker lock(&gRecordScriptLock);
        runner = RecordScriptRunner();
    }
    return runner ? runner(*this, ARecNo, AScriptName, AParams) : false;
}

void TQVCustomRecordSet::Append()
{
    AppendRow();
    DefaultValuesLoaded();
}

void TQVCustomRecordSet::DefaultValuesLoaded()
{
    if (FState != rsInsert)
        return;
    try {
        if (OnDefaultValuesLoaded)
            LoadDefaultValues([this] { OnDefaultValuesLoaded(this, FRecNo); });
    } catch (...) {
        Cancel();
        throw;
    }
    RecordChanged();
}

void TQVCustomRecordSet::AppendRow()
{
    CheckWritable("append");
    if (OnAction) {
        OnAction(this, rsactAppend);
        CheckWritable("append"); // the handler may have refreshed or closed the set
    }
    FEditRow = TRecordSetRow();
    for (const auto* f : FData.Fields)
        FEditRow.Values << (f->Default.isNull() ? Null() : f->Default);
    // Its look-ups name what their defaults and the values set later name.
    for (int i = 0; i < FData.Lookups.count(true); ++i)
        FEditRow.Display << DisplayToRead;
    FModified.clear();
    FUserModified = false;
    // A detail's new row takes its link to the master from the schema variables.
    for (const auto& variable : FVariables) {
        const int index = IndexOfField(variable.first);
        if (index < 0 || variable.second.isNull())
            continue;
        FEditRow.Values[index] = Schema().ConvertValue(*FData.Fields[index], variable.second);
        FModified.insert(index);
    }
    const int recNo = RecordCount();
    Tell([recNo](IQVRecordSetControl* c) { c->NotifyRows(rwInserted, recNo, recNo, true); });
    const int old = FRecNo;
    FRecNo = recNo;
    FState = rsInsert;
    Tell([recNo](IQVRecordSetControl* c) { c->NotifyRows(rwInserted, recNo, recNo, false); });
    if (old != recNo)
        Tell([recNo](IQVRecordSetControl* c) { c->NotifyRecord(rnActiveChanged, recNo); });
}

void TQVCustomRecordSet::Edit()
{
    CheckWritable("edit");
    if (Eof())
        throw Exception(QStringLiteral("Record set \"%1\": no current row to edit").arg(FQuery.Schema));
    if (OnAction) {
        OnAction(this, rsactEdit);
        CheckWritable("edit");
        if (Eof())
            throw Exception(QStringLiteral("Record set \"%1\": no current row to edit").arg(FQuery.Schema));
    }
    FEditRow = RowAt(FRecNo);
    FModified.clear();
    FUserModified = false;
    FRereadOnCancel = false;
    FState = rsEdit;
}

void TQVCustomRecordSet::SetLoadedValue(int recNo, const QString& field, const QVariant& value)
{
    int index = -1;
    Row(recNo, field, index); // raises for an unknown field or row
    TRecordSetRow& row = RowAt(recNo);
    row.Values[index] = Schema().ConvertValue(*FData.Fields[index], value);
    SetDisplayOfValue(FData.Lookups, row, index);
    FLoadedValuesSet = true;
}

void TQVCustomRecordSet::SetValue(const QString& field, const QVariant& value)
{
    if (FState != rsEdit && FState != rsInsert)
        throw Exception(QStringLiteral("Record set \"%1\": call Edit or Append before setting \"%2\"").arg(FQuery.Schema, field));
    const int index = IndexOfField(field);
    if (index < 0)
        throw Exception(QStringLiteral("Record set \"%1\" has no field \"%2\"").arg(FQuery.Schema, field));
    const QVariant converted = Schema().ConvertValue(*FData.Fields[index], value);
    // A float field holds an amount in range, whichever door the value comes by (a form's editor, a
    // designed form, a record formula, a script): the rule the imports hold every float to.
    if (FData.Fields[index]->Type == TDbType::Float && !converted.isNull() && !IsAmountInRange(converted.toDouble()))
        throw EDatabaseRefusal(QStringLiteral("Record set \"%1\": field \"%2\": %3 is beyond the range of an amount "
                                              "(at most 999,999,999,999.99 either side of zero); the value was not taken")
                                   .arg(FQuery.Schema, FData.Fields[index]->Name, QString::number(converted.toDouble(), 'g', 17)),
                               EDatabaseRefusal::drOutOfRange, Schema().Name, FData.Fields[index]->Name,
                               FState == rsInsert || IndexOfField(Schema().KeyField) < 0 ? qint64(-1) : FEditRow.Values.value(IndexOfField(Schema().KeyField)).toLongLong());
    // Tracking changes, an equal value changes nothing.
    if (TrackChanges() && FEditRow.Values[index] == converted && FEditRow.Values[index].isNull() == converted.isNull())
        return;
    FEditRow.Values[index] = converted;
    // The old display value no longer belongs to the field; the post reloads the row with the new one.
    SetDisplayOfValue(FData.Lookups, FEditRow, index);
    FModified.insert(index);
    if (!(FRecordStateFlags & rsfDefaultsLoading))
        FUserModified = true;
    const int changedRecNo = FRecNo;
    Tell([changedRecNo, index](IQVRecordSetControl* c) { c->NotifyFieldChanged(changedRecNo, index); });
    if (EventsSuspended())
        return;
    if (FFieldChangeDepth >= MaxNestedFieldChanges)
        throw Exception(QStringLiteral("Record set \"%1\", row %2: field \"%3\" changed again after %4 nested changes; "
                                       "its rules lead back to each other")
                            .arg(FQuery.Schema)
                            .arg(FRecNo)
                            .arg(FData.Fields[index]->Name)
                            .arg(MaxNestedFieldChanges));
    struct TDepth {
        int& Depth;
        explicit TDepth(int& ADepth) : Depth(++ADepth) {}
        ~TDepth() { --Depth; }
    } depth(FFieldChangeDepth);
    const int recNo = FRecNo;
    DoFieldChanged(recNo, index);
    const QList<TQVMirrorRecordSet*> mirrors = FMirrors;
    for (TQVMirrorRecordSet* mirror : mirrors)
        if (FMirrors.contains(mirror) && mirror->OnFieldChanged)
            mirror->OnFieldChanged(mirror, recNo, index);
}

void TQVCustomRecordSet::LoadDefaultValues(const std::function<void()>& AFill)
{
    struct TFlag {
        int& Flags;
        ~TFlag() { Flags &= ~rsfDefaultsLoading; }
    } flag{FRecordStateFlags};
    FRecordStateFlags |= rsfDefaultsLoading;
    AFill();
}

QList<qint64> TQVCustomRecordSet::RowIDs(int recNo) const
{
    if (recNo < 0 || recNo >= RecordCount())
        throw Exception(QStringLiteral("Record set \"%1\": no row %2").arg(FQuery.Schema).arg(recNo));
    if (FData.GroupIDs)
        return RowAt(recNo).GroupIDs;
    if (FQuery.IsGrouped())
        throw Exception(QStringLiteral("Record set \"%1\": its rows name no keys").arg(FQuery.Schema));
    return {KeyValue(recNo).toLongLong()};
}

QVariant TQVCustomRecordSet::KeyValue(int recNo) const
{
    const TCatalogueSchema& s = Schema();
    if (!s.HasKey())
        throw Exception(QStringLiteral("Record set \"%1\": the schema has no key; rows cannot be written").arg(s.Name));
    return Value(recNo, s.KeyField);
}

void TQVCustomRecordSet::Post()
{
    if (FState != rsEdit && FState != rsInsert)
        throw Exception(QStringLiteral("Record set \"%1\": nothing to post").arg(FQuery.Schema));
    if (OnCheckRecord) {
        bool accepted = true;
        int wrongField = -1;
        QString message;
        OnCheckRecord(this, FRecNo, accepted, wrongField, message);
        if (!accepted)
            throw ERecordCheckError(message.isEmpty() ? QStringLiteral("Record set \"%1\": the row was refused").arg(FQuery.Schema) : message,
                                    wrongField);
    }
    if (TrackChanges() && !MemoryTable()) {
        const int recNo = FRecNo;
        PostTracked();
        if (OnAfterPost && FState == rsBrowse)
            OnAfterPost(this, recNo);
        return;
    }
    if (!FBeforeWrite) {
        const int writing = FRecNo;
        FBeforeWrite = true;
        struct TReset {
            bool& Flag;
            ~TReset() { Flag = false; }
        } reset{FBeforeWrite};
        Tell([writing](IQVRecordSetControl* c) { c->NotifyRecord(rnBeforeWrite, writing); });
        if (FState != rsEdit && FState != rsInsert)
            return; // a control posted it
    }
    if (MemoryTable()) {
        const int recNo = FRecNo;
        if (FState == rsInsert)
            FData.Rows << FEditRow;
        else
            FData.Rows[recNo] = FEditRow;
        FEditRow = TRecordSetRow();
        FState = rsBrowse;
        Tell([recNo](IQVRecordSetControl* c) { c->NotifyRecord(rnRowUpdated, recNo); });
        if (OnAfterPost)
            OnAfterPost(this, recNo);
        return;
    }
    const TCatalogueSchema& shown = Schema();
    // A view showing the rows of a table keyed by its own key (its access table) writes that table's row.
    const TCatalogueSchema* table = FState == rsEdit ? WrittenAccessTable(FDb, shown) : nullptr;
    const TCatalogueSchema& s = table ? *table : shown;
    TClientSQL sql(FDb, s.Name, FState == rsInsert ? csaInsert : csaUpdate);
    for (int index : FModified) {
        const QString& name = FData.Fields[index]->Name;
        if (table && !table->FindField(name))
            throw Exception(QStringLiteral("Record set \"%1\": field \"%2\" is not a column of \"%3\"; the change was not stored")
                                .arg(FQuery.Schema, name, table->Name));
        sql.AddField(name, FEditRow.Values[index]);
    }
    qint64 id;
    QVariant readVersion;
    const bool inserting = FState == rsInsert;
    // The write and the look whether the user still sees the row: a row his own access filters would hide
    // once stored is refused, and nothing of it stays.
    const bool userScope = !ReadScope().System;
    const bool filtered = userScope && AccessFiltered(shown);
    std::optional<TScopedTransaction> written;
    if (filtered)
        written.emplace(FDb);
    if (FState == rsInsert) {
        id = ExecuteWrite(sql, s.Name, -1);
    } else {
        id = KeyValue(FRecNo).toLongLong();
        sql.Filters().AddFilter(s.KeyField, id);
        // The row as this set read it: another user's update since has raised its version.
        const int version = s.HasRowVersion() ? IndexOfField(TCatalogueSchema::RowVersionField()) : -1;
        if (version >= 0)
            sql.Filters().AddFilter(TCatalogueSchema::RowVersionField(), RowAt(FRecNo).Values.value(version));
        // A table's row whose other fields hold what was read: only the fields written need reading again.
        if (version >= 0 && !table && !FModified.isEmpty() && !FLoadedValuesSet)
            readVersion = RowAt(FRecNo).Values.value(version);
        if (!FModified.isEmpty() && ExecuteWrite(sql, s.Name, id) == 0)
            // The edit stays pending: the state and the values set are kept.
            RaiseRowNotWritten(s.Name, id, version >= 0);
    }
    if (filtered && (inserting || !FModified.isEmpty()) && HiddenByAccessFilters(shown, id))
        RaiseHiddenOnceStored(inserting ? -1 : id);
    if (written)
        written->Commit();
    const int recNo = FRecNo;
    if (inserting && userScope)
        KeepInsertUntilCommitted(recNo, id);
    FState = rsBrowse;
    FRecordStateFlags |= rsfRereadAfterPost;
    try {
        ReloadRow(recNo, id, readVersion);
    } catch (...) {
        FRecordStateFlags &= ~rsfRereadAfterPost;
        throw;
    }
    FRecordStateFlags &= ~rsfRereadAfterPost;
    Tell([recNo](IQVRecordSetControl* c) { c->NotifyRecord(rnRowUpdated, recNo); });
    if (OnAfterPost)
        OnAfterPost(this, recNo);
}

// The scope the set reads in: a threaded clone's requester's, else the calling thread's.
TAccessScope TQVCustomRecordSet::ReadScope() const
{
    return FFixedScope ? *FFixedScope : TAccessScope::Current();
}

// Whether the scope's user reads the schema through access filters of his own.
bool TQVCustomRecordSet::AccessFiltered(const TCatalogueSchema& shown) const
{
    if (FQuery.AccessMode == amNoAccessFilter || !shown.HasKey() || MemoryTable())
        return false;
    TDBSchemaFilters access;
    TAccessScopeGuard scope(ReadScope());
    FDb.ApplyAccessFilters(shown.SqlName(), access, FQuery.AccessMode);
    return !access.IsEmpty();
}

// Whether the row just written (a table's or its view's) is one the scope's user cannot read back: his
// access filters of the schema leave it out.
bool TQVCustomRecordSet::HiddenByAccessFilters(const TCatalogueSchema& shown, qint64 id)
{
    TRecordSetQuery q = EffectiveQuery();
    q.Filters.Clear();
    q.Filters.AddFilter(shown.KeyField, id);
    q.RootFilters.Clear();
    q.ParentField.clear();
    q.Fields = QStringList{shown.KeyField};
    q.NoRows = false;
    return TRecordSetLoader(FDb).Load(q).Rows.isEmpty();
}

void TQVCustomRecordSet::RaiseHiddenOnceStored(qint64 id) const
{
    throw EDatabaseRefusal(QStringLiteral("Record set \"%1\": the user's access filters would hide the row once stored; it was not stored")
                               .arg(FQuery.Schema),
                           EDatabaseRefusal::drHidden, Schema().Name, {}, id);
}

// A new row posted inside a transaction that is rolled back afterwards is not stored: it is being
// inserted again, with the values it was given, so that a later post stores it.
void TQVCustomRecordSet::KeepInsertUntilCommitted(int recNo, qint64 id)
{
    const TRecordSetRow entered = FEditRow;
    const QSet<int> modified = FModified;
    FDb.Connection().OnTransactionEnd([this, alive = std::weak_ptr<int>(FAlive), recNo, id, entered, modified](bool committed) {
        if (committed || !alive.lock() || FState != rsBrowse || recNo >= RecordCount() || !Schema().HasKey())
            return;
        const int key = IndexOfField(Schema().KeyField);
        if (key < 0 || RowAt(recNo).Values.value(key).toLongLong() != id)
            return;
        FData.Rows.removeAt(recNo);
        FEditRow = entered;
        FModified = modified;
        FUserModified = true;
        FRecNo = recNo;
        FState = rsInsert;
        Tell([recNo](IQVRecordSetControl* c) { c->NotifyRecord(rnRowUpdated, recNo); });
    });
}

void TQVCustomRecordSet::PostPending()
{
    if (FState == rsInsert && !FUserModified)
        Cancel();
    else if (FState == rsEdit || FState == rsInsert)
        Post();
}

// A write of this set's row: a refusal of the database names the table, the field and the row.
qint64 TQVCustomRecordSet::ExecuteWrite(TClientSQL& sql, const QString& table, qint64 id) const
{
    try {
        return sql.Execute();
    } catch (const EDatabaseRefusal&) {
        throw;
    } catch (const Exception& e) {
        EDatabaseRefusal::TKind kind;
        QString refusedTable, field;
        if (!EDatabaseRefusal::Parse(e.Message(), kind, refusedTable, field))
            throw;
        throw EDatabaseRefusal(e.Message(), kind, refusedTable.isEmpty() ? table : refusedTable, field, id);
    }
}

// An update that wrote no row: another user changed the row since it was read (its version moved on) or
// deleted it.
void TQVCustomRecordSet::RaiseRowNotWritten(const QString& table, qint64 id, bool versioned)
{
    if (versioned && RowExists(id)) {
        FRereadOnCancel = FState == rsEdit;
        throw EDatabaseRefusal(QStringLiteral("Record set \"%1\": row %2 was changed by another user; the change was not stored")
                                   .arg(FQuery.Schema)
                                   .arg(id),
                               EDatabaseRefusal::drChangedByOther, table, {}, id);
    }
    throw EDatabaseRefusal(QStringLiteral("Record set \"%1\": row %2 no longer exists; the change was not stored").arg(FQuery.Schema).arg(id),
                           EDatabaseRefusal::drRowGone, table, {}, id);
}

bool TQVCustomRecordSet::RowExists(qint64 id) const
{
    TClientSQL sql(FDb, Schema().Name, csaSelect);
    sql.AddField(Schema().KeyField);
    sql.Filters().AddFilter(Schema().KeyField, id);
    sql.Execute();
    return !sql.Rows().isEmpty();
}

void TQVCustomRecordSet::ReloadRow(int recNo, qint64 id, const QVariant& readVersion)
{
    TRecordSetQuery q = EffectiveQuery();
    q.Filters.Clear();
    q.Filters.AddFilter(Schema().KeyField, id);
    q.ParentField.clear();
    if (!readVersion.isNull() && ReloadWrittenFields(recNo, q, readVersion))
        return;
    TRecordSetData fresh = TRecordSetLoader(FDb).Load(q);
    const TRecordSetRow row = fresh.Rows.isEmpty() ? FEditRow : fresh.Rows.first();
    if (recNo >= RecordCount())
        FData.Rows << row;
    else
        FData.Rows[recNo] = row;
    FRecNo = recNo;
}

// After an update made against readVersion: the fields written, the key and the row version are read
// again, the other fields kept. The version tells whether the update was the row's only change since
// it was read (every update raises it by one); any other (an edit listener's write, say) and the answer
// is false: the whole row is to be read.
bool TQVCustomRecordSet::ReloadWrittenFields(int recNo, const TRecordSetQuery& rowQuery, const QVariant& readVersion)
{
    TRecordSetQuery q = rowQuery;
    q.Fields.clear();
    QList<int> written = FModified.values();
    std::sort(written.begin(), written.end());
    for (int index : written)
        q.Fields << FData.Fields[index]->Name;
    const TRecordSetData fresh = TRecordSetLoader(FDb).Load(q);
    TRecordSetRow row = FEditRow;
    if (!fresh.Rows.isEmpty()) {
        const TRecordSetRow& read = fresh.Rows.first();
        const int version = fresh.Fields.indexOf(&Schema().Field(TCatalogueSchema::RowVersionField()));
        if (version < 0 || read.Values[version].isNull() || read.Values[version].toLongLong() != readVersion.toLongLong() + 1)
            return false;
        for (int i = 0; i < fresh.Fields.size(); ++i) {
            const int index = FData.Fields.indexOf(fresh.Fields[i]);
            if (index < 0)
                return false;
            row.Values[index] = read.Values[i];
            const int slot = DisplaySlot(FData.Lookups, index), readSlot = DisplaySlot(fresh.Lookups, i);
            if (slot >= 0 && slot < row.Display.size())
                row.Display[slot] = readSlot >= 0 && readSlot < read.Display.size() ? read.Display[readSlot] : QString();
        }
        // As a row read afresh.
        row.GroupIDs.clear();
        row.Flags = 0;
        row.Change.reset();
        row.Details.reset();
    }
    if (recNo >= RecordCount())
        FData.Rows << row;
    else
        FData.Rows[recNo] = row;
    FRecNo = recNo;
    return true;
}

void TQVCustomRecordSet::Cancel()
{
    if (FState == rsInsert) {
        const int recNo = FRecNo;
        Tell([recNo](IQVRecordSetControl* c) { c->NotifyRows(rwRemoved, recNo, recNo, true); });
        FRecNo = qMax(0, RecordCount() - 1);
        FState = rsBrowse;
        Tell([recNo](IQVRecordSetControl* c) { c->NotifyRows(rwRemoved, recNo, recNo, false); });
        if (FRecNo != recNo)
            Tell([this](IQVRecordSetControl* c) { c->NotifyRecord(rnActiveChanged, FRecNo); });
        RecordChanged();
    } else if (FState == rsEdit) {
        FState = rsBrowse;
        const int recNo = FRecNo;
        // An edit refused for another user's change since: dropping it shows the row as stored now.
        if (FRereadOnCancel && !MemoryTable() && recNo < RecordCount()) {
            FRereadOnCancel = false;
            try {
                ReloadRow(recNo, KeyValue(recNo).toLongLong());
            } catch (const Exception&) {
                // the row as it was read stays
            }
        }
        Tell([recNo](IQVRecordSetControl* c) { c->NotifyRecord(rnRowUpdated, recNo); });
    }
}

void TQVCustomRecordSet::Delete()
{
    CheckWritable("delete");
    if (Eof())
        throw Exception(QStringLiteral("Record set \"%1\": no current row to delete").arg(FQuery.Schema));
    if (OnAction) {
        OnAction(this, rsactDelete);
        CheckWritable("delete"); // the handler may have refreshed or closed the set
        if (Eof())
            throw Exception(QStringLiteral("Record set \"%1\": no current row to delete").arg(FQuery.Schema));
    }
    const int recNo = FRecNo;
    const qint64 id = KeyValue(recNo).toLongLong();
    if (MemoryTable()) {
        // Nothing is stored: the row and its details go.
    } else if (TrackChanges()) {
        // The row leaves the set at once; a stored one waits among the pending deletes.
        const TRecordSetRow& row = RowAt(recNo);
        if (!row.Change || !row.Change->Appended) {
            TPendingDelete pending;
            pending.ID = KeyValue(recNo).toLongLong();
            pending.RecNo = recNo;
            pending.Row = row;
            FPendingDeletes << pending;
        }
    } else {
        try {
                TClientSQL sql(FDb, Schema().Name, csaDelete);
            sql.Filters().AddFilter(Schema().KeyField, KeyValue(recNo));
            sql.Execute();
        } catch (...) {
            if (OnAfterAction)
                OnAfterAction(this, rsactDelete, id, false);
            throw;
        }
    }
    Tell([recNo](IQVRecordSetControl* c) { c->NotifyRows(rwRemoved, recNo, recNo, true); });
    FData.Rows.removeAt(recNo);
    FSelected.removeAll(recNo);
    for (int& selected : FSelected)
        if (selected > recNo)
            --selected;
    FRecNo = qMin(recNo, RecordCount());
    Tell([recNo](IQVRecordSetControl* c) { c->NotifyRows(rwRemoved, recNo, recNo, false); });
    Tell([this](IQVRecordSetControl* c) { c->NotifyRecord(rnActiveChanged, FRecNo); });
    RecordChanged();
    if (OnAfterAction)
        OnAfterAction(this, rsactDelete, id, true);
}

namespace {
bool SameFilters(const TDBSchemaFilters& a, const TDBSchemaFilters& b)
{
    if (a.Count() != b.Count())
        return false;
    for (int i = 0; i < a.Count(); ++i) {
        const TDBSchemaFilter& x = a[i];
        const TDBSchemaFilter& y = b[i];
        if (x.FieldName != y.FieldName || x.FilterType != y.FilterType || x.Value != y.Value || x.Link != y.Link ||
            x.Active != y.Active || x.Group != y.Group || x.LikeFields != y.LikeFields || x.SubTable != y.SubTable ||
            x.SubField != y.SubField || bool(x.SubFilters) != bool(y.SubFilters) ||
            (x.SubFilters && !SameFilters(*x.SubFilters, *y.SubFilters)))
            return false;
    }
    return true;
}

bool SameQuery(const TRecordSetQuery& a, const TRecordSetQuery& b)
{
    if (a.Order.size() != b.Order.size())
        return false;
    for (int i = 0; i < a.Order.size(); ++i)
        if (a.Order[i].Field != b.Order[i].Field || a.Order[i].Descending != b.Order[i].Descending)
            return false;
    return a.Schema == b.Schema && a.Fields == b.Fields && a.LookupsOff == b.LookupsOff && a.AccessMode == b.AccessMode &&
           a.ParentField == b.ParentField && a.GroupFields == b.GroupFields && a.Distinct == b.Distinct &&
           SameFilters(a.Filters, b.Filters);
}
}

// A clone given back stays with its thread: the next one it asks for reuses its rows while they are not
// stale and the original still reads the same (a look-up per booked row would otherwise reload them).
TQVCustomRecordSet* TQVCustomRecordSet::CreateThreadedClone()
{
    QMutexLocker lock(&FCloneLock);
    TClone& clone = FClones[QThread::currentThreadId()];
    if (clone.RecordSet && clone.Count == 0) {
        TRecordSetQuery query = EffectiveQuery();
        if (!SameQuery(query, clone.RecordSet->FQuery))
            clone.RecordSet.reset();
    }
    if (!clone.RecordSet) {
        clone.RecordSet = std::make_unique<TQVCustomRecordSet>(FDb);
        clone.RecordSet->FQuery = EffectiveQuery();
        clone.RecordSet->FCacheIdentifier = FCacheIdentifier;
    }
    // The clone reads in the scope of the thread that asked for it.
    if (clone.Count == 0)
        clone.RecordSet->FFixedScope = std::make_unique<TAccessScope>(TAccessScope::Current());
    ++clone.Count;
    return clone.RecordSet.get();
}

void TQVCustomRecordSet::DestroyThreadedClone(TQVCustomRecordSet* clone)
{
    QMutexLocker lock(&FCloneLock);
    for (auto it = FClones.begin(); it != FClones.end(); ++it)
        if (it->second.RecordSet.get() == clone) {
            --it->second.Count;
            return;
        }
}

void TQVCustomRecordSet::DropThreadedClones()
{
    QMutexLocker lock(&FCloneLock);
    for (auto& [thread, clone] : FClones)
        clone.RecordSet->FDropped = true;
}

// --- Controls ---

void TQVCustomRecordSet::Tell(const std::function<void(IQVRecordSetControl*)>& AFn)
{
    // A control may unregister itself or another while it is told.
    const QList<IQVRecordSetControl*> controls = FControls;
    for (IQVRecordSetControl* control : controls)
        if (FControls.contains(control) && control->IsControlEnabled())
            AFn(control);
}

void TQVCustomRecordSet::TellReset(int ACode, bool ABefore)
{
    Tell([ACode, ABefore](IQVRecordSetControl* c) { c->NotifyReset(ACode, ABefore); });
}

void TQVCustomRecordSet::ApplyTold(TRecordSetData data, int ACode)
{
    TellReset(ACode, true);
    Apply(std::move(data));
    FPendingDeletes.clear();
    TellReset(ACode, false);
    const int code = ACode == rrOpen ? rsnOpened : rsnRefreshed;
    Tell([code](IQVRecordSetControl* c) { c->NotifyRecordSet(code); });
}

void TQVCustomRecordSet::RegisterControl(IQVRecordSetControl* AControl, bool AFirst)
{
    if (!AControl || FControls.contains(AControl))
        return;
    if (AFirst)
        FControls.prepend(AControl);
    else
        FControls.append(AControl);
}

void TQVCustomRecordSet::UnRegisterControl(IQVRecordSetControl* AControl) { FControls.removeAll(AControl); }

void TQVCustomRecordSet::ControlNotification(IQVRecordSetControl* ASender, int ACode, const QVariant& AData)
{
    Tell([this, ASender, ACode, &AData](IQVRecordSetControl* c) {
        if (c != ASender)
            c->NotifyControl(this, ASender, ACode, AData);
    });
}


void TQVCustomRecordSet::SetOptions(int AOptions)
{
    if ((AOptions & rsoTrackChanges) != (FOptions & rsoTrackChanges) && HasPendingChanges())
        throw Exception(QStringLiteral("Record set \"%1\": save or cancel the pending changes before changing its options")
                            .arg(FQuery.Schema));
    FOptions = AOptions;
}

int TQVCustomRecordSet::GetRecordState(int recNo) const
{
    int state = recNo == FRecNo ? FRecordStateFlags : 0;
    if (recNo >= 0 && recNo < RecordCount() && FData.Rows[recNo].Change)
        state |= rsfUnsaved;
    return state;
}

// --- Tracked changes ---

bool TQVCustomRecordSet::HasPendingChanges() const
{
    if (!FPendingDeletes.isEmpty())
        return true;
    for (const TRecordSetRow& row : FData.Rows)
        if (row.Change)
            return true;
    return false;
}

int TQVCustomRecordSet::PendingDeleteCount() const { return int(FPendingDeletes.size()); }

// Tracking changes, a post keeps the row in memory with what changed.
void TQVCustomRecordSet::PostTracked()
{
    const int recNo = FRecNo;
    if (FState == rsInsert) {
        auto change = std::make_shared<TRecordSetRowChange>();
        change->Appended = true;
        change->Fields = FModified.values();
        FEditRow.Change = change;
        FData.Rows << FEditRow;
    } else {
        TRecordSetRow& row = RowAt(recNo);
        QList<int> changed;
        for (int index : FModified)
            if (!(row.Values[index] == FEditRow.Values[index] && row.Values[index].isNull() == FEditRow.Values[index].isNull()))
                changed << index;
        if (!changed.isEmpty()) {
            std::shared_ptr<TRecordSetRowChange> change = row.Change;
            if (!change) {
                change = std::make_shared<TRecordSetRowChange>();
                change->Original = row.Values;
                change->OriginalDisplay = row.Display;
            }
            for (int index : changed)
                if (!change->Fields.contains(index))
                    change->Fields << index;
            row = FEditRow;
            row.Change = change;
        }
    }
    FModified.clear();
    FState = rsBrowse;
    Tell([recNo](IQVRecordSetControl* c) { c->NotifyRecord(rnRowUpdated, recNo); });
}

int TQVCustomRecordSet::RowOfChange(const TRecordSetRowChange* AChange) const
{
    for (int r = 0; r < RecordCount(); ++r)
        if (FData.Rows[r].Change.get() == AChange)
            return r;
    return -1;
}

void TQVCustomRecordSet::WriteDeletes()
{
    for (TPendingDelete& pending : FPendingDeletes) {
        if (pending.Written)
            continue;
        TClientSQL sql(FDb, Schema().Name, csaDelete);
        sql.Filters().AddFilter(Schema().KeyField, pending.ID);
        sql.Execute();
        pending.Written = true;
        const qint64 id = pending.ID;
        FDb.Connection().OnTransactionEnd([this, alive = std::weak_ptr<int>(FAlive), id](bool committed) {
            if (!alive.lock())
                return;
            for (int i = 0; i < FPendingDeletes.size(); ++i)
                if (FPendingDeletes[i].ID == id && FPendingDeletes[i].Written) {
                    if (committed)
                        FPendingDeletes.removeAt(i);
                    else
                        FPendingDeletes[i].Written = false;
                    return;
                }
        });
    }
}

void TQVCustomRecordSet::WriteRow(int ARecNo, bool ANotify)
{
    if (ARecNo < 0 || ARecNo >= RecordCount())
        throw Exception(QStringLiteral("Record set \"%1\": no row %2 to save").arg(FQuery.Schema).arg(ARecNo));
    std::shared_ptr<TRecordSetRowChange> change = FData.Rows[ARecNo].Change;
    if (!change || change->Written)
        return;
    if (ANotify && !FBeforeWrite) {
        FBeforeWrite = true;
        struct TReset {
            bool& Flag;
            ~TReset() { Flag = false; }
        } reset{FBeforeWrite};
        Tell([ARecNo](IQVRecordSetControl* c) { c->NotifyRecord(rnBeforeWrite, ARecNo); });
        // A control may have saved the row itself, or moved it.
        ARecNo = RowOfChange(change.get());
        if (ARecNo < 0 || change->Written)
            return;
    }
    // An edited row of a view is written to its access table, as Post writes it.
    const TCatalogueSchema* table = change->Appended ? nullptr : WrittenAccessTable(FDb, Schema());
    const TCatalogueSchema& s = table ? *table : Schema();
    const TRecordSetRow& row = RowAt(ARecNo);
    TClientSQL sql(FDb, s.Name, change->Appended ? csaInsert : csaUpdate);
    for (int index : change->Fields) {
        const QString& name = FData.Fields[index]->Name;
        if (table && !table->FindField(name))
            throw Exception(QStringLiteral("Record set \"%1\": field \"%2\" is not a column of \"%3\"; the change was not stored")
                                .arg(FQuery.Schema, name, table->Name));
        sql.AddField(name, row.Values[index]);
    }
    qint64 id = 0;
    if (change->Appended) {
        id = ExecuteWrite(sql, s.Name, -1);
    } else {
        id = KeyValue(ARecNo).toLongLong();
        sql.Filters().AddFilter(s.KeyField, id);
        const int version = s.HasRowVersion() ? IndexOfField(TCatalogueSchema::RowVersionField()) : -1;
        if (version >= 0)
            sql.Filters().AddFilter(TCatalogueSchema::RowVersionField(), change->Original.value(version));
        if (ExecuteWrite(sql, s.Name, id) == 0)
            RaiseRowNotWritten(s.Name, id, version >= 0);
    }
    // Written inside the save's transaction: a row the user would not see again fails the save.
    if (!ReadScope().System && AccessFiltered(Schema()) && HiddenByAccessFilters(Schema(), id))
        RaiseHiddenOnceStored(change->Appended ? -1 : id);
    change->Written = true;
    change->WrittenID = id;
    FDb.Connection().OnTransactionEnd([this, alive = std::weak_ptr<int>(FAlive), change](bool committed) {
        if (alive.lock())
            FinishRow(change, committed);
    });
}

// The transaction that wrote a row ended: committed, the row is read again and is saved; rolled back, its
// change stays pending.
void TQVCustomRecordSet::FinishRow(const std::shared_ptr<TRecordSetRowChange>& AChange, bool ACommitted)
{
    if (!ACommitted) {
        AChange->Written = false;
        return;
    }
    const int recNo = RowOfChange(AChange.get());
    if (recNo < 0)
        return;
    TRecordSetQuery q = EffectiveQuery();
    q.Filters.Clear();
    q.Filters.AddFilter(Schema().KeyField, AChange->WrittenID);
    q.ParentField.clear();
    TRecordSetData fresh = TRecordSetLoader(FDb).Load(q);
    TRecordSetRow& row = RowAt(recNo);
    if (!fresh.Rows.isEmpty()) {
        row = fresh.Rows.first();
    } else {
        // Stored, but outside what this set reads: the values written stand, with the new key.
        row.Change.reset();
        const int key = IndexOfField(Schema().KeyField);
        if (key >= 0)
            row.Values[key] = AChange->WrittenID;
    }
    Tell([recNo](IQVRecordSetControl* c) { c->NotifyRecord(rnRowUpdated, recNo); });
}

void TQVCustomRecordSet::SaveData()
{
    if (FState == rsEdit || FState == rsInsert)
        Post();
    if (!TrackChanges() || MemoryTable())
        return;
    const bool outer = FSaveDepth == 0;
    ++FSaveDepth;
    struct TDepth {
        int& Depth;
        ~TDepth() { --Depth; }
    } depth{FSaveDepth};
    TScopedTransaction scope(FDb);
    if (outer)
        Tell([](IQVRecordSetControl* c) { c->NotifyRecordSet(rsnBeforeSaveData); });
    WriteDeletes();
    for (int r = 0; r < RecordCount(); ++r)
        WriteRow(r, true);
    scope.Commit();
}

qint64 TQVCustomRecordSet::WrittenKey(int ARecNo) const
{
    if (ARecNo < 0 || ARecNo >= RecordCount())
        throw Exception(QStringLiteral("Record set \"%1\": no row %2").arg(FQuery.Schema).arg(ARecNo));
    const std::shared_ptr<TRecordSetRowChange>& change = FData.Rows[ARecNo].Change;
    if (change && change->Appended)
        return change->Written ? change->WrittenID : -1;
    return VarToInt64Def(KeyValue(ARecNo), -1);
}

bool TQVCustomRecordSet::SaveRecordNumber(int ARecNo, bool ANotify, bool ARaise)
{
    try {
        if ((FState == rsEdit || FState == rsInsert) && ARecNo == FRecNo)
            Post();
        if (!TrackChanges() || MemoryTable())
            return true;
        TScopedTransaction scope(FDb);
        WriteRow(ARecNo, ANotify);
        scope.Commit();
        return true;
    } catch (const Exception&) {
        if (ARaise)
            throw;
        return false;
    }
}

void TQVCustomRecordSet::CancelChanges()
{
    if (FState == rsEdit || FState == rsInsert)
        Cancel();
    if (!HasPendingChanges())
        return;
    TellReset(rrCancelChanges, true);
    // Appended rows go, deleted rows return where they were (last deleted first), edited rows get their
    // values back. A change written in a transaction still open stays: the transaction's end decides.
    for (int r = RecordCount() - 1; r >= 0; --r)
        if (FData.Rows[r].Change && FData.Rows[r].Change->Appended && !FData.Rows[r].Change->Written)
            FData.Rows.removeAt(r);
    for (int i = FPendingDeletes.size() - 1; i >= 0; --i) {
        if (FPendingDeletes[i].Written)
            continue;
        TPendingDelete pending = FPendingDeletes.takeAt(i);
        FData.Rows.insert(qBound(0, pending.RecNo, RecordCount()), pending.Row);
    }
    for (TRecordSetRow& row : FData.Rows) {
        if (!row.Change || row.Change->Written || row.Change->Appended)
            continue;
        row.Values = row.Change->Original;
        row.Display = row.Change->OriginalDisplay;
        row.Change.reset();
    }
    FSelected.clear();
    FRecNo = qMin(FRecNo, RecordCount());
    TellReset(rrCancelChanges, false);
    Tell([this](IQVRecordSetControl* c) { c->NotifyRecord(rnActiveChanged, FRecNo); });
}

QVariant TQVCustomRecordSet::SettledPass(int ARecNo) const
{
    const QString passField = QStringLiteral("calcpassid");
    const int index = IndexOfField(passField);
    if (index >= 0)
        return RowAt(ARecNo).Values[index];
    const TCatalogueSchema& s = Schema();
    if (!s.FindField(passField) || !s.HasKey() || IndexOfField(s.KeyField) < 0)
        return {};
    const QVariant key = RowAt(ARecNo).Values[IndexOfField(s.KeyField)];
    if (key.isNull())
        return {};
    TClientSQL sql(FDb, s.Name, csaSelect);
    sql.AddField(passField);
    sql.Filters().AddFilter(s.KeyField, key);
    sql.Execute();
    return sql.Rows().isEmpty() ? QVariant() : sql.Rows().first().value(0);
}

bool TQVCustomRecordSet::IsRecordUserWriteable(int ARecNo) const
{
    if (!Active() || FReadOnly || FQuery.IsGrouped())
        return false;
    if (MemoryTable())
        return true; // its rows are stored nowhere: no right or settlement applies
    const TCatalogueSchema& shown = Schema();
    // A view storing its edits into its access table (keyed by the view's key) answers as that table.
    const TCatalogueSchema* table = shown.Kind == TCatalogueSchema::skView ? WrittenAccessTable(FDb, shown) : &shown;
    if (!table)
        return false;
    const TCatalogueSchema& s = *table;
    if (!s.HasKey() || s.Kind == TCatalogueSchema::skView || s.Kind == TCatalogueSchema::skImport)
        return false;
    if (!FDb.MayChange(s.Name))
        return false;
    if (ARecNo < 0 || ARecNo >= RecordCount())
        return true; // a row being appended
    return VarToInt64Def(SettledPass(ARecNo), 0) <= 0;
}
