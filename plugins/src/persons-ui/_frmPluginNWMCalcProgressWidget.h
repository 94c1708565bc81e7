#pragma once
// The calculation progress window: a stay-on-top window over TfrmPluginNWMCalcProgress. While a job runs
// it is application-modal (no other window takes input or closes) and the only place where pending
// events are processed; afterwards it is a normal window.
#include "plugins/src/persons-ui/_frmPluginNWMCalcProgress.h"

#include <QWidget>

class QLabel;
class QListView;
class QProgressBar;
class QPushButton;

class TfrmPluginNWMCalcProgressWidget : public QWidget {
public:
  explicit TfrmPluginNWMCalcProgressWidget(TfrmPluginNWMCalcProgress& AProgress, QWidget* AParent = nullptr);
  ~TfrmPluginNWMCalcProgressWidget() override;

  TfrmPluginNWMCalcProgress& Progress() { return FProgress; }
  QListView* LogList() const { return FList; }
  QPushButton* CloseButton() const { return FClose; }
  QPushButton* CancelButton() const { return FCancel; }
  QPushButton* JumpButton() const { return FJump; }
  QProgressBar* Gauge() const { return FGauge; }
  QLabel* ResultLabel() const { return FDone; }
  QLabel* TimeLabel() const { return FTime; }
  QLabel* LogLabel() const { return FLogLine; }
  // How often pending events were processed (each time after a repaint).
  int Repaints() const { return FRepaints; }
  // Puts the selected rows on the clipboard as text, CSV, HTML and RTF (Ctrl+C).
  void CopySelection();
  void Retranslate();

protected:
  void closeEvent(QCloseEvent* AEvent) override;
  bool eventFilter(QObject* AWatched, QEvent* AEvent) override;

private:
  void Sync();
  void ShowWindow();
  void ProcessEvents();
  QList<int> SelectedRows() const;

  TfrmPluginNWMCalcProgress& FProgress;
  QLabel* FPleaseWait;
  QLabel* FDone;
  QLabel* FModuleLine;
  QLabel* FState;
  QLabel* FLogLine;
  QLabel* FTime;
  QProgressBar* FGauge;
  QListView* FList;
  QPushButton* FJump;
  QPushButton* FCancel;
  QPushButton* FClose;
  int FRepaints = 0;
  bool FWaitCursor = false;
};
