/*
 * Shows messages, button questions and list choices as Qt dialogs. The Buttons table links each
 * framework button to a Qt standard button, a modal result and the text key of its label.
 * MessageDlg builds the box from the requested buttons and maps the clicked one back through the
 * same table. Both dialog methods forward calls made off the GUI thread to the application
 * object's thread and block until the answer returns.
 */
#include "host/ui/QtMessageService.h"

#include "host/ui/UiTexts.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QThread>

namespace {
QMessageBox::Icon IconOf(TMsgDlgType AKind) {
  switch (AKind) {
    case mtWarning: return QMessageBox::Warning;
    case mtError: return QMessageBox::Critical;
    case mtConfirmation: return QMessageBox::Question;
    case mtInformation: return QMessageBox::Information;
    default: return QMessageBox::NoIcon;
  }
}

struct TButtonMap {
  TMsgDlgBtn Button;
  QMessageBox::StandardButton Qt;
  TModalResult Result;
  const char* Text;  // the client's text key: the buttons speak the user's language
};
// The table order is the order in which the buttons are added to the box.
constexpr TButtonMap Buttons[] = {
    {mbYes, QMessageBox::Yes, mrYes, "Yes"},          {mbNo, QMessageBox::No, mrNo, "No"},
    {mbOK, QMessageBox::Ok, mrOk, "OK"},              {mbCancel, QMessageBox::Cancel, mrCancel, "Cancel"},
    {mbAbort, QMessageBox::Abort, mrAbort, "Abort"},  {mbRetry, QMessageBox::Retry, mrRetry, "Retry"},
    {mbIgnore, QMessageBox::Ignore, mrIgnore, "Ignore"},
};
}  // namespace

void TQtMessageService::ShowMessage(TMsgDlgType AKind, const QString& AText) { MessageDlg(AText, AKind, mbOK); }

int TQtMessageService::MessageDlg(const QString& AText, TMsgDlgType AKind, TMsgDlgButtons AButtons) {
  // Asked off the main thread: the dialog shows on the main thread and the caller waits for the answer.
  if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
    int result = mrCancel;
    // The lambda calls the method again on the GUI thread, where the thread check fails and the
    // dialog runs; capturing by reference is possible because the caller blocks until it returns.
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { result = MessageDlg(AText, AKind, AButtons); }, Qt::BlockingQueuedConnection);
    return result;
  }
  QMessageBox box(IconOf(AKind), QApplication::applicationDisplayName(), AText, QMessageBox::NoButton,
                  QApplication::activeWindow());
  for (const TButtonMap& button : Buttons)
    if (AButtons & button.Button) box.addButton(button.Qt)->setText(UiText(QLatin1String(button.Text)));
  // An empty button set still gets OK, so the box can always be closed.
  if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok)->setText(UiText(QStringLiteral("OK")));
  const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
  // Example: with mbYes|mbNo, a click on No gives QMessageBox::No and returns mrNo; an answer not
  // in the table returns mrCancel.
  for (const TButtonMap& button : Buttons)
    if (button.Qt == clicked) return button.Result;
  return mrCancel;
}

bool TQtMessageService::ChooseItem(const QString& ATitle, const QString& ALabel, const QStringList& AItems, int& AIndex) {
  // With no items there is nothing to choose; AIndex stays unchanged.
  if (AItems.isEmpty()) return false;
  if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
    bool chosen = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { chosen = ChooseItem(ATitle, ALabel, AItems, AIndex); }, Qt::BlockingQueuedConnection);
    return chosen;
  }
  QInputDialog dialog(QApplication::activeWindow());
  dialog.setWindowTitle(ATitle);
  dialog.setLabelText(ALabel);
  dialog.setComboBoxItems(AItems);
  dialog.setComboBoxEditable(false);
  // An index out of range preselects the first item.
  dialog.setTextValue(AItems.value(AIndex >= 0 && AIndex < AItems.size() ? AIndex : 0));
  dialog.setOkButtonText(UiText(QStringLiteral("OK")));
  dialog.setCancelButtonText(UiText(QStringLiteral("Cancel")));
  if (dialog.exec() != QDialog::Accepted) return false;
  // The choice is found again by its text, so among items with equal texts the first one's index
  // is returned.
  AIndex = int(AItems.indexOf(dialog.textValue()));
  return AIndex >= 0;
}
