/*
 * Scans script text in one pass into a vector of tokens that ends with an End token, skipping
 * white space and the three comment forms. Run alternates SkipBlanks and Next. Next picks the
 * identifier, number, hexadecimal, string or symbol scanner from the first character, and that
 * scanner moves pos_ past what it consumed. line_ and lineStart_ track the 1-based line and column
 * stamped on each token before it is scanned, and every error throws LexError with such a
 * position. TokenText turns a token back into text for messages.
 */
#include "host/script/Lexer.h"

#include <QHash>

namespace fs {
namespace {

// Keys are upper case, so Identifier looks up its upper-cased key. The table is built once, on
// first use.
const QHash<QString, Tok>& Keywords()
{
    static const QHash<QString, Tok> map{
        {"AND", Tok::KAnd}, {"ARRAY", Tok::KArray}, {"BEGIN", Tok::KBegin}, {"CASE", Tok::KCase},
        {"CONST", Tok::KConst}, {"DIV", Tok::KDiv}, {"DO", Tok::KDo}, {"DOWNTO", Tok::KDownto},
        {"ELSE", Tok::KElse}, {"END", Tok::KEnd}, {"EXCEPT", Tok::KExcept}, {"EXIT", Tok::KExit},
        {"FINALLY", Tok::KFinally}, {"FOR", Tok::KFor}, {"FUNCTION", Tok::KFunction}, {"IF", Tok::KIf},
        {"IN", Tok::KIn}, {"MOD", Tok::KMod}, {"NIL", Tok::KNil}, {"NOT", Tok::KNot}, {"OF", Tok::KOf},
        {"ON", Tok::KOn}, {"OR", Tok::KOr}, {"PROCEDURE", Tok::KProcedure}, {"PROGRAM", Tok::KProgram},
        {"RAISE", Tok::KRaise}, {"REPEAT", Tok::KRepeat}, {"SET", Tok::KSet}, {"SHL", Tok::KShl},
        {"SHR", Tok::KShr}, {"THEN", Tok::KThen}, {"TO", Tok::KTo}, {"TRY", Tok::KTry}, {"TYPE", Tok::KType},
        {"UNTIL", Tok::KUntil}, {"USES", Tok::KUses}, {"VAR", Tok::KVar}, {"WHILE", Tok::KWhile},
        {"XOR", Tok::KXor}, {"OUT", Tok::KOut}, {"RECORD", Tok::KRecord}, {"CLASS", Tok::KClass},
        {"FORWARD", Tok::KForward}, {"WITH", Tok::KWith}, {"GOTO", Tok::KGoto}, {"LABEL", Tok::KLabel},
        {"ASM", Tok::KAsm},
    };
    return map;
}

class Lexer {
public:
    explicit Lexer(const QString& text) : s_(text) {}

    std::vector<Token> Run()
    {
        std::vector<Token> out;
        for (;;) {
            SkipBlanks();
            Token t;
            t.line = line_;
            t.col = Col();
            // At the end of the text the pushed token keeps its default kind End, placed after the
            // last blank or comment.
            if (pos_ >= s_.size()) {
                out.push_back(t);
                return out;
            }
            Next(t);
            out.push_back(std::move(t));
        }
    }

private:
    // This is a reference, so the text passed to the constructor must outlive the lexer, as it
    // does inside Tokenize.
    const QString& s_;
    qsizetype pos_ = 0;
    int line_ = 1;
    qsizetype lineStart_ = 0;

    int Col() const { return int(pos_ - lineStart_) + 1; }
    // Past the end this returns a zero character, so lookaheads such as At(pos_ + 2) need no
    // bounds check.
    QChar At(qsizetype i) const { return i < s_.size() ? s_[i] : QChar(0); }
    [[noreturn]] void Fail(const QString& msg, int line, int col) const { throw LexError{line, col, msg}; }

    // Only Advance counts lines. The scanners that step with ++pos_ never cross a newline: the
    // string scanner fails on one instead.
    void Advance()
    {
        if (s_[pos_] == '\n') {
            ++line_;
            lineStart_ = pos_ + 1;
        }
        ++pos_;
    }

    void SkipBlanks()
    {
        while (pos_ < s_.size()) {
            QChar c = s_[pos_];
            if (c.isSpace()) {
                Advance();
            } else if (c == '/' && At(pos_ + 1) == '/') {
                // Stops before the newline, which the next pass consumes through Advance as a
                // space.
                while (pos_ < s_.size() && s_[pos_] != '\n')
                    ++pos_;
            } else if (c == '{') {
                SkipComment("}");
            } else if (c == '(' && At(pos_ + 1) == '*') {
                SkipComment("*)");
            } else {
                return;
            }
        }
    }

    void SkipComment(const QString& close)
    {
        int line = line_, col = Col();
        // Uses Advance because brace and (* comments may span lines. For '{ a } b' the loop stops
        // at '}' and pos_ then moves past it.
        while (pos_ < s_.size() && !s_.mid(pos_, close.size()).startsWith(close))
            Advance();
        // The error reports where the comment opened, not where the text ended.
        if (pos_ >= s_.size())
            Fail("unterminated comment", line, col);
        pos_ += close.size();
    }

    void Next(Token& t)
    {
        QChar c = s_[pos_];
        if (c.isLetter() || c == '_')
            return Identifier(t);
        if (c.isDigit())
            return Number(t);
        if (c == '$')
            return Hex(t);
        if (c == '\'' || c == '#')
            return String(t);
        Symbol(t);
    }

    void Identifier(Token& t)
    {
        qsizetype start = pos_;
        // isLetterOrNumber accepts Unicode letters and digits, so identifiers need not be ASCII.
        while (pos_ < s_.size() && (s_[pos_].isLetterOrNumber() || s_[pos_] == '_'))
            ++pos_;
        t.text = s_.mid(start, pos_ - start);
        t.key = t.text.toUpper();
        t.kind = Keywords().value(t.key, Tok::Ident);
    }

    void Number(Token& t)
    {
        qsizetype start = pos_;
        while (At(pos_).isDigit())
            ++pos_;
        bool isFloat = false;
        // A dot counts as a decimal point only when a digit follows. So '1..5' lexes as Int 1,
        // DotDot, Int 5, and in '1.' the dot becomes its own token.
        if (At(pos_) == '.' && At(pos_ + 1).isDigit()) {
            isFloat = true;
            ++pos_;
            while (At(pos_).isDigit())
                ++pos_;
        }
        // An exponent needs a digit, optionally after a sign. '2e3' and '2E-3' are floats, while
        // '2e' stays Int 2 followed by the identifier 'e'.
        if ((At(pos_) == 'e' || At(pos_) == 'E')
            && (At(pos_ + 1).isDigit() || ((At(pos_ + 1) == '+' || At(pos_ + 1) == '-') && At(pos_ + 2).isDigit()))) {
            isFloat = true;
            // Skips the 'e' and either the sign or the first digit.
            pos_ += 2;
            while (At(pos_).isDigit())
                ++pos_;
        }
        QString text = s_.mid(start, pos_ - start);
        bool ok = false;
        if (!isFloat) {
            t.kind = Tok::Int;
            t.ival = text.toLongLong(&ok);
            // A decimal integer too large for qint64, such as 9223372036854775808, fails
            // toLongLong and falls through to a Float token.
            if (ok)
                return;
        }
        t.kind = Tok::Float;
        t.text = text;  // the compiler folds constants in extended precision from the digits
        t.fval = text.toDouble(&ok);
        if (!ok)
            Fail("bad number '" + text + "'", t.line, t.col);
    }

    void Hex(Token& t)
    {
        // Skips the '$'. An empty digit run, as after a bare '$', or a value wider than 64 bits
        // makes toULongLong fail.
        qsizetype start = ++pos_;
        while (At(pos_).isDigit() || (At(pos_).toUpper() >= 'A' && At(pos_).toUpper() <= 'F'))
            ++pos_;
        bool ok = false;
        t.kind = Tok::Int;
        // Values above the qint64 range wrap through the cast, so $FFFFFFFFFFFFFFFF gives -1.
        t.ival = qint64(s_.mid(start, pos_ - start).toULongLong(&ok, 16));
        if (!ok)
            Fail("bad hexadecimal number", t.line, t.col);
    }

    // 'It''s' #13#10 'next' is one literal.
    void String(Token& t)
    {
        t.kind = Tok::Str;
        for (;;) {
            if (At(pos_) == '\'') {
                ++pos_;
                for (;;) {
                    // A quoted part may not span lines. The error points at the start of the whole
                    // literal.
                    if (pos_ >= s_.size() || s_[pos_] == '\n')
                        Fail("unterminated string", t.line, t.col);
                    // A doubled quote skips the first quote and appends the second, so 'It''s'
                    // yields It's. A single quote ends this part.
                    if (s_[pos_] == '\'') {
                        if (At(pos_ + 1) != '\'')
                            break;
                        ++pos_;
                    }
                    t.text += s_[pos_++];
                }
                // Steps over the closing quote.
                ++pos_;
            } else if (At(pos_) == '#') {
                ++pos_;
                qint64 code = 0;
                // In '#$41' the code is read through Hex. Its qint64 may be negative after
                // wrapping, which is why the range check below tests code < 0.
                if (At(pos_) == '$') {
                    Token h;
                    Hex(h);
                    code = h.ival;
                } else {
                    if (!At(pos_).isDigit())
                        Fail("character code expected after '#'", t.line, t.col);
                    // Stopping once code reaches 0x110000 keeps the sum from overflowing, and the
                    // check below then rejects it, as it does for #1114112.
                    while (At(pos_).isDigit() && code < 0x110000)
                        code = code * 10 + At(pos_++).digitValue();
                }
                if (code < 0 || code >= 0x110000)
                    Fail("bad character code", t.line, t.col);
                char32_t ch = char32_t(code);
                // A code above 0xFFFF becomes a surrogate pair, which is two QChars in t.text.
                t.text += QString::fromUcs4(&ch, 1);
            } else {
                return;
            }
        }
    }

    void Symbol(Token& t)
    {
        // '//', '{' and '(*' never arrive here because SkipBlanks has removed them. A lone '/' or
        // '(' does arrive.
        QChar c = s_[pos_], n = At(pos_ + 1);
        auto two = [&](Tok k) { t.kind = k; pos_ += 2; };
        auto one = [&](Tok k) { t.kind = k; pos_ += 1; };
        switch (c.unicode()) {
        case '+': return one(Tok::Plus);
        case '-': return one(Tok::Minus);
        case '*': return one(Tok::Star);
        case '/': return one(Tok::Slash);
        case '=': return one(Tok::Eq);
        // Two-character operators win over one: '<>' is Ne, '<=' is Le, and otherwise '<' stands
        // alone.
        case '<': return n == '>' ? two(Tok::Ne) : n == '=' ? two(Tok::Le) : one(Tok::Lt);
        case '>': return n == '=' ? two(Tok::Ge) : one(Tok::Gt);
        case ':': return n == '=' ? two(Tok::Assign) : one(Tok::Colon);
        case ';': return one(Tok::Semi);
        case ',': return one(Tok::Comma);
        case '.': return n == '.' ? two(Tok::DotDot) : one(Tok::Dot);
        case '(': return one(Tok::LParen);
        case ')': return one(Tok::RParen);
        case '[': return one(Tok::LBracket);
        case ']': return one(Tok::RBracket);
        case '^': return one(Tok::Caret);
        case '@': return one(Tok::At);
        // Fail throws, so every path out of the switch has set kind and moved pos_.
        default: Fail(QString("unexpected character '%1'").arg(c), t.line, t.col);
        }
    }
};

} // namespace

std::vector<Token> Tokenize(const QString& text)
{
    return Lexer(text).Run();
}

QString TokenText(const Token& t)
{
    // Float prints fval rather than the digits kept in text, and Int prints its value in decimal
    // even when it was written in hexadecimal.
    switch (t.kind) {
    case Tok::End: return "end of script";
    case Tok::Str: return "'" + t.text + "'";
    case Tok::Int: return QString::number(t.ival);
    case Tok::Float: return QString::number(t.fval);
    default: break;
    }
    // Identifiers and keywords keep their spelling as written. Only symbol tokens arrive here with
    // empty text.
    if (!t.text.isEmpty())
        return t.text;
    // Indexed by kind minus Plus, so these 22 entries must follow Tok's symbols in order from Plus
    // to At.
    static const char* const symbols[] = {"+", "-", "*", "/", "=", "<>", "<", "<=", ">", ">=", ":=", ":", ";", ",",
                                          ".", "..", "(", ")", "[", "]", "^", "@"};
    int i = int(t.kind) - int(Tok::Plus);
    return i >= 0 && i < int(std::size(symbols)) ? QString(symbols[i]) : QString("?");
}

} // namespace fs
