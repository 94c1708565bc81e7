#pragma once

#include "host/rtl/RtlExport.h"

#include <QByteArray>
#include <QString>

#include <exception>

// The base of every error the host and the modules raise on purpose.
class NWM_RTL_EXPORT Exception : public std::exception
{
public:
    explicit Exception(const QString& message);
    ~Exception() override;

    const QString& Message() const { return FMessage; }
    void SetMessage(const QString& message);
    const char* what() const noexcept override;
    virtual QString ClassName() const;

private:
    QString FMessage;
    QByteArray FUtf8;
};

// A refusal or cancellation already reported: callers stop silently.
class NWM_RTL_EXPORT EAbort : public Exception
{
public:
    explicit EAbort(const QString& message = QStringLiteral("Operation aborted"));
    QString ClassName() const override;
};

class NWM_RTL_EXPORT EConvertError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override;
};

// A list index out of range.
class NWM_RTL_EXPORT EListError : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override;
};

// A refusal meant to be shown to the user as it stands.
class NWM_RTL_EXPORT EQVUserMessageException : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override;
};

// Aborts a calculation at a known record: the jump type says what kind of record, the id which one.
class NWM_RTL_EXPORT ENWMCalculationAbortError : public Exception
{
public:
    ENWMCalculationAbortError(const QString& message, int jumpType, qint64 jumpId);
    QString ClassName() const override;
    int JumpType() const { return FJumpType; }
    qint64 JumpID() const { return FJumpID; }

private:
    int FJumpType;
    qint64 FJumpID;
};

class NWM_RTL_EXPORT EAssertionFailed : public Exception
{
public:
    using Exception::Exception;
    QString ClassName() const override;
};

// Raises the silent EAbort.
[[noreturn]] NWM_RTL_EXPORT void Abort();

// Always on, also in release builds: raises EAssertionFailed when cond is false.
NWM_RTL_EXPORT void Assert(bool cond, const QString& msg = {});
