#pragma once
// Test helpers about libraries: whether one is mapped into this process, and which symbols it exports.
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>

inline bool IsMapped(const QString& ALibrary) {
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  const QByteArray path = QFileInfo(ALibrary).canonicalFilePath().toLocal8Bit();
  return maps.readAll().contains(path);
}

// Defined dynamic symbols of a library file (nm -D --defined-only).
inline QStringList ExportedSymbols(const QString& ALibrary) {
  QProcess nm;
  nm.start(QStringLiteral("nm"), {QStringLiteral("-D"), QStringLiteral("--defined-only"), ALibrary});
  if (!nm.waitForFinished() || nm.exitCode() != 0) return {QStringLiteral("<nm failed: %1>").arg(QString::fromLocal8Bit(nm.readAllStandardError()))};
  QStringList symbols;
  for (const QString& line : QString::fromLocal8Bit(nm.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts))
    symbols.append(line.section(u' ', 2));
  return symbols;
}

// The build folder: NWM_BUILD_DIR, else the one the test program was built in.
inline QString BuildDir() { return qEnvironmentVariable("NWM_BUILD_DIR", QStringLiteral(NWM_TEST_BUILD_DIR)); }
inline QString BuildPath(const QString& ARelative) { return BuildDir() + u'/' + ARelative; }
