#pragma once
// Messages and confirmations as Qt dialogs (the desktop client).
#include "host/ui/UiExport.h"

#include "host/framework/MainInterface.h"

class NWM_UI_EXPORT TQtMessageService : public IMessageService {
public:
  void ShowMessage(TMsgDlgType AKind, const QString& AText) override;
  int MessageDlg(const QString& AText, TMsgDlgType AKind, TMsgDlgButtons AButtons) override;
  // Qt's list dialog (QInputDialog::getItem), not editable.
  bool ChooseItem(const QString& ATitle, const QString& ALabel, const QStringList& AItems, int& AIndex) override;
};
