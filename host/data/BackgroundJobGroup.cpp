/*
 * Runs jobs on a private QThreadPool and logs any exception a job lets escape.
 */
#include "host/data/BackgroundJobGroup.h"
#include "host/rtl/Exceptions.h"

#include <QDebug>

TBackgroundJobGroup::TBackgroundJobGroup(int maxThreads) { FPool.setMaxThreadCount(maxThreads); }

// Blocks until every queued and running job has ended.
TBackgroundJobGroup::~TBackgroundJobGroup() { FPool.waitForDone(); }

void TBackgroundJobGroup::Schedule(std::function<void()> job)
{
    FPool.start([job = std::move(job)] {
        // Only Exception and std::exception are caught and logged.
        try {
            job();
        } catch (const Exception& e) {
            qWarning().noquote() << "Background job failed:" << e.Message();
        } catch (const std::exception& e) {
            qWarning().noquote() << "Background job failed:" << e.what();
        }
    });
}

// -1 waits without limit; false means the time ran out.
bool TBackgroundJobGroup::WaitForDone(int msecs) { return FPool.waitForDone(msecs); }
