#pragma once
// Account statement runs as the calculation-run form's statement tab starts them: every due contract
// statement, or the statements of a person group, written into a folder (with a summary of the person
// statements), and the payouts of a month as a QVXML export. The engine's data module provides it by GUID
// to the form and to the host's programs.
#include "host/rtl/DateTime.h"
#include "host/rtl/Interfaces.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <functional>

struct TStatementRunRequest {
  enum TKind { srkPersons, srkContracts };
  TKind Kind = srkPersons;
  // The period: a month of a year (periodic statements, month 0: none chosen) or a free period.
  bool Periodic = true;
  int Month = 0;
  int Year = 0;
  QDate From, To;
  int PersonGroup = 0;          // 0 sales partners, 1 dealers, 2 the company; -1 none chosen
  qint64 ProductTypeID = -1;    // contract statements: the product type, unless every product type
  bool AllProducts = false;
  QString TemplateName;         // the statement template; empty: the first active one
  bool Summary = false;         // person statements: the ";"-separated summary
  QString Folder;               // the chosen folder; deliveries: the outbox
  // Deliveries: each statement goes to its recipient (a contract's customer, the person) through the CRM
  // delivery instead of into a folder; the summary of person statements is saved where this answers.
  bool Deliver = false;
  std::function<bool(QString& AFileName)> ChooseSummaryFile;
  // Asked between statements and while one is written: true ends the run there (the files written stay).
  std::function<bool()> Cancelled;
};

struct TStatementRunResult {
  bool Success = false;
  QString Refusal;       // the input was refused before anything ran (the form's information text)
  QString Error;         // what ended the run, or the first statement that failed
  QStringList Files;     // the statement files written, in run order
  QString SummaryFile;   // the summary written, if any
  QStringList Log;       // the run's log lines (information, warnings, errors) in order
  int Delivered = 0;     // deliveries: recipients that got their statement
  int Skipped = 0;       // deliveries: recipients left out (a contract without customer)
  bool Cancelled = false;  // the user ended the run
  QString Outcome;       // what the run did as one line: the statements written, or why none was
};

class INWMStatementRunControl : public virtual IInterface {
public:
  NWM_IID("{0B7C2E54-8D3A-4F16-A9E2-6C15D4B8F703}");
  // The refusal of a request's input (the form's information text), empty when it may run; the folder is
  // not checked (it is chosen afterwards).
  virtual QString CheckRequest(const TStatementRunRequest& ARequest) = 0;
  // One statement run, its log entries written to the engine's log as well. A refused input runs nothing.
  virtual TStatementRunResult RunStatements(const TStatementRunRequest& ARequest) = 0;
  // The payouts with a value date in the period into AFileName through the persons module's payout export
  // (part APartName, none: its default; by the exchange definition AMXCFileName, none: plain QVXML); false
  // with AErrorText on failure.
  virtual bool ExportPayouts(TDateTime AFrom, TDateTime ATo, const QString& AFileName, const QString& APartName,
                             const QString& AMXCFileName, QString& AErrorText) = 0;

protected:
  ~INWMStatementRunControl() = default;
};
