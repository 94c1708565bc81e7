// The `script FILE [--call NAME] [--budget STEPS]` command on script files.

#include "host/script/ScriptCommand.h"

#include <gtest/gtest.h>

namespace {

struct CommandRun {
    int status;
    QString out;
    QString err;
};

CommandRun Command(QStringList args)
{
    QString dir = qEnvironmentVariable("NWM_TEST_DATA", NWM_TEST_DATA_DIR) + "/script/command/";
    if (!args.isEmpty())
        args[0] = dir + args[0];
    QString out, err;
    QTextStream o(&out), e(&err);
    int status = RunScriptCommand(args, o, e);
    o.flush();
    e.flush();
    return {status, out, err.replace(dir, QString())};
}

TEST(ScriptCommand, PrintsTheResultOfACall)
{
    CommandRun r = Command({"result.pas", "--call", "Answer"});
    EXPECT_EQ(r.status, 0) << r.err.toStdString();
    EXPECT_EQ(r.out.toStdString(), "sum=385 half=192.5\n");
}

TEST(ScriptCommand, ErrorsCarryFileLineAndColumn)
{
    const struct {
        QStringList args;
        int status;
        const char* err;
    } cases[] = {
        {{"compile_error.pas"}, 1, "compile_error.pas:4:12: Incompatible types: 'Integer' and 'String'\n"},
        {{"runtime_error.pas"}, 1, "runtime_error.pas:6:10: Division by zero\n"},
        {{"result.pas", "--call", "Nothing"}, 1, "result.pas: no function 'Nothing'\n"},
        {{"missing.pas"}, 2, "script: cannot read missing.pas\n"},
        {{"result.pas", "--budget", "x"}, 2, "script: --budget needs a positive number of steps\n"
                                             "usage: script FILE [--call NAME] [--budget STEPS]\n"},
    };
    for (const auto& c : cases) {
        CommandRun r = Command(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err.toStdString(), c.err);
    }
}

} // namespace
