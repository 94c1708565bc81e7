#pragma once
// The host's read-only REST service over the database (docs/rest.md): a master row of a table that has
// registered detail handlers, its details and a detail's rows, in the caller's access scope. The HTTP
// side is the serve command's; this class takes a request's method, path, query and authorization
// header and answers a status and a JSON body.
#include "host/framework/FrameworkExport.h"

#include "host/rtl/DateTime.h"
#include "host/rtl/Guid.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>
#include <QUrlQuery>

class TDatabase;

struct TRestResponse {
  int Status = 200;
  QJsonObject Body;
};

class NWM_FRAMEWORK_EXPORT TCVBCustomRestService {
public:
  explicit TCVBCustomRestService(TDatabase& ADatabase);

  static constexpr int MaxLimit = 1000;
  static constexpr int DefaultLimit = 100;
  // A token's lifetime, set by an administrator for the installation: a working day unless set.
  static constexpr qint64 DefaultTokenLifetimeMinutes = 8 * 60;
  static constexpr qint64 MaxTokenLifetimeMinutes = 366 * 24 * 60;

  // Answers one request; the cause of a 500 goes to the log (qWarning), never to the caller. Requests are
  // answered on any thread, several at once.
  TRestResponse Handle(const QByteArray& AMethod, const QString& APath, const QUrlQuery& AQuery,
                       const QByteArray& AAuthorization);

  TDatabase& Database() const { return FDb; }
  // Whether the database has the schema (a table, view or alias).
  bool SchemaExists(const QString& ASchema) const;
  // Whether the caller of the request being answered holds the right.
  bool GetHasRight(const TGUID& AModule, int ARightID) const;

  // A new access token for the user, drawn from the system's random source; only its SHA-256 is stored,
  // and it replaces the user's earlier token. It expires after the installation's token lifetime.
  static QString NewToken(TDatabase& ADatabase, qint64 AUserID);
  // The user a token belongs to; -1 for none, and for an expired one (AExpired set).
  static qint64 UserOfToken(TDatabase& ADatabase, const QString& AToken, bool* AExpired = nullptr);
  // The installation's token lifetime in minutes (setting "REST"/"TOKENLIFETIME").
  static qint64 TokenLifetimeMinutes(TDatabase& ADatabase);
  static void SetTokenLifetimeMinutes(TDatabase& ADatabase, qint64 AMinutes);
  // When a token made at AMade expires.
  static TDateTime TokenExpiry(TDatabase& ADatabase, TDateTime AMade);

private:
  TRestResponse Answer(const QStringList& ASegments, const QUrlQuery& AQuery);
  TRestResponse RenewToken(qint64 AUserID);

  TDatabase& FDb;
};
