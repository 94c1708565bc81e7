/*
 * Holds a process-wide list of live registrations guarded by one mutex. Each constructor appends
 * itself and each destructor removes itself. Ask walks a copy of the list from its newest end and
 * calls the handlers of the request's number until one sets Handled.
 */
#include "host/reporting/ReportInformation.h"

#include <QList>
#include <QMutex>

namespace {
QMutex Lock;
QList<TReportInformationRegistration*>& Registrations() {
  static QList<TReportInformationRegistration*> list;
  return list;
}
}  // namespace

TReportInformationRegistration::TReportInformationRegistration(int ANumber, THandler AHandler) : FNumber(ANumber), FHandler(std::move(AHandler)) {
  QMutexLocker locker(&Lock);
  Registrations().append(this);
}

TReportInformationRegistration::~TReportInformationRegistration() {
  QMutexLocker locker(&Lock);
  Registrations().removeAll(this);
}

bool TReportInformationRegistration::Ask(TReportInformationRequest& ARequest) {
  QList<TReportInformationRegistration*> handlers;
  {
    QMutexLocker locker(&Lock);
    // Handlers run on this copy outside the lock, so a handler may itself register or unregister
    // without blocking on the mutex.
    handlers = Registrations();
  }
  for (auto it = handlers.crbegin(); it != handlers.crend() && !ARequest.Handled; ++it)
    if ((*it)->FNumber == ARequest.Number && (*it)->FHandler) (*it)->FHandler(ARequest);
  return ARequest.Handled;
}
