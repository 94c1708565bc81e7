/*
 * Each dialog request is logged to the asked list first and then takes the oldest scripted answer.
 * An empty answer reports a cancel and leaves the output name untouched.
 */
#include "host/framework/ScriptedFileChoiceService.h"

#include "host/rtl/Exceptions.h"

bool TScriptedFileChoiceService::ChooseFile(TFileChoiceKind AKind, const QString& ATitle, const QString& AFilter,
                                            const QString& ADefaultExt, QString& AFileName)
{
  // Because it is recorded before the check, an unscripted dialog shows up in Asked() and in the
  // raised message, e.g. "save Export [*.csv] csv".
  FAsked << QStringLiteral("%1 %2 [%3] %4")
              .arg(AKind == fckSave ? QStringLiteral("save") : QStringLiteral("open"), ATitle, AFilter, ADefaultExt);
  if (FAnswers.isEmpty())
    throw Exception(QStringLiteral("Unexpected file choice: ") + FAsked.last());
  const QString answer = FAnswers.takeFirst();
  if (answer.isEmpty())
    return false;
  AFileName = answer;
  return true;
}

bool TScriptedFileChoiceService::ChooseFolder(const QString& ATitle, QString& AFolder)
{
  FAsked << QStringLiteral("folder %1").arg(ATitle);
  if (FAnswers.isEmpty())
    throw Exception(QStringLiteral("Unexpected folder choice: ") + FAsked.last());
  const QString answer = FAnswers.takeFirst();
  if (answer.isEmpty())
    return false;
  AFolder = answer;
  return true;
}
