#pragma once
// File choices in tests: each expected choice is scripted with the file to answer (empty: the user
// cancels). A choice nobody scripted raises at once; Asked() records each dialog as "open|save title
// [filter] default-extension".
#include "host/framework/FrameworkExport.h"
#include "host/framework/FolderChoice.h"
#include "host/framework/MainInterface.h"

#include <QStringList>

class NWM_FRAMEWORK_EXPORT TScriptedFileChoiceService : public IFileChoiceService, public IFolderChoiceService {
public:
  void Expect(const QString& AFileName) { FAnswers << AFileName; }
  bool ChooseFile(TFileChoiceKind AKind, const QString& ATitle, const QString& AFilter, const QString& ADefaultExt,
                  QString& AFileName) override;
  bool ChooseFolder(const QString& ATitle, QString& AFolder) override;
  const QStringList& Asked() const { return FAsked; }
  int Unanswered() const { return int(FAnswers.size()); }

private:
  QStringList FAnswers;
  QStringList FAsked;
};
