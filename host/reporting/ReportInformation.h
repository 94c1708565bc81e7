#pragma once
// Report information by number: a report being prepared asks for what a form shows (the focused
// contract, ...) by its report number and query name; forms register a handler for a number while they
// live. Handlers are asked newest first until one marks the request handled.
#include "host/reporting/ReportingExport.h"

#include <QString>
#include <QVariant>

#include <functional>

struct TReportInformationRequest {
  int Number = 0;
  QString Query;     // the query the report asks for ("Contract", "Claim")
  QVariant Answer;   // the handler's answer (an id, a list of ids)
  bool Handled = false;
};

// A handler registered for a report number while this object lives.
class NWM_REPORTING_EXPORT TReportInformationRegistration {
public:
  using THandler = std::function<void(TReportInformationRequest& ARequest)>;
  TReportInformationRegistration(int ANumber, THandler AHandler);
  ~TReportInformationRegistration();
  TReportInformationRegistration(const TReportInformationRegistration&) = delete;
  TReportInformationRegistration& operator=(const TReportInformationRegistration&) = delete;

  // Asks the handlers of the request's number (newest first) until one handles it; answers whether one did.
  static bool Ask(TReportInformationRequest& ARequest);

private:
  int FNumber;
  THandler FHandler;
};
