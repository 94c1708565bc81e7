// Random programs through the script engine and Free Pascal: both must print the same.
//   script_oracle_random [--seed N] [--seconds S] [--batch K]
// Each round generates K functions over integers, Booleans, strings, doubles, Currency amounts, a static,
// a dynamic and a program-level two-dimensional array (every operator and precedence level, nested
// if/case/for/while/repeat, break/continue, calls with var parameters and array elements as var arguments,
// var parameters written before an exception, Inc/Dec of elements, open arrays, a parameterless function
// calling itself by its name),
// compiles them once with `fpc -Mdelphi` and compares each function's answer with the engine's. A
// divergence prints the function, both answers and where the whole program was kept; exit 1.
// Exit 77 when fpc is not installed. Values stay inside 32 bits wherever a variable keeps them, since the
// engine's Integer is 64-bit (docs/script-engine.md).

#include "host/rtl/Format.h"
#include "host/rtl/Variant.h"
#include "host/script/TfsScript.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <cstdio>
#include <random>

namespace {

// Builds Pascal source from one seeded 64-bit Mersenne Twister. A seed therefore reproduces the
// same sequence of functions. Each function depends on every draw made before it, so a kept
// program is reproduced only by repeating the whole run with the same seed and batch size.
class Generator {
public:
    explicit Generator(quint64 seed) : rng_(seed) {}

    // Each function starts with a fresh loop depth and a budget of 14 statements, then adds 3 to 7
    // top-level statements. The result string joins every local, the grid sum and an open-array
    // sum, so a difference in any state shows up in the one compared line.
    QString Function(int index)
    {
        loopDepth_ = 0;
        stmtBudget_ = 14;
        QString body;
        const int n = Pick(3, 7);
        for (int k = 0; k < n; ++k)
            body += Statement(2, "  ");
        // The arg calls fill the markers in number order, so the body is passed ninth and p, q, m
        // and m2 after it. A p drawn as -9 becomes -8.9, and q is never closer to zero than 0.3.
        return QString("function F%1: string;\n"
                       "var i, j, n, w, k1, k2, k3, w1, w2, w3: Integer; b, c: Boolean; s: string; x, y, p, q: Double;\n"
                       "  a: array[0..4] of Integer; m, m2: Currency; da: array of Integer;\n"
                       "begin\n"
                       "  i := %2; j := %3; n := %4; b := %5; c := not b; s := '%6'; y := 0.5; x := %7 * y;\n"
                       "  p := %10; q := %11; m := %12; m2 := %13;\n"
                       "  for w := 0 to 4 do a[w] := w * %8 - 3;\n"
                       "  for w := 1 to 3 do for k1 := 1 to 4 do G[w, k1] := w * k1;\n"
                       "  SetLength(da, 3); da[0] := i; da[1] := j; da[2] := n;\n"
                       "  w := 0;\n%9"
                       "  Result := IntToStr(i) + ',' + IntToStr(j) + ',' + IntToStr(n) + ',' + BoolToStr(b, True) + ','\n"
                       "    + BoolToStr(c, True) + ',' + s + ',' + FormatFloat('0.####', x) + ',' + FormatFloat('0.##', y)\n"
                       "    + ',' + IntToStr(a[0]) + IntToStr(a[1]) + IntToStr(a[2]) + IntToStr(a[3]) + IntToStr(a[4])\n"
                       "    + ',' + CurrToStr(m) + ',' + CurrToStr(m2) + ',' + IntToStr(GridSum) + ',' + IntToStr(OpenSum(da));\n"
                       "end;\n")
            .arg(index)
            .arg(Pick(-20, 20))
            .arg(Pick(-20, 20))
            .arg(Pick(-100, 100))
            .arg(Chance(2) ? "True" : "False")
            .arg(QString("ab").left(Pick(0, 2)))
            .arg(Pick(-30, 30))
            .arg(Pick(-3, 5))
            .arg(body)
            .arg(Pick(-9, 9) + 0.1)
            .arg(Pick(-9, 9) + 0.7)
            .arg(Amount())
            .arg(Amount());
    }

    // These shared declarations come before every function. Helpers fold their arithmetic mod
    // 10007, which keeps values small. Down assigns and calls itself by its own name, and GDepth
    // bounds how deep it goes. Clobber takes its open array by value. Digits raises from StrToInt
    // on a non-digit after it has already written t.
    static QString Helpers()
    {
        return "var G: array[1..3, 1..4] of Integer; GDepth: Integer;\n"
               "function GridSum: Integer;\n"
               "var r, t: Integer;\n"
               "begin Result := 0; for r := 1 to 3 do for t := 1 to 4 do Result := (Result * 3 + G[r][t]) mod 10007; end;\n"
               "function OpenSum(const v: array of Integer): Integer;\n"
               "var t: Integer;\n"
               "begin Result := 0; for t := Low(v) to High(v) do Result := (Result + v[t] * (t + 1)) mod 10007; end;\n"
               "procedure Clobber(v: array of Integer); begin v[0] := 77; end;\n"
               "function Down: Integer;\n"
               "begin GDepth := GDepth - 1; if GDepth <= 0 then Down := 1 else Down := (Down * 2 + GDepth) mod 10007; end;\n"
               "procedure Swap(var u, v: Integer); var t: Integer; begin t := u; u := v; v := t; end;\n"
               "procedure Digits(var t: Integer; const u: string);\n"
               "var z: Integer;\n"
               "begin for z := 1 to Length(u) do t := (t * 3 + StrToInt(u[z])) mod 10007; end;\n"
               "procedure Both(var u, v: Integer); begin u := u + 1; v := v * 2 mod 10007; u := (u + v) mod 10007; end;\n"
               "function Fee(v: Currency; r: Double): Currency; begin Result := v * r; end;\n"
               "function DInt(v: Double): Double; begin Result := Int(v); end;\n"
               "function DAbs(v: Double): Double; begin Result := Abs(v); end;\n"
               "function SafeDiv(p, q: Integer): Integer;\n"
               "begin if q = 0 then Result := p else Result := p div q; end;\n"
               "function Tri(v: Integer): Integer;\n"
               "var t: Integer;\n"
               "begin Result := 0; for t := 1 to v mod 9 do Result := Result + t; end;\n"
               "procedure Mix(var p: Integer; q: Integer);\n"
               "begin p := (p * 3 + q mod 7) mod 10007; end;\n"
               "procedure Tag(var t: string; const u: string; var count: Integer);\n"
               "begin if Length(t) > 30 then t := Copy(t, 8, 12); t := t + u; Inc(count); end;\n";
    }

private:
    std::mt19937_64 rng_;
    // The current nesting of for, while and repeat loops, capped at 3. It names the loop counters
    // k1..k3 and w1..w3, so nested loops never share one.
    int loopDepth_ = 0;
    // Every Statement call spends one unit, including nested ones. Once the budget is spent, only
    // the simple kinds 0 to 4 are drawn, which bounds the size of a function.
    int stmtBudget_ = 0;

    // Both bounds are inclusive: Pick(0, 4) yields one of five values.
    int Pick(int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng_); }
    bool Chance(int oneIn) { return Pick(1, oneIn) == 1; }

    // w counts the while and repeat loops: statements never assign it
    QString IntVar() { static const char* v[] = {"i", "j", "n"}; return v[Pick(0, 2)]; }
    // Includes w, which is set to 0 after the setup loops because a for-loop counter has no
    // defined value once its loop ends.
    QString IntRead() { static const char* v[] = {"i", "j", "n", "w"}; return v[Pick(0, 3)]; }

    // Depth bounds the recursion, and a leaf comes at depth 0 or with one chance in four. Of the
    // 19 compound choices, 13 and 14 fall to the default binary operator.
    QString Int(int depth)
    {
        if (depth <= 0 || Chance(4)) {
            switch (Pick(0, 4)) {
            case 0: case 1: return QString::number(Pick(-9, 30));
            case 2: return "a[" + QString::number(Pick(0, 4)) + "]";
            default: return IntRead();
            }
        }
        switch (Pick(0, 18)) {
        // Abs(...) mod 3 gives 0..2, so G's row is 1..3 and its column 1..4, always inside the
        // array. Both indexing syntaxes are tried.
        case 15: return "G[1 + " + Index(3, depth - 1) + ", 1 + " + Index(4, depth - 1) + "]";
        case 16: return "G[1 + " + Index(3, depth - 1) + "][1 + " + Index(4, depth - 1) + "]";
        // Statement kind 18 keeps m within ±100000, so Round(m) stays small.
        case 17: return "(Round(m) mod 1000)";
        case 18: return "da[" + Index(3, depth - 1) + "]";
        case 0: return "-" + Int(depth - 1);
        case 1: return "Abs(" + Int(depth - 1) + ")";
        // The divisor is a literal from ±1 to ±9, never zero. Negative divisors check that both
        // sides truncate toward zero.
        case 2: return Int(depth - 1) + " div " + QString::number(Chance(2) ? Pick(1, 9) : -Pick(1, 9));
        case 3: return Int(depth - 1) + " mod " + QString::number(Chance(2) ? Pick(1, 9) : -Pick(1, 9));
        case 4: return "SafeDiv(" + Int(depth - 1) + ", " + Int(depth - 1) + ")";
        case 5: return "Tri(Abs(" + Int(depth - 1) + ") mod 100)";
        case 6: return "Ord(" + Bool(depth - 1) + ")";
        case 7: return "Length(s)";
        // Abs comes first, so shr only ever shifts a non-negative value.
        case 8: return "(Abs(" + Int(depth - 1) + ") shr " + QString::number(Pick(0, 3)) + ")";
        case 9: return "(" + Int(depth - 1) + " shl " + QString::number(Pick(0, 3)) + ")";
        case 10: return "Succ(" + Int(depth - 1) + ")";
        case 11: return "a[Abs(" + Int(depth - 1) + ") mod 5]";
        case 12: return "Pos('" + QString("ab").mid(Pick(0, 1), 1) + "', s)";
        default: {
            static const char* ops[] = {"+", "-", "*", "and", "or", "xor"};
            QString op = ops[Pick(0, 5)];
            QString e = Int(depth - 1) + " " + op + " " + Int(depth - 1);
            return Chance(2) ? "(" + e + ")" : e;
        }
        }
    }

    QString Bool(int depth)
    {
        if (depth <= 0 || Chance(5))
            return Chance(3) ? (Chance(2) ? "True" : "False") : (Chance(2) ? "b" : "c");
        static const char* rel[] = {"=", "<>", "<", "<=", ">", ">="};
        switch (Pick(0, 7)) {
        case 0: case 1: return "(" + Int(depth - 1) + " " + rel[Pick(0, 5)] + " " + Int(depth - 1) + ")";
        case 2: return "not " + Bool(depth - 1);
        case 3: return "(" + Int(depth - 1) + " " + rel[Pick(0, 5)] + " " + Int(depth - 1) + " = " + Bool(0) + ")";
        case 4: return "Odd(" + Int(depth - 1) + ")";
        case 5:
            if (Chance(3))
                return "(m " + QString(rel[Pick(0, 5)]) + " " + Curr(depth - 1) + ")";
            // x is compared only with <, <=, > or >=, since the relation index starts at 2.
            return "(x " + QString(rel[Pick(2, 5)]) + " " + Float(depth - 1) + ")";
        default: {
            static const char* ops[] = {"and", "or", "xor", "=", "<>"};
            return "(" + Bool(depth - 1) + " " + ops[Pick(0, 4)] + " " + Bool(depth - 1) + ")";
        }
        }
    }

    QString Float(int depth)
    {
        if (depth <= 0 || Chance(4)) {
            // constants are Singles (2.5) or Extendeds (0.1): with Integers and Doubles they compute in
            // single and extended precision
            switch (Pick(0, 5)) {
            case 0: return Literal();
            case 1: return "x";
            case 2: return "y";
            case 3: return "(" + IntRead() + " * y * 2)";
            default: return "(" + IntRead() + " " + (Chance(2) ? "*" : "/") + " " + Constant() + ")";
            }
        }
        switch (Pick(0, 9)) {
        // The divisor is p, q or a constant, none of which can be zero: p is at least 0.1 from
        // zero and q at least 0.3.
        case 0: return "(" + Float(depth - 1) + " / DAbs(" + Literal() + "))";
        case 1: return (Chance(2) ? "DInt(" : "Int(") + Float(depth - 1) + ")";
        case 2: return (Chance(2) ? "DAbs(" : "Abs(") + Float(depth - 1) + ")";
        // The digit counts -3..1 round to the thousands up to one tenth.
        case 3: return "RoundTo(" + Float(depth - 1) + ", " + QString::number(Pick(-3, 1)) + ")";
        case 4: return "SimpleRoundTo(" + Float(depth - 1) + ", " + QString::number(Pick(-3, 1)) + ")";
        case 5: return QString(Chance(2) ? "Max(" : "Min(") + Float(depth - 1) + ", " + Float(depth - 1) + ")";
        default: {
            static const char* ops[] = {"+", "-", "*"};
            return "(" + Float(depth - 1) + " " + ops[Pick(0, 2)] + " " + Float(depth - 1) + ")";
        }
        }
    }

    // amounts times rates, mostly Extended, printed as a script prints money; one in a hundred cent
    // amounts lies on a tie
    QString Printed()
    {
        // The Currency branch draws only the first four formats. The amount branch can also draw
        // the empty format and the one with a negative section.
        static const char* formats[] = {"0.00", "0.000", "#,##0.00", "0.##", "0.0E+00", "", "0.00;(0.00)"};
        if (Chance(4))
            return Chance(2) ? "FormatFloat('" + QString(formats[Pick(0, 3)]) + "', " + Curr(1) + ")"
                             : "Format('%." + QString::number(Pick(0, 4)) + "f', [m])";
        const QString v = Chance(2) ? "(" + IntRead() + " / 100 * " + Constant() + ")" : "(" + Float(2) + " * " + Constant() + ")";
        if (Chance(4))
            return "FloatToStr(" + v + ")";
        return "FormatFloat('" + QString(formats[Pick(0, 6)]) + "', " + v + ")";
    }

    // One draw in three takes p or q; the rest take a fixed constant.
    QString Literal() { return Chance(3) ? (Chance(2) ? "p" : "q") : Constant(); }
    // an amount of up to four decimals, some beyond four (rounded when assigned), some on a tie
    QString Amount()
    {
        static const char* c[] = {"0", "12.5", "-3.25", "1000.005", "0.00015", "99.995", "7", "-0.0001", "250.1234", "3.33335"};
        return c[Pick(0, 9)];
    }
    QString Curr(int depth)
    {
        if (depth <= 0 || Chance(4)) {
            switch (Pick(0, 4)) {
            case 0: return Amount();
            case 1: return "m";
            case 2: return "m2";
            case 3: return IntRead();
            default: return "Fee(m, " + Literal() + ")";
            }
        }
        switch (Pick(0, 6)) {
        // Divides by a literal from 1 to 9, never zero.
        case 0: return "(" + Curr(depth - 1) + " / " + QString::number(Pick(1, 9)) + ")";
        case 1: return "(" + Curr(depth - 1) + " * " + Constant() + ")";
        case 2: return "(" + Curr(depth - 1) + " + x)";
        case 3: return "Abs(" + Curr(depth - 1) + ")";
        default: {
            // a product of two amounts only of plain ones: amounts stay far inside Currency's range
            static const char* ops[] = {"+", "-", "*"};
            // At depth 2 only + or - can be drawn. At depth 1 and below, * can be drawn too, and
            // its operands are then leaves.
            const int op = Pick(0, depth > 1 ? 1 : 2);
            return "(" + Curr(depth - 1) + " " + ops[op] + " " + Curr(depth - 1) + ")";
        }
        }
    }
    // Yields 0..count-1: Abs(-7) mod 3 = 1.
    QString Index(int count, int depth) { return "Abs(" + Int(depth) + ") mod " + QString::number(count); }
    QString Constant()
    {
        static const char* c[] = {"2.5", "0.1", "3.1", "1.5", "0.75", "1.1", "0.35", "0.19", "12.5", "(-0.2)"};
        return c[Pick(0, 9)];
    }

    QString Str(int depth)
    {
        switch (Pick(0, 5)) {
        case 0: return "IntToStr(" + Int(depth) + ")";
        // Starts and counts from -1 to 4 make Copy handle positions and lengths that are zero,
        // negative or past the end.
        case 1: return "Copy(s, " + QString::number(Pick(-1, 4)) + ", " + QString::number(Pick(-1, 4)) + ")";
        case 2: return "UpperCase(s)";
        case 3: return "'" + QString("xyz").left(Pick(0, 3)) + "'";
        case 4: return "BoolToStr(" + Bool(depth) + ", True)";
        default: return "StringOfChar('" + QString("pq").mid(Pick(0, 1), 1) + "', " + QString::number(Pick(-1, 3)) + ")";
        }
    }

    // Wraps 1 to 3 statements and ends without a semicolon, so the caller can follow it with else
    // or ";".
    QString Block(int depth, const QString& ind)
    {
        QString out = ind + "begin\n";
        const int n = Pick(1, 3);
        for (int k = 0; k < n; ++k)
            out += Statement(depth, ind + "  ");
        return out + ind + "end";
    }

    QString Statement(int depth, const QString& ind)
    {
        --stmtBudget_;
        // Without depth or budget left, only kinds 0 to 4 are drawn. None of them nests a
        // statement.
        const int kind = depth <= 0 || stmtBudget_ <= 0 ? Pick(0, 4) : Pick(0, 18);
        switch (kind) {
        // Both indices can land on the same element, which passes one variable twice as var.
        case 13: return ind + "Swap(a[" + Index(5, 2) + "], a[" + Index(5, 2) + "]);\n";
        case 14:
            switch (Pick(0, 3)) {
            case 0: return ind + "Swap(G[1 + " + Index(3, 1) + ", 1 + " + Index(4, 1) + "], " + IntVar() + ");\n";
            case 1: return ind + "Both(" + IntVar() + ", " + IntVar() + ");\n";
            case 2: return ind + "Both(da[" + Index(3, 1) + "], a[" + Index(5, 1) + "]);\n";
            default: return ind + "G[1 + " + Index(3, 1) + "][1 + " + Index(4, 1) + "] := (" + Int(2) + ") mod 10007;\n";
            }
        case 15:
            // Column 2 is fixed for G. The step from -5 to 9 is left out half the time, so Inc and
            // Dec also run with their default step of one.
            return ind + (Chance(2) ? "Inc(" : "Dec(") + (Chance(2) ? "a[" + Index(5, 2) + "]" : "G[1 + " + Index(3, 1) + ", 2]")
                + (Chance(2) ? ", " + QString::number(Pick(-5, 9)) : QString()) + ");\n";
        case 16: {
            // "12x" writes t twice before StrToInt raises on x, so the except branch sees a var
            // written before the exception. The empty string loops zero times and never raises.
            static const char* digits[] = {"12x", "3", "45", "x9", "7y8", ""};
            return ind + "try Digits(" + IntVar() + ", '" + digits[Pick(0, 5)] + "'); except " + IntVar()
                + " := 1000; end;\n";
        }
        case 17:
            switch (Pick(0, 2)) {
            // GDepth starts from 0 to 5 and Down decrements it on each call, so the recursion ends
            // within about six calls.
            case 0: return ind + "GDepth := " + Index(6, 2) + "; n := (n + Down) mod 10007;\n";
            // Clobber gets its arrays by value, so a[0] and da[0] must be unchanged when OpenSum
            // reads them. That shows whether the engine copies the open array.
            case 1: return ind + "Clobber(a); Clobber(da); i := (i + OpenSum(a) + OpenSum(da)) mod 10007;\n";
            // da grows to 3 to 5 elements and is cut back to 3 by Copy, so da indices drawn with
            // Index(3) stay valid later.
            default: return ind + "SetLength(da, 3 + " + Index(3, 1) + "); da[0] := OpenSum(a) mod 100; da := Copy(da, 0, 3);\n";
            }
        case 18:
            // After the assignment, both amounts are brought back within ±100000 by dividing by
            // 1000. This keeps later products and Round(m) far inside their ranges.
            return ind + (Chance(2) ? "m" : "m2") + " := " + Curr(2) + ";\n" + ind
                + "if (m > 100000) or (m < -100000) then m := m / 1000;\n" + ind
                + "if (m2 > 100000) or (m2 < -100000) then m2 := m2 / 1000;\n";
        // mod 10007 keeps any assigned integer below 10007 in size, so assignments stay well
        // inside 32 bits.
        case 0: case 1: return ind + IntVar() + " := (" + Int(3) + ") mod 10007;\n";
        case 2: return ind + (Chance(2) ? "b" : "c") + " := " + Bool(3) + ";\n";
        case 3:
            switch (Pick(0, 3)) {
            case 0:
                // below a million: digits past the 15th print differently (docs/script-engine.md)
                return ind + "x := Frac((" + Float(3) + ") / 1000000) * 1000000;\n";
            // Cutting to 24 characters keeps s short, however many appends a function makes.
            case 1: return ind + "s := Copy(s + " + Str(2) + ", 1, 24);\n";
            default: return ind + "s := Copy(" + Printed() + " + s, 1, 24);\n";
            }
        case 4:
            switch (Pick(0, 2)) {
            case 0: return ind + "Mix(" + IntVar() + ", (" + Int(2) + ") mod 1000);\n";
            case 1: return ind + "Tag(s, " + Str(1) + ", j);\n";
            default: return ind + "a[Abs(" + Int(2) + ") mod 5] := (" + Int(2) + ") mod 10007;\n";
            }
        case 5: case 6: {
            QString out = ind + "if " + Bool(3) + " then\n" + Block(depth - 1, ind + "  ");
            if (Chance(2))
                out += "\n" + ind + "else\n" + Block(depth - 1, ind + "  ");
            return out + ";\n";
        }
        case 7: {
            // At the nesting cap, a simple statement takes the loop's place.
            if (loopDepth_ >= 3)
                return ind + "n := n + 1;\n";
            ++loopDepth_;
            QString v = "k" + QString::number(loopDepth_);
            // The start is -2 to 3 and the end is an integer mod 6, from -5 to 5. Together with to
            // or downto, a loop can run zero to eight times.
            QString out = ind + "for " + v + " := " + QString::number(Pick(-2, 3)) + (Chance(2) ? " to " : " downto ")
                + "(" + Int(1) + ") mod 6 do\n" + ind + "begin\n" + ind + "  n := (n + " + v + ") mod 10007;\n";
            if (Chance(3))
                out += ind + "  if " + Bool(2) + " then " + (Chance(2) ? "Break" : "Continue") + ";\n";
            out += Statement(depth - 1, ind + "  ") + ind + "end;\n";
            --loopDepth_;
            return out;
        }
        case 8: case 9: {
            if (loopDepth_ >= 3)
                return ind + "n := n - 1;\n";
            ++loopDepth_;
            const QString w = "w" + QString::number(loopDepth_);
            // The counter is incremented first and only statements with assignable names (i, j, n)
            // run inside. The while loop therefore ends within 5 passes and the repeat loop within
            // 4.
            QString out = kind == 8
                ? ind + w + " := 0;\n" + ind + "while (" + w + " < " + QString::number(Pick(1, 5)) + ") and " + Bool(2)
                    + " do\n" + ind + "begin\n" + ind + "  Inc(" + w + ");\n" + Statement(depth - 1, ind + "  ") + ind + "end;\n"
                : ind + w + " := 0;\n" + ind + "repeat\n" + ind + "  Inc(" + w + ");\n" + Statement(depth - 1, ind + "  ")
                    + ind + "until (" + w + " >= " + QString::number(Pick(1, 4)) + ") or " + Bool(2) + ";\n";
            --loopDepth_;
            return out;
        }
        case 10: {
            // The selector falls in -5..5. The values 0, ±1 and 2..4 have labels, and 5 or -2..-5
            // go to else, or run nothing when there is no else.
            QString out = ind + "case (" + Int(2) + ") mod 6 of\n";
            // Depth 0 draws only single-line kinds, which are trimmed onto the label. Each branch
            // still spends budget.
            out += ind + "  0: " + Statement(0, "").trimmed() + "\n";
            out += ind + "  1, -1: " + Statement(0, "").trimmed() + "\n";
            out += ind + "  2..4: " + Statement(0, "").trimmed() + "\n";
            if (Chance(2))
                out += ind + "else\n" + Statement(depth - 1, ind + "  ");
            return out + ind + "end;\n";
        }
        // Only i or j is assigned. Trunc and Round of the same float check that both truncation
        // and rounding agree.
        default: return ind + (Chance(2) ? "i" : "j") + " := " + (Chance(2) ? "Round" : "Trunc") + "(" + Float(2) + ") mod 1000;\n";
        }
    }
};

// Errors get the same shape as the shared test helper. An engine exception shows up as a
// divergence, because the fpc line holds a value and not this text.
QString EngineAnswer(TfsScript& script, const QString& fn)
{
    try {
        QVariant v = script.CallFunction(fn);
        return VarToStr(v);
    } catch (const EfsScriptError& e) {
        return QString("error %1: %2").arg(e.ErrorPos(), e.Message());
    } catch (const Exception& e) {
        return QString("%1: %2").arg(e.ClassName(), e.Message());
    }
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    quint64 seed = 1;
    double seconds = 5;
    int batch = 40;
    const QStringList args = app.arguments();
    // Flags come in pairs. A lone trailing flag is ignored by the loop condition, and an unknown
    // flag prints the usage line and exits with 2.
    for (int i = 1; i + 1 < args.size(); i += 2) {
        if (args[i] == "--seed")
            seed = args[i + 1].toULongLong();
        else if (args[i] == "--seconds")
            seconds = args[i + 1].toDouble();
        else if (args[i] == "--batch")
            batch = std::max(1, args[i + 1].toInt());
        else {
            std::fprintf(stderr, "usage: script_oracle_random [--seed N] [--seconds S] [--batch K]\n");
            return 2;
        }
    }
    const QString fpc = QStandardPaths::findExecutable("fpc");
    if (fpc.isEmpty()) {
        std::printf("fpc not installed\n");
        return 77;
    }
    // The temporary directory is removed on exit, so failing programs are copied to the system
    // temp directory.
    QTemporaryDir dir;
    Generator gen(seed);
    QElapsedTimer clock;
    clock.start();
    int rounds = 0, functions = 0;
    // At least one round runs even with --seconds 0.
    do {
        QStringList fns;
        for (int k = 1; k <= batch; ++k)
            fns << gen.Function(k);
        // The same declarations go to fpc and to the engine. Only the fpc program gets the main
        // block that prints "Fk: answer" per function.
        const QString decls = Generator::Helpers() + fns.join("\n");
        QString main = "begin\n";
        for (int k = 1; k <= batch; ++k)
            main += QString("  WriteLn('F%1: ', F%1);\n").arg(k);
        QFile src(dir.filePath("random.pas"));
        if (!src.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return 2;
        // Delphi mode with long strings, and SysUtils and Math for FormatFloat, RoundTo,
        // SimpleRoundTo, Max and Min.
        src.write(("program random;\n{$mode delphi}{$H+}\nuses SysUtils, Math;\n\n" + decls + "\n" + main + "end.\n").toUtf8());
        src.close();
        QProcess compile;
        // -FE puts the executable beside the source, named random after the file.
        compile.start(fpc, {"-Mdelphi", "-O-", "-v0", "-FE" + dir.path(), src.fileName()});
        compile.waitForFinished(300000);
        if (compile.exitCode() != 0) {
            // The name holds the seed and round, so the file can be matched to a rerun with
            // --seed.
            const QString kept = QDir::temp().filePath(QString("script-oracle-seed%1-round%2.pas").arg(seed).arg(rounds));
            QFile::remove(kept);
            QFile::copy(src.fileName(), kept);
            std::printf("fpc cannot compile round %d (seed %llu), program kept in %s:\n%s\n", rounds,
                        (unsigned long long)seed, qPrintable(kept), compile.readAll().constData());
            return 1;
        }
        QProcess run;
        run.start(dir.filePath("random"), {});
        if (!run.waitForFinished(60000)) {
            std::printf("the fpc program of round %d (seed %llu) did not end\n", rounds, (unsigned long long)seed);
            return 1;
        }
        // Line k-1 of the output holds function k, in the order the main block prints them.
        const QStringList fpcLines = QString::fromUtf8(run.readAllStandardOutput()).split('\n');

        TfsScript script;
        // Fixed English settings, so formatted numbers do not depend on the host locale.
        script.SetFormatSettings(TFormatSettings::English());
        script.SetStepBudget(10000000);
        // The engine gets an empty main block. Each function is then called by name against the
        // one compiled script.
        script.Lines = (decls + "\nbegin\nend.\n").split('\n');
        if (!script.Compile()) {
            std::printf("the engine refuses round %d (seed %llu) at %s: %s\n", rounds, (unsigned long long)seed,
                        qPrintable(script.ErrorPos()), qPrintable(script.ErrorMsg()));
            return 1;
        }
        for (int k = 1; k <= batch; ++k) {
            // section keeps everything after the first ": ", so an answer that itself contains ":
            // " stays whole. For example, "F3: 1,2,x" gives "1,2,x".
            const QString want = k - 1 < fpcLines.size() ? fpcLines[k - 1].section(": ", 1, -1) : QString("(no line)");
            const QString got = EngineAnswer(script, QString("F%1").arg(k));
            // The first divergence ends the run with exit 1, after keeping the program.
            if (got != want) {
                const QString kept = QDir::temp().filePath(QString("script-oracle-seed%1-round%2.pas").arg(seed).arg(rounds));
                QFile::remove(kept);
                QFile::copy(src.fileName(), kept);
                std::printf("divergence in F%d of round %d (seed %llu)\n%s\nfpc:    %s\nengine: %s\nprogram kept in %s\n",
                            k, rounds, (unsigned long long)seed, qPrintable(fns[k - 1]), qPrintable(want),
                            qPrintable(got), qPrintable(kept));
                return 1;
            }
        }
        ++rounds;
        functions += batch;
    } while (clock.elapsed() < seconds * 1000);
    std::printf("%d random functions in %d rounds (seed %llu): the engine answered what fpc printed\n", functions,
                rounds, (unsigned long long)seed);
    return 0;
}
