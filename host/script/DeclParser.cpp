/*
 * Parses routine headers, parameter lists, type expressions and constant defaults from a token
 * vector. The read position is shared by reference with the caller, so a compiler can go on from
 * where a header ends. Header reads the keyword and name, Params reads each parameter group,
 * ParseType and Range build types and bounds, and ConstValue reads defaults. Type and constant
 * names are resolved only through the DeclContext callbacks, using upper-case keys. Every failure
 * is a DeclError carrying the token where it arose, and conversion faults are rethrown as
 * DeclError at the literal's token. Parse is the standalone entry and requires the header to end
 * the text.
 */
#include "host/script/DeclParser.h"

#include <cstdlib>

#include "host/script/Conversions.h"
#include "host/script/StackGuard.h"

namespace fs {

namespace {
// Bounds the recursion of ParseType, which calls itself once per 'array of'; StackGuard is checked
// beside it.
constexpr int kMaxTypeNesting = 64;  // "array of array of ..."
}

bool DeclParser::Accept(Tok k)
{
    if (!Is(k))
        return false;
    ++p_;
    return true;
}

void DeclParser::Expect(Tok k, const char* what)
{
    if (!Accept(k))
        Fail(QString("'%1' expected but '%2' found").arg(what, TokenText(Cur())));
}

QString DeclParser::Name()
{
    if (!Is(Tok::Ident))
        Fail(QString("identifier expected but '%1' found").arg(TokenText(Cur())));
    return t_[p_++].text;
}

Type DeclParser::ParseType()
{
    // Increments depth_ on entry and decrements it on every exit, including the DeclError thrown
    // by Fail, so the count holds only the types still open.
    struct Level {
        int& depth;
        ~Level() { --depth; }
    } level{++depth_};
    if (depth_ > kMaxTypeNesting || StackGuard::Low())
        Fail("Type nested too deeply");
    if (Accept(Tok::KArray)) {
        // array[a..b, c..d] of T is array[a..b] of array[c..d] of T
        std::vector<std::pair<qint64, qint64>> dims;
        std::vector<ArrayInfo::Index> indexes;
        if (Accept(Tok::LBracket)) {
            // Product of the dimension sizes so far. Each size and the product must stay below 1
            // << 24 (16,777,216): array[1..1000, 1..1000] gives 1,000,000 and passes,
            // array[0..4095, 0..4095] reaches exactly 1 << 24 and fails, and a hi below lo gives n
            // <= 0 and fails.
            qint64 cells = 1;
            do {
                // ByInt is pushed first and Range may overwrite it through the pointer to this
                // back element, which stays valid because nothing is pushed during the call.
                indexes.push_back(ArrayInfo::ByInt);
                dims.push_back(Range(&indexes.back()));
                const qint64 n = dims.back().second - dims.back().first + 1;
                if (n <= 0 || n >= (1 << 24) || (cells *= n) >= (1 << 24))
                    Fail("bad array bounds");
            } while (Accept(Tok::Comma));
            Expect(Tok::RBracket, "]");
        }
        Expect(Tok::KOf, "of");
        // 'array of const' makes Variant elements.
        Type t = Accept(Tok::KConst) ? Type::Of(TK::Variant, "Variant") : ParseType();
        // Without brackets the array is dynamic: the bounds {0, -1} have high below low, so
        // isStatic below comes out false.
        if (dims.empty()) {
            dims.push_back({0, -1});
            indexes.push_back(ArrayInfo::ByInt);
        }
        // Wraps from the innermost dimension outward. For array[1..2, 3..4] of T the first pass
        // makes array[3..4] of T and the second wraps that in [1..2]; dims.rend() - d - 1 is d's
        // forward index, so each level gets its own index kind.
        for (auto d = dims.rbegin(); d != dims.rend(); ++d) {
            auto info = std::make_shared<ArrayInfo>();
            info->index = indexes[dims.rend() - d - 1];
            info->isStatic = d->second >= d->first;
            info->low = d->first;
            info->high = d->second;
            info->elem = t;
            t = Type::Of(TK::Array);
            t.arr = info;
        }
        return t;
    }
    // Only 'set of' starts a set. The element range becomes the bit positions of a 64-bit Int
    // marked isSet, so its bounds must lie in 0..63; the range itself is not kept in the type.
    if (Is(Tok::KSet) && t_[p_ + 1].kind == Tok::KOf) {
        p_ += 2;
        Token at = Cur();
        auto [low, high] = Range();
        if (low < 0 || high > 63)
            throw DeclError{at, "Sets of ordinals outside 0..63 are not supported"};
        Type t = Type::Of(TK::Int, "set");
        t.isSet = true;
        return t;
    }
    if (Is(Tok::KRecord) || Is(Tok::KClass))
        Fail(QString("'%1' types are not supported by scripts").arg(TokenText(Cur())));
    Token at = Cur();
    QString name = Name();
    Type t;
    // Type names are looked up upper-cased; the error message keeps the name as written.
    if (!ctx_.resolveType(name.toUpper(), t))
        throw DeclError{at, QString("Unknown type '%1'").arg(name)};
    return t;
}

// An index or element range: "lo..hi" of constants, or an enumeration's or Boolean's type name.
std::pair<qint64, qint64> DeclParser::Range(ArrayInfo::Index* index)
{
    // An identifier not followed by '..' is first tried as a type name; if it is not one, parsing
    // falls through to the constant form, where the missing '..' is reported.
    if (Is(Tok::Ident) && t_[p_ + 1].kind != Tok::DotDot) {
        Token at = Cur();
        Type t;
        if (ctx_.resolveType(at.key, t)) {
            ++p_;
            // Boolean gives the range 0..1 and a ByBool index.
            if (t.kind == TK::Bool) {
                if (index)
                    *index = ArrayInfo::ByBool;
                return {0, 1};
            }
            // Only Int types with a nonempty ordLow..ordHigh range are accepted.
            if (t.kind != TK::Int || t.ordHigh < t.ordLow)
                throw DeclError{at, QString("'%1' has too many values for an index or a set").arg(at.text)};
            return {t.ordLow, t.ordHigh};
        }
    }
    Token at = Cur();
    Value lo = ConstValue(Type::Of(TK::Variant));
    Expect(Tok::DotDot, "..");
    Value hi = ConstValue(Type::Of(TK::Variant));
    // Ordinal of a bound: a one-character string gives its UTF-16 code unit, a Boolean gives 0 or
    // 1, and an Int gives itself. For example, 'a'..'z' yields 97..122.
    auto ord = [&](const Value& v) -> qint64 {
        if (v.tag == VT::Str && v.StrRef().size() == 1)
            return v.StrRef()[0].unicode();
        if (v.tag == VT::Bool)
            return v.b;
        if (v.tag != VT::Int)
            throw DeclError{at, "Ordinal constant expected"};
        return v.i;
    };
    // The index kind follows the bounds only when both share a tag; mixed bounds leave the
    // caller's preset.
    if (index && lo.tag == hi.tag)
        *index = lo.tag == VT::Str ? ArrayInfo::ByChar : lo.tag == VT::Bool ? ArrayInfo::ByBool : ArrayInfo::ByInt;
    return {ord(lo), ord(hi)};
}

Value DeclParser::ConstValue(const Type& target)
{
    // A leading '-' negates the constant; a '+' is skipped.
    bool negative = false;
    if (Accept(Tok::Minus))
        negative = true;
    else
        Accept(Tok::Plus);
    Value v;
    const Token& tok = Cur();
    switch (tok.kind) {
    case Tok::Int: v = Value::Int(negative ? -tok.ival : tok.ival); break;
    case Tok::Float:
        if (target.kind == TK::Curr) {
            // a Currency default rounds from the literal's extended value, as a Currency constant does
            const long double x = std::strtold(tok.text.toLatin1().constData(), nullptr);
            // The token is consumed here because this path returns before the common ++p_ below.
            ++p_;
            try {
                return Value::Int(CurrFromExt(negative ? -x : x));
            } catch (const ScriptFault& f) {
                throw DeclError{tok, f.message};
            }
        }
        v = Value::Float(negative ? -tok.fval : tok.fval);
        break;
    case Tok::Str: v = Value::Str(tok.text); break;
    case Tok::KNil: v = Value::Nil(); break;
    case Tok::Ident:
        if (!ctx_.resolveConst(tok.key, v))
            Fail(QString("Undeclared identifier '%1'").arg(tok.text));
        // A negated constant stays a Float if it was one; anything else goes through ToInt.
        if (negative)
            v = v.tag == VT::Float ? Value::Float(-v.d) : Value::Int(-ToInt(v));
        break;
    default: Fail(QString("constant expected but '%1' found").arg(TokenText(tok)));
    }
    ++p_;
    // Variant and Void targets keep the literal's own type; other targets are converted with
    // invariant format settings.
    if (target.kind == TK::Variant || target.kind == TK::Void)
        return v;
    try {
        return Convert(v, target, TFormatSettings::Invariant());
    } catch (const ScriptFault& f) {
        throw DeclError{tok, f.message};
    }
}

// Called after '(' has been consumed, so '()' returns at once.
void DeclParser::Params(std::vector<ParamInfo>& out)
{
    if (Accept(Tok::RParen))
        return;
    for (;;) {
        bool isVar = false, isConst = false;
        // 'out' is treated exactly as 'var'.
        if (Accept(Tok::KVar) || Accept(Tok::KOut))
            isVar = true;
        else if (Accept(Tok::KConst))
            isConst = true;
        // Names joined by commas share one type, mode and default. For example, 'a, b: Integer =
        // 0' yields two parameters, each defaulting to 0.
        QStringList names{Name()};
        while (Accept(Tok::Comma))
            names << Name();
        // A parameter written without ': type' is a Variant.
        Type type = Type::Of(TK::Variant, "Variant");
        bool open = false;
        if (Accept(Tok::Colon)) {
            // Read before ParseType consumes the token. Only a type written here as 'array' can
            // make an open array, and only when it has no bounds.
            open = Is(Tok::KArray);
            type = ParseType();
        }
        bool hasDefault = false;
        Value def;
        if (Accept(Tok::Eq)) {
            hasDefault = true;
            def = ConstValue(type);
        }
        for (const QString& n : names) {
            ParamInfo p;
            p.pub.Name = n;
            p.pub.TypeName = TypeName(type);
            p.pub.IsVar = isVar;
            p.pub.IsConst = isConst;
            p.pub.HasDefault = hasDefault;
            // The default is kept both as a QVariant for the public description and as a Value for
            // calls.
            p.pub.Default = hasDefault ? ToVariant(def, type) : QVariant();
            p.type = type;
            p.defVal = def;
            p.openArray = open && type.kind == TK::Array && !type.arr->isStatic;
            out.push_back(std::move(p));
        }
        // Groups are separated by ';' and the list ends at ')'.
        if (Accept(Tok::RParen))
            return;
        Expect(Tok::Semi, ";");
    }
}

void DeclParser::Header(MethodInfo& out)
{
    bool isFunction = false;
    if (Accept(Tok::KFunction))
        isFunction = true;
    else if (!Accept(Tok::KProcedure) && !(Is(Tok::Ident) && Cur().key == "CONSTRUCTOR" && (++p_, true)))
        Fail("'function' or 'procedure' expected");
    out.name = Name();
    out.key = out.name.toUpper();
    if (Accept(Tok::LParen))
        Params(out.params);
    out.result = Type::Of(TK::Void);
    if (isFunction) {
        Expect(Tok::Colon, ":");
        out.result = ParseType();
    }
    Accept(Tok::Semi);
    // Counts the leading parameters without defaults; after the first default, every later
    // parameter needs one. '(a, b: Integer; c: Integer = 0)' gives required 2, while '(a = 1; b)'
    // fails on b.
    out.required = 0;
    bool seenDefault = false;
    for (const ParamInfo& p : out.params) {
        if (p.pub.HasDefault)
            seenDefault = true;
        else if (seenDefault)
            Fail(QString("parameter '%1' needs a default value").arg(p.pub.Name));
        else
            ++out.required;
        // Defaults are refused for var and out parameters.
        if (p.pub.IsVar && p.pub.HasDefault)
            Fail(QString("var parameter '%1' cannot have a default value").arg(p.pub.Name));
    }
}

void DeclParser::Parse(const QString& declText, const DeclContext& ctx, MethodInfo& out)
{
    std::vector<Token> toks;
    try {
        // Lexer errors carry only a line and a column, so they are wrapped in a token that holds
        // just those.
        toks = Tokenize(declText);
    } catch (const LexError& e) {
        Token t;
        t.line = e.line;
        t.col = e.col;
        throw DeclError{t, e.message};
    }
    // p is the shared position; after Header it must sit on the End token, or the trailing text is
    // reported.
    size_t p = 0;
    DeclParser parser(toks, p, ctx);
    parser.Header(out);
    if (toks[p].kind != Tok::End)
        throw DeclError{toks[p], QString("unexpected '%1' after the declaration").arg(TokenText(toks[p]))};
    // Set only after a complete parse.
    out.declText = declText;
}

} // namespace fs
