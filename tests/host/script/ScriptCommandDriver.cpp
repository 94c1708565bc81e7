// A stand-alone driver of the `script` command, for trying scripts by hand before nwmhost has it.

#include "host/script/ScriptCommand.h"

#include <QCoreApplication>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout), err(stderr);
    return RunScriptCommand(app.arguments().mid(1), out, err);
}
