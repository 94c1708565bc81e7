// `nwmhost script FILE [--call NAME] [--budget STEPS]` on the script files of tests/data/script/command
// and two programs of the fpc-checked corpus.

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

namespace {

// status stays -1 only as an initial value; Command fills all three fields from the finished
// process, with both streams decoded as UTF-8.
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
    // LC_ALL decides the number format the host prints, which is why the same call can give
    // "1,234,567.89" or "1.234.567,89".
    env.insert("LC_ALL", locale);
    process.setProcessEnvironment(env);
    // Relative script names such as result.pas resolve in this folder, and error messages repeat
    // them exactly as they were passed.
    process.setWorkingDirectory(qEnvironmentVariable("NWM_TEST_DATA", NWM_TEST_DATA_DIR) + "/script/command");
    process.start(NWM_HOST_PROGRAM, QStringList{"script"} + args);
    // Closing stdin gives the host end-of-file at once, so nothing blocks waiting for input.
    process.closeWriteChannel();
    // Waits at most 30000 ms; the exit code and output are read whatever state the process is in
    // by then.
    process.waitForFinished(30000);
    return {process.exitCode(), QString::fromUtf8(process.readAllStandardOutput()),
            QString::fromUtf8(process.readAllStandardError())};
}

// A program of the fpc-checked corpus (tests/data/script/oracle/mixed) as a script file of its own: the
// corpus leaves out the main block.
QString CorpusProgram(const QTemporaryDir& dir, const QString& name)
{
    QFile in(qEnvironmentVariable("NWM_TEST_DATA", NWM_TEST_DATA_DIR) + "/script/oracle/mixed/" + name);
    EXPECT_TRUE(in.open(QIODevice::ReadOnly)) << name.toStdString();
    // The copy keeps the corpus file name inside the temporary folder, and the absolute path is
    // returned so the host finds it from any working directory.
    const QString path = dir.filePath(name);
    QFile out(path);
    EXPECT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(in.readAll() + "begin\nend.\n");
    return path;
}

TEST(ScriptCommand, PrintsWhatAFunctionAnswersInTheUsersFormat)
{
    // The copies live only as long as dir, which removes them when the test ends.
    QTemporaryDir dir;
    const QString numberParser = CorpusProgram(dir, "number_parser.pas");
    const QString arrayForms = CorpusProgram(dir, "array_forms.pas");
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
        // recursion through the function's name, program-level arrays, element and var arguments, Currency
        {{numberParser, "--call", "Run"}, "C.UTF-8", "-7;11,23;31;1003;30.015;4.29\n"},
        {{numberParser, "--call", "Run"}, "de_DE.UTF-8", "-7;11,23;31;1003;30,015;4,29\n"},
        {{arrayForms, "--call", "Run"}, "C.UTF-8", "06-10;0..2=14,1;2:8;35;2;sub\n"},
    };
    // Each case needs exit status 0, exactly the expected stdout and nothing on stderr; the stderr
    // text is printed if the status check fails.
    for (const auto& c : cases) {
        CommandRun r = Command(c.args, c.locale);
        EXPECT_EQ(r.status, 0) << r.err.toStdString();
        EXPECT_EQ(r.out.toStdString(), c.out) << c.args.join(' ').toStdString() << " in " << c.locale;
        EXPECT_EQ(r.err.toStdString(), "");
    }
}

// Script failures (compile, runtime, budget, unknown function, unreadable file) exit with 1 and an
// empty stdout. A bad option exits with 2 and adds the usage line. Positions read
// file:line:column, and file-level errors carry the command's own prefix.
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
        {{"missing.pas"}, 1, "nwmhost script: cannot read missing.pas (No such file or directory)\n"},
        {{"/dev/zero"}, 1, "nwmhost script: cannot read /dev/zero (it is not a regular file)\n"},
        {{"result.pas", "--budget", "x"}, 2, "nwmhost script: --budget needs a positive number of steps\n"
                                             "usage: nwmhost script FILE [--call NAME] [--budget STEPS]\n"},
    };
    for (const auto& c : cases) {
        CommandRun r = Command(c.args);
        EXPECT_EQ(r.status, c.status) << c.args.join(' ').toStdString();
        EXPECT_EQ(r.err.toStdString(), c.err);
        EXPECT_EQ(r.out.toStdString(), "");
    }
}

// Scripts written to take the host down, run as an author runs them: each ends with its error at its
// position and exit status 1, within the production step budget and memory limit when none is given.
TEST(ScriptCommand, HostileScriptsEndWithAnErrorAtTheirPosition)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    QString routines;
    // 65535 routines, one per line. The expected 65535:19 is the last line at column 19, where its
    // 'begin' starts: "procedure P65534;" fills columns 1 to 17.
    for (int i = 0; i < 65535; ++i)
        routines += QString("procedure P%1; begin end;\n").arg(i);
    const struct {
        const char* file;
        QString text;
        QStringList options;
        const char* err;
    } cases[] = {
        {"deep_type.pas", "var a: " + QString("array of ").repeated(50000) + "Integer;\nbegin\nend.", {},
         "1:584: Type nested too deeply"},
        {"nested_values.pas",
         "var v: Variant; s: String; i: Integer;\nbegin\n  v := 0;\n  for i := 1 to 300000 do v := VarArrayOf([v]);\n"
         "  s := Format('%s', [v]);\nend.",
         {}, "5:8: Arrays nested more than 100 deep"},
        {"endless_in_try.pas", "begin\n  try\n    while True do ;\n  except\n  end;\nend.", {},
         "3:16: Step budget of 100000000 exhausted"},
        {"memory_in_try.pas",
         "var a, b: array of Variant;\nbegin\n  try\n    SetLength(a, 10000000);\n    SetLength(b, 10000000);\n"
         "  except\n  end;\nend.",
         {}, "5:26: Script memory limit of 256 MB exceeded"},
        {"case_lines.pas",
         "var s: String;\nbegin\n  s := StringOfChar('a', 1000000);\n"
             + QString("  s := UpperCase(s);\n  s := LowerCase(s);\n").repeated(40) + "end.",
         {"--budget", "1"}, "3:8: Step budget of 1 exhausted"},
        {"routines.pas", routines + "begin end.", {}, "65535:19: Too many routines in one script"},
    };
    for (const auto& c : cases) {
        const QString path = dir.filePath(c.file);
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.text.toUtf8());
        f.close();
        // The path is absolute, so every expected message starts with the full path rather than
        // the bare file name.
        CommandRun r = Command(QStringList{path} + c.options);
        EXPECT_EQ(r.status, 1) << c.file;
        EXPECT_EQ(r.err.toStdString(), (path + ":" + c.err + "\n").toStdString());
        EXPECT_EQ(r.out.toStdString(), "");
    }
}

} // namespace
