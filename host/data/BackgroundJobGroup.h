#pragma once
#include "host/data/DataExport.h"
#include <QThreadPool>
#include <functional>

// A group of background jobs on a thread pool of its own. Each job runs on a pool thread and so
// reads and writes over that thread's connection; results reach their owner through a queued call
// on the owner's thread. Destroying the group waits for its jobs.
class NWM_DATA_EXPORT TBackgroundJobGroup {
public:
    explicit TBackgroundJobGroup(int maxThreads = 4);
    ~TBackgroundJobGroup();
    TBackgroundJobGroup(const TBackgroundJobGroup&) = delete;
    TBackgroundJobGroup& operator=(const TBackgroundJobGroup&) = delete;

    // A job's exception is caught and logged: it never ends the program.
    void Schedule(std::function<void()> job);
    bool WaitForDone(int msecs = -1);

private:
    QThreadPool FPool;
};
