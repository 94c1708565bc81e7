#pragma once
// What an import did, as the clerk who started it reads it, in the active language: first the lines that
// matter (the rows imported per part, the rows that failed, the rows kept without assignment with their
// numbers), then the import's own warnings as details apart.
#include "host/dataimport/DataImport.h"
#include "host/dataimport/DataImportExport.h"

#include <QString>
#include <QStringList>

// A text of the data import's own in the active language ("NoFile", "NotAFile", ...).
NWM_DATAIMPORT_EXPORT QString DataImportText(const char* AKey);

class NWM_DATAIMPORT_EXPORT TDataImportSummary {
public:
  TDataImportSummary() = default;
  // ALog: the import's warnings and failures as they came.
  TDataImportSummary(const TDataImportOutcome& AOutcome, QStringList ALog);

  bool Success() const { return FOutcome.Success; }
  // The lines that matter, in order: the result, then a line per part.
  QStringList Headline() const;
  // The rows kept without assignment, and each as a line ("No. 4: ...").
  const QList<TQVXMLImportUnmatched>& Unmatched() const { return FOutcome.Unmatched; }
  QString UnmatchedTitle() const;
  QString UnmatchedLine(int AIndex) const;
  // The import's warnings and failures, then its counts as the command line prints them.
  QStringList Details() const;
  // Everything as one text: the headline, the unmatched rows, then the details after an empty line.
  QString Text() const;

  // The caption of a part as the containers that take it name it, else its identifier.
  static QString PartCaption(const QString& APart);

private:
  TDataImportOutcome FOutcome;
  QStringList FLog;
};
