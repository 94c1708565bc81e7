/*
 * Implements the script subcommand. It parses the options, reads the file and compiles it with the
 * given formats, then either executes the main block or calls one function and prints its result.
 * Each failure writes one message to err and chooses the exit status: 2 for bad options, and 1 for
 * an unreadable file or a compile or run error.
 */
#include "host/script/ScriptCommand.h"

#include "host/rtl/BoundedRead.h"

#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "host/script/TfsScript.h"

#include <QFile>
#include <QLocale>

namespace {

constexpr qint64 kMaxScriptBytes = 16 * 1024 * 1024;

struct Options {
    QString file;
    QString call;
    qint64 budget = 0;  // 0: not given
};

// Options and the file name may come in any order. A later --call replaces an earlier one, and a
// second file name is rejected. For 'a.pas --budget 0' the budget check fails.
bool ParseOptions(const QStringList& args, Options& o, QString& problem)
{
    for (int i = 0; i < args.size(); ++i) {
        const QString& a = args[i];
        if (a == "--call" || a == "--budget") {
            if (i + 1 >= args.size()) {
                problem = a + " needs a value";
                return false;
            }
            const QString& v = args[++i];
            if (a == "--call") {
                o.call = v;
            } else {
                bool ok = false;
                o.budget = v.toLongLong(&ok);
                if (!ok || o.budget <= 0) {
                    problem = "--budget needs a positive number of steps";
                    return false;
                }
            }
        } else if (a.startsWith("--") || !o.file.isEmpty()) {
            problem = "unexpected argument '" + a + "'";
            return false;
        } else {
            o.file = a;
        }
    }
    // problem stays empty on success, so the result is simply whether it is empty.
    if (o.file.isEmpty())
        problem = "no script file given";
    return problem.isEmpty();
}

QString Show(const QVariant& v, const TFormatSettings& fmt)
{
    if (VarIsNull(v))
        return "Null";
    // Doubles use the given formats, booleans print as True or False, and everything else goes
    // through VarToStr.
    if (v.metaType().id() == QMetaType::Double)
        return FloatToStr(v.toDouble(), fmt);
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? "True" : "False";
    return VarToStr(v);
}

} // namespace

int RunScriptCommand(const QStringList& args, QTextStream& out, QTextStream& err, const TFormatSettings& formats)
{
    Options o;
    QString problem;
    if (!ParseOptions(args, o, problem)) {
        err << "nwmhost script: " << problem << "\nusage: nwmhost script FILE [--call NAME] [--budget STEPS]\n";
        return 2;
    }
    QByteArray text;
    QString cause;
    if (!ReadRegularFile(o.file, kMaxScriptBytes, text, cause)) {
        // A missing or unreadable input is a failure of the run, not a wrong command line.
        err << "nwmhost script: cannot read " << o.file << " (" << cause << ")\n";
        return 1;
    }
    TfsScript script;
    const TFormatSettings& fmt = formats;
    script.SetFormatSettings(fmt);
    if (o.budget > 0)
        script.SetStepBudget(o.budget);  // else the production budget every engine starts with
    // Splitting on '\n' leaves a '\r' at the end of each line of a CRLF file.
    script.Lines = QString::fromUtf8(text).split('\n');
    if (!script.Compile()) {
        err << o.file << ":" << script.ErrorPos() << ": " << script.ErrorMsg() << "\n";
        return 1;
    }
    try {
        if (o.call.isEmpty()) {
            script.Execute();
        } else {
            // Checked first, so an unknown name gets its own message instead of a run error.
            if (!script.FunctionExists(o.call)) {
                err << o.file << ": no function '" << o.call << "'\n";
                return 1;
            }
            out << Show(script.CallFunction(o.call), fmt) << "\n";
        }
    } catch (const EfsScriptError& e) {
        // A script error carries its own position. Any other Exception is reported at the script's
        // current error position.
        err << o.file << ":" << e.ErrorPos() << ": " << e.Message() << "\n";
        return 1;
    } catch (const Exception& e) {
        err << o.file << ":" << script.ErrorPos() << ": " << e.ClassName() << ": " << e.Message() << "\n";
        return 1;
    }
    return 0;
}
