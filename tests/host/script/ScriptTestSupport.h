#pragma once
// Runs a script text and describes its outcome as one line, so that tests are tables of {script, outcome}.

#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "host/script/TfsScript.h"

#include <QString>

namespace scripttest {

// The value of function Main when the script has one, else "ok" after the main block; errors as
// "compile L:C: message" or "error L:C: message".
inline QString Outcome(TfsScript& s, const QString& text)
{
    s.Lines = text.split('\n');
    if (!s.Compile())
        return QString("compile %1: %2").arg(s.ErrorPos(), s.ErrorMsg());
    try {
        if (s.FunctionExists("Main")) {
            QVariant v = s.CallFunction("Main");
            if (VarIsNull(v))
                return "Null";
            if (v.metaType().id() == QMetaType::Double)
                return FloatToStr(v.toDouble(), TFormatSettings::Invariant());
            if (v.metaType().id() == QMetaType::Bool)
                return v.toBool() ? "True" : "False";
            return VarToStr(v);
        }
        s.Execute();
        return "ok";
    } catch (const EfsScriptError& e) {
        return QString("error %1: %2").arg(e.ErrorPos(), e.Message());
    } catch (const Exception& e) {
        return QString("%1: %2").arg(e.ClassName(), e.Message());
    }
}

inline QString Outcome(const QString& text)
{
    TfsScript s;
    return Outcome(s, text);
}

} // namespace scripttest
