// The host side: classes with methods, properties, index properties and events; interfaces and their
// counts; calling script functions from C++; re-entry; errors passing through; globals and global functions.

#include "ScriptTestSupport.h"
#include "host/rtl/Interfaces.h"
#include "host/script/TCVBFrameworkScriptGlobalFunctions.h"
#include "host/script/TScriptGlobalFunctions.h"
#include "host/script/TfsRTTIModule.h"

#include <gtest/gtest.h>

#include <algorithm>

using scripttest::Outcome;

namespace {

// The host state behind Acc. onChange keeps whatever handler the script assigns to OnChange, so
// C++ can fire it later.
struct Account {
    double balance = 0;
    QStringList items{"a", "b", "c"};
    TfsEventHandler onChange;
};

class IThing : public virtual IInterface {
public:
    NWM_IID("{6C1D9A52-3B7E-4F0A-9D2B-7E5A1C3F8B10}");
    virtual IThing* Child() = 0;
};

// The three IInterface methods forward to TInterfacedObject, so the reference count lives there.
// Child hands back the stored pointer as is, and the tests release both objects themselves.
class Thing : public TInterfacedObject, public IThing {
public:
    long QueryInterface(const TGUID& iid, void** obj) override { return TInterfacedObject::QueryInterface(iid, obj); }
    int _AddRef() override { return TInterfacedObject::_AddRef(); }
    int _Release() override { return TInterfacedObject::_Release(); }
    IThing* Child() override { return child; }
    IThing* child = nullptr;
};

class HostApi : public ::testing::Test {
protected:
    // Every test in this fixture gets an engine with TAccount bound to account as Acc, plus
    // DIThing, before the test adds its own registrations.
    void SetUp() override
    {
        auto* cls = s.AddClass("TAccount", "TObject");
        // Adds A to the balance, writes the new balance back into the var parameter Total, and
        // answers true only for class "TAccount", method "ADD" (the name upper-cased) and Note
        // left at its '' default. From balance 10, Add(5, t) gives balance 15, t 15, True.
        cls->AddMethod("function Add(A: Integer; var Total: Double; Note: String = ''): Boolean;",
                       [](void* inst, const QString& c, const QString& m, TfsMethodHelper& h) {
                           auto* acc = static_cast<Account*>(inst);
                           acc->balance += h.Param(0).toDouble();
                           h.SetParam(1, acc->balance);
                           return QVariant(c == "TAccount" && m == "ADD" && h.Param(2) == QString());
                       });
        cls->AddMethod("procedure Fail(Silent: Boolean);", [](void*, const QString&, const QString&, TfsMethodHelper& h) {
            // Silent raises EAbort through Abort; otherwise a plain Exception with its own message
            // leaves the handler.
            if (h.Param(0).toBool())
                Abort();
            throw Exception("host says no");
            return QVariant();
        });
        cls->AddProperty(
            "Balance", "Double", [](void* inst, const QString&, const QString&) { return QVariant(static_cast<Account*>(inst)->balance); },
            [](void* inst, const QString&, const QString&, const QVariant& v) { static_cast<Account*>(inst)->balance = v.toDouble(); });
        cls->AddIndexProperty(
            "Items", "Integer", "String",
            [](void* inst, const QString&, const QString&, TfsMethodHelper& h) {
                // value() answers an empty string for an index outside the list. The setter below
                // indexes directly, so it needs an index within the list.
                return QVariant(static_cast<Account*>(inst)->items.value(h.Param(0).toInt()));
            },
            [](void* inst, const QString&, const QString&, TfsMethodHelper& h) {
                static_cast<Account*>(inst)->items[h.Param(0).toInt()] = h.Param(1).toString();
                return QVariant();
            });
        cls->AddEvent("OnChange", "(Amount: Double)", [](void* inst, const QString&, TfsEventHandler handler) {
            static_cast<Account*>(inst)->onChange = std::move(handler);
        });
        // Acc refers to the fixture's own account, so tests can check its fields after a script
        // has run.
        s.AddObject("Acc", &account, "TAccount");

        auto* thing = s.AddClass("DIThing", "DIInterface");
        thing->AddMethod("function Get_Child: DIThing;", [](void* inst, const QString&, const QString&, TfsMethodHelper&) {
            // inst arrives as an IInterface pointer and is cast across to IThing. A nil child
            // becomes a nil interface Variant, which is why Assigned answers false later.
            auto* self = dynamic_cast<IThing*>(static_cast<IInterface*>(inst));
            IThing* c = self->Child();
            return IntfToVar(c);
        });
    }

    TfsScript s;
    Account account;
};

TEST_F(HostApi, MethodsPropertiesAndIndexPropertiesWithVarWriteBack)
{
    // Traced: Balance 10, Add(5, t) makes 15 and t 15, ok True; Items[1] becomes 'x' + 'c'.
    EXPECT_EQ(Outcome(s, "function Main: Variant; var t: Double; ok: Boolean;\n"
                         "begin Acc.Balance := 10; ok := Acc.Add(5, t); Acc.Items[1] := 'x' + Acc.Items[2];\n"
                         "Result := FloatToStr(t) + ' ' + BoolToStr(ok, True) + ' ' + Acc.Items[1] + ' ' + FloatToStr(Acc.Balance); end; begin end.")
                  .toStdString(),
              "15 True xc 15");
    EXPECT_EQ(account.items[1], "xc");
}

TEST_F(HostApi, EventFiredFromCppRunsTheScriptProcedure)
{
    // The main block assigns the procedure to the event, so Execute must run before C++ fires it;
    // Seen starts at 0, and firing 2.5 then 1.0 totals 3.5.
    s.Lines = QString("var Seen: Double;\nprocedure Changed(Amount: Double); begin Seen := Seen + Amount; end;\n"
                      "begin Acc.OnChange := Changed; end.").split('\n');
    ASSERT_TRUE(s.Compile()) << s.ErrorMsg().toStdString();
    s.Execute();
    ASSERT_TRUE(bool(account.onChange));
    account.onChange({2.5});
    account.onChange({1.0});
    EXPECT_EQ(s.GetVariable("Seen"), QVariant(3.5));
}

TEST_F(HostApi, InterfaceReleasedWhenTheScriptDropsIt)
{
    auto* parent = new Thing;
    auto* child = new Thing;
    parent->child = child;
    const int start = child->RefCount();
    s.AddInterface("Root", static_cast<IThing*>(parent), "DIThing");
    // Get_Child is called twice: once into c and once with the result discarded. Clearing c must
    // leave the child's count where it started, so neither call leaves a reference behind.
    EXPECT_EQ(Outcome(s, "var c: DIThing; v: Variant;\nbegin c := Root.Get_Child; v := 1; Root.Get_Child; c := nil; end.")
                  .toStdString(),
              "ok");
    EXPECT_EQ(child->RefCount(), start);
    // still held while a script variable has it, released when the script drops it
    ASSERT_EQ(Outcome(s, "var c: DIThing;\nbegin c := Root.Get_Child; end."), "ok");
    EXPECT_EQ(child->RefCount(), start + 1);  // the script's global keeps it until the next run
    // Clear drops the script's global, bringing the count back to start.
    s.Clear();
    EXPECT_EQ(child->RefCount(), start);
    // Releases the references the test itself holds, after the engine has let go of its own.
    child->_Release();
    parent->_Release();
}

TEST_F(HostApi, CallOnNilIsAnErrorAtItsPosition)
{
    EXPECT_EQ(Outcome(s, "var c: DIThing;\nbegin\n  c := nil;\n  c.Get_Child;\nend.").toStdString(),
              "error 4:5: Cannot call 'Get_Child' on a nil object");
}

// An object reaches a method, property or event of another class neither through a Variant nor through a
// downcast: the conversion is checked when it runs. A downcast of an object held through an interface is
// let through (its handlers ask it for their interface), one of a plain object cannot be told and is refused.
TEST_F(HostApi, ObjectConversionsAndDowncastsAreCheckedWhenTheyRun)
{
    auto* derived = s.AddClass("TSavingsAccount", "TAccount");
    derived->AddProperty("Rate", "Double", [](void*, const QString&, const QString&) { return QVariant(0.5); });
    s.AddClass("DIThingEx", "DIThing");
    // ObjectToVar of an Account registered under no class gives the "no known class" case below.
    s.AddMethod("function Anything: Variant;", [this](void*, const QString&, const QString&, TfsMethodHelper&) {
        return ObjectToVar(&account);  // an object of no class the script knows
    });
    auto* parent = new Thing;
    auto* child = new Thing;
    parent->child = child;
    s.AddInterface("Root", static_cast<IThing*>(parent), "DIThing");
    const struct {
        const char* script;
        const char* outcome;
    } cases[] = {
        {"var v: Variant; t: DIThing;\nbegin v := Acc; t := v; t.Get_Child; end.",
         "error 2:22: Invalid class typecast: an object of class TAccount is not a DIThing"},
        {"var a: TAccount;\nbegin a := Anything; a.Balance := 1; end.",
         "error 2:12: Invalid class typecast: an object of no known class is not a TAccount"},
        {"var v: Variant; a: TAccount;\nbegin v := Root; a := v; end.",
         "error 2:23: Invalid class typecast: an object of class DIThing is not a TAccount"},
        {"var x: TSavingsAccount; r: Double;\nbegin x := Acc; r := x.Rate; end.",
         "error 2:12: Invalid class typecast: an object of class TAccount is not a TSavingsAccount"},
        {"var v: Variant; a: TAccount;\nbegin v := Acc; a := v; a.Balance := 2; end.", "ok"},
        {"var x: DIThingEx;\nbegin x := Root.Get_Child; x.Get_Child; end.", "ok"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Outcome(s, c.script).toStdString(), c.outcome) << c.script;
    EXPECT_EQ(account.balance, 2);
    // Clear comes before the releases so the script's globals drop their references first.
    s.Clear();
    child->_Release();
    parent->_Release();
}

TEST_F(HostApi, HandlerExceptionsPassUnchangedUnlessCaught)
{
    EXPECT_EQ(Outcome(s, "begin Acc.Fail(True); end.").toStdString(), "EAbort: Operation aborted");
    EXPECT_EQ(Outcome(s, "begin Acc.Fail(False); end.").toStdString(), "Exception: host says no");
    // Script except clauses match by class: the plain Exception skips the EAbort clause and is
    // caught by the Exception clause with its message intact.
    EXPECT_EQ(Outcome(s, "function Main: Variant; begin try Acc.Fail(False); except on E: EAbort do Result := 'abort';"
                         " on E: Exception do Result := E.ClassName + ': ' + E.Message; end; end; begin end.")
                  .toStdString(),
              "Exception: host says no");
    // A bare raise re-raises the original EAbort unchanged.
    EXPECT_EQ(Outcome(s, "begin try Acc.Fail(True); except raise; end; end.").toStdString(), "EAbort: Operation aborted");
}

TEST_F(HostApi, CallsAScriptFunctionByNameWithVarArguments)
{
    s.Lines = QString("function GetCareerPercent(var AUVPercent: Double; var APercentMode: Integer): Variant;\n"
                      "begin AUVPercent := AUVPercent + 1.5; APercentMode := APercentMode + 1; Result := 2.5; end;\n"
                      "function Unassigned_: Variant; begin end;\nbegin end.").split('\n');
    ASSERT_TRUE(s.Compile()) << s.ErrorMsg().toStdString();
    QVariantList args{0.0, 3};
    EXPECT_EQ(s.CallFunction("GetCareerPercent", args), QVariant(2.5));
    // Var arguments come back through args: 0.0 becomes 1.5, and the Integer 3 returns as
    // qlonglong 4.
    EXPECT_EQ(args, (QVariantList{1.5, qlonglong(4)}));
    // A function that never assigns Result answers Null.
    EXPECT_TRUE(VarIsNull(s.CallFunction("Unassigned_")));
}

TEST_F(HostApi, ReentryGetsItsOwnActivation)
{
    // Reenter calls back into the same engine while Main is still running.
    s.AddMethod("function Reenter: Integer;", [this](void*, const QString&, const QString&, TfsMethodHelper&) {
        return s.CallFunction("Inner");
    });
    // The nested call runs in its own activation: Main still reads X as 1 after Inner set 99,
    // while Inner's Result 7 comes back through Reenter.
    EXPECT_EQ(Outcome(s, "var X: Integer;\nfunction Inner: Integer; begin X := 99; Result := 7; end;\n"
                         "function Main: Variant; var r: Integer; begin X := 1; r := Reenter; Result := IntToStr(X) + ' ' + IntToStr(r); end;\n"
                         "begin end.")
                  .toStdString(),
              "1 7");
}

TEST_F(HostApi, GlobalsAreSeenByTheNextCompileAndWithdrawnAtTheirPosition)
{
    auto* thing = new Thing;
    EXPECT_TRUE(Outcome(s, "begin TestCore.Get_Child; end.").startsWith("compile 1:7: Undeclared identifier"));
    // The global is process-wide and only compiles done after registering see it; thing has no
    // child, so Main answers false.
    TCVBFrameworkScriptGlobalFunctions::RegisterGlobalScriptVar("TestCore", "DIThing", IntfToVar(static_cast<IThing*>(thing)));
    s.Lines = QString("function Main: Variant; begin\n  Result := Assigned(TestCore.Get_Child);\nend; begin end.").split('\n');
    ASSERT_TRUE(s.Compile()) << s.ErrorMsg().toStdString();
    EXPECT_EQ(s.CallFunction("Main"), QVariant(false));
    // Removing the global releases the registry's reference, leaving only the test's own at 1.
    TCVBFrameworkScriptGlobalFunctions::RemoveGlobalScriptVar("TestCore");
    EXPECT_EQ(thing->RefCount(), 1);
    try {
        s.CallFunction("Main");
        FAIL() << "no error";
    } catch (const EfsScriptError& e) {
        EXPECT_EQ(e.ErrorPos().toStdString(), "2:22");
        EXPECT_EQ(e.Message().toStdString(), "The global 'TestCore' no longer exists");
    }
    thing->_Release();
}

TEST_F(HostApi, GlobalFunctionsGetDefaultsAndNull)
{
    QVariantList seen;
    // Register returns the id that Unregister takes, and the callback also receives the function's
    // name.
    auto id = TScriptGlobalFunctions::Register(
        "GetContractPeriodPremium",
        {{"AContractID", false, {}}, {"APeriodDate", false, {}}, {"ACheckContractDateRange", true, false},
         {"AEndLastPeriodAtExactQuitDate", true, true}, {"AAmountNo", true, "0"}, {"AQueryAsYP", true, false}},
        [&](const QString&, const QVariantList& args) {
            seen = args;
            return VarIsNull(args[0]) ? QVariant() : QVariant(args[0].toDouble() * 2);
        });
    // Only the two required arguments are passed, so seen[2..5] hold the declared defaults.
    EXPECT_EQ(Outcome(s, "function Main: Variant; begin Result := GetContractPeriodPremium(21, Now); end; begin end."), "42");
    ASSERT_EQ(seen.size(), 6);
    EXPECT_EQ(seen[2], QVariant(false));
    EXPECT_EQ(seen[3], QVariant(true));
    EXPECT_EQ(seen[4], QVariant(QString("0")));
    EXPECT_EQ(Outcome(s, "function Main: Variant; begin Result := GetContractPeriodPremium(Null, Null, True); end; begin end."), "Null");
    EXPECT_TRUE(VarIsNull(seen[0]));
    // An explicit True overrides the default false at index 2.
    EXPECT_EQ(seen[2], QVariant(true));
    s.Lines = QString("begin GetContractPeriodPremium(1, 2); end.").split('\n');
    ASSERT_TRUE(s.Compile());
    TScriptGlobalFunctions::Unregister(id);
    // The script was compiled while the function was registered; executing it after Unregister
    // throws.
    EXPECT_THROW(s.Execute(), EfsScriptError);
}

TEST(ModuleList, RemovedModuleLeavesNoHandlerInLiveEngines)
{
    struct Module : TfsRTTIModule {
        explicit Module(TfsScript* s) : TfsRTTIModule(s)
        {
            s->AddClass("TLoaded", "TObject")->AddMethod("function Ping: Integer;", [](void*, const QString&, const QString&, TfsMethodHelper&) {
                return QVariant(1);
            });
            s->AddEnum("TLoadedKind", "lkA,lkB");
        }
    };
    // The module registers under its own name; every engine created while it is listed gets
    // TLoaded and TLoadedKind.
    auto id = fsRTTIModules().Add<Module>("TLoadedModule");
    TfsScript s;
    static int instance;
    s.AddObject("L", &instance, "TLoaded");
    s.Lines = QString("function Main: Variant; begin\n  Result := L.Ping + lkB;\nend; begin end.").split('\n');
    ASSERT_TRUE(s.Compile());
    // Ping answers 1 and lkB is the enum's ordinal 1, giving 2.
    EXPECT_EQ(s.CallFunction("Main"), QVariant(qlonglong(2)));
    fsRTTIModules().Remove(id);
    try {
        s.CallFunction("Main");
        FAIL() << "no error";
    } catch (const EfsScriptError& e) {
        // Column 15 is the 'Ping' of "L.Ping", whose handler went with the module.
        EXPECT_EQ(e.ErrorPos().toStdString(), "2:15");
    }
    TfsScript later;
    EXPECT_FALSE(later.FindClass("TLoaded"));
}

// What an engine offers, as a tree view lists it: a class with its members, global functions, constants
// and host variables, each by name; a module's registrations leave the list with the module.
TEST(ModuleList, TheOfferListsWhatAScriptMayUse)
{
    struct Module : TfsRTTIModule {
        explicit Module(TfsScript* s) : TfsRTTIModule(s)
        {
            TfsClassVariable* cls = s->AddClass("TOffered", "TObject");
            cls->AddMethod("function Ping(A: Integer): Integer;", [](void*, const QString&, const QString&, TfsMethodHelper&) { return QVariant(1); });
            cls->AddProperty("Amount", "Double", [](void*, const QString&, const QString&) { return QVariant(1.5); });
            s->AddMethod("function OfferedTwice(X: Double): Double;", [](void*, const QString&, const QString&, TfsMethodHelper&) { return QVariant(2.0); });
            s->AddConst("PT_Offered", "Int64", 7);
        }
    };
    auto id = fsRTTIModules().Add<Module>("TOfferModule");
    TfsScript s;
    s.AddVariable("Counter", "Integer", 3);
    TfsScript::TOffer offer = s.Offer();
    const auto offered = std::find_if(offer.Classes.begin(), offer.Classes.end(), [](const auto& c) { return c.Name == "TOffered"; });
    ASSERT_NE(offered, offer.Classes.end());
    EXPECT_EQ(offered->Parent, "TObject");
    // The members list shows the property as "Name: Type" and the method as its full declaration.
    EXPECT_EQ(offered->Members, (QStringList{"Amount: Double", "function Ping(A: Integer): Integer;"}));
    EXPECT_TRUE(offer.Functions.contains("function OfferedTwice(X: Double): Double;"));
    EXPECT_TRUE(offer.Constants.contains("PT_Offered: Int64"));
    // Only variables added to this engine appear; the module adds none.
    EXPECT_EQ(offer.Variables, QStringList{"Counter: Integer"});
    QStringList sorted = offer.Functions;
    sorted.sort(Qt::CaseInsensitive);
    // Functions are listed sorted case-insensitively, which this comparison checks.
    EXPECT_EQ(offer.Functions, sorted);
    fsRTTIModules().Remove(id);
    // The same engine's offer no longer contains the removed module's class or function.
    offer = s.Offer();
    EXPECT_TRUE(std::none_of(offer.Classes.begin(), offer.Classes.end(), [](const auto& c) { return c.Name == "TOffered"; }));
    EXPECT_FALSE(offer.Functions.contains("function OfferedTwice(X: Double): Double;"));
}

} // namespace
