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
  // The next list choice must have a label containing ALabelPart; it answers the entry AIndex (-1:
  // nothing chosen). An unscripted choice raises as a dialog does.
  void ExpectChoice(const QString& ALabelPart, int AIndex);
  bool ChooseItem(const QString& ATitle, const QString& ALabel, const QStringList& AItems, int& AIndex) override;
  // Each list choice offered: its label, then its entries, the preselected one marked with "*".
  const QList<QStringList>& Choices() const { return FChoices; }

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
  QList<TExpectation> FExpectedChoices;
  QList<QStringList> FChoices;
};
