#include "host/dataimport/DataImportPlugin.h"

#include "host/dataimport/DataImport.h"
#include "host/dataimport/DataImportDefinition.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"

namespace {

bool RunJob(const TDataImportJob& AJob, const QString& ACaption, QString& AErrorText)
{
  IMainInterface* main = HostMainInterface();
  QStringList lines;
  const TDataImportOutcome outcome =
    TDataImport::Run(HostDatabaseRef(), main, nullptr, AJob, [&](const QString& ALine) { lines << ALine; });
  lines << TDataImport::CountLines(outcome);
  if (!outcome.Success)
    lines << outcome.ErrorText;
  AErrorText = outcome.Success ? QString() : outcome.ErrorText;
  if (main)
    main->Messages()->ShowMessage(outcome.Success ? mtInformation : mtError,
                                  (ACaption.isEmpty() ? QString() : ACaption + QLatin1Char('\n')) + lines.join(QLatin1Char('\n')));
  return outcome.Success;
}

}  // namespace

bool TDataImportPlugin::ExecuteImport(const QString& AImportID, const QString& ACaption, int /*AFlags*/, QString* AErrorText)
{
  QString error;
  bool ok = false;
  try {
    const TDataImportDefinition definition = TDataImportDefinition::Find(AImportID);
    ok = RunJob(TDataImportJob::FromDefinition(definition), ACaption.isEmpty() ? definition.Caption : ACaption, error);
  } catch (const Exception& e) {
    error = e.Message();
    if (IMainInterface* main = HostMainInterface())
      main->Messages()->ShowMessage(mtError, error);
  }
  if (AErrorText)
    *AErrorText = error;
  return ok;
}

bool TDataImportPlugin::ImportQVXMLFile(const QString& AFileName, QString& AErrorText)
{
  TDataImportJob job;
  job.Inputs << AFileName;
  try {
    return RunJob(job, QString(), AErrorText);
  } catch (const Exception& e) {
    AErrorText = e.Message();
    return false;
  }
}
