#pragma once
// `import [--definition FILE|GUID] [--qip FILE --config INI] [--update-check on|off]
//  [--modify-existing on|off] INPUT...`: imports QVXML documents, or converts insurer files with a
// pre-processor and imports the result, into the database. Prints per part the rows inserted, updated,
// skipped and the items failed; warnings and failures go to AErr as they happen.
// Exit status 0; 1 when anything failed; 2 for a wrong command line or a cancel.
#include "host/dataimport/DataImportExport.h"

#include <QStringList>

class IMainInterface;
class QIODevice;
class TDatabase;

NWM_DATAIMPORT_EXPORT int RunImportCommand(const QStringList& AArgs, TDatabase& ADatabase, IMainInterface* AMainInterface,
                                           QIODevice& AOut, QIODevice& AErr, bool AErrIsTerminal);
