/*
 * Answers the read-only REST API. Handle checks the method and a bearer token, found by its
 * SHA-256 hash in the tokens table. It renews the token for POST /api/token and otherwise runs
 * Answer under the token user's access scope. Answer admits only master tables that have
 * registered detail handlers and that the database holds. It checks read rights, reads the master
 * row, and creates the handlers to declare detail record sets. It then returns the row, the
 * details' names or declarations, or one key-paged detail. Client errors travel as THttpError and
 * become their status; anything else is logged and becomes 500.
 */
#include "host/data/AccessScope.h"
#include "host/framework/RestService.h"

#include "host/framework/GlobalSettings.h"
#include "host/framework/RestDetailHandler.h"
#include "host/framework/UserAccess.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/data/QVRecordSet.h"
#include "host/data/ScopedTransaction.h"
#include "host/data/WriteRights.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/framework/UserRights.h"
#include "host/rtl/TextCheck.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <limits>

#include <memory>

namespace {

// Tokens are kept only as hashes here; NewToken deletes a user's rows before inserting the new
// one.
const QString Tokens = QStringLiteral("main_usertokens");

// Whether the database holds a table or view, by lower-case name, read once per request on the thread
// answering it.
thread_local QHash<QString, bool> tExisting;

// Formats to the millisecond, with no time-zone designator.
QString JsonDateTime(TDateTime AValue) { return DateTimeToQDateTime(AValue).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")); }

struct THttpError {
  int Status;
  QString Message;
};

// Hex of SHA-256 over the token's UTF-8 bytes, 64 characters. The same token always gives the same
// hash, which is what UserOfToken looks up.
QString TokenHash(const QString& AToken) {
  return QString::fromLatin1(QCryptographicHash::hash(AToken.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A bounded non-negative number: digits only, at most AMax.
qint64 BoundedNumber(const QString& AText, qint64 AMin, qint64 AMax, const char* AWhat) {
  // Signs, spaces and empty text fail the pattern. A 19-digit text above the qint64 maximum fails
  // toLongLong, so ok turns false and 400 follows, as does limit=0 with AMin 1.
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,19}$"));
  bool ok = digits.match(AText).hasMatch();
  const qint64 value = ok ? AText.toLongLong(&ok) : 0;
  if (!ok || value < AMin || value > AMax)
    throw THttpError{400, QStringLiteral("%1 must be a number from %2 to %3").arg(QLatin1String(AWhat)).arg(AMin).arg(AMax)};
  return value;
}

// The catalogue field's type decides the JSON type. Without a field the value counts as text, and
// then the variant's own type decides.
QJsonValue JsonValue(const TCatalogueField* AField, const QVariant& AValue) {
  if (AValue.isNull() || !AValue.isValid())
    return QJsonValue::Null;
  const TDbType type = AField ? AField->Type : TDbType::Text;
  switch (type) {
  case TDbType::DateTime: {
    // Date-times are day numbers; values at or below MinDateTime go out as null rather than as a
    // date.
    const TDateTime value = AValue.toDouble();
    return value <= MinDateTime ? QJsonValue(QJsonValue::Null) : QJsonValue(JsonDateTime(value));
  }
  case TDbType::Boolean: return AValue.toBool();
  case TDbType::Float: return AValue.toDouble();
  // Blobs go out as base64 text.
  case TDbType::Blob: return QString::fromLatin1(AValue.toByteArray().toBase64());
  default:
    // Integer variants of a text-typed field still go out as JSON numbers, not strings.
    if (AValue.typeId() == QMetaType::LongLong || AValue.typeId() == QMetaType::Int || AValue.typeId() == QMetaType::ULongLong)
      return QJsonValue(AValue.toLongLong());
    if (AValue.typeId() == QMetaType::Double)
      return AValue.toDouble();
    if (AValue.typeId() == QMetaType::Bool)
      return AValue.toBool();
    return AValue.toString();
  }
}

// The fields of a record set's rows as JSON members, each with its catalogue field, found once for all rows.
struct TJsonFields {
  TJsonFields(TDatabase& ADb, const TQVCustomRecordSet& ARecordSet) {
    const TCatalogueSchema* schema = ADb.Catalogue().FindSchema(ARecordSet.SchemaName());
    for (int i = 0; i < ARecordSet.FieldCount(); ++i) {
      const QString name = ARecordSet.FieldName(i);
      // The row-version field is left out of every JSON row.
      if (name != TCatalogueSchema::RowVersionField()) Fields.append({name, schema ? schema->FindField(name) : nullptr});
    }
  }
  // Uses the fields found at construction, so the record set must still have those fields.
  QJsonObject Row(const TQVCustomRecordSet& ARecordSet, int ARow) const {
    QJsonObject row;
    for (const auto& [name, field] : Fields) row.insert(name, JsonValue(field, ARecordSet.Value(ARow, name)));
    return row;
  }
  QList<std::pair<QString, const TCatalogueField*>> Fields;
};

// Every error body has the form {"error": message}.
QJsonObject Error(const QString& AMessage) { return QJsonObject{{QStringLiteral("error"), AMessage}}; }

}  // namespace

TCVBCustomRestService::TCVBCustomRestService(TDatabase& ADatabase) : FDb(ADatabase) {}

// A schema of the catalogue whose table or view the database holds (a database not yet upgraded may lack it).
bool TCVBCustomRestService::SchemaExists(const QString& ASchema) const {
  const TCatalogueSchema* schema = FDb.Catalogue().FindSchema(ASchema);
  // Import schemas never count. An alias is checked under its base table's name, lower-cased for
  // the cache and the SQLite comparison.
  if (!schema || schema->Kind == TCatalogueSchema::skImport)
    return false;
  const QString name = (schema->Kind == TCatalogueSchema::skAlias && !schema->BaseTable.isEmpty() ? schema->BaseTable : schema->Name).toLower();
  const auto known = tExisting.constFind(name);
  // A cached answer, true or false, skips the query until the next Handle on this thread clears
  // the cache.
  if (known != tExisting.cend())
    return *known;
  // One name at a time from the system's catalogue: listing every table and view of a PostgreSQL
  // database through its information schema took longer than the request itself.
  TDbConnection& connection = FDb.Connection();
  bool exists = false;
  // On PostgreSQL this finds tables, partitioned tables, views and materialised views in the
  // current schema; otherwise it finds sqlite_master tables and views. Any row returned sets
  // exists.
  connection.Select(connection.Dialect().IsPostgres()
                        ? QStringLiteral("SELECT 1 FROM pg_class c JOIN pg_namespace n ON n.oid = c.relnamespace "
                                         "WHERE n.nspname = current_schema() AND c.relname = ? AND c.relkind IN ('r', 'p', 'v', 'm')")
                        : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table', 'view') AND lower(name) = ?"),
                    {name}, [&exists](const TDbRow&) { exists = true; });
  tExisting.insert(name, exists);
  return exists;
}

bool TCVBCustomRestService::GetHasRight(const TGUID& AModule, int ARightID) const {
  // Without a current user, that is outside a TUserAccessScope, there is no right.
  const TUserAccess* user = TUserAccess::Current();
  return user && user->HasRight(AModule, ARightID);
}

QString TCVBCustomRestService::NewToken(TDatabase& ADatabase, qint64 AUserID) {
  // The tokens' table is the administrators': issuing a user's token is the host's own work, which its
  // callers (the token command, a renewal by a valid token) allowed.
  const TSystemAccessScope own;
  // 32 bytes from the system generator, base64url-encoded without padding, give a 43-character
  // token.
  quint32 words[8];
  QRandomGenerator::system()->fillRange(words);
  const QString token =
      QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toBase64(QByteArray::Base64UrlEncoding |
                                                                                               QByteArray::OmitTrailingEquals));
  // The delete and the insert commit together; the user's previous token ends as the new one is
  // stored.
  TScopedTransaction transaction(ADatabase);
  TClientSQL remove(ADatabase, Tokens, csaDelete);
  remove.Filters().AddFilter(QStringLiteral("userid"), AUserID);
  remove.Execute();
  TClientSQL insert(ADatabase, Tokens, csaInsert);
  insert.AddField(QStringLiteral("userid"), AUserID);
  insert.AddField(QStringLiteral("tokenhash"), TokenHash(token));
  insert.AddField(QStringLiteral("creadate"), Now());
  insert.Execute();
  transaction.Commit();
  return token;
}

qint64 TCVBCustomRestService::TokenLifetimeMinutes(TDatabase& ADatabase) {
  const qint64 minutes = TGlobalSettings(ADatabase).ReadInt64(QStringLiteral("REST"), QStringLiteral("TOKENLIFETIME"), DefaultTokenLifetimeMinutes);
  // A stored lifetime outside 1..MaxTokenLifetimeMinutes falls back to the default instead of
  // raising.
  return minutes >= 1 && minutes <= MaxTokenLifetimeMinutes ? minutes : DefaultTokenLifetimeMinutes;
}

void TCVBCustomRestService::SetTokenLifetimeMinutes(TDatabase& ADatabase, qint64 AMinutes) {
  if (AMinutes < 1 || AMinutes > MaxTokenLifetimeMinutes)
    throw Exception(QStringLiteral("a token lifetime is 1 minute to %1 days").arg(MaxTokenLifetimeMinutes / (24 * 60)));
  TGlobalSettings(ADatabase).WriteInt64(QStringLiteral("REST"), QStringLiteral("TOKENLIFETIME"), AMinutes);
}

TDateTime TCVBCustomRestService::TokenExpiry(TDatabase& ADatabase, TDateTime AMade) {
  // TDateTime counts days, so minutes are divided by 1440: 60 minutes add about 0.0417 days.
  return AMade + double(TokenLifetimeMinutes(ADatabase)) / (24 * 60);
}

qint64 TCVBCustomRestService::UserOfToken(TDatabase& ADatabase, const QString& AToken, bool* AExpired) {
  if (AExpired)
    *AExpired = false;
  // An empty token is never looked up.
  if (AToken.isEmpty())
    return -1;
  TClientSQL find(ADatabase, Tokens, csaSelect);
  find.AddField(QStringLiteral("userid"));
  find.AddField(QStringLiteral("creadate"));
  // The lookup goes by hash; the plain token is never stored or compared.
  find.Filters().AddFilter(QStringLiteral("tokenhash"), TokenHash(AToken));
  find.Execute();
  if (find.Rows().isEmpty())
    return -1;
  // A token without its time of making counts as expired.
  const QVariant made = find.Rows().first().value(1);
  // Compared in milliseconds: a day's fraction in floating point may miss the exact moment.
  const auto milliseconds = [](TDateTime AValue) { return std::llround(AValue * 86400000.0); };
  // The token counts as expired from the exact expiry millisecond on: made at 10:00 with a
  // 60-minute lifetime, it is expired at 11:00:00.000.
  if (made.isNull() || milliseconds(Now()) >= milliseconds(TokenExpiry(ADatabase, made.toDouble()))) {
    if (AExpired)
      *AExpired = true;
    return -1;
  }
  return find.Rows().first().value(0).toLongLong();
}

TRestResponse TCVBCustomRestService::Handle(const QByteArray& AMethod, const QString& APath, const QUrlQuery& AQuery,
                                            const QByteArray& AAuthorization) {
  // The existence cache is cleared first, so each request sees tables added or dropped since the
  // previous request on this thread.
  tExisting.clear();
  try {
    const QStringList segments = APath.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Only the path api/token, with empty segments skipped, is a renewal. It alone takes POST and
    // every other path takes only GET; anything else is 405 before the token is read.
    const bool renewal = segments == QStringList{QStringLiteral("api"), QStringLiteral("token")};
    if (renewal ? AMethod != "POST" : AMethod != "GET")
      return {405, Error(renewal ? QStringLiteral("a token is renewed with POST") : QStringLiteral("only GET is allowed"))};
    const QByteArray prefix("Bearer ");
    bool expired = false;
    // The token must follow a case-sensitive "Bearer " and is trimmed. Any other header gives user
    // -1 and so 401.
    const qint64 user = AAuthorization.startsWith(prefix)
                            ? UserOfToken(FDb, QString::fromLatin1(AAuthorization.mid(prefix.size()).trimmed()), &expired)
                            : -1;
    // The expired flag only changes the message; both cases answer 401.
    if (user < 0)
      return {401, Error(expired ? QStringLiteral("the token has expired: a new one is made by nwmhost token")
                                 : QStringLiteral("a valid bearer token is required"))};
    // Renewal runs outside the user's scope; NewToken opens a system scope of its own.
    if (renewal)
      return RenewToken(user);
    // Answer reads under the token user's rights and row filters.
    TUserAccessScope scope(FDb, user);
    return Answer(segments, AQuery);
  } catch (const THttpError& e) {
    return {e.Status, Error(e.Message)};
  } catch (const std::exception& e) {
    qWarning("REST request %s %s failed: %s", qUtf8Printable(EscapeControlCharacters(QString::fromLatin1(AMethod))),
             qUtf8Printable(EscapeControlCharacters(APath)), qUtf8Printable(EscapeControlCharacters(QString::fromUtf8(e.what()))));
  } catch (...) {
    qWarning("REST request %s %s failed", qUtf8Printable(EscapeControlCharacters(QString::fromLatin1(AMethod))),
             qUtf8Printable(EscapeControlCharacters(APath)));
  }
  return {500, Error(QStringLiteral("internal error"))};
}

// POST /api/token with a valid token: a new token for its user with a lifetime of its own; the old one ends.
TRestResponse TCVBCustomRestService::RenewToken(qint64 AUserID) {
  const QString token = NewToken(FDb, AUserID);
  // The reported expiry is now plus the current lifetime setting, the same sum UserOfToken makes
  // from the stored time.
  return {200, QJsonObject{{QStringLiteral("token"), token}, {QStringLiteral("expires"), JsonDateTime(TokenExpiry(FDb, Now()))}}};
}

// /api/MASTER/ID, /api/MASTER/ID/details, /api/MASTER/ID/details/DETAIL?offset=N&limit=N
TRestResponse TCVBCustomRestService::Answer(const QStringList& ASegments, const QUrlQuery& AQuery) {
  const THttpError notFound{404, QStringLiteral("not found")};
  // Accepts three to five segments: api, MASTER, ID, then optionally details and a DETAIL name.
  // Anything else is 404.
  if (ASegments.size() < 3 || ASegments.size() > 5 || ASegments[0] != u"api" || (ASegments.size() > 3 && ASegments[3] != u"details"))
    throw notFound;
  // Only a registered master's name reaches SQL, and only when the database has it.
  const QString master = ASegments[1];
  // A master with no registered handler is 404 even when its table exists.
  const QList<const TRestDetailHandlerClass*> classes = TCVBRestAPIDatabaseCustomDetailTableHandler::HandlersOf(master);
  if (classes.isEmpty() || !SchemaExists(master))
    throw notFound;
  // Ids start at 1; zero, signs and non-digits give 400.
  const qint64 id = BoundedNumber(ASegments[2], 1, std::numeric_limits<qint64>::max(), "id");
  // The table's read right before anything is read: refused, naming the right.
  if (const QString refusal = ReadRefusal(FDb, master); !refusal.isEmpty())
    throw THttpError{403, refusal};

  // The master row is read through its key; the user's row filters may hide it.
  TQVRecordSet row(FDb, master);
  row.Filters().AddFilter(FDb.Catalogue().Schema(master).KeyField, id);
  row.Open();
  if (row.RecordCount() == 0)
    throw THttpError{404, TUserRights::RowMissingText()};  // missing or hidden by the caller's row filters: he cannot tell which

  // Handlers are made for this request.
  std::vector<std::unique_ptr<TCVBRestAPIDatabaseCustomTableDetailHandler>> handlers;
  QList<TRestDetailDeclaration> details;
  // Each class is created, bound to this master row and asked for its details. A detail without a
  // record set, or with a name already taken, is dropped, so the first declaration of a name wins.
  // The handlers vector keeps the handlers alive until the answer is built.
  for (const TRestDetailHandlerClass* cls : classes) {
    handlers.emplace_back(cls->Create());
    handlers.back()->Bind(this, master, id);
    handlers.back()->InitializeDetails();
    for (const TRestDetailDeclaration& detail : handlers.back()->Details())
      if (detail.RecordSet && std::none_of(details.begin(), details.end(), [&](const auto& d) { return d.Name == detail.Name; }))
        details << detail;
  }

  // Every successful answer starts with the master's name and id.
  QJsonObject body{{QStringLiteral("table"), master}, {QStringLiteral("id"), id}};
  // For /api/MASTER/ID, the answer holds the row's fields and the names of its details.
  if (ASegments.size() == 3) {
    body.insert(QStringLiteral("row"), TJsonFields(FDb, row).Row(row, 0));
    QJsonArray names;
    for (const auto& detail : details) names << detail.Name;
    body.insert(QStringLiteral("details"), names);
    return {200, body};
  }
  // For /api/MASTER/ID/details, the answer holds each detail's declaration; an empty name field
  // goes out as null.
  if (ASegments.size() == 4) {
    QJsonArray list;
    for (const auto& detail : details)
      list << QJsonObject{{QStringLiteral("name"), detail.Name},
                          {QStringLiteral("schema"), detail.Schema},
                          {QStringLiteral("linkfield"), detail.LinkField},
                          {QStringLiteral("namefield"), detail.NameField.isEmpty() ? QJsonValue(QJsonValue::Null) : QJsonValue(detail.NameField)}};
    body.insert(QStringLiteral("details"), list);
    return {200, body};
  }
  // For /api/MASTER/ID/details/DETAIL, the detail is matched by exact, case-sensitive name.
  const auto detail = std::find_if(details.begin(), details.end(), [&](const auto& d) { return d.Name == ASegments[4]; });
  if (detail == details.end())
    throw notFound;
  // The detail's own table needs its read right as well as the master's.
  if (const QString refusal = ReadRefusal(FDb, detail->Schema); !refusal.isEmpty())
    throw THttpError{403, refusal};
  // Pages follow the key: a page is the rows after the key given (the previous page's "next"), read by the
  // database as far as the page goes, whatever the detail's size; nothing is counted or skipped.
  if (AQuery.hasQueryItem(QStringLiteral("offset")))
    throw THttpError{400, QStringLiteral("offset is not taken: pages follow the key, after=KEY with the previous page's \"next\"")};
  // Without a limit, DefaultLimit applies; a given limit must lie in 1..MaxLimit.
  const qint64 limit = AQuery.hasQueryItem(QStringLiteral("limit"))
                           ? BoundedNumber(AQuery.queryItemValue(QStringLiteral("limit")), 1, MaxLimit, "limit")
                           : DefaultLimit;
  const QString key = FDb.Catalogue().Schema(detail->Schema).KeyField;
  TQVCustomRecordSet& rows = *detail->RecordSet;
  QJsonValue after(QJsonValue::Null);
  // An after value adds key > value beside the link filter; a detail without a key cannot page and
  // answers 400.
  if (AQuery.hasQueryItem(QStringLiteral("after"))) {
    if (key.isEmpty())
      throw THttpError{400, QStringLiteral("the detail '%1' has no key to page by").arg(detail->Name)};
    const qint64 value = BoundedNumber(AQuery.queryItemValue(QStringLiteral("after")), 0, std::numeric_limits<qint64>::max(), "after");
    rows.Filters().AddFilter(key, value, qftGreater);
    after = value;
  }
  // The key order replaces the handler's order. Without a key, the handler's order stays and no
  // next is given.
  if (!key.isEmpty()) {
    rows.ClearOrder();
    rows.AddOrder(key);
  }
  // One row more than the page tells whether another page follows.
  rows.SetLimit(int(limit) + 1);
  rows.Open();
  // With limit 50, up to 51 rows are read; 51 rows mean another page, yet only 50 are returned.
  const int shown = int(std::min<qint64>(rows.RecordCount(), limit));
  const TJsonFields fields(FDb, rows);
  QJsonArray list;
  for (int i = 0; i < shown; ++i) list << fields.Row(rows, i);
  body.insert(QStringLiteral("detail"), detail->Name);
  body.insert(QStringLiteral("after"), after);
  body.insert(QStringLiteral("limit"), limit);
  body.insert(QStringLiteral("rows"), list);
  // When the extra row came back, next is the key of the last row shown. For example, rows keyed
  // 11..61 with limit 50 give next 60, which the client passes as after.
  body.insert(QStringLiteral("next"), rows.RecordCount() > limit && !key.isEmpty() ? QJsonValue(rows.Value(shown - 1, key).toLongLong())
                                                                                  : QJsonValue(QJsonValue::Null));
  return {200, body};
}
