#include "host/apps/nwmhost/RestHttpServer.h"

#include "host/framework/RestService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace {

QByteArray ReasonPhrase(int AStatus) {
  switch (AStatus) {
  case 200: return "OK";
  case 400: return "Bad Request";
  case 401: return "Unauthorized";
  case 404: return "Not Found";
  case 405: return "Method Not Allowed";
  case 408: return "Request Timeout";
  case 413: return "Content Too Large";
  case 431: return "Request Header Fields Too Large";
  case 503: return "Service Unavailable";
  case 505: return "HTTP Version Not Supported";
  default: return "Internal Server Error";
  }
}

QByteArray ErrorBody(const QString& AMessage) {
  return QJsonDocument(QJsonObject{{QStringLiteral("error"), AMessage}}).toJson(QJsonDocument::Compact);
}

}  // namespace

TRestHttpServer::TRestHttpServer(TCVBCustomRestService& AService, TRestHttpLimits ALimits)
    : FService(AService), FLimits(ALimits) {}

void TRestHttpServer::incomingConnection(qintptr AHandle) {
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(AHandle)) {
    delete socket;
    return;
  }
  const QHostAddress peer = socket->peerAddress();
  if (FConnections.size() >= FLimits.MaxConnections || FPerAddress.value(peer) >= FLimits.MaxConnectionsPerAddress) {
    // Above a cap: told so at once and closed, without reading what it sends.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    Reply(socket, 503, ErrorBody(QStringLiteral("too many connections")), true);
    QTimer::singleShot(1000, socket, [socket] { socket->abort(); socket->deleteLater(); });
    return;
  }
  socket->setReadBufferSize(FLimits.MaxHeadBytes + FLimits.MaxBodyBytes);
  auto connection = std::make_shared<TConnection>();
  connection->Socket = socket;
  connection->Peer = peer;
  connection->Timer = new QTimer(socket);
  connection->Timer->setSingleShot(true);
  connect(connection->Timer, &QTimer::timeout, this, [this, socket] { TimeUp(socket); });
  connection->Timer->start(FLimits.RequestTimeoutMs);
  FConnections.insert(socket, connection);
  ++FPerAddress[peer];
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Drop(socket); });
}

void TRestHttpServer::Read(QTcpSocket* socket) {
  const std::shared_ptr<TConnection> held = FConnections.value(socket);
  if (!held) return;
  TConnection& AConnection = *held;
  const qint64 most = FLimits.MaxHeadBytes + FLimits.MaxBodyBytes;
  if (AConnection.Buffer.size() <= most) AConnection.Buffer += socket->read(most + 1 - AConnection.Buffer.size());
  // One request per turn: a client with many requests queued waits between them while the others are
  // answered.
  const bool answered = AnswerNext(AConnection);
  if (!FConnections.contains(socket)) return;
  if (!answered && AConnection.Buffer.size() > most) {
    Refuse(AConnection, 431, QStringLiteral("the request is too large"));
    return;
  }
  if (answered && (!AConnection.Buffer.isEmpty() || socket->bytesAvailable() > 0))
    QTimer::singleShot(0, socket, [this, socket] { Read(socket); });
}

// A connection whose time is up is closed unless a request it sent is waiting to be answered (the server
// was busy with others).
void TRestHttpServer::TimeUp(QTcpSocket* ASocket) {
  const std::shared_ptr<TConnection> held = FConnections.value(ASocket);
  if (!held) return;
  if (ASocket->bytesAvailable() > 0 || held->Buffer.contains("\r\n\r\n")) {
    Read(ASocket);
    if (FConnections.contains(ASocket) && held->Timer->isActive()) return;
  }
  Drop(ASocket);
}

bool TRestHttpServer::AnswerNext(TConnection& AConnection) {
  QByteArray& buffer = AConnection.Buffer;
  const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
  if (headEnd < 0) {
    if (buffer.size() > FLimits.MaxHeadBytes) Refuse(AConnection, 431, QStringLiteral("the request head is too large"));
    return false;
  }
  if (headEnd > FLimits.MaxHeadBytes) {
    Refuse(AConnection, 431, QStringLiteral("the request head is too large"));
    return false;
  }
  const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1.")) {
    Refuse(AConnection, requestLine.size() == 3 && requestLine[2].startsWith("HTTP/") ? 505 : 400,
           QStringLiteral("not an HTTP/1.x request"));
    return false;
  }
  QByteArray authorization, connection;
  qint64 length = 0;
  bool lengthGiven = false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) {
      Refuse(AConnection, 400, QStringLiteral("a header line is malformed"));
      return false;
    }
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "authorization") {
      authorization = value;
    } else if (name == "connection") {
      connection = value.toLower();
    } else if (name == "transfer-encoding") {
      // A body of unknown length is not taken.
      Refuse(AConnection, 413, QStringLiteral("a request body is not accepted"));
      return false;
    } else if (name == "content-length") {
      bool ok = false;
      const qint64 given = value.toLongLong(&ok);
      if (!ok || given < 0 || (lengthGiven && given != length)) {
        Refuse(AConnection, 400, QStringLiteral("the content length is malformed"));
        return false;
      }
      length = given;
      lengthGiven = true;
    }
  }
  // Refused from the head alone: the body is never read.
  if (length > FLimits.MaxBodyBytes) {
    Refuse(AConnection, 413, QStringLiteral("the request body exceeds %1 bytes").arg(FLimits.MaxBodyBytes));
    return false;
  }
  if (buffer.size() < headEnd + 4 + length) return false;
  buffer.remove(0, headEnd + 4 + length);

  const QUrl url = QUrl::fromEncoded(requestLine[1]);
  const TRestResponse response =
      FService.Handle(requestLine[0], url.path(), QUrlQuery(url), authorization);
  const bool close = connection == "close" || (requestLine[2] == "HTTP/1.0" && connection != "keep-alive");
  QTcpSocket* socket = AConnection.Socket;
  Reply(socket, response.Status, QJsonDocument(response.Body).toJson(QJsonDocument::Compact), close);
  if (close) {
    Drop(socket);
    return false;
  }
  AConnection.Timer->start(FLimits.RequestTimeoutMs);
  return true;
}

void TRestHttpServer::Reply(QTcpSocket* ASocket, int AStatus, const QByteArray& ABody, bool AClose) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(AStatus) + ' ' + ReasonPhrase(AStatus) +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(ABody.size()) +
                    (AClose ? "\r\nConnection: close" : "\r\nConnection: keep-alive") + "\r\n\r\n";
  ASocket->write(head + ABody);
}

void TRestHttpServer::Refuse(TConnection& AConnection, int AStatus, const QString& AMessage) {
  QTcpSocket* socket = AConnection.Socket;
  Reply(socket, AStatus, ErrorBody(AMessage), true);
  Drop(socket);
}

// The connection leaves the counts at once; its socket sends what is written and then goes.
void TRestHttpServer::Drop(QTcpSocket* ASocket) {
  const auto it = FConnections.find(ASocket);
  if (it == FConnections.end()) return;
  const QHostAddress peer = (*it)->Peer;
  (*it)->Timer->stop();
  FConnections.erase(it);
  if (--FPerAddress[peer] <= 0) FPerAddress.remove(peer);
  ASocket->disconnect(this);
  connect(ASocket, &QTcpSocket::disconnected, ASocket, &QObject::deleteLater);
  ASocket->disconnectFromHost();
  if (ASocket->state() == QAbstractSocket::UnconnectedState)
    ASocket->deleteLater();
  else
    QTimer::singleShot(1000, ASocket, [ASocket] { ASocket->abort(); ASocket->deleteLater(); });
}
