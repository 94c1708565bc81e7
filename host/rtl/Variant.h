#pragma once

#include "host/rtl/DateTime.h"
#include "host/rtl/RtlExport.h"

#include <QString>
#include <QVariant>

// Null (a database NULL: a valid variant holding nothing, e.g. std::nullptr_t or a typed SQL NULL) and
// Unassigned (an invalid QVariant) are kept apart.
NWM_RTL_EXPORT QVariant Null();
NWM_RTL_EXPORT QVariant Unassigned();
NWM_RTL_EXPORT bool VarIsNull(const QVariant& v);
NWM_RTL_EXPORT bool VarIsEmpty(const QVariant& v);
NWM_RTL_EXPORT bool VarIsNullOrEmpty(const QVariant& v);

// Null and Unassigned give ""; numbers use the invariant "." form; booleans "True"/"False";
// dates the SQL text form.
NWM_RTL_EXPORT QString VarToStr(const QVariant& v);
// The Def forms answer def for Null, Unassigned and values that do not convert.
NWM_RTL_EXPORT qint64 VarToInt64Def(const QVariant& v, qint64 def = 0);
NWM_RTL_EXPORT double VarToFloatDef(const QVariant& v, double def = 0);
NWM_RTL_EXPORT bool VarToBoolDef(const QVariant& v, bool def = false);
NWM_RTL_EXPORT TDateTime VarToDateTimeDef(const QVariant& v, TDateTime def = MinDateTime);
