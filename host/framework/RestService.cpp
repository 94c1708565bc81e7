#include "host/framework/RestService.h"

#include "host/framework/RestDetailHandler.h"
#include "host/framework/UserAccess.h"

#include "host/data/ClientSQL.h"
#include "host/data/Database.h"
#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/data/QVRecordSet.h"
#include "host/rtl/Clock.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <algorithm>
#include <limits>

#include <memory>

namespace {

const QString Tokens = QStringLiteral("main_usertokens");

struct THttpError {
  int Status;
  QString Message;
};

QString TokenHash(const QString& AToken) {
  return QString::fromLatin1(QCryptographicHash::hash(AToken.toUtf8(), QCryptographicHash::Sha256).toHex());
}

// A bounded non-negative number: digits only, at most AMax.
qint64 BoundedNumber(const QString& AText, qint64 AMin, qint64 AMax, const char* AWhat) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,19}$"));
  bool ok = digits.match(AText).hasMatch();
  const qint64 value = ok ? AText.toLongLong(&ok) : 0;
  if (!ok || value < AMin || value > AMax)
    throw THttpError{400, QStringLiteral("%1 must be a number from %2 to %3").arg(QLatin1String(AWhat)).arg(AMin).arg(AMax)};
  return value;
}

QJsonValue JsonValue(const TCatalogueField* AField, const QVariant& AValue) {
  if (AValue.isNull() || !AValue.isValid())
    return QJsonValue::Null;
  const TDbType type = AField ? AField->Type : TDbType::Text;
  switch (type) {
  case TDbType::DateTime: {
    const TDateTime value = AValue.toDouble();
    return value <= MinDateTime ? QJsonValue(QJsonValue::Null)
                                : QJsonValue(DateTimeToQDateTime(value).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));
  }
  case TDbType::Boolean: return AValue.toBool();
  case TDbType::Float: return AValue.toDouble();
  case TDbType::Blob: return QString::fromLatin1(AValue.toByteArray().toBase64());
  default:
    if (AValue.typeId() == QMetaType::LongLong || AValue.typeId() == QMetaType::Int || AValue.typeId() == QMetaType::ULongLong)
      return QJsonValue(AValue.toLongLong());
    if (AValue.typeId() == QMetaType::Double)
      return AValue.toDouble();
    if (AValue.typeId() == QMetaType::Bool)
      return AValue.toBool();
    return AValue.toString();
  }
}

QJsonObject JsonRow(TDatabase& ADb, const TQVCustomRecordSet& ARecordSet, int ARow) {
  const TCatalogueSchema* schema = ADb.Catalogue().FindSchema(ARecordSet.SchemaName());
  QJsonObject row;
  for (int i = 0; i < ARecordSet.FieldCount(); ++i) {
    const QString name = ARecordSet.FieldName(i);
    if (name == TCatalogueSchema::RowVersionField())
      continue;
    row.insert(name, JsonValue(schema ? schema->FindField(name) : nullptr, ARecordSet.Value(ARow, name)));
  }
  return row;
}

QJsonObject Error(const QString& AMessage) { return QJsonObject{{QStringLiteral("error"), AMessage}}; }

}  // namespace

TCVBCustomRestService::TCVBCustomRestService(TDatabase& ADatabase) : FDb(ADatabase) {}

// A schema of the catalogue whose table or view the database holds (a database not yet upgraded may lack it).
bool TCVBCustomRestService::SchemaExists(const QString& ASchema) const {
  const TCatalogueSchema* schema = FDb.Catalogue().FindSchema(ASchema);
  if (!schema || schema->Kind == TCatalogueSchema::skImport)
    return false;
  if (FExisting.isEmpty()) {
    TDbConnection& connection = FDb.Connection();
    for (const QString& name : connection.Dialect().ExistingTables(connection.Database()) + connection.Dialect().ExistingViews(connection.Database()))
      FExisting.insert(name.toLower());
  }
  const QString name = schema->Kind == TCatalogueSchema::skAlias && !schema->BaseTable.isEmpty() ? schema->BaseTable : schema->Name;
  return FExisting.contains(name.toLower());
}

bool TCVBCustomRestService::GetHasRight(const TGUID& AModule, int ARightID) const {
  const TUserAccess* user = TUserAccess::Current();
  return user && user->HasRight(AModule, ARightID);
}

QString TCVBCustomRestService::NewToken(TDatabase& ADatabase, qint64 AUserID) {
  quint32 words[8];
  QRandomGenerator::system()->fillRange(words);
  const QString token =
      QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(words), sizeof(words)).toBase64(QByteArray::Base64UrlEncoding |
                                                                                               QByteArray::OmitTrailingEquals));
  TClientSQL remove(ADatabase, Tokens, csaDelete);
  remove.Filters().AddFilter(QStringLiteral("userid"), AUserID);
  remove.Execute();
  TClientSQL insert(ADatabase, Tokens, csaInsert);
  insert.AddField(QStringLiteral("userid"), AUserID);
  insert.AddField(QStringLiteral("tokenhash"), TokenHash(token));
  insert.AddField(QStringLiteral("creadate"), Now());
  insert.Execute();
  return token;
}

qint64 TCVBCustomRestService::UserOfToken(TDatabase& ADatabase, const QString& AToken) {
  if (AToken.isEmpty())
    return -1;
  TClientSQL find(ADatabase, Tokens, csaSelect);
  find.AddField(QStringLiteral("userid"));
  find.Filters().AddFilter(QStringLiteral("tokenhash"), TokenHash(AToken));
  find.Execute();
  return find.Rows().isEmpty() ? -1 : find.Rows().first().value(0).toLongLong();
}

TRestResponse TCVBCustomRestService::Handle(const QByteArray& AMethod, const QString& APath, const QUrlQuery& AQuery,
                                            const QByteArray& AAuthorization) {
  FExisting.clear();
  try {
    if (AMethod != "GET")
      return {405, Error(QStringLiteral("only GET is allowed"))};
    const QByteArray prefix("Bearer ");
    const qint64 user = AAuthorization.startsWith(prefix)
                            ? UserOfToken(FDb, QString::fromLatin1(AAuthorization.mid(prefix.size()).trimmed()))
                            : -1;
    if (user < 0)
      return {401, Error(QStringLiteral("a valid bearer token is required"))};
    TUserAccessScope scope(FDb, user);
    return Answer(APath.split(QLatin1Char('/'), Qt::SkipEmptyParts), AQuery);
  } catch (const THttpError& e) {
    return {e.Status, Error(e.Message)};
  } catch (const std::exception& e) {
    qWarning("REST request %s %s failed: %s", AMethod.constData(), qUtf8Printable(APath), e.what());
  } catch (...) {
    qWarning("REST request %s %s failed", AMethod.constData(), qUtf8Printable(APath));
  }
  return {500, Error(QStringLiteral("internal error"))};
}

// /api/MASTER/ID, /api/MASTER/ID/details, /api/MASTER/ID/details/DETAIL?offset=N&limit=N
TRestResponse TCVBCustomRestService::Answer(const QStringList& ASegments, const QUrlQuery& AQuery) {
  const THttpError notFound{404, QStringLiteral("not found")};
  if (ASegments.size() < 3 || ASegments.size() > 5 || ASegments[0] != u"api" || (ASegments.size() > 3 && ASegments[3] != u"details"))
    throw notFound;
  // Only a registered master's name reaches SQL, and only when the database has it.
  const QString master = ASegments[1];
  const QList<const TRestDetailHandlerClass*> classes = TCVBRestAPIDatabaseCustomDetailTableHandler::HandlersOf(master);
  if (classes.isEmpty() || !SchemaExists(master))
    throw notFound;
  const qint64 id = BoundedNumber(ASegments[2], 1, std::numeric_limits<qint64>::max(), "id");

  TQVRecordSet row(FDb, master);
  row.Filters().AddFilter(FDb.Catalogue().Schema(master).KeyField, id);
  row.Open();
  if (row.RecordCount() == 0)
    throw notFound;  // missing or hidden by the caller's row filters

  // Handlers are made for this request.
  std::vector<std::unique_ptr<TCVBRestAPIDatabaseCustomTableDetailHandler>> handlers;
  QList<TRestDetailDeclaration> details;
  for (const TRestDetailHandlerClass* cls : classes) {
    handlers.emplace_back(cls->Create());
    handlers.back()->Bind(this, master, id);
    handlers.back()->InitializeDetails();
    for (const TRestDetailDeclaration& detail : handlers.back()->Details())
      if (detail.RecordSet && std::none_of(details.begin(), details.end(), [&](const auto& d) { return d.Name == detail.Name; }))
        details << detail;
  }

  QJsonObject body{{QStringLiteral("table"), master}, {QStringLiteral("id"), id}};
  if (ASegments.size() == 3) {
    body.insert(QStringLiteral("row"), JsonRow(FDb, row, 0));
    QJsonArray names;
    for (const auto& detail : details) names << detail.Name;
    body.insert(QStringLiteral("details"), names);
    return {200, body};
  }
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
  const auto detail = std::find_if(details.begin(), details.end(), [&](const auto& d) { return d.Name == ASegments[4]; });
  if (detail == details.end())
    throw notFound;
  const qint64 offset = AQuery.hasQueryItem(QStringLiteral("offset"))
                            ? BoundedNumber(AQuery.queryItemValue(QStringLiteral("offset")), 0, MaxOffset, "offset")
                            : 0;
  const qint64 limit = AQuery.hasQueryItem(QStringLiteral("limit"))
                           ? BoundedNumber(AQuery.queryItemValue(QStringLiteral("limit")), 1, MaxLimit, "limit")
                           : DefaultLimit;
  // The page is read by the database: a detail of many rows costs the request its page and a count.
  TQVCustomRecordSet& rows = *detail->RecordSet;
  const qint64 count = rows.CountRows();
  rows.SetLimit(int(limit));
  rows.SetOffset(offset);
  rows.Open();
  QJsonArray list;
  for (int i = 0; i < rows.RecordCount(); ++i) list << JsonRow(FDb, rows, i);
  body.insert(QStringLiteral("detail"), detail->Name);
  body.insert(QStringLiteral("offset"), offset);
  body.insert(QStringLiteral("limit"), limit);
  body.insert(QStringLiteral("count"), count);
  body.insert(QStringLiteral("rows"), list);
  return {200, body};
}
