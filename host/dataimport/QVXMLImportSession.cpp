/*
 * Runs a QVXML import document through part handlers. For each part name the session takes a
 * handler from the first registered container holding the part, or else from its own tables
 * container, and checks the user's rights and write rights. Each handler keeps a stack of open
 * items. An item is fired (its command or OnImportData runs) once its values are read: at its end,
 * or earlier when a nested part opens inside it. The first item fired outside a transaction opens
 * one, commits it at its own end, or rolls it back on failure. Row counts stay pending during a
 * transaction and join the totals only on commit, while failures count at once. A thread-local
 * pointer makes the innermost live session reachable through Current, and a guard sets the
 * session's current part around every event call.
 */
#include "host/dataimport/QVXMLImportSession.h"

#include "host/framework/UserRights.h"

#include "host/qvxml/IQVXMLWriter.h"
#include "host/qvxml/QVXMLWriterParams.h"

#include "host/data/AccessScope.h"
#include "host/data/Catalogue.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/dataimport/DataImportSummary.h"
#include "host/framework/UserAccess.h"
#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/dataimport/CustomXMLImportProcessor.h"
#include "host/data/ScopedTransaction.h"
#include "host/data/WriteRights.h"
#include "host/dataimport/QVXMLImportContainer.h"
#include "host/dataimport/TablesImportContainer.h"
#include "host/qvxml/QVXMLElement.h"
#include "host/rtl/Exceptions.h"

#include <atomic>
#include <exception>

namespace {

// Each session saves the value it replaces and puts it back when destroyed, so sessions nested on
// one thread stack.
thread_local TQVXMLImportSession* CurrentSession = nullptr;
// Atomic, so sessions built on different threads get distinct serials.
std::atomic<quint64> NextSerial{1};

// A wildcard part name that ChildPartHandler resolves to a concrete address part by the item's
// name.
const QLatin1String AddressParts("addresses_*");

// Restores the session's current part when an event returns or raises.
class TCurrentPartGuard {
public:
  TCurrentPartGuard(TQVXMLImportSession& ASession, TXMLImportPartHandler* APart)
    : FSession(ASession), FPrevious(ASession.CurrentPart())
  {
    FSession.SetCurrentPart(APart);
  }
  // The destructor also runs while an event's exception unwinds, so the outer part is current
  // again before the error is handled.
  ~TCurrentPartGuard() { FSession.SetCurrentPart(FPrevious); }

private:
  TQVXMLImportSession& FSession;
  TXMLImportPartHandler* FPrevious;
};

// Turns whatever was caught into the text the import logs: the host exception's message, a
// standard exception's what() in local encoding, or a fixed text for anything else.
QString MessageOf(std::exception_ptr AError)
{
  try {
    std::rethrow_exception(AError);
  } catch (const Exception& e) {
    return e.Message();
  } catch (const std::exception& e) {
    return QString::fromLocal8Bit(e.what());
  } catch (...) {
    return QStringLiteral("unknown error");
  }
}

}  // namespace

// Sums each count field; used when a committed transaction's pending counts join the session
// totals.
void TQVXMLImportCounts::Add(const TQVXMLImportCounts& AOther)
{
  Inserted += AOther.Inserted;
  Updated += AOther.Updated;
  Unchanged += AOther.Unchanged;
  Skipped += AOther.Skipped;
  Failed += AOther.Failed;
  Unmatched += AOther.Unmatched;
}

// ---------------------------------------------------------------------------------------------------------
// Part handler

struct TXMLImportPartHandler::TOpenItem {
  QString Name;
  TQVXMLElementKind Kind = qekItem;
  // The element's line in the document, used to place a failed item for the user.
  qint64 Line = 0;
  TXMLDataStore Data;
  // Guards against running an item twice, since both a nested part opening inside it and its own
  // end fire it.
  bool Fired = false;
  bool OwnsScope = false;  // its transaction holds it and everything nested in it
};

TXMLImportPartHandler::TXMLImportPartHandler(TQVXMLImportSession& ASession, TQVXMLImportContainer& AContainer,
                                             QString APartName)
  : FSession(ASession), FContainer(AContainer), FPartName(std::move(APartName))
{
}

TXMLImportPartHandler::~TXMLImportPartHandler() = default;

// A session option, when set, overrides the part element's attribute. The attribute turns the
// check off only when its trimmed text is exactly "0"; an absent attribute or any other text means
// on.
bool TXMLImportPartHandler::UpdateCheck() const
{
  if (FSession.Options().UpdateCheck)
    return *FSession.Options().UpdateCheck;
  const int index = FPartAttributes.IndexOf(QStringLiteral("updatecheck"));
  return index < 0 || FPartAttributes.Text(index).trimmed() != QLatin1String("0");
}

bool TXMLImportPartHandler::ModifyExisting() const
{
  if (FSession.Options().ModifyExisting)
    return *FSession.Options().ModifyExisting;
  const int index = FPartAttributes.IndexOf(QStringLiteral("modifyexisting"));
  return index < 0 || FPartAttributes.Text(index).trimmed() != QLatin1String("0");
}

QStringList TXMLImportPartHandler::IdentFields() const
{
  // An item of a nested part (details inside their master) is numbered by what its own part element
  // names, not by the fields of the part around it, which it does not carry.
  const TXMLDataStore* element = &FPartAttributes;
  // The last open entry is the current item, and the entry before it is the nested part element
  // the item sits in, when there is one.
  if (FOpen.size() >= 2 && FOpen[FOpen.size() - 2]->Kind == qekNestedPart)
    element = &FOpen[FOpen.size() - 2]->Data;
  QStringList result;
  // For example, identfields=" a, ,b" yields a and b: empty pieces are dropped and names are
  // trimmed.
  for (const QString& name : element->Value(QStringLiteral("identfields")).split(QLatin1Char(','), Qt::SkipEmptyParts))
    if (!name.trimmed().isEmpty())
      result << name.trimmed();
  return result;
}

qint64 TXMLImportPartHandler::CurrentLine() const
{
  // The innermost open item's line; with no open item, the session's current part is asked, which
  // may be another handler.
  if (!FOpen.isEmpty())
    return FOpen.last()->Line;
  for (TXMLImportPartHandler* part = FSession.CurrentPart(); part && part != this;)
    return part->CurrentLine();
  return 0;
}

QString TXMLImportPartHandler::CountedPart() const
{
  // An item of a nested part (a commission's detail lines) counts under that part's own name, so that the
  // counts of the lines and of their details can be compared with the sender's apart.
  if (FOpen.size() >= 2 && FOpen[FOpen.size() - 2]->Kind == qekNestedPart)
    return FOpen[FOpen.size() - 2]->Name;
  return FPartName;
}

void TXMLImportPartHandler::CountRow(TQVXMLRowOutcome AOutcome)
{
  // During a transaction this goes to the pending counts, so an item that is rolled back leaves no
  // counted row behind.
  TQVXMLImportCounts& counts = FSession.PendingCounts(CountedPart());
  switch (AOutcome) {
  case qroInserted: ++counts.Inserted; break;
  case qroUpdated: ++counts.Updated; break;
  case qroUnchanged: ++counts.Unchanged; break;
  case qroSkipped: ++counts.Skipped; break;
  }
  // Records whether the last counted row was written rather than skipped.
  FSession.LastTaken = AOutcome != qroSkipped;
}

void TXMLImportPartHandler::ReportUndeclared(const QString& AAttribute, const QString& ASchema)
{
  // Each undeclared attribute is logged once per handler, however many items carry it.
  if (FUndeclared.contains(AAttribute))
    return;
  FUndeclared.insert(AAttribute);
  FSession.Log(DataImportText("NotAField").arg(FPartName, AAttribute, ASchema));
}

void TXMLImportPartHandler::Begin(const TXMLDataStore& AData)
{
  FBegun = true;
  TCurrentPartGuard guard(FSession, this);
  // The right is checked before the part's event, so a refused user runs none of the container's
  // code for the part.
  FSession.CheckPartRight(FContainer, FPartName);
  if (FContainer.OnBeginPart)
    FContainer.OnBeginPart(FContainer, *this, AData);
}

void TXMLImportPartHandler::BeginAsChild(const TXMLDataStore& AData)
{
  // A handler used as a child of another part begins once, on its first use.
  if (!FBegun)
    Begin(AData);
}

bool TXMLImportPartHandler::BeginPart(const TQVXMLElement& APart, QString& AErrorText)
{
  FPartAttributes = APart.Attributes;
  // Open items left from an earlier part element are dropped, so the item stack starts empty.
  FOpen.clear();
  try {
    Begin(FPartAttributes);
  } catch (...) {
    AErrorText = MessageOf(std::current_exception());
    return false;
  }
  return true;
}

// Where a failed item came from, for the user to find it: the place in the pre-processor's input its item
// names ("qvxml_source", "broker.csv:3"; its own or its outer item's), else the document's file and line;
// for a document a pre-processor made, its input file (the item's "qvxml_identgroup") and the line in it.
QString TXMLImportPartHandler::ItemPlace(const TOpenItem& AItem) const
{
  const QString sourceAttr = QStringLiteral("qvxml_source");
  QString source = AItem.Data.Value(sourceAttr);
  // Searches outward from the innermost open item until one carries qvxml_source.
  for (auto it = FOpen.crbegin(); source.isEmpty() && it != FOpen.crend(); ++it)
    source = (*it)->Data.Value(sourceAttr);
  if (!source.isEmpty())
    return source;
  if (!FSession.Options().Converted)
    return FSession.SourceName().isEmpty() ? DataImportText("PlaceLine").arg(AItem.Line)
                                           : QStringLiteral("%1:%2").arg(FSession.SourceName()).arg(AItem.Line);
  QString group = AItem.Data.Value(QStringLiteral("qvxml_identgroup"));
  for (auto it = FOpen.crbegin(); group.isEmpty() && it != FOpen.crend(); ++it)
    group = (*it)->Data.Value(QStringLiteral("qvxml_identgroup"));
  return group.isEmpty() ? DataImportText("PlaceConverted").arg(AItem.Line)
                         : DataImportText("PlaceGroupConverted").arg(group).arg(AItem.Line);
}

void TXMLImportPartHandler::FailItem(const TOpenItem& AItem, const QString& AMessage)
{
  // A caption set by an event names the item better than its element name; Fire clears it before
  // each item runs.
  const QString caption = FSession.LastCaption.isEmpty() ? AItem.Name : FSession.LastCaption;
  FSession.Log(DataImportText("ItemFailed").arg(FPartName, caption, ItemPlace(AItem), AMessage));
  // Every open item owning a transaction rolls it back. The session holds a single scope, so this
  // discards the work and pending counts of the whole nested item tree.
  for (const auto& open : std::as_const(FOpen))
    if (open->OwnsScope) {
      FSession.RollbackTransaction();
      open->OwnsScope = false;
    }
  // Failures go straight to the final counts, bypassing the pending ones, so the rollback just
  // done cannot erase them.
  FSession.CountFailed(FPartName);
  // Only the first failure's text is kept; PartElement and EndItem then return it, ending the
  // import.
  if (const TQVXMLImportPart* part = FContainer.FindPart(FPartName); part && part->StopOnFailedItem && FStopError.isEmpty())
    FStopError = DataImportText("ItemStopped").arg(caption).arg(AItem.Line).arg(AMessage);
  // The container forgets the parents it kept: what follows comes without them.
  TCurrentPartGuard guard(FSession, this);
  // Runs innermost first; exceptions here are swallowed, since the item has already failed and
  // been logged.
  for (auto it = FOpen.crbegin(); it != FOpen.crend(); ++it)
    if ((*it)->Kind == qekItem && FContainer.OnEndChildPart) {
      try {
        FContainer.OnEndChildPart(FContainer, *this, (*it)->Name);
      } catch (...) {
      }
    }
}

void TXMLImportPartHandler::Fire(TOpenItem& AItem)
{
  if (AItem.Fired)
    return;
  AItem.Fired = true;
  // Only the outermost item fired opens a transaction. Items fired inside it join that transaction
  // and own none.
  if (!FSession.InTransaction()) {
    FSession.BeginTransaction();
    AItem.OwnsScope = true;
  }
  FSession.LastCaption.clear();
  TCurrentPartGuard guard(FSession, this);
  try {
    // Command elements run the handler's own command logic instead of the container's event.
    if (AItem.Kind == qekCommand)
      RunCommand(AItem);
    else if (FContainer.OnImportData)
      FContainer.OnImportData(FContainer, *this, AItem.Name, AItem.Data);
  } catch (...) {
    // An exception fails the item without propagating, so the reader goes on with the next
    // element.
    FailItem(AItem, MessageOf(std::current_exception()));
  }
}

QString TXMLImportPartHandler::BaseTable() const
{
  const TQVXMLImportPart* part = FContainer.FindPart(FPartName);
  const TCatalogueSchema* schema = part && !part->TranslationSchema.isEmpty()
                                     ? FSession.Database().Catalogue().FindSchema(part->TranslationSchema)
                                     : nullptr;
  if (!schema || schema->Kind == TCatalogueSchema::skView)
    throw Exception(QStringLiteral("part '%1' names no table for its commands").arg(FPartName));
  // An import schema writes into its base table; a table schema is that table itself.
  return schema->Kind == TCatalogueSchema::skImport ? schema->BaseTable : schema->Name;
}

QList<qint64> TXMLImportPartHandler::SourceRows(const QString& ATable, const QString& ASource) const
{
  TClientSQL sql(FSession.Database(), QStringLiteral("nwm_importidents"), csaSelect);
  sql.AddField(QStringLiteral("recordid"));
  // The table is filtered by the catalogue's name for it, not by ATable as the caller spelled it.
  sql.Filters().AddFilter(QStringLiteral("basetable"), FSession.Database().Catalogue().Schema(QStringLiteral("@table:") + ATable).Name);
  sql.Filters().AddFilter(QStringLiteral("source"), ASource);
  sql.Execute();
  QList<qint64> ids;
  // An id recorded under several identities is listed once.
  for (const QVariantList& row : sql.Rows())
    if (!ids.contains(row.value(0).toLongLong()))
      ids << row.value(0).toLongLong();
  return ids;
}

void TXMLImportPartHandler::DeleteRows(const QString& ATable, const QList<qint64>& AIDs, const QString& AWhat)
{
  TDatabase& db = FSession.Database();
  const TCatalogueSchema& table = db.Catalogue().Schema(QStringLiteral("@table:") + ATable);
  if (AIDs.isEmpty())
    return;
  QVariantList ids;
  for (qint64 id : AIDs)
    ids << id;
  // Settled rows stay.
  QList<qint64> doomed = AIDs;
  // Only tables with a calcpassid column have settled rows, and those with calcpassid above zero
  // stay. For example, with 5 ids of which 2 are settled, 3 remain doomed and Skipped grows by 2.
  if (table.FindField(QStringLiteral("calcpassid"))) {
    TClientSQL settled(db, table.Name, csaSelect);
    settled.AddField(table.KeyField);
    settled.Filters().AddFilter(table.KeyField, ids, qftIn);
    settled.Filters().AddFilter(QStringLiteral("calcpassid"), 0, qftGreater);
    settled.Execute();
    for (const QVariantList& row : settled.Rows())
      doomed.removeAll(row.value(0).toLongLong());
    FSession.PendingCounts(FPartName).Skipped += AIDs.size() - doomed.size();
  }
  // Rows the user may not see stay, named.
  if (const QList<qint64> hidden = FSession.HiddenRows(table.Name, doomed); !hidden.isEmpty()) {
    for (qint64 id : hidden)
      doomed.removeAll(id);
    FSession.PendingCounts(FPartName).Skipped += hidden.size();
    FSession.Log(DataImportText("RowsHidden").arg(FPartName).arg(hidden.size()).arg(table.Name));
  }
  if (doomed.isEmpty())
    return;
  QVariantList doomedIDs;
  for (qint64 id : doomed)
    doomedIDs << id;
  TClientSQL remove(db, table.Name, csaDelete);
  remove.Filters().AddFilter(table.KeyField, doomedIDs, qftIn);
  const qint64 count = remove.Execute();
  // The identity rows of the deleted records are removed in the system scope, outside the user's
  // access filters.
  const TSystemAccessScope own;  // the import's own bookkeeping
  TClientSQL identities(db, QStringLiteral("nwm_importidents"), csaDelete);
  identities.Filters().AddFilter(QStringLiteral("basetable"), table.Name);
  identities.Filters().AddFilter(QStringLiteral("recordid"), doomedIDs, qftIn);
  identities.Execute();
  FSession.Log(DataImportText("RowsDeleted").arg(FPartName).arg(count).arg(table.Name, AWhat));
}

void TXMLImportPartHandler::RunCommand(TOpenItem& AItem)
{
  const TXMLDataStore& data = AItem.Data;
  const QString command = data.Value(QStringLiteral("qvxml_command"));
  // The import source a command names: its own attribute (any name but the format's), else the part's.
  QString source;
  // When several qualifying attributes exist, the last one read wins.
  for (int i = 0; i < data.Count(); ++i)
    if (!data.Name(i).startsWith(QLatin1String("qvxml_")) && !data.Name(i).startsWith(QLatin1String("filter")))
      source = data.Text(i);
  if (source.isEmpty())
    source = FPartAttributes.Value(QStringLiteral("importsource"));
  if (source.isEmpty())
    throw Exception(QStringLiteral("the command '%1' names no import source").arg(command));
  const QString table = BaseTable();
  // delete removes every row the source imported. sync and syncexisting only note the source, and
  // RunSyncs acts on it at the part's end. deleterecords removes the source's rows that also pass
  // a field filter.
  if (command == u"delete") {
    DeleteRows(table, SourceRows(table, source), QStringLiteral("source ") + source);
  } else if (command == u"sync" || command == u"syncexisting") {
    if (!FSyncSources.contains(source))
      FSyncSources << source;
  } else if (command == u"deleterecords") {
    const TCatalogueSchema& schema = FSession.Database().Catalogue().Schema(QStringLiteral("@table:") + table);
    const TCatalogueField& field = schema.Field(data.Value(QStringLiteral("filterfield")));
    bool ok = false;
    // The filter type defaults to "1" when absent. Non-numbers, values outside qftEqual to
    // qftNotIn, and one excluded value inside that range all raise.
    const int type = data.Value(QStringLiteral("filtertype"), QStringLiteral("1")).toInt(&ok);
    if (!ok || type < qftEqual || type > qftNotIn || type == 9)
      throw Exception(QStringLiteral("the filter type '%1' is unknown").arg(data.Value(QStringLiteral("filtertype"))));
    const QList<qint64> rows = SourceRows(table, source);
    // A source with no rows deletes nothing, and the select with an empty id list is never run.
    if (rows.isEmpty())
      return;
    QVariantList ids;
    for (qint64 id : rows)
      ids << id;
    TClientSQL select(FSession.Database(), schema.Name, csaSelect);
    select.AddField(schema.KeyField);
    select.Filters().AddFilter(schema.KeyField, ids, qftIn);
    // The filter's text is converted to the field's type before it is compared.
    select.Filters().AddFilter(field.Name, TCustomXMLImportProcessor::TextToFieldValue(field, data.Value(QStringLiteral("filtervalue"))),
                               TQVFilterType(type));
    select.Execute();
    QList<qint64> matching;
    for (const QVariantList& row : select.Rows())
      matching << row.value(0).toLongLong();
    DeleteRows(table, matching, QStringLiteral("source %1, %2").arg(source, field.Name));
  } else {
    throw Exception(QStringLiteral("the command '%1' is unknown").arg(command));
  }
}

void TXMLImportPartHandler::RunSyncs()
{
  if (FSyncSources.isEmpty())
    return;
  const QString table = BaseTable();
  // Row ids this part wrote, keyed by lowercase table name; they are the rows the sync keeps.
  const QSet<qint64> written = FWritten.value(table.toLower());
  // The sync deletions run in a transaction of their own. On any failure it rolls back, counts one
  // failure for the part and re-raises to EndPart.
  FSession.BeginTransaction();
  try {
    for (const QString& source : std::as_const(FSyncSources)) {
      QList<qint64> stale;
      for (qint64 id : SourceRows(table, source))
        if (!written.contains(id))
          stale << id;
      // For example, if the source holds ids 1, 2 and 3 and the document wrote 1 and 3, id 2 goes,
      // unless it is settled or hidden.
      DeleteRows(table, stale, DataImportText("NotInDocument").arg(source));
    }
    FSession.CommitTransaction();
  } catch (...) {
    FSession.RollbackTransaction();
    FSession.CountFailed(FPartName);
    throw;
  }
  // Cleared only on success, so after a raise the noted sources remain.
  FSyncSources.clear();
}

void TXMLImportPartHandler::FinishItem(TOpenItem& AItem)
{
  Fire(AItem);
  // Nested part elements get no OnEndChildPart call; items and commands do.
  if (AItem.Kind != qekNestedPart && FContainer.OnEndChildPart) {
    TCurrentPartGuard guard(FSession, this);
    try {
      FContainer.OnEndChildPart(FContainer, *this, AItem.Name);
    } catch (...) {
      FailItem(AItem, MessageOf(std::current_exception()));
    }
  }
  // Only the item that opened the transaction commits it, after its event and all its nested
  // items. A failed commit fails the item, and since OwnsScope is still set there, FailItem rolls
  // the transaction back.
  if (AItem.OwnsScope) {
    try {
      FSession.CommitTransaction();
    } catch (...) {
      FailItem(AItem, MessageOf(std::current_exception()));
    }
    AItem.OwnsScope = false;
  }
}

bool TXMLImportPartHandler::PartElement(const TQVXMLElement& AElement, QString& AErrorText)
{
  // Once a part that stops on failure has failed an item, every further element is refused with
  // the same text.
  if (!FStopError.isEmpty()) {
    AErrorText = FStopError;
    return false;
  }
  switch (AElement.Kind) {
  case qekItem:
  case qekCommand:
  case qekNestedPart: {
    // A nested part opening means the enclosing item's own attributes and values are all read. The
    // item is fired now, before its nested items, for example a master before its detail lines.
    if (AElement.Kind == qekNestedPart && !FOpen.isEmpty())
      Fire(*FOpen.last());  // the item's own values are read: it comes before its nested items
    auto item = std::make_shared<TOpenItem>();
    item->Name = AElement.Name;
    item->Kind = AElement.Kind;
    item->Line = AElement.LineNumber;
    item->Data = AElement.Attributes;
    FOpen.append(item);
    // A nested part element fires at once, because it carries attributes only.
    if (AElement.Kind == qekNestedPart)
      Fire(*item);
    break;
  }
  case qekValue:
    // Value elements attach to the innermost open item only until it has fired; later ones are
    // logged and dropped.
    if (!FOpen.isEmpty() && !FOpen.last()->Fired)
      FOpen.last()->Data.AddValueElement(AElement.Name, AElement.Value, AElement.CodePage,
                                         AElement.BinaryHandlingMode, qdeNone);
    else
      FSession.Log(DataImportText("ValueAfterPart").arg(FPartName).arg(AElement.LineNumber).arg(AElement.Name));
    break;
  // Top-level part elements reach the handler through BeginPart instead.
  case qekPart:
    break;
  }
  return true;
}

bool TXMLImportPartHandler::EndItem(const TQVXMLElement& /*AItem*/, QString& AErrorText)
{
  if (FOpen.isEmpty())
    return true;
  // The shared pointer keeps the item alive through FinishItem until it is popped.
  const std::shared_ptr<TOpenItem> item = FOpen.last();
  FinishItem(*item);
  FOpen.removeLast();
  // Reports the stop text whether this item or an earlier one set it.
  AErrorText = FStopError;
  return FStopError.isEmpty();
}

// Unlike EndItem, the end of a nested part never stops the import.
bool TXMLImportPartHandler::EndNestedPart(const TQVXMLElement& /*APart*/, QString& /*AErrorText*/)
{
  if (FOpen.isEmpty())
    return true;
  const std::shared_ptr<TOpenItem> item = FOpen.last();
  FinishItem(*item);
  FOpen.removeLast();
  return true;
}

bool TXMLImportPartHandler::EndPart(const TQVXMLElement& /*APart*/, QString& AErrorText)
{
  TCurrentPartGuard guard(FSession, this);
  try {
    // The sync deletions run before OnEndPart, with this part current.
    RunSyncs();
    if (FContainer.OnEndPart)
      FContainer.OnEndPart(FContainer, *this);
  } catch (...) {
    AErrorText = MessageOf(std::current_exception());
    return false;
  }
  return true;
}

bool TXMLImportPartHandler::EndImport(bool /*ASuccess*/, QString& AErrorText)
{
  TCurrentPartGuard guard(FSession, this);
  try {
    if (FContainer.OnEndImport)
      FContainer.OnEndImport(FContainer, *this, FPartName);
  } catch (...) {
    AErrorText = MessageOf(std::current_exception());
    return false;
  }
  // Any item failure anywhere in the session fails the end and reports how many failed, even when
  // the event itself succeeded.
  if (FSession.AnyFailure()) {
    AErrorText = DataImportText("ItemsFailed").arg(FSession.Failures());
    return false;
  }
  return true;
}

void TXMLImportPartHandler::GetFieldNames(QStringList& ANames, QStringList& ACaptions)
{
  // Read-only fields are never offered here.
  ANames = FContainer.GetFields(FPartName, false);
  ACaptions.clear();
  for (const QString& name : std::as_const(ANames))
    ACaptions << FContainer.GetFieldCaption(FPartName, name);
}

bool TXMLImportPartHandler::ExportPart(IQVXMLWriter* AWriter, QString& AErrorText)
{
  if (!FContainer.OnExportData) {
    AErrorText = QStringLiteral("part '%1' has no export").arg(FPartName);
    return false;
  }
  const TQVXMLImportOptions& options = FSession.Options();
  // When ExportParts is given, only the parts it names (in any case) export; an empty list lets
  // every part export.
  if (!options.ExportParts.isEmpty() && !options.ExportParts.contains(FPartName, Qt::CaseInsensitive)) {
    AErrorText = QStringLiteral("part '%1' is not among the parts to export (%2)").arg(FPartName, options.ExportParts.join(u", "));
    return false;
  }
  TCurrentPartGuard guard(FSession, this);
  try {
    // The export variables are copied into the writer's parameters for this part when the writer
    // has them.
    if (TQVXMLWriterParams* params = AWriter->Get_Params(FPartName))
      for (auto it = options.ExportVariables.cbegin(); it != options.ExportVariables.cend(); ++it)
        params->Variables.insert(it.key(), it.value());
    return FContainer.OnExportData(FContainer, FPartName, AWriter, AErrorText);
  } catch (...) {
    AErrorText = MessageOf(std::current_exception());
    return false;
  }
}

// ---------------------------------------------------------------------------------------------------------
// Session

TQVXMLImportSession::TQVXMLImportSession(TDatabase& ADatabase, TQVXMLImportOptions AOptions, TLogProc ALog)
  : FDatabase(ADatabase), FOptions(std::move(AOptions)), FLog(std::move(ALog)),
    FTables(std::make_unique<TTablesImportContainer>()), FPreviousCurrent(CurrentSession), FSerial(NextSerial++)
{
  // Becomes the current session on this thread; the destructor restores the previous one.
  CurrentSession = this;
}

TQVXMLImportSession::~TQVXMLImportSession()
{
  // Any open transaction scope is released before the handlers are.
  FScope.reset();
  FHandlers.clear();
  // Restores the previous session only when this one is still current, so a newer session stays
  // current if destruction runs out of order.
  if (CurrentSession == this)
    CurrentSession = FPreviousCurrent;
}

TQVXMLImportSession* TQVXMLImportSession::Current() { return CurrentSession; }

void TQVXMLImportSession::Log(const QString& ALine)
{
  if (FLog)
    FLog(ALine);
}

TXMLImportPartHandler* TQVXMLImportSession::MakeHandler(TQVXMLImportContainer& AContainer, const QString& APartName)
{
  IntfPtr<TXMLImportPartHandler> handler(NewInterfaced<TXMLImportPartHandler>(*this, AContainer, APartName));
  // Handlers are kept by part name and reused for later elements of the same part. FPartOrder
  // keeps the order in which parts were first seen, for Counts.
  FHandlers.insert(APartName, handler);
  if (!FPartOrder.contains(APartName))
    FPartOrder << APartName;
  return handler.get();
}

IQVXMLPartHandler* TQVXMLImportSession::GetPartHandler(const QString& APartName)
{
  // With OnlyParts set, every part outside it gets no handler.
  if (!FOptions.OnlyParts.isEmpty() && !FOptions.OnlyParts.contains(APartName))
    return nullptr;
  if (const auto it = FHandlers.constFind(APartName); it != FHandlers.cend())
    return it->get();
  // The first registered container holding the part wins, in registration order, ahead of the
  // tables container.
  for (TQVXMLImportContainer* container : TQVXMLImportContainer::Registered())
    if (container->IndexOfPart(APartName) >= 0)
      return MakeHandler(*container, APartName);
  // Otherwise the tables container may take the part as a plain table import.
  if (FTables->TakePart(FDatabase.Catalogue(), APartName))
    return MakeHandler(*FTables, APartName);
  // With a hook for such parts, the hook decides and says what happened.
  if (!FOptions.OnPartWithoutHandler)
    Log(QStringLiteral("%1: %2").arg(APartName, RefusalOf(APartName)));
  return nullptr;
}

// Empty when a registered container holds the part. A tables refusal beginning "no table" is
// replaced by a message about containers.
QString TQVXMLImportSession::RefusalOf(const QString& APartName) const
{
  for (TQVXMLImportContainer* container : TQVXMLImportContainer::Registered())
    if (container->IndexOfPart(APartName) >= 0)
      return QString();
  const QString refusal = TTablesImportContainer::Refusal(FDatabase.Catalogue(), APartName);
  return refusal.startsWith(QLatin1String("no table")) ? QStringLiteral("no import container holds the part") : refusal;
}

void TQVXMLImportSession::CheckPartRight(const TQVXMLImportContainer& AContainer, const QString& APartName) const
{
  const TUserAccess* user = TUserAccess::Current();
  // Without a current user, or for an administrator, no right is checked.
  if (!user || user->IsAdministrator())
    return;
  // Parts taken by the tables container write tables directly, so only administrators may import
  // them.
  if (&AContainer == FTables.get())
    throw Exception(QStringLiteral("the part '%1' writes the table itself: only an administrator may import it").arg(APartName));
  TUserRights::Require(AContainer.RightModule, AContainer.Right, QStringLiteral("'%1'").arg(APartName));
}

void TQVXMLImportSession::CheckPartWrites(const TQVXMLImportContainer& AContainer, const QString& APartName) const
{
  if (!TUserAccess::Current())
    return;
  const TQVXMLImportPart* part = AContainer.FindPart(APartName);
  if (!part)
    return;
  const TCatalogue& catalogue = FDatabase.Catalogue();
  QStringList tables;
  if (!part->TranslationSchema.isEmpty())
    if (const TCatalogueSchema* schema = catalogue.FindSchema(part->TranslationSchema)) {
      // An import schema is replaced by its base table. Only schemas that end up as tables are
      // checked, and each one once.
      if (schema->Kind == TCatalogueSchema::skImport)
        schema = catalogue.FindSchema(QStringLiteral("@table:") + schema->BaseTable);
      if (schema && schema->Kind == TCatalogueSchema::skTable)
        tables << schema->Name;
    }
  // The part's extra write tables are added, with duplicates dropped by their catalogue name.
  for (const QString& table : part->WriteTables)
    if (const TCatalogueSchema* schema = catalogue.FindSchema(QStringLiteral("@table:") + table); schema && !tables.contains(schema->Name))
      tables << schema->Name;
  // Asked as the user's own write would be (the import reads in the system scope).
  const TAccessScopeGuard userScope(TAccessScope{TAccessScope::Current().User, false});
  for (const QString& table : std::as_const(tables))
    if (const QString refusal = ChangeRefusal(FDatabase, table); !refusal.isEmpty()) {
      const QString caption = catalogue.Caption(table, QString());
      throw Exception(DataImportText("PartWritesRefused").arg(APartName, caption.isEmpty() ? table : caption, refusal));
    }
}

bool TQVXMLImportSession::CheckParts(const QStringList& APartNames, QString& AErrorText)
{
  // Checks the rights of all parts before anything is imported, stopping at the first refusal and
  // returning its message.
  try {
    for (const QString& name : APartNames) {
      if (!FOptions.OnlyParts.isEmpty() && !FOptions.OnlyParts.contains(name))
        continue;
      const TQVXMLImportContainer* owner = nullptr;
      for (TQVXMLImportContainer* container : TQVXMLImportContainer::Registered())
        if (container->IndexOfPart(name) >= 0) {
          owner = container;
          break;
        }
      // A name no container holds, but which the tables container would take, is checked as a
      // table import: administrators only.
      if (!owner && TTablesImportContainer::Refusal(FDatabase.Catalogue(), name).isEmpty()) {
        CheckPartRight(*FTables, name);  // a table imported as such: administrators
        continue;
      }
      if (!owner)
        continue;  // no part of that name: the read says so, or passes it over
      CheckPartRight(*owner, name);
      CheckPartWrites(*owner, name);
    }
  } catch (...) {
    AErrorText = MessageOf(std::current_exception());
    return false;
  }
  return true;
}

QList<qint64> TQVXMLImportSession::HiddenRows(const QString& ATable, const QList<qint64>& AIDs) const
{
  // No ids or no current user means nothing is hidden.
  if (AIDs.isEmpty() || !TUserAccess::Current())
    return {};
  const TCatalogueSchema& table = FDatabase.Catalogue().Schema(QStringLiteral("@table:") + ATable);
  // Whether the user reads the table is asked once per import: the rights do not change while it runs.
  auto reads = FReadsTable.constFind(table.Name);
  if (reads == FReadsTable.cend()) {
    const TAccessScopeGuard userScope(TAccessScope{TAccessScope::Current().User, false});
    reads = FReadsTable.insert(table.Name, FDatabase.MayRead(table.Name));
  }
  // A user who may not read the table sees none of its rows, so every id comes back as hidden.
  if (!*reads)
    return AIDs;
  // Without row-level access filtering on the table, nothing is hidden.
  if (!FDatabase.IsAccessFiltered(table.Name))
    return {};
  return FDatabase.HiddenRows(table.Name, AIDs, false);
}

std::optional<QSet<qint64>> TQVXMLImportSession::VisibleRows(const QString& ATable) const
{
  // nullopt means every row is visible, so callers need not filter.
  if (!TUserAccess::Current() || !FDatabase.IsAccessFiltered(ATable))
    return std::nullopt;
  const TCatalogueSchema& table = FDatabase.Catalogue().Schema(QStringLiteral("@table:") + ATable);
  // Counts every row in the system scope, then counts again in the user's scope. For example, 100
  // and 100 give nullopt, while 100 and 80 give the 80 visible keys.
  qint64 total = 0;
  {
    const TSystemAccessScope everyRow;
    TQVCustomRecordSet all(FDatabase, table.Name);
    total = all.CountRows();
  }
  // The user's own scope decides what he sees.
  const TAccessScopeGuard userScope(TAccessScope{TAccessScope::Current().User, false, false, true});
  TQVCustomRecordSet visible(FDatabase, table.Name);
  if (visible.CountRows() == total)
    return std::nullopt;
  visible.SetSelectFields({table.KeyField});
  visible.Open();
  QSet<qint64> ids;
  ids.reserve(visible.RecordCount());
  for (int row = 0; row < visible.RecordCount(); ++row)
    ids.insert(visible.Value(row, table.KeyField).toLongLong());
  return ids;
}

QString TQVXMLImportSession::UserLogin() const
{
  const TUserAccess* user = TUserAccess::Current();
  return user ? user->Login() : QString();
}

TXMLImportPartHandler& TQVXMLImportSession::ChildPartHandler(const QString& APartName, const QString& AItemName)
{
  QString part = APartName;
  // The first registered address part whose item name is its identifier plus "_item", or is listed
  // in its ItemNames, takes the item; for example, item "addresses_x_item" goes to part
  // "addresses_x".
  if (APartName == AddressParts) {
    part.clear();
    for (TQVXMLImportContainer* container : TQVXMLImportContainer::Registered()) {
      for (const TQVXMLImportPart& candidate : container->Parts())
        if (candidate.Identifier.startsWith(QLatin1String("addresses_")) &&
            (candidate.Identifier + QLatin1String("_item") == AItemName || candidate.ItemNames.contains(AItemName))) {
          part = candidate.Identifier;
          break;
        }
      if (!part.isEmpty())
        break;
    }
    if (part.isEmpty())
      throw Exception(QStringLiteral("no address part takes the item '%1'").arg(AItemName));
  }
  // A handler of another kind, or none at all (for example a part left out by OnlyParts), raises.
  auto* handler = dynamic_cast<TXMLImportPartHandler*>(GetPartHandler(part));
  if (!handler)
    throw Exception(QStringLiteral("no import container holds the part '%1'").arg(part));
  return *handler;
}

TQVXMLImportCounts& TQVXMLImportSession::PendingCounts(const QString& APart)
{
  if (!FPartOrder.contains(APart))
    FPartOrder << APart;
  // During a transaction, counts wait in FPending and reach FCounts only at commit; outside one
  // they go straight to FCounts.
  return FScope ? FPending[APart] : FCounts[APart];
}

void TQVXMLImportSession::CountFailed(const QString& APart)
{
  if (!FPartOrder.contains(APart))
    FPartOrder << APart;
  // Failures bypass the pending counts, so a rollback cannot erase them.
  ++FCounts[APart].Failed;
  ++FFailures;
}

QList<QPair<QString, TQVXMLImportCounts>> TQVXMLImportSession::Counts() const
{
  QList<QPair<QString, TQVXMLImportCounts>> result;
  for (const QString& part : FPartOrder)
    result.append({part, FCounts.value(part)});
  return result;
}

void TQVXMLImportSession::NoteUnmatched(const QString& APart, qint64 AID, const QString& AText, const QString& AWarning)
{
  Log(APart + QStringLiteral(": ") + AWarning);
  // Counted with the pending rows, so a rollback drops the count, but the entry in FUnmatched
  // stays.
  PendingCounts(APart).Unmatched += 1;
  FUnmatched.append({APart, AID, AText});
}

void TQVXMLImportSession::NoteFound(const QString& APart, const QString& AWhere, qint64 ACount)
{
  // Counts of zero or less are ignored. An equal part and place add up into one entry.
  if (ACount <= 0)
    return;
  for (TQVXMLImportFound& found : FFound)
    if (found.Part == APart && found.Where == AWhere) {
      found.Count += ACount;
      return;
    }
  FFound.append({APart, AWhere, ACount});
}

int TQVXMLImportSession::NextIdentOrdinal(const QString& APart, const QString& AValues)
{
  // The key joins part and values with a newline. The first call for a key returns 1, the next 2,
  // and so on.
  return ++FOrdinals[APart + QLatin1Char('\n') + AValues];
}

void TQVXMLImportSession::BeginTransaction()
{
  // Pending counts left from an earlier scope are discarded when a new one begins.
  FPending.clear();
  FScope = std::make_unique<TScopedTransaction>(FDatabase);
}

void TQVXMLImportSession::CommitTransaction()
{
  if (!FScope)
    return;
  FScope->Commit();
  FScope.reset();
  // Only after a successful commit do the pending counts join the totals.
  for (auto it = FPending.cbegin(); it != FPending.cend(); ++it)
    FCounts[it.key()].Add(it.value());
  FPending.clear();
}

void TQVXMLImportSession::RollbackTransaction()
{
  if (!FScope)
    return;
  FPending.clear();
  // Moved out of FScope first, so the session holds no scope even if Rollback raises.
  std::unique_ptr<TScopedTransaction> scope = std::move(FScope);
  scope->Rollback();
}

void TQVXMLImportSession::DocumentStarted(const QString& ASourceName, const QString& AApplication)
{
  FSourceName = ASourceName;
  FApplication = AApplication;
  // Headers from a previous document are dropped.
  FHeaders.clear();
}

void TQVXMLImportSession::DocumentHeader(const QString& AName, const QStringList& ALines)
{
  FHeaders.insert(AName, ALines);
}

bool TQVXMLImportSession::SkipPart(const TQVXMLElement& APart)
{
  // A part outside OnlyParts is never reported as skipped here. For the rest, the hook, when set,
  // decides.
  if (!FOptions.OnlyParts.isEmpty() && !FOptions.OnlyParts.contains(APart.Name))
    return false;
  return FOptions.OnPartWithoutHandler && FOptions.OnPartWithoutHandler(APart.Name, APart.Attributes);
}
