/*
 * Runs progress windows addressed by integer handles. Open creates a window, stores it under the
 * next handle and paints it once. Update sets position and text, handles pending events and
 * reports whether the user cancelled. Close removes and deletes the window. QPointer entries
 * become null once a window is deleted, so later calls on a closed handle find nothing.
 */
#include "host/ui/QtProgressService.h"

#include "host/ui/UiTexts.h"

#include <QApplication>
#include <QProgressDialog>

TQtProgressService::~TQtProgressService() {
  for (const QPointer<QProgressDialog>& window : FWindows) delete window.data();
}

void TQtProgressService::Show(QProgressDialog& AWindow, qint64 APosition, qint64 AMax) {
  // The bar counts in ints: large counts are scaled to thousandths.
  if (AMax <= 0) {
    AWindow.setRange(0, 0);
  } else if (AMax > 1000000) {
    AWindow.setRange(0, 1000);
    AWindow.setValue(int(qBound(qint64(0), APosition * 1000 / AMax, qint64(1000))));
  } else {
    AWindow.setRange(0, int(AMax));
    AWindow.setValue(int(qBound(qint64(0), APosition, AMax)));
  }
}

int TQtProgressService::Open(const QString& ACaption, qint64 APosition, qint64 AMax, bool ACanCancel) {
  // A window of its own (no parent): the main window takes no input while the work runs.
  auto* window = new QProgressDialog();
  window->setObjectName(QStringLiteral("nwmProgress"));
  window->setWindowTitle(ACaption);
  window->setLabelText(ACaption);
  // Auto-close and auto-reset are off, so reaching the maximum neither hides nor resets the
  // window; only Close removes it.
  window->setAutoClose(false);
  window->setAutoReset(false);
  window->setMinimumDuration(0);
  window->setWindowModality(Qt::NonModal);
  if (ACanCancel) window->setCancelButtonText(UiText(QStringLiteral("Cancel")));
  else window->setCancelButton(nullptr);
  Show(*window, APosition, AMax);
  window->show();
  // Handles count up from 1 and are not reused.
  const int handle = FNextHandle++;
  FWindows.insert(handle, window);
  // User input is left out, so the window paints without clicks reaching the main window during
  // Open.
  QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  return handle;
}

QProgressDialog* TQtProgressService::Window(int AHandle) const { return FWindows.value(AHandle); }

bool TQtProgressService::IsShown(int AHandle) {
  const QPointer<QProgressDialog> window = FWindows.value(AHandle);
  return window && window->isVisible();
}

bool TQtProgressService::Update(int AHandle, qint64 APosition, qint64 AMax, const QString& AText) {
  const QPointer<QProgressDialog> window = FWindows.value(AHandle);
  // An unknown or closed handle answers true, so the caller keeps working.
  if (!window) return true;
  Show(*window, APosition, AMax);
  if (!AText.isEmpty()) window->setLabelText(AText);
  // The user's clicks on the progress window (its cancel button) are taken here.
  QApplication::processEvents();
  return !window->wasCanceled();
}

void TQtProgressService::Close(int AHandle) {
  const QPointer<QProgressDialog> window = FWindows.take(AHandle);
  delete window.data();
}
