#include "host/apps/nwmhost/RestHttpServer.h"

#include "host/framework/RestService.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QJsonDocument>

TRestHttpServer::TRestHttpServer(TCVBCustomRestService& AService) : FService(AService) {}

bool TRestHttpServer::handleRequest(const QHttpServerRequest& ARequest, QTcpSocket* ASocket) {
  QByteArray method;
  switch (ARequest.method()) {
  case QHttpServerRequest::Method::Get: method = "GET"; break;
  case QHttpServerRequest::Method::Head: method = "HEAD"; break;
  case QHttpServerRequest::Method::Post: method = "POST"; break;
  case QHttpServerRequest::Method::Put: method = "PUT"; break;
  case QHttpServerRequest::Method::Delete: method = "DELETE"; break;
  case QHttpServerRequest::Method::Patch: method = "PATCH"; break;
  default: method = "OTHER"; break;
  }
  const TRestResponse response = FService.Handle(method, ARequest.url().path(), ARequest.query(), ARequest.value("Authorization"));
  QHttpServerResponder responder = makeResponder(ARequest, ASocket);
  responder.write(QJsonDocument(response.Body), static_cast<QHttpServerResponder::StatusCode>(response.Status));
  return true;
}

void TRestHttpServer::missingHandler(const QHttpServerRequest& ARequest, QTcpSocket* ASocket) {
  handleRequest(ARequest, ASocket);
}
