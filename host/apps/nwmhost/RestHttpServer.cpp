#include "host/apps/nwmhost/RestHttpServer.h"

#include "host/framework/RestService.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QThread>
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
    : FService(AService), FLimits(ALimits) {
  FPool.setMaxThreadCount(FLimits.Workers > 0 ? FLimits.Workers : qBound(2, QThread::idealThreadCount(), 8));
  FPool.setExpiryTimeout(-1);  // a worker keeps its database connection
  FClock.start();
}

TRestHttpServer::~TRestHttpServer() { FPool.waitForDone(); }

void TRestHttpServer::incomingConnection(qintptr AHandle) {
  auto* socket = new QTcpSocket(this);
  if (!socket->setSocketDescriptor(AHandle)) {
    delete socket;
    return;
  }
  const QHostAddress peer = socket->peerAddress();
  const bool addressFull = FPerAddress.value(peer) >= FLimits.MaxConnectionsPerAddress;
  QTcpSocket* waiting = !addressFull && FConnections.size() >= FLimits.MaxConnections ? LongestWaiting() : nullptr;
  if (addressFull || (FConnections.size() >= FLimits.MaxConnections && !waiting)) {
    // Above a cap: told so at once and closed, without reading what it sends.
    connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    Reply(socket, 503, ErrorBody(QStringLiteral("too many connections")), true);
    QTimer::singleShot(1000, socket, [socket] { socket->abort(); socket->deleteLater(); });
    return;
  }
  // Silent or idle connections cannot keep a new one out: the one that waited longest makes room.
  if (waiting) Drop(waiting);
  socket->setReadBufferSize(FLimits.MaxHeadBytes + FLimits.MaxBodyBytes);
  auto connection = std::make_shared<TConnection>();
  connection->Socket = socket;
  connection->Peer = peer;
  connection->Order = ++FArrivals;
  connection->Since = FClock.elapsed();
  connection->Timer = new QTimer(socket);
  connection->Timer->setSingleShot(true);
  connect(connection->Timer, &QTimer::timeout, this, [this, socket] { TimeUp(socket); });
  connection->Timer->start(FLimits.RequestTimeoutMs);
  FConnections.insert(socket, connection);
  ++FPerAddress[peer];
  connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Read(socket); });
  connect(socket, &QTcpSocket::disconnected, this, [this, socket] { Drop(socket); });
  // A client that took some of its unread answers may have its next request answered.
  connect(socket, &QTcpSocket::bytesWritten, this, [this, socket] {
    const std::shared_ptr<TConnection> held = FConnections.value(socket);
    if (held && !held->Busy && !held->Ready && !held->Queue.empty()) {
      Schedule(held);
      Dispatch();
    }
  });
}

void TRestHttpServer::Read(QTcpSocket* ASocket) {
  if (const std::shared_ptr<TConnection> held = FConnections.value(ASocket)) Pump(held);
}

// Reads requests into the connection's queue up to its bound; what the client sends beyond it waits in
// the socket (and then in the network), unread.
void TRestHttpServer::Pump(const std::shared_ptr<TConnection>& AConnection) {
  TConnection& connection = *AConnection;
  const qint64 most = FLimits.MaxHeadBytes + FLimits.MaxBodyBytes;
  while (!connection.Ending && qsizetype(connection.Queue.size()) < FLimits.MaxQueuedRequests) {
    if (connection.Buffer.size() <= most) connection.Buffer += connection.Socket->read(most + 1 - connection.Buffer.size());
    TRequest request;
    if (!Parse(connection, request)) break;
    connection.Ending = request.Close || request.Refusal != 0;
    connection.Queue.push_back(std::move(request));
  }
  Schedule(AConnection);
  Dispatch();
}

bool TRestHttpServer::Parse(TConnection& AConnection, TRequest& ARequest) {
  const auto refuse = [&ARequest](int AStatus, const QString& AMessage) {
    ARequest.Refusal = AStatus;
    ARequest.Message = AMessage;
    return true;
  };
  QByteArray& buffer = AConnection.Buffer;
  const qsizetype headEnd = buffer.indexOf("\r\n\r\n");
  if (headEnd < 0) {
    if (buffer.size() > FLimits.MaxHeadBytes) return refuse(431, QStringLiteral("the request head is too large"));
    return false;
  }
  if (headEnd > FLimits.MaxHeadBytes) return refuse(431, QStringLiteral("the request head is too large"));
  const QList<QByteArray> lines = buffer.left(headEnd).split('\n');
  const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
  if (requestLine.size() != 3 || !requestLine[2].startsWith("HTTP/1."))
    return refuse(requestLine.size() == 3 && requestLine[2].startsWith("HTTP/") ? 505 : 400, QStringLiteral("not an HTTP/1.x request"));
  QByteArray connection;
  qint64 length = 0;
  bool lengthGiven = false;
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QByteArray line = lines[i].trimmed();
    const qsizetype colon = line.indexOf(':');
    if (colon <= 0) return refuse(400, QStringLiteral("a header line is malformed"));
    const QByteArray name = line.left(colon).trimmed().toLower();
    const QByteArray value = line.mid(colon + 1).trimmed();
    if (name == "authorization") {
      ARequest.Authorization = value;
    } else if (name == "connection") {
      connection = value.toLower();
    } else if (name == "transfer-encoding") {
      // A body of unknown length is not taken.
      return refuse(413, QStringLiteral("a request body is not accepted"));
    } else if (name == "content-length") {
      bool ok = false;
      const qint64 given = value.toLongLong(&ok);
      if (!ok || given < 0 || (lengthGiven && given != length)) return refuse(400, QStringLiteral("the content length is malformed"));
      length = given;
      lengthGiven = true;
    }
  }
  // Refused from the head alone: the body is never read.
  if (length > FLimits.MaxBodyBytes) return refuse(413, QStringLiteral("the request body exceeds %1 bytes").arg(FLimits.MaxBodyBytes));
  if (buffer.size() < headEnd + 4 + length) return false;
  buffer.remove(0, headEnd + 4 + length);
  ARequest.Method = requestLine[0];
  ARequest.Target = requestLine[1];
  ARequest.Close = connection == "close" || (requestLine[2] == "HTTP/1.0" && connection != "keep-alive");
  return true;
}

// A connection whose next request may be answered joins the others waiting for a worker: a refusal is
// answered at once (the requests before it are), a client with too much unread waits until it reads.
void TRestHttpServer::Schedule(const std::shared_ptr<TConnection>& AConnection) {
  TConnection& connection = *AConnection;
  if (connection.Busy || connection.Ready || connection.Queue.empty()) return;
  if (connection.Queue.front().Refusal != 0) {
    const TRequest refused = connection.Queue.front();
    Reply(connection.Socket, refused.Refusal, ErrorBody(refused.Message), true);
    Drop(connection.Socket);
    return;
  }
  if (connection.Socket->bytesToWrite() > FLimits.MaxUnreadBytes) return;
  // A connection that was idle starts level with the others: the work it did not ask for is not saved up.
  connection.Work = std::max(connection.Work, FWorkFloor);
  connection.Ready = true;
  FReady.insert({{connection.Work, connection.Order}, &connection});
}

// Free workers take the waiting connections that have had the least work done for them. A connection
// ahead of the work where the others stand by more than a share waits while a quarter of the workers serve
// such connections: the ready ones come in the order of their work, so all after it are ahead too.
void TRestHttpServer::Dispatch() {
  constexpr qint64 ShareMicroseconds = 10000;
  const int aheadWorkers = std::max(1, FPool.maxThreadCount() / 4);
  while (FActive < FPool.maxThreadCount() && !FReady.empty()) {
    TConnection* connection = FReady.begin()->second;
    const bool ahead = connection->Work > FWorkFloor + ShareMicroseconds;
    if (ahead && FActiveAhead >= aheadWorkers) break;
    FReady.erase(FReady.begin());
    connection->Ready = false;
    connection->Busy = true;
    FActiveAhead += ahead ? 1 : 0;
    FWorkFloor = std::max(FWorkFloor, connection->Work);
    const TRequest request = std::move(connection->Queue.front());
    connection->Queue.pop_front();
    ++FActive;
    const std::weak_ptr<TConnection> held = FConnections.value(connection->Socket);
    FPool.start([this, held, ahead, request] {
      QElapsedTimer timer;
      timer.start();
      const QUrl url = QUrl::fromEncoded(request.Target);
      const TRestResponse response = FService.Handle(request.Method, url.path(), QUrlQuery(url), request.Authorization);
      const QByteArray body = QJsonDocument(response.Body).toJson(QJsonDocument::Compact);
      const qint64 microseconds = timer.nsecsElapsed() / 1000;
      QMetaObject::invokeMethod(
          this,
          [this, held, ahead, status = response.Status, body, close = request.Close, microseconds] {
            Finished(held, ahead, status, body, close, microseconds);
          },
          Qt::QueuedConnection);
    });
  }
}

void TRestHttpServer::Finished(const std::weak_ptr<TConnection>& AConnection, bool AAhead, int AStatus, const QByteArray& ABody,
                               bool AClose, qint64 AMicroseconds) {
  --FActive;
  FActiveAhead -= AAhead ? 1 : 0;
  const std::shared_ptr<TConnection> held = AConnection.lock();
  if (held && FConnections.contains(held->Socket)) {
    held->Busy = false;
    held->Answered = true;
    held->Work += std::max<qint64>(AMicroseconds, 1);
    Reply(held->Socket, AStatus, ABody, AClose);
    if (AClose) {
      Drop(held->Socket);
    } else {
      held->Since = FClock.elapsed();
      held->Timer->start(FLimits.RequestTimeoutMs);
      Pump(held);
    }
  }
  Dispatch();
}

// A connection whose time is up is closed unless its request is with the workers or waiting for one (the
// server was busy with others): it is answered, and its time starts again.
void TRestHttpServer::TimeUp(QTcpSocket* ASocket) {
  const std::shared_ptr<TConnection> held = FConnections.value(ASocket);
  if (!held || held->Busy || held->Ready) return;
  Drop(ASocket);
}

QTcpSocket* TRestHttpServer::LongestWaiting() const {
  QTcpSocket* found = nullptr;
  std::pair<bool, qint64> best{true, std::numeric_limits<qint64>::max()};
  for (const std::shared_ptr<TConnection>& connection : FConnections) {
    if (connection->Busy || connection->Ready || !connection->Queue.empty()) continue;
    const std::pair<bool, qint64> key{connection->Answered, connection->Since};
    if (key < best) {
      best = key;
      found = connection->Socket;
    }
  }
  return found;
}

void TRestHttpServer::Reply(QTcpSocket* ASocket, int AStatus, const QByteArray& ABody, bool AClose) {
  QByteArray head = "HTTP/1.1 " + QByteArray::number(AStatus) + ' ' + ReasonPhrase(AStatus) +
                    "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(ABody.size()) +
                    (AClose ? "\r\nConnection: close" : "\r\nConnection: keep-alive") + "\r\n\r\n";
  ASocket->write(head + ABody);
}

// The connection leaves the counts at once; its socket sends what is written and then goes. A request of
// it still with a worker is answered into the void.
void TRestHttpServer::Drop(QTcpSocket* ASocket) {
  const auto it = FConnections.find(ASocket);
  if (it == FConnections.end()) return;
  TConnection& connection = **it;
  if (connection.Ready) FReady.erase({{connection.Work, connection.Order}, &connection});
  const QHostAddress peer = connection.Peer;
  connection.Timer->stop();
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
