/*
 * Holds the field categories of one field settings identifier and fills each category's groups
 * from main_fieldsettings, or from the schema's fields when nothing is stored. A category added
 * between BeginUpdate and the matching EndUpdate is loaded only when the outermost update ends.
 * Otherwise AddCategory loads it at once, and Reload reads all of them again.
 */
#include "host/framework/QVFieldCategories.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/QVRecordSet.h"

QStringList TQVFieldCategory::Fields() const {
  QStringList fields;
  for (const TQVFieldGroup& group : Groups)
    fields += group.Fields;
  return fields;
}

TQVFieldCategories::TQVFieldCategories(TDatabase& ADb) : FDb(ADb) {}

void TQVFieldCategories::EndUpdate() {
  // Only the call that brings the count from 1 to 0 loads; a call at 0 does nothing, and
  // categories that are loaded already are not read again.
  if (FUpdating > 0 && --FUpdating == 0)
    for (TQVFieldCategory& category : FCategories)
      if (!category.Loaded)
        Load(category);
}

TQVFieldCategory& TQVFieldCategories::AddCategory(const QString& ATitle, const QString& AIdentifier, bool AAutoCreateFieldGroups) {
  FCategories.append({ATitle, AIdentifier, AAutoCreateFieldGroups, {}, false});
  if (!Updating())
    Load(FCategories.last());
  return FCategories.last();
}

void TQVFieldCategories::Reload() {
  for (TQVFieldCategory& category : FCategories)
    Load(category);
}

const TQVFieldCategory* TQVFieldCategories::CategoryByIdentifier(const QString& AIdentifier) const {
  for (const TQVFieldCategory& category : FCategories)
    if (category.Identifier == AIdentifier)
      return &category;
  return nullptr;
}

QString TQVFieldCategories::CategoryTitle(int AIndex) const {
  return OnGetCategoryTitle ? OnGetCategoryTitle(*this, AIndex) : FCategories.at(AIndex).Title;
}

// Stored groups in their order (group index, then field order, then row). A category nobody arranged
// yet gets one group, named as the category, of the schema's fields in their declared order.
void TQVFieldCategories::Load(TQVFieldCategory& ACategory) const {
  ACategory.Groups.clear();
  // The category is marked loaded before reading, so EndUpdate skips it even when no rows are
  // found.
  ACategory.Loaded = true;
  TQVRecordSet rows(FDb, QStringLiteral("main_fieldsettings"));
  rows.Filters().AddFilter(QStringLiteral("aidentifier"), Indentifier);
  rows.Filters().AddFilter(QStringLiteral("catidentifier"), ACategory.Identifier);
  rows.AddOrder(QStringLiteral("groupindex"));
  rows.AddOrder(QStringLiteral("ordindex"));
  rows.Open();
  for (rows.First(); !rows.Eof(); rows.Next()) {
    const QString group = rows.AsString(QStringLiteral("groupname"));
    // Rows of one group join only while they come one after another: group names A, A, B, A give
    // three groups, named A, B and A.
    if (ACategory.Groups.isEmpty() || ACategory.Groups.last().Name != group)
      ACategory.Groups.append({group, {}});
    ACategory.Groups.last().Fields.append(rows.AsString(QStringLiteral("fieldname")));
  }
  if (!ACategory.Groups.isEmpty() || !ACategory.AutoCreateFieldGroups)
    return;
  const TCatalogueSchema* schema = FDb.Catalogue().FindSchema(SchemaName);
  if (!schema)
    return;
  TQVFieldGroup group{ACategory.Title, {}};
  // The key field and the row version field are never offered: a schema of ID, Name, Price and the
  // row version gives the group Name and Price.
  for (const TCatalogueField& field : schema->Fields)
    if (field.Name != schema->KeyField && field.Name != TCatalogueSchema::RowVersionField())
      group.Fields.append(field.Name);
  ACategory.Groups.append(group);
}
