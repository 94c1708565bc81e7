/*
 * Logs every message through Qt's message streams and answers each question at once, without
 * waiting for anyone.
 */
#include "host/framework/NeutralMessageService.h"

#include <QtDebug>

void TNeutralMessageService::ShowMessage(TMsgDlgType AKind, const QString& AText) {
  if (AKind == mtError || AKind == mtWarning)
    qWarning().noquote() << AText;
  else
    qInfo().noquote() << AText;
}

int TNeutralMessageService::MessageDlg(const QString& AText, TMsgDlgType AKind, TMsgDlgButtons AButtons) {
  ShowMessage(AKind, AText);
  // No wins over Cancel, and a question offering only Yes still answers mrOk.
  if (AButtons & mbNo) return mrNo;
  if (AButtons & mbCancel) return mrCancel;
  return mrOk;
}
