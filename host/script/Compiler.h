#pragma once
// Single-pass compiler: parses the script and emits register code directly. A quick pre-scan collects the
// headers of top-level routines first, so a call may precede the routine's declaration.

#include "host/script/DeclParser.h"
#include "host/script/Engine.h"

namespace fs {

struct CompileError {
    int line;
    int col;
    QString message;
};

struct Builtin {
    const char* decl;
    void (*fn)(Engine& e, Value* r, int nargs);  // result in r[0], arguments r[1..nargs]
    MethodInfo sig;
};
std::vector<Builtin>& Builtins();  // the standard library
int FindBuiltin(const QString& key);

class Compiler {
public:
    Compiler(Engine& e, const std::vector<Token>& toks);
    ~Compiler();
    void Program();
    const Token& Where() const { return T[std::min(p_, T.size() - 1)]; }  // the token being compiled

    struct FuncState;
    struct Exp;

private:
    Engine& E;
    const std::vector<Token>& T;
    size_t p_ = 0;
    FuncState* fs_ = nullptr;
    int nesting_ = 0;
    const Token* at_ = nullptr;  // where emitted code reports its errors; else the last token read
    struct AtScope {
        Compiler& c;
        const Token* saved;
        AtScope(Compiler& comp, const Token& t) : c(comp), saved(comp.at_) { c.at_ = &t; }
        ~AtScope() { c.at_ = saved; }
    };
    QHash<QString, ConstEntry> consts_;
    QHash<QString, long double> constExt_;  // the exact value of an untyped float constant
    QHash<QString, Type> types_;
    QHash<const void*, int> refIndex_;  // an entry's index in its engine table (methodRefs, propRefs ...)
    DeclContext declCtx_;
    // the routine whose literal argument list is read next (Format): it refuses Extended values and takes
    // Currency values as they are
    QString refuseExtendedIn_;
    Type elementsIn_;  // the element type of the open array parameter a literal argument list is read for

    // tokens
    const Token& Cur() const { return T[p_]; }
    bool Is(Tok k) const { return T[p_].kind == k; }
    bool Accept(Tok k);
    void Expect(Tok k, const char* what);
    QString Name();
    [[noreturn]] void Fail(const QString& msg) const;
    [[noreturn]] void FailAt(const Token& t, const QString& msg) const;
    void Enter();
    void Leave() { --nesting_; }

    // declarations
    void PreScan();
    void SkipRoutine();
    void SkipBlock();
    void Declarations(bool topLevel);
    void VarSection(bool topLevel);
    void ConstSection(bool topLevel);
    void TypeSection();
    void Routine();
    Type ParseType();
    int DeclareLocal(const QString& name, const Type& type);
    Value ConstExpr(const Type& target);
    Value ConstArray(const Type& t);
    bool ResolveType(const QString& key, Type& out) const;
    bool ResolveConst(const QString& key, Value& out, Type* type = nullptr) const;

    // code emission
    int Emit(Op op, int a = 0, int b = 0, int c = 0, int j = 0);
    int Here() const;
    void PatchTo(int at, int target);
    void PatchHere(const std::vector<int>& list);
    int AddK(const Value& v);
    int CheckIndex(size_t index, const char* what) const;
    template <class Entry>
    int RefOf(std::vector<Entry*>& table, Entry* item, const char* what);
    int ClassRef(const ClassInfo* cls);
    int AllocTemp();
    void FreeTo(int reg);

    // statements
    void Block();
    void StatementList(Tok end1, Tok end2 = Tok::End);
    void Statement();
    void IfStatement();
    void WhileStatement();
    void RepeatStatement();
    void ForStatement();
    void CaseStatement();
    void TryStatement();
    void RaiseStatement();
    void ExitStatement();
    void JumpStatement(bool isBreak);
    void AssignOrCall();

    // expressions
    Exp Expression();
    Exp SimpleExpression();
    void Settle(Exp& l);
    Exp Term();
    Exp Factor();
    Exp Designator();
    Exp Identifier(const Token& name);
    Exp Selectors(Exp e);
    Exp InSet(Exp left);
    Exp SetBinary(Tok op, Exp l, Exp r, const Token& at);
    Exp SetCompare(Tok op, Exp l, Exp r, const Token& at);
    void ToMask(Exp& e, const Type& setType, const Token& at);
    Exp Ordinal(const QString& key, const Token& at);
    Exp CallBuiltinOn(const char* key, Exp& arg, int base, const Type& result);
    Exp CallExtended(const char* key, Exp& arg, int base, const Token& at, int args = 1);
    Exp CallRoutine(int protoIndex, const Token& at);
    Exp CallMethod(const MethodInfo& m, Op op, int index, int objReg, const Token& at);
    Exp CallBuiltin(int index, const Token& at);
    Exp CallHost(const MethodInfo& sig, Op op, int index, int base, const Token& at);
    Exp Intrinsic(const QString& key, const Token& at, bool& handled);
    Exp ArrayConstructor();
    void Arguments(const MethodInfo& sig, int firstArg, std::vector<std::pair<int, Exp>>& varArgs,
                   const Token& at, bool parenOpen, bool byRef = false);
    Exp Binary(Tok op, Exp l, Exp r, const Token& at);
    Exp Compare(Tok op, Exp l, Exp r, const Token& at);
    Exp CurrBinary(Tok op, Exp l, Exp r, const Token& at);
    void ToCurr(Exp& e, const Token& at);
    int ToScaledExt(Exp& e, const Token& at);
    Exp Logical(Tok op, Exp l, const Token& at);
    Exp Not(Exp e, const Token& at);
    Exp Negate(Exp e, const Token& at);

    int ToAnyReg(Exp& e);
    int ToNextReg(Exp& e);
    int LoadCopy(const Exp& lv);
    void ArgTo(Exp& e, int want);
    void ToReg(Exp& e, int reg);
    void FreeExp(const Exp& e);
    void Coerce(Exp& e, const Type& target, const Token& at);
    // floats of single and extended precision
    void Lower(Exp& e);
    int ToExtReg(Exp& e);
    void ToSingle(Exp& e, const Token& at);
    Exp FloatFunction(const QString& key, const Token& at);
    Exp MaxMin(bool max, Exp& a, Exp& b, int base, const Token& aAt, const Token& bAt, bool currency = false);
    Exp Rounding(bool roundTo, Exp& v, Exp& digits, int base, const Token& vAt, const Token& dAt);
    void Store(Exp& lv, Exp& e, const Token& at);
    void JumpIfFalse(Exp& e, std::vector<int>& fl);
    void JumpIfTrue(Exp& e, std::vector<int>& tl);
    Exp Condition(const Token& at);
    int EmitLoad(Exp& e, int reg);
    bool IsTemp(int reg) const;
};

} // namespace fs
