#pragma once
// One run of an import definition as the import dialog offers it: the definition, the files it reads
// (its own inputs unless the user names others) and the run through the host's data import.
#include "host/dataimport/DataImportDefinition.h"
#include "host/dataimport/DataImportExport.h"
#include "host/dataimport/DataImportSummary.h"

#include <QString>

#include <functional>
#include <QStringList>

class NWM_DATAIMPORT_EXPORT TDataImportRequest {
public:
  explicit TDataImportRequest(TDataImportDefinition ADefinition, QString ATitle = {});

  const TDataImportDefinition& Definition() const { return FDefinition; }
  // The title given, else the definition's caption.
  QString Title() const { return FTitle.isEmpty() ? FDefinition.Caption : FTitle; }
  const QStringList& Inputs() const { return FInputs; }
  void SetInputs(const QStringList& AInputs);
  // The inputs as one text ("; " between them), and back.
  QString InputsText() const { return FInputs.join(QStringLiteral("; ")); }
  void SetInputsText(const QString& AText);
  // The file dialog's filter: the definition's data files, then every file.
  QString FileFilter() const;
  // Why the request cannot run (no file; a file that does not exist); empty when it can.
  QString Validate() const;
  // Runs it; false with AErrorText when it cannot run or anything failed. What it did is Summary(), also
  // shown through the host's message service unless the caller shows it (ShowResult false).
  bool Run(QString& AErrorText);
  bool ShowResult = true;
  // Opens a row the import kept unassigned where it is assigned (a module's form); none: not offered.
  std::function<void(qint64 AID)> OnShowUnmatched;
  const TDataImportSummary& Summary() const { return FSummary; }

private:
  TDataImportDefinition FDefinition;
  QString FTitle;
  QStringList FInputs;
  TDataImportSummary FSummary;
};
