#pragma once
// The folder choice beside the file choices of IFileChoiceService: a file-choice service that offers it
// implements this too (the desktop client's Qt dialog, the scripted answers of tests). Unattended there is
// none, which counts as a cancel.
#include "host/framework/MainInterface.h"

#include <QString>

class IFolderChoiceService {
public:
  virtual ~IFolderChoiceService() = default;
  // AFolder: the folder to start in, then the folder chosen. False: cancelled.
  virtual bool ChooseFolder(const QString& ATitle, QString& AFolder) = 0;
};

// A folder through the host's file-choice service; false when it offers no folder choice or the user cancels.
inline bool ChooseFolder(IFileChoiceService* AFiles, const QString& ATitle, QString& AFolder) {
  auto* folders = dynamic_cast<IFolderChoiceService*>(AFiles);
  return folders && folders->ChooseFolder(ATitle, AFolder);
}
