/*
 * Lets the user pick a file or folder with Qt file dialogs and opens files with the desktop's
 * associated program. The service methods create a dialog on the stack, prepare it with
 * PrepareFileDialog and return false when the dialog is cancelled.
 */
#include "host/ui/QtFileChoiceService.h"
#include "host/ui/FileDialogs.h"

#include <QDesktopServices>
#include <QFileDialog>
#include <QUrl>

bool TQtFileChoiceService::ChooseFile(TFileChoiceKind AKind, const QString& ATitle, const QString& AFilter,
                                      const QString& ADefaultExt, QString& AFileName)
{
  // "description|mask|description|mask" becomes Qt's "description (mask);;..." list.
  const QStringList pieces = AFilter.split(QLatin1Char('|'));
  QStringList filters;
  // Pieces are read in pairs; a trailing description without a mask is dropped. For
  // "Text|*.txt;*.csv|All|*.*" the result is "Text (*.txt *.csv)" and "All (*.*)".
  for (int i = 0; i + 1 < pieces.size(); i += 2)
    filters << QStringLiteral("%1 (%2)").arg(pieces[i], QString(pieces[i + 1]).replace(QLatin1Char(';'), QLatin1Char(' ')));
  QFileDialog dialog(nullptr, ATitle);
  PrepareFileDialog(dialog);
  dialog.setAcceptMode(AKind == fckSave ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  dialog.setFileMode(AKind == fckSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilters(filters);
  // The default extension is accepted as "*.pdf", ".pdf" or "pdf", and each of them becomes "pdf".
  QString suffix = ADefaultExt;
  suffix.remove(QLatin1Char('*'));
  if (suffix.startsWith(QLatin1Char('.')))
    suffix.remove(0, 1);
  dialog.setDefaultSuffix(suffix);
  if (!AFileName.isEmpty())
    dialog.selectFile(AFileName);
  // AFileName is changed only on acceptance, so the caller's value survives a cancel.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  AFileName = dialog.selectedFiles().first();
  return true;
}

bool TQtFileChoiceService::ChooseFolder(const QString& ATitle, QString& AFolder)
{
  QFileDialog dialog(nullptr, ATitle);
  PrepareFileDialog(dialog);
  dialog.setFileMode(QFileDialog::Directory);
  dialog.setOption(QFileDialog::ShowDirsOnly);
  if (!AFolder.isEmpty())
    dialog.setDirectory(AFolder);
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
    return false;
  AFolder = dialog.selectedFiles().first();
  return true;
}

bool TQtFileChoiceService::OpenFile(const QString& AFileName)
{
  return QDesktopServices::openUrl(QUrl::fromLocalFile(AFileName));
}
