// nwmhost serve [--listen HOST:PORT]: the read-only REST service (docs/rest.md) on HOST:PORT (default
// 127.0.0.1:8080; port 0 takes a free one), until SIGINT or SIGTERM, running the server jobs of the queue
// as they are asked for. Prints "listening on HOST:PORT".
#include "host/apps/nwmhost/HostCommand.h"
#include "host/apps/nwmhost/HostTexts.h"

#include "host/apps/nwmhost/HostReport.h"
#include "host/apps/nwmhost/RestHttpServer.h"
#include "host/framework/RestService.h"
#include "host/framework/ServerJobRunner.h"

#include "host/rtl/Exceptions.h"

#include <QCoreApplication>
#include <QTimer>

#include <atomic>
#include <csignal>

namespace {

const char* const Usage = "nwmhost serve: usage: nwmhost serve [--listen HOST:PORT]\n";

std::atomic<bool> gStop{false};
extern "C" void RequestStop(int) { gStop = true; }

bool ReadListen(const QString& AText, QHostAddress& AAddress, quint16& APort) {
  const qsizetype colon = AText.lastIndexOf(u':');
  const QString host = colon < 0 ? AText : AText.left(colon);
  bool ok = true;
  if (colon >= 0) {
    const uint port = AText.mid(colon + 1).toUInt(&ok);
    ok = ok && port <= 65535;
    APort = quint16(port);
  }
  return ok && AAddress.setAddress(host);
}

int Run(const QStringList& AArgs, QTextStream& AOut, QTextStream& AErr) {
  QHostAddress address(QHostAddress::LocalHost);
  quint16 port = 8080;
  if (!AArgs.isEmpty() && (AArgs.size() != 2 || AArgs[0] != u"--listen" || !ReadListen(AArgs[1], address, port))) {
    AErr << Usage;
    return 2;
  }
  THostOptions options = HostCommandOptions();
  options.Startup = {hrmServer, false, false};
  THostSession session(options);
  bool started = PrintErrors(session.LoadModules(), AErr);
  session.OpenDatabase(false);
  started = PrintErrors(session.StartModules(), AErr) && started;
  if (!started)
    return 1;

  TCVBCustomRestService service(session.Database());
  TRestHttpServer server(service);
  if (!server.listen(address, port)) {
    AErr << "nwmhost serve: " << HostText("ServeCannotListen").arg(address.toString() + u':' + QString::number(port), server.errorString()) << '\n';
    return 1;
  }
  const quint16 bound = server.serverPort();
  // The service speaks plain HTTP: tokens and rows cross the network in the clear.
  if (!address.isLoopback())
    AErr << "nwmhost serve: " << HostText("ServePlainHttp").arg(address.toString()) << '\n';
  // Server jobs run as they are asked for while the service runs; those still running at the stop are
  // aborted and wait for the next runner.
  TServerJobRunner jobs(session.Database());
  jobs.Start();
  AOut << HostText("ServeListening").arg(address.toString() + u':' + QString::number(bound)) << Qt::endl;

  gStop = false;
  std::signal(SIGINT, RequestStop);
  std::signal(SIGTERM, RequestStop);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, [] {
    if (gStop) QCoreApplication::quit();
  });
  poll.start(50);
  QCoreApplication::exec();
  jobs.Stop();
  AOut << HostText("ServeStopped") << Qt::endl;
  return 0;
}

const THostCommandRegistration registration{{"serve", "the read-only REST service (serve [--listen HOST:PORT])", &Run}};

}  // namespace
