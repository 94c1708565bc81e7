/*
 * Builds the flat filter list of TDBSchemaFilters. Conditions and parenthesis markers are appended
 * in order, each with its link, so a parenthesis is stored as an open entry, its conditions and a
 * close entry. A sub-select entry owns its nested list through SubFilters, and the copy assignment
 * duplicates that list.
 */
#include "host/data/SchemaFilters.h"

// Delegates to the assignment so the deep copy of SubFilters is written only once.
TDBSchemaFilter::TDBSchemaFilter(const TDBSchemaFilter& other) { *this = other; }

TDBSchemaFilter& TDBSchemaFilter::operator=(const TDBSchemaFilter& other)
{
    if (this == &other)
        return *this;
    FieldName = other.FieldName;
    FilterType = other.FilterType;
    Value = other.Value;
    Link = other.Link;
    Active = other.Active;
    Group = other.Group;
    LikeFields = other.LikeFields;
    SubTable = other.SubTable;
    SubField = other.SubField;
    // A unique_ptr cannot be copied, so a sub-select's nested list is rebuilt as a copy; an entry
    // without a sub-select gets nullptr.
    SubFilters = other.SubFilters ? std::make_unique<TDBSchemaFilters>(*other.SubFilters) : nullptr;
    return *this;
}

TDBSchemaFilter::~TDBSchemaFilter() = default;

TDBSchemaFilter& TDBSchemaFilters::AddFilter(const QString& field, const QVariant& value, TQVFilterType type,
                                             TQVFilterLink link)
{
    TDBSchemaFilter f;
    f.FieldName = field;
    f.Value = value;
    f.FilterType = type;
    f.Link = link;
    // The reference answered is the stored element, not f, which was moved from. It stays good
    // only until FItems next changes, so callers set its fields at once.
    FItems << std::move(f);
    return FItems.last();
}

void TDBSchemaFilters::AddFilterGroup(TQVFilterGroup group, TQVFilterLink link)
{
    TDBSchemaFilter f;
    f.Group = group;
    f.Link = link;
    FItems << std::move(f);
}

TDBSchemaFilter& TDBSchemaFilters::AddFieldLikeFilter(const QString& field, const QString& text, TQVFilterLink link)
{
    return AddFilter(field, text, qftLike, link);
}

TDBSchemaFilter& TDBSchemaFilters::AddMultiFieldLikeFilter(const QString& text, const QStringList& fields,
                                                           TQVFilterLink link)
{
    // With an empty field list, fields.value(0) gives an empty FieldName. FieldName holds the
    // first field and LikeFields holds all of them.
    TDBSchemaFilter& f = AddFilter(fields.value(0), text, qftLike, link);
    f.LikeFields = fields;
    return f;
}

TDBSchemaFilters& TDBSchemaFilters::AddSubSelectFilter(const QString& field, const QString& subTable,
                                                       const QString& subField, TQVFilterType type,
                                                       TQVFilterLink link)
{
    TDBSchemaFilter& f = AddFilter(field, QVariant(), type, link);
    f.SubTable = subTable;
    f.SubField = subField;
    // The caller fills the sub-select's conditions through the list answered here; it starts
    // empty.
    f.SubFilters = std::make_unique<TDBSchemaFilters>();
    return *f.SubFilters;
}

void TDBSchemaFilters::AddFilters(const TDBSchemaFilters& other, TQVFilterLink link)
{
    if (other.IsEmpty())
        return;
    // Example: appending a list holding A and B to one holding X gives X, open (with link), A, B,
    // close, so A's own link joins it only inside the parenthesis. An empty list adds nothing, not
    // an empty parenthesis.
    AddFilterGroup(qfgOpen, link);
    FItems << other.FItems;
    AddFilterGroup(qfgClose);
}

int TDBSchemaFilters::IndexOf(const QString& field) const
{
    // Parenthesis entries are skipped, so only conditions are found.
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i].Group == qfgNone && FItems[i].FieldName.compare(field, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}
