/*
 * Builds the Qt editors for three kinds of filter control. Each factory casts the control to its
 * concrete type, lays out child widgets and fills them from the control's fields. It then connects
 * the widgets' signals so that user edits are written back into the control, followed by a call to
 * Changed. It also installs an OnShow callback that refills the widgets from the control. OnShow
 * holds a QPointer to the widget, so a call made after the widget is gone does nothing.
 */
#include "host/ui/CVBFilterControlWidgets.h"

#include "host/framework/CVBFilterControls.h"
#include "host/framework/CVBLang.h"
#include "host/framework/QVFilterHandlerClient.h"
#include "host/rtl/DateTime.h"
#include "host/ui/QVBreadcrumbTreeEdit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QRadioButton>

namespace {
// Empty-date sentinel: it is each date edit's minimum, so the edit shows its blank special text
// for it, and a MinDateTime value maps to it and back.
const QDate NoDate(1900, 1, 1);

// Only an active language of exactly "en" gets the English text; every other language gets the
// German one.
QString Text(const char* AGerman, const char* AEnglish) {
  return TCVBLang::ActiveLanguage() == u"en" ? QString::fromUtf8(AEnglish) : QString::fromUtf8(AGerman);
}

QDateEdit* NewDateEdit(QWidget* AParent, const char* AName) {
  auto* edit = new QDateEdit(AParent);
  edit->setObjectName(QLatin1String(AName));
  edit->setMinimumDate(NoDate);
  // At the minimum date the edit shows this blank text instead of a date, so the setDate(NoDate)
  // below starts the edit empty.
  edit->setSpecialValueText(QStringLiteral(" "));
  edit->setDate(NoDate);
  edit->setCalendarPopup(true);
  return edit;
}
}  // namespace

QWidget* CreatePeriodPresetWidget(TCVBCustomFilterControl& AControl, QWidget* AParent) {
  // The caller must pass a TCVBPeriodPresetFilter; static_cast checks nothing.
  auto& period = static_cast<TCVBPeriodPresetFilter&>(AControl);
  auto* widget = new QWidget(AParent);
  widget->setObjectName(QStringLiteral("periodPresetFilter"));
  auto* grid = new QGridLayout(widget);
  grid->setContentsMargins(0, 0, 0, 0);
  auto* fixed = new QRadioButton(Text("Fixer Zeitraum:", "Fixed period:"), widget);
  auto* variable = new QRadioButton(Text("Variabler Zeitraum:", "Variable period:"), widget);
  fixed->setObjectName(QStringLiteral("rbFixed"));
  variable->setObjectName(QStringLiteral("rbVariable"));
  auto* presets = new QComboBox(widget);
  presets->setObjectName(QStringLiteral("cbPeriod"));
  // Combo index i is preset i, so Preset is stored and restored as a plain index.
  for (int i = 0; i < TCVBPeriodPresetFilter::ppCount; ++i) presets->addItem(TCVBPeriodPresetFilter::PresetCaption(i, TCVBLang::ActiveLanguage()));
  auto* from = NewDateEdit(widget, "dtePeriodFrom");
  auto* to = NewDateEdit(widget, "dtePeriodTo");
  auto* fields = new QListWidget(widget);
  fields->setObjectName(QStringLiteral("cbFilterFields"));
  fields->setMaximumHeight(90);
  grid->addWidget(fixed, 0, 0);
  grid->addWidget(presets, 0, 1, 1, 2);
  grid->addWidget(variable, 1, 0);
  grid->addWidget(from, 1, 1);
  grid->addWidget(to, 1, 2);
  grid->addWidget(fields, 2, 0, 1, 3);
  // Shared by show and changed. It is set while show fills the widgets, because the setters fire
  // toggled, currentIndexChanged, dateChanged and itemChanged, and changed must not copy
  // half-filled widget values back into the control.
  auto showing = std::make_shared<bool>(false);
  const auto show = [&period, fixed, variable, presets, from, to, fields, showing] {
    *showing = true;
    fixed->setChecked(period.Fixed);
    variable->setChecked(!period.Fixed);
    presets->setCurrentIndex(period.Preset);
    // A date not after MinDateTime shows as NoDate, that is, blank.
    from->setDate(period.VariableFrom > MinDateTime ? DateTimeToQDate(period.VariableFrom) : NoDate);
    to->setDate(period.VariableTo > MinDateTime ? DateTimeToQDate(period.VariableTo) : NoDate);
    // Rebuilds the items in the order of period.Fields, so list row i matches Fields[i]; changed
    // relies on this.
    fields->clear();
    for (const auto& field : period.Fields) {
      auto* item = new QListWidgetItem(field.Caption, fields);
      item->setData(Qt::UserRole, field.Name);
      item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
      item->setCheckState(field.Checked ? Qt::Checked : Qt::Unchecked);
    }
    *showing = false;
  };
  const auto changed = [&period, fixed, presets, from, to, fields, showing] {
    if (*showing) return;
    // Both radio buttons share a parent and are therefore auto-exclusive, so the state of fixed
    // alone gives the mode, and its toggled signal fires on a click of either button.
    period.Fixed = fixed->isChecked();
    period.Preset = presets->currentIndex();
    // A blank date (at or before NoDate) becomes MinDateTime, the reverse of show.
    period.VariableFrom = from->date() <= NoDate ? MinDateTime : QDateToDateTime(from->date());
    period.VariableTo = to->date() <= NoDate ? MinDateTime : QDateToDateTime(to->date());
    // Matches rows to fields by position and is bounded by both counts, so a list of another
    // length never indexes past Fields.
    for (int i = 0; i < fields->count() && i < period.Fields.size(); ++i) period.Fields[i].Checked = fields->item(i)->checkState() == Qt::Checked;
    period.Changed();
  };
  QObject::connect(fixed, &QRadioButton::toggled, widget, changed);
  QObject::connect(presets, &QComboBox::currentIndexChanged, widget, changed);
  QObject::connect(from, &QDateEdit::dateChanged, widget, changed);
  QObject::connect(to, &QDateEdit::dateChanged, widget, changed);
  QObject::connect(fields, &QListWidget::itemChanged, widget, changed);
  // The control can outlive the widget; the guard makes a later OnShow do nothing once the widget
  // and its children are deleted.
  QPointer<QWidget> guard(widget);
  period.OnShow = [guard, show] {
    if (guard) show();
  };
  show();
  return widget;
}

QWidget* CreateBreadcrumbFilterWidget(TCVBCustomFilterControl& AControl, QWidget* AParent) {
  // The caller must pass a TCVBBreadcrumbFilter; nothing checks the cast.
  auto& filter = static_cast<TCVBBreadcrumbFilter&>(AControl);
  auto* edit = new TQVBreadcrumbTreeEdit(AParent);
  edit->SetMultiSelect(filter.MultiSelect);
  edit->SetItems(filter.Items);
  edit->SetSelectedIDs(filter.ChosenIDs);
  // Using the edit as context object ends the connection when the edit is deleted.
  QObject::connect(edit, &TQVBreadcrumbTreeEdit::SelectionChanged, edit, [&filter, edit] {
    filter.ChosenIDs = edit->SelectedIDs();
    filter.Changed();
  });
  QPointer<TQVBreadcrumbTreeEdit> guard(edit);
  // Reloads both items and selection, since the filter's Items may have changed since the edit was
  // created.
  filter.OnShow = [guard, &filter] {
    if (!guard) return;
    guard->SetItems(filter.Items);
    guard->SetSelectedIDs(filter.ChosenIDs);
  };
  return edit;
}

QWidget* CreateQuickSearchWidget(TCVBCustomFilterControl& AControl, QWidget* AParent) {
  // The caller must pass a TCVBQuickSearchFilter; nothing checks the cast.
  auto& search = static_cast<TCVBQuickSearchFilter&>(AControl);
  auto* widget = new QWidget(AParent);
  auto* row = new QHBoxLayout(widget);
  row->setContentsMargins(0, 0, 0, 0);
  auto* modes = new QComboBox(widget);
  modes->setObjectName(QStringLiteral("quickSearchMode"));
  auto* text = new QLineEdit(widget);
  text->setObjectName(QStringLiteral("quickSearchText"));
  row->addWidget(modes);
  row->addWidget(text, 1);
  const auto show = [&search, modes, text] {
    // Signals are blocked while the combo is rebuilt, so clear and addItem do not fire
    // currentIndexChanged and overwrite search.Mode with an in-between index.
    const QSignalBlocker block(modes);
    modes->clear();
    const TGUID mode = search.EffectiveMode();
    for (const TQuickSearchMode& offered : TQuickSearch::Modes(search.Database(), search.Schema)) {
      modes->addItem(offered.Item().Caption.In(TCVBLang::ActiveLanguage()), offered.Item().Identifier.toString());
      // The item whose identifier equals the effective mode becomes current. If none matches, the
      // combo stays on its first item, which became current when it was added, and Mode stays
      // unchanged because signals are blocked.
      if (offered.Item().Identifier == mode) modes->setCurrentIndex(modes->count() - 1);
    }
    // setText does not emit textEdited, so refilling the text needs no signal blocker.
    text->setText(search.Text);
  };
  QObject::connect(text, &QLineEdit::textEdited, widget, [&search](const QString& AText) {
    search.Text = AText;
    search.Changed();
  });
  QObject::connect(modes, &QComboBox::currentIndexChanged, widget, [&search, modes] {
    // The item data holds the mode identifier as a string, which is parsed back into a TGUID here.
    search.Mode = TGUID::fromString(modes->currentData().toString());
    search.Changed();
  });
  QPointer<QWidget> guard(widget);
  search.OnShow = [guard, show] {
    if (guard) show();
  };
  show();
  return widget;
}
