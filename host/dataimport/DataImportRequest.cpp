/*
 * Holds one import run for the dialog. The constructor seeds the file list from the definition's
 * own inputs, and SetInputs or SetInputsText replace it with the user's. Validate checks that
 * list. Run builds a job from the definition with those files and runs the host's data import
 * against the host database, collecting each log line. It then keeps the outcome and the lines as
 * the summary.
 */
#include "host/dataimport/DataImportRequest.h"

#include "host/dataimport/DataImport.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"

#include <QFileInfo>

TDataImportRequest::TDataImportRequest(TDataImportDefinition ADefinition, QString ATitle)
    : FDefinition(std::move(ADefinition)), FTitle(std::move(ATitle)), FInputs(FDefinition.Inputs)
{
}

void TDataImportRequest::SetInputs(const QStringList& AInputs)
{
  // Blank entries are dropped and the rest trimmed, so "a.txt; ;b.txt" split at ';' leaves two
  // files. An empty result is what Validate reports as no file.
  FInputs.clear();
  for (const QString& input : AInputs)
    if (!input.trimmed().isEmpty())
      FInputs.append(input.trimmed());
}

void TDataImportRequest::SetInputsText(const QString& AText) { SetInputs(AText.split(u';')); }

QString TDataImportRequest::FileFilter() const
{
  const QString ext = FDefinition.DataFileExt.startsWith(u'.') ? FDefinition.DataFileExt : u'.' + FDefinition.DataFileExt;
  return QStringLiteral("%1 (*%2);;* (*)").arg(Title(), ext);
}

QString TDataImportRequest::Validate() const
{
  if (FInputs.isEmpty())
    return DataImportText("NoFile");
  for (const QString& input : FInputs)
    if (!QFileInfo(input).isFile())
      return DataImportText("NotAFile").arg(input);
  return {};
}

bool TDataImportRequest::Run(QString& AErrorText)
{
  AErrorText = Validate();
  if (!AErrorText.isEmpty())
    return false;
  TDataImportJob job = TDataImportJob::FromDefinition(FDefinition);
  job.Inputs = FInputs;
  IMainInterface* main = HostMainInterface();
  QStringList lines;
  const TDataImportOutcome outcome =
      TDataImport::Run(HostDatabaseRef(), main, nullptr, job, [&](const QString& ALine) { lines << ALine; });
  FSummary = TDataImportSummary(outcome, lines);
  AErrorText = outcome.Success ? QString() : outcome.ErrorText;
  if (main && ShowResult)
    main->Messages()->ShowMessage(outcome.Success ? mtInformation : mtError, Title() + u'\n' + FSummary.Text());
  return outcome.Success;
}
