/*
 * Implements the exception hierarchy: every class passes its message to the base, which keeps a
 * UTF-8 copy for what(), and each class overrides ClassName with its own name. Abort and Assert
 * are the throwing helpers.
 */
#include "host/rtl/Exceptions.h"

Exception::Exception(const QString& message) { SetMessage(message); }

Exception::~Exception() = default;

void Exception::SetMessage(const QString& message)
{
    FMessage = message;
    // what() returns a pointer into this copy, valid until the message is set again or the
    // exception is destroyed.
    FUtf8 = message.toUtf8();
}

const char* Exception::what() const noexcept { return FUtf8.constData(); }

QString Exception::ClassName() const { return QStringLiteral("Exception"); }

EAbort::EAbort(const QString& message) : Exception(message) {}

QString EAbort::ClassName() const { return QStringLiteral("EAbort"); }

QString EConvertError::ClassName() const { return QStringLiteral("EConvertError"); }

QString EListError::ClassName() const { return QStringLiteral("EListError"); }

QString EQVUserMessageException::ClassName() const { return QStringLiteral("EQVUserMessageException"); }

ENWMCalculationAbortError::ENWMCalculationAbortError(const QString& message, int jumpType, qint64 jumpId)
    : Exception(message),
      FJumpType(jumpType),
      FJumpID(jumpId)
{
}

QString ENWMCalculationAbortError::ClassName() const { return QStringLiteral("ENWMCalculationAbortError"); }

QString EAssertionFailed::ClassName() const { return QStringLiteral("EAssertionFailed"); }

void Abort() { throw EAbort(); }

void Assert(bool cond, const QString& msg)
{
    // An empty message is replaced by a generic one.
    if (!cond) throw EAssertionFailed(msg.isEmpty() ? QStringLiteral("Assertion failed") : msg);
}
