#pragma once
// Turns script text into tokens. Names are case-insensitive: each identifier carries its upper-case key.

#include <QString>
#include <vector>

namespace fs {

enum class Tok : quint8 {
    End, Ident, Int, Float, Str,
    // symbols
    Plus, Minus, Star, Slash, Eq, Ne, Lt, Le, Gt, Ge, Assign, Colon, Semi, Comma, Dot, DotDot,
    LParen, RParen, LBracket, RBracket, Caret, At,
    // keywords
    KAnd, KArray, KBegin, KCase, KConst, KDiv, KDo, KDownto, KElse, KEnd, KExcept, KExit, KFinally,
    KFor, KFunction, KIf, KIn, KMod, KNil, KNot, KOf, KOn, KOr, KProcedure, KProgram, KRaise, KRepeat,
    KSet, KShl, KShr, KThen, KTo, KTry, KType, KUntil, KUses, KVar, KWhile, KXor, KOut, KRecord, KClass,
    KForward, KWith, KGoto, KLabel, KAsm
};

struct Token {
    Tok kind = Tok::End;
    int line = 1;
    int col = 1;
    QString text;     // identifier as written, or string literal value
    QString key;      // identifier in upper case
    qint64 ival = 0;
    double fval = 0;
};

struct LexError {
    int line;
    int col;
    QString message;
};

// Lexes the whole text at once; throws LexError on a bad character, an unterminated string or comment.
std::vector<Token> Tokenize(const QString& text);

QString TokenText(const Token& t);

} // namespace fs
