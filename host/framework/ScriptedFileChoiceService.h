#pragma once
// File choices in tests: each expected choice is scripted with the file to answer (empty: the user
// cancels). A choice nobody scripted raises at once; Asked() records each dialog as "open|save title
// [filter] default-extension". Files opened are recorded in Opened() (and count as opened).
#include "host/framework/FrameworkExport.h"
#include "host/framework/FileOpen.h"
#include "host/framework/FolderChoice.h"
#include "host/framework/MainInterface.h"

#include <QStringList>

class NWM_FRAMEWORK_EXPORT TScriptedFileChoiceService : public IFileChoiceService, public IFolderChoiceService, public IFileOpenService {
public:
  void Expect(const QString& AFileName) { FAnswers << AFileName; }
  bool ChooseFile(TFileChoiceKind AKind, const QString& ATitle, const QString& AFilter, const QString& ADefaultExt,
                  QString& AFileName) override;
  bool ChooseFolder(const QString& ATitle, QString& AFolder) override;
  bool OpenFile(const QString& AFileName) override {
    FOpened << AFileName;
    return true;
  }
  const QStringList& Asked() const { return FAsked; }
  const QStringList& Opened() const { return FOpened; }
  int Unanswered() const { return int(FAnswers.size()); }

private:
  QStringList FAnswers;
  QStringList FAsked;
  QStringList FOpened;
};
