#pragma once
// Placeholders in texts (mail subjects and bodies of notifications, ...) filled from one record:
// "[GROUP.FIELD]" takes the field's display text of the record, "[GROUP.MACRO]" a declared macro
// (THostRegistries::Macros) called with the record's id. Group and names ignore case; a placeholder of
// another group, or naming nothing known, stays as it is.
#include "host/framework/FrameworkExport.h"

#include <QString>

class NWM_FRAMEWORK_EXPORT TQVMacros {
public:
  // ASchema's row ARecordID fills the placeholders of AGroup in ASubject and ABody (either may be nullptr).
  static void ReplaceRecordSetMacros(const QString& AGroup, const QString& ASchema, qint64 ARecordID, QString* ASubject, QString* ABody);
};
