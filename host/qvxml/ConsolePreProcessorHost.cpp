/*
 * Answers the preview from a constructor flag, writes progress as "position/count" rewritten in
 * place with carriage returns to an optional device, and reports cancellation from a SIGINT flag.
 * TInterruptGuard objects nest through a counter: the outermost one installs the handler and
 * clears the flag, and the last one destroyed restores the previous handler.
 */
#include "host/qvxml/ConsolePreProcessorHost.h"

#include <QIODevice>

#include <csignal>

namespace {

// volatile sig_atomic_t is the type a signal handler may write.
volatile std::sig_atomic_t interrupted = 0;
void (*previousHandler)(int) = SIG_DFL;
int guards = 0;  // guards alive: the outermost one routes the signal and restores its handler

void OnInterrupt(int) { interrupted = 1; }

}  // namespace

TConsolePreProcessorHost::TConsolePreProcessorHost(bool AAcceptPreview, QIODevice* AProgressOut)
  : FAcceptPreview(AAcceptPreview), FProgressOut(AProgressOut)
{
}

bool TConsolePreProcessorHost::GetInterface(const TGUID& AIID, void** AObj)
{
  return GetInterfaceOf<IXMLPreProcessorHost>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
}

TConsolePreProcessorHost::TInterruptGuard::TInterruptGuard()
{
  // An inner guard keeps what the outer one heard: a Ctrl-C before the run began still cancels it.
  if (guards++ > 0)
    return;
  // Only the outermost guard clears the flag and installs the handler.
  interrupted = 0;
  previousHandler = std::signal(SIGINT, OnInterrupt);
}

TConsolePreProcessorHost::TInterruptGuard::~TInterruptGuard()
{
  // The previous handler comes back only when the last guard ends.
  if (--guards == 0)
    std::signal(SIGINT, previousHandler);
}

bool TConsolePreProcessorHost::Interrupted() { return interrupted != 0; }

bool TConsolePreProcessorHost::ShowImportPreview(IXMLPreProcessorPreviewDataSource*, QList<bool>& ASelection)
{
  // The selection is emptied; only the flag decides whether the import goes on.
  ASelection.clear();
  return FAcceptPreview;
}

void TConsolePreProcessorHost::ProgressStart(int ACount, int& AHandle)
{
  // The handle is always 1; ProgressStep and ProgressEnd ignore it.
  AHandle = 1;
  if (FProgressOut)
    FProgressOut->write(QStringLiteral("0/%1").arg(ACount).toUtf8());
}

void TConsolePreProcessorHost::ProgressStep(int, int APosition, int ACount, bool& ACancel)
{
  // A Ctrl-C since the outermost guard began turns into a cancel at this step.
  ACancel = Interrupted();
  if (FProgressOut)
    FProgressOut->write(QStringLiteral("\r%1/%2").arg(APosition).arg(ACount).toUtf8());
}

void TConsolePreProcessorHost::ProgressEnd(int)
{
  if (FProgressOut)
    FProgressOut->write("\n");
}
