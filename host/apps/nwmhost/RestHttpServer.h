#pragma once
// The HTTP side of the REST service: a small HTTP/1.1 server over QTcpServer. The server's thread reads
// and writes the sockets; the requests themselves are answered by a pool of worker threads through
// TCVBCustomRestService, each worker over its own database connection. It guards the service against
// load and abuse before a request reaches it:
// - a request's head is bounded, and a body above a small limit is refused (413) from its head alone;
// - a connection that sends no complete request within its time (idle or slow) is closed;
// - connections are capped per client address (503 above it) and per service: a new connection above
//   the service's cap takes the place of a connection without a request in hand, one that never sent a
//   complete request before one that did, the one that has waited longest first; only when every
//   connection has a request in hand is it refused (503);
// - a connection's requests wait in a queue of their own, bounded (beyond it the server reads no more of
//   them), and are answered one at a time, in order;
// - the workers take the waiting connections in the order of the work done for each so far (the time its
//   earlier requests took), so that a client asking for many large pages does not hold up the others; and
//   connections that are ahead of the others by more than a share of work have a quarter of the workers
//   between them (at least one), so that the rest keep processors and workers;
// - a client that does not read its answers gets no further request answered while more than a bound
//   waits unread, and is closed when its time runs out.
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QTcpServer>
#include <QThreadPool>

#include <algorithm>
#include <deque>
#include <limits>
#include <memory>
#include <set>

class QTcpSocket;
class QTimer;
class TCVBCustomRestService;

struct TRestHttpLimits {
  qint64 MaxHeadBytes = 16 * 1024;  // request line and headers
  qint64 MaxBodyBytes = 8 * 1024;   // a GET service takes no body worth the name
  int RequestTimeoutMs = 10000;     // for each request from the connection's start or the last answer
  int MaxConnections = 256;
  int MaxConnectionsPerAddress = 16;
  int MaxQueuedRequests = 8;            // requests of one connection read and waiting for their answer
  qint64 MaxUnreadBytes = 1024 * 1024;  // answers not yet taken by the client, beyond which it waits
  int Workers = 0;                      // threads answering requests; 0: one per processor, 2 to 8
};

class TRestHttpServer : public QTcpServer {
public:
  explicit TRestHttpServer(TCVBCustomRestService& AService, TRestHttpLimits ALimits = {});
  // Waits for the requests the workers are answering.
  ~TRestHttpServer() override;

  // The connections open now.
  int ConnectionCount() const { return int(FConnections.size()); }
  int WorkerCount() const { return FPool.maxThreadCount(); }

protected:
  void incomingConnection(qintptr AHandle) override;

private:
  struct TRequest {
    QByteArray Method;
    QByteArray Target;
    QByteArray Authorization;
    bool Close = false;
    int Refusal = 0;  // a status answered by the server itself, the connection closed after it
    QString Message;
  };
  struct TConnection {
    QTcpSocket* Socket = nullptr;
    QTimer* Timer = nullptr;
    QHostAddress Peer;
    QByteArray Buffer;
    std::deque<TRequest> Queue;
    bool Ending = false;  // the last request is read (a close or a refusal): nothing more is read
    bool Busy = false;    // a request is with the workers
    bool Ready = false;   // waiting for a worker
    qint64 Work = 0;      // the workers' time spent on it, in microseconds, from where it joined the others
    quint64 Order = 0;    // arrival, for ties
    qint64 Since = 0;     // the connection's start or its last answer (ms of FClock)
    bool Answered = false;  // a request of it was answered
  };
  using TReadyKey = std::pair<qint64, quint64>;

  void Read(QTcpSocket* ASocket);
  void Pump(const std::shared_ptr<TConnection>& AConnection);
  // Takes one complete request off the buffer; false when none is complete yet (and the buffer is not
  // refused).
  bool Parse(TConnection& AConnection, TRequest& ARequest);
  void Schedule(const std::shared_ptr<TConnection>& AConnection);
  void Dispatch();
  void Finished(const std::weak_ptr<TConnection>& AConnection, bool AAhead, int AStatus, const QByteArray& ABody, bool AClose,
                qint64 AMicroseconds);
  void TimeUp(QTcpSocket* ASocket);
  // The connection to close for a newcomer: of those with no request in hand, one never answered (silent
  // so far) before one that was, each the one that waited longest; nullptr when every one has a request
  // in hand.
  QTcpSocket* LongestWaiting() const;
  void Reply(QTcpSocket* ASocket, int AStatus, const QByteArray& ABody, bool AClose);
  void Drop(QTcpSocket* ASocket);

  TCVBCustomRestService& FService;
  TRestHttpLimits FLimits;
  QHash<QTcpSocket*, std::shared_ptr<TConnection>> FConnections;
  QHash<QHostAddress, int> FPerAddress;
  std::set<std::pair<TReadyKey, TConnection*>> FReady;
  qint64 FWorkFloor = 0;  // the work of the connection served last: where a connection joining starts
  quint64 FArrivals = 0;
  int FActive = 0;
  int FActiveAhead = 0;  // requests at the workers of connections that were ahead
  QElapsedTimer FClock;
  QThreadPool FPool;
};
