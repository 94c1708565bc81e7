#pragma once
// A PostgreSQL server of a test's own, for tests that stop and start it: the server the other tests share
// must never restart under them. A data folder and a socket folder of its own (no TCP port), run as the
// user "postgres" when the test runs as root (the server refuses root), else as the test's user.
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

// A PostgreSQL server of the test's own: a data folder and a socket folder of its own (no TCP), run as the
// user "postgres" when the test runs as root (the server refuses root), else as the test's user.
class TOwnPostgres {
public:
  ~TOwnPostgres() {
    if (FStarted) Run(Binary(QStringLiteral("pg_ctl")), {QStringLiteral("-D"), FData.path(), QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("stop")});
  }
  // Empty when the server runs with a database "nwm_client"; else why it cannot.
  QString Start() {
    const QStringList versions = QDir(QStringLiteral("/usr/lib/postgresql")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    for (const QString& version : versions)
      if (QFile::exists(QStringLiteral("/usr/lib/postgresql/%1/bin/initdb").arg(version))) FBin = QStringLiteral("/usr/lib/postgresql/%1/bin").arg(version);
    if (FBin.isEmpty()) return QStringLiteral("no PostgreSQL server programs under /usr/lib/postgresql");
    if (!FData.isValid() || !FSocket.isValid()) return QStringLiteral("no temporary folders");
    FAsPostgres = geteuid() == 0;
    if (FAsPostgres) {
      if (!getpwnam("postgres")) return QStringLiteral("running as root without a user \"postgres\"");
      for (const QString& folder : {FData.path(), FSocket.path()})
        if (QProcess::execute(QStringLiteral("chown"), {QStringLiteral("postgres:postgres"), folder}) != 0) return QStringLiteral("cannot hand ") + folder + QStringLiteral(" to postgres");
    }
    QString output;
    if (!Run(Binary(QStringLiteral("initdb")), {QStringLiteral("-D"), FData.path(), QStringLiteral("-U"), QStringLiteral("postgres"), QStringLiteral("--auth=trust"),
                                               QStringLiteral("--encoding=UTF8"), QStringLiteral("--locale=C")},
             &output))
      return QStringLiteral("initdb failed: ") + output;
    if (!StartServer(output)) return QStringLiteral("the server did not start: ") + output;
    FStarted = true;
    if (!Run(Binary(QStringLiteral("psql")), {QStringLiteral("-h"), FSocket.path(), QStringLiteral("-p"), QString::number(Port), QStringLiteral("-U"),
                                             QStringLiteral("postgres"), QStringLiteral("-d"), QStringLiteral("postgres"), QStringLiteral("-qc"),
                                             QStringLiteral("CREATE DATABASE nwm_client TEMPLATE template0 ENCODING 'UTF8' LC_COLLATE 'C' LC_CTYPE 'C'")},
             &output))
      return QStringLiteral("cannot create the database: ") + output;
    return {};
  }
  QString Url() const { return QStringLiteral("postgresql://postgres@localhost:%1/nwm_client?host=%2").arg(Port).arg(FSocket.path()); }
  // Stops the server as an administrator does (its connections are ended); StartAgain brings it back.
  void Stop() {
    QString output;
    ASSERT_TRUE(Run(Binary(QStringLiteral("pg_ctl")), {QStringLiteral("-D"), FData.path(), QStringLiteral("-m"), QStringLiteral("fast"), QStringLiteral("-w"), QStringLiteral("stop")}, &output))
        << output.toStdString();
  }
  void StartAgain() {
    QString output;
    ASSERT_TRUE(StartServer(output)) << output.toStdString();
  }
  void Restart() {
    Stop();
    StartAgain();
  }

private:
  static constexpr int Port = 5432;  // only a socket in a folder of its own: no other server shares it
  QString Binary(const QString& AName) const { return FBin + u'/' + AName; }
  bool StartServer(QString& AOutput) {
    return Run(Binary(QStringLiteral("pg_ctl")),
               {QStringLiteral("-D"), FData.path(), QStringLiteral("-w"), QStringLiteral("-l"), FData.path() + QStringLiteral("/server.log"), QStringLiteral("-o"),
                QStringLiteral("-c listen_addresses='' -c unix_socket_directories='%1' -p %2 -c fsync=off -c synchronous_commit=off").arg(FSocket.path()).arg(Port),
                QStringLiteral("start")},
               &AOutput);
  }
  bool Run(const QString& AProgram, const QStringList& AArguments, QString* AOutput = nullptr) const {
    QProcess process;
    process.setWorkingDirectory(QStringLiteral("/"));
    process.setProcessChannelMode(QProcess::MergedChannels);
    if (FAsPostgres)
      process.start(QStringLiteral("runuser"), QStringList{QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--"), AProgram} + AArguments);
    else
      process.start(AProgram, AArguments);
    const bool done = process.waitForFinished(60000);
    if (AOutput) *AOutput = QString::fromLocal8Bit(process.readAll()).trimmed();
    return done && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
  }

  QString FBin;
  QTemporaryDir FData;
  QTemporaryDir FSocket;
  bool FAsPostgres = false;
  bool FStarted = false;
};

