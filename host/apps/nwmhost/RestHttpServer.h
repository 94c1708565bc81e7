#pragma once
// The HTTP side of the REST service: the one class built on Qt's HTTP server module. Every request is
// answered on the server's thread by TCVBCustomRestService, with JSON bodies.
#include <QAbstractHttpServer>
#include <QHostAddress>

class TCVBCustomRestService;

class TRestHttpServer : public QAbstractHttpServer {
public:
  explicit TRestHttpServer(TCVBCustomRestService& AService);

protected:
  bool handleRequest(const QHttpServerRequest& ARequest, QTcpSocket* ASocket) override;
  void missingHandler(const QHttpServerRequest& ARequest, QTcpSocket* ASocket) override;

private:
  TCVBCustomRestService& FService;
};
