#pragma once
#include "host/data/DataExport.h"
#include <QList>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>

// Filter codes of the host.
enum TQVFilterType {
    qftEqual = 1,
    qftNotEqual = 2,
    qftLess = 3,
    qftGreaterEqual = 4,
    qftLessEqual = 5,
    qftGreater = 6,
    qftLike = 7,     // case-insensitive; the value carries its own % and _ wildcards
    qftIn = 8,       // a list of values, comma-separated text, or a sub-select
    qftNotIn = 10,   // an empty list matches every row
};
enum TQVFilterLink { qflAnd = 1, qflOr = 2 };
enum TQVFilterGroup { qfgNone = 0, qfgOpen = 1, qfgClose = 2 };

class TDBSchemaFilters;

// One entry of a filter list: a condition, or an opening or closing parenthesis. Its link joins it
// to what comes before it in the same list or parenthesis.
struct NWM_DATA_EXPORT TDBSchemaFilter {
    QString FieldName;
    TQVFilterType FilterType = qftEqual;
    QVariant Value;
    TQVFilterLink Link = qflAnd;
    bool Active = true;
    TQVFilterGroup Group = qfgNone;
    QStringList LikeFields;  // a like over several fields, joined with OR
    QString SubTable;        // sub-select: FieldName IN (SubField of SubTable where SubFilters)
    QString SubField;
    std::unique_ptr<TDBSchemaFilters> SubFilters;

    TDBSchemaFilter() = default;
    TDBSchemaFilter(const TDBSchemaFilter& other);
    TDBSchemaFilter& operator=(const TDBSchemaFilter& other);
    TDBSchemaFilter(TDBSchemaFilter&&) noexcept = default;
    TDBSchemaFilter& operator=(TDBSchemaFilter&&) noexcept = default;
    ~TDBSchemaFilter();

    bool IsSubSelect() const { return !SubTable.isEmpty(); }
};

// The filters of one schema: conditions that the data layer turns into parameterised SQL. Copies are
// deep, so a copy's filters (a threaded clone's) never change the original's.
class NWM_DATA_EXPORT TDBSchemaFilters {
public:
    TDBSchemaFilter& AddFilter(const QString& field, const QVariant& value, TQVFilterType type = qftEqual,
                               TQVFilterLink link = qflAnd);
    void AddFilterGroup(TQVFilterGroup group, TQVFilterLink link = qflAnd);
    TDBSchemaFilter& AddFieldLikeFilter(const QString& field, const QString& text, TQVFilterLink link = qflAnd);
    TDBSchemaFilter& AddMultiFieldLikeFilter(const QString& text, const QStringList& fields,
                                             TQVFilterLink link = qflAnd);
    // field IN (subField of subTable where ...): answers the sub-select's own filter list.
    TDBSchemaFilters& AddSubSelectFilter(const QString& field, const QString& subTable, const QString& subField,
                                         TQVFilterType type = qftIn, TQVFilterLink link = qflAnd);
    // Appends another list as one parenthesis.
    void AddFilters(const TDBSchemaFilters& other, TQVFilterLink link = qflAnd);

    int Count() const { return FItems.size(); }
    bool IsEmpty() const { return FItems.isEmpty(); }
    TDBSchemaFilter& operator[](int index) { return FItems[index]; }
    const TDBSchemaFilter& operator[](int index) const { return FItems[index]; }
    // Index of the first condition on that field (ignoring case), -1 when none.
    int IndexOf(const QString& field) const;
    void Delete(int index) { FItems.removeAt(index); }
    void Clear() { FItems.clear(); }

private:
    QList<TDBSchemaFilter> FItems;
};
