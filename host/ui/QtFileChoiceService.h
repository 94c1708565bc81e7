#pragma once
// Choosing files with Qt's file dialogs, opening them with the desktop's programs (the desktop client).
#include "host/ui/UiExport.h"

#include "host/framework/FileOpen.h"
#include "host/framework/FolderChoice.h"
#include "host/framework/MainInterface.h"

class NWM_UI_EXPORT TQtFileChoiceService : public IFileChoiceService, public IFolderChoiceService, public IFileOpenService {
public:
  bool ChooseFile(TFileChoiceKind AKind, const QString& ATitle, const QString& AFilter, const QString& ADefaultExt,
                  QString& AFileName) override;
  bool ChooseFolder(const QString& ATitle, QString& AFolder) override;
  bool OpenFile(const QString& AFileName) override;
};
