// System-script namespaces on a database: functions by type list, runs by name with `var` write-back,
// missing namespaces and functions, one compile per stored text, and runs from several threads at once.

#include "host/data/ClientSQL.h"
#include "host/script/TSystemScriptRepository.h"
#include "host/script/TfsRTTIModule.h"
#include "host/script/TfsScript.h"
#include "host/rtl/Variant.h"

#include "support/TestDatabase.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

// Counts the engines built with RecordClasses. It is atomic because the thread test can build
// engines at once, and SetUp resets it after registering the module.
std::atomic<int> enginesMade{0};

// Empty stand-ins for the host's record classes; counts the engines that instantiate it.
struct RecordClasses : TfsRTTIModule {
    // Runs once for each engine built while the module is registered. That is why enginesMade
    // equals the number of compiles. Registering DIQVDataRecordEx, with DIInterface as its base,
    // lets stored scripts name it as a parameter type.
    explicit RecordClasses(TfsScript* s) : TfsRTTIModule(s)
    {
        ++enginesMade;
        s->AddClass("DIQVDataRecordEx", "DIInterface");
    }
};

const QString Products = TSystemScriptRepository::TableNameSpace("nwm_products");
// Five parameter types, then the result type last. The test matches NoResult with an empty last
// entry, and ChildAmount (written with INTEGER and Double) with this list, so type names match
// regardless of case.
const QStringList OptionAmountTypes{"DIQVDataRecordEx", "Integer", "DIQVDataRecordEx", "Integer", "double", "double"};

class SystemScripts : public DbTest {
protected:
    QStringList Catalogues() const override { return {":/nwm/catalogue/script.json"}; }
    void SetUp() override
    {
        DbTest::SetUp();
        // The module is added after DbTest::SetUp and before the counter is reset, so every engine
        // a test builds counts and none left over from setup does.
        module = fsRTTIModules().Add<RecordClasses>("TRecordClasses");
        enginesMade = 0;
    }
    void TearDown() override
    {
        // The repository and its engines are dropped first, while the module they were built with
        // is still registered.
        repository.reset();
        fsRTTIModules().Remove(module);
        DbTest::TearDown();
    }

    // Selects by namespace and name, then updates that row or inserts a new one. Storing the same
    // name again therefore replaces its text, which the run test relies on to edit a script.
    void Store(const QString& nameSpace, const QString& name, const QString& text)
    {
        TClientSQL find(db(), "main_systemscripts", csaSelect);
        find.Filters().AddFilter("namespace", nameSpace);
        find.Filters().AddFilter("name", name);
        const bool exists = find.Execute() > 0;
        TClientSQL sql(db(), "main_systemscripts", exists ? csaUpdate : csaInsert);
        if (exists) {
            sql.Filters().AddFilter("namespace", nameSpace);
            sql.Filters().AddFilter("name", name);
        }
        sql.AddField("namespace", nameSpace);
        sql.AddField("name", name);
        sql.AddField("scripttext", text);
        sql.Execute();
    }
    // The repository is created once per test and shared by every NameSpace call. Compiled engines
    // are kept across calls, so enginesMade stays meaningful.
    TSystemScriptNameSpace NameSpace(const QString& name)
    {
        if (!repository)
            repository = std::make_unique<TSystemScriptRepository>(db());
        return repository->NameSpace(name);
    }

    TfsRTTIModuleId module = 0;
    std::unique_ptr<TSystemScriptRepository> repository;
};

TEST_F(SystemScripts, FunctionNamesByTypeList)
{
    Store(Products, "options",
          "function OptionAmount(AContract: DIQVDataRecordEx; ARecNo: Integer; AOption: DIQVDataRecordEx;\n"
          "  AOptionNo: Integer; ABirthday: double): double; begin Result := 1; end;\n"
          "function ChildAmount(C: DIQVDataRecordEx; R: INTEGER; O: DIQVDataRecordEx; N: Integer; B: Double): Double;\n"
          "  begin Result := 2; end;\n"
          "function WrongOrder(R: Integer; C: DIQVDataRecordEx; O: DIQVDataRecordEx; N: Integer; B: double): double;\n"
          "  begin end;\n"
          "function TooFew(C: DIQVDataRecordEx; R: Integer; O: DIQVDataRecordEx; N: Integer): double; begin end;\n"
          "procedure NoResult(C: DIQVDataRecordEx; R: Integer; O: DIQVDataRecordEx; N: Integer; B: double); begin end;\n"
          "function IntegerResult(C: DIQVDataRecordEx; R: Integer; O: DIQVDataRecordEx; N: Integer; B: double): Integer;\n"
          "  begin end;\n"
          "begin end.");
    Store(Products, "broken", "function Broken(C: DIQVDataRecordEx; R: Integer; O: DIQVDataRecordEx; N: Integer;\n"
                              "  B: double): double; begin Result := 'xy' end;\nbegin end.");
    Store(Products, "later", "function Later(C: DIQVDataRecordEx; R: Integer; O: DIQVDataRecordEx; N: Integer;\n"
                             "  B: double): double; begin end;\nbegin end.");
    Store(TSystemScriptRepository::TableNameSpace("nwmgc_careertype"), "elsewhere",
          "function Elsewhere(C: DIQVDataRecordEx; R: Integer; O: DIQVDataRecordEx; N: Integer; B: double): double;\n"
          "  begin end;\nbegin end.");

    TSystemScriptNameSpace products = NameSpace(Products);
    // Counts the stored texts of the Products namespace: options, broken and later. The text
    // stored under nwmgc_careertype does not count.
    EXPECT_EQ(products.Count(), 3);
    // Only exact signatures match. WrongOrder has its parameters in the wrong order, TooFew has
    // four parameters, NoResult is a procedure, IntegerResult returns Integer, and Broken's text
    // does not compile.
    EXPECT_EQ(products.FunctionNames(OptionAmountTypes), (QStringList{"OptionAmount", "ChildAmount", "Later"}));
    EXPECT_EQ(products.FunctionNames({"DIQVDataRecordEx", "Integer", "DIQVDataRecordEx", "Integer", "double", ""}),
              QStringList{"NoResult"});
    // A text that fails to compile is reported as "name line:col: message" and leaves out its
    // functions. The other texts of the namespace still load.
    EXPECT_EQ(products.Errors().join(" | ").toStdString(), "broken 2:39: Incompatible types: 'Double' and 'String'");
    // The name match ignores case and ignores the signature.
    EXPECT_TRUE(products.FunctionExists("tooFEW"));
    EXPECT_FALSE(products.FunctionExists("Broken"));
    // A namespace with no stored texts reports that it does not exist, and it answers an empty
    // list rather than throwing.
    EXPECT_FALSE(NameSpace("SQLTable.nowhere").Exists());
    EXPECT_TRUE(NameSpace("SQLTable.nowhere").FunctionNames(OptionAmountTypes).isEmpty());
}

TEST_F(SystemScripts, RunByNameWritesBackVarEntriesAndTheResult)
{
    const QString career = TSystemScriptRepository::TableNameSpace("nwmgc_careertype");
    Store(career, "volumes",
          "var Calls: Integer;\n"
          "function Volumes(ACareerTypeID: Int64; AEV: double; var AUV: double): double;\n"
          "begin Calls := Calls + 1; AUV := AUV + ACareerTypeID * Calls; Result := AEV * 2; end;\n"
          "function Unassigned(A: Integer): Variant; begin end;\n"
          "begin end.");
    TSystemScriptNameSpace ns = NameSpace(career);

    // The list holds the arguments followed by one slot for the result. Tracing the call: Calls
    // goes from 0 to 1, AUV becomes 10 + 7*1 = 17, and the result is 1.5*2 = 3.
    QVariantList values{qint64(7), 1.5, 10.0, QVariant()};
    ASSERT_TRUE(ns.Execute("Volumes", values));
    EXPECT_EQ(values, (QVariantList{qint64(7), 1.5, 17.0, 3.0}));
    values = {qint64(1), 1.0, 0.0, QVariant()};
    // The name matches in lower case too. With the arguments 1, 1.0 and 0.0, AUV becomes 0 + 1*1 =
    // 1 only if Calls starts again from 0.
    ASSERT_TRUE(ns.Execute("volumes", values));
    EXPECT_EQ(values[2], QVariant(1.0)) << "each call starts with fresh script globals";

    // The result slot, here holding 42, is overwritten with Null when the function never assigns
    // Result.
    values = {5, 42};
    ASSERT_TRUE(ns.Execute("Unassigned", values));
    EXPECT_TRUE(VarIsNull(values[1]));
    EXPECT_EQ(enginesMade, 1) << "the stored text is compiled once";

    // The namespace object taken earlier sees the new text on its next run. The run below writes
    // -1 into the result slot.
    Store(career, "volumes", "function Volumes(A: Int64; B: double; var C: double): double; begin Result := -1; end;\n"
                             "begin end.");
    values = {qint64(1), 1.0, 0.0, QVariant()};
    ASSERT_TRUE(ns.Execute("Volumes", values));
    EXPECT_EQ(values[3], QVariant(-1.0));
    EXPECT_EQ(enginesMade, 2) << "an edited text is compiled again";

    // Passing fewer values than three parameters plus a result throws, rather than answering
    // false.
    values = {qint64(1), 1.0};
    EXPECT_THROW(ns.Execute("Volumes", values), Exception);
}

TEST_F(SystemScripts, AMissingNameSpaceOrFunctionAnswersFalse)
{
    Store(Products, "options", "function One: Integer; begin Result := 1; end;\nbegin end.");
    const struct {
        QString nameSpace;
        const char* function;
    } cases[] = {{Products, "Two"}, {"SQLTable.nowhere", "One"}, {Products, ""}};
    for (const auto& c : cases) {
        QVariantList values{QVariant()};
        EXPECT_FALSE(NameSpace(c.nameSpace).Execute(c.function, values)) << c.function;
        EXPECT_EQ(values, QVariantList{QVariant()});
    }
    QVariantList values{QVariant()};
    EXPECT_TRUE(NameSpace(Products).Execute("One", values));
    // An Integer result comes back as a 64-bit integer variant.
    EXPECT_EQ(values[0], QVariant(qlonglong(1)));
}

TEST_F(SystemScripts, ANameSpaceRunsOnSeveralThreadsAtOnce)
{
    Store(Products, "sum",
          "function Sum(N: Integer): Integer; var i: Integer; begin Result := 0; for i := 1 to N do Result := Result + i; end;\n"
          "begin end.");
    TSystemScriptNameSpace ns = NameSpace(Products);
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    // Four threads each make 25 calls on one namespace object. For t = 0, Sum(1000) must give
    // 1000*1001/2 = 500500.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 25; ++i) {
                QVariantList values{1000 + t, QVariant()};
                if (!ns.Execute("Sum", values) || values[1].toLongLong() != (1000 + t) * (1001 + t) / 2)
                    ++wrong;
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(wrong, 0);
    // Engines are made only for runs that overlap, so four threads need at most four engines.
    EXPECT_LE(enginesMade, 4) << "at most one engine per thread running at once";
}

} // namespace
