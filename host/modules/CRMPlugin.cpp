#include "host/modules/CRMPlugin.h"

#include "host/rtl/Exceptions.h"

#include <QDebug>

namespace {
const char* NotAvailable = "The CRM module is not available";
}

bool TCRMPlugin::IsAvailable(bool AShowMessage) const {
  if (AShowMessage) qWarning().noquote() << NotAvailable;
  return false;
}

void TCRMPlugin::FillDeliveryTypesValueList(const QString& ASchema, const QString& AField, bool) const {
  throw Exception(QStringLiteral("%1: no delivery types for %2.%3").arg(QLatin1String(NotAvailable), ASchema, AField));
}
