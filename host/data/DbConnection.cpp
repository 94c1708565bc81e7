#include "host/data/DbConnection.h"
#include "host/data/DbDialect.h"
#include "host/data/LostCommit.h"
#include "host/rtl/Exceptions.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QDateTime>
#include <QDebug>
#include <QThread>
#include <QMutex>
#include <QElapsedTimer>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlRecord>
#include <QSqlResult>
#include <QRegularExpression>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <exception>
#include <utility>
#include <cmath>
#include <libpq-fe.h>
#include <sys/socket.h>
#include <sqlite3.h>

namespace {
void Collect(QSqlQuery& q, TDbResult& result)
{
    result.RowsAffected = q.numRowsAffected();
    const int n = q.isSelect() ? q.record().count() : 0;
    while (n > 0 && q.next()) {
        QVariantList row;
        for (int i = 0; i < n; ++i)
            row << q.value(i);
        result.Rows << row;
    }
    q.finish();
}

sqlite3* SQLiteHandle(const QSqlDatabase& connection)
{
    const QVariant handle = connection.driver() ? connection.driver()->handle() : QVariant();
    return qstrcmp(handle.typeName(), "sqlite3*") == 0 ? *static_cast<sqlite3* const*>(handle.constData()) : nullptr;
}

// An insert of one row of bound values that answers its table's AUTOINCREMENT key through RETURNING, as
// the data layer writes its inserts: the same insert without the clause, whose key is then the row id
// SQLite gave the row (a RETURNING clause costs SQLite a temporary table on every run, a tenth of a
// booked row's processor time). Empty for any other statement.
QString WithoutRowIdReturning(sqlite3* db, const QString& sql)
{
    static const QRegularExpression shape(QStringLiteral(
        R"re(^INSERT INTO ("(?:[^"]|"")+")(?: DEFAULT VALUES| \([^()]*\) VALUES \([^()'"]*\)) RETURNING ("(?:[^"]|"")+")$)re"));
    const QRegularExpressionMatch m = shape.match(sql);
    if (!db || !m.hasMatch())
        return {};
    const auto name = [&](int n) {
        return m.captured(n).mid(1).chopped(1).replace(QLatin1String("\"\""), QLatin1String("\"")).toUtf8();
    };
    int autoIncrement = 0;
    if (sqlite3_table_column_metadata(db, nullptr, name(1).constData(), name(2).constData(), nullptr, nullptr, nullptr,
                                      nullptr, &autoIncrement) != SQLITE_OK ||
        !autoIncrement)
        return {};
    return sql.left(m.capturedStart(2) - int(std::strlen(" RETURNING ")));
}

// What an insert kept without its RETURNING clause (above) answers: the row id of the row it stored, as
// the clause would; no row when it stored none (a trigger ignored it).
void AnswerRowId(const QSqlQuery& q, const QString& sql, const QSqlDatabase& connection, TDbResult& result)
{
    if (q.lastQuery().size() == sql.size())
        return;
    result.Rows.clear();
    if (result.RowsAffected == 1)
        result.Rows = {{QVariant(qint64(sqlite3_last_insert_rowid(SQLiteHandle(connection))))}};
}

// A kept SQLite statement run again on the statement QtSql prepared for it, without the driver's
// bookkeeping of each run (every value it binds gets a name made for it, every run its own column
// description): for a write a third of a booked row's processor time. Values are bound, and rows read, as
// QtSql's driver binds and reads them; a failure's text is the driver's. The statement, reset and bound,
// or nullptr, having run nothing, when a value is not of the plain kinds bound here: the driver runs the
// statement then.
sqlite3_stmt* BindKeptSQLite(const QSqlQuery& q, const QSqlDatabase& connection, const QVariantList& binds, sqlite3*& db)
{
    const QVariant handle = q.result() ? q.result()->handle() : QVariant();
    const QVariant dbHandle = connection.driver() ? connection.driver()->handle() : QVariant();
    if (qstrcmp(handle.typeName(), "sqlite3_stmt*") != 0 || qstrcmp(dbHandle.typeName(), "sqlite3*") != 0)
        return nullptr;
    db = *static_cast<sqlite3* const*>(dbHandle.constData());
    sqlite3_stmt* stmt = *static_cast<sqlite3_stmt* const*>(handle.constData());
    if (!db)
        return nullptr;
    if (!stmt || sqlite3_bind_parameter_count(stmt) != binds.size())
        return nullptr;
    for (const QVariant& v : binds) {
        const int type = v.typeId();
        const bool plain = !v.isValid() || v.isNull() || type == QMetaType::LongLong || type == QMetaType::Int ||
                           type == QMetaType::Bool || type == QMetaType::UInt || type == QMetaType::Double ||
                           type == QMetaType::QString;
        if (!plain)
            return nullptr;
    }
    if (sqlite3_reset(stmt) != SQLITE_OK)
        return nullptr;
    for (int i = 0; i < binds.size(); ++i) {
        const QVariant& v = binds[i];
        int rc = SQLITE_OK;
        // A null string is NULL to the driver as well.
        if (!v.isValid() || v.isNull() ||
            (v.typeId() == QMetaType::QString && static_cast<const QString*>(v.constData())->isNull())) {
            rc = sqlite3_bind_null(stmt, i + 1);
        } else {
            switch (v.typeId()) {
            case QMetaType::Int:
            case QMetaType::Bool: rc = sqlite3_bind_int(stmt, i + 1, v.toInt()); break;
            case QMetaType::Double: rc = sqlite3_bind_double(stmt, i + 1, v.toDouble()); break;
            case QMetaType::QString: {
                const QString* text = static_cast<const QString*>(v.constData());
                rc = sqlite3_bind_text16(stmt, i + 1, text->unicode(), int(text->size() * sizeof(QChar)), SQLITE_STATIC);
                break;
            }
            default: rc = sqlite3_bind_int64(stmt, i + 1, v.toLongLong()); break;
            }
        }
        if (rc != SQLITE_OK) {
            sqlite3_clear_bindings(stmt);
            return nullptr;
        }
    }
    return stmt;
}

// A failed step of a kept statement as the driver words it: the database's message, then its own; the
// statement is reset.
QString KeptSQLiteError(sqlite3* db, sqlite3_stmt* stmt, int rc)
{
    const int primary = rc & 0xff;
    if (primary == SQLITE_CONSTRAINT || primary == SQLITE_ERROR)
        sqlite3_reset(stmt);
    QString error = QString(reinterpret_cast<const QChar*>(sqlite3_errmsg16(db)));
    if (!error.isEmpty() && !error.endsWith(u'\n'))
        error += u' ';
    error = (error + QCoreApplication::translate("QSQLiteResult", "Unable to fetch row")).trimmed();
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    return error;
}

// The current row of a kept statement, its values as the driver reads them.
void ReadKeptSQLiteRow(sqlite3_stmt* stmt, int n, QVariantList& row)
{
    row.clear();
    row.reserve(n);
    for (int i = 0; i < n; ++i) {
        switch (sqlite3_column_type(stmt, i)) {
        case SQLITE_BLOB:
            row << QByteArray(static_cast<const char*>(sqlite3_column_blob(stmt, i)), sqlite3_column_bytes(stmt, i));
            break;
        case SQLITE_INTEGER: row << qint64(sqlite3_column_int64(stmt, i)); break;
        case SQLITE_FLOAT: row << sqlite3_column_double(stmt, i); break;
        case SQLITE_NULL: row << QVariant(QMetaType::fromType<QString>()); break;
        default:
            row << QString(reinterpret_cast<const QChar*>(sqlite3_column_text16(stmt, i)),
                           sqlite3_column_bytes16(stmt, i) / int(sizeof(QChar)));
            break;
        }
    }
}

// Binds a kept statement (see BindKeptSQLite) and takes its first step: nullptr, having run nothing,
// where the driver must run it. rc is the step's answer; where it failed, error says why and the
// statement is reset.
sqlite3_stmt* StartKeptSQLite(const QSqlQuery& q, const QSqlDatabase& connection, const QVariantList& binds,
                              sqlite3*& db, int& rc, QString& error)
{
    sqlite3_stmt* stmt = BindKeptSQLite(q, connection, binds, db);
    if (!stmt)
        return nullptr;
    rc = sqlite3_step(stmt);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        error = KeptSQLiteError(db, stmt, rc);
    return stmt;
}

// Resets a kept statement and clears its values when its run ends, however it ends.
class TKeptSQLiteReset {
public:
    explicit TKeptSQLiteReset(sqlite3_stmt* stmt) : FStmt(stmt) {}
    ~TKeptSQLiteReset()
    {
        sqlite3_reset(FStmt);
        sqlite3_clear_bindings(FStmt);
    }
    TKeptSQLiteReset(const TKeptSQLiteReset&) = delete;
    TKeptSQLiteReset& operator=(const TKeptSQLiteReset&) = delete;

private:
    sqlite3_stmt* FStmt;
};

// A kept write (see BindKeptSQLite): false, having run nothing, where the driver must run it.
bool RunKeptSQLiteWrite(const QSqlQuery& q, const QSqlDatabase& connection, const QVariantList& binds, TDbResult& result,
                        QString& error)
{
    sqlite3* db = nullptr;
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = StartKeptSQLite(q, connection, binds, db, rc, error);
    if (!stmt)
        return false;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return true;
    const TKeptSQLiteReset reset(stmt);
    result.RowsAffected = sqlite3_changes(db);
    const int n = sqlite3_column_count(stmt);
    while (n > 0 && rc == SQLITE_ROW) {
        QVariantList row;
        ReadKeptSQLiteRow(stmt, n, row);
        result.Rows << row;
        rc = sqlite3_step(stmt); // a later row's failure ends the rows, as the driver's reading does
    }
    return true;
}

class TListRow : public TDbRow {
public:
    explicit TListRow(const QVariantList& values) : FValues(values) {}
    QVariant value(int column) const override { return FValues.value(column); }

private:
    const QVariantList& FValues;
};

// A kept read (see BindKeptSQLite), its rows handed to the function one by one: QtSql describes every
// column anew on every run of a read. False, having run nothing, where the driver must run it; a failure
// of its first step is the error, one of a later step ends the rows, as the driver's reading does.
bool RunKeptSQLiteRead(const QSqlQuery& q, const QSqlDatabase& connection, const QVariantList& binds,
                       const std::function<void(const TDbRow&)>& row, QString& error)
{
    sqlite3* db = nullptr;
    int rc = SQLITE_OK;
    sqlite3_stmt* stmt = StartKeptSQLite(q, connection, binds, db, rc, error);
    if (!stmt)
        return false;
    if (rc != SQLITE_ROW && rc != SQLITE_DONE)
        return true;
    const TKeptSQLiteReset reset(stmt);
    const int n = sqlite3_column_count(stmt);
    QVariantList values;
    const TListRow current(values);
    while (rc == SQLITE_ROW) {
        ReadKeptSQLiteRow(stmt, n, values);
        row(current);
        rc = sqlite3_step(stmt);
    }
    return true;
}

// "?" outside quotes becomes "$1", "$2", ... as PostgreSQL's PREPARE wants.
QString NumberedPlaceholders(const QString& sql)
{
    QString r;
    r.reserve(sql.size() + 16);
    QChar quote;
    int n = 0;
    for (const QChar c : sql) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'?') {
            r += u'$' + QString::number(++n);
            continue;
        }
        r += c;
    }
    return r;
}

// A text as a quoted literal, as TDbDialect::TextLiteral(text, true) writes it.
void AppendTextLiteral(QString& out, QStringView text)
{
    const bool backslash = text.contains(u'\\');
    if (backslash)
        out += u'E';
    out += u'\'';
    // Appended in runs: a quote (or backslash) ends a run and starts the next, so it is written twice.
    qsizetype from = 0;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (text[i] == u'\'' || (backslash && text[i] == u'\\')) {
            out += text.mid(from, i + 1 - from);
            from = i;
        }
    out += text.mid(from);
    out += u'\'';
}

// The text QString::number(d, 'g', 17) gives a finite d. to_chars rounds to 17 digits as it does, except
// at an exact tie (an 18th digit 5 and nothing after it), which to_chars rounds to even and QString away
// from zero: where the 18th digit is a 5, QString writes it. Both write 0 for -0.
void AppendDouble(QString& out, double d)
{
    if (d == 0) {
        out += u'0';
        return;
    }
    char wide[40];
    const char* const wideEnd = std::to_chars(wide, wide + sizeof wide, d, std::chars_format::scientific, 17).ptr;
    const char* const digits = wide[0] == '-' ? wide + 1 : wide;
    if (wideEnd - digits < 19 || digits[18] == '5') {
        out += QString::number(d, 'g', 17);
        return;
    }
    char text[40];
    const char* const end = std::to_chars(text, text + sizeof text, d, std::chars_format::general, 17).ptr;
    out += QLatin1String(text, end - text);
}

// A bound value as the text of an untyped literal: the statement's parameter type reads it, as it
// would read a value sent apart from the statement.
void AppendLiteral(QString& out, const QVariant& v)
{
    if (v.isNull() || !v.isValid()) {
        out += QLatin1String("NULL");
        return;
    }
    switch (v.typeId()) {
    case QMetaType::Bool: out += v.toBool() ? QLatin1String("'true'") : QLatin1String("'false'"); return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong: {
        char digits[24];
        const auto end = v.typeId() == QMetaType::ULongLong
                             ? std::to_chars(digits, digits + sizeof digits, v.toULongLong()).ptr
                             : std::to_chars(digits, digits + sizeof digits, v.toLongLong()).ptr;
        out += u'\'';
        out += QLatin1String(digits, end - digits);
        out += u'\'';
        return;
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        out += u'\'';
        if (std::isnan(d))
            out += QLatin1String("NaN");
        else if (std::isinf(d))
            out += d > 0 ? QLatin1String("Infinity") : QLatin1String("-Infinity");
        else
            AppendDouble(out, d);
        out += u'\'';
        return;
    }
    case QMetaType::QByteArray:
        AppendTextLiteral(out, QString(QStringLiteral("\\x") + QString::fromLatin1(v.toByteArray().toHex())));
        return;
    case QMetaType::QString: AppendTextLiteral(out, *static_cast<const QString*>(v.constData())); return;
    default: AppendTextLiteral(out, v.toString());
    }
}

// The command that runs a kept statement with its values.
QString ExecuteCommand(const QString& name, const QVariantList& binds)
{
    QString command;
    command.reserve(24 + binds.size() * 24);
    command += QLatin1String("EXECUTE ");
    command += name;
    if (binds.isEmpty())
        return command;
    command += QLatin1String(" (");
    for (int i = 0; i < binds.size(); ++i) {
        if (i > 0)
            command += u',';
        AppendLiteral(command, binds[i]);
    }
    command += u')';
    return command;
}

// The text lowered, or itself where no character lowers (the common case: no copy is made).
QString Lowered(const QString& text)
{
    const bool lower = std::none_of(text.cbegin(), text.cend(), [](QChar c) {
        return c.unicode() < 0x80 ? (c >= u'A' && c <= u'Z') : c.isSurrogate() || c.toLower() != c;
    });
    return lower ? text : text.toLower();
}

// The table a writing statement names, lower case; empty for one that may change any table. Runs for
// every write: the words are read in place, and only the table's name becomes a string.
QString WrittenTable(const QString& sql)
{
    const QStringView s = QStringView(sql).trimmed();
    qsizetype pos = 0;
    // The next word: a quoted name (its quotes taken off, doubled quotes as they stand) or a run of letters,
    // digits, '_' and '.'.
    struct TWord {
        QStringView Text;
        bool Quoted = false;
    };
    const auto word = [&]() {
        while (pos < s.size() && s[pos].isSpace())
            ++pos;
        const qsizetype start = pos;
        if (pos < s.size() && s[pos] == u'"') {
            for (++pos; pos < s.size(); ++pos)
                if (s[pos] == u'"') {
                    if (pos + 1 < s.size() && s[pos + 1] == u'"') {
                        ++pos;
                        continue;
                    }
                    ++pos;
                    break;
                }
            return TWord{s.mid(start + 1, pos - start - 2), true};
        }
        while (pos < s.size() && (s[pos].isLetterOrNumber() || s[pos] == u'_' || s[pos] == u'.'))
            ++pos;
        return TWord{s.mid(start, pos - start), false};
    };
    // A quoted name as a string, doubled quotes made single; a plain word lowered.
    const auto text = [](const TWord& w) {
        return w.Quoted ? w.Text.toString().replace(QLatin1String("\"\""), QLatin1String("\"")) : Lowered(w.Text.toString());
    };
    // Whether the word reads as the keyword (lower case): a quoted one exactly, a plain one lowered; a
    // plain word of ASCII letters is compared in place, ignoring their case.
    const auto is = [&](const TWord& w, QLatin1String keyword) {
        if (w.Quoted)
            return !w.Text.contains(QLatin1String("\"\"")) && w.Text == keyword;
        if (std::any_of(w.Text.begin(), w.Text.end(), [](QChar c) { return c.unicode() >= 0x80; }))
            return text(w) == keyword;
        if (w.Text.size() != keyword.size())
            return false;
        for (qsizetype i = 0; i < w.Text.size(); ++i) {
            char16_t c = w.Text[i].unicode();
            if (c >= u'A' && c <= u'Z')
                c += u'a' - u'A';
            if (c != char16_t(keyword[i].unicode()))
                return false;
        }
        return true;
    };
    const TWord first = word();
    const bool insert = is(first, QLatin1String("insert"));
    if (insert || is(first, QLatin1String("delete")))
        return is(word(), insert ? QLatin1String("into") : QLatin1String("from")) ? Lowered(text(word())) : QString();
    if (is(first, QLatin1String("update")))
        return Lowered(text(word()));
    return {};
}

// Whether the text after leading white space starts with the word, ignoring the case of ASCII letters (a
// letter outside ASCII never lowers to one of "select" or "with" alone).
bool StartsWithWord(QStringView text, QLatin1String word)
{
    if (text.size() < word.size())
        return false;
    for (qsizetype i = 0; i < word.size(); ++i) {
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != word[i].unicode())
            return false;
    }
    return true;
}

bool IsRead(const QString& sql)
{
    qsizetype start = 0;
    while (start < sql.size() && sql[start].isSpace())
        ++start;
    const QStringView s = QStringView(sql).mid(start);
    return StartsWithWord(s, QLatin1String("select")) || StartsWithWord(s, QLatin1String("with"));
}

std::atomic<qint64> TransactionIds{0};
std::atomic<quint64> StampVersions{0};

class TQueryRow : public TDbRow {
public:
    explicit TQueryRow(const QSqlQuery& q) : FQuery(q) {}
    QVariant value(int column) const override { return FQuery.value(column); }

private:
    const QSqlQuery& FQuery;
};

// A PostgreSQL value that is not NULL, from its text, as the driver of QtSql answers it for the column's type.
QVariant PgValue(const char* text, Oid type)
{
    switch (type) {
    case 16: return QVariant(text[0] == 't');                                  // bool
    case 20: return QVariant(qlonglong(std::strtoll(text, nullptr, 10)));    // int8
    case 21:
    case 23: return QVariant(int(std::strtol(text, nullptr, 10)));            // int2, int4
    case 26: return QVariant(qlonglong(std::strtoll(text, nullptr, 10)));    // oid
    case 700:
    case 701:
    case 1700: return QVariant(std::strtod(text, nullptr));                   // float4, float8, numeric
    case 17: {                                                               // bytea
        size_t n = 0;
        unsigned char* bytes = PQunescapeBytea(reinterpret_cast<const unsigned char*>(text), &n);
        const QByteArray a(reinterpret_cast<const char*>(bytes), qsizetype(n));
        PQfreemem(bytes);
        return a;
    }
    case 1082: return QDate::fromString(QString::fromLatin1(text), Qt::ISODate);
    case 1114: return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
    default: return QString::fromUtf8(text);
    }
}

QVariant PgValue(const PGresult* r, int row, int column)
{
    return PQgetisnull(r, row, column) ? QVariant() : PgValue(PQgetvalue(r, row, column), PQftype(r, column));
}

class TPgRow : public TDbRow {
public:
    TPgRow(const PGresult* r, int row) : FResult(r), FRow(row) {}
    QVariant value(int column) const override { return PgValue(FResult, FRow, column); }

private:
    const PGresult* FResult;
    int FRow;
};

// A block of a read's rows copied out of libpq's results: each value's text, ended by a zero, in one buffer.
class TPgBlockRows : public TDbKeptRows {
public:
    explicit TPgBlockRows(std::shared_ptr<const QList<Oid>> types) : FTypes(std::move(types)) {}
    void Add(const PGresult* r, int row)
    {
        const int n = int(FTypes->size());
        for (int i = 0; i < n; ++i) {
            if (PQgetisnull(r, row, i)) {
                FAt << -1;
                continue;
            }
            FAt << int(FText.size());
            FText.append(PQgetvalue(r, row, i), PQgetlength(r, row, i) + 1);
        }
        ++FCount;
    }
    void Seal()
    {
        FText.squeeze();
        FAt.squeeze();
    }
    int Count() const override { return FCount; }
    QVariant value(int row, int column) const override
    {
        const int at = FAt[qsizetype(row) * FTypes->size() + column];
        if (at < 0)
            return QVariant();
        const char* text = FText.constData() + at;
        const Oid type = (*FTypes)[column];
        // A timestamp as the server writes it (the session's date style is ISO): "yyyy-MM-dd HH:mm:ss[.f]".
        return type == 1114 ? QVariant(QString::fromLatin1(text)) : PgValue(text, type);
    }

private:
    std::shared_ptr<const QList<Oid>> FTypes;
    QList<int> FAt; // by row and column: where the value's text starts, -1: NULL
    QByteArray FText;
    int FCount = 0;
};

void CollectPg(const PGresult* r, TDbResult& result)
{
    result.RowsAffected = QByteArray(PQcmdTuples(const_cast<PGresult*>(r))).toInt();
    const int n = PQnfields(r);
    for (int row = 0; n > 0 && row < PQntuples(r); ++row) {
        QVariantList values;
        values.reserve(n);
        for (int i = 0; i < n; ++i)
            values << PgValue(r, row, i);
        result.Rows << values;
    }
}

// A savepoint of a nested level ("nwm_scopeN" or "nwm_stmtN") and the commands that set and release it,
// made once for the levels a pass nests into: each notified write sets and releases one.
struct TSavepoint {
    QString Name;
    QString Set;
    QString Release;
};

TSavepoint Savepoint(bool statement, int depth)
{
    const auto make = [](bool AStatement, int ADepth) {
        const QString name = (AStatement ? QLatin1String("nwm_stmt") : QLatin1String("nwm_scope")) + QString::number(ADepth);
        return TSavepoint{name, QLatin1String("SAVEPOINT ") + name, QLatin1String("RELEASE SAVEPOINT ") + name};
    };
    constexpr int Made = 32;
    static const auto made = [&] {
        std::array<std::array<TSavepoint, Made>, 2> all;
        for (int d = 0; d < Made; ++d) {
            all[0][d] = make(false, d);
            all[1][d] = make(true, d);
        }
        return all;
    }();
    return depth >= 0 && depth < Made ? made[statement ? 1 : 0][depth] : make(statement, depth);
}

// The stamps of the tables a PostgreSQL transaction wrote, set just before it commits: the stamp
// trigger lists them in "nwm.pending_stamps" while the transaction is open.
const QString FlushStamps = QStringLiteral(
    "UPDATE nwm_changestamps SET stamp = stamp + 1 WHERE tablename = "
    "ANY (string_to_array(trim(both ',' from current_setting('nwm.pending_stamps', true)), ','))");

// Commands of the connection's own making (savepoints, EXECUTE with literal values, ...) in one query of
// several statements: the server answers each with a result of its own and skips the rest after the
// first that fails, at a lower cost than a query of the extended protocol for each. The server parses
// such a query whole before it runs any of it, so one that does not parse would refuse the savepoints
// before it as well: a statement's own text (a PREPARE) goes in libpq's pipeline mode instead, where
// each command is parsed on its own.
bool OwnCommands(const QStringList& commands)
{
    return std::none_of(commands.begin(), commands.end(), [](const QString& c) { return c.contains(QChar(0)); });
}

// Sends the commands as one query: false, error set, when the connection failed.
bool PgSendCommands(PGconn* conn, const QStringList& commands, QString& error)
{
    if (PQsendQuery(conn, commands.join(QStringLiteral(";\n")).toUtf8().constData()) == 1)
        return true;
    error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
    return false;
}

// Reads the answers of the commands PgSendCommands sent; answers as PgCommands.
int PgCommandAnswers(PGconn* conn, const QStringList& commands, QString& error, std::unique_ptr<pg_result, void (*)(pg_result*)>& last,
                     const std::function<void(const PGresult*)>* rows)
{
    int failed = -1;
    int answered = 0;
    while (PGresult* result = PQgetResult(conn)) {
        std::unique_ptr<pg_result, void (*)(pg_result*)> r(result, PQclear);
        const ExecStatusType status = PQresultStatus(r.get());
        if (status == PGRES_SINGLE_TUPLE) {
            if (answered == commands.size() - 1) // rows of the commands before the statement go unread
                (*rows)(r.get());
            continue;
        }
        if (failed < 0 && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            failed = answered;
            error = QString::fromUtf8(PQresultErrorMessage(r.get())).trimmed();
        }
        if (failed < 0 && ++answered == commands.size())
            last = std::move(r);
    }
    if (failed < 0 && answered != commands.size()) {
        error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        return -2;
    }
    return failed;
}

// Runs such commands in one round trip; answers as TDbConnection::PgPipeline.
int PgCommands(PGconn* conn, const QStringList& commands, QString& error, std::unique_ptr<pg_result, void (*)(pg_result*)>& last,
               const std::function<void(const PGresult*)>* rows)
{
    if (!PgSendCommands(conn, commands, error))
        return -2;
    if (rows)
        PQsetSingleRowMode(conn); // when refused, the rows come whole in the last result
    return PgCommandAnswers(conn, commands, error, last, rows);
}
}

TDbConnection::TDbConnection(const QString& connectionName, const TDbDialect& dialect, const QString& displayUrl,
                             const std::atomic<int>* schemaGeneration)
    : FName(connectionName), FDb(QSqlDatabase::database(connectionName, false)), FDialect(dialect),
      FDisplayUrl(displayUrl), FSchemaGeneration(schemaGeneration),
      FSeenGeneration(schemaGeneration ? schemaGeneration->load() : 0)
{
}

TDbConnection::~TDbConnection()
{
    FKept.clear();
    FDb.close();
    FDb = QSqlDatabase();
    QSqlDatabase::removeDatabase(FName);
}

void TDbConnection::Check(bool ok, const QSqlQuery& q, const QString& sql)
{
    if (ok)
        return;
    if (!FDialect.IsPostgres())
        ThrowSQLite(q.lastError().text().trimmed(), sql);
    ThrowPg(q.lastError().text().trimmed(), sql);
}

// SQLite undoes a failed statement alone, except at a full disk, an I/O error or out of memory, where it
// may roll the whole transaction back. Going on would write every later statement outside any
// transaction, each committed at once, and fail at the scopes' savepoints: the connection refuses every
// statement instead until its scopes have ended.
void TDbConnection::ThrowSQLite(const QString& error, const QString& sql)
{
    sqlite3* db = SQLiteHandle(FDb);
    if (FDepth > 0 && !FLost && db && sqlite3_get_autocommit(db)) {
        FLost = true;
        FLostError = error;
        EDatabaseTransactionLost lost = LostError();
        lost.SetMessage(lost.Message() + QStringLiteral("\nin: ") + sql.left(2000));
        throw lost;
    }
    throw Exception(QStringLiteral("Database %1: %2\nin: %3").arg(FDisplayUrl, error, sql.left(2000)));
}

EDatabaseTransactionLost TDbConnection::LostError() const
{
    return EDatabaseTransactionLost(QStringLiteral("Database %1: %2: the database has rolled back the open transaction, "
                                                   "nothing of it is written")
                                        .arg(FDisplayUrl, FLostError));
}

void TDbConnection::CheckLost() const
{
    if (FLost)
        throw LostError();
}

namespace {
std::atomic<quint64> ReconnectionCount{0};
}

namespace {
// The connection whose outermost commit is under way on this thread (a connection belongs to one thread):
// it commits on the transaction's own connection or fails, never on one opened again meanwhile.
thread_local const TDbConnection* Committing = nullptr;

struct TLoseCommit {
    QMutex Lock;
    QString Table;
    bool Before = false;
    bool Read = false; // the environment was read
};
TLoseCommit& LoseCommit()
{
    static TLoseCommit hook;
    return hook;
}

// The test hook of LoseCommitForTest: shuts the connection when it is armed for one of the tables. The
// server reads what was sent before and then its end; libpq sees the connection gone.
bool DropForTest(PGconn* AConn, const QStringList& ATables, bool ABeforeCommit)
{
    if (ATables.isEmpty())
        return false;
    TLoseCommit& hook = LoseCommit();
    {
        QMutexLocker lock(&hook.Lock);
        if (!hook.Read) {
            hook.Read = true;
            const QString armed = qEnvironmentVariable("NWM_TEST_LOSE_COMMIT");
            hook.Before = armed.startsWith(QStringLiteral("before:"));
            hook.Table = armed.section(u':', 1);
        }
        if (hook.Table.isEmpty() || hook.Before != ABeforeCommit || !ATables.contains(hook.Table, Qt::CaseInsensitive))
            return false;
        hook.Table.clear(); // once
    }
    ::shutdown(PQsocket(AConn), SHUT_RDWR);
    PQconsumeInput(AConn);
    return true;
}

// The open transaction's id (forcing one), 0 when it cannot be read.
qint64 PgTransactionId(PGconn* AConn)
{
    const std::unique_ptr<pg_result, void (*)(pg_result*)> r(PQexec(AConn, "SELECT txid_current()"), PQclear);
    if (!r || PQresultStatus(r.get()) != PGRES_TUPLES_OK || PQntuples(r.get()) != 1)
        return 0;
    return QByteArray(PQgetvalue(r.get(), 0, 0)).toLongLong();
}

// "(reason)" of a loss's message, empty when it names none.
QString LossReason(const QString& AMessage)
{
    return AMessage.section(QStringLiteral("was lost"), 1).section(u';', 0, 0).trimmed();
}
}

void LoseCommitForTest(const QString& ATable, bool ABeforeCommit)
{
    TLoseCommit& hook = LoseCommit();
    QMutexLocker lock(&hook.Lock);
    hook.Read = true;
    hook.Table = ATable;
    hook.Before = ABeforeCommit;
}

bool TDbConnection::PgConnectionGone()
{
    if (!FDialect.IsPostgres() || !FDb.isOpen())
        return FDialect.IsPostgres();
    PGconn* conn = *static_cast<PGconn* const*>(FDb.driver()->handle().constData());
    return !conn || PQstatus(conn) == CONNECTION_BAD;
}

EDatabaseConnectionLost TDbConnection::ConnectionLost(const QString& error) const
{
    const QString reason = error.section(u'\n', 0, 0).trimmed();
    return EDatabaseConnectionLost(QStringLiteral("Database %1: the connection to the database server was lost%2; nothing of the "
                                                  "open transaction is written")
                                       .arg(FDisplayUrl, reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')'));
}

void TDbConnection::ThrowPg(const QString& error, const QString& sql)
{
    if (PgConnectionGone())
        throw ConnectionLost(error);
    if (sql.isEmpty())
        throw Exception(QStringLiteral("Database %1: %2").arg(FDisplayUrl, error));
    throw Exception(QStringLiteral("Database %1: %2\nin: %3").arg(FDisplayUrl, error, sql.left(2000)));
}

// A connection the server dropped opens again outside a transaction: statements kept prepared, commands
// waiting and sent writes belonged to the old session and go with it. Inside a transaction the loss is
// raised: the transaction is gone, and the scopes around it end before anything runs again.
void TDbConnection::EnsurePg()
{
    // Outside a transaction, what the server sent meanwhile is read first (without waiting): a server that
    // restarted has said goodbye and closed the connection, which shows it gone before a statement is
    // sent into it, so that even a write goes to a new connection.
    if (FDepth == 0 && !FAhead && FDialect.IsPostgres() && FDb.isOpen())
        if (PGconn* conn = *static_cast<PGconn* const*>(FDb.driver()->handle().constData()); conn && PQstatus(conn) == CONNECTION_OK)
            if (PQconsumeInput(conn) == 1) // its goodbye first, the closed connection with the next read
                PQconsumeInput(conn);
    if (!PgConnectionGone())
        return;
    if (FDepth > 0 || Committing == this)
        throw ConnectionLost(FDb.isOpen() ? QString::fromUtf8(PQerrorMessage(*static_cast<PGconn* const*>(FDb.driver()->handle().constData())))
                                          : QString());
    FAhead.reset();
    FKept.clear();
    FUse.clear();
    FSeen.fill({});
    FPendingSession.clear();
    FPendingSavepoints.clear();
    FSent.clear();
    FGathered.clear();
    FLevels.clear();
    FDb.close();
    if (!FDb.open())
        throw ConnectionLost(FDb.lastError().text());
    PGconn* conn = *static_cast<PGconn* const*>(FDb.driver()->handle().constData());
    const TPgResult r(PQexec(conn, "SET client_min_messages = warning"), PQclear);
    if (!r || PQresultStatus(r.get()) != PGRES_COMMAND_OK)
        throw ConnectionLost(QString::fromUtf8(PQerrorMessage(conn)));
    ++ReconnectionCount;
}

quint64 TDbConnection::Reconnections()
{
    return ReconnectionCount.load();
}

void TDbConnection::RunPlain(const QString& sql)
{
    if (FDialect.IsPostgres()) {
        const TPgResult r = PgExec(sql);
        const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK)
            ThrowPg(QString::fromUtf8(r ? PQresultErrorMessage(r.get()) : "no result").trimmed(), sql);
        return;
    }
    // A savepoint command kept from an earlier scope goes to SQLite directly (the first run prepares it).
    CheckLost();
    CheckSchemaGeneration();
    TKept* kept = Kept(sql, false);
    TDbResult result;
    QString error;
    if (kept && kept->Query && RunKeptSQLiteWrite(*kept->Query, FDb, {}, result, error)) {
        if (!error.isEmpty())
            ThrowSQLite(error, sql);
        return;
    }
    QSqlQuery own;
    RunSQLite(sql, {}, own);
}

// A schema upgrade may change what a kept statement reads: every kept statement is prepared anew.
void TDbConnection::CheckSchemaGeneration()
{
    if (!FSchemaGeneration || FSchemaGeneration->load() == FSeenGeneration)
        return;
    FSeenGeneration = FSchemaGeneration->load();
    for (auto& [sql, kept] : FKept)
        if (!kept.Name.isEmpty())
            Deallocate(kept.Name);
    FKept.clear();
    FUse.clear();
    FSeen.fill({});
}

TDbConnection::TKept* TDbConnection::Kept(const QString& sql, bool create)
{
    TSeen& seen = Seen(sql.constData());
    if (seen.Kept && seen.Data == sql.constData() && seen.Size == sql.size()) {
        FUse.splice(FUse.begin(), FUse, seen.Kept->Use);
        return seen.Kept;
    }
    const auto it = FKept.find(sql);
    if (it != FKept.end()) {
        FUse.splice(FUse.begin(), FUse, it->second.Use);
        Seen(it->first.constData()) = {it->first.constData(), it->first.size(), &it->second};
        return &it->second;
    }
    if (!create)
        return nullptr;
    while (int(FKept.size()) >= MaxKeptStatements) {
        const auto old = FKept.find(FUse.back());
        if (!old->second.Name.isEmpty())
            Deallocate(old->second.Name);
        Unseen(old->first);
        FKept.erase(old);
        FUse.pop_back();
    }
    FUse.push_front(sql);
    const auto made = FKept.emplace(sql, TKept{}).first;
    TKept& kept = made->second;
    kept.Use = FUse.begin();
    Seen(made->first.constData()) = {made->first.constData(), made->first.size(), &kept};
    return &kept;
}

// A kept statement that goes is found by its text no more.
void TDbConnection::Unseen(const QString& sql)
{
    TSeen& seen = Seen(sql.constData());
    if (seen.Data == sql.constData())
        seen = {};
}

// The server plans a prepared statement for the tables as they are when it settles on one plan for all
// values (after a few runs), and keeps that plan until their statistics change, which the rows of an
// open transaction never do: a read planned while a pass had booked nothing scanned the whole booking
// table for every contract later on. Inside a transaction a statement is prepared anew whenever the
// transaction's writes have doubled since it was prepared (from 1,000 on), so its plan follows the
// tables' growth at the cost of a few PREPAREs a statement.
bool TDbConnection::PlanMayBeStale(const TKept& kept) const
{
    constexpr int FirstWrites = 1000;
    if (FDepth == 0 || FWritesInTransaction < FirstWrites)
        return false;
    const int before = kept.PreparedIn == FTransactionId ? kept.PreparedAfterWrites : 0;
    return FWritesInTransaction >= 2 * std::max(before, FirstWrites / 2);
}

// A statement a pending sent write may still execute is dropped after it.
void TDbConnection::Deallocate(const QString& name)
{
    (FSent.isEmpty() ? FPendingSession : FPendingSavepoints) << QStringLiteral("DEALLOCATE ") + name;
}

void TDbConnection::Forget(const QString& sql)
{
    const auto it = FKept.find(sql);
    if (it == FKept.end())
        return;
    FUse.erase(it->second.Use);
    Unseen(it->first);
    FKept.erase(it);
}

void TDbConnection::NoteWrite(const QString& sql)
{
    if (FDepth > 0)
        NoteWriteTo(WrittenTable(sql));
}

void TDbConnection::NoteWriteTo(const QString& table)
{
    if (FDepth == 0)
        return;
    ++FTransactionWrites[table];
    StampsMoved();
    ++FWritesInTransaction;
    if (FDialect.IsPostgres())
        FLevels.last().Wrote = true;
}

TDbConnection::TPgResult TDbConnection::PgExec(const QString& commands)
{
    EnsurePg();
    Settle();
    PGconn* conn = *static_cast<PGconn* const*>(FDb.driver()->handle().constData());
    return TPgResult(PQexec(conn, commands.toUtf8().constData()), PQclear);
}

// The savepoint a statement returns to when it fails: one with nothing written since it was set.
QString TDbConnection::EnsureCleanPoint(QStringList& parts)
{
    if (FDepth == 0)
        return {};
    TLevel& level = FLevels.last();
    if (level.CleanPoint.isEmpty()) {
        const TSavepoint sp = Savepoint(true, FDepth);
        if (level.HasStatementSavepoint)
            parts << sp.Release;
        parts << sp.Set;
        level.HasStatementSavepoint = true;
        level.CleanPoint = sp.Name;
    }
    return level.CleanPoint;
}

TDbConnection::TPgResult TDbConnection::RunPostgres(const QString& sql, const QVariantList& binds, bool writes, const TPgRows* rows)
{
    EnsurePg();
    if (FDepth > 0)
        return RunPostgresOnce(sql, binds, writes, rows);
    if (writes) {
        // A write outside a transaction commits on its own: once sent, its lost answer leaves open whether
        // the server ran it.
        try {
            return RunPostgresOnce(sql, binds, writes, rows);
        } catch (const EDatabaseCommitUnknown&) {
            throw;
        } catch (const EDatabaseConnectionLost& lost) {
            if (IsRead(sql))
                throw;
            const QString reason = LossReason(lost.Message());
            throw EDatabaseCommitUnknown(QStringLiteral("Database %1: the connection to the database server was lost while a statement "
                                                        "was running%2; whether it is written is not known: look whether it is stored "
                                                        "before entering it again")
                                             .arg(FDisplayUrl, reason.isEmpty() ? QString() : QStringLiteral(" ") + reason));
        }
    }
    // A read outside a transaction that meets a connection the server dropped meanwhile (a restart) runs
    // again once on a new one, unless it has handed rows over.
    bool delivered = false;
    TPgRows counting;
    if (rows)
        counting = [&delivered, rows](const pg_result* r) {
            delivered = true;
            (*rows)(r);
        };
    try {
        return RunPostgresOnce(sql, binds, writes, rows ? &counting : nullptr);
    } catch (const EDatabaseConnectionLost&) {
        if (delivered)
            throw;
    }
    EnsurePg();
    return RunPostgresOnce(sql, binds, writes, rows);
}

TDbConnection::TPgResult TDbConnection::RunPostgresOnce(const QString& sql, const QVariantList& binds, bool writes, const TPgRows* rows)
{
    Settle();
    CheckSchemaGeneration();
    // Statements without values that write (DDL among them, which cannot be prepared) run as they are.
    const bool keep = !binds.isEmpty() || IsRead(sql);
    if (!keep && !FSent.isEmpty()) {
        // Such a statement may hold several commands: it travels alone, after the sent writes.
        QStringList parts = FPendingSession + FPendingSavepoints;
        QList<TSent> sent = TakeSent(FPendingSession.size());
        FPendingSession.clear();
        FPendingSavepoints.clear();
        const int count = int(parts.size());
        RunBatch(std::move(parts), std::move(sent), count, {}, {}, false);
    }
    TKept* kept = keep ? Kept(sql, true) : nullptr; // may drop another, whose deallocation goes first
    if (kept && !kept->Name.isEmpty() && PlanMayBeStale(*kept)) {
        Deallocate(kept->Name);
        kept->Name.clear();
    }
    QList<TSent> sent = TakeSent(FPendingSession.size());
    QStringList parts = FPendingSession;
    FPendingSession.clear();
    parts += FPendingSavepoints;
    FPendingSavepoints.clear();
    const QString cleanPoint = EnsureCleanPoint(parts);
    const int statementFrom = int(parts.size());
    bool prepared = false;
    if (!keep) {
        parts << sql;
    } else {
        if (kept->Name.isEmpty()) {
            kept->Name = QStringLiteral("nwm_p%1").arg(++FNextName);
            kept->PreparedIn = FDepth > 0 ? FTransactionId : 0;
            kept->PreparedAfterWrites = FWritesInTransaction;
            parts << QStringLiteral("PREPARE %1 AS %2").arg(kept->Name, NumberedPlaceholders(sql));
            prepared = true;
        }
        parts << ExecuteCommand(kept->Name, binds);
    }
    if (!sent.isEmpty()) {
        TPgResult r = RunBatch(std::move(parts), std::move(sent), statementFrom, sql, cleanPoint, prepared, keep ? rows : nullptr);
        if (writes && FDepth > 0)
            FLevels.last().CleanPoint.clear();
        return r;
    }
    QString error;
    TPgResult r(nullptr, PQclear);
    int failed = -1;
    if (keep) {
        failed = !prepared && OwnCommands(parts)
                     ? PgCommands(*static_cast<PGconn* const*>(FDb.driver()->handle().constData()), parts, error, r, rows)
                     : PgPipeline(parts, error, r, rows);
    } else {
        // Such a statement may hold several commands and may not parse, which would refuse the
        // savepoint in the same query as well: the savepoint goes first.
        if (statementFrom > 0)
            RunPlain(parts.mid(0, statementFrom).join(QStringLiteral(";\n")));
        r = PgExec(sql);
        const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            PGconn* conn = *static_cast<PGconn* const*>(FDb.driver()->handle().constData());
            error = QString::fromUtf8(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn)).trimmed();
            failed = 0;
        }
    }
    if (failed != -1) {
        if (prepared)
            Forget(sql); // whether the PREPARE stands is not known: a new name next time
        if (!cleanPoint.isEmpty() && !PgConnectionGone())
            PgExec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + cleanPoint);
        ThrowPg(error, sql);
    }
    if (writes && FDepth > 0)
        FLevels.last().CleanPoint.clear();
    return r;
}

QList<TDbConnection::TSent> TDbConnection::TakeSent(int offset)
{
    ++FGatherRound; // the pending commands go: later rows start inserts of their own
    FGatherWaits = false;
    QList<TSent> sent = std::move(FSent);
    FSent.clear();
    for (TSent& w : sent)
        w.Index += offset;
    return sent;
}

void TDbConnection::Send(const QString& sql, const QVariantList& binds, const std::function<void(const QString&)>& onError)
{
    constexpr int MaxSent = 100; // bounds the round trip's size
    if (Gather(sql, binds))
        return;
    TKept* kept = nullptr;
    if (FDialect.IsPostgres() && FDepth > 0 && FSent.size() < MaxSent) {
        CheckSchemaGeneration();
        kept = Kept(sql, false);
    }
    if (!kept || kept->Name.isEmpty()) {
        const QString sentInsert = std::exchange(FSentInsert, QString());
        try {
            Exec(sql, binds);
        } catch (const Exception& e) {
            onError(e.Message());
        }
        FSentInsert = sentInsert;
        return;
    }
    NoteWrite(sql);
    const QString cleanPoint = EnsureCleanPoint(FPendingSavepoints);
    FSent.append({int(FPendingSavepoints.size()), sql, cleanPoint, onError});
    FPendingSavepoints << ExecuteCommand(kept->Name, binds);
    FLevels.last().CleanPoint.clear();
}

bool TDbConnection::Gather(const QString& sql, const QVariantList& binds)
{
    constexpr int MaxRows = 1000; // bounds one command's size
    if (!FGatherError || !FDialect.IsPostgres() || FDepth == 0)
        return false;
    auto gathered = FGathered.find(sql);
    if (gathered == FGathered.end()) {
        // "INSERT INTO t (columns) VALUES (expressions)[ RETURNING key]": the expressions hold the
        // placeholders and nothing quoted; the rows' values go in as literals, and the key is not read.
        TGathered shape;
        const int values = sql.indexOf(QLatin1String(") VALUES ("));
        const int returning = sql.indexOf(QLatin1String(" RETURNING "));
        const int end = (returning < 0 ? sql : sql.left(returning)).lastIndexOf(u')');
        if (sql.startsWith(QLatin1String("INSERT INTO ")) && values >= 0 && end > values + 9) {
            const QString expressions = sql.mid(values + 10, end - values - 10);
            if (!expressions.contains(u'\'') && !expressions.contains(u'"')) {
                shape.Head = sql.left(values + 1);
                shape.Pieces = expressions.split(u'?');
                shape.Table = WrittenTable(sql);
            }
        }
        if (FGathered.size() >= 64)
            FGathered.clear();
        gathered = FGathered.insert(sql, shape);
    }
    if (gathered->Head.isEmpty() || gathered->Pieces.size() != binds.size() + 1)
        return false;
    QString row;
    row.reserve(gathered->Head.size() / 2 + 16 * binds.size());
    row += u'(';
    for (int i = 0; i < binds.size(); ++i) {
        row += gathered->Pieces[i];
        AppendLiteral(row, binds[i]);
    }
    row += gathered->Pieces.last();
    row += u')';
    NoteWriteTo(gathered->Table);
    if (gathered->Waiting == FGatherRound && gathered->Rows < MaxRows) {
        QString& command = FPendingSavepoints[gathered->Index];
        command += u',';
        command += row;
        ++gathered->Rows;
    } else {
        const QString cleanPoint = EnsureCleanPoint(FPendingSavepoints);
        gathered->Index = int(FPendingSavepoints.size());
        gathered->Rows = 1;
        gathered->Waiting = FGatherRound;
        FGatherWaits = true;
        FSent.append({gathered->Index, sql, cleanPoint, FGatherError});
        FPendingSavepoints << gathered->Head + QStringLiteral(" VALUES ") + row;
    }
    FLevels.last().CleanPoint.clear();
    return true;
}

void TDbConnection::GatherSentInserts(std::function<void(const QString&)> onError)
{
    FGatherError = std::move(onError);
    FGatherDepth = FDepth;
    ++FGatherRound;
    FGatherWaits = false;
}

void TDbConnection::SendInsertsInto(const QString& table, std::function<void(const QString&)> onError)
{
    FSentInsert = table.isEmpty() ? QString() : QStringLiteral("INSERT INTO %1 ").arg(TDbDialect::Quote(table));
    FSentInsertError = table.isEmpty() ? nullptr : std::move(onError);
}

void TDbConnection::Flush()
{
    if (!FDialect.IsPostgres() || FSent.isEmpty())
        return;
    QList<TSent> sent = TakeSent(FPendingSession.size());
    QStringList parts = FPendingSession + FPendingSavepoints;
    FPendingSession.clear();
    FPendingSavepoints.clear();
    const int count = int(parts.size());
    RunBatch(std::move(parts), std::move(sent), count, {}, {}, false);
}

void TDbConnection::SendAhead(std::function<void(const QString&)> onFailure)
{
    // The scope just committed: its commands from its savepoint to its release, with every sent write
    // among them, so that rolling back to its savepoint undoes exactly them.
    const TSavepoint scope = Savepoint(false, FDepth);
    const int set = FDialect.IsPostgres() && FDepth > 0 ? int(FPendingSavepoints.lastIndexOf(scope.Set)) : -1;
    const bool whole = set >= 0 && !FSent.isEmpty() && FPendingSavepoints.last() == scope.Release &&
                       std::all_of(FSent.begin(), FSent.end(), [&](const TSent& w) { return w.Index > set; });
    if (!whole || !OwnCommands(FPendingSavepoints)) {
        Flush();
        return;
    }
    Settle();
    // Deallocations and settings waiting to go stay for the next round trip: a rollback would undo a setting.
    auto ahead = std::make_unique<TAhead>();
    ahead->Sent = TakeSent(0);
    ahead->Commands = std::move(FPendingSavepoints);
    ahead->Savepoint = scope.Name;
    ahead->OnFailure = std::move(onFailure);
    FPendingSavepoints.clear();
    QString error;
    if (!PgSendCommands(*static_cast<PGconn* const*>(FDb.driver()->handle().constData()), ahead->Commands, error))
        ThrowPg(error, {});
    FAhead = std::move(ahead);
}

void TDbConnection::Settle()
{
    if (!FAhead)
        return;
    const std::unique_ptr<TAhead> ahead = std::move(FAhead);
    QString error;
    TPgResult last(nullptr, PQclear);
    const int failed =
        PgCommandAnswers(*static_cast<PGconn* const*>(FDb.driver()->handle().constData()), ahead->Commands, error, last, nullptr);
    if (failed == -2)
        ThrowPg(error, {});
    if (failed < 0)
        return;
    // Deallocations after the failure did not run: they go with the next round trip.
    for (int i = failed + 1; i < ahead->Commands.size(); ++i)
        if (ahead->Commands[i].startsWith(QLatin1String("DEALLOCATE ")))
            FPendingSession << ahead->Commands[i];
    RunPlain(QStringLiteral("ROLLBACK TO SAVEPOINT %1;\nRELEASE SAVEPOINT %1").arg(ahead->Savepoint));
    // Rows are gone again: every table's stamp moves on, as for a write.
    ++FTransactionWrites[QString()];
    StampsMoved();
    const auto write = std::find_if(ahead->Sent.begin(), ahead->Sent.end(), [&](const TSent& w) { return w.Index == failed; });
    const QString& sql = write != ahead->Sent.end() ? write->Sql : ahead->Commands[failed];
    try {
        ahead->OnFailure(QStringLiteral("Database %1: %2\nin: %3").arg(FDisplayUrl, error, sql.left(2000)));
    } catch (...) {
        // reported or not, the statements go on
    }
}

int TDbConnection::PgPipeline(const QStringList& commands, QString& error, TPgResult& last, const TPgRows* rows)
{
    Settle();
    PGconn* conn = *static_cast<PGconn* const*>(FDb.driver()->handle().constData());
    const auto lost = [&] {
        error = QString::fromUtf8(PQerrorMessage(conn)).trimmed();
        return -2;
    };
    if (PQenterPipelineMode(conn) != 1)
        return lost();
    for (const QString& command : commands)
        if (PQsendQueryParams(conn, command.toUtf8().constData(), 0, nullptr, nullptr, nullptr, nullptr, 0) != 1)
            return lost();
    if (PQpipelineSync(conn) != 1)
        return lost();
    int failed = -1;
    for (int i = 0; i < commands.size(); ++i) {
        const bool statement = rows && i == commands.size() - 1;
        if (statement)
            PQsetSingleRowMode(conn); // when refused, the rows come whole in the last result
        TPgResult r(PQgetResult(conn), PQclear);
        while (statement && r && PQresultStatus(r.get()) == PGRES_SINGLE_TUPLE) {
            (*rows)(r.get());
            r.reset(PQgetResult(conn));
        }
        if (!r)
            return lost();
        while (PGresult* more = PQgetResult(conn)) // each command's results end with a null
            PQclear(more);
        const ExecStatusType status = PQresultStatus(r.get());
        if (failed < 0 && status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            failed = i;
            error = QString::fromUtf8(PQresultErrorMessage(r.get())).trimmed();
        }
        if (i == commands.size() - 1)
            last = std::move(r);
    }
    const TPgResult sync(PQgetResult(conn), PQclear);
    if (!sync || PQresultStatus(sync.get()) != PGRES_PIPELINE_SYNC || PQexitPipelineMode(conn) != 1)
        return lost();
    return failed;
}

TDbConnection::TPgResult TDbConnection::RunBatch(QStringList parts, QList<TSent> sent, int statementFrom,
                                                 const QString& sql, const QString& cleanPoint, bool prepared, const TPgRows* rows)
{
    Settle();
    for (;;) {
        QString error;
        TPgResult last(nullptr, PQclear);
        const TPgRows* statementRows = statementFrom < parts.size() ? rows : nullptr;
        const int failed = !prepared && OwnCommands(parts)
                               ? PgCommands(*static_cast<PGconn* const*>(FDb.driver()->handle().constData()), parts, error, last, statementRows)
                               : PgPipeline(parts, error, last, statementRows);
        if (failed == -2)
            ThrowPg(error, sql);
        if (failed < 0)
            return last;
        const auto write = std::find_if(sent.begin(), sent.end(), [&](const TSent& w) { return w.Index == failed; });
        if (write == sent.end()) {
            // The statement (or a command of the scopes) failed: as it fails on its own.
            if (prepared)
                Forget(sql);
            if (failed >= statementFrom && !cleanPoint.isEmpty() && !PgConnectionGone())
                PgExec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + cleanPoint);
            ThrowPg(error, failed >= statementFrom ? sql : parts[failed]);
        }
        // A sent write failed: undone and reported as at once; the commands after it, which did not
        // run, go again.
        PgExec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + write->CleanPoint);
        try {
            write->OnError(QStringLiteral("Database %1: %2\nin: %3").arg(FDisplayUrl, error, write->Sql.left(2000)));
        } catch (...) {
            // reported or not, the statements go on
        }
        const int done = failed + 1;
        parts = parts.mid(done);
        statementFrom -= done;
        QList<TSent> rest;
        for (const TSent& w : sent)
            if (w.Index > failed)
                rest.append({w.Index - done, w.Sql, w.CleanPoint, w.OnError});
        sent = std::move(rest);
        if (parts.isEmpty())
            return last;
    }
}

QSqlQuery& TDbConnection::RunSQLite(const QString& sql, const QVariantList& binds, QSqlQuery& own)
{
    CheckLost();
    CheckSchemaGeneration();
    // Savepoints come and go with every nested scope, so once or twice a written row: kept prepared.
    const bool scopeCommand = sql.startsWith(QLatin1String("SAVEPOINT ")) || sql.startsWith(QLatin1String("RELEASE SAVEPOINT "));
    if (binds.isEmpty() && !scopeCommand && !IsRead(sql)) {
        own = QSqlQuery(FDb);
        own.setForwardOnly(true);
        Check(own.exec(sql), own, sql);
        return own;
    }
    TKept* kept = Kept(sql, true);
    if (!kept->Query) {
        auto q = std::make_unique<QSqlQuery>(FDb);
        q->setForwardOnly(true);
        if (!q->prepare(sql)) {
            const QString error = q->lastError().text().trimmed();
            Forget(sql);
            ThrowSQLite(error, sql);
        }
        kept->Query = std::move(q);
    }
    QSqlQuery& q = *kept->Query;
    for (int i = 0; i < binds.size(); ++i)
        q.bindValue(i, binds[i]);
    if (!q.exec()) {
        const QString error = q.lastError().text().trimmed();
        q.finish();
        ThrowSQLite(error, sql);
    }
    return q;
}

TDbResult TDbConnection::Exec(const QString& sql, const QVariantList& binds)
{
    if (!FSentInsert.isEmpty() && sql.startsWith(FSentInsert)) {
        Send(sql, binds, FSentInsertError);
        return {};
    }
    if (!IsRead(sql))
        NoteWrite(sql);
    TDbResult result;
    if (FDialect.IsPostgres()) {
        CollectPg(RunPostgres(sql, binds, true).get(), result);
        return result;
    }
    if (!binds.isEmpty() && !IsRead(sql)) {
        // A write kept from an earlier run goes to SQLite directly (the first run prepares it).
        CheckLost();
        CheckSchemaGeneration();
        TKept* kept = Kept(sql, false);
        QString error;
        if (kept && kept->Query && RunKeptSQLiteWrite(*kept->Query, FDb, binds, result, error)) {
            if (!error.isEmpty())
                ThrowSQLite(error, sql);
            AnswerRowId(*kept->Query, sql, FDb, result);
            return result;
        }
        if (!kept) {
            // An insert answering its row id is kept without its RETURNING clause.
            const QString plain = WithoutRowIdReturning(SQLiteHandle(FDb), sql);
            if (!plain.isEmpty()) {
                auto q = std::make_unique<QSqlQuery>(FDb);
                q->setForwardOnly(true);
                if (q->prepare(plain))
                    Kept(sql, true)->Query = std::move(q);
            }
        }
    }
    QSqlQuery own;
    QSqlQuery& q = RunSQLite(sql, binds, own);
    Collect(q, result);
    AnswerRowId(q, sql, FDb, result);
    return result;
}

void TDbConnection::Select(const QString& sql, const QVariantList& binds, const std::function<void(const TDbRow&)>& row)
{
    if (FDialect.IsPostgres()) {
        const TPgResult r = RunPostgres(sql, binds, false);
        for (int i = 0; i < PQntuples(r.get()); ++i)
            row(TPgRow(r.get(), i));
        return;
    }
    {
        // A read kept from an earlier run goes to SQLite directly (the first run prepares it).
        CheckLost();
        CheckSchemaGeneration();
        TKept* kept = Kept(sql, false);
        QString error;
        if (kept && kept->Query && RunKeptSQLiteRead(*kept->Query, FDb, binds, row, error)) {
            if (!error.isEmpty())
                ThrowSQLite(error, sql);
            return;
        }
    }
    QSqlQuery own;
    QSqlQuery& q = RunSQLite(sql, binds, own);
    try {
        const TQueryRow current(q);
        while (q.next())
            row(current);
    } catch (...) {
        q.finish();
        throw;
    }
    q.finish();
}

bool TDbConnection::SelectKept(const QString& sql, const QVariantList& binds, int blockRows,
                               const std::function<void(std::shared_ptr<const TDbKeptRows>)>& block)
{
    if (!FDialect.IsPostgres())
        return false;
    EnsurePg();
    // Timestamps are read as the server writes them, which takes the ISO date style (QtSql's driver sets it
    // when it connects).
    PGconn* conn = *static_cast<PGconn* const*>(FDb.driver()->handle().constData());
    const char* dateStyle = PQparameterStatus(conn, "DateStyle");
    if (!dateStyle || std::strncmp(dateStyle, "ISO", 3) != 0)
        FPendingSession << QStringLiteral("SET DateStyle TO ISO");
    // The rows arrive one by one and are copied into blocks: a block handed over is converted before the
    // next, so the converted rows never meet the whole of libpq's result. A block function that fails
    // sees no more rows; it raises once libpq has read the statement to its end.
    std::shared_ptr<const QList<Oid>> types;
    std::shared_ptr<TPgBlockRows> current;
    std::exception_ptr failure;
    const auto hand = [&] {
        current->Seal();
        try {
            block(std::move(current));
        } catch (...) {
            failure = std::current_exception();
        }
        current.reset();
    };
    const TPgRows rows = [&](const PGresult* r) {
        if (failure)
            return;
        if (!types) {
            QList<Oid> t;
            for (int i = 0; i < PQnfields(r); ++i)
                t << PQftype(r, i);
            types = std::make_shared<const QList<Oid>>(std::move(t));
        }
        for (int row = 0; row < PQntuples(r) && !failure; ++row) {
            if (!current)
                current = std::make_shared<TPgBlockRows>(types);
            current->Add(r, row);
            if (current->Count() >= blockRows)
                hand();
        }
    };
    const TPgResult last = RunPostgres(sql, binds, false, &rows);
    if (last)
        rows(last.get());
    if (current && !failure)
        hand();
    if (failure)
        std::rethrow_exception(failure);
    return true;
}

QSqlQuery TDbConnection::Query(const QString& sql, const QVariantList& binds)
{
    QString cleanPoint;
    if (FDialect.IsPostgres()) {
        EnsurePg();
        Settle();
        // What is pending and the savepoint go first, in a round trip of their own.
        QList<TSent> sent = TakeSent(FPendingSession.size());
        QStringList parts = FPendingSession + FPendingSavepoints;
        FPendingSession.clear();
        FPendingSavepoints.clear();
        cleanPoint = EnsureCleanPoint(parts);
        if (!sent.isEmpty()) {
            const int count = int(parts.size());
            RunBatch(std::move(parts), std::move(sent), count, {}, {}, false);
        } else if (!parts.isEmpty()) {
            RunPlain(parts.join(QStringLiteral(";\n")));
        }
    }
    CheckLost();
    QSqlQuery q(FDb);
    // Forward-only PostgreSQL results arrive row by row and are lost when the next statement runs.
    q.setForwardOnly(!FDialect.IsPostgres());
    const bool ok = binds.isEmpty() ? q.exec(sql) : q.prepare(sql) && [&] {
        for (int i = 0; i < binds.size(); ++i)
            q.bindValue(i, binds[i]);
        return q.exec();
    }();
    if (!ok && !cleanPoint.isEmpty())
        PgExec(QStringLiteral("ROLLBACK TO SAVEPOINT ") + cleanPoint);
    Check(ok, q, sql);
    return q;
}

void TDbConnection::BeginScope()
{
    if (!FDialect.IsPostgres()) {
        RunPlain(FDepth == 0 ? FDialect.BeginTransaction() : Savepoint(false, FDepth).Set);
    } else if (FDepth == 0) {
        // Change stamps of this transaction's writes are set when it commits (see the stamp trigger), so
        // they lock no stamp row while it is open.
        QStringList parts = FPendingSession;
        FPendingSession.clear();
        const QStringList begin{QStringLiteral("BEGIN"), QStringLiteral("SET LOCAL nwm.defer_stamps = 'on'")};
        try {
            RunPlain((parts + begin).join(QStringLiteral(";\n")));
        } catch (const EDatabaseConnectionLost&) {
            // The server dropped the connection since its last statement (a restart): nothing had begun,
            // so the transaction begins on a new one.
            RunPlain(begin.join(QStringLiteral(";\n")));
        }
        FLevels = {TLevel{}};
    } else {
        // Set with the next statement; until then it is the place a failing statement returns to.
        const TSavepoint sp = Savepoint(false, FDepth);
        FPendingSavepoints << sp.Set;
        FLevels << TLevel{false, sp.Name, false};
    }
    FEndCalls.append(QList<std::function<void(bool)>>{});
    if (FDepth == 0) {
        FTransactionId = ++TransactionIds;
        FStampsRead = false;
        FTransactionWrites.clear();
        StampsMoved();
        FWritesInTransaction = 0;
    }
    ++FDepth;
}

void TDbConnection::EndTransaction()
{
    FLevels.clear();
    ++FGatherRound;
    FGatherWaits = false;
    for (const QString& command : FPendingSavepoints)
        if (command.startsWith(QStringLiteral("DEALLOCATE ")))
            FPendingSession << command;
    FPendingSavepoints.clear();
    FSent.clear();
    FStampsRead = false;
    FTransactionWrites.clear();
    StampsMoved();
    FWritesInTransaction = 0;
}

void TDbConnection::CommitScopeStatements()
{
    --FDepth;
    if (!FDialect.IsPostgres()) {
        if (FLost) {
            // The transaction is gone: the scope ends, and what it wrote is not stored.
            const EDatabaseTransactionLost error = LostError();
            if (FDepth == 0) {
                EndTransaction();
                FLost = false;
            }
            throw error;
        }
        if (FDepth == 0)
            EndTransaction();
        try {
            RunPlain(FDepth == 0 ? QStringLiteral("COMMIT") : Savepoint(false, FDepth).Release);
        } catch (...) {
            if (FDepth == 0)
                QSqlQuery(FDb).exec(QStringLiteral("ROLLBACK"));
            throw;
        }
        return;
    }
    if (FDepth == 0)
        Settle();
    const TLevel level = FLevels.takeLast();
    if (FDepth > 0) {
        const TSavepoint sp = Savepoint(false, FDepth);
        if (!FPendingSavepoints.isEmpty() && FPendingSavepoints.last() == sp.Set)
            FPendingSavepoints.removeLast(); // never set: nothing ran inside
        else
            FPendingSavepoints << sp.Release;
        if (level.Wrote) {
            FLevels.last().Wrote = true;
            FLevels.last().CleanPoint.clear();
        }
        return;
    }
    QList<TSent> sent = TakeSent(FPendingSession.size());
    QStringList parts = FPendingSession;
    FPendingSession.clear();
    if (!sent.isEmpty()) {
        parts += FPendingSavepoints; // the sent writes and the savepoint commands between them
        FPendingSavepoints.clear();
    }
    const int statementFrom = int(parts.size());
    if (level.Wrote)
        parts << FlushStamps;
    parts << QStringLiteral("COMMIT");
    // A transaction that wrote is known by its id: should the commit's answer be lost, the server is
    // asked whether it committed.
    PGconn* conn = *static_cast<PGconn* const*>(FDb.driver()->handle().constData());
    const bool wrote = level.Wrote || !sent.isEmpty() || FWritesInTransaction > 0;
    const QStringList written = wrote ? FTransactionWrites.keys() : QStringList{};
    const qint64 txid = wrote ? PgTransactionId(conn) : 0;
    EndTransaction();
    try {
        struct TCommitting {
            ~TCommitting() { Committing = nullptr; }
        } committing;
        Committing = this;
        DropForTest(conn, written, true);
        if (sent.isEmpty())
            RunPlain(parts.join(QStringLiteral(";\n")));
        else
            RunBatch(std::move(parts), std::move(sent), statementFrom, QStringLiteral("COMMIT"), {}, false);
        if (DropForTest(conn, written, false))
            throw ConnectionLost(QStringLiteral("server closed the connection unexpectedly"));
    } catch (const EDatabaseConnectionLost& lost) {
        if (txid <= 0) {
            PgExec(QStringLiteral("ROLLBACK"));
            throw;
        }
        // The server keeps each transaction's outcome: asked on a new connection, it says whether the
        // transaction committed, was rolled back, or still runs (its session has not yet noticed the
        // loss): then it is asked again for a while.
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            QString status;
            try {
                const TPgResult r = PgExec(QStringLiteral("SELECT txid_status(%1)").arg(txid));
                if (r && PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1 && !PQgetisnull(r.get(), 0, 0))
                    status = QString::fromUtf8(PQgetvalue(r.get(), 0, 0));
            } catch (const Exception&) {
                // the server cannot be reached (yet)
            }
            if (status == u"committed")
                return; // stored, as the lost answer would have said
            if (status == u"aborted")
                throw; // nothing written, as the loss says
            if (waited.elapsed() > 10000 || !(status.isEmpty() || status == u"in progress"))
                break;
            QThread::msleep(100);
        }
        const QString reason = LossReason(lost.Message());
        throw EDatabaseCommitUnknown(QStringLiteral("Database %1: the connection to the database server was lost while the open "
                                                    "transaction was being committed%2; whether it is written is not known: look "
                                                    "whether it is stored before entering it again")
                                         .arg(FDisplayUrl, reason.isEmpty() ? QString() : QStringLiteral(" ") + reason));
    } catch (...) {
        PgExec(QStringLiteral("ROLLBACK"));
        throw;
    }
}



void TDbConnection::RollbackScopeStatements()
{
    --FDepth;
    // Rows the nested scope wrote are gone again: every table's stamp moves on, as for a write.
    if (FDepth > 0) {
        ++FTransactionWrites[QString()];
        StampsMoved();
    }
    if (!FDialect.IsPostgres()) {
        if (FLost) {
            // Rolled back already, savepoints and all.
            if (FDepth == 0) {
                EndTransaction();
                FLost = false;
            }
            return;
        }
        if (FDepth == 0) {
            EndTransaction();
            RunPlain(QStringLiteral("ROLLBACK"));
            return;
        }
        const TSavepoint sp = Savepoint(false, FDepth);
        RunPlain(QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp.Name);
        RunPlain(sp.Release);
        return;
    }
    if (PgConnectionGone()) {
        // The server dropped the connection and the transaction with it: nothing to undo there.
        FAhead.reset();
        FLevels.takeLast();
        FPendingSavepoints.clear();
        FSent.clear();
        if (FDepth == 0)
            EndTransaction();
        return;
    }
    if (FDepth == 0)
        Settle();
    FLevels.takeLast();
    if (FGatherError && FDepth >= FGatherDepth && FGatherWaits) {
        // Its rows may have joined inserts begun before it, which its savepoint cannot undo.
        try {
            FGatherError(QStringLiteral("Database %1: a scope rolled back among gathered inserts").arg(FDisplayUrl));
        } catch (...) {
            // reported or not, the rollback goes on
        }
    }
    const QString sp = QStringLiteral("nwm_scope%1").arg(FDepth);
    if (FDepth > 0) {
        if (!FPendingSavepoints.isEmpty() && FPendingSavepoints.last() == Savepoint(false, FDepth).Set) {
            FPendingSavepoints.removeLast();
            return;
        }
        // At once: the rows it undoes must be gone for the next read.
        QList<TSent> sent = TakeSent(FPendingSession.size());
        QStringList parts = FPendingSession + FPendingSavepoints;
        FPendingSession.clear();
        FPendingSavepoints.clear();
        const int statementFrom = int(parts.size());
        parts << QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp << QStringLiteral("RELEASE SAVEPOINT ") + sp;
        const QString rollback = QStringLiteral("ROLLBACK TO SAVEPOINT ") + sp;
        if (sent.isEmpty())
            RunPlain(parts.join(QStringLiteral(";\n")));
        else
            RunBatch(std::move(parts), std::move(sent), statementFrom, rollback, {}, false);
        return;
    }
    EndTransaction();
    QStringList parts{QStringLiteral("ROLLBACK")};
    parts += FPendingSession; // deallocations run after the transaction has ended
    FPendingSession.clear();
    RunPlain(parts.join(QStringLiteral(";\n")));
}

QHash<QString, qint64> TDbConnection::ChangeStamps(const QStringList& tables)
{
    QHash<QString, qint64> r;
    if (tables.isEmpty())
        return r;
    const auto read = [this](const TDbRow& q) { FStamps.insert(q.value(0).toString(), q.value(1).toLongLong()); };
    if (FDepth == 0) {
        // Outside a transaction the tables asked for, afresh.
        FStamps.clear();
        Select(QStringLiteral("SELECT tablename, stamp FROM nwm_changestamps WHERE ") +
                   FDialect.InList(QStringLiteral("tablename"), TDbType::Text, false),
               {QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(tables)).toJson(QJsonDocument::Compact))}, read);
    } else if (!FStampsRead) {
        // Inside one every table, once.
        FStamps.clear();
        Select(QStringLiteral("SELECT tablename, stamp FROM nwm_changestamps"), {}, read);
        FStampsRead = true;
        StampsMoved();
    }
    const int all = FTransactionWrites.value(QString());
    r.reserve(tables.size());
    for (const QString& t : tables)
        r.insert(t, StampInTransaction(t, all));
    return r;
}

qint64 TDbConnection::StampInTransaction(const QString& table, int allWrites) const
{
    // Table names are mostly lower case already: lowered only where they are not.
    const bool lower = std::none_of(table.cbegin(), table.cend(), [](QChar c) {
        return c.unicode() < 0x80 ? (c >= u'A' && c <= u'Z') : c.isSurrogate() || c.toLower() != c;
    });
    const int writes = allWrites + FTransactionWrites.value(lower ? table : table.toLower());
    // Negative: never equal to a stamp, and unique to this transaction and its number of writes.
    return writes > 0 ? -((FTransactionId << 31) | writes) : FStamps.value(table);
}

qint64 TDbConnection::ChangeStamp(const QString& table)
{
    if (FDepth == 0 || !FStampsRead)
        return ChangeStamps({table}).value(table);
    return StampInTransaction(table, FTransactionWrites.value(QString()));
}

void TDbConnection::StampsMoved() { FStampsVersion = ++StampVersions; }

quint64 TDbConnection::StampsVersion() const { return FDepth > 0 && FStampsRead ? FStampsVersion : 0; }

bool TDbConnection::StampsDiffer(const QStringList& tables, const QHash<QString, qint64>& stamps)
{
    if (FDepth == 0 || !FStampsRead || tables.isEmpty() || stamps.size() != tables.size())
        return ChangeStamps(tables) != stamps;
    const int all = FTransactionWrites.value(QString());
    for (const QString& t : tables) {
        const auto it = stamps.constFind(t);
        if (it == stamps.cend() || *it != StampInTransaction(t, all))
            return true;
    }
    return false;
}

void TDbConnection::RunEndCalls(QList<std::function<void(bool)>>& calls, bool committed)
{
    for (auto& call : calls) {
        try {
            call(committed);
        } catch (const Exception& e) {
            qWarning().noquote() << "A call at the end of a transaction failed:" << e.Message();
        } catch (const std::exception& e) {
            qWarning().noquote() << "A call at the end of a transaction failed:" << e.what();
        }
    }
    calls.clear();
}

void TDbConnection::OnTransactionEnd(std::function<void(bool ACommitted)> AEnd)
{
    if (FDepth == 0 || FEndCalls.isEmpty()) {
        QList<std::function<void(bool)>> now{std::move(AEnd)};
        RunEndCalls(now, true);
        return;
    }
    FEndCalls.last().append(std::move(AEnd));
}

void TDbConnection::CommitScope()
{
    QList<std::function<void(bool)>> calls = FEndCalls.isEmpty() ? QList<std::function<void(bool)>>{} : FEndCalls.takeLast();
    try {
        CommitScopeStatements();
    } catch (...) {
        if (FDepth == 0)
            RunEndCalls(calls, false);
        else if (!FEndCalls.isEmpty())
            FEndCalls.last() += calls;
        throw;
    }
    if (FDepth > 0 && !FEndCalls.isEmpty())
        FEndCalls.last() += calls;
    else
        RunEndCalls(calls, true);
}

void TDbConnection::RollbackScope()
{
    QList<std::function<void(bool)>> calls = FEndCalls.isEmpty() ? QList<std::function<void(bool)>>{} : FEndCalls.takeLast();
    RunEndCalls(calls, false);
    RollbackScopeStatements();
}
