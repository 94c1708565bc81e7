// The framework's registrations as scripts see them: script modules added through AddScriptModule reach
// every new engine, in order, and leave no handler behind; global functions declared with the host's
// registries are callable from any script.

#include "ScriptTestSupport.h"
#include "host/framework/HostRegistries.h"

#include <gtest/gtest.h>

using scripttest::Outcome;

namespace {

// Shared by every test in this file and emptied in SetUp, so each test sees only its own engines'
// instantiations.
QStringList created;  // module classes as engines instantiate them

// Every instantiation of Module<N> appends "TModuleN" to created and publishes TPublishedN, whose
// Ping answers N; N is a template constant, so the lambda captures nothing.
template <int N>
struct Module : TfsRTTIModule {
    explicit Module(TfsScript* s) : TfsRTTIModule(s)
    {
        created << QString("TModule%1").arg(N);
        s->AddClass(QString("TPublished%1").arg(N), "TObject")
            ->AddMethod("function Ping: Integer;", [](void*, const QString&, const QString&, TfsMethodHelper&) {
                return QVariant(N);
            });
    }
    static const TfsRTTIModuleClass ClassRef;
};

// The factory hands the engine a new Module<N>, and the module name depends only on N.
template <int N>
const TfsRTTIModuleClass Module<N>::ClassRef{N == 1 ? "TModule1" : "TModule2",
                                             [](TfsScript* s) -> TfsRTTIModule* { return new Module<N>(s); }};

class ScriptFramework : public ::testing::Test {
protected:
    void SetUp() override { created.clear(); }
    // Holds the script module list. After DropScriptModules it reports nullptr, and
    // AddScriptModule then throws, as the third test checks.
    THostRegistries registries;
};

TEST_F(ScriptFramework, EveryNewEngineInstantiatesTheModulesInOrder)
{
    // The libraries' own modules are counted first so the final check compares against this
    // baseline, not against zero.
    const int hostModules = fsRTTIModules().Count(); // the libraries' own classes
    AddScriptModule(Module<2>::ClassRef);
    AddScriptModule(Module<1>::ClassRef);
    TfsScript first;
    TfsScript second;
    // Modules were added as 2 then 1. Each engine instantiates them in that order, so two engines
    // give four entries.
    EXPECT_EQ(created, (QStringList{"TModule2", "TModule1", "TModule2", "TModule1"}));
    EXPECT_TRUE(first.FindClass("TPublished1") && first.FindClass("TPublished2"));
    RemoveScriptModule(Module<1>::ClassRef);
    RemoveScriptModule(Module<2>::ClassRef);
    EXPECT_EQ(fsRTTIModules().Count(), hostModules);
}

TEST_F(ScriptFramework, AModuleRemovedWhileEnginesExistLeavesNoHandler)
{
    AddScriptModule(Module<1>::ClassRef);
    TfsScript s;
    // Only the address matters; Ping ignores the instance.
    static int instance;
    s.AddObject("P", &instance, "TPublished1");
    s.Lines = QString("function Main: Variant;\nbegin Result := P.Ping; end;\nbegin end.").split('\n');
    ASSERT_TRUE(s.Compile()) << s.ErrorMsg().toStdString();
    EXPECT_EQ(s.CallFunction("Main"), QVariant(qlonglong(1)));
    RemoveScriptModule(Module<1>::ClassRef);
    EXPECT_EQ(registries.ScriptModules()->Count(), 0);
    try {
        s.CallFunction("Main");
        FAIL() << "no error";
    } catch (const EfsScriptError& e) {
        // Column 19 is the 'Ping' of "begin Result := P.Ping;": the compiled call now finds no
        // handler.
        EXPECT_EQ(e.ErrorPos().toStdString(), "2:19");
    }
    TfsScript later;
    EXPECT_FALSE(later.FindClass("TPublished1"));
}

TEST_F(ScriptFramework, DroppingTheListWithdrawsItsModulesAndLaterRemovalsRemoveNothing)
{
    const int hostModules = fsRTTIModules().Count(); // the libraries' own classes
    AddScriptModule(Module<1>::ClassRef);
    AddScriptModule(Module<2>::ClassRef);
    // Dropping the list takes its modules out of the global module list at once. The later
    // RemoveScriptModule finds nothing to remove, and a new engine instantiates nothing.
    registries.DropScriptModules();
    EXPECT_EQ(registries.ScriptModules(), nullptr);
    EXPECT_EQ(fsRTTIModules().Count(), hostModules);
    RemoveScriptModule(Module<2>::ClassRef);
    TfsScript s;
    EXPECT_TRUE(created.isEmpty());
    EXPECT_THROW(AddScriptModule(Module<1>::ClassRef), Exception);
}

TEST_F(ScriptFramework, DeclaredGlobalFunctionsAreCallableFromScripts)
{
    QVariantList seen;
    int owner = 0;
    TGlobalFunctionDeclaration premium;
    premium.Owner = &owner;
    premium.Name = "GetContractPeriodPremium";
    // Each argument is name, optional flag and default; omitted optional arguments are filled from
    // these defaults in order.
    premium.Arguments = {{"AContractID", false, {}}, {"APeriodDate", false, {}}, {"ACheckContractDateRange", true, false},
                         {"AEndLastPeriodAtExactQuitDate", true, true}, {"AAmountNo", true, "0"}, {"AQueryAsYP", true, false}};
    premium.Call = [&](const QVariantList& args) {
        seen = args;
        return VarIsNull(args[0]) ? QVariant() : QVariant(args[0].toDouble() * 2);
    };
    registries.GlobalFunctions.Add(premium);
    // A second declaration under the same name throws.
    EXPECT_THROW(registries.GlobalFunctions.Add(premium), Exception);

    TfsScript s;
    EXPECT_EQ(Outcome(s, "function Main: Variant; begin Result := GetContractPeriodPremium(21, 0, True); end; begin end."), "42");
    // 21 and 0 arrive as qlonglong, True is passed, and the last three come from the defaults:
    // true, "0", false. 21 × 2 gives the "42" above.
    EXPECT_EQ(seen, (QVariantList{qlonglong(21), qlonglong(0), true, true, QString("0"), false}));
    // Null reaches the call unchanged, and the invalid QVariant it returns reads as "Null".
    EXPECT_EQ(Outcome(s, "function Main: Variant; begin Result := GetContractPeriodPremium(Null, Null); end; begin end."), "Null");
    EXPECT_TRUE(VarIsNull(seen[0]) && VarIsNull(seen[1]));

    s.Lines = QString("function Main: Variant;\nbegin Result := GetContractPeriodPremium(1, 2); end;\nbegin end.").split('\n');
    ASSERT_TRUE(s.Compile());
    // RemoveOwner withdraws every declaration whose Owner is &owner. The already compiled call
    // then throws, and a fresh compile fails at column 7, where the name starts.
    registries.RemoveOwner(&owner);
    EXPECT_EQ(registries.GlobalFunctions.Count(), 0);
    EXPECT_THROW(s.CallFunction("Main"), EfsScriptError);
    EXPECT_TRUE(Outcome(s, "begin GetContractPeriodPremium(1, 2); end.").startsWith("compile 1:7"));
}

} // namespace
