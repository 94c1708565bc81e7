#pragma once
// The desktop client's progress display: each Open shows a progress window of its own (live while the
// main window takes no input in the work state) with the caption, a bar, the latest text and, when the
// caller allows it, "Abbrechen"/"Cancel". Update shows position and text, lets the window paint and
// answers false once the user cancelled; Close hides it. A maximum of 0 shows a busy bar.
#include "host/ui/UiExport.h"

#include "host/framework/MainInterface.h"

#include <QHash>
#include <QPointer>

class QProgressDialog;

class NWM_UI_EXPORT TQtProgressService : public IProgressService {
public:
  TQtProgressService() = default;
  ~TQtProgressService() override;
  int Open(const QString& ACaption, qint64 APosition = 0, qint64 AMax = 0, bool ACanCancel = true) override;
  bool IsShown(int AHandle) override;
  bool Update(int AHandle, qint64 APosition, qint64 AMax, const QString& AText) override;
  void Close(int AHandle) override;
  // The window of an open handle (nullptr once closed), for tests.
  QProgressDialog* Window(int AHandle) const;

private:
  static void Show(QProgressDialog& AWindow, qint64 APosition, qint64 AMax);
  QHash<int, QPointer<QProgressDialog>> FWindows;
  int FNextHandle = 1;
};
