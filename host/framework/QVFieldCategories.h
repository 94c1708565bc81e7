#pragma once
// The field settings of one schema: categories (a product type each, say), each with its field groups
// and their fields in order, as users arranged them ("main_fieldsettings": rows per field settings
// identifier and category identifier). Categories added while updating are read when the update ends;
// Reload reads every category again.
#include "host/framework/FrameworkExport.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class TDatabase;

struct TQVFieldGroup {
  QString Name;
  QStringList Fields;
};

struct TQVFieldCategory {
  QString Title;
  QString Identifier;
  bool AutoCreateFieldGroups = true;
  QList<TQVFieldGroup> Groups;
  bool Loaded = false;
  // Every field of every group, in order.
  NWM_FRAMEWORK_EXPORT QStringList Fields() const;
};

class NWM_FRAMEWORK_EXPORT TQVFieldCategories {
public:
  using TGetCategoryTitle = std::function<QString(const TQVFieldCategories& Sender, int AIndex)>;

  explicit TQVFieldCategories(TDatabase& ADb);

  QString SchemaName;
  QString Indentifier;
  QString Caption;
  QString ADVFieldsSchemaName;
  bool GeneralFields = false;
  TGetCategoryTitle OnGetCategoryTitle;

  void BeginUpdate() { ++FUpdating; }
  void EndUpdate();
  bool Updating() const { return FUpdating > 0; }
  void ClearCategories() { FCategories.clear(); }
  TQVFieldCategory& AddCategory(const QString& ATitle, const QString& AIdentifier, bool AAutoCreateFieldGroups);
  void Reload();

  int Count() const { return int(FCategories.size()); }
  const TQVFieldCategory& Category(int AIndex) const { return FCategories.at(AIndex); }
  // The category of that identifier (matched exactly), nullptr when there is none.
  const TQVFieldCategory* CategoryByIdentifier(const QString& AIdentifier) const;
  // The title shown for a category: the call-back's when there is one, else its own.
  QString CategoryTitle(int AIndex) const;

private:
  void Load(TQVFieldCategory& ACategory) const;

  TDatabase& FDb;
  int FUpdating = 0;
  QList<TQVFieldCategory> FCategories;
};
