// `nwmhost script FILE [--call NAME] [--budget STEPS]` on the script files of tests/data/script/command.

#include <gtest/gtest.h>

#include <QProcess>

namespace {

struct CommandRun {
    int status = -1;
    QString out;
    QString err;
};

// Runs nwmhost in the folder of the script files, under the given locale.
CommandRun Command(const QStringList& args, const QString& locale = "C.UTF-8")
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", locale);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(qEnvironmentVariable("NWM_TEST_DATA", NWM_TEST_DATA_DIR) + "/script/command");
    process.start(NWM_HOST_PROGRAM, QStringList{"script"} + args);
    process.closeWriteChannel();
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

TEST(ScriptCommand, PrintsWhatAFunctionAnswersInTheUsersFormat)
{
    const struct {
        QStringList args;
        const char* locale;
        const char* out;
    } cases[] = {
        {{"result.pas", "--call", "Answer"}, "C.UTF-8", "sum=385 half=192.5\n"},
        {{"result.pas", "--call", "Money"}, "C.UTF-8", "1,234,567.89\n"},
        {{"result.pas", "--call", "Money"}, "en_GB.UTF-8", "1,234,567.89\n"},
        {{"result.pas", "--call", "Money"}, "de_DE.UTF-8", "1.234.567,89\n"},
        {{"result.pas"}, "C.UTF-8", ""},  // the main block
    };
    for (const auto& c : cases) {
        CommandRun r = Command(c.args, c.locale);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), c.out) << c.args.join(' ').toStdString() << " in " << c.locale;
        EXPECT_EQ(r.err.toStdString(), "");
    }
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
        {{"endless.pas", "--budget", "5000"}, 1, "endless.pas:5:14: Step budget of 5000 exhausted\n"},
        {{"result.pas", "--call", "Nothing"}, 1, "result.pas: no function 'Nothing'\n"},
        {{"missing.pas"}, 2, "script: cannot read missing.pas\n"},
        {{"result.pas", "--budget", "x"}, 2, "script: --budget needs a positive number of steps\n"
                                             "usage: nwmhost script FILE [--call NAME] [--budget STEPS]\n"},
    };
    for (const auto& c : cases) {
        CommandRun r = Command(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err.toStdString(), c.err);
        EXPECT_EQ(r.out.toStdString(), "");
    }
}

} // namespace
