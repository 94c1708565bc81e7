/*
 * Dialogs and list choices each take from their own first-in, first-out list of expectations.
 * Every shown text or offered list is logged before it is matched, so a failing test still shows
 * what came. Matching is by substring, so an empty expected part matches any text.
 */
#include "host/framework/ScriptedMessageService.h"

#include "host/rtl/Exceptions.h"

void TScriptedMessageService::Expect(const QString& ATextPart, int AAnswer) { FExpected.append({ATextPart, AAnswer}); }

// Only the text match counts here; the scripted answer is dropped.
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

void TScriptedMessageService::ExpectChoice(const QString& ALabelPart, int AIndex) {
  FExpectedChoices.append({ALabelPart, AIndex});
}

bool TScriptedMessageService::ChooseItem(const QString&, const QString& ALabel, const QStringList& AItems, int& AIndex) {
  QStringList offered{ALabel};
  // The entry preselected by AIndex on entry gets a "*" prefix: items a, b with AIndex 1 are
  // logged as [label, a, *b].
  for (int i = 0; i < AItems.size(); ++i) offered.append(i == AIndex ? u'*' + AItems[i] : AItems[i]);
  FChoices.append(offered);
  if (FExpectedChoices.isEmpty()) throw EAssertionFailed(QStringLiteral("Unexpected choice: \"%1\"").arg(ALabel));
  const TExpectation next = FExpectedChoices.takeFirst();
  if (!ALabel.contains(next.TextPart))
    throw EAssertionFailed(QStringLiteral("Choice \"%1\" came where \"%2\" was expected").arg(ALabel, next.TextPart));
  // An out-of-range answer, such as -1, means nothing was chosen and leaves AIndex as it was.
  if (next.Answer < 0 || next.Answer >= AItems.size()) return false;
  AIndex = next.Answer;
  return true;
}

// Pending dialog parts are listed before pending choice parts.
QStringList TScriptedMessageService::Unanswered() const {
  QStringList parts;
  for (const TExpectation& expected : FExpected) parts.append(expected.TextPart);
  for (const TExpectation& expected : FExpectedChoices) parts.append(expected.TextPart);
  return parts;
}
