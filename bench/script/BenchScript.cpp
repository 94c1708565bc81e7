// The same small programs in the script engine and in Lua 5.4; after the runs, each engine's time is
// printed as a ratio to Lua's. Compiling is outside the timed loop on both sides.

#include "host/script/TfsScript.h"

#include <benchmark/benchmark.h>

#include <QMap>
#include <cstdio>
#include <cstdlib>

#ifdef NWM_BENCH_WITH_LUA
extern "C" {
#include <lauxlib.h>
#include <lua.h>
#include <lualib.h>
}
#endif

namespace {

bool Short() { return qEnvironmentVariableIntValue("NWM_BENCH_SHORT") == 1; }
// Short runs divide sizes by 100, so 2000000 becomes 20000 and 2000 becomes 20; Fib's 25 would
// become 0, so both benchmarks treat sizes under 100 separately.
int Scale(int n) { return Short() ? n / 100 : n; }

// For the same n, both sources compute the same result.
struct Program {
    const char* name;
    const char* pascal;  // defines function Run(N: Integer): Variant
    const char* lua;     // defines function Run(n)
    int n;
};

// IntLoop, FloatLoop, Currency and MethodCalls are linear loops, StringBuild grows a string, Calls
// is recursive Fibonacci of n, and SwapSort compares every pair of n generated numbers.
const Program kPrograms[] = {
    {"IntLoop",
     "function Run(N: Integer): Variant; var i, s: Integer; begin s := 0; for i := 1 to N do s := s + (i * 2) mod 7; Result := s; end; begin end.",
     "function Run(n) local s = 0 for i = 1, n do s = s + (i * 2) % 7 end return s end", 2000000},
    {"FloatLoop",
     "function Run(N: Integer): Variant; var i: Integer; x: Double; begin x := 0; for i := 1 to N do x := x * 0.999999 + 0.5; Result := x; end; begin end.",
     "function Run(n) local x = 0.0 for i = 1, n do x = x * 0.999999 + 0.5 end return x end", 2000000},
    {"StringBuild",
     "function Run(N: Integer): Variant; var i: Integer; s: String; begin s := ''; for i := 1 to N do s := s + 'ab'; Result := Length(s); end; begin end.",
     "function Run(n) local t = {} for i = 1, n do t[#t + 1] = 'ab' end return #table.concat(t) end", 200000},
    {"Calls",
     "function Fib(n: Integer): Integer; begin if n < 2 then Result := n else Result := Fib(n - 1) + Fib(n - 2); end;\n"
     "function Run(N: Integer): Variant; begin Result := Fib(N); end; begin end.",
     "local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end function Run(n) return fib(n) end", 25},
    {"Currency",
     "function Run(N: Integer): Variant; var i: Integer; c, rate: Currency; begin c := 0; rate := 0.0125;\n"
     "for i := 1 to N do c := c + rate * (i mod 100); Result := CurrToStr(c); end; begin end.",
     // the same amounts in ten-thousandths, products rounded half to even as Currency rounds them
     "function Run(n) local c, rate = 0, 125 for i = 1, n do local x = rate * ((i % 100) * 10000) "
     "local q, r = x // 10000, x % 10000 if r > 5000 or (r == 5000 and q % 2 == 1) then q = q + 1 end c = c + q end "
     "return tostring(c) end", 2000000},
    {"SwapSort",
     "procedure Swap(var A, B: Integer); var t: Integer; begin t := A; A := B; B := t; end;\n"
     "function Run(N: Integer): Variant; var a: array of Integer; i, j, x: Integer; begin SetLength(a, N); x := 7;\n"
     "for i := 0 to N - 1 do begin x := (x * 1103 + 12345) mod 65536; a[i] := x; end;\n"
     "for i := 0 to N - 2 do for j := i + 1 to N - 1 do if a[j] < a[i] then Swap(a[i], a[j]); Result := a[N div 2]; end; begin end.",
     "local function swap(a, i, j) a[i], a[j] = a[j], a[i] end "
     "function Run(n) local a, x = {}, 7 for i = 0, n - 1 do x = (x * 1103 + 12345) % 65536 a[i] = x end "
     "for i = 0, n - 2 do for j = i + 1, n - 1 do if a[j] < a[i] then swap(a, i, j) end end end return a[n // 2] end", 2000},
    {"MethodCalls",
     "function Run(N: Integer): Variant; var i: Integer; begin for i := 1 to N do Counter.Add(i); Result := Counter.Total; end; begin end.",
     "function Run(n) for i = 1, n do Counter:Add(i) end return Counter:Total() end", 300000},
};

// The counter is never reset, so its total keeps growing across iterations.
struct Counter {
    qint64 total = 0;
};

// The TCounter methods receive the bound instance as void* and cast it back, so the script's
// Counter.Add changes c->total directly.
void RegisterCounter(TfsScript& s, Counter* c)
{
    auto* cls = s.AddClass("TCounter", "TObject");
    cls->AddMethod("procedure Add(Value: Integer);", [](void* inst, const QString&, const QString&, TfsMethodHelper& h) {
        static_cast<Counter*>(inst)->total += h.Param(0).toLongLong();
        return QVariant();
    });
    cls->AddMethod("function Total: Integer;", [](void* inst, const QString&, const QString&, TfsMethodHelper&) {
        return QVariant(static_cast<Counter*>(inst)->total);
    });
    s.AddObject("Counter", c, "TCounter");
}

void BM_Script(benchmark::State& state, const Program* p)
{
    TfsScript s;
    Counter counter;
    RegisterCounter(s, &counter);
    // The Calls, Currency and SwapSort sources contain '\n', so they compile as several lines.
    s.Lines = QString(p->pascal).split('\n');
    if (!s.Compile()) {
        state.SkipWithError(s.ErrorMsg().toUtf8().constData());
        return;
    }
    // This is the same size rule as in BM_Lua: scaled, but at least 1, and only Calls (n < 100)
    // gets 15 in short runs instead of being scaled.
    QVariantList args{Scale(p->n) > 0 ? Scale(p->n) : 1};
    if (p->n < 100)
        args[0] = Short() ? 15 : p->n;
    for (auto _ : state)
        benchmark::DoNotOptimize(s.CallFunction("Run", args));
}

#ifdef NWM_BENCH_WITH_LUA
// The first argument is the userdata passed by the colon call, and luaL_checkudata raises a Lua
// error if its metatable is not the one registered as TCounter.
int LuaAdd(lua_State* L)
{
    auto* c = static_cast<Counter*>(luaL_checkudata(L, 1, "TCounter"));
    c->total += luaL_checkinteger(L, 2);
    return 0;
}

int LuaTotal(lua_State* L)
{
    auto* c = static_cast<Counter*>(luaL_checkudata(L, 1, "TCounter"));
    lua_pushinteger(L, c->total);
    return 1;
}

void BM_Lua(benchmark::State& state, const Program* p)
{
    lua_State* L = luaL_newstate();
    luaL_openlibs(L);
    // The Counter is built in Lua-owned memory, which lua_close frees without running a
    // destructor.
    new (lua_newuserdatauv(L, sizeof(Counter), 0)) Counter;
    luaL_newmetatable(L, "TCounter");
    lua_newtable(L);
    lua_pushcfunction(L, LuaAdd);
    lua_setfield(L, -2, "Add");
    lua_pushcfunction(L, LuaTotal);
    lua_setfield(L, -2, "Total");
    // Stack before: userdata, metatable, method table; the method table becomes the metatable's
    // __index so Counter:Add finds Add.
    lua_setfield(L, -2, "__index");
    lua_setmetatable(L, -2);
    lua_setglobal(L, "Counter");
    // On failure the error message is at the top of the stack and is read before the state is
    // closed.
    if (luaL_dostring(L, p->lua) != LUA_OK) {
        state.SkipWithError(lua_tostring(L, -1));
        lua_close(L);
        return;
    }
    lua_Integer n = p->n < 100 ? (Short() ? 15 : p->n) : std::max(1, Scale(p->n));
    for (auto _ : state) {
        // Run is looked up on every iteration and its result popped, which keeps the stack
        // balanced.
        lua_getglobal(L, "Run");
        lua_pushinteger(L, n);
        lua_call(L, 1, 1);
        lua_pop(L, 1);
    }
    lua_close(L);
}
#endif

// Keeps each run's time per iteration so the ratios can be printed at the end.
class RatioReporter : public benchmark::ConsoleReporter {
public:
    // Only iteration runs without errors are kept, not aggregates. A later run with the same name
    // overwrites an earlier one, and times are per iteration in the benchmark's unit.
    void ReportRuns(const std::vector<Run>& runs) override
    {
        for (const Run& r : runs)
            if (!r.error_occurred && r.run_type == Run::RT_Iteration)
                times[QString::fromStdString(r.benchmark_name())] = r.GetAdjustedRealTime();
        ConsoleReporter::ReportRuns(runs);
    }
    QMap<QString, double> times;
};

} // namespace

int main(int argc, char** argv)
{
    for (const Program& p : kPrograms) {
        // The "Script/" and "Lua/" names must match the keys built in the ratio loop below.
        benchmark::RegisterBenchmark((std::string("Script/") + p.name).c_str(), BM_Script, &p)->Unit(benchmark::kMillisecond);
#ifdef NWM_BENCH_WITH_LUA
        benchmark::RegisterBenchmark((std::string("Lua/") + p.name).c_str(), BM_Lua, &p)->Unit(benchmark::kMillisecond);
#endif
    }
    benchmark::Initialize(&argc, argv);
    RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
#ifdef NWM_BENCH_WITH_LUA
    std::printf("\nScript engine time / Lua 5.4 time (lower is better; 2.0 is the target):\n");
    for (const Program& p : kPrograms) {
        // value() gives 0 for a name that did not run or had an error, so the check below skips
        // such programs.
        double script = reporter.times.value(QString("Script/") + p.name), lua = reporter.times.value(QString("Lua/") + p.name);
        if (script > 0 && lua > 0)
            std::printf("  %-12s %6.2f\n", p.name, script / lua);
    }
#endif
    benchmark::Shutdown();
    return 0;
}
