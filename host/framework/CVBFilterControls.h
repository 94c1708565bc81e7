#pragma once
// The host's stock filter controls for the filter bar (TCVBCustomFilterControl): a period by preset or by
// two dates over chosen date fields, a sales-partner tree, a breadcrumb choice of rows and a quick search.
// Plain classes: the client gives each its widget (host/ui/CVBFilterControlWidgets.h).
#include "host/framework/CVBRecordFilterBar.h"
#include "host/framework/FrameworkExport.h"
#include "host/rtl/Guid.h"

#include <QList>
#include <QStringList>

class TDatabase;

// A period: a fixed preset (counted from the host clock's today; weeks start on Monday) or two dates that
// may stay empty (a side left empty is open), over the date fields ticked. The conditions: one bracket,
// and-linked, holding per ticked field "from <= field <= the end of to's day", or-linked; nothing while
// no period is set or no field is ticked.
class NWM_FRAMEWORK_EXPORT TCVBPeriodPresetFilter : public TCVBCustomFilterControl {
public:
  enum { ppNextDay = 0, ppToday, ppYesterday, ppNextWeek, ppThisWeek, ppLastWeek, ppNextMonth, ppThisMonth, ppLastMonth,
         ppNextYear, ppThisYear, ppLastYear, ppAll, ppCount };
  static constexpr int MaxFields = 64;
  // The preset's caption in the language ("de", "en").
  static QString PresetCaption(int APreset, const QString& ALanguage);
  // The preset's days (from, to: whole days) for the day ANow; ppAll: both MinDateTime. False for an index
  // that names no preset (the days stay).
  static bool PresetPeriod(int APreset, TDateTime ANow, TDateTime& AFrom, TDateTime& ATo);

  bool Fixed = true;
  int Preset = ppAll;
  TDateTime VariableFrom = MinDateTime;
  TDateTime VariableTo = MinDateTime;
  // The date fields offered (name, caption), in schema order, at most MaxFields, and which are ticked.
  struct TField {
    QString Name;
    QString Caption;
    bool Checked = true;
  };
  QList<TField> Fields;
  // Offers the date fields of the schema (every one ticked); nothing changes when the schema is the one
  // loaded. Answers whether the fields were read again.
  bool LoadFields(TDatabase& ADatabase, const QString& ASchema);
  const QString& FieldsSchema() const { return FSchema; }

  // The period as it filters now: from the first day's start, to the end of the last day (MinDateTime:
  // open on that side).
  TDateTime OverallFrom() const;
  TDateTime OverallTo() const;
  bool HasPeriod() const { return OverallFrom() > MinDateTime || OverallTo() > MinDateTime; }
  // Whether a value lies in the period (the grid draws such dates bold).
  bool InPeriod(TDateTime AValue) const;

  bool Narrows() const override;
  void AddConditions(TDBSchemaFilters& AFilters) const override;
  // Cleared: fixed, "<Alle>".
  void Clear() override;
  int StoreVersion() const override { return 1; }
  void Store(QDataStream& AOut) const override;
  bool Restore(QDataStream& AIn, int AVersion) override;

private:
  QString FSchema;
};

// The persons of a tree: AField in the selected person's id, or with WholeStructure in the ids of the
// person and everybody below (Downline answers them). Nothing selected: with WholeStructure no condition,
// without it no row (id -1).
class NWM_FRAMEWORK_EXPORT TCVBPersonTreeFilter : public TCVBCustomFilterControl {
public:
  explicit TCVBPersonTreeFilter(QString AField) : Field(std::move(AField)) {}
  QString Field;
  qint64 SelectedID = -1;
  bool WholeStructure = false;
  std::function<QList<qint64>(qint64 APersonID)> Downline;  // the person's downline (without the person)

  bool Narrows() const override { return true; }
  void AddConditions(TDBSchemaFilters& AFilters) const override;
  void Clear() override { SelectedID = -1; }
  void Store(QDataStream& AOut) const override;
  bool Restore(QDataStream& AIn, int AVersion) override;
};

// A row of a tree offered for choice: its parent (0 or less: a root), its text and a colour (0xRRGGBB;
// 0: none) shown as its icon.
struct TQVTreeItem {
  qint64 ID = 0;
  qint64 ParentID = 0;
  QString Text;
  quint32 Colour = 0;
};

// Rows chosen in a breadcrumb tree: AField in the chosen ids; nothing chosen adds nothing.
class NWM_FRAMEWORK_EXPORT TCVBBreadcrumbFilter : public TCVBCustomFilterControl {
public:
  explicit TCVBBreadcrumbFilter(QString AField) : Field(std::move(AField)) {}
  QString Field;
  QList<TQVTreeItem> Items;  // what the tree offers
  bool MultiSelect = true;
  QList<qint64> ChosenIDs;

  bool Narrows() const override { return !ChosenIDs.isEmpty(); }
  void AddConditions(TDBSchemaFilters& AFilters) const override;
  void Clear() override { ChosenIDs.clear(); }
  void Store(QDataStream& AOut) const override;
  bool Restore(QDataStream& AIn, int AVersion) override;
};

// The list's quick search: the conditions of a search mode offered for the schema (TQuickSearch) for a
// text; an empty text adds nothing.
class NWM_FRAMEWORK_EXPORT TCVBQuickSearchFilter : public TCVBCustomFilterControl {
public:
  TCVBQuickSearchFilter(TDatabase& ADatabase, QString ASchema) : Schema(std::move(ASchema)), FDatabase(ADatabase) {}
  QString Schema;
  TGUID Mode;  // a null GUID: the mode marked as default, else the first offered
  QString Text;
  // The mode used: Mode, or the default one.
  TGUID EffectiveMode() const;
  TDatabase& Database() const { return FDatabase; }

  bool Narrows() const override { return !Text.trimmed().isEmpty(); }
  void AddConditions(TDBSchemaFilters& AFilters) const override;
  void Clear() override { Text.clear(); }
  void Store(QDataStream& AOut) const override;
  bool Restore(QDataStream& AIn, int AVersion) override;

private:
  TDatabase& FDatabase;
};
