/*
 * Forwards reads and writes to a source record set's current row, and keeps the mirror on that
 * source's FMirrors list while bound so the source can reach it. Bind does all the unlinking and
 * linking, and the constructor and destructor both go through it, so a destroyed mirror is never
 * left on a source's list.
 */
#include "host/data/QVMirrorRecordSet.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"

TQVMirrorRecordSet::TQVMirrorRecordSet(TQVCustomRecordSet* source) { Bind(source); }

TQVMirrorRecordSet::~TQVMirrorRecordSet() { Bind(nullptr); }

void TQVMirrorRecordSet::Bind(TQVCustomRecordSet* source)
{
    // Rebinding to the same source returns early, so the mirror is never appended twice to one
    // list.
    if (source == FSource)
        return;
    if (FSource)
        FSource->FMirrors.removeAll(this);
    FSource = source;
    if (FSource)
        FSource->FMirrors.append(this);
}

TQVCustomRecordSet& TQVMirrorRecordSet::CheckedSource() const
{
    if (!FSource)
        throw Exception(QStringLiteral("The mirror record set is bound to no record set"));
    return *FSource;
}

int TQVMirrorRecordSet::RecNo() const { return FSource ? FSource->ActiveRecNo() : -1; }

QVariant TQVMirrorRecordSet::Value(const QString& field) const
{
    TQVCustomRecordSet& source = CheckedSource();
    // An active row number below zero means there is no current row, and the read raises instead
    // of asking the source.
    if (source.ActiveRecNo() < 0)
        throw Exception(QStringLiteral("Record set \"%1\": no current row to read \"%2\" from").arg(source.SchemaName(), field));
    return source.Value(field);
}

qint64 TQVMirrorRecordSet::AsInteger(const QString& field) const { return VarToInt64Def(Value(field), 0); }

qint64 TQVMirrorRecordSet::ActiveRowID() const
{
    // A row being inserted has no stored key yet, so it answers -1 rather than whatever its key
    // field holds.
    if (!FSource || FSource->ActiveRecNo() < 0 || FSource->State() == rsInsert)
        return -1;
    const TCatalogueSchema* schema = FSource->Database().Catalogue().FindSchema(FSource->SchemaName());
    if (!schema || !schema->HasKey() || FSource->IndexOfField(schema->KeyField) < 0)
        return -1;
    const qint64 id = VarToInt64Def(FSource->Value(schema->KeyField), -1);
    // Key values of zero or below are answered as -1 too, the same as no id.
    return id > 0 ? id : -1;
}

void TQVMirrorRecordSet::SetValue(const QString& field, const QVariant& value)
{
    TQVCustomRecordSet& source = CheckedSource();
    // Only browse state is moved into edit; in insert or edit state the write goes straight to the
    // pending row.
    if (source.State() == rsBrowse)
        source.Edit();
    source.SetValue(field, value);
}

void TQVMirrorRecordSet::Post()
{
    TQVCustomRecordSet& source = CheckedSource();
    if (source.State() == rsEdit || source.State() == rsInsert)
        source.Post();
}
