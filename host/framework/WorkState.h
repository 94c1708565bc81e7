#pragma once
// The client's work state: while work runs (BeginWork ... EndWork, nesting) the main window takes no
// input; progress windows stay live. The desktop client follows WorkingChanged.
#include "host/framework/FrameworkExport.h"

#include <QObject>

class NWM_FRAMEWORK_EXPORT TWorkState : public QObject {
  Q_OBJECT
public:
  static TWorkState& Instance();

  void BeginWork();
  // Raises when no work was begun.
  void EndWork();
  bool Working() const { return FDepth > 0; }
  int Depth() const { return FDepth; }

Q_SIGNALS:
  // The first BeginWork (true) and the last EndWork (false).
  void WorkingChanged(bool AWorking);

private:
  int FDepth = 0;
};

// Work for the lifetime of the object.
class NWM_FRAMEWORK_EXPORT TWorkScope {
public:
  TWorkScope() { TWorkState::Instance().BeginWork(); }
  ~TWorkScope() { TWorkState::Instance().EndWork(); }
  TWorkScope(const TWorkScope&) = delete;
  TWorkScope& operator=(const TWorkScope&) = delete;
};
