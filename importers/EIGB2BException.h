#pragma once
// A format error of an IGB2B file. Always meant for the user: the host shows its text unchanged.
#include "host/rtl/EcorvaneCustomException.h"

class EIGB2BException : public EcorvaneCustomException {
public:
  explicit EIGB2BException(const QString& AMessage) : EcorvaneCustomException(AMessage, true) {}
  QString ClassName() const override { return QStringLiteral("EIGB2BException"); }
};
