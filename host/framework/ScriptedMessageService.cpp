#include "host/framework/ScriptedMessageService.h"

#include "host/rtl/Exceptions.h"

void TScriptedMessageService::Expect(const QString& ATextPart, int AAnswer) { FExpected.append({ATextPart, AAnswer}); }

void TScriptedMessageService::ShowMessage(TMsgDlgType, const QString& AText) { Answer(AText); }

int TScriptedMessageService::MessageDlg(const QString& AText, TMsgDlgType, TMsgDlgButtons) { return Answer(AText); }

int TScriptedMessageService::Answer(const QString& AText) {
  FShown.append(AText);
  if (FExpected.isEmpty()) throw EAssertionFailed(QStringLiteral("Unexpected dialog: \"%1\"").arg(AText));
  const TExpectation next = FExpected.takeFirst();
  if (!AText.contains(next.TextPart))
    throw EAssertionFailed(QStringLiteral("Dialog \"%1\" came where \"%2\" was expected").arg(AText, next.TextPart));
  return next.Answer;
}

QStringList TScriptedMessageService::Unanswered() const {
  QStringList parts;
  for (const TExpectation& expected : FExpected) parts.append(expected.TextPart);
  return parts;
}
