#pragma once
// Progress in tests and on the command line: records every call; the user "cancels" at a chosen update.
#include "host/framework/FrameworkExport.h"
#include "host/framework/MainInterface.h"

#include <QStringList>

class NWM_FRAMEWORK_EXPORT TRecordingProgressService : public IProgressService {
public:
  int Open(const QString& ACaption, qint64 APosition, qint64 AMax, bool ACanCancel) override;
  bool IsShown(int AHandle) override;
  bool Update(int AHandle, qint64 APosition, qint64 AMax, const QString& AText) override;
  void Close(int AHandle) override;

  // Update number ACount (1-based, over all handles) answers "cancelled"; 0 never cancels.
  void CancelAtUpdate(int ACount) { FCancelAt = ACount; }
  const QStringList& Calls() const { return FCalls; }  // "open CAPTION", "update POS/MAX TEXT", "close"
  int OpenCount() const { return FOpen; }

private:
  QStringList FCalls;
  int FNextHandle = 1;
  int FOpen = 0;
  int FUpdates = 0;
  int FCancelAt = 0;
  QList<int> FShown;
};
