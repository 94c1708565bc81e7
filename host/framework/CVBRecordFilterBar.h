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
#include <memory>

class QDataStream;
class QWidget;
class TQVCustomRecordSet;
class TSettingsStore;

enum TCVBRecordFilterKind { rfkCheckList = 0, rfkLookup = 1, rfkPeriod = 2, rfkText = 3, rfkCustom = 4 };

// A filter control of its own on the bar (kind rfkCustom): the conditions it adds while switched on and
// narrowing, clearing, a stored block of its values with the block's version, and the widget the client
// shows for it. It tells the bar and its widget of changes by Changed().
class NWM_FRAMEWORK_EXPORT TCVBCustomFilterControl {
public:
  virtual ~TCVBCustomFilterControl();
  virtual bool Narrows() const = 0;
  virtual void AddConditions(TDBSchemaFilters& AFilters) const = 0;
  virtual void Clear() = 0;
  // The stored block: its version, then the values. Restore gets the version stored with the block and
  // answers false for a version it cannot read (the values stay).
  virtual int StoreVersion() const { return 1; }
  virtual void Store(QDataStream& AOut) const { Q_UNUSED(AOut); }
  virtual bool Restore(QDataStream& AIn, int AVersion) {
    Q_UNUSED(AIn);
    Q_UNUSED(AVersion);
    return true;
  }
  // The client's widget for the control (nullptr: none); it follows OnShow to show the values again.
  std::function<QWidget*(TCVBCustomFilterControl& AControl, QWidget* AParent)> CreateWidget;
  // Tells the bar (and through it the widget) that the values changed.
  void Changed() {
    if (OnChanged) OnChanged();
  }
  std::function<void()> OnChanged;  // the bar's
  std::function<void()> OnShow;     // the widget's: show the values again
};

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
  std::shared_ptr<TCVBCustomFilterControl> Control;  // custom: the control (FieldName names it on the bar)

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
  // Adds a control of its own under AName (unique on the bar), switched on; answers its index.
  int AddCustomControl(const QString& AName, const QString& ACaption, std::shared_ptr<TCVBCustomFilterControl> AControl);
  // Tells the widget that a filter's values changed (after changes through Filter()).
  void FilterChanged(int AIndex);

  // Sets the record set's filters to its own and every active filter's, then reads the rows again
  // (BeforeRefreshRecordSet first).
  void ExecuteFilters();
  // Switches every filter off, clears the values and executes.
  void ClearAllFilters();
  // Writes the filters (the Integer 1, then the switches and values, then each custom control's block with
  // its version) for the user and form; Restore reads them back into the filters of the same fields (a
  // custom control's block into the control of the same name) and answers false when nothing (or another
  // layout) was stored.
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
