/*
 * Translates a script's tokens into register code in one pass. Declarations fill symbol tables for
 * globals, constants, types and routine protos; statements and expressions are parsed by recursive
 * descent and emitted straight into the current routine's Proto. Each expression travels as an Exp
 * descriptor that becomes instructions only when its value, a jump or a store is needed, so
 * comparisons turn into conditional jumps and constant operands fold at compile time. A FuncState
 * per routine, linked to its parent, holds names, the register stack (named slots below nactive,
 * temporaries from freeReg), loops, try depth and pending exits. Every error leaves by a
 * CompileError carrying a token's line and column.
 */
#include "host/script/Compiler.h"

#include "host/script/Conversions.h"
#include "host/script/StackGuard.h"

#include <QSet>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace fs {

namespace {
// Enter counts each nested statement, expression and factor against this bound, and also fails
// when StackGuard reports a low stack, so deeply nested input ends in an error rather than in
// unbounded recursion.
constexpr int kMaxNesting = 120;     // nested statements and parentheses
// Slots are addressed by the 16-bit fields of Instr, so DeclareLocal and AllocTemp both refuse a
// slot at or above this bound.
constexpr int kMaxSlots = 60000;     // registers of one routine
}

// An expression that has been parsed but not yet committed to a register: k says where its value
// lives or how it is reached, and ToReg, ToAnyReg, ArgTo, Store and the jump helpers emit the
// matching instructions only when the value is used.
struct Compiler::Exp {
    // Deref: the variable a var parameter in slot reg refers to (Up too when viaRef)
    enum K { Void, Reg, Const, Cmp, Up, Global, Host, Indexed, StrIndexed, Prop, IndexProp, Event, Func, Class, Deref };
    // Void is what a procedure call leaves; the conversion helpers refuse it as a value.
    K k = Void;
    Type t;
    int reg = -1;   // Reg: the slot; Indexed, StrIndexed: the array or string; Prop, IndexProp, Event: the object
    int idx = -1;   // Up, Global: slot; Host: reference; Indexed, StrIndexed: index slot; Func: routine
    int level = 0;  // Up: levels out
    bool viaRef = false;
    bool readOnly = false;  // a const parameter, or an element or character of one
    std::shared_ptr<Exp> owner;  // StrIndexed: the variable the string is read from, written back after a change
    // Const: the constant itself; for Currency it holds whole ten-thousandths as an Integer once
    // ToCurr has run.
    Value cv;
    // a Float constant's value in extended precision: constant expressions are folded in it and
    // rounded to a double where used, as the dialect's compilers do on x86
    long double ext = 0;
    // Set when ext holds the exact value; ConstFloat falls back to cv.d when it is not.
    bool hasExt = false;
    int cmp = 0, ca = 0, cb = 0;  // Cmp: jump-if-true opcode and its operands
    // Logical appends the left operand's short-circuit jump to these lists of the right operand,
    // so a chain of and/or carries all its exits until JumpIfFalse, JumpIfTrue or ToReg patches
    // them.
    std::vector<int> tl, fl;      // pending jumps taken when true / false
    const ClassInfo* cls = nullptr;
    PropInfo* prop = nullptr;
    EventInfo* event = nullptr;
    // IndexProp: one register per index in source order; EmitLoad and Store copy them, after the
    // object, into the call region of the getter or setter.
    std::vector<int> idxRegs;
    Token tok;  // Host: where the name stands

    // Factories for the two plain shapes: a value already in a register and a compile-time
    // constant.
    static Exp R(int reg, const Type& t) { Exp e; e.k = Reg; e.reg = reg; e.t = t; return e; }
    static Exp C(const Value& v, const Type& t) { Exp e; e.k = Const; e.cv = v; e.t = t; return e; }
    bool HasJumps() const { return !tl.empty() || !fl.empty(); }
};

// Per-routine compiler state, linked to the enclosing routine's through parent; Identifier and
// ResolveConst walk this chain outward, so names of enclosing routines become Up references.
struct Compiler::FuncState {
    Proto* proto = nullptr;
    FuncState* parent = nullptr;
    int level = 0;
    // Upper-case name to slot and type: slot 0 is RESULT in a function, parameters take slots
    // 1..n, then locals in declaration order.
    QHash<QString, std::pair<int, Type>> locals;
    // Routines nested in this one: upper-case name to their index in E.protos.
    QHash<QString, int> routines;
    QHash<QString, ConstEntry> consts;      // untyped constants of the routine
    // Kept beside consts so a nested float constant folds with its extended value, as the
    // script-level constExt_ does.
    QHash<QString, long double> constExt;   // their exact values when they are floats
    // The routine's own upper-case name, so an assignment to it writes slot 0.
    QString fnKey;
    // Slots below nactive belong to named variables; temporaries start at freeReg, which FreeTo
    // never lets fall below nactive.
    int nactive = 1;
    int freeReg = 1;
    // Number of try blocks around the current statement; break, continue and exit compare it with
    // the loop's or zero to choose UNWIND over a plain JMP.
    int tryDepth = 0;
    struct Loop {
        std::vector<int> breaks, continues;
        // The try depth where the loop began: a break or continue from a deeper try must leave the
        // handlers opened since then.
        int tryDepth;
    };
    std::vector<Loop> loops;
    // Jumps emitted by exit statements, patched to the routine's final RET.
    std::vector<int> exits;
    // Handler slots of the except blocks being compiled, innermost last; a bare raise re-raises
    // from the last one.
    std::vector<int> excRegs;
    // Index of the last jump target taken by Here; when it equals the code size, a jump lands
    // right after the last instruction, so Store and Lower leave that instruction unchanged.
    int lastTarget = -1;
    // Indexed by slot, slot 0 unused: true for var parameters here and for const parameters in
    // constParam.
    std::vector<bool> varParam;
    std::vector<bool> constParam;
    // FreeExp never releases a pinned slot, so the exception variable's slot survives temporaries
    // freed inside its handler.
    QSet<int> pinned;  // temporaries bound to a name (the E of "on E: Exception do")
};

namespace {

Type IntT() { return Type::Of(TK::Int, "Integer"); }
Type CurrT();
Type SetT();
Type FloatT() { return Type::Of(TK::Float, "Double"); }
// A Double type with the given precision; the precision decides whether arithmetic uses the F
// opcodes, F opcodes rounded with F2S, or the X opcodes.
Type FloatP(Type::Prec p) { Type t = FloatT(); t.prec = p; return t; }

// a numeric constant's exact value: an Integer, or a float in its precision
long double ConstFloat(const Compiler::Exp& x)
{
    // An Integer constant such as 3 gives 3.0L; a float literal gives the value strtold read from
    // its text rather than the nearest double.
    if (x.cv.tag == VT::Int)
        return (long double)x.cv.i;
    return x.hasExt ? x.ext : (long double)x.cv.d;
}

// Both operands are rounded to F, the operation is done in F and the result rounded to F again, so
// folding a Single or Double operation gives what the run-time operation would; any opcode other
// than add, subtract and multiply is treated as division.
template <class F>
long double FloatOp(int op, long double a, long double b)
{
    const F x = F(a), y = F(b);
    switch (op) {
    case OP_ADDF: return F(x + y);
    case OP_SUBF: return F(x - y);
    case OP_MULF: return F(x * y);
    default: return F(x / y);
    }
}
Type BoolT() { return Type::Of(TK::Bool, "Boolean"); }
Type CurrT() { return Type::Of(TK::Curr, "Currency"); }
// a [...] written in an expression: a set when it meets another set or constructor
bool SetConstructor(const Type& t) { return t.isSetLit || (t.kind == TK::Array && t.name == "array of const"); }
// Sets are Integer bit masks at run time; isSet routes their operators to SetBinary and
// SetCompare.
Type SetT()
{
    Type t = Type::Of(TK::Int, "set");
    t.isSet = true;
    return t;
}
Type StrT() { return Type::Of(TK::Str, "String"); }
Type VarT() { return Type::Of(TK::Variant, "Variant"); }

// Turns a jump-if-true compare into its jump-if-false twin for JumpIfFalse and Not; any other
// opcode comes back unchanged.
int Negated(int jop)
{
    switch (jop) {
    case OP_JEQI: return OP_JNEI; case OP_JNEI: return OP_JEQI;
    case OP_JLTI: return OP_JGEI; case OP_JGEI: return OP_JLTI;
    case OP_JLEI: return OP_JGTI; case OP_JGTI: return OP_JLEI;
    case OP_JEQIK: return OP_JNEIK; case OP_JNEIK: return OP_JEQIK;
    case OP_JLTIK: return OP_JGEIK; case OP_JGEIK: return OP_JLTIK;
    case OP_JLEIK: return OP_JGTIK; case OP_JGTIK: return OP_JLEIK;
    case OP_JEQF: return OP_JNEF; case OP_JNEF: return OP_JEQF;
    // not (a < b) for doubles is not a >= b when NaN takes part; scripts do not produce NaN
    case OP_JLTF: return OP_JGEF; case OP_JGEF: return OP_JLTF;
    case OP_JLEF: return OP_JGTF; case OP_JGTF: return OP_JLEF;
    case OP_JEQX: return OP_JNEX; case OP_JNEX: return OP_JEQX;
    case OP_JLTX: return OP_JGEX; case OP_JGEX: return OP_JLTX;
    case OP_JLEX: return OP_JGTX; case OP_JGTX: return OP_JLEX;
    }
    return jop;
}

// The value compare that matches a jump compare (K forms load the constant first).
int ValueOp(int jop)
{
    switch (jop) {
    case OP_JEQI: case OP_JEQIK: return OP_EQI;
    case OP_JNEI: case OP_JNEIK: return OP_NEI;
    case OP_JLTI: case OP_JLTIK: return OP_LTI;
    case OP_JLEI: case OP_JLEIK: return OP_LEI;
    case OP_JGTI: case OP_JGTIK: return OP_GTI;
    case OP_JGEI: case OP_JGEIK: return OP_GEI;
    case OP_JEQF: return OP_EQF; case OP_JNEF: return OP_NEF;
    case OP_JLTF: return OP_LTF; case OP_JLEF: return OP_LEF;
    case OP_JGTF: return OP_GTF; case OP_JGEF: return OP_GEF;
    case OP_JEQX: return OP_EQX; case OP_JNEX: return OP_NEX;
    case OP_JLTX: return OP_LTX; case OP_JLEX: return OP_LEX;
    case OP_JGTX: return OP_GTX; case OP_JGEX: return OP_GEX;
    }
    // Not a jump compare: there is no matching value opcode.
    return OP_NOP;
}

// Relies on the six integer-constant jumps standing consecutively in Op, from JEQIK to JGEIK.
bool IsKForm(int jop) { return jop >= OP_JEQIK && jop <= OP_JGEIK; }

// The ordinal number of a constant: True is 1 here (as a Variant it converts to -1).
qint64 OrdOf(const Value& v) { return v.tag == VT::Bool ? qint64(v.b) : ToInt(v); }

// The static check only: a Variant on either side always passes and is converted when the code
// runs; Float and Currency accept each other and Integer; object types pass in either inheritance
// direction, and Coerce emits a run-time TOOBJ check for the downcast.
bool Assignable(const Type& to, const Type& from)
{
    if (to.kind == TK::Variant || from.kind == TK::Variant)
        return true;
    switch (to.kind) {
    case TK::Int: return from.kind == TK::Int;
    case TK::Float: return from.kind == TK::Int || from.kind == TK::Float || from.kind == TK::Curr;
    case TK::Curr: return from.kind == TK::Int || from.kind == TK::Float || from.kind == TK::Curr;
    case TK::Bool: return from.kind == TK::Bool;
    case TK::Str: return from.kind == TK::Str;
    case TK::Object:
        return from.kind == TK::Nil || (from.kind == TK::Object && (!from.cls || !to.cls || from.cls->InheritsFrom(to.cls)
                                                                    || to.cls->InheritsFrom(from.cls)));
    case TK::Array: return from.kind == TK::Array;
    default: return false;
    }
}

} // namespace

// DeclParser resolves type and constant names through these callbacks, so declarations see the
// script's own types and constants before the engine's.
Compiler::Compiler(Engine& e, const std::vector<Token>& toks) : E(e), T(toks)
{
    declCtx_.resolveType = [this](const QString& key, Type& out) { return ResolveType(key, out); };
    declCtx_.resolveConst = [this](const QString& key, Value& out) { return ResolveConst(key, out); };
}

// A CompileError thrown inside a routine leaves its FuncState and its ancestors linked through
// parent; the whole chain is freed here.
Compiler::~Compiler()
{
    while (fs_) {
        FuncState* parent = fs_->parent;
        delete fs_;
        fs_ = parent;
    }
}

// ---- tokens and errors

bool Compiler::Accept(Tok k)
{
    if (!Is(k))
        return false;
    ++p_;
    return true;
}

void Compiler::Expect(Tok k, const char* what)
{
    if (!Accept(k))
        Fail(QString("'%1' expected but '%2' found").arg(what, TokenText(Cur())));
}

QString Compiler::Name()
{
    if (!Is(Tok::Ident))
        Fail(QString("Identifier expected but '%1' found").arg(TokenText(Cur())));
    // Returns the name as written; callers that look it up use the token's key instead.
    return T[p_++].text;
}

void Compiler::Fail(const QString& msg) const { FailAt(Cur(), msg); }

// Every compile error leaves by this exception; DeclError from DeclParser is rethrown through here
// at its own token.
void Compiler::FailAt(const Token& t, const QString& msg) const { throw CompileError{t.line, t.col, msg}; }

void Compiler::Enter()
{
    // Called at each recursive entry point (statements, expressions, factors, routines, constant
    // arrays), so the depth check covers all recursion of the parser.
    if (++nesting_ > kMaxNesting || StackGuard::Low())
        Fail("Nesting too deep");
}

// ---- symbols

bool Compiler::ResolveType(const QString& key, Type& out) const
{
    // Script type sections come first, then the built-in Single and Currency, then the engine;
    // Extended is refused in declarations.
    if (types_.contains(key)) {
        out = types_.value(key);
        return true;
    }
    // a script's Single holds single precision; Extended and Currency values are not kept exactly
    if (key == "SINGLE") {
        out = FloatP(Type::Sgl);
        out.name = "Single";
        return true;
    }
    if (key == "CURRENCY") {
        out = CurrT();
        return true;
    }
    if (key == "EXTENDED")
        FailAt(p_ > 0 && T[p_ - 1].key == key ? T[p_ - 1] : Cur(), "'Extended' variables are not supported by scripts: use Double");
    return E.ResolveType(key, out);
}

bool Compiler::ResolveConst(const QString& key, Value& out, Type* type) const
{
    // Walks outward through the routine scopes; the search of these scopes stops at the first one
    // that declares the name as a variable or routine, and the script-level table and the engine
    // are still consulted after it.
    for (const FuncState* f = fs_; f; f = f->parent) {
        if (f->locals.contains(key) || f->routines.contains(key))
            break;
        if (f->consts.contains(key)) {
            out = f->consts.value(key).value;
            if (type)
                *type = f->consts.value(key).type;
            return true;
        }
    }
    auto local = consts_.constFind(key);
    // Script-level constants take precedence over the engine's.
    if (const ConstEntry* c = local != consts_.constEnd() ? &*local : E.FindConst(key)) {
        out = c->value;
        if (type)
            *type = c->type;
        return true;
    }
    return false;
}

Type Compiler::ParseType()
{
    try {
        // DeclParser advances p_ itself; FailAt never returns, so nothing follows the catch.
        return DeclParser(T, p_, declCtx_).ParseType();
    } catch (const DeclError& d) {
        FailAt(d.at, d.message);
    }
}

// Parses a full expression that must have folded to a Const. Sets and Currency keep the value
// Coerce produced, a bit mask or ten-thousandths; other targets go through Convert, so 3 for a
// Double becomes 3.0.
Value Compiler::ConstExpr(const Type& target)
{
    Token at = Cur();
    Exp e = Expression();
    if (e.k != Exp::Const)
        FailAt(at, "Constant expression expected");
    if (target.kind == TK::Variant || target.kind == TK::Void)
        return e.cv;
    Coerce(e, target, at);
    return target.isSet || target.kind == TK::Curr ? e.cv : Convert(e.cv, target, E.Format());
}

// "(a, b, c)" for a static array type, nested for its dimensions.
Value Compiler::ConstArray(const Type& t)
{
    // Reads one value for each index from low to high inclusive: an array[1..3] constant needs
    // exactly three comma-separated values, and static element arrays recurse with their own
    // parentheses.
    Enter();
    Expect(Tok::LParen, "(");
    auto* arr = new ArrObj;
    Value v = Value::Array(arr);
    arr->low = t.arr->low;
    for (qint64 i = t.arr->low; i <= t.arr->high; ++i) {
        if (i > t.arr->low)
            Expect(Tok::Comma, ",");
        const Type& elem = t.arr->elem;
        arr->items.push_back(elem.kind == TK::Array && elem.arr->isStatic ? ConstArray(elem) : ConstExpr(elem));
    }
    // Charges the array's estimated size, 32 plus one Value per item.
    ChargeMemory(arr, 32 + qint64(arr->items.size()) * qint64(sizeof(Value)));
    Expect(Tok::RParen, ")");
    Leave();
    return v;
}

// Named slots are handed out contiguously from nactive, and freeReg is reset to just above them,
// so a declaration must not come while temporaries are live. init grows so every slot starts with
// its type's default.
int Compiler::DeclareLocal(const QString& name, const Type& type)
{
    QString key = name.toUpper();
    if (fs_->locals.contains(key))
        Fail(QString("Identifier redeclared: '%1'").arg(name));
    int slot = fs_->nactive++;
    if (slot >= kMaxSlots)
        Fail("Too many local variables");
    fs_->freeReg = fs_->nactive;
    fs_->locals.insert(key, {slot, type});
    if (int(fs_->proto->init.size()) <= slot)
        fs_->proto->init.resize(slot + 1);
    fs_->proto->init[slot] = DefaultOf(type);
    fs_->proto->nslots = std::max(fs_->proto->nslots, fs_->nactive);
    return slot;
}

// ---- emission

int Compiler::Emit(Op op, int a, int b, int c, int j)
{
    // Operands are stored in 16 bits each, which kMaxSlots and CheckIndex keep in range.
    Proto* P = fs_->proto;
    // The position is the AtScope token when one is set, else the last token consumed.
    const Token& at = at_ ? *at_ : T[p_ > 0 ? p_ - 1 : 0];
    P->code.push_back(Instr{quint16(op), quint16(a), quint16(b), quint16(c), j});
    P->lines.push_back(int(quint32(at.line) << 12 | quint32(std::min(at.col, 4095))));
    return int(P->code.size()) - 1;
}

// The index of the next instruction, recorded as a jump target for the checks in Store and Lower.
int Compiler::Here() const
{
    fs_->lastTarget = int(fs_->proto->code.size());
    return fs_->lastTarget;
}

void Compiler::PatchTo(int at, int target)
{
    // Jumps count from the instruction after them: a jump at 7 to 3 gets j = 3 - 8 = -5.
    fs_->proto->code[at].j = target - (at + 1);
}

void Compiler::PatchHere(const std::vector<int>& list)
{
    int here = Here();
    for (int at : list)
        PatchTo(at, here);
}

// Reuses an earlier constant with the same tag and raw payload; heap values such as strings and
// arrays are never shared. The index must fit the 16-bit operand.
int Compiler::AddK(const Value& v)
{
    auto& k = fs_->proto->k;
    for (size_t i = 0; i < k.size(); ++i)
        if (k[i].tag == v.tag && !v.IsHeap() && k[i].i == v.i && k[i].xe == v.xe)
            return int(i);
    if (k.size() >= 65535)
        Fail("Too many constants");
    k.push_back(v);
    return int(k.size()) - 1;
}

// Instructions name routines, host members, variables and classes by 16-bit indexes (0xFFFF is kept for
// "none"): a script that needs more is refused rather than run with an index that wrapped around.
int Compiler::CheckIndex(size_t index, const char* what) const
{
    if (index >= 0xFFFF)
        Fail(QString("Too many %1 in one script").arg(what));
    return int(index);
}

// refIndex_ gives each host entry one index, so repeated uses of the same method, property, event
// or class share one table slot.
template <class Entry>
int Compiler::RefOf(std::vector<Entry*>& table, Entry* item, const char* what)
{
    auto it = refIndex_.constFind(item);
    if (it != refIndex_.constEnd())
        return *it;
    int index = CheckIndex(table.size(), what);
    table.push_back(item);
    refIndex_.insert(item, index);
    return index;
}

// Temporaries grow upward from freeReg; nslots follows the highest one so the frame is sized for
// it.
int Compiler::AllocTemp()
{
    int r = fs_->freeReg++;
    if (r >= kMaxSlots)
        Fail("Expression too complex");
    fs_->proto->nslots = std::max(fs_->proto->nslots, fs_->freeReg);
    return r;
}

// Releases every temporary from reg upward, never a named slot.
void Compiler::FreeTo(int reg) { fs_->freeReg = std::max(reg, fs_->nactive); }

bool Compiler::IsTemp(int reg) const { return reg >= fs_->nactive; }

// ---- program structure

void Compiler::Program()
{
    // Proto 0 is the main block; it has slot 0 but no result.
    auto main = std::make_unique<Proto>();
    main->name = "main";
    main->init.resize(1);
    fs_ = new FuncState;
    fs_->proto = main.get();
    E.protos.push_back(std::move(main));
    // Routine headers are registered before parsing, so a call may come before its routine.
    PreScan();
    if (Accept(Tok::KProgram)) {
        Name();
        Expect(Tok::Semi, ";");
    }
    if (Is(Tok::KUses))
        Fail("'uses' is not supported: scripts cannot include files");
    Declarations(true);
    if (Is(Tok::End))
        return (void)Emit(OP_RET);  // a script of declarations only
    Expect(Tok::KBegin, "begin");
    StatementList(Tok::KEnd);
    Expect(Tok::KEnd, "end");
    Expect(Tok::Dot, ".");
    // Exits of the main block jump here only from inside a try; elsewhere they emit RET directly.
    PatchHere(fs_->exits);
    Emit(OP_RET);
    // Reported at 1:1: a routine declared forward but never given a body has no token left to
    // point at.
    for (const auto& proto : E.protos)
        if (!proto->defined && proto.get() != E.protos[0].get())
            throw CompileError{1, 1, QString("Unsatisfied forward declaration: '%1'").arg(proto->name)};
}

// Collects top-level routine headers so calls may come before declarations. A header that uses a name
// declared later is left to the main pass.
void Compiler::PreScan()
{
    size_t save = p_;
    while (!Is(Tok::End) && !Is(Tok::KBegin)) {
        if (Is(Tok::KFunction) || Is(Tok::KProcedure)) {
            MethodInfo sig;
            size_t start = p_;
            try {
                // A parsable header gets an empty Proto registered in funcIndex_, which Routine
                // later finds and fills; a second header of the same name is left for Routine to
                // reject.
                DeclParser(T, p_, declCtx_).Header(sig);
                if (!E.funcIndex_.contains(sig.key)) {
                    CheckIndex(E.protos.size(), "routines");
                    auto proto = std::make_unique<Proto>();
                    proto->name = sig.name;
                    proto->level = 1;
                    proto->sig = sig;
                    E.funcIndex_.insert(sig.key, int(E.protos.size()));
                    E.protos.push_back(std::move(proto));
                }
            } catch (const DeclError&) {
                // A header that cannot be parsed yet is passed by its keyword only, leaving it to
                // the main pass to resolve or report.
                p_ = start + 1;
            }
            SkipRoutine();
        } else {
            ++p_;
        }
    }
    // This pass only fills tables: parsing starts again from the saved position.
    p_ = save;
}

void Compiler::SkipRoutine()
{
    // routines nested in this one come before its body: count the bodies still to skip (no recursion, so
    // a long chain of nested headers cannot use up the stack)
    int bodies = 1;
    // A forward header has no body to skip.
    if (Accept(Tok::KForward)) {
        Accept(Tok::Semi);
        return;
    }
    while (!Is(Tok::End)) {
        if (Is(Tok::KBegin)) {
            SkipBlock();
            Accept(Tok::Semi);
            if (--bodies == 0)
                return;
            continue;
        }
        // A nested header: skipped to its semicolon, with parameter lists skipped whole since they
        // contain semicolons; unless it is forward, one more body follows. For "procedure A;
        // procedure B; begin end; begin end;", bodies goes 1, 2, 1, 0.
        if (Is(Tok::KFunction) || Is(Tok::KProcedure)) {
            while (!Is(Tok::End) && !Is(Tok::Semi)) {
                if (Accept(Tok::LParen)) {
                    while (!Is(Tok::End) && !Accept(Tok::RParen))
                        ++p_;
                } else {
                    ++p_;
                }
            }
            Accept(Tok::Semi);
            if (Accept(Tok::KForward))
                Accept(Tok::Semi);
            else
                ++bodies;
            continue;
        }
        ++p_;
    }
}

// Counts begin, try, case, record and asm as openers, each closed by an end, and stops after the
// end that balances the first one.
void Compiler::SkipBlock()
{
    int depth = 0;
    do {
        if (Is(Tok::KBegin) || Is(Tok::KTry) || Is(Tok::KCase) || Is(Tok::KRecord) || Is(Tok::KAsm))
            ++depth;
        else if (Is(Tok::KEnd))
            --depth;
        ++p_;
    } while (depth > 0 && !Is(Tok::End));
}

void Compiler::Declarations(bool topLevel)
{
    for (;;) {
        if (Accept(Tok::KVar))
            VarSection(topLevel);
        else if (Accept(Tok::KConst))
            ConstSection(topLevel);
        else if (Accept(Tok::KType))
            TypeSection();
        else if (Is(Tok::KFunction) || Is(Tok::KProcedure))
            Routine();
        else if (Is(Tok::KUses))
            Fail("'uses' is not supported: scripts cannot include files");
        else
            return;
    }
}

void Compiler::VarSection(bool topLevel)
{
    while (Is(Tok::Ident)) {
        std::vector<Token> names{Cur()};
        Name();
        while (Accept(Tok::Comma)) {
            names.push_back(Cur());
            Name();
        }
        Expect(Tok::Colon, ":");
        Type type = ParseType();
        Value init = DefaultOf(type);
        bool hasInit = false;
        if (Accept(Tok::Eq)) {
            init = ConstExpr(type);
            hasInit = true;
        }
        Expect(Tok::Semi, ";");
        for (const Token& n : names) {
            if (topLevel) {
                // Globals are indexed in declaration order; index 0xFFFF stays free for "none".
                if (E.globalIndex.contains(n.key))
                    FailAt(n, QString("Identifier redeclared: '%1'").arg(n.text));
                if (E.globalsInfo.size() >= 0xFFFF)
                    FailAt(n, "Too many global variables in one script");
                E.globalIndex.insert(n.key, int(E.globalsInfo.size()));
                E.globalsInfo.push_back({n.text, type});
                E.globalInit.push_back(hasInit ? init : DefaultOf(type));
            } else {
                int slot = DeclareLocal(n.text, type);
                if (hasInit)
                    fs_->proto->init[slot] = init;
            }
        }
    }
}

// Where a constant goes: an untyped one inside a routine into that routine's consts; any one at
// top level or in the main block into consts_; a typed one inside a routine into a local slot that
// starts with its value.
void Compiler::ConstSection(bool topLevel)
{
    while (Is(Tok::Ident)) {
        Token name = Cur();
        Name();
        Type type = VarT();
        bool typed = false;
        if (Accept(Tok::Colon)) {
            type = ParseType();
            typed = true;
        }
        Expect(Tok::Eq, "=");
        ConstEntry c;
        long double ext = 0;
        c.type = typed ? type : VarT();
        // A typed array constant needs static bounds; its values are read one per index by
        // ConstArray.
        if (typed && type.kind == TK::Array) {
            if (!type.arr->isStatic)
                Fail("A constant array needs bounds");
            c.value = ConstArray(type);
        } else {
            Token at = Cur();
            Exp e = Expression();
            if (e.k != Exp::Const)
                FailAt(at, "Constant expression expected");
            if (typed)
                Coerce(e, type, at);
            if (!typed)
                c.type = e.t;
            c.value = typed && !type.isSet && type.kind != TK::Curr ? Convert(e.cv, type, E.Format()) : e.cv;
            // An untyped float keeps its extended value, so later folding uses it exactly rather
            // than its Double.
            if (!typed && e.t.kind == TK::Float)
                ext = ConstFloat(e);
        }
        Expect(Tok::Semi, ";");
        if (!topLevel && fs_->parent && !typed) {
            fs_->consts.insert(name.key, c);
            if (c.type.kind == TK::Float)
                fs_->constExt.insert(name.key, ext);
        } else if (topLevel || !fs_->parent) {
            consts_.insert(name.key, c);
            // Any extended value left from an earlier constant of this name is dropped when the
            // new one has none.
            if (!typed && c.type.kind == TK::Float)
                constExt_.insert(name.key, ext);
            else
                constExt_.remove(name.key);
        } else {
            int slot = DeclareLocal(name.text, c.type);
            fs_->proto->init[slot] = c.type.kind == TK::Float && c.type.prec == Type::Ext ? Value::Ext(ext) : c.value;
        }
    }
}

void Compiler::TypeSection()
{
    while (Is(Tok::Ident)) {
        Token name = Cur();
        Name();
        Expect(Tok::Eq, "=");
        // "type Color = (Red, Green, Blue)" makes Red 0, Green 1 and Blue 2, constants of type
        // Color with ordHigh 2, which Low, High and TypeRange read.
        if (Accept(Tok::LParen)) {  // enumeration: its names become integer constants
            std::vector<Token> names;
            do {
                names.push_back(Cur());
                Name();
            } while (Accept(Tok::Comma));
            Expect(Tok::RParen, ")");
            Type t = Type::Of(TK::Int, name.text);
            t.ordHigh = qint64(names.size()) - 1;
            for (size_t i = 0; i < names.size(); ++i)
                consts_.insert(names[i].key, ConstEntry{Value::Int(qint64(i)), t, {}});
            types_.insert(name.key, t);
        } else {
            Type t = ParseType();
            types_.insert(name.key, t);
        }
        Expect(Tok::Semi, ";");
    }
}

void Compiler::Routine()
{
    Enter();
    Token at = Cur();
    MethodInfo sig;
    try {
        DeclParser(T, p_, declCtx_).Header(sig);
    } catch (const DeclError& d) {
        FailAt(d.at, d.message);
    }
    Proto* proto = nullptr;
    int index = -1;
    bool topLevel = fs_->parent == nullptr;
    // A top-level name registered by PreScan reuses its Proto, an error if already defined; a
    // nested name declared forward reuses its entry; otherwise a new index is taken.
    if (topLevel && E.funcIndex_.contains(sig.key)) {
        index = E.funcIndex_.value(sig.key);
        proto = E.protos[index].get();
        if (proto->defined)
            FailAt(at, QString("Identifier redeclared: '%1'").arg(sig.name));
    } else if (!topLevel && fs_->routines.contains(sig.key)) {
        index = fs_->routines.value(sig.key);
        proto = E.protos[index].get();
    } else {
        index = CheckIndex(E.protos.size(), "routines");
        E.protos.push_back(std::make_unique<Proto>());
        proto = E.protos.back().get();
        (topLevel ? E.funcIndex_ : fs_->routines).insert(sig.key, index);
    }
    proto->name = sig.name;
    proto->level = fs_->level + 1;
    proto->sig = sig;
    // A forward declaration records only the header; defined stays false until the body.
    if (Accept(Tok::KForward)) {
        Expect(Tok::Semi, ";");
        Leave();
        return;
    }
    proto->defined = true;
    proto->code.clear();
    proto->lines.clear();
    proto->k.clear();
    proto->params = sig.params;
    proto->result = sig.result;
    proto->isFunction = sig.result.kind != TK::Void;
    proto->nparams = int(sig.params.size());

    // The body gets a FuncState of its own, current until the routine ends, when the caller's is
    // restored.
    auto* f = new FuncState;
    f->proto = proto;
    f->parent = fs_;
    f->level = proto->level;
    f->fnKey = sig.key;
    f->varParam.assign(sig.params.size() + 1, false);
    f->constParam.assign(sig.params.size() + 1, false);
    fs_ = f;
    proto->init.assign(1, Value());
    if (proto->isFunction)
        f->locals.insert("RESULT", {0, sig.result});
    f->nactive = 1;
    // Parameters take slots 1..n in order, matching the call region where callers place arguments
    // after the result.
    for (size_t i = 0; i < sig.params.size(); ++i) {
        const ParamInfo& p = sig.params[i];
        int slot = DeclareLocal(p.pub.Name, p.type);
        f->varParam[i + 1] = p.pub.IsVar;
        f->constParam[i + 1] = p.pub.IsConst;
        if (!p.pub.IsVar && !p.pub.IsConst && p.type.kind == TK::Array && p.type.arr && p.type.arr->isStatic)
            Emit(OP_COPYARR, slot);  // a value parameter is the routine's own copy
        else if (!p.pub.IsVar && p.openArray)
            Emit(OP_COPYARR, slot, 0, 1);  // an open array: a copy indexed from 0
    }
    Declarations(false);
    Expect(Tok::KBegin, "begin");
    StatementList(Tok::KEnd);
    Expect(Tok::KEnd, "end");
    Expect(Tok::Semi, ";");
    PatchHere(f->exits);
    Emit(OP_RET);
    fs_ = f->parent;
    delete f;
    Leave();
}

// ---- statements

void Compiler::StatementList(Tok end1, Tok end2)
{
    // Statements separated by semicolons, empty ones allowed, so "begin ; end" and a trailing
    // semicolon are accepted; stops at either terminator without consuming it.
    for (;;) {
        if (!Is(end1) && !Is(end2) && !Is(Tok::Semi))
            Statement();
        if (Is(end1) || Is(end2))
            return;
        if (!Accept(Tok::Semi))
            Fail(QString("';' expected but '%1' found").arg(TokenText(Cur())));
    }
}

void Compiler::Block()
{
    Expect(Tok::KBegin, "begin");
    StatementList(Tok::KEnd);
    Expect(Tok::KEnd, "end");
}

void Compiler::Statement()
{
    Enter();
    // Temporaries of a statement end with it: freeReg returns to its level on entry.
    int saveFree = fs_->freeReg;
    switch (Cur().kind) {
    case Tok::KBegin: Block(); break;
    case Tok::KIf: IfStatement(); break;
    case Tok::KWhile: WhileStatement(); break;
    case Tok::KRepeat: RepeatStatement(); break;
    case Tok::KFor: ForStatement(); break;
    case Tok::KCase: CaseStatement(); break;
    case Tok::KTry: TryStatement(); break;
    case Tok::KRaise: RaiseStatement(); break;
    case Tok::KExit: ExitStatement(); break;
    case Tok::Ident:
        // break and continue are identifiers here, not keywords.
        if (Cur().key == "BREAK" || Cur().key == "CONTINUE") {
            JumpStatement(Cur().key == "BREAK");
            break;
        }
        AssignOrCall();
        break;
    case Tok::Semi: case Tok::KEnd: case Tok::KElse: case Tok::KUntil: break;  // the empty statement
    case Tok::KWith: case Tok::KGoto: Fail(QString("'%1' is not supported by scripts").arg(TokenText(Cur())));
    default: Fail(QString("Statement expected but '%1' found").arg(TokenText(Cur())));
    }
    fs_->freeReg = saveFree;
    Leave();
}

Compiler::Exp Compiler::Condition(const Token& at)
{
    Exp e = Expression();
    // A Variant condition is allowed; JumpIfFalse converts it with TOBOOL when it runs.
    if (e.t.kind != TK::Bool && e.t.kind != TK::Variant)
        FailAt(at, QString("Type of expression must be BOOLEAN"));
    return e;
}

void Compiler::IfStatement()
{
    Token at = Cur();
    Expect(Tok::KIf, "if");
    // Layout: the condition jumps to the else part when false; the then part ends with a JMP over
    // the else part.
    Exp c = Condition(at);
    std::vector<int> fl;
    JumpIfFalse(c, fl);
    Expect(Tok::KThen, "then");
    Statement();
    if (Accept(Tok::KElse)) {
        int skip = Emit(OP_JMP);
        PatchHere(fl);
        Statement();
        PatchHere({skip});
    } else {
        PatchHere(fl);
    }
}

void Compiler::WhileStatement()
{
    Token at = Cur();
    Expect(Tok::KWhile, "while");
    // Layout: top: condition, false jumps to the end; body; continue lands before the JMPBACK to
    // top; break lands after it.
    int top = Here();
    Exp c = Condition(at);
    std::vector<int> fl;
    JumpIfFalse(c, fl);
    Expect(Tok::KDo, "do");
    fs_->loops.push_back({{}, {}, fs_->tryDepth});
    Statement();
    PatchHere(fs_->loops.back().continues);
    int back = Emit(OP_JMPBACK);
    PatchTo(back, top);
    PatchHere(fl);
    PatchHere(fs_->loops.back().breaks);
    fs_->loops.pop_back();
}

void Compiler::RepeatStatement()
{
    Expect(Tok::KRepeat, "repeat");
    int top = Here();
    fs_->loops.push_back({{}, {}, fs_->tryDepth});
    StatementList(Tok::KUntil);
    Token at = Cur();
    Expect(Tok::KUntil, "until");
    // continue lands before the until condition, so it is tested again.
    PatchHere(fs_->loops.back().continues);
    Exp c = Condition(at);
    std::vector<int> fl;
    JumpIfFalse(c, fl);
    // the false jumps go back to the top: they are backward jumps and count as steps
    for (int j : fl) {
        if (fs_->proto->code[j].op == OP_JMP)
            fs_->proto->code[j].op = OP_JMPBACK;
        PatchTo(j, top);
    }
    if (std::any_of(fl.begin(), fl.end(), [&](int j) { return fs_->proto->code[j].op != OP_JMPBACK; })) {
        // conditional jumps cannot count steps: route them through one counting jump
        std::vector<int> conditional;
        for (int j : fl)
            if (fs_->proto->code[j].op != OP_JMPBACK)
                conditional.push_back(j);
        // Layout: conditional false jumps land on a JMPBACK to the top; when none is taken, the
        // JMP skips it. "until a < b" emits JGEI to that JMPBACK, then JMP past it.
        int skip = Emit(OP_JMP);
        PatchHere(conditional);
        PatchTo(Emit(OP_JMPBACK), top);
        PatchHere({skip});
    }
    PatchHere(fs_->loops.back().breaks);
    fs_->loops.pop_back();
}

void Compiler::ForStatement()
{
    Expect(Tok::KFor, "for");
    Token at = Cur();
    Exp var = Designator();
    // Allowed: named local slots, globals, locals of enclosing routines and var parameters;
    // elements, properties and temporaries are refused.
    if (!(var.k == Exp::Reg && !IsTemp(var.reg)) && var.k != Exp::Global && var.k != Exp::Up && var.k != Exp::Deref)
        FailAt(at, "For loop control variable must be a simple local or global variable");
    if (!var.t.IsOrdinal())
        FailAt(at, "For loop control variable must have ordinal type");
    Expect(Tok::Assign, ":=");
    // a Char or Boolean variable counts with its ordinal number
    const bool direct = var.t.kind == TK::Int && !var.t.isChar;
    Type countT = direct ? var.t : IntT();
    // Evaluates one bound, coerced to the variable's type and then to its ordinal for Char and
    // Boolean, into reg: "for c := 'a' to 'c'" counts from 97 to 99.
    auto bound = [&](int reg) {
        Token boundAt = Cur();
        const int saved = fs_->freeReg;  // the limits of enclosing loops live below
        int base = direct ? -1 : AllocTemp();
        Exp e = Expression();
        Coerce(e, var.t, boundAt);
        if (!direct) {
            if (e.k == Exp::Const)
                e = Exp::C(Value::Int(var.t.isChar ? e.cv.StrRef()[0].unicode() : OrdOf(e.cv)), IntT());
            else
                e = CallBuiltinOn("ORD", e, base, IntT());
        }
        ToReg(e, reg);
        FreeTo(saved);
    };
    // A plain Integer local counts in its own slot; any other variable counts in a temporary
    // copied into the variable at the start of each pass.
    int counter = direct && var.k == Exp::Reg ? var.reg : AllocTemp();
    bound(counter);
    bool down = false;
    if (Accept(Tok::KDownto))
        down = true;
    else
        Expect(Tok::KTo, "to");
    // The limit is computed once, before the loop, and kept in its own register.
    int limit = AllocTemp();
    bound(limit);
    Expect(Tok::KDo, "do");
    // Its jump is patched past FORLOOP, and FORLOOP's back to the body.
    int prep = Emit(down ? OP_FORPREPD : OP_FORPREP, counter, limit);
    int body = Here();
    // The counter converted back (Chr for a Char, counter <> 0 for a Boolean) and stored into the
    // variable before the body.
    if (!direct || var.k != Exp::Reg) {
        Exp c = Exp::R(counter, countT);
        if (var.t.isChar) {
            int base = AllocTemp();
            c = CallBuiltinOn("CHR", c, base, var.t);
        } else if (var.t.kind == TK::Bool) {
            c = Compare(Tok::Ne, std::move(c), Exp::C(Value::Int(0), IntT()), at);
        }
        Exp lv = var;
        Store(lv, c, at);
        // Keeps counter and limit allocated through the body.
        FreeTo(limit + 1);
    }
    fs_->loops.push_back({{}, {}, fs_->tryDepth});
    Statement();
    PatchHere(fs_->loops.back().continues);
    int loop = Emit(down ? OP_FORLOOPD : OP_FORLOOP, counter, limit);
    PatchTo(loop, body);
    PatchHere({prep});
    PatchHere(fs_->loops.back().breaks);
    fs_->loops.pop_back();
}

void Compiler::CaseStatement()
{
    Token at = Cur();
    Expect(Tok::KCase, "case");
    Exp sel = Expression();
    Type st = sel.t;
    if (st.kind != TK::Int && st.kind != TK::Str && st.kind != TK::Variant && st.kind != TK::Bool)
        FailAt(at, "Ordinal type required");
    // The selector is computed once and kept in a register; temporaries above it are released.
    int s = ToAnyReg(sel);
    if (IsTemp(s))
        FreeTo(s + 1);
    Expect(Tok::KOf, "of");
    std::vector<int> ends;
    // Integer and Boolean selectors compare with one constant jump; strings and Variants compute a
    // Boolean with the V compare, t := s op label, and jump on it.
    auto matchJump = [&](const Value& v, Op jop, Op vop) -> int {
        if (st.kind == TK::Int || st.kind == TK::Bool)
            return Emit(jop, s, AddK(Value::Int(OrdOf(st.kind == TK::Bool ? v : Convert(v, IntT(), E.Format())))));
        int t = AllocTemp();
        Emit(OP_LOADK, t, AddK(v));
        Emit(vop, t, s, t);
        FreeTo(t);
        return Emit(OP_JT, t);
    };
    while (!Is(Tok::KElse) && !Is(Tok::KEnd)) {
        std::vector<int> toBody;
        do {
            Value lo = ConstExpr(st);
            if (Accept(Tok::DotDot)) {
                Value hi = ConstExpr(st);
                // A range lo..hi jumps past its test when s < lo and into the body when s <= hi.
                int below = matchJump(lo, OP_JLTIK, OP_LTV);  // s < lo
                toBody.push_back(matchJump(hi, OP_JLEIK, OP_LEV));  // s <= hi
                PatchHere({below});
            } else {
                toBody.push_back(matchJump(lo, OP_JEQIK, OP_EQV));
            }
        } while (Accept(Tok::Comma));
        Expect(Tok::Colon, ":");
        // No label matched: on to the next branch's tests. Each body ends with a jump to the end
        // of the case.
        int next = Emit(OP_JMP);
        PatchHere(toBody);
        Statement();
        ends.push_back(Emit(OP_JMP));
        PatchHere({next});
        if (!Accept(Tok::Semi))
            break;
    }
    if (Accept(Tok::KElse))
        StatementList(Tok::KEnd);
    Expect(Tok::KEnd, "end");
    PatchHere(ends);
}

void Compiler::TryStatement()
{
    Expect(Tok::KTry, "try");
    // The handler slot receives the exception and serves the except part or the finally part.
    int slot = AllocTemp();
    // Layout for except: TRY to the handler; protected code; ENDTRY; JMP to end; handlers; end.
    // For finally: TRYF to the finally part; protected code; ENDTRY; finally part; ENDFIN.
    int tryAt = Emit(OP_TRY, slot);
    fs_->tryDepth++;
    StatementList(Tok::KExcept, Tok::KFinally);
    fs_->tryDepth--;
    Emit(OP_ENDTRY, slot);
    if (Accept(Tok::KFinally)) {
        fs_->proto->code[tryAt].op = OP_TRYF;
        PatchHere({tryAt});
        StatementList(Tok::KEnd);
        Expect(Tok::KEnd, "end");
        Emit(OP_ENDFIN, slot);
        return;
    }
    Expect(Tok::KExcept, "except");
    int skip = Emit(OP_JMP);
    PatchHere({tryAt});
    fs_->excRegs.push_back(slot);
    // Without on clauses the handler runs for every exception.
    if (!Is(Tok::KOn)) {
        StatementList(Tok::KEnd);
    } else {
        std::vector<int> ends;
        while (Accept(Tok::KOn)) {
            Token first = Cur();
            QString varName, className = Name();
            if (Accept(Tok::Colon)) {
                varName = className;
                className = Name();
            }
            (void)first;  // exception classes are mostly the host's: any class name is matched by name
            // Jumps to the next on clause unless the exception is of this class.
            int next = Emit(OP_JEXC, slot, AddK(Value::Str(className)));
            Expect(Tok::KDo, "do");
            QString key = varName.toUpper();
            // The named exception variable is bound to the handler slot only for its statement; an
            // outer local of the same name is restored afterwards.
            bool shadow = !key.isEmpty() && fs_->locals.contains(key);
            auto saved = fs_->locals.value(key);
            if (!key.isEmpty()) {
                Type t = Type::Of(TK::Object, "Exception");
                t.cls = E.exceptionClass;
                fs_->locals.insert(key, {slot, t});
                fs_->pinned.insert(slot);
            }
            Statement();
            fs_->pinned.remove(slot);
            if (!key.isEmpty()) {
                if (shadow)
                    fs_->locals.insert(key, saved);
                else
                    fs_->locals.remove(key);
            }
            ends.push_back(Emit(OP_JMP));
            PatchHere({next});
            if (!Accept(Tok::Semi))
                break;
        }
        if (Accept(Tok::KElse))
            StatementList(Tok::KEnd);
        else
            Emit(OP_RERAISE, slot);
        PatchHere(ends);
    }
    fs_->excRegs.pop_back();
    Expect(Tok::KEnd, "end");
    PatchHere({skip});
}

void Compiler::RaiseStatement()
{
    Token at = Cur();
    Expect(Tok::KRaise, "raise");
    if (Is(Tok::Semi) || Is(Tok::KEnd) || Is(Tok::KElse) || Is(Tok::KUntil) || Is(Tok::KExcept)
        || Is(Tok::KFinally)) {
        // A bare raise is only allowed inside an except part, where excRegs names the slot to
        // re-raise.
        if (fs_->excRegs.empty())
            FailAt(at, "Re-raising an exception only allowed in exception handler");
        Emit(OP_RERAISE, fs_->excRegs.back());
        return;
    }
    Exp e = Expression();
    if (e.t.kind != TK::Object && e.t.kind != TK::Variant)
        FailAt(at, "Exception object expected");
    int r = ToAnyReg(e);
    AtScope scope(*this, at);
    Emit(OP_RAISE, r);
}

void Compiler::ExitStatement()
{
    Expect(Tok::KExit, "exit");
    if (Accept(Tok::LParen)) {
        // "exit(value)" stores the value into slot 0, the result, before leaving.
        if (!fs_->proto->isFunction)
            Fail("Exit with a value only allowed in a function");
        Token at = Cur();
        Exp e = Expression();
        Coerce(e, fs_->proto->result, at);
        ToReg(e, 0);
        Expect(Tok::RParen, ")");
    }
    // Inside a try, UNWIND to depth 0 leaves every handler before its jump; in a routine a JMP to
    // the final RET; in the main block a RET.
    if (fs_->tryDepth > 0)
        fs_->exits.push_back(Emit(OP_UNWIND, 0, 0));
    else if (fs_->parent)
        fs_->exits.push_back(Emit(OP_JMP));
    else
        Emit(OP_RET);
}

void Compiler::JumpStatement(bool isBreak)
{
    Token at = Cur();
    ++p_;
    if (fs_->loops.empty())
        FailAt(at, QString("%1 outside a loop").arg(at.text));
    auto& loop = fs_->loops.back();
    // From a try nested in the loop, UNWIND down to the loop's depth; its jump is patched like a
    // JMP.
    int j = fs_->tryDepth > loop.tryDepth ? Emit(OP_UNWIND, 0, loop.tryDepth) : Emit(OP_JMP);
    (isBreak ? loop.breaks : loop.continues).push_back(j);
}

void Compiler::AssignOrCall()
{
    Token at = Cur();
    Exp lv = Designator();
    if (Accept(Tok::Assign)) {
        Token rhsAt = Cur();
        Exp rhs;
        // An event takes a routine name, not a value: script routines by name, then nested
        // routines outward.
        if (lv.k == Exp::Event && Is(Tok::Ident)) {
            int idx = E.ProtoIndex(Cur().key);
            for (FuncState* f = fs_; f && idx < 0; f = f->parent)
                idx = f->routines.value(Cur().key, -1);
            if (idx < 0)
                Fail(QString("Undeclared identifier: '%1'").arg(Cur().text));
            ++p_;
            rhs.k = Exp::Func;
            rhs.idx = idx;
        } else {
            rhs = Expression();
        }
        Store(lv, rhs, rhsAt);
        return;
    }
    // A function call leaves its result in a temporary; as a statement that value is dropped.
    if (lv.k == Exp::Reg && IsTemp(lv.reg))
        return;  // a call whose value is dropped
    if (lv.k == Exp::Void)
        return;
    FailAt(at, "Statement expected: an assignment or a call");
}

// ---- expressions

Compiler::Exp Compiler::Expression()
{
    Enter();
    Exp l = SimpleExpression();
    for (;;) {
        Token op = Cur();
        switch (op.kind) {
        case Tok::Eq: case Tok::Ne: case Tok::Lt: case Tok::Le: case Tok::Gt: case Tok::Ge: {
            ++p_;
            // Relational operators are the lowest level and chain left to right.
            Settle(l);
            Exp r = SimpleExpression();
            l = Compare(op.kind, std::move(l), std::move(r), op);
            continue;
        }
        case Tok::KIn:
            ++p_;
            l = InSet(std::move(l));
            continue;
        default: break;
        }
        break;
    }
    Leave();
    return l;
}

// A left Boolean operand gets its value before the right operand's code: and/or jumps of either side
// would otherwise skip the code that computes it.
void Compiler::Settle(Exp& l)
{
    if (l.HasJumps() || l.k == Exp::Cmp)
        ToAnyReg(l);
}

Compiler::Exp Compiler::SimpleExpression()
{
    Exp l = Term();
    for (;;) {
        Token op = Cur();
        if (op.kind == Tok::Plus || op.kind == Tok::Minus || op.kind == Tok::KXor) {
            ++p_;
            Settle(l);
            Exp r = Term();
            l = Binary(op.kind, std::move(l), std::move(r), op);
        } else if (op.kind == Tok::KOr) {
            ++p_;
            // or takes a Term as its right operand, so "a or b and c" groups as "a or (b and c)".
            l = Logical(op.kind, std::move(l), op);
        } else {
            return l;
        }
    }
}

Compiler::Exp Compiler::Term()
{
    Exp l = Factor();
    for (;;) {
        Token op = Cur();
        switch (op.kind) {
        case Tok::Star: case Tok::Slash: case Tok::KDiv: case Tok::KMod: case Tok::KShl: case Tok::KShr: {
            ++p_;
            Settle(l);
            Exp r = Factor();
            l = Binary(op.kind, std::move(l), std::move(r), op);
            continue;
        }
        case Tok::KAnd:
            ++p_;
            // and takes a Factor as its right operand, binding like the multiplicative operators.
            l = Logical(op.kind, std::move(l), op);
            continue;
        default: return l;
        }
    }
}

Compiler::Exp Compiler::Factor()
{
    Enter();
    Token at = Cur();
    Exp e;
    switch (at.kind) {
    case Tok::Int: ++p_; e = Exp::C(Value::Int(at.ival), IntT()); break;
    case Tok::Float:
        ++p_;
        // The literal's value at full precision; the type is Single when a float holds it exactly,
        // so 0.5 is Single and 0.1 Extended.
        e.ext = std::strtold(at.text.toLatin1().constData(), nullptr);
        // a literal is a Single when one holds it exactly, else an Extended
        e = Exp::C(Value::Float(double(e.ext)), FloatP((long double)(float)e.ext == e.ext ? Type::Sgl : Type::Ext));
        // Exp::C built a fresh Exp, so the exact value is set again.
        e.ext = std::strtold(at.text.toLatin1().constData(), nullptr);
        e.hasExt = true;
        break;
    case Tok::Str: {
        ++p_;
        Type t = StrT();
        // A one-character string literal is typed Char.
        if (at.text.size() == 1) {
            t.isChar = true;
            t.name = "Char";
        }
        e = Exp::C(Value::Str(at.text), t);
        break;
    }
    case Tok::KNil: ++p_; e = Exp::C(Value::Nil(), Type::Of(TK::Nil, "nil")); break;
    case Tok::LParen:
        ++p_;
        e = Expression();
        Expect(Tok::RParen, ")");
        e = Selectors(std::move(e));
        break;
    case Tok::KNot: ++p_; e = Not(Factor(), at); break;
    case Tok::Minus: ++p_; e = Negate(Factor(), at); break;
    case Tok::Plus:
        ++p_;
        e = Factor();
        if (!e.t.IsNumeric() && e.t.kind != TK::Variant && e.t.kind != TK::Curr)
            FailAt(at, "Operator not applicable to this operand type");
        break;
    case Tok::LBracket: e = ArrayConstructor(); break;
    case Tok::At: Fail("Pointers are not supported");
    case Tok::Ident: e = Designator(); break;
    default: Fail(QString("Expression expected but '%1' found").arg(TokenText(at)));
    }
    Leave();
    // Class names, routine names and events are not values here.
    if (e.k == Exp::Event || e.k == Exp::Class || e.k == Exp::Func)
        FailAt(at, "Value expected");
    return e;
}

Compiler::Exp Compiler::Designator()
{
    Token name = Cur();
    Name();
    return Selectors(Identifier(name));
}

// Lookup order: each enclosing routine from the innermost (locals, nested routines, local
// constants), then script-level constants, globals, script routines, host variables, engine
// constants, intrinsics, classes, builtins and host functions.
Compiler::Exp Compiler::Identifier(const Token& name)
{
    const QString& key = name.key;
    // the function's own name is its result only as the target of an assignment; read, it calls the
    // function again (a local or parameter of that name is that variable)
    for (FuncState* f = fs_; f; f = f->parent) {
        if (f == fs_ && key == f->fnKey && f->proto->isFunction && Is(Tok::Assign) && !f->locals.contains(key))
            return Exp::R(0, f->proto->result);
        if (f->locals.contains(key)) {
            auto [slot, type] = f->locals.value(key);
            // A var parameter's slot holds a reference: reads and writes go through GETREF and
            // SETREF.
            const bool byRef = slot < int(f->varParam.size()) && f->varParam[size_t(slot)];
            const bool readOnly = slot < int(f->constParam.size()) && f->constParam[size_t(slot)];
            if (f == fs_) {
                Exp e = Exp::R(slot, type);
                if (byRef)
                    e.k = Exp::Deref;
                e.readOnly = readOnly;
                return e;
            }
            Exp e;
            e.k = Exp::Up;
            e.idx = slot;
            e.t = type;
            e.viaRef = byRef;
            e.readOnly = readOnly;
            // Counts how many routines out the variable lives, for GETUP, SETUP and MKREFU.
            for (FuncState* g = fs_; g != f; g = g->parent)
                ++e.level;
            return e;
        }
        if (f->routines.contains(key))
            return CallRoutine(f->routines.value(key), name);
        if (f->consts.contains(key)) {
            Exp c = Exp::C(f->consts.value(key).value, f->consts.value(key).type);
            if (f->constExt.contains(key)) {
                c.ext = f->constExt.value(key);
                c.hasExt = true;
            }
            return c;
        }
    }
    Value cv;
    Type ct;
    if (ResolveConst(key, cv, &ct) && consts_.contains(key)) {
        Exp c = Exp::C(cv, ct);
        if (constExt_.contains(key)) {
            c.ext = constExt_.value(key);
            c.hasExt = true;
        }
        return c;
    }
    if (E.globalIndex.contains(key)) {
        Exp e;
        e.k = Exp::Global;
        e.idx = E.globalIndex.value(key);
        e.t = E.globalsInfo[e.idx].type;
        return e;
    }
    if (E.funcIndex_.contains(key))
        return CallRoutine(E.funcIndex_.value(key), name);
    if (HostVar* hv = E.FindHostVar(key)) {
        Exp e;
        e.k = Exp::Host;
        e.tok = name;
        e.idx = RefOf(E.hostVarRefs, hv, "host variables");
        e.t = hv->type;
        return e;
    }
    if (ResolveConst(key, cv, &ct))
        return Exp::C(cv, ct);
    bool handled = false;
    Exp in = Intrinsic(key, name, handled);
    if (handled)
        return in;
    if (ClassInfo* cls = E.FindClass(key)) {
        Exp e;
        e.k = Exp::Class;
        e.cls = cls;
        return e;
    }
    int b = FindBuiltin(key);
    if (b >= 0)
        return CallBuiltin(b, name);
    if (MethodInfo* fn = E.FindFunction(key)) {
        int ref = RefOf(E.methodRefs, fn, "host methods");
        return CallMethod(*fn, OP_CALLF, ref, -1, name);
    }
    FailAt(name, QString("Undeclared identifier: '%1'").arg(name.text));
}

Compiler::Exp Compiler::Selectors(Exp e)
{
    for (;;) {
        Token at = Cur();
        if (Accept(Tok::Dot)) {
            Token member = Cur();
            Name();
            if (e.k == Exp::Class) {
                // Exception.Create and CreateFmt are builtins, typed as the exception class.
                if (e.cls == E.exceptionClass && (member.key == "CREATE" || member.key == "CREATEFMT")) {
                    e = CallBuiltin(FindBuiltin(member.key == "CREATE" ? "__NEWEXCEPTION" : "__NEWEXCEPTIONFMT"), member);
                    e.t.cls = E.exceptionClass;
                    continue;
                }
                MethodInfo* m = e.cls->Find(&ClassInfo::methods, member.key);
                if (!m || m->kind != MethodKind::Constructor)
                    FailAt(member, QString("Undeclared identifier: '%1'").arg(member.text));
                int ref = RefOf(E.methodRefs, m, "host methods");
                e = CallMethod(*m, OP_CALLF, ref, -1, member);
                // A constructor answers an object whose class is the method's owner.
                e.t = Type::Of(TK::Object, e.cls ? e.cls->name : QString());
                e.t.cls = m->owner;
                continue;
            }
            // A Variant member is late-bound: the object goes to a fresh register, its arguments
            // follow it, and the result is read from the object's register.
            if (e.t.kind == TK::Variant) {
                int obj = ToNextReg(e);
                int nargs = 0;
                if (Accept(Tok::LParen)) {
                    if (!Accept(Tok::RParen)) {
                        do {
                            Exp a = Expression();
                            ArgTo(a, obj + 1 + nargs);
                            ++nargs;
                        } while (Accept(Tok::Comma));
                        Expect(Tok::RParen, ")");
                    }
                }
                Emit(OP_CALLN, obj, AddK(Value::Str(member.key)), nargs);
                FreeTo(obj + 1);
                e = Exp::R(obj, VarT());
                continue;
            }
            if (e.t.kind != TK::Object || !e.t.cls)
                FailAt(member, QString("Record, object or class type required before '.%1'").arg(member.text));
            const ClassInfo* cls = e.t.cls;
            // Methods are looked up before properties and events of the same name.
            if (MethodInfo* m = cls->Find(&ClassInfo::methods, member.key)) {
                int ref = RefOf(E.methodRefs, m, "host methods");
                int obj = ToNextReg(e);
                e = CallMethod(*m, OP_CALLM, ref, obj, member);
                continue;
            }
            if (PropInfo* prop = cls->Find(&ClassInfo::props, member.key)) {
                int obj = ToAnyReg(e);
                Exp pe;
                // A property with an index getter or setter needs its bracketed indexes now, each
                // in a register of its own.
                pe.k = prop->indexGet || prop->indexSet ? Exp::IndexProp : Exp::Prop;
                pe.reg = obj;
                pe.prop = prop;
                pe.t = prop->type;
                pe.idx = RefOf(E.propRefs, prop, "properties");
                if (pe.k == Exp::IndexProp) {
                    Expect(Tok::LBracket, "[");
                    do {
                        Exp ix = Expression();
                        pe.idxRegs.push_back(ToNextReg(ix));
                    } while (Accept(Tok::Comma));
                    Expect(Tok::RBracket, "]");
                }
                e = std::move(pe);
                continue;
            }
            if (EventInfo* ev = cls->Find(&ClassInfo::events, member.key)) {
                Exp ee;
                ee.k = Exp::Event;
                ee.reg = ToAnyReg(e);
                ee.event = ev;
                ee.idx = RefOf(E.eventRefs, ev, "events");
                e = std::move(ee);
                continue;
            }
            FailAt(member, QString("Undeclared identifier: '%1'").arg(member.text));
        }
        if (Is(Tok::LBracket) && (e.t.kind == TK::Array || e.t.kind == TK::Str || e.t.kind == TK::Variant)) {
            ++p_;
            do {
                std::shared_ptr<Exp> owner;
                // A character of a string held in a global, outer local, var parameter or array
                // element is changed in a copy, so the owner is recorded for Store to write the
                // string back.
                if (e.t.kind == TK::Str && (e.k == Exp::Global || e.k == Exp::Up || e.k == Exp::Deref
                                            || e.k == Exp::Indexed))
                    owner = std::make_shared<Exp>(e);
                // For an element owner the string is read into a new register, keeping the array
                // and index registers the write-back needs.
                int base = owner && e.k == Exp::Indexed ? LoadCopy(e) : ToAnyReg(e);
                Exp ix = Expression();
                if (e.t.kind == TK::Array && (ix.t.isChar || ix.t.kind == TK::Bool)) {
                    // an array indexed by Char or Boolean: the ordinal number
                    if (ix.k == Exp::Const && !ix.HasJumps())
                        ix = Exp::C(Value::Int(ix.t.isChar ? ix.cv.StrRef()[0].unicode() : OrdOf(ix.cv)), IntT());
                    else
                        ix = CallBuiltinOn("ORD", ix, AllocTemp(), IntT());
                }
                Coerce(ix, IntT(), at);
                int ir = ToAnyReg(ix);
                Exp ie;
                ie.k = e.t.kind == TK::Str ? Exp::StrIndexed : Exp::Indexed;
                ie.readOnly = e.readOnly;
                ie.reg = base;
                ie.idx = ir;
                ie.owner = std::move(owner);
                // A string index answers a Char; a Variant index a Variant.
                ie.t = e.t.kind == TK::Array ? e.t.arr->elem : e.t.kind == TK::Str ? StrT() : VarT();
                if (e.t.kind == TK::Str) {
                    ie.t.isChar = true;
                    ie.t.name = "Char";
                }
                e = std::move(ie);
                // Only arrays and Variants take further indexes: "a[i, j]" indexes the element
                // a[i] with j.
                if (Is(Tok::Comma) && e.t.kind != TK::Array && e.t.kind != TK::Variant)
                    Fail("Too many indexes");
            } while (Accept(Tok::Comma));
            Expect(Tok::RBracket, "]");
            continue;
        }
        return e;
    }
}

Compiler::Exp Compiler::InSet(Exp left)
{
    Token at = Cur();
    bool isStr = left.t.kind == TK::Str;
    if (!left.t.IsOrdinal() && left.t.kind != TK::Variant && !isStr)
        FailAt(at, "Ordinal type required");
    auto* ranges = new ArrObj;  // pairs lo, hi
    Value set = Value::Array(ranges);
    if (Accept(Tok::LBracket)) {
        const Type elemT = isStr ? StrT() : IntT();
        std::vector<Exp> bounds;  // lo, hi of each element
        bool constant = true;
        int lr = -1;
        if (!Is(Tok::RBracket)) {
            do {
                Token elemAt = Cur();
                Exp lo = Expression();
                Coerce(lo, elemT, elemAt);
                Exp hi = lo;
                if (Accept(Tok::DotDot)) {
                    Token hiAt = Cur();
                    hi = Expression();
                    Coerce(hi, elemT, hiAt);
                }
                constant = constant && lo.k == Exp::Const && hi.k == Exp::Const && !lo.HasJumps() && !hi.HasJumps();
                // The left value gets its register before the code of the first non-constant
                // bound.
                if (!constant && lr < 0)
                    lr = ToAnyReg(left);
                bounds.push_back(std::move(lo));
                bounds.push_back(std::move(hi));
            } while (Accept(Tok::Comma));
        }
        Expect(Tok::RBracket, "]");
        if (!constant) {
            int base = AllocTemp();
            Emit(OP_MOVE, AllocTemp(), lr);
            for (Exp& b : bounds) {
                int want = AllocTemp();
                ArgTo(b, want);
            }
            {
                AtScope scope(*this, at);
                Emit(OP_CALLB, base, FindBuiltin("__INRANGES"), int(bounds.size()) + 1);
            }
            FreeTo(base + 1);
            return Exp::R(base, BoolT());
        }
        for (const Exp& b : bounds)
            ranges->items.push_back(Convert(b.cv, elemT, E.Format()));
    } else {
        Exp s = SimpleExpression();
        if (s.k == Exp::Const && s.t.isSetLit) {
            for (const Value& v : s.cv.AsArr()->items) {
                // A character of a set literal counts by its code when the left side is not a
                // string.
                Value item = v.tag == VT::Str && !isStr ? Value::Int(v.StrRef()[0].unicode()) : v;
                ranges->items.push_back(item);
                ranges->items.push_back(item);
            }
        } else {
            if (!s.t.isSet)
                FailAt(at, "Set expected after 'in'");
            Coerce(left, IntT(), at);
            int base = AllocTemp();
            ArgTo(left, base + 1);
            ArgTo(s, base + 2);
            Emit(OP_CALLB, base, FindBuiltin("__INMASK"), 2);
            FreeTo(base + 1);
            return Exp::R(base, BoolT());
        }
    }
    int r = ToAnyReg(left);
    FreeExp(left);
    int dst = AllocTemp();
    Emit(OP_INSET, dst, r, AddK(set));
    return Exp::R(dst, BoolT());
}

namespace {

// True when no rounding of x to 15 or fewer significant digits lies near a tie, so that its Double prints
// as its extended value does: its 16 significant digits end in another digit than 5.
bool FarFromTies(long double x)
{
    char buffer[64];
    const int n = std::snprintf(buffer, sizeof buffer, "%.15Le", x);
    const char* end = std::find(buffer, buffer + n, 'e');
    // Trailing zeros and the dot are dropped: 1.234500000000000e+00 ends in 5, so it lies near a
    // tie.
    while (end > buffer && (end[-1] == '0' || end[-1] == '.'))
        --end;
    return end == buffer || end[-1] != '5';
}

} // namespace

Compiler::Exp Compiler::ArrayConstructor()
{
    Token at = Cur();
    Expect(Tok::LBracket, "[");
    // The context flags are taken and cleared, so constructors nested in an element do not inherit
    // them.
    const QString refuseExtended = std::exchange(refuseExtendedIn_, QString());
    const Type elemType = std::exchange(elementsIn_, Type());
    const size_t codeAt = fs_->proto->code.size();
    int base = AllocTemp();
    int n = 0;
    bool constant = true, ranges = false;
    std::vector<Value> items;
    std::vector<std::pair<int, int>> pieces;  // registers of each element or range (lo, hi)
    if (!Is(Tok::RBracket)) {
        do {
            Token elemAt = Cur();
            Exp e = Expression();
            const bool ordinal = e.k == Exp::Const && !e.HasJumps() && (e.t.IsOrdinal() || e.t.kind == TK::Str);
            if (Accept(Tok::DotDot)) {
                const Exp lo = e;
                ArgTo(e, base + 1 + n);  // in its place before the upper bound's code
                Exp hi = Expression();
                if (!lo.t.IsOrdinal() || !hi.t.IsOrdinal())
                    FailAt(elemAt, "Ordinal range expected");
                if (ordinal && hi.k == Exp::Const && !hi.HasJumps()) {
                    const Exp& e = lo;
                    const bool chars = e.t.isChar;
                    const qint64 lo = chars ? e.cv.StrRef()[0].unicode() : OrdOf(e.cv);
                    const qint64 up = chars ? hi.cv.StrRef()[0].unicode() : OrdOf(hi.cv);
                    // Constant ranges expand to every value: ['a'..'c'] gives 'a', 'b', 'c'; a
                    // range of 4097 or more values is refused.
                    if (up - lo >= 4096)
                        FailAt(elemAt, "Range too large for a set");
                    for (qint64 v = lo; v <= up; ++v)
                        items.push_back(chars ? Value::Str(QString(QChar(char16_t(v)))) : Value::Int(v));
                } else {
                    constant = false;  // bounds known when it runs: a set's bit mask
                }
                ArgTo(hi, base + 2 + n);
                pieces.push_back({base + 1 + n, base + 2 + n});
                n += 2;
                ranges = true;
                continue;
            }
            if (!refuseExtended.isEmpty() && e.t.kind == TK::Float && e.t.prec == Type::Ext
                && !(e.k == Exp::Const && !e.HasJumps() && FarFromTies(ConstFloat(e))))
                FailAt(elemAt, "Format cannot print an Extended value exactly as Pascal does: assign it to a "
                               "Double variable first, or use FormatFloat");
            if (elemType.kind != TK::Variant)
                Coerce(e, elemType, elemAt);  // an open array parameter's elements
            if (e.t.kind == TK::Curr && elemType.kind == TK::Variant) {
                // Format prints a Currency amount from its digits (%e, %g) or from a Double a hair away from
                // zero, so that printing rounds its ties as Pascal's Currency does; elsewhere that Double
                ToCurr(e, elemAt);
                const int cb = AllocTemp();
                e = CallBuiltinOn(refuseExtended.isEmpty() ? "__CURRFORMAT" : "__CURRARG", e, cb,
                                  refuseExtended.isEmpty() ? FloatT() : VarT());
            }
            // The literal is constant only if every element is a constant ordinal or string.
            constant = constant && ordinal;
            if (e.k == Exp::Const)
                items.push_back(e.t.kind == TK::Bool ? Value::Int(e.cv.b) : e.cv);
            ArgTo(e, base + 1 + n);
            pieces.push_back({base + 1 + n, base + 1 + n});
            ++n;
        } while (Accept(Tok::Comma));
    }
    Expect(Tok::RBracket, "]");
    if (ranges && !constant) {
        // a set constructor with ranges computed when it runs: its bit mask
        int call = AllocTemp();
        for (auto [lo, hi] : pieces) {
            Emit(OP_MOVE, AllocTemp(), lo);
            Emit(OP_MOVE, AllocTemp(), hi);
        }
        {
            AtScope scope(*this, at);
            Emit(OP_CALLB, call, FindBuiltin("__RANGEMASK"), int(2 * pieces.size()));
        }
        Emit(OP_MOVE, base, call);
        FreeTo(base + 1);
        return Exp::R(base, SetT());
    }
    Type t = Type::Of(TK::Array, "array of const");
    auto info = std::make_shared<ArrayInfo>();
    info->elem = VarT();
    t.arr = info;
    if (constant) {
        // only constant loads were emitted: drop them, the whole literal is one constant
        fs_->proto->code.resize(codeAt);
        fs_->proto->lines.resize(codeAt);
        FreeTo(base);
        auto* arr = new ArrObj;
        Value literal = Value::Array(arr);
        arr->items = std::move(items);
        ChargeMemory(arr, 32 + qint64(arr->items.size()) * qint64(sizeof(Value)));
        t.isSetLit = true;
        return Exp::C(literal, t);
    }
    Emit(OP_CALLB, base, FindBuiltin("__ARRAY"), n);
    FreeTo(base + 1);
    return Exp::R(base, t);
}

// A set operand as a bit mask of the set type (a constant [..] or a set constructor becomes one).
void Compiler::ToMask(Exp& e, const Type& setType, const Token& at)
{
    if (e.t.isSet)
        return;
    if (e.t.kind != TK::Array || !e.t.arr || e.t.arr->isStatic)
        FailAt(at, QString("Incompatible types: 'set' and '%1'").arg(TypeName(e.t)));
    if (e.k == Exp::Const) {
        quint64 mask = 0;
        if (ArrObj* arr = e.cv.AsArr())
            for (const Value& v : arr->items) {
                // Only ordinals 0..63 fit the 64-bit mask: [0, 3] gives 1 + 8 = 9.
                if (v.tag != VT::Int || v.i < 0 || v.i > 63)
                    FailAt(at, "Set elements must be ordinals in 0..63");
                mask |= quint64(1) << v.i;
            }
        e = Exp::C(Value::Int(qint64(mask)), setType);
        return;
    }
    // A non-constant array is turned into a mask by __SETMASK when it runs.
    int r = ToAnyReg(e);
    FreeExp(e);
    int base = AllocTemp();
    Emit(OP_MOVE, AllocTemp(), r);
    {
        AtScope scope(*this, at);
        Emit(OP_CALLB, base, FindBuiltin("__SETMASK"), 1);
    }
    FreeTo(base + 1);
    e = Exp::R(base, setType);
}

Compiler::Exp Compiler::SetBinary(Tok op, Exp l, Exp r, const Token& at)
{
    Type st = l.t.isSet ? l.t : r.t.isSet ? r.t : SetT();
    ToMask(l, st, at);
    ToMask(r, st, at);
    l.t = IntT();
    r.t = IntT();
    Exp out;
    switch (op) {
    case Tok::Plus: out = Binary(Tok::KOr, std::move(l), std::move(r), at); break;
    case Tok::Star: out = Binary(Tok::KAnd, std::move(l), std::move(r), at); break;
    case Tok::Minus: out = Binary(Tok::KAnd, std::move(l), Not(std::move(r), at), at); break;
    default: FailAt(at, "Operator not applicable to sets");
    }
    out.t = st;
    return out;
}

Compiler::Exp Compiler::SetCompare(Tok op, Exp l, Exp r, const Token& at)
{
    Type st = l.t.isSet ? l.t : r.t.isSet ? r.t : SetT();
    ToMask(l, st, at);
    ToMask(r, st, at);
    l.t = IntT();
    r.t = IntT();
    if (op == Tok::Eq || op == Tok::Ne)
        return Compare(op, std::move(l), std::move(r), at);
    // l >= r is checked as r <= l; only = and <> compare masks directly.
    if (op == Tok::Ge)
        std::swap(l, r);
    else if (op != Tok::Le)
        FailAt(at, "Operator not applicable to sets");
    // l <= r: no element of l outside r
    Exp outside = Binary(Tok::KAnd, std::move(l), Not(std::move(r), at), at);
    return Compare(Tok::Eq, std::move(outside), Exp::C(Value::Int(0), IntT()), at);
}

void Compiler::Arguments(const MethodInfo& sig, int firstArg, std::vector<std::pair<int, Exp>>& varArgs,
                         const Token& at, bool parenOpen, bool byRef)
{
    size_t n = 0;
    if (parenOpen && !Accept(Tok::RParen)) {
        do {
            if (n >= sig.params.size())
                Fail(QString("Too many actual parameters for '%1'").arg(sig.name));
            const ParamInfo& p = sig.params[n];
            Token argAt = Cur();
            int want = firstArg + int(n);
            FreeTo(want);
            if (p.pub.IsVar) {
                Exp lv = Designator();
                const bool simple = (lv.k == Exp::Reg && !IsTemp(lv.reg)) || lv.k == Exp::Up || lv.k == Exp::Global
                    || lv.k == Exp::Deref || (lv.k == Exp::Host && !E.hostVarRefs[lv.idx]->readOnly);
                // a character of a script variable's string
                const bool strChar = lv.k == Exp::StrIndexed
                    && (lv.owner ? lv.owner->k != Exp::Host : !IsTemp(lv.reg));
                // Script routines also take an element or a character of a variable by reference;
                // host calls need a plain variable.
                if (!simple && !(byRef && (lv.k == Exp::Indexed || strChar)))
                    FailAt(argAt, QString("Variable required for var parameter '%1'").arg(p.pub.Name));
                if (lv.readOnly)
                    FailAt(argAt, "Can't assign values to const variable");
                // a routine of the script writes its var parameters in place: their types must agree exactly
                const bool same = lv.t.kind == p.type.kind && lv.t.isChar == p.type.isChar
                    && (lv.t.kind != TK::Float || lv.t.prec == p.type.prec);
                // Script routines need identical types, Float precision included; host calls need
                // the same kind unless the parameter is a Variant.
                if (byRef ? !same : p.type.kind != TK::Variant && lv.t.kind != p.type.kind)
                    FailAt(argAt, QString("Types of actual and formal var parameters must be identical ('%1')")
                                      .arg(p.pub.Name));
                // the routine would index the caller's array from 0 and write through to it
                if (p.openArray && lv.t.kind == TK::Array && lv.t.arr && lv.t.arr->isStatic && lv.t.arr->low != 0)
                    FailAt(argAt, QString("A static array not indexed from 0 cannot be passed to the var open array "
                                          "parameter '%1': copy it to a dynamic array first").arg(p.pub.Name));
                // Emits a reference to the variable into dst, by the way it is reached.
                auto reference = [this](const Exp& v, int dst) {
                    switch (v.k) {
                    case Exp::Reg: Emit(OP_MKREF, dst, v.reg); break;
                    case Exp::Global: Emit(OP_MKREFG, dst, v.idx); break;
                    case Exp::Up: Emit(OP_MKREFU, dst, v.idx, v.level, v.viaRef); break;  // j: passed on
                    case Exp::Deref: Emit(OP_MKREF, dst, v.reg, 0, 1); break;
                    default: Emit(OP_MKREFE, dst, v.reg, v.idx); break;  // the element, chosen once
                    }
                };
                // A character of a string variable: a reference to the string, then MKREFS to its
                // character at the index.
                if (strChar) {
                    // the string variable's reference above the registers the designator still uses
                    const int var = AllocTemp();
                    if (!lv.owner)
                        Emit(OP_MKREF, var, lv.reg);
                    else
                        reference(*lv.owner, var);
                    if (IsTemp(lv.reg))
                        Emit(OP_LOADK, lv.reg, AddK(Value()));  // its copy of the string would count as a share
                    {
                        AtScope scope(*this, argAt);
                        Emit(OP_MKREFS, want, var, lv.idx);
                    }
                    FreeTo(want + 1);
                    ++n;
                    continue;
                }
                FreeTo(want);
                if (byRef && lv.k != Exp::Host) {
                    reference(lv, want);
                    FreeTo(want + 1);
                } else {
                    EmitLoad(lv, want);
                    FreeTo(want + 1);
                    varArgs.push_back({want, lv});
                }
            } else {
                // Format's conversion of an Extended value differs from Pascal's in the last digits near
                // a tie, so a literal argument list refuses one
                refuseExtendedIn_ = p.type.kind == TK::Array && (sig.name == "Format" || sig.name == "__NEWEXCEPTIONFMT")
                    ? sig.name : QString();
                // The expected element type goes to ArrayConstructor, which coerces each element
                // of an open-array literal.
                if (p.type.kind == TK::Array && p.type.arr && !p.type.isSet && p.type.arr->elem.kind != TK::Variant
                    && Is(Tok::LBracket))
                    elementsIn_ = p.type.arr->elem;
                Exp e = Expression();
                refuseExtendedIn_.clear();
                elementsIn_ = Type();
                Coerce(e, p.type, argAt);
                ArgTo(e, want);
            }
            ++n;
        } while (Accept(Tok::Comma));
        Expect(Tok::RParen, ")");
    }
    // Trailing parameters left out load their default values; fewer than the required count is an
    // error.
    if (int(n) < sig.required)
        FailAt(at, QString("Not enough actual parameters for '%1'").arg(sig.name));
    for (; n < sig.params.size(); ++n) {
        int want = firstArg + int(n);
        FreeTo(want);
        Emit(OP_LOADK, AllocTemp(), AddK(sig.params[n].defVal));
    }
}

Compiler::Exp Compiler::CallRoutine(int protoIndex, const Token& at)
{
    const Proto* P = E.protos[protoIndex].get();
    const MethodInfo& sig = P->sig;
    int base = AllocTemp();
    std::vector<std::pair<int, Exp>> varArgs;  // host variables: passed by value and result
    Arguments(sig, base + 1, varArgs, at, Accept(Tok::LParen), true);
    Emit(OP_CALL, base, protoIndex, int(sig.params.size()));
    for (auto& [reg, lv] : varArgs) {
        Exp v = Exp::R(reg, lv.t);
        Store(lv, v, at);
    }
    FreeTo(base + 1);
    // A procedure leaves Void and frees its base too.
    if (sig.result.kind == TK::Void) {
        FreeTo(base);
        return Exp();
    }
    return Exp::R(base, sig.result);
}

Compiler::Exp Compiler::CallMethod(const MethodInfo& m, Op op, int index, int objReg, const Token& at)
{
    // A method call uses the object's register as base, so the object sits at base and its
    // arguments follow; functions and constructors take a fresh base.
    return CallHost(m, op, index, op == OP_CALLM ? objReg : AllocTemp(), at);
}

Compiler::Exp Compiler::CallBuiltin(int index, const Token& at)
{
    return CallHost(Builtins()[index].sig, OP_CALLB, index, AllocTemp(), at);
}

// A call into C++ (a method or a routine of the standard library): the handler sees the arguments in
// declaration types, and each var argument is converted back to its variable's type.
Compiler::Exp Compiler::CallHost(const MethodInfo& sig, Op op, int index, int base, const Token& at)
{
    std::vector<std::pair<int, Exp>> varArgs;
    Arguments(sig, base + 1, varArgs, at, Accept(Tok::LParen));
    {
        AtScope scope(*this, at);
        Emit(op, base, index, int(sig.params.size()));
    }
    for (auto& [reg, lv] : varArgs) {
        // The parameter's declared type, found from its position reg - base - 1, then coerced back
        // to the variable's type.
        Exp v = Exp::R(reg, sig.params[reg - base - 1].type);
        Coerce(v, lv.t, at);
        Store(lv, v, at);
    }
    FreeTo(base + 1);
    if (sig.result.kind == TK::Void) {
        FreeTo(base);
        return Exp();
    }
    return Exp::R(base, sig.result);
}

// Routines whose typing or argument handling the standard library's declarations cannot express.
Compiler::Exp Compiler::Intrinsic(const QString& key, const Token& at, bool& handled)
{
    handled = true;
    static const QSet<QString> floatFunctions = {"INT", "FRAC", "ROUND", "TRUNC", "FLOATTOSTR", "ABS", "SQR",
                                                  "MAX", "MIN", "ROUNDTO", "SIMPLEROUNDTO", "SQRT", "LN", "EXP",
                                                  "SIN", "COS", "ARCTAN", "POWER"};
    // Only with a parenthesis; a bare name falls through to the other lookups.
    if (floatFunctions.contains(key) && Is(Tok::LParen))
        return FloatFunction(key, at);
    if (key == "FORMATFLOAT" && Is(Tok::LParen)) {
        // an Extended value prints from its own digits, not from the Double nearest to it
        int base = AllocTemp();
        Expect(Tok::LParen, "(");
        Token fmtAt = Cur();
        Exp fmt = Expression();
        Coerce(fmt, StrT(), fmtAt);
        ArgTo(fmt, base + 1);
        Expect(Tok::Comma, ",");
        Token argAt = Cur();
        Exp e = Expression();
        Expect(Tok::RParen, ")");
        if (e.t.kind == TK::Curr)
            ToExtReg(e);  // printed from its extended value, as Pascal converts it
        if (e.t.kind == TK::Float && e.t.prec == Type::Ext)
            return CallExtended("__FORMATFLOATEXT", e, base, at, 2);
        Coerce(e, FloatT(), argAt);
        ArgTo(e, base + 2);
        AtScope scope(*this, at);
        Emit(OP_CALLB, base, FindBuiltin("FORMATFLOAT"), 2);
        FreeTo(base + 1);
        return Exp::R(base, StrT());
    }
    if (key == "COPY" && Is(Tok::LParen)) {
        // of a string, or of a dynamic array (a new array indexed from 0)
        int base = AllocTemp();
        Expect(Tok::LParen, "(");
        Token srcAt = Cur();
        Exp src = Expression();
        const bool array = src.t.kind == TK::Array;
        if (!array)
            Coerce(src, StrT(), srcAt);
        ArgTo(src, base + 1);
        int n = 1;
        while (Accept(Tok::Comma)) {
            Token argAt = Cur();
            Exp x = Expression();
            Coerce(x, IntT(), argAt);
            ArgTo(x, base + 1 + n);
            ++n;
        }
        Expect(Tok::RParen, ")");
        // Copy of a string takes exactly three arguments, of an array one to three.
        if (n > 3 || (!array && n != 3))
            FailAt(at, QString("Wrong number of arguments for 'Copy'"));
        AtScope scope(*this, at);
        Emit(OP_CALLB, base, FindBuiltin(array ? "__COPYARRAY" : "COPY"), n);
        FreeTo(base + 1);
        Type t = src.t;
        // A copy of a static array is typed as a dynamic array indexed from 0.
        if (array && t.arr->isStatic) {
            auto info = std::make_shared<ArrayInfo>(*t.arr);
            info->isStatic = false;
            info->low = 0;
            info->high = -1;
            t.arr = info;
            t.name.clear();
        }
        return Exp::R(base, array ? t : StrT());
    }
    if (key == "PI" && !Is(Tok::LParen)) {
        // Pi carries its extended value; used as a Double it becomes M_PI.
        Exp c = Exp::C(Value::Float(M_PI), FloatP(Type::Ext));
        c.ext = 3.14159265358979323846264338327950288L;
        c.hasExt = true;
        return c;
    }
    if (key == "INC" || key == "DEC") {
        Expect(Tok::LParen, "(");
        Exp lv = Designator();
        if (lv.t.kind != TK::Int && lv.t.kind != TK::Variant && !lv.t.isChar)
            FailAt(at, "Ordinal variable required");
        Exp step = Exp::C(Value::Int(1), IntT());
        if (Accept(Tok::Comma)) {
            step = Expression();
            Coerce(step, IntT(), at);
        }
        Expect(Tok::RParen, ")");
        if (lv.t.isChar) {
            // the character's code moved by the step, in one byte as the dialect's characters are
            if (key == "DEC")
                step = Negate(std::move(step), at);
            const int base = AllocTemp();
            LoadCopy(lv);
            ArgTo(step, base + 2);
            {
                AtScope scope(*this, at);
                Emit(OP_CALLB, base, FindBuiltin("__INCCHAR"), 2);
            }
            FreeTo(base + 1);
            Exp moved = Exp::R(base, lv.t);
            Store(lv, moved, at);
            return Exp();
        }
        // "Inc(x, n)" is stored as x + n; an element's index registers are evaluated once and
        // serve both the read and the write.
        if (lv.k == Exp::Reg || lv.k == Exp::Global || lv.k == Exp::Up || lv.k == Exp::Host || lv.k == Exp::Indexed
            || lv.k == Exp::Prop || lv.k == Exp::Deref) {
            // the variable's value in a register of its own: the index of an element stays where it is
            Exp cur = lv.k == Exp::Reg ? lv : Exp::R(LoadCopy(lv), lv.t);
            Exp sum = Binary(key == "INC" ? Tok::Plus : Tok::Minus, std::move(cur), std::move(step), at);
            Store(lv, sum, at);
        } else {
            FailAt(at, "Variable required");
        }
        return Exp();
    }
    if (key == "INCLUDE" || key == "EXCLUDE") {
        Expect(Tok::LParen, "(");
        Token lvAt = Cur();
        Exp lv = Designator();
        if (!lv.t.isSet)
            FailAt(lvAt, "Set variable required");
        Expect(Tok::Comma, ",");
        Token xAt = Cur();
        Exp x = Expression();
        if (!x.t.IsOrdinal() || x.t.isChar)
            FailAt(xAt, "Ordinal expected");
        x.t = IntT();
        Expect(Tok::RParen, ")");
        // A constant element outside 0..63 is refused when compiling; others shift at run time.
        if (x.k == Exp::Const && (OrdOf(x.cv) < 0 || OrdOf(x.cv) > 63))
            FailAt(xAt, "Set elements must be ordinals in 0..63");
        // The element's bit: 1 shl x, or-ed in for Include, and-ed out through its complement for
        // Exclude.
        Exp bit = Binary(Tok::KShl, Exp::C(Value::Int(1), IntT()), std::move(x), at);
        Exp cur = lv.k == Exp::Reg ? lv : Exp::R(LoadCopy(lv), lv.t);
        cur.t = IntT();
        Exp v = key == "INCLUDE" ? Binary(Tok::KOr, std::move(cur), std::move(bit), at)
                                 : Binary(Tok::KAnd, std::move(cur), Not(std::move(bit), at), at);
        v.t = lv.t;
        Store(lv, v, at);
        return Exp();
    }
    if (key == "LOW" || key == "HIGH" || key == "SUCC" || key == "PRED" || key == "ORD" || key == "CHR") {
        handled = true;
        return Ordinal(key, at);
    }
    if (key == "SETLENGTH") {
        Expect(Tok::LParen, "(");
        Exp lv = Designator();
        if (lv.t.kind != TK::Array && lv.t.kind != TK::Str)
            FailAt(at, "Array or string variable required");
        Expect(Tok::Comma, ",");
        Exp n = Expression();
        Coerce(n, IntT(), at);
        if (Is(Tok::Comma) && lv.t.kind == TK::Array) {
            // several sizes: the nested dynamic arrays resized too
            int call = AllocTemp();
            int args = 1;
            const int arrayReg = AllocTemp();
            AllocTemp();  // the default element
            Exp cur = lv;
            EmitLoad(cur, arrayReg);
            FreeTo(call + 3);
            ArgTo(n, call + 3);
            Type t = lv.t;
            for (int level = 0;; ++level) {
                if (t.kind != TK::Array || t.arr->isStatic)
                    FailAt(at, "SetLength needs a dynamic array for each size");
                if (level > 0) {
                    Token nAt = Cur();
                    Exp m = Expression();
                    Coerce(m, IntT(), nAt);
                    ArgTo(m, call + 2 + args);
                }
                ++args;
                t = t.arr->elem;
                if (!Accept(Tok::Comma))
                    break;
            }
            Expect(Tok::RParen, ")");
            // The default for the innermost element type, after every level has been checked as
            // dynamic.
            Emit(OP_LOADK, call + 2, AddK(DefaultOf(t)));
            {
                AtScope scope(*this, at);
                Emit(OP_CALLB, call, FindBuiltin("__SETLENGTHS"), args + 1);
            }
            Exp v = Exp::R(call, lv.t);
            Store(lv, v, at);
            return Exp();
        }
        Expect(Tok::RParen, ")");
        // One size: the value is resized in a copy (SETLEN or __SETSTRLEN), then stored back into
        // the variable.
        int r = LoadCopy(lv);
        int nr = ToAnyReg(n);
        if (lv.t.kind == TK::Str) {
            int base = AllocTemp();
            Emit(OP_MOVE, AllocTemp(), r);
            Emit(OP_MOVE, AllocTemp(), nr);
            Emit(OP_CALLB, base, FindBuiltin("__SETSTRLEN"), 2);
            Exp v = Exp::R(base, lv.t);
            Store(lv, v, at);
        } else {
            if (lv.t.arr->isStatic)
                FailAt(at, "SetLength needs a dynamic array");
            Emit(OP_SETLEN, r, nr, AddK(DefaultOf(lv.t.arr->elem)));
            Exp v = Exp::R(r, lv.t);
            Store(lv, v, at);
        }
        return Exp();
    }
    handled = false;
    return Exp();
}

// The float routines whose answer depends on the precision of their argument, as the dialect's overloads:
// Int and Frac answer Extended and Round and Trunc read it; Abs, Sqr, Max and Min answer in their
// arguments' precision (Max and Min of an Integer and a float in Single); RoundTo and SimpleRoundTo round in
// the value's precision; FloatToStr prints a Single to 10 digits.
Compiler::Exp Compiler::FloatFunction(const QString& key, const Token& at)
{
    int base = AllocTemp();
    Expect(Tok::LParen, "(");
    Token argAt = Cur();
    Exp e = Expression();
    if (e.t.kind == TK::Curr && (key == "FLOATTOSTR" || key == "ROUND" || key == "TRUNC"))
        ToCurr(e, argAt);  // their Currency overloads: the value rounded to Currency first
    const bool currency = e.t.kind == TK::Curr;
    if (e.t.kind == TK::Curr)
        ToExtReg(e);  // the float routines (Abs and Sqr too) take Currency as Extended
    if (key == "MAX" || key == "MIN" || key == "ROUNDTO" || key == "SIMPLEROUNDTO" || key == "POWER") {
        // SimpleRoundTo's digits default to -2 when its second argument is left out.
        Exp second = Exp::C(Value::Int(-2), IntT());
        bool secondCurrency = false;
        Token secondAt = Cur();
        if (key != "SIMPLEROUNDTO" || Is(Tok::Comma)) {
            Expect(Tok::Comma, ",");
            secondAt = Cur();
            if (e.k != Exp::Const)  // evaluated before the second argument
                e.t.kind == TK::Float && e.t.prec == Type::Ext ? ToExtReg(e) : ToAnyReg(e);
            second = Expression();
            secondCurrency = second.t.kind == TK::Curr;
            if (second.t.kind == TK::Curr)
                ToExtReg(second);
        }
        Expect(Tok::RParen, ")");
        if (key == "MAX" || key == "MIN")
            return MaxMin(key == "MAX", e, second, base, argAt, secondAt, currency || secondCurrency);
        if (key == "POWER") {
            // Power computes in extended precision; a Variant operand becomes a Double first.
            for (auto [x, xAt] : {std::pair<Exp*, Token>{&e, argAt}, {&second, secondAt}}) {
                if (x->t.kind == TK::Variant)
                    Coerce(*x, FloatT(), xAt);
                if (!x->t.IsNumeric())
                    FailAt(xAt, QString("Incompatible types: 'Double' and '%1'").arg(TypeName(x->t)));
            }
            int ra = ToExtReg(e);
            int rb = ToExtReg(second);
            FreeTo(std::max({base + 1, ra + 1, rb + 1}));
            int args = AllocTemp();
            AllocTemp();
            Emit(OP_MOVE, args, ra);
            Emit(OP_MOVE, args + 1, rb);
            {
                AtScope scope(*this, argAt);
                // Reads the base in args and the exponent in args + 1.
                Emit(OP_XFN, base, args, XF_POWER);
            }
            FreeTo(base + 1);
            return Exp::R(base, FloatP(Type::Ext));
        }
        return Rounding(key == "ROUNDTO", e, second, base, argAt, secondAt);
    }
    Expect(Tok::RParen, ")");
    if (key == "FLOATTOSTR") {
        if (e.t.kind == TK::Variant)
            FailAt(argAt, "FloatToStr of a Variant prints it as a Single in Pascal: assign it to a Double first");
        const bool single = e.t.kind == TK::Float && e.t.prec == Type::Sgl;
        if (e.t.kind == TK::Float && e.t.prec == Type::Ext)
            return CallExtended("__FLOATTOSTREXT", e, base, argAt);
        Coerce(e, FloatT(), argAt);
        return CallBuiltinOn(single ? "__FLOATTOSTRSINGLE" : "FLOATTOSTR", e, base, StrT());
    }
    // Sqr of an Integer multiplies in Integers; Abs of an Integer and Abs or Sqr of a Variant call
    // the builtins.
    if ((key == "ABS" || key == "SQR") && e.t.kind != TK::Float) {
        if (e.t.kind == TK::Int && key == "SQR") {
            int r = ToAnyReg(e);
            return Binary(Tok::Star, Exp::R(r, e.t), Exp::R(r, e.t), at);
        }
        return CallBuiltinOn(key == "ABS" ? "ABS" : "SQR", e, base, e.t.kind == TK::Int ? IntT() : VarT());
    }
    if (key == "SQR") {
        // A constant is squared in extended precision: Sqr(1.5) gives the Extended 2.25.
        if (e.k == Exp::Const && !e.HasJumps()) {
            const long double x = ConstFloat(e);
            Exp c = Exp::C(Value::Float(double(x * x)), FloatP(Type::Ext));
            c.ext = x * x;
            c.hasExt = true;
            FreeTo(base);
            return c;
        }
        const Type t = e.t;
        int r = t.prec == Type::Ext ? ToExtReg(e) : ToAnyReg(e);
        return Binary(Tok::Star, Exp::R(r, t), Exp::R(r, t), at);
    }
    if (e.t.kind == TK::Variant)
        Coerce(e, FloatT(), argAt);
    if (!e.t.IsNumeric())
        FailAt(argAt, QString("Incompatible types: 'Double' and '%1'").arg(TypeName(e.t)));
    if (key == "SQRT" && e.k != Exp::Const && e.t.kind == TK::Float && e.t.prec != Type::Ext) {
        // the Single and Double routines answer in their own precision
        const Type t = e.t;
        Coerce(e, FloatT(), argAt);
        int r = ToAnyReg(e);
        FreeExp(e);
        FreeTo(base);
        int dst = AllocTemp();
        AtScope scope(*this, argAt);
        Emit(OP_XFN, dst, r, t.prec == Type::Sgl ? XF_SQRT_S : XF_SQRT_D);
        return Exp::R(dst, t);
    }
    if (key == "ABS" && e.k != Exp::Const && e.t.prec != Type::Ext) {
        // exact in any precision: the value's own kind stays
        const Type t = e.t;
        int r = ToExtReg(e);
        FreeExp(e);
        FreeTo(base);
        int dst = AllocTemp();
        Emit(OP_XFN, dst, r, XF_ABS);
        Emit(OP_X2F, dst, dst);
        return Exp::R(dst, t);
    }
    const bool whole = key == "ROUND" || key == "TRUNC";
    const bool folds = key == "INT" || key == "FRAC" || key == "ABS";
    // Int, Frac and Abs of a constant fold in extended precision: Frac(-2.75) is -2.75 - (-2) =
    // -0.75.
    if (folds && e.k == Exp::Const && !e.HasJumps()) {
        const long double x = ConstFloat(e);
        Exp c = Exp::C(Value::Float(0), FloatP(Type::Ext));
        c.ext = key == "INT" ? truncl(x) : key == "ABS" ? fabsl(x) : x - truncl(x);
        c.cv = Value::Float(double(c.ext));
        c.hasExt = true;
        FreeTo(base);
        return c;
    }
    int r = ToExtReg(e);
    FreeExp(e);
    FreeTo(base);
    int dst = AllocTemp();
    static const QHash<QString, int> fns = {{"INT", XF_INT}, {"FRAC", XF_FRAC}, {"ABS", XF_ABS}, {"ROUND", XF_ROUND},
                                            {"TRUNC", XF_TRUNC}, {"SQRT", XF_SQRT}, {"LN", XF_LN}, {"EXP", XF_EXP},
                                            {"SIN", XF_SIN}, {"COS", XF_COS}, {"ARCTAN", XF_ARCTAN}};
    {
        AtScope scope(*this, argAt);
        Emit(OP_XFN, dst, r, fns.value(key));
    }
    // Round and Trunc answer Int64; the others Extended.
    return Exp::R(dst, whole ? Type::Of(TK::Int, "Int64") : FloatP(Type::Ext));
}

Compiler::Exp Compiler::MaxMin(bool max, Exp& a, Exp& b, int base, const Token& aAt, const Token& bAt, bool currency)
{
    if (a.t.kind == TK::Variant || b.t.kind == TK::Variant || (a.t.kind == TK::Int && b.t.kind == TK::Int)) {
        const Type rt = a.t.kind == TK::Int && b.t.kind == TK::Int ? IntT() : VarT();
        int ra = ToAnyReg(a);
        int rb = ToAnyReg(b);
        FreeTo(std::max({base + 1, ra + 1, rb + 1}));
        int call = AllocTemp();
        Emit(OP_MOVE, AllocTemp(), ra);
        Emit(OP_MOVE, AllocTemp(), rb);
        Emit(OP_CALLB, call, FindBuiltin(max ? "MAX" : "MIN"), 2);
        Emit(OP_MOVE, base, call);
        FreeTo(base + 1);
        return Exp::R(base, rt);
    }
    if (!a.t.IsNumeric())
        FailAt(aAt, QString("Incompatible types: 'Double' and '%1'").arg(TypeName(a.t)));
    if (!b.t.IsNumeric())
        FailAt(bAt, QString("Incompatible types: 'Double' and '%1'").arg(TypeName(b.t)));
    Type::Prec prec = a.t.kind == TK::Float && b.t.kind == TK::Float ? std::max(a.t.prec, b.t.prec) : Type::Sgl;
    if (prec == Type::Sgl) {
        // an Integer with a float selects the Single routine: refused where that would drop digits
        for (Exp* x : {&a, &b})
            if (x->t.kind == TK::Float && x->t.prec != Type::Sgl
                && !(x->k == Exp::Const && (long double)float(ConstFloat(*x)) == ConstFloat(*x)))
                FailAt(x == &a ? aAt : bAt, QString("%1 of an Integer and a %2 rounds both to Single in Pascal: "
                                                    "write the Integer as a float (0.0)")
                                                .arg(max ? "Max" : "Min", currency ? "Currency" : "Double"));
    }
    int ra, rb;
    int jop;
    if (prec == Type::Ext) {
        ra = ToExtReg(a);
        rb = ToExtReg(b);
        jop = OP_JLTX;
    } else {
        if (prec == Type::Sgl) {
            ToSingle(a, aAt);
            ToSingle(b, bAt);
        }
        Coerce(a, FloatT(), aAt);
        ra = ToAnyReg(a);
        Coerce(b, FloatT(), bAt);
        rb = ToAnyReg(b);
        jop = OP_JLTF;
    }
    FreeTo(std::max({base + 1, ra + 1, rb + 1}));
    int dst = AllocTemp();
    // Max: a > b ? a : b; Min: a < b ? a : b
    Emit(OP_MOVE, dst, ra);
    // Max skips the second move when b < a, Min when a < b, so a stays; on a tie b is taken.
    int skip = max ? Emit(Op(jop), rb, ra) : Emit(Op(jop), ra, rb);
    Emit(OP_MOVE, dst, rb);
    PatchHere({skip});
    Emit(OP_MOVE, base, dst);
    FreeTo(base + 1);
    return Exp::R(base, FloatP(prec));
}

// RoundTo and SimpleRoundTo: the value's precision chooses the routine (an Integer the Single one).
Compiler::Exp Compiler::Rounding(bool roundTo, Exp& v, Exp& digits, int base, const Token& vAt, const Token& dAt)
{
    const char* name = roundTo ? "RoundTo" : "SimpleRoundTo";
    if (v.t.kind == TK::Variant)
        FailAt(vAt, QString("%1 of a Variant is ambiguous in Pascal: assign it to a Double first").arg(name));
    if (!v.t.IsNumeric())
        FailAt(vAt, QString("Incompatible types: 'Double' and '%1'").arg(TypeName(v.t)));
    Coerce(digits, IntT(), dAt);
    const Type::Prec prec = v.t.kind == TK::Int ? Type::Sgl : v.t.prec;
    int rv;
    if (prec == Type::Ext) {
        rv = ToExtReg(v);
    } else {
        ToSingle(v, vAt);
        Coerce(v, FloatT(), vAt);
        rv = ToAnyReg(v);
    }
    int rd = ToAnyReg(digits);
    FreeTo(std::max({base + 1, rv + 1, rd + 1}));
    int args = AllocTemp();
    AllocTemp();
    Emit(OP_MOVE, args, rv);
    Emit(OP_MOVE, args + 1, rd);
    // The S, D and X entries stand consecutively in XFn: RoundTo of a Double is XF_ROUNDTO_S + 1.
    const int fn = (roundTo ? XF_ROUNDTO_S : XF_SIMPLEROUNDTO_S) + (prec == Type::Sgl ? 0 : prec == Type::Dbl ? 1 : 2);
    {
        AtScope scope(*this, vAt);
        Emit(OP_XFN, base, args, fn);
    }
    FreeTo(base + 1);
    return Exp::R(base, FloatP(prec));
}

// Calls the standard library's routine KEY on an expression already parsed; BASE was taken before it.
// A printing routine given an Extended value: the value goes as the last of `args` arguments in its
// 80-bit form, which only these routines read.
Compiler::Exp Compiler::CallExtended(const char* key, Exp& arg, int base, const Token& at, int args)
{
    // The Extended value is the last argument, at base + args; the arguments before it must
    // already sit below it.
    const int want = base + args;
    int r = ToExtReg(arg);
    if (r != want) {
        FreeTo(std::max(want + 1, r + 1));
        Emit(OP_MOVE, want, r);
    }
    FreeTo(want + 1);
    AtScope scope(*this, at);
    Emit(OP_CALLB, base, FindBuiltin(key), args);
    FreeTo(base + 1);
    return Exp::R(base, StrT());
}

Compiler::Exp Compiler::CallBuiltinOn(const char* key, Exp& arg, int base, const Type& result)
{
    ArgTo(arg, base + 1);
    Emit(OP_CALLB, base, FindBuiltin(key), 1);
    FreeTo(base + 1);
    return Exp::R(base, result);
}

namespace {

// The range of an ordinal type named in Low/High, as the dialect defines its integer types.
bool TypeRange(const QString& key, const Type& t, qint64& low, qint64& high)
{
    static const QHash<QString, std::pair<qint64, qint64>> ranges = {
        {"INTEGER", {INT_MIN, INT_MAX}}, {"LONGINT", {INT_MIN, INT_MAX}},
        {"INT64", {std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max()}},
        {"CARDINAL", {0, 4294967295LL}}, {"LONGWORD", {0, 4294967295LL}}, {"BYTE", {0, 255}},
        {"WORD", {0, 65535}}, {"SHORTINT", {-128, 127}}, {"SMALLINT", {-32768, 32767}}};
    // An enumeration's or subrange's own bounds take precedence over the named integer ranges.
    if (t.kind == TK::Int && t.ordHigh >= t.ordLow) {
        low = t.ordLow;
        high = t.ordHigh;
        return true;
    }
    auto it = ranges.constFind(key);
    if (it == ranges.constEnd())
        return false;
    low = it->first;
    high = it->second;
    return true;
}

} // namespace

namespace {

// Low or High of a static array: of its index type
Compiler::Exp ArrayBound(const ArrayInfo& arr, bool high)
{
    const qint64 v = high ? arr.high : arr.low;
    if (arr.index == ArrayInfo::ByBool)
        return Compiler::Exp::C(Value::Bool(v != 0), BoolT());
    if (arr.index == ArrayInfo::ByChar) {
        Type t = Type::Of(TK::Str, "Char");
        t.isChar = true;
        return Compiler::Exp::C(Value::Str(QString(QChar(char16_t(v)))), t);
    }
    return Compiler::Exp::C(Value::Int(v), IntT());
}

}  // namespace

// Low, High, Succ, Pred, Ord and Chr: constant for constants and type names (so they may stand in
// declarations), on every ordinal type.
Compiler::Exp Compiler::Ordinal(const QString& key, const Token& at)
{
    Expect(Tok::LParen, "(");
    const bool bounds = key == "LOW" || key == "HIGH";
    Type named;
    // Low(T) or High(T) of a bare name that is a type and no local or global variable: answered
    // from the type.
    if (bounds && Is(Tok::Ident) && T[p_ + 1].kind == Tok::RParen && !fs_->locals.contains(Cur().key)
        && !E.globalIndex.contains(Cur().key) && ResolveType(Cur().key, named)) {
        Token name = Cur();
        p_ += 2;
        qint64 low = 0, high = 0;
        if (named.kind == TK::Bool)
            return Exp::C(Value::Bool(key == "HIGH"), named);
        // High of Char is the character 255, Low the character 0.
        if (named.isChar)
            return Exp::C(Value::Str(QString(QChar(char16_t(key == "HIGH" ? 255 : 0)))), named);
        if (named.kind == TK::Array && named.arr->isStatic)
            return ArrayBound(*named.arr, key == "HIGH");
        if (!TypeRange(name.key, named, low, high))
            FailAt(name, QString("Ordinal type required: '%1'").arg(name.text));
        return Exp::C(Value::Int(key == "HIGH" ? high : low), named.ordHigh >= named.ordLow ? named : IntT());
    }
    // Taken before the argument, so the result lands below the argument's temporaries.
    const int base = AllocTemp();
    Token argAt = Cur();
    Exp e = Expression();
    Expect(Tok::RParen, ")");
    const bool isConst = e.k == Exp::Const && !e.HasJumps();
    // A folded answer frees the argument's registers and base.
    auto constant = [&](const Value& v, const Type& t) {
        FreeExp(e);
        FreeTo(base);
        return Exp::C(v, t);
    };
    if (bounds) {
        if (e.t.kind == TK::Array && e.t.arr->isStatic) {
            const Exp bound = ArrayBound(*e.t.arr, key == "HIGH");
            return constant(bound.cv, bound.t);
        }
        // A subrange variable's bounds are its type's.
        if (e.t.kind == TK::Int && e.t.ordHigh >= e.t.ordLow)
            return constant(Value::Int(key == "HIGH" ? e.t.ordHigh : e.t.ordLow), e.t);
        if (e.t.kind != TK::Array && e.t.kind != TK::Str && e.t.kind != TK::Variant)
            FailAt(argAt, "Array, string or ordinal type required");
        return CallBuiltinOn(key == "HIGH" ? "HIGH" : "LOW", e, base, IntT());
    }
    if (key == "CHR") {
        Coerce(e, IntT(), argAt);
        Type ct = StrT();
        ct.isChar = true;
        ct.name = "Char";
        if (isConst && e.cv.i >= 0 && e.cv.i <= 0xFFFF)
            return constant(Value::Str(QString(QChar(char16_t(e.cv.i)))), ct);
        return CallBuiltinOn("CHR", e, base, ct);
    }
    if (!e.t.IsOrdinal() && e.t.kind != TK::Variant)
        FailAt(argAt, "Ordinal type required");
    if (key == "ORD") {
        if (isConst && e.t.isChar)
            return constant(Value::Int(e.cv.StrRef()[0].unicode()), IntT());
        if (isConst)
            return constant(Value::Int(OrdOf(e.cv)), IntT());
        // Ord of an Integer expression is the expression itself, retyped.
        if (e.t.kind == TK::Int) {
            e.t = IntT();
            return e;
        }
        return CallBuiltinOn("ORD", e, base, IntT());
    }
    const int step = key == "SUCC" ? 1 : -1;
    // Succ and Pred of a Boolean are not.
    if (e.t.kind == TK::Bool) {
        if (isConst)
            return constant(Value::Bool(!e.cv.b), e.t);
        return Not(std::move(e), at);
    }
    if (e.t.isChar) {
        if (isConst)
            return constant(Value::Str(QString(QChar(char16_t(e.cv.StrRef()[0].unicode() + step)))), e.t);
        return CallBuiltinOn(step > 0 ? "__SUCCCHAR" : "__PREDCHAR", e, base, e.t);
    }
    Type t = e.t;
    // An ordinal moves by one; an enumeration keeps its type.
    Exp r = Binary(Tok::Plus, std::move(e), Exp::C(Value::Int(step), IntT()), at);
    r.t = t.kind == TK::Int ? t : r.t;
    return r;
}

// ---- operators

Compiler::Exp Compiler::Binary(Tok op, Exp l, Exp r, const Token& at)
{
    if (r.HasJumps())
        ToAnyReg(r);  // before any code for the left operand, which its jumps would skip
    if (l.t.isSet || r.t.isSet || (SetConstructor(l.t) && SetConstructor(r.t)))
        return SetBinary(op, std::move(l), std::move(r), at);
    if (l.t.kind == TK::Curr || r.t.kind == TK::Curr)
        return CurrBinary(op, std::move(l), std::move(r), at);
    AtScope scope(*this, at);
    auto bad = [&]() {
        FailAt(at, QString("Incompatible types: '%1' and '%2'").arg(TypeName(l.t), TypeName(r.t)));
    };
    const bool var = l.t.kind == TK::Variant || r.t.kind == TK::Variant;
    const bool ints = l.t.kind == TK::Int && r.t.kind == TK::Int;
    const bool nums = l.t.IsNumeric() && r.t.IsNumeric();
    const bool strs = l.t.kind == TK::Str && r.t.kind == TK::Str;
    const bool bools = l.t.kind == TK::Bool && r.t.kind == TK::Bool;
    Op iop = OP_NOP, fop = OP_NOP, vop = OP_NOP;
    switch (op) {
    case Tok::Plus: iop = OP_ADDI; fop = OP_ADDF; vop = OP_ADDV; break;
    case Tok::Minus: iop = OP_SUBI; fop = OP_SUBF; vop = OP_SUBV; break;
    case Tok::Star: iop = OP_MULI; fop = OP_MULF; vop = OP_MULV; break;
    case Tok::Slash: fop = OP_DIVF; vop = OP_DIVV; break;
    case Tok::KDiv: iop = OP_DIVI; vop = OP_IDIVV; break;
    case Tok::KMod: iop = OP_MODI; vop = OP_MODV; break;
    case Tok::KShl: iop = OP_SHLI; vop = OP_SHLV; break;
    case Tok::KShr: iop = OP_SHRI; vop = OP_SHRV; break;
    case Tok::KXor: iop = OP_XORI; vop = OP_XORV; break;
    case Tok::KAnd: iop = OP_ANDI; vop = OP_ANDV; break;
    case Tok::KOr: iop = OP_ORI; vop = OP_ORV; break;
    default: bad();
    }
    Op chosen = OP_NOP;
    Type rt;
    // String + string concatenates; Boolean xor compares with NEI.
    if (op == Tok::Plus && strs) {
        chosen = OP_CONCAT;
        rt = StrT();
    } else if (var) {
        if (l.t.kind == TK::Object || r.t.kind == TK::Object || l.t.kind == TK::Array || r.t.kind == TK::Array)
            bad();
        chosen = vop;
        rt = VarT();
    } else if (bools && op == Tok::KXor) {
        chosen = OP_NEI;
        rt = BoolT();
    } else if (ints && iop != OP_NOP) {
        chosen = iop;
        rt = IntT();
    } else if (nums && fop != OP_NOP) {
        chosen = fop;
        rt = FloatT();
    } else {
        bad();
    }
    // a float operation runs in the widest precision of its float operands (Double for Integer / Integer)
    const Type::Prec prec = rt.kind != TK::Float ? Type::Dbl
        : l.t.kind == TK::Float && r.t.kind == TK::Float ? std::max(l.t.prec, r.t.prec)
        : l.t.kind == TK::Float ? l.t.prec : r.t.kind == TK::Float ? r.t.prec : Type::Dbl;
    if (rt.kind == TK::Float)
        rt = FloatP(prec);
    // constant folding: the same operation at compile time, unless it fails (the run-time error stays)
    if (l.k == Exp::Const && r.k == Exp::Const && !l.HasJumps() && !r.HasJumps() && rt.kind == TK::Float
        && (l.cv.tag == VT::Int || l.cv.tag == VT::Float) && (r.cv.tag == VT::Int || r.cv.tag == VT::Float)) {
        const long double a = ConstFloat(l), b = ConstFloat(r);
        long double v = 0;
        // A constant division by zero is not folded, so its error happens at run time.
        bool folded = chosen != OP_DIVF || b != 0;
        if (folded) {
            switch (prec) {
            case Type::Sgl: v = FloatOp<float>(chosen, a, b); break;
            case Type::Dbl: v = FloatOp<double>(chosen, a, b); break;
            case Type::Ext: v = FloatOp<long double>(chosen, a, b); break;
            }
            Exp out = Exp::C(Value::Float(double(v)), rt);
            out.ext = v;
            out.hasExt = true;
            return out;
        }
    }
    // Other constants fold through VariantArith; a ScriptFault, such as an integer division by
    // zero, leaves the operation to run time.
    if (l.k == Exp::Const && r.k == Exp::Const && !l.HasJumps() && !r.HasJumps()) {
        try {
            Value v;
            if (chosen == OP_CONCAT)
                v = Value::Str(l.cv.StrRef() + r.cv.StrRef());
            else if (chosen == OP_NEI)
                v = Value::Bool(l.cv.b != r.cv.b);
            else {
                int vo = chosen == OP_DIVF ? OP_DIVV : vop;
                v = VariantArith(vo, l.cv, r.cv, E.Format());
                // Integer operations answer an Integer, float ones a Float.
                if (chosen == OP_DIVI || chosen == OP_MODI || iop == chosen)
                    v = Value::Int(ToInt(v));
                else if (rt.kind == TK::Float)
                    v = Value::Float(ToFloat(v));
            }
            return Exp::C(v, rt);
        } catch (const ScriptFault&) {
        }
    }
    if (rt.kind == TK::Float && prec == Type::Ext) {
        const bool commutes = chosen == OP_ADDF || chosen == OP_MULF;
        // Addition and multiplication commute, so a constant on the left moves right, where the K
        // forms take it.
        if (commutes && l.k == Exp::Const && r.k != Exp::Const)
            std::swap(l, r);
        if (r.k == Exp::Const && !r.HasJumps() && (r.cv.tag == VT::Int || r.cv.tag == VT::Float)
            && !(chosen == OP_DIVF && ConstFloat(r) == 0)) {
            // a Double or Single operand is read as it is
            const bool dbl = l.t.kind == TK::Float && l.t.prec != Type::Ext && l.k != Exp::Const;
            int lr = dbl ? ToAnyReg(l) : ToExtReg(l);
            FreeExp(l);
            int dst = AllocTemp();
            // ADDF..DIVF stand in the same order as ADDXK..DIVXK and ADDDXK..DIVDXK, so the offset
            // picks the matching opcode.
            Emit(Op((dbl ? OP_ADDDXK : OP_ADDXK) + (chosen - OP_ADDF)), dst, lr, AddK(Value::Ext(ConstFloat(r))));
            return Exp::R(dst, rt);
        }
        int lr = ToExtReg(l);
        int rr = ToExtReg(r);
        FreeExp(r);
        FreeExp(l);
        int dst = AllocTemp();
        Emit(Op(OP_ADDX + (chosen - OP_ADDF)), dst, lr, rr);
        return Exp::R(dst, rt);
    }
    if (rt.kind == TK::Float) {
        // single precision: the operands rounded to Single, the double result rounded again (exact, as a
        // double holds every product and quotient of singles to twice their precision)
        if (prec == Type::Sgl)
            ToSingle(l, at);
        Coerce(l, FloatT(), at);
        int lr = ToAnyReg(l);
        if (prec == Type::Sgl)
            ToSingle(r, at);
        Coerce(r, FloatT(), at);
        int rr = ToAnyReg(r);
        FreeExp(r);
        FreeExp(l);
        int dst = AllocTemp();
        Emit(chosen, dst, lr, rr);
        if (prec == Type::Sgl)
            Emit(OP_F2S, dst, dst);
        return Exp::R(dst, rt);
    }
    int lr = ToAnyReg(l);
    // Add, subtract and multiply by an Integer constant use the K forms.
    if (ints && r.k == Exp::Const && (chosen == OP_ADDI || chosen == OP_SUBI || chosen == OP_MULI)) {
        FreeExp(l);
        int dst = AllocTemp();
        Op kop = chosen == OP_ADDI ? OP_ADDIK : chosen == OP_SUBI ? OP_SUBIK : OP_MULIK;
        Emit(kop, dst, lr, AddK(r.cv));
        return Exp::R(dst, rt);
    }
    int rr = ToAnyReg(r);
    FreeExp(r);
    FreeExp(l);
    int dst = AllocTemp();
    Emit(chosen, dst, lr, rr);
    return Exp::R(dst, rt);
}

// A value as Currency: an Integer scaled, a float rounded to four places (a constant when compiling).
void Compiler::ToCurr(Exp& e, const Token& at)
{
    if (e.t.kind == TK::Curr) {
        if (e.t.currExt) {  // an expression's value: rounded to whole ten-thousandths where it is kept
            int r = ToAnyReg(e);
            FreeExp(e);
            int dst = AllocTemp();
            Emit(OP_XR2C, dst, r);
            e = Exp::R(dst, CurrT());
        }
        return;
    }
    if (e.t.kind == TK::Variant) {
        Coerce(e, FloatT(), at);
    } else if (e.t.kind != TK::Int && e.t.kind != TK::Float) {
        FailAt(at, QString("Incompatible types: 'Currency' and '%1'").arg(TypeName(e.t)));
    }
    if (e.k == Exp::Const && !e.HasJumps()) {
        try {
            // A constant becomes whole ten-thousandths now, 3 as 30000; a value out of Currency's
            // range fails the compile at this token.
            e = Exp::C(Value::Int(e.cv.tag == VT::Int ? CurrFromExt((long double)e.cv.i) : CurrFromExt(ConstFloat(e))), CurrT());
        } catch (const ScriptFault& f) {
            FailAt(at, f.message);
        }
        return;
    }
    AtScope scope(*this, at);
    if (e.t.kind == TK::Int) {
        int r = ToAnyReg(e);
        FreeExp(e);
        int dst = AllocTemp();
        Emit(OP_I2C, dst, r);
        e = Exp::R(dst, CurrT());
        return;
    }
    const bool ext = e.t.prec == Type::Ext;
    int r = ext ? ToExtReg(e) : ToAnyReg(e);
    FreeExp(e);
    int dst = AllocTemp();
    Emit(ext ? OP_X2C : OP_F2C, dst, r);
    e = Exp::R(dst, CurrT());
}

// An operand of Currency arithmetic in ten-thousandths, in extended precision: Currency exactly, an
// Integer scaled, a float constant rounded to Currency first, a float variable scaled as it is.
int Compiler::ToScaledExt(Exp& e, const Token& at)
{
    if (e.t.kind == TK::Curr && e.t.currExt) {
        int r = ToAnyReg(e);
        e = Exp::R(r, FloatP(Type::Ext));
        return r;
    }
    if (e.k == Exp::Const && !e.HasJumps() && e.t.kind != TK::Variant) {
        ToCurr(e, at);
        int r = AllocTemp();
        Emit(OP_LOADK, r, AddK(Value::Ext((long double)e.cv.i)));
        e = Exp::R(r, FloatP(Type::Ext));
        return r;
    }
    if (e.t.kind == TK::Curr || e.t.kind == TK::Int) {
        int src = ToAnyReg(e);
        FreeExp(e);
        int dst = AllocTemp();
        Emit(OP_I2X, dst, src);
        // An Integer is scaled to ten-thousandths: 7 becomes 70000.
        if (e.t.kind == TK::Int)
            Emit(OP_MULXK, dst, dst, AddK(Value::Ext(10000)));
        e = Exp::R(dst, FloatP(Type::Ext));
        return dst;
    }
    if (e.t.kind == TK::Variant)
        Coerce(e, FloatT(), at);
    if (e.t.kind != TK::Float)
        FailAt(at, QString("Incompatible types: 'Currency' and '%1'").arg(TypeName(e.t)));
    int src = ToExtReg(e);
    FreeExp(e);
    int dst = AllocTemp();
    Emit(OP_MULXK, dst, src, AddK(Value::Ext(10000)));
    e = Exp::R(dst, FloatP(Type::Ext));
    return dst;
}

// Currency arithmetic as the dialect computes it: in ten-thousandths in extended precision, products
// divided and quotients multiplied by 10000, rounded to Currency only where the value is kept; with a
// float variable in Doubles.
Compiler::Exp Compiler::CurrBinary(Tok op, Exp l, Exp r, const Token& at)
{
    if (op != Tok::Plus && op != Tok::Minus && op != Tok::Star && op != Tok::Slash)
        FailAt(at, QString("Operator not applicable to '%1' and '%2'").arg(TypeName(l.t), TypeName(r.t)));
    for (Exp* x : {&l, &r})
        if (x->t.kind != TK::Curr && x->t.kind != TK::Int && x->t.kind != TK::Float)
            FailAt(at, QString("Incompatible types: '%1' and '%2'").arg(TypeName(l.t), TypeName(r.t)));
    AtScope scope(*this, at);
    if ((l.t.kind == TK::Float && l.k != Exp::Const) || (r.t.kind == TK::Float && r.k != Exp::Const)) {
        // with a float variable: in Doubles, Currency in ten-thousandths, the float as it is (scaled for
        // a sum, a difference or a divisor under it), the result in ten-thousandths
        const bool currLeft = l.t.kind == TK::Curr;
        Exp* curr = currLeft ? &l : &r;
        Exp* other = currLeft ? &r : &l;
        if (curr->t.currExt) {
            int x = ToAnyReg(*curr);
            *curr = Exp::R(x, FloatP(Type::Ext));
            Lower(*curr);
        } else {
            ToCurr(*curr, at);
            curr->t = IntT();
            Coerce(*curr, FloatT(), at);
        }
        Coerce(*other, FloatT(), at);
        const Exp scale = Exp::C(Value::Float(10000), FloatT());
        // The float is scaled to ten-thousandths for a sum or a difference, and when it is divided
        // by Currency, whose quotient is scaled again: Currency 2.5 (25000) plus a float 1.25
        // gives 25000 + 12500 = 37500, 3.75; 5.0 / 2.5 gives 50000 / 25000 * 10000 = 20000, 2.0.
        if (op == Tok::Plus || op == Tok::Minus || (op == Tok::Slash && !currLeft))
            *other = Binary(Tok::Star, std::move(*other), scale, at);
        Exp x = Binary(op, std::move(l), std::move(r), at);
        if (op == Tok::Slash && !currLeft)
            x = Binary(Tok::Star, std::move(x), scale, at);
        int src = ToExtReg(x);
        FreeExp(x);
        int dst = AllocTemp();
        Emit(OP_MOVE, dst, src);
        Type t = CurrT();
        t.currExt = true;
        return Exp::R(dst, t);
    }
    // exact in whole ten-thousandths: sums and differences of kept amounts, products with an Integer
    const auto kept = [](const Exp& x) {
        return (x.t.kind == TK::Curr && !x.t.currExt) || x.t.kind == TK::Int
            || (x.k == Exp::Const && !x.HasJumps() && x.t.kind == TK::Float);
    };
    // Kept amounts add and subtract exactly with ADDC and SUBC.
    if (kept(l) && kept(r) && (op == Tok::Plus || op == Tok::Minus)) {
        ToCurr(l, at);
        ToCurr(r, at);
        int a = ToAnyReg(l);
        int b = ToAnyReg(r);
        FreeExp(r);
        FreeExp(l);
        int dst = AllocTemp();
        Emit(op == Tok::Plus ? OP_ADDC : OP_SUBC, dst, a, b);
        return Exp::R(dst, CurrT());
    }
    if (op == Tok::Star && ((l.t.kind == TK::Curr && !l.t.currExt && r.t.kind == TK::Int)
                            || (r.t.kind == TK::Curr && !r.t.currExt && l.t.kind == TK::Int))) {
        if (l.t.kind == TK::Int)
            std::swap(l, r);
        int a = ToAnyReg(l);
        int b = ToAnyReg(r);
        FreeExp(r);
        FreeExp(l);
        int dst = AllocTemp();
        Emit(OP_MULCI, dst, a, b);
        return Exp::R(dst, CurrT());
    }
    // Everything else computes in extended ten-thousandths: 1.5 * 2.5 gives 15000 * 25000 / 10000
    // = 37500, rounded only where it is stored.
    int lr = ToScaledExt(l, at);
    int rr = ToScaledExt(r, at);
    FreeExp(r);
    FreeExp(l);
    int dst = AllocTemp();
    switch (op) {
    case Tok::Plus: Emit(OP_ADDX, dst, lr, rr); break;
    case Tok::Minus: Emit(OP_SUBX, dst, lr, rr); break;
    case Tok::Star: Emit(OP_MULC, dst, lr, rr); break;
    default: Emit(OP_DIVC, dst, lr, rr); break;
    }
    Type t = CurrT();
    t.currExt = true;
    return Exp::R(dst, t);
}

Compiler::Exp Compiler::Logical(Tok op, Exp l, const Token& at)
{
    // Non-Boolean operands are bitwise through Binary.
    if (l.t.kind != TK::Bool) {
        Exp r = op == Tok::KAnd ? Factor() : Term();
        return Binary(op, std::move(l), std::move(r), at);
    }
    std::vector<int> jumps;
    // and jumps to the false exit when the left side is false, or to the true exit when it is
    // true; the right operand carries those jumps.
    if (op == Tok::KAnd)
        JumpIfFalse(l, jumps);
    else
        JumpIfTrue(l, jumps);
    Exp r = op == Tok::KAnd ? Factor() : Term();
    if (r.t.kind != TK::Bool)
        FailAt(at, QString("Incompatible types: 'Boolean' and '%1'").arg(TypeName(r.t)));
    auto& list = op == Tok::KAnd ? r.fl : r.tl;
    list.insert(list.end(), jumps.begin(), jumps.end());
    return r;
}

Compiler::Exp Compiler::Compare(Tok op, Exp l, Exp r, const Token& at)
{
    if (r.HasJumps())
        ToAnyReg(r);
    if (l.t.isSet || r.t.isSet || (SetConstructor(l.t) && SetConstructor(r.t)))
        return SetCompare(op, std::move(l), std::move(r), at);
    if (l.t.kind == TK::Curr || r.t.kind == TK::Curr) {
        // Currency against a float variable compares as Doubles, an unrounded Currency expression as a
        // Double in ten-thousandths; else both as Currency
        const bool asFloat = (l.t.kind == TK::Float && l.k != Exp::Const) || (r.t.kind == TK::Float && r.k != Exp::Const)
            || l.t.kind == TK::Variant || r.t.kind == TK::Variant;
        const bool scaled = !asFloat && (l.t.currExt || r.t.currExt);
        for (Exp* x : {&l, &r}) {
            if (asFloat) {
                Coerce(*x, FloatT(), at);
            } else if (scaled) {
                ToScaledExt(*x, at);
                Lower(*x);  // compared as Doubles
            } else {
                ToCurr(*x, at);
                x->t = IntT();
            }
        }
        return Compare(op, std::move(l), std::move(r), at);
    }
    static const Tok ops[] = {Tok::Eq, Tok::Ne, Tok::Lt, Tok::Le, Tok::Gt, Tok::Ge};
    int which = int(std::find(std::begin(ops), std::end(ops), op) - std::begin(ops));
    // Swapping operands mirrors the operator: a < b becomes b > a.
    auto swapOp = [](int w) { static const int sw[] = {0, 1, 4, 5, 2, 3}; return sw[w]; };
    const bool ints = (l.t.kind == TK::Int || l.t.kind == TK::Bool) && r.t.kind == l.t.kind;
    const bool nums = l.t.IsNumeric() && r.t.IsNumeric();
    bool ok = ints || nums || l.t.kind == TK::Variant || r.t.kind == TK::Variant
        || (l.t.kind == TK::Str && r.t.kind == TK::Str) || (l.t.kind == TK::Bool && r.t.kind == TK::Bool);
    bool objs = (l.t.kind == TK::Object || l.t.kind == TK::Nil) && (r.t.kind == TK::Object || r.t.kind == TK::Nil);
    // Objects and nil compare only for = and <>.
    if (objs && which > 1)
        ok = false;
    if (!ok && !objs)
        FailAt(at, QString("Incompatible types: '%1' and '%2'").arg(TypeName(l.t), TypeName(r.t)));
    // floats compare in the widest precision of the float operands, as they compute
    const Type::Prec prec = !nums || ints ? Type::Dbl
        : l.t.kind == TK::Float && r.t.kind == TK::Float ? std::max(l.t.prec, r.t.prec)
        : l.t.kind == TK::Float ? l.t.prec : r.t.prec;
    if (nums && !ints && l.k == Exp::Const && r.k == Exp::Const && !l.HasJumps() && !r.HasJumps()) {
        // Constants compare in the precision they compute in: 0.1 as Single against 0.1 as Double
        // folds with both rounded to the wider one.
        long double a = ConstFloat(l), b = ConstFloat(r);
        if (prec == Type::Sgl)
            a = float(a), b = float(b);
        else if (prec == Type::Dbl)
            a = double(a), b = double(b);
        const bool res[] = {a == b, a != b, a < b, a <= b, a > b, a >= b};
        return Exp::C(Value::Bool(res[which]), BoolT());
    }
    if (l.k == Exp::Const && r.k == Exp::Const && !objs && !l.HasJumps() && !r.HasJumps()) {
        try {
            const bool bools = l.t.kind == TK::Bool && r.t.kind == TK::Bool;
            int c = bools ? int(l.cv.b) - int(r.cv.b) : VariantCompare(l.cv, r.cv, E.Format());
            bool res = c == 2 ? which == 1
                              : (which == 0 ? c == 0 : which == 1 ? c != 0 : which == 2 ? c < 0
                                 : which == 3 ? c <= 0 : which == 4 ? c > 0 : c >= 0);
            return Exp::C(Value::Bool(res), BoolT());
        } catch (const ScriptFault&) {
        }
    }
    // Integers and Booleans stay a Cmp: no code yet beyond operand loads, with the K form when the
    // right side is constant.
    if (ints) {
        if (l.k == Exp::Const && r.k != Exp::Const) {
            std::swap(l, r);
            which = swapOp(which);
        }
        int lr = ToAnyReg(l);
        Exp e;
        e.k = Exp::Cmp;
        e.t = BoolT();
        if (r.k == Exp::Const) {
            // Relies on the jump compares standing in the same order as ops.
            e.cmp = OP_JEQIK + which;
            e.ca = lr;
            e.cb = AddK(Value::Int(OrdOf(r.cv)));
        } else {
            e.cmp = OP_JEQI + which;
            e.ca = lr;
            e.cb = ToAnyReg(r);
        }
        return e;
    }
    if (nums && prec == Type::Ext) {
        int lr = ToExtReg(l);
        int rr = ToExtReg(r);
        Exp e;
        e.k = Exp::Cmp;
        e.t = BoolT();
        e.cmp = OP_JEQX + which;
        e.ca = lr;
        e.cb = rr;
        return e;
    }
    if (nums) {
        if (prec == Type::Sgl)
            ToSingle(l, at);
        Coerce(l, FloatT(), at);
        int lr = ToAnyReg(l);
        if (prec == Type::Sgl)
            ToSingle(r, at);
        Coerce(r, FloatT(), at);
        int rr = ToAnyReg(r);
        Exp e;
        e.k = Exp::Cmp;
        e.t = BoolT();
        e.cmp = OP_JEQF + which;
        e.ca = lr;
        e.cb = rr;
        return e;
    }
    // Anything else computes its Boolean with EQV..GEV, chosen by the same order.
    int lr = ToAnyReg(l);
    int rr = ToAnyReg(r);
    FreeExp(r);
    FreeExp(l);
    int dst = AllocTemp();
    Emit(Op(OP_EQV + which), dst, lr, rr);
    return Exp::R(dst, BoolT());
}

Compiler::Exp Compiler::Not(Exp e, const Token& at)
{
    if (e.k == Exp::Const && !e.HasJumps()) {  // a constant that ends and/or jumps is not one value
        if (e.t.kind == TK::Bool)
            return Exp::C(Value::Bool(!e.cv.b), e.t);
        if (e.t.kind == TK::Int)
            return Exp::C(Value::Int(~e.cv.i), e.t);
    }
    if (e.t.kind == TK::Bool) {
        // The true and false lists swap; a compare is negated in place, any other Boolean goes
        // through NOTB with the lists carried.
        std::swap(e.tl, e.fl);
        if (e.k == Exp::Cmp) {
            e.cmp = Negated(e.cmp);
            return e;
        }
        Exp tail = e;
        tail.tl.clear();
        tail.fl.clear();
        int r = ToAnyReg(tail);
        FreeExp(tail);
        int dst = AllocTemp();
        Emit(OP_NOTB, dst, r);
        Exp out = Exp::R(dst, e.t);
        out.tl = e.tl;
        out.fl = e.fl;
        return out;
    }
    if (e.t.kind != TK::Int && e.t.kind != TK::Variant)
        FailAt(at, "Operator not applicable to this operand type");
    int r = ToAnyReg(e);
    FreeExp(e);
    int dst = AllocTemp();
    // An Integer complements its bits: not 0 is -1.
    Emit(e.t.kind == TK::Int ? OP_NOTI : OP_NOTV, dst, r);
    return Exp::R(dst, e.t);
}

Compiler::Exp Compiler::Negate(Exp e, const Token& at)
{
    // Currency negates in its representation, ten-thousandths or extended, and keeps its type.
    if (e.t.kind == TK::Curr) {
        const Type t = e.t;
        e.t = t.currExt ? FloatP(Type::Ext) : IntT();
        Exp n = Negate(std::move(e), at);
        n.t = t;
        return n;
    }
    if (e.k == Exp::Const && e.t.kind == TK::Int)
        return Exp::C(Value::Int(qint64(0 - quint64(e.cv.i))), e.t);
    if (e.k == Exp::Const && e.t.kind == TK::Float) {
        Exp n = Exp::C(Value::Float(-e.cv.d), e.t);
        n.ext = -e.ext;
        n.hasExt = e.hasExt;
        return n;
    }
    if (!e.t.IsNumeric() && e.t.kind != TK::Variant)
        FailAt(at, "Operator not applicable to this operand type");
    if (e.t.kind == TK::Float && e.t.prec == Type::Ext) {
        int xr = ToExtReg(e);
        FreeExp(e);
        int dst = AllocTemp();
        Emit(OP_NEGX, dst, xr);
        return Exp::R(dst, e.t);
    }
    int r = ToAnyReg(e);
    FreeExp(e);
    int dst = AllocTemp();
    Emit(e.t.kind == TK::Int ? OP_NEGI : e.t.kind == TK::Float ? OP_NEGF : OP_NEGV, dst, r);
    return Exp::R(dst, e.t);
}

// ---- values into registers

void Compiler::FreeExp(const Exp& e)
{
    auto freeReg = [&](int r) {
        if (r >= 0 && IsTemp(r) && r == fs_->freeReg - 1 && !fs_->pinned.contains(r))
            fs_->freeReg--;
    };
    switch (e.k) {
    case Exp::Reg: freeReg(e.reg); break;
    case Exp::Deref: freeReg(e.reg); break;
    case Exp::Cmp:
        if (!IsKForm(e.cmp))
            freeReg(std::max(e.ca, e.cb)), freeReg(std::min(e.ca, e.cb));
        else
            freeReg(e.ca);
        break;
    case Exp::Indexed: case Exp::StrIndexed: freeReg(e.idx); freeReg(e.reg); break;
    case Exp::Prop: case Exp::Event: freeReg(e.reg); break;
    case Exp::IndexProp:
        for (auto it = e.idxRegs.rbegin(); it != e.idxRegs.rend(); ++it)
            freeReg(*it);
        freeReg(e.reg);
        break;
    default: break;
    }
}

int Compiler::EmitLoad(Exp& e, int reg)
{
    switch (e.k) {
    case Exp::Reg:
        if (e.reg != reg)
            Emit(OP_MOVE, reg, e.reg);
        break;
    case Exp::Const: Emit(OP_LOADK, reg, AddK(e.cv)); break;
    case Exp::Up:
        Emit(OP_GETUP, reg, e.idx, e.level);
        // An outer var parameter: GETUP fetches its reference, GETREF the variable.
        if (e.viaRef)
            Emit(OP_GETREF, reg, reg);
        break;
    case Exp::Deref: Emit(OP_GETREF, reg, e.reg); break;
    case Exp::Global: Emit(OP_GETG, reg, e.idx); break;
    case Exp::Host: {
        AtScope scope(*this, e.tok);
        Emit(OP_GETH, reg, e.idx);
        break;
    }
    case Exp::Indexed: Emit(OP_AGET, reg, e.reg, e.idx); break;
    case Exp::StrIndexed: Emit(OP_SGET, reg, e.reg, e.idx); break;
    case Exp::Prop:
        if (!e.prop->getter)
            Fail(QString("Property '%1' is write-only").arg(e.prop->name));
        Emit(OP_PGET, reg, e.reg, e.idx);
        break;
    case Exp::IndexProp: {
        MethodInfo* getter = e.prop->indexGet;
        if (!getter)
            Fail(QString("Property '%1' is write-only").arg(e.prop->name));
        // The getter's call region: the object at base, then the indexes.
        int base = AllocTemp();
        Emit(OP_MOVE, base, e.reg);
        for (int ir : e.idxRegs)
            Emit(OP_MOVE, AllocTemp(), ir);
        int ref = RefOf(E.methodRefs, getter, "host methods");
        Emit(OP_CALLM, base, ref, int(e.idxRegs.size()));
        if (base != reg)
            Emit(OP_MOVE, reg, base);
        FreeTo(base);
        break;
    }
    case Exp::Void: Fail("Expression has no value (a procedure call)");
    default: Fail("Value expected");
    }
    return reg;
}

void Compiler::ToReg(Exp& e, int reg)
{
    Lower(e);
    // A compare with no pending jumps becomes a value compare; the K form's constant is loaded
    // into a temporary first.
    if (e.k == Exp::Cmp && !e.HasJumps()) {
        int op = ValueOp(e.cmp);
        int b = e.cb;
        if (IsKForm(e.cmp)) {
            b = AllocTemp();
            Emit(OP_LOADK, b, e.cb);
        }
        Emit(Op(op), reg, e.ca, b);
    } else if (e.k == Exp::Cmp || e.HasJumps()) {
        std::vector<int> fl;
        JumpIfFalse(e, fl);
        Emit(OP_LOADK, reg, AddK(Value::Bool(true)));
        int skip = Emit(OP_JMP);
        PatchHere(fl);
        Emit(OP_LOADK, reg, AddK(Value::Bool(false)));
        PatchHere({skip});
    } else {
        EmitLoad(e, reg);
    }
    Exp r = Exp::R(reg, e.t);
    e = r;
}

int Compiler::ToAnyReg(Exp& e)
{
    // Unlike ToNextReg, a value already in a register stays where it is.
    Lower(e);
    if (e.k == Exp::Reg && !e.HasJumps())
        return e.reg;
    if (e.k == Exp::Void)
        Fail("Expression has no value (a procedure call)");
    if (e.k == Exp::IndexProp) {
        // its object and indexes are moved into a call region above the result: keep them until then
        int r = AllocTemp();
        ToReg(e, r);
        return r;
    }
    FreeExp(e);
    int r = AllocTemp();
    ToReg(e, r);
    fs_->freeReg = std::max(fs_->freeReg, r + 1);  // materialising and/or jumps may have freed r again
    return r;
}

void Compiler::ArgTo(Exp& e, int want)
{
    Lower(e);
    // The value moved to want unless it is there; everything above want is released.
    int r = e.k == Exp::Reg && !e.HasJumps() ? e.reg : ToNextReg(e);
    if (r != want)
        Emit(OP_MOVE, want, r);
    FreeTo(want + 1);
}

// The value of a variable in a new register, keeping the registers of its index (an element is read and
// written at one place).
int Compiler::LoadCopy(const Exp& lv)
{
    Exp copy = lv;
    int r = AllocTemp();
    EmitLoad(copy, r);
    return r;
}

int Compiler::ToNextReg(Exp& e)
{
    if (e.k == Exp::Void)
        Fail("Expression has no value (a procedure call)");
    if (e.k == Exp::IndexProp)
        return ToAnyReg(e);
    FreeExp(e);
    int r = AllocTemp();
    ToReg(e, r);
    fs_->freeReg = std::max(fs_->freeReg, r + 1);  // materialising and/or jumps may have freed r again
    return r;
}

void Compiler::JumpIfFalse(Exp& e, std::vector<int>& fl)
{
    if (e.k == Exp::Cmp) {
        fl.push_back(Emit(Op(Negated(e.cmp)), e.ca, e.cb));
        FreeExp(e);
    } else if (e.k == Exp::Const && !e.HasJumps()) {
        // A true constant emits nothing; a false one an unconditional JMP.
        if (!ToBool(e.cv))
            fl.push_back(Emit(OP_JMP));
    } else {
        Exp tail = e;
        tail.tl.clear();
        tail.fl.clear();
        int r = ToAnyReg(tail);
        if (tail.t.kind == TK::Variant)
            Emit(OP_TOBOOL, r, r);
        FreeExp(tail);
        fl.push_back(Emit(OP_JF, r));
    }
    // Pending false jumps join fl; pending true jumps land here, at the start of the code that
    // runs when the condition holds.
    fl.insert(fl.end(), e.fl.begin(), e.fl.end());
    PatchHere(e.tl);
    // The expression is consumed: its value lives only in the jumps.
    e.k = Exp::Void;
    e.tl.clear();
    e.fl.clear();
}

void Compiler::JumpIfTrue(Exp& e, std::vector<int>& tl)
{
    if (e.k == Exp::Cmp) {
        tl.push_back(Emit(Op(e.cmp), e.ca, e.cb));
        FreeExp(e);
    } else if (e.k == Exp::Const && !e.HasJumps()) {
        if (ToBool(e.cv))
            tl.push_back(Emit(OP_JMP));
    } else {
        Exp tail = e;
        tail.tl.clear();
        tail.fl.clear();
        int r = ToAnyReg(tail);
        if (tail.t.kind == TK::Variant)
            Emit(OP_TOBOOL, r, r);
        FreeExp(tail);
        tl.push_back(Emit(OP_JT, r));
    }
    tl.insert(tl.end(), e.tl.begin(), e.tl.end());
    PatchHere(e.fl);
    e.k = Exp::Void;
    e.tl.clear();
    e.fl.clear();
}

void Compiler::Coerce(Exp& e, const Type& target, const Token& at)
{
    if (e.k == Exp::Void)
        FailAt(at, "Expression has no value (a procedure call)");
    if (target.isSet) {
        ToMask(e, target, at);
        return;
    }
    if (e.t.kind == TK::Curr && (target.kind == TK::Variant || target.kind == TK::Float)) {
        // a Currency amount as a float (a Variant holds it as a Double)
        if (e.t.currExt && target.kind == TK::Float) {  // its unrounded value
            int r = ToExtReg(e);
            e = Exp::R(r, FloatP(Type::Ext));
            Lower(e);
            Coerce(e, target, at);
            return;
        }
        ToCurr(e, at);
        if (e.k == Exp::Const && !e.HasJumps()) {
            const long double x = CurrToExt(e.cv.i);
            e = Exp::C(Value::Float(double(x)), FloatT());
            if (target.kind == TK::Float && target.prec == Type::Sgl)
                e.cv = Value::Float(double(float(x)));
            return;
        }
        int r = ToAnyReg(e);
        FreeExp(e);
        int dst = AllocTemp();
        Emit(OP_C2F, dst, r);
        if (target.kind == TK::Float && target.prec == Type::Sgl)
            Emit(OP_F2S, dst, dst);
        e = Exp::R(dst, target.kind == TK::Float ? target : FloatT());
        return;
    }
    if (target.kind == TK::Curr) {
        ToCurr(e, at);
        return;
    }
    Lower(e);
    const Type& from = e.t;
    if (target.kind == TK::Variant || target.kind == TK::Void)
        return;
    if (!Assignable(target, from))
        FailAt(at, QString("Incompatible types: '%1' and '%2'").arg(TypeName(target), TypeName(from)));
    // A Variant converts by the TO opcodes when it runs; a Single target is rounded after.
    if (from.kind == TK::Variant) {
        int r = ToAnyReg(e);
        FreeExp(e);
        int dst = AllocTemp();
        switch (target.kind) {
        case TK::Int: Emit(OP_TOINT, dst, r); break;
        case TK::Float:
            Emit(OP_TOFLOAT, dst, r);
            if (target.prec == Type::Sgl)
                Emit(OP_F2S, dst, dst);
            break;
        case TK::Bool: Emit(OP_TOBOOL, dst, r); break;
        case TK::Str: Emit(target.isChar ? OP_TOCHAR : OP_TOSTR, dst, r); break;
        case TK::Object: Emit(OP_TOOBJ, dst, r, ClassRef(target.cls)); break;
        default: Emit(OP_MOVE, dst, r); break;
        }
        e = Exp::R(dst, target);
        return;
    }
    // Rounding to Single: a constant now, a register with F2S.
    if (target.kind == TK::Float && target.prec == Type::Sgl && !(from.kind == TK::Float && from.prec == Type::Sgl)) {
        if (e.k == Exp::Const && !e.HasJumps()) {
            e = Exp::C(Value::Float(double(float(ConstFloat(e)))), target);
            return;
        }
        if (from.kind == TK::Int)
            Coerce(e, FloatT(), at);
        int r = ToAnyReg(e);
        FreeExp(e);
        int dst = AllocTemp();
        Emit(OP_F2S, dst, r);
        e = Exp::R(dst, target);
        return;
    }
    if (target.kind == TK::Float && from.kind == TK::Int) {
        if (e.k == Exp::Const) {
            e = Exp::C(Value::Float(double(e.cv.i)), target);
            return;
        }
        int r = ToAnyReg(e);
        FreeExp(e);
        int dst = AllocTemp();
        Emit(OP_I2F, dst, r);
        e = Exp::R(dst, target);
        return;
    }
    if (target.kind == TK::Object && e.k == Exp::Const)
        e.t = target;
    if (target.kind == TK::Object && from.kind == TK::Object && target.cls && from.cls != target.cls
        && !(from.cls && from.cls->InheritsFrom(target.cls))) {
        // a downcast: checked when it runs
        int r = ToAnyReg(e);
        FreeExp(e);
        int dst = AllocTemp();
        Emit(OP_TOOBJ, dst, r, ClassRef(target.cls));
        e = Exp::R(dst, target);
    }
}

int Compiler::ClassRef(const ClassInfo* cls)
{
    // A missing class is passed as 0xFFFF, "none".
    return cls ? RefOf(E.classRefs, cls, "classes") : 0xFFFF;
}

// An extended-precision value leaves its expression rounded to a Double (a variable, an argument, a
// Variant): only the extended instructions read the 80-bit form.
void Compiler::Lower(Exp& e)
{
    if (e.t.kind != TK::Float || e.t.prec != Type::Ext || e.k == Exp::Const || e.HasJumps()) {
        // A float constant leaves as its Double value.
        if (e.t.kind == TK::Float && e.k == Exp::Const)
            e.t.prec = Type::Dbl;
        return;
    }
    int src = e.k == Exp::Reg ? e.reg : -1;
    auto& code = fs_->proto->code;
    // When the last instruction made this temporary with an extended operation and no jump lands
    // after it, its j flag makes it round its own result instead of emitting X2F.
    if (src >= 0 && IsTemp(src) && !code.empty() && fs_->lastTarget != int(code.size()) && code.back().a == src
        && code.back().op >= OP_ADDX && code.back().op <= OP_DIVDXK) {
        code.back().j = 1;  // the operation that made it rounds its result
        e = Exp::R(src, FloatT());
        return;
    }
    if (src < 0) {
        FreeExp(e);
        src = AllocTemp();
        EmitLoad(e, src);
    }
    int dst = IsTemp(src) ? src : AllocTemp();
    Emit(OP_X2F, dst, src);
    e = Exp::R(dst, FloatT());
}

// The register of an operand in extended precision: constants exactly, Integers and doubles widened.
int Compiler::ToExtReg(Exp& e)
{
    if (e.k == Exp::Const && (e.cv.tag == VT::Int || e.cv.tag == VT::Float) && !e.HasJumps()) {
        int r = AllocTemp();
        Emit(OP_LOADK, r, AddK(Value::Ext(ConstFloat(e))));
        e = Exp::R(r, FloatP(Type::Ext));
        return r;
    }
    if (e.t.kind == TK::Float && e.t.prec == Type::Ext) {
        if (e.k == Exp::Reg)
            return e.reg;
        FreeExp(e);
        int r = AllocTemp();
        EmitLoad(e, r);
        e = Exp::R(r, FloatP(Type::Ext));
        return r;
    }
    if (e.t.kind == TK::Curr && e.t.currExt) {  // ten-thousandths to units, unrounded
        int src = ToAnyReg(e);
        FreeExp(e);
        int dst = AllocTemp();
        // Ten-thousandths to units: 37500 becomes 3.75.
        Emit(OP_DIVXK, dst, src, AddK(Value::Ext(10000)));
        e = Exp::R(dst, FloatP(Type::Ext));
        return dst;
    }
    if (e.t.kind == TK::Curr) {
        if (e.k == Exp::Const && !e.HasJumps()) {
            int r = AllocTemp();
            Emit(OP_LOADK, r, AddK(Value::Ext(CurrToExt(e.cv.i))));
            e = Exp::R(r, FloatP(Type::Ext));
            return r;
        }
        int src = ToAnyReg(e);
        FreeExp(e);
        int dst = AllocTemp();
        Emit(OP_C2X, dst, src);
        e = Exp::R(dst, FloatP(Type::Ext));
        return dst;
    }
    const bool isInt = e.t.kind == TK::Int;
    if (!isInt && e.t.kind != TK::Float)
        Coerce(e, FloatT(), Cur());
    int src = ToAnyReg(e);
    FreeExp(e);
    int dst = AllocTemp();
    Emit(isInt ? OP_I2X : OP_F2X, dst, src);
    e = Exp::R(dst, FloatP(Type::Ext));
    return dst;
}

// An Integer operand of a single-precision operation becomes a Single first.
void Compiler::ToSingle(Exp& e, const Token& at)
{
    if (e.t.kind != TK::Int)
        return;
    if (e.k == Exp::Const && !e.HasJumps()) {
        e = Exp::C(Value::Float(double(float(e.cv.i))), FloatP(Type::Sgl));
        return;
    }
    Coerce(e, FloatT(), at);
    int r = ToAnyReg(e);
    FreeExp(e);
    int dst = AllocTemp();
    Emit(OP_F2S, dst, r);
    e = Exp::R(dst, FloatP(Type::Sgl));
}

void Compiler::Store(Exp& lv, Exp& e, const Token& at)
{
    if (lv.k == Exp::Event) {
        // Assigning a constant object (nil) clears the event, 0xFFFF for "none".
        if (e.k == Exp::Const && e.cv.tag == VT::Obj) {
            Emit(OP_EVSET, 0xFFFF, lv.reg, lv.idx);
            return;
        }
        if (e.k != Exp::Func)
            FailAt(at, "A procedure name is required for an event");
        Emit(OP_EVSET, e.idx, lv.reg, lv.idx);
        return;
    }
    if (lv.k == Exp::Const || lv.k == Exp::Void || lv.k == Exp::Cmp || lv.k == Exp::Class || lv.k == Exp::Func
        || (lv.k == Exp::Reg && IsTemp(lv.reg)))
        FailAt(at, "Left side cannot be assigned to");
    if (lv.k == Exp::Host && E.hostVarRefs[lv.idx]->readOnly)
        FailAt(at, QString("Cannot assign to the object '%1'").arg(E.hostVarRefs[lv.idx]->name));
    if (lv.readOnly)
        FailAt(at, "Can't assign values to const variable");
    if (lv.t.kind == TK::Float && lv.t.prec == Type::Ext)
        FailAt(at, "Left side cannot be assigned to");  // a constant's slot
    Coerce(e, lv.t, at);
    bool staticArr = lv.t.kind == TK::Array && lv.t.arr && lv.t.arr->isStatic;
    if (lv.k == Exp::Reg) {
        auto& code = fs_->proto->code;
        // When the value was just computed into a temporary by an opcode whose only effect is
        // writing A, that A is rewritten to the variable's slot instead of emitting a MOVE.
        bool retarget = e.k == Exp::Reg && IsTemp(e.reg) && !e.HasJumps() && !code.empty()
            && fs_->lastTarget != int(code.size()) && code.back().op <= OP_LASTPURE && code.back().a == e.reg;
        if (retarget)
            code.back().a = quint16(lv.reg);
        else
            ToReg(e, lv.reg);
        // A static array is copied on assignment, so the variable does not share it with the
        // source.
        if (staticArr)
            Emit(OP_COPYARR, lv.reg);
        return;
    }
    int r = ToAnyReg(e);
    if (staticArr) {
        int t = AllocTemp();
        Emit(OP_MOVE, t, r);
        Emit(OP_COPYARR, t);
        r = t;
    }
    switch (lv.k) {
    case Exp::Up:
        // An outer var parameter: its reference fetched with GETUP, then SETREF writes through it.
        if (lv.viaRef) {
            int t = AllocTemp();
            Emit(OP_GETUP, t, lv.idx, lv.level);
            Emit(OP_SETREF, r, t);
        } else {
            Emit(OP_SETUP, r, lv.idx, lv.level);
        }
        break;
    case Exp::Deref: Emit(OP_SETREF, r, lv.reg); break;
    case Exp::Global: Emit(OP_SETG, r, lv.idx); break;
    case Exp::Host: Emit(OP_SETH, r, lv.idx); break;
    case Exp::Indexed: Emit(OP_ASET, r, lv.reg, lv.idx); break;
    case Exp::StrIndexed:
        Emit(OP_SSET, r, lv.reg, lv.idx);
        if (lv.owner) {  // the changed string goes back to its variable
            Exp changed = Exp::R(lv.reg, StrT());
            Store(*lv.owner, changed, at);
        } else if (IsTemp(lv.reg)) {
            FailAt(at, "Only a variable's characters can be assigned to");
        }
        break;
    case Exp::Prop:
        if (!lv.prop->setter)
            FailAt(at, QString("Cannot assign to a read-only property '%1'").arg(lv.prop->name));
        Emit(OP_PSET, r, lv.reg, lv.idx);
        break;
    case Exp::IndexProp: {
        MethodInfo* setter = lv.prop->indexSet;
        if (!setter)
            FailAt(at, QString("Cannot assign to a read-only property '%1'").arg(lv.prop->name));
        // The setter's call region: the object at base, then the indexes, then the value.
        int base = AllocTemp();
        Emit(OP_MOVE, base, lv.reg);
        for (int ir : lv.idxRegs)
            Emit(OP_MOVE, AllocTemp(), ir);
        Emit(OP_MOVE, AllocTemp(), r);
        int ref = int(E.methodRefs.size());
        E.methodRefs.push_back(setter);
        Emit(OP_CALLM, base, ref, int(lv.idxRegs.size()) + 1);
        FreeTo(base);
        break;
    }
    default: FailAt(at, "Left side cannot be assigned to");
    }
}

} // namespace fs
