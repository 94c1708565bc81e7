/*
 * Filters a document's post-process requests down to the one kind the host performs. That kind is
 * a LastChangedDate write into a ".store" file that belongs to the producing run. Every other
 * request is logged and skipped, and processing continues. Only a failed INI write stops Run, and
 * writes made before it stay on disk.
 */
#include "host/qvxml/QVXMLPostProcessor.h"

#include "host/qvxml/MemIniFile.h"
#include "host/rtl/Exceptions.h"

#include <QDir>
#include <QFileInfo>

namespace {

const QLatin1String WriteINIFileValueCommand("WriteINIFileValue");
const QLatin1String LastChangedDateKey("LastChangedDate");
const QLatin1String StoreSuffix(".store");

}  // namespace

TQVXMLPostProcessor::TQVXMLPostProcessor(TLogProc ALog, QStringList AStoreFiles)
  : FLog(std::move(ALog)), FStoreFiles(std::move(AStoreFiles))
{
  // Store names are normalised once here so that the lookup in WriteINIFileValue compares like
  // with like. For example, "dir/../a.store" becomes "<cwd>/a.store".
  for (QString& file : FStoreFiles)
    file = QDir::cleanPath(QFileInfo(file).absoluteFilePath());
}

void TQVXMLPostProcessor::Ignore(const TQVXMLPostProcessRequest& ARequest, const QString& AReason)
{
  // Without a log callback, an ignored request leaves no trace at all.
  if (FLog)
    FLog(QStringLiteral("Post-process request '%1' (line %2) ignored: %3")
           .arg(ARequest.Command)
           .arg(ARequest.LineNumber)
           .arg(AReason));
}

bool TQVXMLPostProcessor::Run(const QList<TQVXMLPostProcessRequest>& ARequests, const QString& ARunType,
                              QString& AErrorText)
{
  for (const TQVXMLPostProcessRequest& request : ARequests) {
    // The run type is matched without case, but the command name must match exactly.
    if (request.RunType.compare(ARunType, Qt::CaseInsensitive) != 0)
      Ignore(request, QStringLiteral("run type '%1' is not '%2'").arg(request.RunType, ARunType));
    else if (request.Command != WriteINIFileValueCommand)
      Ignore(request, QStringLiteral("only '%1' is carried out").arg(WriteINIFileValueCommand));
    else if (!WriteINIFileValue(request, AErrorText))
      return false;
  }
  return true;
}

bool TQVXMLPostProcessor::WriteINIFileValue(const TQVXMLPostProcessRequest& ARequest, QString& AErrorText)
{
  if (ARequest.Lines.size() != 4) {
    Ignore(ARequest, QStringLiteral("it needs 4 lines (file, section, key, value), not %1").arg(ARequest.Lines.size()));
    return true;
  }
  // Backslashes become slashes before both the suffix check and the path normalisation, so
  // "C:\x\a.store" is treated as "C:/x/a.store".
  const QString fileName = QString(ARequest.Lines[0]).replace(QLatin1Char('\\'), QLatin1Char('/'));
  const QString& section = ARequest.Lines[1];
  const QString& key = ARequest.Lines[2];
  if (!fileName.endsWith(StoreSuffix, Qt::CaseInsensitive)) {
    Ignore(ARequest, QStringLiteral("'%1' is no %2 file").arg(fileName, StoreSuffix));
    return true;
  }
  if (key.compare(LastChangedDateKey, Qt::CaseInsensitive) != 0) {
    Ignore(ARequest, QStringLiteral("only the key '%1' is written, not '%2'").arg(LastChangedDateKey, key));
    return true;
  }
  // QStringList::contains is case-sensitive here, so a path differing only in letter case is
  // ignored, even though the suffix check is not case-sensitive.
  if (!FStoreFiles.contains(QDir::cleanPath(QFileInfo(fileName).absoluteFilePath()))) {
    Ignore(ARequest, QStringLiteral("'%1' is not the store file of the run that made the document").arg(fileName));
    return true;
  }
  try {
    TMemIniFile store(fileName);
    store.WriteString(section, key, ARequest.Lines[3]);
    store.UpdateFile();
  } catch (const Exception& E) {
    AErrorText = E.Message();
    return false;
  }
  return true;
}
