#pragma once
// Opening a file named as input without trusting it: the open never blocks (a named pipe without a
// writer would), only regular files and named pipes are read, and both within a size limit.
#include "host/dataset/DataSetExport.h"

#include <QIODevice>
#include <QString>

#include <functional>
#include <memory>

// A regular file, checked against AMaxSize before anything is read, or a named pipe (the user named it:
// the output of another program), read to its end while ACancelCheck is asked every 200 ms and after a
// signal; it raises to stop the read. Anything else (a folder, a device, a socket), a missing file and
// a file above AMaxSize raise EQVUserMessageException naming the file.
NWM_DATASET_EXPORT std::unique_ptr<QIODevice> OpenInputFile(const QString& AFileName, qint64 AMaxSize,
                                                            const std::function<void()>& ACancelCheck = {});
