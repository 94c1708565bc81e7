#pragma once
// The pre-processor host of the command line: the preview is answered by an option (standard input is
// never read), progress goes to standard error only when that is a terminal, and Ctrl-C cancels at the
// next progress step.
#include "host/qvxml/IXMLPreProcessor.h"

class QIODevice;

class NWM_QVXML_EXPORT TConsolePreProcessorHost : public TInterfacedObject, public IXMLPreProcessorHost {
public:
  TConsolePreProcessorHost(bool AAcceptPreview, QIODevice* AProgressOut);

  bool ShowImportPreview(IXMLPreProcessorPreviewDataSource* ADataSource, QList<bool>& ASelection) override;
  void ProgressStart(int ACount, int& AHandle) override;
  void ProgressStep(int AHandle, int APosition, int ACount, bool& ACancel) override;
  void ProgressEnd(int AHandle) override;

  // Routes SIGINT to a cancel flag while the object lives on the stack of a command.
  class NWM_QVXML_EXPORT TInterruptGuard {
  public:
    TInterruptGuard();
    ~TInterruptGuard();
  };
  static bool Interrupted();

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

private:
  bool FAcceptPreview;
  QIODevice* FProgressOut;  // null: no progress shown
};
