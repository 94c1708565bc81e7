#pragma once
// `nwmhost script FILE [--call NAME] [--budget STEPS]`: compiles a script file and runs its main block, or
// calls the named function without arguments and prints its result. Errors are printed with the file,
// line and column; the answer is the exit status (0 success, 1 script error, 2 bad usage or file).

#include "host/rtl/Format.h"

#include <QStringList>
#include <QTextStream>

// AFormats: the user's number and date formats the script runs with.
int RunScriptCommand(const QStringList& args, QTextStream& out, QTextStream& err, const TFormatSettings& formats);
