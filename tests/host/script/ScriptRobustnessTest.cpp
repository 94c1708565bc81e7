// Bad input never crashes or hangs: mutated scripts, deep nesting and recursion (also on a thread with a
// small stack), endless loops stopped by the cancel flag or the step budget, work inside built-ins, the
// memory limit, scripts too large for the instructions' indexes.

#include "LanguageCases.h"
#include "ScriptTestSupport.h"

#include <QRegularExpression>
#include <QThread>
#include <atomic>
#include <gtest/gtest.h>
#include <random>

using namespace scripttest;

namespace {

QStringList Tokens(const QString& text)
{
    QStringList out;
    QRegularExpression re(R"('(?:[^']|'')*'|\w+|:=|<>|<=|>=|\.\.|\S|\s+)");
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(0);
    return out;
}

QString Mutate(const QStringList& toks, std::mt19937& rng)
{
    QStringList t = toks;
    auto pick = [&](qsizetype n) { return std::uniform_int_distribution<qsizetype>(0, std::max<qsizetype>(0, n - 1))(rng); };
    switch (pick(6)) {
    case 0: t.removeAt(pick(t.size())); break;                                  // drop
    case 1: { qsizetype i = pick(t.size() - 1); t.swapItemsAt(i, i + 1); break; }  // swap
    case 2: t = t.mid(0, pick(t.size())); break;                                // cut
    case 3: t.insert(pick(t.size()), t.value(pick(t.size()))); break;           // duplicate
    case 4: t.insert(pick(t.size()), QString("begin ").repeated(400)); break;   // deep nesting
    default: t.insert(pick(t.size()), QString("(").repeated(3000)); break;
    }
    return t.join(QString());
}

TEST(ScriptRobustness, MutatedScriptsNeitherCrashNorHang)
{
    std::mt19937 rng(20240611);
    int compiled = 0, total = 0;
    for (const Case& c : kCases) {
        QStringList toks = Tokens(QString::fromUtf8(c.script));
        for (int i = 0; i < 40; ++i) {
            QString text = Mutate(toks, rng);
            TfsScript s;
            s.SetStepBudget(20000);
            ++total;
            s.Lines = text.split('\n');
            if (!s.Compile()) {
                EXPECT_FALSE(s.ErrorPos().isEmpty()) << text.toStdString();
                continue;
            }
            ++compiled;
            try {
                if (s.FunctionExists("Main"))
                    s.CallFunction("Main");
                else
                    s.Execute();
            } catch (const std::exception&) {
            }
        }
    }
    EXPECT_GT(compiled, 0);
    EXPECT_GT(total - compiled, 0);
}

// Runs fn on a thread with the stack of a background job.
template <class Fn>
void OnSmallStack(Fn fn)
{
    std::unique_ptr<QThread> t(QThread::create(fn));
    t->setStackSize(512 * 1024);
    t->start();
    t->wait();
}

TEST(ScriptRobustness, DeepNestingAndRecursionEndInScriptErrorsOnASmallStack)
{
    QStringList outcomes;
    OnSmallStack([&] {
        outcomes << Outcome(QString("begin ").repeated(20000) + QString("end ").repeated(20000) + ".");
        outcomes << Outcome("var x: Integer; begin x := " + QString("(").repeated(50000) + "1" + QString(")").repeated(50000) + "; end.");
        outcomes << Outcome("var x: Integer; begin x := " + QString("-").repeated(50000) + "1; end.");
        outcomes << Outcome("procedure R(n: Integer); begin R(n + 1); end; begin R(0); end.");
        TfsScript s;
        s.AddMethod("procedure Again;", [&s](void*, const QString&, const QString&, TfsMethodHelper&) {
            s.Execute();
            return QVariant();
        });
        outcomes << Outcome(s, "begin Again; end.");
    });
    ASSERT_EQ(outcomes.size(), 5);
    EXPECT_TRUE(outcomes[0].startsWith("compile") && outcomes[0].contains("Nesting too deep")) << outcomes[0].toStdString();
    EXPECT_TRUE(outcomes[1].contains("Nesting too deep")) << outcomes[1].toStdString();
    EXPECT_TRUE(outcomes[2].contains("Nesting too deep")) << outcomes[2].toStdString();
    EXPECT_TRUE(outcomes[3].startsWith("error 1:") && outcomes[3].contains("Stack overflow")) << outcomes[3].toStdString();
    EXPECT_TRUE(outcomes[4].contains("entered again too deeply")) << outcomes[4].toStdString();
}

// A script that builds values or types nested far deeper than any calculation needs, or a value that
// holds itself, ends in an error at its position (or, built and dropped, is freed) on a job's stack.
TEST(ScriptRobustness, DeeplyNestedTypesAndValuesEndInErrorsNotCrashes)
{
    const QString nested = QString("array of ").repeated(50000);
    const QString chain = "var v: Variant; s: String; i: Integer; begin v := 0; "
                          "for i := 1 to 300000 do v := VarArrayOf([v]); ";
    const struct {
        QString script;
        QString outcome;
    } cases[] = {
        {"var a: " + nested + "Integer; begin end.", "compile 1:584: Type nested too deeply"},
        {"procedure P(a: " + nested + "Integer); begin end; begin end.", "compile 1:592: Type nested too deeply"},
        {QString("procedure P; ").repeated(100000) + "begin end.", "compile 1:1561: Nesting too deep"},
        {chain + "end.", "ok"},  // freed when the engine goes, one array after another
        {chain + "s := Format('%s', [v]); end.", "error 1:105: Arrays nested more than 100 deep"},
        {"var a: array of Variant; s: String; begin SetLength(a, 1); a[0] := a; s := Format('%s', [a]); end.",
         "error 1:76: Arrays nested more than 100 deep"},
    };
    for (const auto& c : cases) {
        QString outcome;
        OnSmallStack([&] { outcome = Outcome(c.script); });
        EXPECT_EQ(outcome.toStdString(), c.outcome.toStdString()) << c.script.left(80).toStdString();
    }
}

TEST(ScriptRobustness, EndlessLoopStoppedByTheCancelFlag)
{
    // a try of the script does not catch the cancel
    for (const char* loop : {"while True do ;", "try while True do ; except end;"}) {
        TfsScript s;
        std::atomic<bool> started{false};
        s.AddMethod("procedure Started;", [&](void*, const QString&, const QString&, TfsMethodHelper&) {
            started = true;
            return QVariant();
        });
        QString outcome;
        std::unique_ptr<QThread> t(
            QThread::create([&] { outcome = Outcome(s, QString("begin Started; %1 end.").arg(loop)); }));
        t->start();
        while (!started)
            QThread::yieldCurrentThread();
        s.Terminate();
        t->wait();
        EXPECT_TRUE(outcome.startsWith("error 1:") && outcome.endsWith(": Script terminated")) << outcome.toStdString();
    }
}

// Work inside built-ins counts against the step budget, and neither the budget nor the memory limit can be
// caught by the script: the run ends with the error at its position.
TEST(ScriptRobustness, BudgetAndMemoryLimitHoldInsideBuiltInsAndPastTry)
{
    const QString caseLines = QString("s := UpperCase(s); s := LowerCase(s);\n").repeated(40);
    const struct {
        QString script;
        QString outcome;
    } cases[] = {
        {"var s: String; begin s := StringOfChar('a', 16000000); end.", "error 1:27: Step budget of 100000 exhausted"},
        {"var s: String; begin s := StringOfChar('a', 1000000);\n" + caseLines + "end.",
         "error 2:6: Step budget of 100000 exhausted"},
        {"begin try while True do ; except end; end.", "error 1:22: Step budget of 100000 exhausted"},
        {"begin try while True do ; finally while True do ; end; end.", "error 1:22: Step budget of 100000 exhausted"},
        {"function Main: String; begin try while True do ; except Result := 'caught'; end; end; begin end.",
         "error 1:45: Step budget of 100000 exhausted"},
        {"var a: array of Variant; begin try SetLength(a, 16777216); except end; end.",
         "error 1:57: Script memory limit of 256 MB exceeded"},
    };
    for (const auto& c : cases) {
        TfsScript s;
        s.SetStepBudget(100000);
        EXPECT_EQ(Outcome(s, c.script).toStdString(), c.outcome.toStdString()) << c.script.left(80).toStdString();
    }
    // with the production budget the memory limit stops doubling a string first
    TfsScript doubling;
    EXPECT_EQ(Outcome(doubling, "var s: String; begin s := 'x'; try while True do s := s + s; except end; end.").toStdString(),
              "error 1:57: Script memory limit of 256 MB exceeded");
}

// Values a script asks for that would take more than the memory limit stop the run at the limit, before they
// are made: a string of two thousand million characters, a format of 64 million characters (the formatter
// holds up to some 95 bytes per character of it while it works). Counts below the limit are answered whole.
TEST(ScriptRobustness, HugeRequestsStopAtTheMemoryLimit)
{
    const struct {
        QString script;
        QString outcome;
    } cases[] = {
        {"var s: String; begin s := StringOfChar('z', 2000000000); end.", "error 1:27: Script memory limit of 256 MB exceeded"},
        {"var f, s: String; begin f := StringOfChar('0', 67108864); s := FormatFloat(f, 1.5); end.",
         "error 1:64: Script memory limit of 256 MB exceeded"},
        {"var f, s: String; begin f := StringOfChar('x', 67108864); try s := FormatFloat(f, 1.5); except end; end.",
         "error 1:68: Script memory limit of 256 MB exceeded"},
        {"function Main: Variant; begin Result := IntToStr(Length(StringOfChar('a', 20000000))) + ' ' + StringOfChar('a', -5) + '|' +\n"
         "FormatFloat('#,##0.00 \"EUR\"', 1234.5); end; begin end.",
         "20000000 |1,234.50 EUR"},
    };
    for (const auto& c : cases) {
        TfsScript s;
        EXPECT_EQ(Outcome(s, c.script).toStdString(), c.outcome.toStdString()) << c.script.left(80).toStdString();
    }
}

// UpperCase, LowerCase and Format ask the memory limit for their result before they make it: a copy of a
// string that fills most of the limit, a width of millions. Below the limit they answer what Free Pascal does.
TEST(ScriptRobustness, CaseAndFormatStopAtTheMemoryLimitBeforeTheyMakeTheirResult)
{
    const QString big = "var s, t: String; begin s := StringOfChar('a', 5000000); ";
    const QStringList overLimit = {
        big + "t := UpperCase(s); end.",
        big + "t := LowerCase(s); end.",
        big + "t := AnsiUpperCase(s); end.",
        "var t: String; begin t := Format('%20000000s', ['x']); end.",
        "var t: String; begin t := Format('%*d', [20000000, 1]); end.",
        "var t: String; begin t := Format('%0:.9000000s%1:9000000d', ['x', 2]); end.",
    };
    for (const QString& script : overLimit) {
        TfsScript s;
        s.SetMemoryLimit(16 * 1024 * 1024);
        const qsizetype call = script.indexOf(QRegularExpression("(Ansi)?(Upper|Lower)Case|Format"));
        EXPECT_EQ(Outcome(s, script).toStdString(),
                  QString("error 1:%1: Script memory limit of 16 MB exceeded").arg(call + 1).toStdString());
    }
    TfsScript s;
    s.SetMemoryLimit(16 * 1024 * 1024);
    EXPECT_EQ(Outcome(s, "function Main: Variant; begin Result := IntToStr(Length(UpperCase(StringOfChar('a', 3000000)))) + "
                         "Format('|%5d|%-3s|%*d|%1:s|', [42, 'x', 4, 7]) + LowerCase('AbC') + UpperCase('xY'); end; begin end.")
                  .toStdString(),
              "3000000|   42|x  |   7|x|abcXY");
}

// Array literals count against the memory limit like every other array, and the string search of Pos and
// StringReplace stays linear on repetitive text (a 2^24-character pattern in 2^25 characters).
TEST(ScriptRobustness, LiteralsCountAndSearchesStayLinear)
{
    const QString fill = "var a: array of Variant; i: Integer; begin SetLength(a, 200000); for i := 0 to High(a) do ";
    const struct {
        QString script;
        QString outcome;
    } cases[] = {
        {fill + "a[i] := [i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i]; end.",
         "error 1:146: Script memory limit of 16 MB exceeded"},
        {fill + "a[i] := VarArrayOf([i, i, i, i, i, i, i, i, i, i, i, i, i, i, i, i]); end.",
         "error 1:157: Script memory limit of 16 MB exceeded"},
        {"function Main: Variant; var s, p: String; begin s := StringOfChar('a', 16777216); s := s + s;\n"
         "p := StringOfChar('A', 16777216) + 'b'; Result := IntToStr(Length(StringReplace(s, p, 'x', [rfReplaceAll, rfIgnoreCase])));\n"
         "p := StringOfChar('a', 1048576) + 'b'; Result := Result + ' ' + IntToStr(Pos(p, s)); p := Copy(s, 1, 16777216);\n"
         "Result := Result + ' ' + StringReplace(s, p, 'x', [rfReplaceAll]) + ' ' + IntToStr(Length(StringReplace(s, p, 'y', []))); end;\n"
         "begin end.",
         "33554432 0 xx 16777217"},
    };
    for (const auto& c : cases) {
        TfsScript s;
        if (c.script.startsWith("var"))
            s.SetMemoryLimit(16 * 1024 * 1024);
        EXPECT_EQ(Outcome(s, c.script).toStdString(), c.outcome.toStdString()) << c.script.left(100).toStdString();
    }
}

// Instructions name routines and host members by 16-bit indexes: a script needing more is refused when
// it compiles, and a script calling many host methods still calls each one it names.
TEST(ScriptRobustness, ScriptsPastTheInstructionIndexesAreRefused)
{
    QString routines;
    for (int i = 0; i < 65535; ++i)
        routines += QString("procedure P%1; begin end;\n").arg(i);
    EXPECT_EQ(Outcome(routines + "begin end.").toStdString(), "compile 65535:19: Too many routines in one script");

    TfsScript s;
    QString reads = "var x: Integer; begin\n";
    for (int i = 0; i < 65536; ++i) {
        s.AddVariable(QString("V%1").arg(i), "Integer", i);
        reads += QString("x := V%1;\n").arg(i);
    }
    EXPECT_EQ(Outcome(s, reads + "end.").toStdString(), "compile 65537:12: Too many host variables in one script");

    TfsScript calls;
    int a = 0, b = 0;
    calls.AddMethod("procedure A;", [&](void*, const QString&, const QString&, TfsMethodHelper&) { return ++a, QVariant(); });
    calls.AddMethod("procedure B;", [&](void*, const QString&, const QString&, TfsMethodHelper&) { return ++b, QVariant(); });
    EXPECT_EQ(Outcome(calls, "begin " + QString("A; ").repeated(70000) + "B; end.").toStdString(), "ok");
    EXPECT_EQ(a, 70000);
    EXPECT_EQ(b, 1);
}

TEST(ScriptRobustness, StepBudgetEndsARunningScript)
{
    TfsScript s;
    s.SetStepBudget(5000);
    EXPECT_EQ(Outcome(s, "var i: Integer; begin repeat i := i + 1; until False; end.").toStdString(),
              "error 1:48: Step budget of 5000 exhausted");
    // a later run gets the whole budget again
    EXPECT_EQ(Outcome(s, "var i: Integer; begin for i := 1 to 100 do ; end.").toStdString(), "ok");
}

// A string may grow to 2^28 characters, as SetLength allows; building a longer one is a script error
// at its position, not an allocation that takes the host's memory (doubling a string 40 times would ask
// for terabytes).
TEST(ScriptRobustness, StringsGrowNoLongerThanTheLimit)
{
    const QString prelude = "var s: String; v: Variant; begin SetLength(s, 134217729); ";
    const struct {
        const char* statement;
        const char* outcome;
    } cases[] = {
        {"s := s + s; end.", "error 1:66: String too long (268435458 characters)"},
        {"v := s; v := v + s; end.", "error 1:74: String too long (268435458 characters)"},
        {"s := StringReplace(s, 'x', 'xx', rfReplaceAll); end.", "ok"},
        {"s := StringReplace(s, ' ', '  ', rfReplaceAll); end.", "error 1:64: String too long (268435458 characters)"},
        {"s := IntToHex(1, 268435457); end.", "error 1:64: String too long (268435457 characters)"},
        {"Insert(s, s, 1); end.", "error 1:59: String too long (268435458 characters)"},
    };
    for (const auto& c : cases) {
        TfsScript script;
        script.SetMemoryLimit(0);  // the length limit alone; the memory limit would stop SetLength first
        EXPECT_EQ(Outcome(script, prelude + c.statement).toStdString(), c.outcome) << c.statement;
    }
}

} // namespace
