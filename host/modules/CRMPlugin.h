#pragma once
// Accessor of the CRM module (journal, deliveries). The CRM module is not part of this host yet: the
// accessor answers that it is not available, and its operations raise saying so.
#include "host/modules/ModulesExport.h"

#include <QString>

class NWM_MODULES_EXPORT TCRMPlugin {
public:
  // Whether the CRM module is loaded; with AShowMessage a user is told when it is not.
  bool IsAvailable(bool AShowMessage = false) const;
  // Sets the CRM module's delivery types as the value list of ASchema.AField (AWithCodes: "code=text"
  // lines). Raises Exception when the CRM module is not available.
  void FillDeliveryTypesValueList(const QString& ASchema, const QString& AField, bool AWithCodes) const;
};
