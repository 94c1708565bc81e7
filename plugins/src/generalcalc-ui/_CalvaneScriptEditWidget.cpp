/*
 * Builds a script editor widget: a fixed-width, non-wrapping text box above an error label and a
 * check button. Edits are reported through OnTextChanged, except while SetScript loads text. The
 * button runs Check, which asks OnCheck for the result, shows an error in the label and a dialog,
 * and moves the caret to the reported position.
 */
#include "plugins/src/generalcalc-ui/_CalvaneScriptEditWidget.h"

#include "host/framework/MainInterface.h"
#include "host/ui/FormErrors.h"

#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextBlock>
#include <QVBoxLayout>

TCalvaneScriptEditWidget::TCalvaneScriptEditWidget(QWidget* AParent)
    : QWidget(AParent), FMemo(new QPlainTextEdit(this)), FError(new QLabel(this)), FCheck(new QPushButton(this)) {
  FMemo->setObjectName(QStringLiteral("memScript"));
  FMemo->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  FMemo->setLineWrapMode(QPlainTextEdit::NoWrap);
  FError->setObjectName(QStringLiteral("lblScriptError"));
  FError->setStyleSheet(QStringLiteral("color: #b00000"));
  FError->setWordWrap(true);
  FCheck->setObjectName(QStringLiteral("btnCheckScript"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(FMemo, 1);
  auto* bottom = new QHBoxLayout;
  bottom->addWidget(FError, 1);
  bottom->addWidget(FCheck);
  layout->addLayout(bottom);
  // FShowing is true only inside SetScript, so text put in by code never counts as an edit.
  connect(FMemo, &QPlainTextEdit::textChanged, this, [this] {
    if (!FShowing && OnTextChanged) OnTextChanged(FMemo->toPlainText());
  });
  connect(FCheck, &QPushButton::clicked, this, [this] { Check(); });
}

// Loading a text clears the last error. Enabled and writable are set separately: a disabled memo
// also disables the button, while a read-only one can still be checked.
void TCalvaneScriptEditWidget::SetScript(const QString& AText, bool AEnabled, bool AWritable) {
  FShowing = true;
  FMemo->setPlainText(AText);
  FShowing = false;
  FMemo->setEnabled(AEnabled);
  FMemo->setReadOnly(!AWritable);
  FCheck->setEnabled(AEnabled);
  FError->clear();
}

QString TCalvaneScriptEditWidget::Text() const { return FMemo->toPlainText(); }

void TCalvaneScriptEditWidget::SetCheckCaption(const QString& ACaption) { FCheck->setText(ACaption); }

void TCalvaneScriptEditWidget::Check() {
  // Nothing happens without OnCheck. On success the label is cleared, and the message is shown as
  // information if the host offers a message service.
  if (!OnCheck) return;
  const TCalvaneScriptCheck result = OnCheck();
  IMainInterface* main = HostMainInterface();
  IMessageService* messages = main ? main->Messages() : nullptr;
  if (result.Ok) {
    FError->clear();
    if (messages) messages->ShowMessage(mtInformation, result.Message);
    return;
  }
  FError->setText(result.Message);
  ShowFormError(result.Message);
  // Lines and columns count from 1; the caret stays inside the text.
  const QTextBlock block = FMemo->document()->findBlockByNumber(qMax(result.Line, 1) - 1);
  if (block.isValid()) {
    QTextCursor cursor(block);
    cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, qBound(0, result.Column - 1, block.length() - 1));
    FMemo->setTextCursor(cursor);
  }
  // Focus moves to the memo only when it is enabled and can take focus.
  if (FMemo->isEnabled() && FMemo->focusPolicy() != Qt::NoFocus) FMemo->setFocus();
}
