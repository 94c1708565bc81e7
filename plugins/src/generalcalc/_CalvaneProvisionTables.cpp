#include "plugins/src/generalcalc/_CalvaneProvisionTables.h"

// The commission-table module is not part of this build yet: no table exists, so plan levels keep
// their own percentages.
QString CommissionTableKeyKind(qint64) { return {}; }

QVariant CommissionTableValue(const TCommissionTableCell&) { return {}; }
