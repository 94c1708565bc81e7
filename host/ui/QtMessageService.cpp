#include "host/ui/QtMessageService.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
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
};
constexpr TButtonMap Buttons[] = {
    {mbYes, QMessageBox::Yes, mrYes},          {mbNo, QMessageBox::No, mrNo},
    {mbOK, QMessageBox::Ok, mrOk},             {mbCancel, QMessageBox::Cancel, mrCancel},
    {mbAbort, QMessageBox::Abort, mrAbort},    {mbRetry, QMessageBox::Retry, mrRetry},
    {mbIgnore, QMessageBox::Ignore, mrIgnore},
};
}  // namespace

void TQtMessageService::ShowMessage(TMsgDlgType AKind, const QString& AText) { MessageDlg(AText, AKind, mbOK); }

int TQtMessageService::MessageDlg(const QString& AText, TMsgDlgType AKind, TMsgDlgButtons AButtons) {
  // Asked off the main thread: the dialog shows on the main thread and the caller waits for the answer.
  if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
    int result = mrCancel;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { result = MessageDlg(AText, AKind, AButtons); }, Qt::BlockingQueuedConnection);
    return result;
  }
  QMessageBox box(IconOf(AKind), QApplication::applicationDisplayName(), AText, QMessageBox::NoButton,
                  QApplication::activeWindow());
  for (const TButtonMap& button : Buttons)
    if (AButtons & button.Button) box.addButton(button.Qt);
  if (box.buttons().isEmpty()) box.addButton(QMessageBox::Ok);
  const auto clicked = static_cast<QMessageBox::StandardButton>(box.exec());
  for (const TButtonMap& button : Buttons)
    if (button.Qt == clicked) return button.Result;
  return mrCancel;
}

bool TQtMessageService::ChooseItem(const QString& ATitle, const QString& ALabel, const QStringList& AItems, int& AIndex) {
  if (AItems.isEmpty()) return false;
  if (QCoreApplication::instance() && QThread::currentThread() != QCoreApplication::instance()->thread()) {
    bool chosen = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(), [&] { chosen = ChooseItem(ATitle, ALabel, AItems, AIndex); }, Qt::BlockingQueuedConnection);
    return chosen;
  }
  bool ok = false;
  const QString item = QInputDialog::getItem(QApplication::activeWindow(), ATitle, ALabel, AItems,
                                             AIndex >= 0 && AIndex < AItems.size() ? AIndex : 0, false, &ok);
  if (!ok) return false;
  AIndex = int(AItems.indexOf(item));
  return AIndex >= 0;
}
