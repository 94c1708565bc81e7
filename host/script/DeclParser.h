#pragma once
// Parses routine headers ("function Get_TotalSum( DIncludeLeverage: Boolean= false): double;") and type
// names. Shared by registrations (method declaration texts) and the compiler (script routines).

#include "host/script/Lexer.h"
#include "host/script/Types.h"

#include <functional>

namespace fs {

struct DeclError {
    Token at;
    QString message;
};

struct DeclContext {
    std::function<bool(const QString& key, Type& out)> resolveType;
    std::function<bool(const QString& key, Value& out)> resolveConst;  // default values naming constants
};

class DeclParser {
public:
    DeclParser(const std::vector<Token>& toks, size_t& pos, const DeclContext& ctx) : t_(toks), p_(pos), ctx_(ctx) {}

    // From the routine keyword up to and including an optional ';'.
    void Header(MethodInfo& out);
    // The parameter list after '(' up to and including ')'.
    void Params(std::vector<ParamInfo>& out);
    Type ParseType();
    Value ConstValue(const Type& target);
    std::pair<qint64, qint64> Range(ArrayInfo::Index* index = nullptr);

    static void Parse(const QString& declText, const DeclContext& ctx, MethodInfo& out);

private:
    const std::vector<Token>& t_;
    size_t& p_;
    const DeclContext& ctx_;
    int depth_ = 0;  // types being parsed inside one another

    const Token& Cur() const { return t_[p_]; }
    bool Is(Tok k) const { return t_[p_].kind == k; }
    bool Accept(Tok k);
    void Expect(Tok k, const char* what);
    QString Name();
    [[noreturn]] void Fail(const QString& msg) const { throw DeclError{Cur(), msg}; }
};

} // namespace fs
