// Registration by declaration text: every declaration the calculation modules register is accepted
// unchanged and reaches its handler with the registering class, the upper-case name, each argument in
// declaration order with its type and default, and writes back every var argument.

#include "ModuleFixture.h"
#include "ScriptTestSupport.h"
#include "host/script/TfsRTTIModule.h"

#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace scripttest;

namespace {

// What the last call into Recorder carried: class and method name as the engine passed them, and
// the arguments with their parameter info in order.
struct Recorded {
    QString className;
    QString method;
    QVariantList args;
    QList<TfsParamInfo> params;
};

// Each call overwrites it, and tests clear it before a run so a call that never arrives leaves it
// empty.
Recorded gLast;
int gObject = 0;  // the instance every test object stands for
// Upper-cased enum and set type names, copied from the fixture in SetUp so Recorder can type var
// arguments.
QHash<QString, int> gEnumTypes;

bool IsIntType(const QString& t, const QHash<QString, int>& enumTypes)
{
    return t.compare("Integer", Qt::CaseInsensitive) == 0 || t.compare("Int64", Qt::CaseInsensitive) == 0
        || enumTypes.contains(t.toUpper());
}

// The value written into a var argument by its declared type; each differs from Literal's value
// for that type (42 against 7, 4.25 against 1.5), and a type matching none, such as a class, gets
// the test object.
QVariant WrittenBack(const QString& type, const QHash<QString, int>& enumTypes)
{
    if (IsIntType(type, enumTypes))
        return qlonglong(42);
    if (type.compare("double", Qt::CaseInsensitive) == 0 || type == "TDateTime")
        return 4.25;
    if (type == "String")
        return QString("back");
    if (type == "Boolean")
        return true;
    return ObjectToVar(&gObject);
}

// Handler for every fixture method: records the call, writes each var argument back as it goes,
// and returns an empty value whatever the result type.
QVariant Recorder(void*, const QString& cls, const QString& name, TfsMethodHelper& h)
{
    // Clearing args and params first keeps entries of an earlier call out.
    gLast = {cls, name, {}, {}};
    for (int i = 0; i < h.Count(); ++i) {
        gLast.args << h.Param(i);
        gLast.params << h.ParamInfo(i);
        if (h.ParamInfo(i).IsVar)
            h.SetParam(i, WrittenBack(h.ParamInfo(i).TypeName, gEnumTypes));
    }
    return {};
}

// A literal of the declared type for a required argument.
QString Literal(const QString& type, const QHash<QString, int>& enumTypes)
{
    if (IsIntType(type, enumTypes))
        return "7";
    if (type.compare("double", Qt::CaseInsensitive) == 0 || type == "TDateTime")
        return "1.5";
    if (type == "String")
        return "'s'";
    if (type == "Boolean")
        return "True";
    if (type == "Variant")
        return "1";
    return "nil";
}

// The default as written in the declaration, read independently of the engine.
QVariant ExpectedDefault(const QString& text, const QString& type, const QHash<QString, int>& constants,
                         const QHash<QString, int>& enumTypes)
{
    QString t = text.trimmed();
    if (t.compare("false", Qt::CaseInsensitive) == 0 || t.compare("true", Qt::CaseInsensitive) == 0)
        return t.compare("true", Qt::CaseInsensitive) == 0;
    if (t == "nil")
        return {};
    if (t == "''")
        return QString();
    // Named defaults are looked up before the type, so an enum value gives its index and a set
    // member its bit, e.g. the third member of a set gives 4.
    if (constants.contains(t.toUpper()))
        return qlonglong(constants.value(t.toUpper()));
    // A double default is parsed as a number, "1.5" giving 1.5; integer types read as qlonglong;
    // anything else stays as written.
    if (type.compare("double", Qt::CaseInsensitive) == 0)
        return t.toDouble();
    if (IsIntType(type, enumTypes))
        return t.toLongLong();
    return t;
}

class ModuleDeclarations : public ::testing::Test {
protected:
    void SetUp() override
    {
        modules = LoadModules();
        for (const FixtureModule& m : modules)
            for (const QStringList& f : m.lines) {
                if (f[0] != "enum" && f[0] != "set")
                    continue;
                enumTypes.insert(f[1].toUpper(), 0);
                QStringList values = f[2].split(',');
                for (int i = 0; i < values.size(); ++i)
                    constants.insert(values[i].toUpper(), f[0] == "set" ? 1 << i : i);
            }
        gEnumTypes = enumTypes;
        for (const FixtureModule& m : modules) {
            FixtureModule copy = m;
            // Each id is kept so TearDown can take the module out of fsRTTIModules() again; the
            // factory holds its own copy of the module data.
            ids.push_back(fsRTTIModules().Add(m.name, [copy](TfsScript* s) {
                auto module = std::make_unique<TfsRTTIModule>(s);
                RegisterModule(s, copy, Recorder);
                return module;
            }));
        }
    }
    void TearDown() override
    {
        for (auto id : ids)
            fsRTTIModules().Remove(id);
    }

    QList<FixtureModule> modules;
    QHash<QString, int> constants;
    QHash<QString, int> enumTypes;
    std::vector<TfsRTTIModuleId> ids;
};

TEST_F(ModuleDeclarations, RegisterUnchangedAndReachTheirHandlerWithRequiredArgumentsOnly)
{
    // Made after SetUp added the modules; joining the errors into one string prints them all on
    // failure.
    TfsScript s;
    ASSERT_EQ(s.RegistrationErrors().join("\n").toStdString(), "");
    int calls = 0;
    for (const FixtureModule& m : modules)
        for (const QStringList& f : m.lines) {
            if (f[0] != "method")
                continue;
            const QString& cls = f[1];
            const QString& decl = f[2];
            SCOPED_TRACE((cls + " " + decl).toStdString());
            // The greedy (.*) runs to the last ')', so for "function F(A: Integer): Boolean;"
            // group 4 is "A: Integer" and the result type stays outside.
            QRegularExpression head(R"(^(function|procedure)\s+(\w+)\s*(\((.*)\))?)");
            auto hm = head.match(decl);
            ASSERT_TRUE(hm.hasMatch());
            QString name = hm.captured(2);
            // parameters as written: groups split by ';', each "[const|var] A, B: Type [= default]"
            struct P { QString name, type, def; bool isVar; };
            QList<P> params;
            // Empty groups, such as after a trailing ';', are skipped; "var AtValDate: TDateTime"
            // gives one var parameter of type TDateTime with no default.
            for (QString group : hm.captured(4).split(';', Qt::SkipEmptyParts)) {
                group = group.trimmed();
                bool isVar = group.startsWith("var ");
                if (isVar || group.startsWith("const "))
                    group = group.mid(group.indexOf(' ') + 1);
                QString names = group.section(':', 0, 0), rest = group.section(':', 1);
                QString type = rest.section('=', 0, 0).trimmed();
                // "\x01" marks a parameter without default, apart from an empty default.
                QString def = rest.contains('=') ? rest.section('=', 1).trimmed() : QString("\x01");
                for (const QString& n : names.split(','))
                    params.append({n.trimmed(), type, def, isVar});
            }
            QStringList args, vars;
            // Only the leading parameters without default get arguments; from the first default
            // on, the engine must supply the declared defaults.
            for (int i = 0; i < params.size() && params[i].def == "\x01"; ++i) {
                if (params[i].isVar) {
                    // A var argument needs a variable: v<i> gets the parameter's type and its
                    // index as name so it can be read back after the run.
                    vars << QString("v%1: %2;").arg(i).arg(params[i].type);
                    args << QString("v%1").arg(i);
                } else {
                    args << Literal(params[i].type, enumTypes);
                }
            }
            s.AddObject("Obj", &gObject, cls);
            // E.g. "procedure Foo(A: Integer; var B: String)" gives "var v1: String;" then "begin
            // Obj.Foo(7, v1); end.", and a method without required arguments is called without
            // parentheses.
            QString text = (vars.isEmpty() ? QString() : "var " + vars.join(" ")) + "\nbegin Obj." + name
                + (args.isEmpty() ? QString() : "(" + args.join(", ") + ")") + "; end.";
            gLast = {};
            ASSERT_EQ(Outcome(s, text).toStdString(), "ok") << text.toStdString();
            ++calls;
            EXPECT_EQ(gLast.className, cls);
            EXPECT_EQ(gLast.method, name.toUpper());
            // Every declared parameter arrives, defaults included, so both lists can be indexed by
            // i below.
            ASSERT_EQ(gLast.args.size(), params.size());
            for (int i = 0; i < params.size(); ++i) {
                SCOPED_TRACE(params[i].name.toStdString());
                EXPECT_EQ(gLast.params[i].Name, params[i].name);
                EXPECT_EQ(gLast.params[i].IsVar, params[i].isVar);
                const QVariant& got = gLast.args[i];
                if (params[i].def != "\x01") {
                    QVariant want = ExpectedDefault(params[i].def, params[i].type, constants, enumTypes);
                    EXPECT_EQ(got, want) << params[i].def.toStdString();
                } else if (!params[i].isVar) {
                    QString lit = Literal(params[i].type, enumTypes);
                    // Maps the literal back to the value the engine should deliver: integers and
                    // Variant's 1 as qlonglong, nil as an invalid QVariant.
                    QVariant want = lit == "7" ? QVariant(qlonglong(7)) : lit == "1.5" ? QVariant(1.5)
                        : lit == "'s'" ? QVariant(QString("s")) : lit == "True" ? QVariant(true)
                        : lit == "1" ? QVariant(qlonglong(1)) : QVariant();
                    EXPECT_EQ(got, want);
                } else {
                    // After the run v<i> must hold what the handler wrote; an object, recognised
                    // by the void* meta type of WrittenBack's value, is compared by the object it
                    // points to.
                    QVariant back = s.GetVariable(QString("v%1").arg(i));
                    QVariant want = WrittenBack(params[i].type, enumTypes);
                    if (want.metaType().id() == QMetaType::VoidStar)
                        EXPECT_EQ(VarToObject(back), &gObject);
                    else
                        EXPECT_EQ(back, want);
                }
            }
        }
    // The exact count of method lines in the modules, so lines the parsing above skips fail the
    // test.
    EXPECT_EQ(calls, 233);
}

TEST_F(ModuleDeclarations, VarArgumentsComeBackTyped)
{
    TfsScript s;
    s.AddObject("FinanceCore", &gObject, "DINWMCalcExtFunc");
    // the handler writes every var argument back; these are the ones of Get_ContractMaxFull
    auto* cls = s.FindClass("DINWMCalcExtFunc");
    cls->AddMethod("function Get_ContractMaxFull( ProductDBID: Int64 ; ToValDate: TDateTime ;var AtValDate: TDateTime ;"
                   " WinPartMode: TWinPartMode ; GiveFirst: Boolean ;var MaxFull: double): Boolean;",
                   [&](void*, const QString&, const QString&, TfsMethodHelper& h) {
                       for (int i = 0; i < h.Count(); ++i)
                           if (h.ParamInfo(i).IsVar)
                               h.SetParam(i, WrittenBack(h.ParamInfo(i).TypeName, enumTypes));
                       return QVariant(true);
                   });
    // d and m receive 4.25 each, so FloatToStr gives "4.25" twice, and ok takes the handler's
    // True.
    EXPECT_EQ(Outcome(s, "function Main: Variant; var d: TDateTime; m: Double; ok: Boolean;\n"
                         "begin ok := FinanceCore.Get_ContractMaxFull(1, 2, d, wpmNone, False, m);\n"
                         "Result := FloatToStr(d) + ' ' + FloatToStr(m) + ' ' + BoolToStr(ok, True); end; begin end.")
                  .toStdString(),
              "4.25 4.25 True");
}

TEST_F(ModuleDeclarations, SetsArriveAsMasks)
{
    TfsScript s;
    s.AddObject("FinanceCore", &gObject, "DINWMCalcExtFunc");
    // Both + and or combine set members into one mask: 5 and 3 are the sums of the members' bits.
    ASSERT_EQ(Outcome(s, "begin FinanceCore.Get_CalcModuleList(OmotCareer + OmotCalcExecutor); end."), "ok");
    EXPECT_EQ(gLast.args.value(0), QVariant(qlonglong(5)));
    ASSERT_EQ(Outcome(s, "begin FinanceCore.Get_CalcModuleList(OmotCareer or OmotBruttoCalculation); end."), "ok");
    EXPECT_EQ(gLast.args.value(0), QVariant(qlonglong(3)));
    // Called without its argument, the method receives the empty mask 0.
    ASSERT_EQ(Outcome(s, "begin FinanceCore.Get_CalcModuleList; end."), "ok");
    EXPECT_EQ(gLast.args.value(0), QVariant(qlonglong(0)));
    // an enumeration-typed parameter accepts any integer, and names are case-insensitive
    ASSERT_EQ(Outcome(s, "begin financecore.do_writelog('m', 17); end."), "ok");
    EXPECT_EQ(gLast.method, "DO_WRITELOG");
    EXPECT_EQ(gLast.args.value(1), QVariant(qlonglong(17)));
}

TEST_F(ModuleDeclarations, ModuleListAddedAgainChangesNothing)
{
    TfsScript s;
    s.AddRTTI();
    EXPECT_TRUE(s.RegistrationErrors().isEmpty());
    s.Clear();
    s.AddRTTI();
    EXPECT_TRUE(s.RegistrationErrors().isEmpty());
    // The three constants land in separate decimal digits, ones for sbmBoth, tens for ltInfo and
    // hundreds for OsfCommissionsQVXML, so 821 checks each one.
    EXPECT_EQ(Outcome(s, "function Main: Variant; begin Result := sbmBoth + ltInfo * 10 + OsfCommissionsQVXML * 100; end; begin end."),
              "821");
}

// An identical repeated registration is accepted; a different one is refused with a message
// holding both versions, and declarations naming unknown types or parents are refused.
TEST(ScriptRegistration, ConflictsAndUnknownTypesAreRefusedNamingBoth)
{
    TfsScript s;
    s.AddEnum("TStructBookingMode", "sbmNone,sbmBoth,sbmEV,sbmUV");
    s.AddEnum("TStructBookingMode", "sbmNone,sbmBoth,sbmEV,sbmUV");  // the same again: accepted
    try {
        s.AddEnum("TStructBookingMode", "sbmNone,sbmEV");
        FAIL() << "no error";
    } catch (const EfsRegistrationError& e) {
        EXPECT_TRUE(e.Message().contains("sbmNone, sbmBoth, sbmEV, sbmUV")) << e.Message().toStdString();
        EXPECT_TRUE(e.Message().contains("sbmNone, sbmEV")) << e.Message().toStdString();
    }
    s.AddConst("Limit", "Integer", 5);
    s.AddConst("Limit", "Integer", 5);
    EXPECT_THROW(s.AddConst("Limit", "Integer", 6), EfsRegistrationError);
    EXPECT_THROW(s.AddConst("sbmBoth", "Integer", 7), EfsRegistrationError);
    auto* cls = s.AddClass("TThing", "TObject");
    try {
        cls->AddMethod("procedure Use(A: DIUnknownThing);", {});
        FAIL() << "no error";
    } catch (const EfsRegistrationError& e) {
        EXPECT_TRUE(e.Message().contains("DIUnknownThing")) << e.Message().toStdString();
    }
    EXPECT_THROW(s.AddClass("TOther", "TNoSuchParent"), EfsRegistrationError);
}

} // namespace
