#pragma once
// The filter bar over a form's record set: filters the user switches on and off (a check list of values,
// a look-up, a period, a text), turned into conditions of the record set when executed; stored per user and
// form and read back.
#include "host/framework/FrameworkExport.h"

#include "host/data/SchemaFilters.h"
#include "host/rtl/DateTime.h"

#include <QObject>
#include <QVariantList>

#include <functional>

class TQVCustomRecordSet;
class TSettingsStore;

enum TCVBRecordFilterKind { rfkCheckList = 0, rfkLookup = 1, rfkPeriod = 2, rfkText = 3 };

struct NWM_FRAMEWORK_EXPORT TCVBRecordFilter {
  TCVBRecordFilterKind Kind = rfkText;
  QString FieldName;
  QString Caption;
  bool Active = false;         // the filter's on/off switch
  // Check list: the values offered ("value=text") and those checked (an empty choice restricts nothing).
  QStringList Items;
  QVariantList Checked;
  QVariant LookupID;           // look-up: the chosen row's id (Null: none chosen)
  QString LookupTable;         // look-up: the table offered (the field's look-up table when empty)
  TDateTime From = MinDateTime; // period: from that day, up to and including To; MinDateTime leaves a side open
  TDateTime To = MinDateTime;
  QString Text;                // text: rows whose field holds the text, ignoring case

  // Whether the filter narrows the rows now.
  bool Narrows() const;
  // Adds the filter's conditions (and-linked) to AFilters.
  void AddConditions(TDBSchemaFilters& AFilters) const;
};

class NWM_FRAMEWORK_EXPORT TCVBRecordFilterBar : public QObject {
  Q_OBJECT
public:
  // AFormName names the form in the stored settings. The record set's own filters at this moment stay
  // under every execution.
  TCVBRecordFilterBar(TQVCustomRecordSet& ARecordSet, const QString& AFormName, QObject* AParent = nullptr);

  TQVCustomRecordSet& RecordSet() const { return FRecordSet; }
  int Count() const { return int(FFilters.size()); }
  TCVBRecordFilter& Filter(int AIndex) { return FFilters[AIndex]; }
  const TCVBRecordFilter& Filter(int AIndex) const { return FFilters[AIndex]; }
  int IndexOf(const QString& AFieldName) const;
  // Adds a filter (switched off) and answers its index.
  int AddFilter(const TCVBRecordFilter& AFilter);
  // Tells the widget that a filter's values changed (after changes through Filter()).
  void FilterChanged(int AIndex);

  // Sets the record set's filters to its own and every active filter's, then reads the rows again
  // (BeforeRefreshRecordSet first).
  void ExecuteFilters();
  // Switches every filter off, clears the values and executes.
  void ClearAllFilters();
  // Writes the filters (the Integer 1, then the switches and values) for the user and form; Restore reads
  // them back into the filters of the same fields and answers false when nothing (or another layout) was stored.
  void Store(TSettingsStore& ASettings) const;
  bool Restore(TSettingsStore& ASettings);

  std::function<void(TCVBRecordFilterBar* Sender)> BeforeRefreshRecordSet;

Q_SIGNALS:
  void Changed();

private:
  TQVCustomRecordSet& FRecordSet;
  QString FFormName;
  TDBSchemaFilters FBaseFilters;
  QList<TCVBRecordFilter> FFilters;
};
