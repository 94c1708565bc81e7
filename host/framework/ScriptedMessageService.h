#pragma once
// Messages in tests: each expected dialog is scripted with a piece of its text and the answer. A dialog
// nobody scripted raises at once (the test fails instead of waiting for a click); Unanswered() lists
// scripted dialogs that never came.
#include "host/framework/FrameworkExport.h"
#include "host/framework/MainInterface.h"

#include <QList>
#include <QStringList>

class NWM_FRAMEWORK_EXPORT TScriptedMessageService : public IMessageService {
public:
  // The next dialog must contain ATextPart (empty: any text); it is answered with AAnswer (a TModalResult).
  void Expect(const QString& ATextPart, int AAnswer = mrOk);
  void ShowMessage(TMsgDlgType AKind, const QString& AText) override;
  int MessageDlg(const QString& AText, TMsgDlgType AKind, TMsgDlgButtons AButtons) override;

  const QStringList& Shown() const { return FShown; }  // every text shown, in order
  QStringList Unanswered() const;

private:
  int Answer(const QString& AText);

  struct TExpectation {
    QString TextPart;
    int Answer;
  };
  QList<TExpectation> FExpected;
  QStringList FShown;
};
