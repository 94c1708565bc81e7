#pragma once
// The HTTP side of the REST service: a small HTTP/1.1 server over QTcpServer, answering every request on
// the server's thread through TCVBCustomRestService with JSON bodies. It guards the service against load
// and abuse before a request reaches it: a request's head is bounded, a body above a small limit is
// refused (413) from its head alone and never read, a connection that sends no complete request within
// its time (idle or slow) is closed, connections are capped per service and per client address (the
// ones above a cap get 503 and are closed at once), and a connection's queued requests are answered one
// per turn, so that one client cannot hold the others up.
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>

#include <memory>

class QTcpSocket;
class QTimer;
class TCVBCustomRestService;

struct TRestHttpLimits {
  qint64 MaxHeadBytes = 16 * 1024;  // request line and headers
  qint64 MaxBodyBytes = 8 * 1024;   // a GET service takes no body worth the name
  int RequestTimeoutMs = 10000;     // for each request from the connection's start or the last answer
  int MaxConnections = 256;
  int MaxConnectionsPerAddress = 16;
};

class TRestHttpServer : public QTcpServer {
public:
  explicit TRestHttpServer(TCVBCustomRestService& AService, TRestHttpLimits ALimits = {});

  // The connections open now.
  int ConnectionCount() const { return int(FConnections.size()); }

protected:
  void incomingConnection(qintptr AHandle) override;

private:
  struct TConnection {
    QTcpSocket* Socket = nullptr;
    QTimer* Timer = nullptr;
    QHostAddress Peer;
    QByteArray Buffer;
  };
  void Read(QTcpSocket* ASocket);
  void TimeUp(QTcpSocket* ASocket);
  // Answers one complete request at the start of the buffer; false when it is not complete yet.
  bool AnswerNext(TConnection& AConnection);
  void Reply(QTcpSocket* ASocket, int AStatus, const QByteArray& ABody, bool AClose);
  void Refuse(TConnection& AConnection, int AStatus, const QString& AMessage);
  void Drop(QTcpSocket* ASocket);

  TCVBCustomRestService& FService;
  TRestHttpLimits FLimits;
  QHash<QTcpSocket*, std::shared_ptr<TConnection>> FConnections;
  QHash<QHostAddress, int> FPerAddress;
};
