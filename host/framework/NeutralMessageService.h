#pragma once
// Messages where nobody can answer (server, command line): texts go to the log, questions get the
// neutral answer (No, else Cancel, else OK).
#include "host/framework/FrameworkExport.h"
#include "host/framework/MainInterface.h"

class NWM_FRAMEWORK_EXPORT TNeutralMessageService : public IMessageService {
public:
  void ShowMessage(TMsgDlgType AKind, const QString& AText) override;
  int MessageDlg(const QString& AText, TMsgDlgType AKind, TMsgDlgButtons AButtons) override;
};
