/*
 * Stores the message in the base and the flag saying whether the user may see it unchanged.
 */
#include "host/rtl/EcorvaneCustomException.h"

EcorvaneCustomException::EcorvaneCustomException(const QString& message, bool isUserMessage)
    : Exception(message), FIsUserMessage(isUserMessage)
{
}

QString EcorvaneCustomException::ClassName() const
{
    return QStringLiteral("EcorvaneCustomException");
}
