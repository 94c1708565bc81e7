/*
 * Records progress calls for tests: Open hands out handles 1, 2, 3… and marks them shown, and
 * Close forgets them.
 */
#include "host/framework/RecordingProgressService.h"

int TRecordingProgressService::Open(const QString& ACaption, qint64, qint64, bool) {
  FCalls.append(QStringLiteral("open %1").arg(ACaption));
  ++FOpen;
  FShown.append(FNextHandle);
  return FNextHandle++;
}

bool TRecordingProgressService::IsShown(int AHandle) { return FShown.contains(AHandle); }

bool TRecordingProgressService::Update(int AHandle, qint64 APosition, qint64 AMax, const QString& AText) {
  FCalls.append(QStringLiteral("update %1/%2 %3").arg(APosition).arg(AMax).arg(AText));
  ++FUpdates;
  // With CancelAtUpdate(3), only the third update over all handles answers false, and only while
  // its handle is still shown.
  return !(FShown.contains(AHandle) && FCancelAt > 0 && FUpdates == FCancelAt);
}

void TRecordingProgressService::Close(int AHandle) {
  FCalls.append(QStringLiteral("close"));
  FShown.removeAll(AHandle);
  if (FOpen > 0) --FOpen;
}
