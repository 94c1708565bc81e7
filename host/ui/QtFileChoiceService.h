#pragma once
// Choosing files with Qt's file dialogs (the desktop client).
#include "host/ui/UiExport.h"

#include "host/framework/FolderChoice.h"
#include "host/framework/MainInterface.h"

class NWM_UI_EXPORT TQtFileChoiceService : public IFileChoiceService, public IFolderChoiceService {
public:
  bool ChooseFile(TFileChoiceKind AKind, const QString& ATitle, const QString& AFilter, const QString& ADefaultExt,
                  QString& AFileName) override;
  bool ChooseFolder(const QString& ATitle, QString& AFolder) override;
};
