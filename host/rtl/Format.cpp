#include "host/rtl/Format.h"

#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

// Format: %[index:][-][width][.precision]type.

namespace {
struct FormatItem
{
    int index = -1; // explicit argument index, or -1 for the next one
    bool leftAlign = false;
    int width = -1;
    int precision = -1;
    QChar type;
    QString text; // the specifier as written, for messages
};

bool isIntegerType(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Char: return true;
    default: return false;
    }
}

bool isFloatType(const QVariant& v)
{
    return v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float || isIntegerType(v);
}

bool is32Bit(const QVariant& v) { return v.typeId() != QMetaType::LongLong && v.typeId() != QMetaType::ULongLong; }

class Formatter
{
public:
    Formatter(const QString& fmt, const QVariantList& args, const TFormatSettings& settings)
        : Fmt(fmt),
          Args(args),
          FS(settings)
    {
    }

    QString run()
    {
        QString out;
        for (Pos = 0; Pos < Fmt.size(); ++Pos) {
            if (Fmt[Pos] != u'%') {
                out += Fmt[Pos];
            } else if (Pos + 1 < Fmt.size() && Fmt[Pos + 1] == u'%') {
                out += u'%';
                ++Pos;
            } else {
                readSpec();
                out += pad(convert());
            }
        }
        return out;
    }

private:
    void readSpec()
    {
        const qsizetype start = Pos++;
        CurrentItem = FormatItem();
        int number = readNumber();
        if (Pos < Fmt.size() && Fmt[Pos] == u':') {
            CurrentItem.index = number;
            ++Pos;
            number = -1;
        }
        if (number < 0 && Pos < Fmt.size() && Fmt[Pos] == u'-') {
            CurrentItem.leftAlign = true;
            ++Pos;
        }
        CurrentItem.width = number >= 0 ? number : readNumber();
        if (Pos < Fmt.size() && Fmt[Pos] == u'.') {
            ++Pos;
            CurrentItem.precision = readNumber();
        }
        CurrentItem.text = Fmt.mid(start, Pos - start + 1);
        checkSize(CurrentItem.width, "width");
        checkSize(CurrentItem.precision, "precision");
        if (Pos >= Fmt.size())
            fail(QStringLiteral("the specifier \"%1\" at position %2 has no type")
                     .arg(CurrentItem.text, QString::number(start + 1)));
        CurrentItem.type = Fmt[Pos].toLower();
        if (CurrentItem.index >= 0) Next = CurrentItem.index;
    }

    // Digits, or * taking the value from the next argument; -1 when neither is there.
    int readNumber()
    {
        if (Pos < Fmt.size() && Fmt[Pos] == u'*') {
            ++Pos;
            const QVariant& arg = nextArg();
            if (!isIntegerType(arg)) mistyped(arg, QStringLiteral("an integer for *"));
            return std::max(0, arg.toInt());
        }
        const qsizetype start = Pos;
        while (Pos < Fmt.size() && Fmt[Pos].isDigit() && Pos - start < 9) ++Pos;
        return Pos > start ? Fmt.mid(start, Pos - start).toInt() : -1;
    }

    void checkSize(int size, const char* what) const
    {
        if (size > MaxFormatWidth)
            fail(QStringLiteral("the %1 %2 in \"%3\" exceeds %4")
                     .arg(QLatin1String(what), QString::number(size), CurrentItem.text, QString::number(MaxFormatWidth)));
    }

    const QVariant& nextArg()
    {
        if (Next >= Args.size())
            fail(QStringLiteral("no argument %1 for \"%2\" (%3 given)")
                     .arg(QString::number(Next), CurrentItem.text, QString::number(Args.size())));
        return Args[Next++];
    }

    QString convert()
    {
        const FormatItem& item = CurrentItem;
        const QVariant& arg = nextArg();
        const char type = char(item.type.unicode());
        switch (type) {
        case 'd': return integerText(arg, item, false);
        case 'u': return integerText(arg, item, true);
        case 'x': return hexText(arg, item);
        case 's': return stringText(arg, item);
        case 'e': return FloatToStrF(floatArg(arg), ffExponent, item.precision < 0 ? 15 : item.precision, 3, FS);
        case 'f': return FloatToStrF(floatArg(arg), ffFixed, 17, item.precision < 0 ? 2 : item.precision, FS);
        case 'g': return FloatToStrF(floatArg(arg), ffGeneral, item.precision < 0 ? 15 : item.precision, 0, FS);
        case 'n': return FloatToStrF(floatArg(arg), ffNumber, 17, item.precision < 0 ? 2 : item.precision, FS);
        case 'm':
            return FloatToStrF(floatArg(arg), ffCurrency, 17, item.precision < 0 ? FS.CurrencyDecimals : item.precision,
                               FS);
        default: fail(QStringLiteral("unknown type in \"%1\"").arg(item.text));
        }
    }

    QString integerText(const QVariant& arg, const FormatItem& item, bool asUnsigned)
    {
        if (!isIntegerType(arg)) mistyped(arg, QStringLiteral("an integer"));
        const bool negative = !asUnsigned && arg.typeId() != QMetaType::ULongLong && arg.toLongLong() < 0;
        const quint64 value =
            asUnsigned || arg.typeId() == QMetaType::ULongLong ? unsignedValue(arg) : quint64(arg.toLongLong());
        const quint64 magnitude = negative ? 0 - value : value;
        const QString digits = QString::number(magnitude).rightJustified(item.precision, u'0');
        return negative ? u'-' + digits : digits;
    }

    QString hexText(const QVariant& arg, const FormatItem& item)
    {
        if (!isIntegerType(arg)) mistyped(arg, QStringLiteral("an integer"));
        return QString::number(unsignedValue(arg), 16).toUpper().rightJustified(item.precision, u'0');
    }

    // Negative values as their two's complement in the argument's width.
    static quint64 unsignedValue(const QVariant& arg)
    {
        if (arg.typeId() == QMetaType::ULongLong) return arg.toULongLong();
        const qint64 value = arg.toLongLong();
        return is32Bit(arg) ? quint64(quint32(value)) : quint64(value);
    }

    QString stringText(const QVariant& arg, const FormatItem& item)
    {
        if (arg.isValid() && !arg.isNull() && !arg.canConvert<QString>()) mistyped(arg, QStringLiteral("a string"));
        const QString text = arg.typeId() == QMetaType::Double ? FloatToStr(arg.toDouble(), FS) : VarToStr(arg);
        return item.precision >= 0 ? text.left(item.precision) : text;
    }

    double floatArg(const QVariant& arg)
    {
        if (!isFloatType(arg)) mistyped(arg, QStringLiteral("a number"));
        return arg.toDouble();
    }

    QString pad(const QString& text) const
    {
        if (CurrentItem.width <= text.size()) return text;
        return CurrentItem.leftAlign ? text.leftJustified(CurrentItem.width) : text.rightJustified(CurrentItem.width);
    }

    [[noreturn]] void mistyped(const QVariant& arg, const QString& expected) const
    {
        const QString type = arg.isValid() ? QString::fromLatin1(arg.typeName()) : QStringLiteral("Unassigned");
        fail(QStringLiteral("argument %1 for \"%2\" is %3 \"%4\", not %5")
                 .arg(QString::number(Next - 1), CurrentItem.text, type, VarToStr(arg), expected));
    }

    [[noreturn]] void fail(const QString& what) const
    {
        throw EConvertError(QStringLiteral("Format \"%1\": %2").arg(Fmt, what));
    }

    const QString& Fmt;
    const QVariantList& Args;
    const TFormatSettings& FS;
    qsizetype Pos = 0;
    int Next = 0;
    FormatItem CurrentItem;
};
} // namespace

QString Format(const QString& fmt, const QVariantList& args, const TFormatSettings& settings)
{
    return Formatter(fmt, args, settings).run();
}
