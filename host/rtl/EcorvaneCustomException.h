#pragma once

#include "host/rtl/Exceptions.h"
#include "host/rtl/RtlExport.h"

// The maker's own error: a message and whether it is meant for the user as it stands.
class NWM_RTL_EXPORT EcorvaneCustomException : public Exception
{
public:
    explicit EcorvaneCustomException(const QString& message, bool isUserMessage = false);
    QString ClassName() const override;
    bool IsUserMessage() const { return FIsUserMessage; }
    void SetIsUserMessage(bool value) { FIsUserMessage = value; }

private:
    bool FIsUserMessage;
};
