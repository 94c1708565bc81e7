#pragma once
// Texts the host keeps for every module (amount numbers, amount kinds), and field lists of a schema
// for the value lists of fields that name another field.
#include "host/framework/FrameworkExport.h"
#include "host/data/DbType.h"

#include <QList>
#include <QString>
#include <QStringList>

// The host's text of AKey in the active language; the key itself when the host has no such text.
NWM_FRAMEWORK_EXPORT QString GetGlobalText(const QString& AKey);
// The same in ALanguage (the active language when empty).
NWM_FRAMEWORK_EXPORT QString GetGlobalText(const QString& AKey, const QString& ALanguage);

// Appends one line "name=caption" (the name when the field has no caption) for each field of ASchema
// that a user sees (every field but the key and the row version) whose type is one of ATypes (all
// types when empty), in the catalogue's order. ADest is not cleared; an unknown schema raises
// Exception.
NWM_FRAMEWORK_EXPORT void FillVisibleSchemaFields(const QString& ASchema, QStringList& ADest, const QList<TDbType>& ATypes = {});
