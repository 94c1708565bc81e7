/*
 * Turns the bar's filters into conditions on a record set and keeps them in the user's settings.
 * Each filter decides from its kind and switch whether it narrows, then adds its and-linked
 * conditions. ExecuteFilters starts each time from the record set's filters captured in the
 * constructor, so earlier bar conditions never pile up. Custom controls report changes through
 * OnChanged, which leads to FilterChanged and the Changed signal. Store writes one base64
 * QDataStream under "FilterBar." plus the form name; Restore matches entries to filters by field
 * name, ignoring case, so filters that were reordered, added or dropped since do not disturb it.
 */
#include "host/framework/CVBRecordFilterBar.h"

#include "host/data/Catalogue.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Exceptions.h"

#include <QDataStream>
#include <QIODevice>

namespace {
// The user's text matched anywhere in the field: its wildcards are taken as plain characters.
QString ContainsPattern(const QString& AText) {
  // Puts a backslash before each %, _ and backslash, then wraps the text in %: "5%_" becomes
  // "%5\%\_%".
  QString escaped;
  for (QChar c : AText) {
    if (c == u'%' || c == u'_' || c == u'\\') escaped += u'\\';
    escaped += c;
  }
  return u'%' + escaped + u'%';
}

// Settings key and stream layout number; Restore rejects a stream whose first Integer differs from
// StoredLayout.
const QString StoredKey = QStringLiteral("Filters");
constexpr qint32 StoredLayout = 1;
}  // namespace

TCVBCustomFilterControl::~TCVBCustomFilterControl() = default;

// A switched-off filter never narrows. A custom filter needs a control. A look-up needs a
// non-null, valid id. A period needs at least one side set above MinDateTime.
bool TCVBRecordFilter::Narrows() const {
  if (!Active) return false;
  switch (Kind) {
    case rfkCustom: return Control && Control->Narrows();
    case rfkCheckList: return !Checked.isEmpty();
    case rfkLookup: return !LookupID.isNull() && LookupID.isValid();
    case rfkPeriod: return From > MinDateTime || To > MinDateTime;
    case rfkText: return !Text.isEmpty();
  }
  return false;
}

void TCVBRecordFilter::AddConditions(TDBSchemaFilters& AFilters) const {
  // Because Narrows is checked first, a custom filter without a control never reaches the Control
  // call below.
  if (!Narrows()) return;
  switch (Kind) {
    case rfkCheckList: AFilters.AddFilter(FieldName, Checked, qftIn); break;
    case rfkLookup: AFilters.AddFilter(FieldName, LookupID); break;
    case rfkPeriod:
      // Whole days: from the first day's start up to the end of the last.
      if (From > MinDateTime) AFilters.AddFilter(FieldName, DateOf(From), qftGreaterEqual);
      if (To > MinDateTime) {
        // Day after the end day at midnight, exclusive: an end on day D at 14:30 gives "field <
        // D+1 00:00", so all of day D is kept.
        AFilters.AddFilter(FieldName, DateOf(To) + 1, qftLess);
        // An empty date counts as the smallest: a period with an end shows no row without date.
        AFilters.AddFilter(FieldName, MinDateTime, qftNotEqual);
      }
      break;
    case rfkText: AFilters.AddFieldLikeFilter(FieldName, ContainsPattern(Text)); break;
    case rfkCustom: Control->AddConditions(AFilters); break;
  }
}

TCVBRecordFilterBar::TCVBRecordFilterBar(TQVCustomRecordSet& ARecordSet, const QString& AFormName, QObject* AParent)
    : QObject(AParent), FRecordSet(ARecordSet), FFormName(AFormName), FBaseFilters(ARecordSet.Filters()) {}

// First filter whose name matches, ignoring case; -1 when none does.
int TCVBRecordFilterBar::IndexOf(const QString& AFieldName) const {
  for (int i = 0; i < FFilters.size(); ++i)
    if (FFilters[i].FieldName.compare(AFieldName, Qt::CaseInsensitive) == 0) return i;
  return -1;
}

// Throws on an empty field name before anything is added. The copy is always switched off,
// whatever Active the caller set. The index answered is the filter's position in the list.
// Duplicate names are only refused by AddCustomControl.
int TCVBRecordFilterBar::AddFilter(const TCVBRecordFilter& AFilter) {
  if (AFilter.FieldName.isEmpty()) throw Exception(QStringLiteral("Filter bar of %1: a filter names no field").arg(FFormName));
  FFilters.append(AFilter);
  FFilters.last().Active = false;
  Q_EMIT Changed();
  return int(FFilters.size()) - 1;
}

int TCVBRecordFilterBar::AddCustomControl(const QString& AName, const QString& ACaption, std::shared_ptr<TCVBCustomFilterControl> AControl) {
  // Both checks throw before the bar changes.
  if (!AControl) throw Exception(QStringLiteral("Filter bar of %1: no control given for \"%2\"").arg(FFormName, AName));
  if (IndexOf(AName) >= 0) throw Exception(QStringLiteral("Filter bar of %1: \"%2\" is there already").arg(FFormName, AName));
  TCVBRecordFilter filter;
  filter.Kind = rfkCustom;
  filter.FieldName = AName;
  filter.Caption = ACaption;
  filter.Control = std::move(AControl);
  const int index = AddFilter(filter);
  // AddFilter switched the filter off, so a custom control is switched on here.
  FFilters[index].Active = true;
  // The lambda holds this bar and the index, so the control's Changed() reaches FilterChanged of
  // this bar only.
  FFilters[index].Control->OnChanged = [this, index] { FilterChanged(index); };
  return index;
}

// The index is not used; any change just re-emits Changed for the widget.
void TCVBRecordFilterBar::FilterChanged(int AIndex) {
  Q_UNUSED(AIndex);
  Q_EMIT Changed();
}

void TCVBRecordFilterBar::ExecuteFilters() {
  if (BeforeRefreshRecordSet) BeforeRefreshRecordSet(this);
  TDBSchemaFilters filters = FBaseFilters;
  const TCatalogueSchema& schema = FRecordSet.Database().Catalogue().Schema(FRecordSet.SchemaName());
  // Iterates by value: converting Checked below changes only the copy, and the stored filter keeps
  // its texts. Names not in the schema, such as custom control names, skip conversion.
  for (TCVBRecordFilter filter : FFilters) {
    // Values chosen as texts (a check list's items) compare in the field's type.
    if (const TCatalogueField* field = schema.FindField(filter.FieldName))
      for (QVariant& value : filter.Checked) value = schema.ConvertValue(*field, value);
    filter.AddConditions(filters);
  }
  FRecordSet.Filters() = filters;
  FRecordSet.Refresh();
}

void TCVBRecordFilterBar::ClearAllFilters() {
  // Every filter is reset to its empty values and switched off, except those with their own
  // control. These stay on, are cleared, and are told to show their values again. Changed is
  // emitted before the rows are read again.
  for (TCVBRecordFilter& filter : FFilters) {
    filter.Active = false;
    filter.Checked.clear();
    filter.LookupID = QVariant();
    filter.From = filter.To = MinDateTime;
    filter.Text.clear();
    if (filter.Control) {
      filter.Active = true;  // a control of its own stays on, cleared
      filter.Control->Clear();
      if (filter.Control->OnShow) filter.Control->OnShow();
    }
  }
  Q_EMIT Changed();
  ExecuteFilters();
}

void TCVBRecordFilterBar::Store(TSettingsStore& ASettings) const {
  QByteArray data;
  QDataStream out(&data, QIODevice::WriteOnly);
  // Layout number, then filter count, then seven values per filter in this order; Restore reads
  // them in the same order.
  out << StoredLayout << qint32(FFilters.size());
  for (const TCVBRecordFilter& filter : FFilters)
    out << filter.FieldName << filter.Active << filter.Checked << filter.LookupID << filter.From << filter.To << filter.Text;
  // The controls' own blocks follow, each with its version.
  for (const TCVBRecordFilter& filter : FFilters) {
    if (!filter.Control) continue;
    QByteArray block;
    QDataStream blockOut(&block, QIODevice::WriteOnly);
    filter.Control->Store(blockOut);
    // Each control's values go in a byte array of their own. Restore can then skip the block of a
    // control it no longer has without knowing its format.
    out << filter.FieldName << qint32(filter.Control->StoreVersion()) << block;
  }
  ASettings.WriteString(QStringLiteral("FilterBar.") + FFormName, StoredKey, QString::fromLatin1(data.toBase64()));
}

bool TCVBRecordFilterBar::Restore(TSettingsStore& ASettings) {
  const QString text = ASettings.ReadString(QStringLiteral("FilterBar.") + FFormName, StoredKey);
  // Nothing stored answers false and leaves the filters untouched.
  if (text.isEmpty()) return false;
  const QByteArray data = QByteArray::fromBase64(text.toLatin1());
  QDataStream in(data);
  qint32 layout = 0, count = 0;
  in >> layout >> count;
  // A read error, another layout or a negative count all answer false before any filter is
  // changed.
  if (in.status() != QDataStream::Ok || layout != StoredLayout || count < 0) return false;
  QList<TCVBRecordFilter> read;
  for (qint32 i = 0; i < count; ++i) {
    TCVBRecordFilter f;
    in >> f.FieldName >> f.Active >> f.Checked >> f.LookupID >> f.From >> f.To >> f.Text;
    read.append(f);
  }
  // All entries are read before any is applied, so a broken stream answers false with the filters
  // unchanged. Kind, Items, Caption and LookupTable are not stored and keep their current values.
  if (in.status() != QDataStream::Ok) return false;
  // Values go to the filter of the same field; a field the bar no longer has is left out.
  for (const TCVBRecordFilter& stored : read) {
    const int index = IndexOf(stored.FieldName);
    if (index < 0) continue;
    TCVBRecordFilter& filter = FFilters[index];
    filter.Active = stored.Active;
    filter.Checked = stored.Checked;
    filter.LookupID = stored.LookupID;
    filter.From = stored.From;
    filter.To = stored.To;
    filter.Text = stored.Text;
  }
  // Blocks of the controls of their own (none where they were stored before there were any).
  while (!in.atEnd()) {
    QString name;
    qint32 version = 0;
    QByteArray block;
    in >> name >> version >> block;
    // A broken block ends the loop. Blocks already applied stay, and the method still answers
    // true. The control's Restore result is not checked.
    if (in.status() != QDataStream::Ok) break;
    const int index = IndexOf(name);
    if (index < 0 || !FFilters[index].Control) continue;
    QDataStream blockIn(block);
    FFilters[index].Control->Restore(blockIn, version);
    if (FFilters[index].Control->OnShow) FFilters[index].Control->OnShow();
  }
  Q_EMIT Changed();
  return true;
}
