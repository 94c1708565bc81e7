#pragma once
// The script editor of the module's editors: the text, a label for the last error and "Skript prüfen".
// The check itself is the editor's (OnCheck); an error is shown in the label and as a dialog, and the
// caret goes to its line and column.
#include "plugins/src/generalcalc-ui/_CalvaneEditors.h"

#include <QWidget>

#include <functional>

class QLabel;
class QPlainTextEdit;
class QPushButton;

class TCalvaneScriptEditWidget : public QWidget {
public:
  explicit TCalvaneScriptEditWidget(QWidget* AParent = nullptr);

  // Shows a text without telling OnTextChanged; AEnabled: whether it may be edited and checked, AWritable:
  // whether it may be changed (a user without the settings' right reads and checks it).
  void SetScript(const QString& AText, bool AEnabled, bool AWritable = true);
  QString Text() const;
  void SetCheckCaption(const QString& ACaption);
  // "Skript prüfen" as the button runs it.
  void Check();

  std::function<void(const QString& AText)> OnTextChanged;
  std::function<TCalvaneScriptCheck()> OnCheck;

  QPlainTextEdit* Memo() const { return FMemo; }
  QLabel* ErrorLabel() const { return FError; }
  QPushButton* CheckButton() const { return FCheck; }

private:
  QPlainTextEdit* FMemo;
  QLabel* FError;
  QPushButton* FCheck;
  bool FShowing = false;
};
