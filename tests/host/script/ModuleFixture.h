/*
 * LoadModules turns a tab-separated declarations file into a list of modules, and RegisterModule
 * replays one module's rows onto an engine. Blank lines and lines starting with '#' are skipped. A
 * 'module' row opens a new module, and every other row joins the module opened last. Rows that
 * name a class are resolved with FindClass and used at once, so that class must already exist on
 * the engine, for example from an earlier 'class' row.
 */
#pragma once
// Reads tests/data/script/module_declarations.txt and registers its modules with an engine.

#include "host/script/TfsScript.h"

#include <QFile>
#include <QStringList>
#include <gtest/gtest.h>

namespace scripttest {

struct FixtureModule {
    QString name;
    QList<QStringList> lines;  // the tab-separated fields of each registration
};

inline QList<FixtureModule> LoadModules()
{
    // NWM_TEST_DATA overrides the compiled-in NWM_TEST_DATA_DIR, so the data can be moved without
    // rebuilding.
    QFile f(qEnvironmentVariable("NWM_TEST_DATA", NWM_TEST_DATA_DIR) + "/script/module_declarations.txt");
    // EXPECT rather than ASSERT: if the open fails, readAll yields nothing, the only resulting
    // empty line is skipped, and the test goes on with an empty list.
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
    QList<FixtureModule> modules;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n')) {
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        QStringList fields = line.split('\t');
        if (fields[0] == "module")
            modules.append({fields[1], {}});
        else
            modules.last().lines.append(fields);
    }
    return modules;
}

// Registers one module's lines; every method, getter and setter goes to the given handler.
inline void RegisterModule(TfsScript* s, const FixtureModule& m, const TfsCallMethodEvent& handler)
{
    for (const QStringList& f : m.lines) {
        // A row with an unknown first field is ignored, and a 'property' row gets only a getter,
        // which answers an invalid QVariant.
        if (f[0] == "enum")
            s->AddEnum(f[1], f[2]);
        else if (f[0] == "set")
            s->AddEnumSet(f[1], f[2]);
        else if (f[0] == "class")
            s->AddClass(f[1], f[2]);
        else if (f[0] == "method")
            s->FindClass(f[1])->AddMethod(f[2], handler);
        else if (f[0] == "constructor")
            s->FindClass(f[1])->AddConstructor(f[2], handler);
        else if (f[0] == "property")
            s->FindClass(f[1])->AddProperty(f[2], f[3], [](void*, const QString&, const QString&) { return QVariant(); });
        else if (f[0] == "indexproperty")
            s->FindClass(f[1])->AddIndexProperty(f[2], f[3], f[4], handler);
    }
}

} // namespace scripttest
