#pragma once
// Runs one data import: QVXML documents, or a pre-processor's conversion of insurer files, read into
// the registered import containers; counts per part (docs/data-import.md).
#include "host/dataimport/DataImportExport.h"
#include "host/dataimport/QVXMLImportSession.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

class IMainInterface;
class IXMLPreProcessorHost;
class TDatabase;
struct TDataImportDefinition;

struct NWM_DATAIMPORT_EXPORT TDataImportJob {
  QString PreProcessor;  // empty: Inputs are QVXML documents
  QString Config;
  QStringList Inputs;
  TQVXMLImportOptions Options;

  // The job a definition describes (its switches become the options).
  static TDataImportJob FromDefinition(const TDataImportDefinition& ADefinition);
};

struct NWM_DATAIMPORT_EXPORT TDataImportOutcome {
  bool Success = false;
  bool Cancelled = false;
  bool IsUserMessage = false;
  QString ErrorText;
  QList<QPair<QString, TQVXMLImportCounts>> Counts;  // per part, in the order first met
  QList<TQVXMLImportUnmatched> Unmatched;            // rows kept for the user to assign, in import order
  QList<TQVXMLImportFound> Found;                    // rows found stored and not imported again, by where
  QStringList Notes;                                 // the parts' sentences for the headline
};

class NWM_DATAIMPORT_EXPORT TDataImport {
public:
  using TLogProc = std::function<void(const QString&)>;

  // AHost may be null (the preview is accepted, no progress). ALog receives every warning and failure.
  static TDataImportOutcome Run(TDatabase& ADatabase, IMainInterface* AMainInterface, IXMLPreProcessorHost* AHost,
                                const TDataImportJob& AJob, const TLogProc& ALog);
  // A line per part in the active language, the part named by its caption (TDataImportSummary::PartCaption):
  // "Commissions: inserted N, updated N, skipped N, failed N" ("Kommissionen: N eingefügt, N geändert,
  // N übersprungen, N fehlgeschlagen"), with the unchanged rows before the skipped ones and the unmatched
  // ones at the end when some are.
  static QStringList CountLines(const TDataImportOutcome& AOutcome);
};
