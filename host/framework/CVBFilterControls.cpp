/*
 * Turns the state of the filter bar's stock controls into conditions on a schema read, and stores
 * and restores that state. Each AddConditions appends to the given TDBSchemaFilters only when its
 * control narrows. Store writes the control's values in a fixed order, and Restore reads them back
 * in that order; it refuses any version but 1 and changes nothing when the header values cannot be
 * read. The period control derives its bounds on each call, from the preset counted from the host
 * clock or from the two variable dates. Restored field ticks are matched by name against Fields,
 * so LoadFields must run before Restore for them to apply.
 */
#include "host/framework/CVBFilterControls.h"

#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/framework/MainInterface.h"
#include "host/framework/QVFilterHandlerClient.h"
#include "host/rtl/Exceptions.h"

#include <QDataStream>

// --- TCVBPeriodPresetFilter ---

QString TCVBPeriodPresetFilter::PresetCaption(int APreset, const QString& ALanguage) {
  static const char* const Captions[ppCount][2] = {
      {"Morgen", "Next day"},         {"Heute", "Today"},           {"Gestern", "Yesterday"},
      {"Nächste Woche", "Next week"}, {"Diese Woche", "This week"}, {"Letzte Woche", "Last week"},
      {"Nächster Monat", "Next month"}, {"Diesen Monat", "This month"}, {"Letzten Monat", "Last month"},
      {"Nächstes Jahr", "Next year"}, {"Dieses Jahr", "This year"}, {"Letztes Jahr", "Last year"},
      {"<Alle>", "<All>"}};
  // An index outside the presets gives an empty caption; any language other than "en" gets the
  // German column.
  if (APreset < 0 || APreset >= ppCount) return {};
  return QString::fromUtf8(Captions[APreset][ALanguage == u"en" ? 1 : 0]);
}

bool TCVBPeriodPresetFilter::PresetPeriod(int APreset, TDateTime ANow, TDateTime& AFrom, TDateTime& ATo) {
  const TDateTime today = DateOf(ANow);
  const auto week = [&](int AShift) {
    // With Monday counted as 1, a Wednesday (3) steps back 2 days to its Monday, and AShift -1
    // moves on to the Monday before; ATo is that Monday plus 6, a Sunday.
    AFrom = IncWeek(today - (DayOfTheWeek(today) - 1), AShift);  // weeks start on Monday
    ATo = AFrom + 6;
  };
  const auto month = [&](int AShift) {
    // Moving from the first of the month keeps IncMonth from landing on a clamped day; DateOf
    // strips the time so ATo stays a whole day, and OverallTo later widens it to the day's end.
    AFrom = StartOfTheMonth(IncMonth(StartOfTheMonth(today), AShift));
    ATo = DateOf(EndOfTheMonth(AFrom));
  };
  const auto year = [&](int AShift) {
    AFrom = StartOfTheYear(IncYear(StartOfTheYear(today), AShift));
    ATo = DateOf(EndOfTheYear(AFrom));
  };
  switch (APreset) {
    case ppNextDay: AFrom = ATo = today + 1; break;
    case ppToday: AFrom = ATo = today; break;
    case ppYesterday: AFrom = ATo = today - 1; break;
    case ppNextWeek: week(1); break;
    case ppThisWeek: week(0); break;
    case ppLastWeek: week(-1); break;
    case ppNextMonth: month(1); break;
    case ppThisMonth: month(0); break;
    case ppLastMonth: month(-1); break;
    case ppNextYear: year(1); break;
    case ppThisYear: year(0); break;
    case ppLastYear: year(-1); break;
    // Both sides at MinDateTime leave the period open on both sides, so HasPeriod is false and
    // nothing narrows.
    case ppAll: AFrom = ATo = MinDateTime; break;
    default: return false;
  }
  return true;
}

bool TCVBPeriodPresetFilter::LoadFields(TDatabase& ADatabase, const QString& ASchema) {
  // The same schema, compared case-insensitively, keeps the loaded fields and their ticks; an
  // empty FSchema never matches, so the first call always loads.
  if (ASchema.compare(FSchema, Qt::CaseInsensitive) == 0 && !FSchema.isEmpty()) return false;
  Fields.clear();
  FSchema = ASchema;
  const TCatalogueSchema* schema = ADatabase.Catalogue().FindSchema(ASchema);
  // An unknown schema leaves Fields empty but still records its name, so a repeated call with that
  // name does not look again.
  if (!schema) return true;
  for (const TCatalogueField& field : schema->Fields) {
    if (field.Type != TDbType::DateTime) continue;
    if (Fields.size() >= MaxFields) break;
    Fields.append({field.Name, field.Caption.isEmpty() ? field.Name : field.Caption, true});
  }
  return true;
}

TDateTime TCVBPeriodPresetFilter::OverallFrom() const {
  // A variable start counts from the beginning of its day; a value at or below MinDateTime leaves
  // that side open.
  if (!Fixed) return VariableFrom > MinDateTime ? DateOf(VariableFrom) : MinDateTime;
  TDateTime from = MinDateTime, to = MinDateTime;
  IMainInterface* main = HostMainInterface();
  // Without a main interface the preset is counted from the day of MinDateTime.
  PresetPeriod(Preset, main ? main->Now() : MinDateTime, from, to);
  return from;
}

TDateTime TCVBPeriodPresetFilter::OverallTo() const {
  TDateTime to = MinDateTime;
  if (Fixed) {
    TDateTime from = MinDateTime;
    IMainInterface* main = HostMainInterface();
    PresetPeriod(Preset, main ? main->Now() : MinDateTime, from, to);
  } else {
    to = VariableTo;
  }
  // A VariableTo at 10:00 becomes the end of that day, so rows later that same day still match.
  return to > MinDateTime ? EndOfTheDay(to) : MinDateTime;
}

bool TCVBPeriodPresetFilter::InPeriod(TDateTime AValue) const {
  if (AValue <= MinDateTime || !HasPeriod()) return false;
  const TDateTime from = OverallFrom(), to = OverallTo();
  // A value without a date (at or below MinDateTime) is never in the period.
  return (from <= MinDateTime || AValue >= from) && (to <= MinDateTime || AValue <= to);
}

bool TCVBPeriodPresetFilter::Narrows() const {
  if (!HasPeriod()) return false;
  for (const TField& field : Fields)
    if (field.Checked) return true;
  return false;
}

void TCVBPeriodPresetFilter::AddConditions(TDBSchemaFilters& AFilters) const {
  if (!Narrows()) return;
  const TDateTime from = OverallFrom(), to = OverallTo();
  // For ticked fields A and B this gives one outer bracket holding A's bracket and then B's
  // bracket joined by OR; the first inner bracket is linked with AND.
  AFilters.AddFilterGroup(qfgOpen, qflAnd);
  bool first = true;
  for (const TField& field : Fields) {
    if (!field.Checked) continue;
    AFilters.AddFilterGroup(qfgOpen, first ? qflAnd : qflOr);
    first = false;
    // A side left empty is open; a row without date lies in no period.
    if (from > MinDateTime) AFilters.AddFilter(field.Name, from, qftGreaterEqual);
    if (to > MinDateTime) {
      AFilters.AddFilter(field.Name, to, qftLessEqual);
      // Needed only with an upper bound: an empty date would pass "<= to", while a lower bound
      // above MinDateTime already keeps it out.
      AFilters.AddFilter(field.Name, MinDateTime, qftGreater);
    }
    AFilters.AddFilterGroup(qfgClose);
  }
  AFilters.AddFilterGroup(qfgClose);
}

void TCVBPeriodPresetFilter::Clear() {
  // Field ticks and the loaded fields stay as they are.
  Fixed = true;
  Preset = ppAll;
  VariableFrom = VariableTo = MinDateTime;
}

void TCVBPeriodPresetFilter::Store(QDataStream& AOut) const {
  // Captions are not written: Restore takes them from the fields that LoadFields offered.
  AOut << Fixed << qint32(Preset) << VariableFrom << VariableTo << qint32(Fields.size());
  for (const TField& field : Fields) AOut << field.Name << field.Checked;
}

bool TCVBPeriodPresetFilter::Restore(QDataStream& AIn, int AVersion) {
  if (AVersion != 1) return false;
  bool fixed = true;
  qint32 preset = ppAll, count = 0;
  TDateTime from = MinDateTime, to = MinDateTime;
  AIn >> fixed >> preset >> from >> to >> count;
  if (AIn.status() != QDataStream::Ok) return false;
  Fixed = fixed;
  // A stored preset outside the known range falls back to ppAll.
  Preset = preset >= 0 && preset < ppCount ? int(preset) : int(ppAll);
  VariableFrom = from;
  VariableTo = to;
  // Names that match no offered field are read and dropped; fields missing from the stream keep
  // their tick.
  for (qint32 i = 0; i < count && AIn.status() == QDataStream::Ok; ++i) {
    QString name;
    bool checked = true;
    AIn >> name >> checked;
    for (TField& field : Fields)
      if (field.Name.compare(name, Qt::CaseInsensitive) == 0) field.Checked = checked;
  }
  return true;
}

// --- TCVBPersonTreeFilter ---

void TCVBPersonTreeFilter::AddConditions(TDBSchemaFilters& AFilters) const {
  // An id of 0 or less counts as nothing selected.
  if (SelectedID <= 0) {
    if (!WholeStructure) AFilters.AddFilter(Field, -1);  // nobody chosen: no row
    return;
  }
  QVariantList ids{SelectedID};
  // Downline is asked only with WholeStructure; person 7 with downline {8, 9} gives "Field IN (7,
  // 8, 9)", and an empty Downline gives just 7.
  if (WholeStructure && Downline)
    for (qint64 id : Downline(SelectedID)) ids << id;
  AFilters.AddFilter(Field, ids, qftIn);
}

void TCVBPersonTreeFilter::Store(QDataStream& AOut) const { AOut << SelectedID << WholeStructure; }

bool TCVBPersonTreeFilter::Restore(QDataStream& AIn, int AVersion) {
  if (AVersion != 1) return false;
  qint64 id = -1;
  bool whole = false;
  AIn >> id >> whole;
  if (AIn.status() != QDataStream::Ok) return false;
  SelectedID = id;
  WholeStructure = whole;
  return true;
}

// --- TCVBBreadcrumbFilter ---

void TCVBBreadcrumbFilter::AddConditions(TDBSchemaFilters& AFilters) const {
  if (ChosenIDs.isEmpty()) return;
  AFilters.AddFilter(Field, QVariantList(ChosenIDs.begin(), ChosenIDs.end()), qftIn);
}

void TCVBBreadcrumbFilter::Store(QDataStream& AOut) const { AOut << ChosenIDs; }

bool TCVBBreadcrumbFilter::Restore(QDataStream& AIn, int AVersion) {
  if (AVersion != 1) return false;
  QList<qint64> ids;
  AIn >> ids;
  if (AIn.status() != QDataStream::Ok) return false;
  ChosenIDs = ids;
  return true;
}

// --- TCVBQuickSearchFilter ---

TGUID TCVBQuickSearchFilter::EffectiveMode() const {
  // An explicit Mode wins, then the first mode marked UseAsDefault, then the first offered; a
  // schema with no modes gives a null GUID.
  if (!Mode.isNull()) return Mode;
  const QList<TQuickSearchMode> modes = TQuickSearch::Modes(FDatabase, Schema);
  for (const TQuickSearchMode& mode : modes)
    if (mode.Item().UseAsDefault) return mode.Item().Identifier;
  return modes.isEmpty() ? TGUID() : modes.first().Item().Identifier;
}

void TCVBQuickSearchFilter::AddConditions(TDBSchemaFilters& AFilters) const {
  if (!Narrows()) return;
  const TGUID mode = EffectiveMode();
  // Reached only with a non-blank text, so a typed search that cannot be applied raises instead of
  // returning every row.
  if (mode.isNull()) throw Exception(QStringLiteral("There is no quick search for \"%1\"").arg(Schema));
  TQuickSearch::Apply(FDatabase, Schema, mode, Text.trimmed(), AFilters);
}

// The mode goes out as text and comes back through TGUID::fromString.
void TCVBQuickSearchFilter::Store(QDataStream& AOut) const { AOut << Mode.toString() << Text; }

bool TCVBQuickSearchFilter::Restore(QDataStream& AIn, int AVersion) {
  if (AVersion != 1) return false;
  QString mode, text;
  AIn >> mode >> text;
  if (AIn.status() != QDataStream::Ok) return false;
  Mode = TGUID::fromString(mode);
  Text = text;
  return true;
}
