/*
 * Lays out one group per filter of the bar in a flow layout: a check box that switches the filter
 * on or off, plus an editor chosen by the filter's kind. The Filter and ClearFilters buttons come
 * last. Each editor's signal writes into FBar.Filter(i) and calls FilterChanged(i). ShowFilters
 * writes the bar's values back into the widgets with FShowing set, so those handlers skip.
 * FSwitches and FEditors hold the widgets at the filter's index, which ShowFilters and the
 * accessors rely on.
 */
#include "host/ui/CVBRecordFilterBarWidget.h"

#include "host/framework/CVBRecordFilterBar.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/SmallWidgets.h"
#include "host/ui/UiTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>

namespace {
// Blank-date sentinel: the date edits' minimum, shown as their blank special text.
const QDate NoDate(1900, 1, 1);

QDateEdit* NewDateEdit(QWidget* AParent) {
  auto* edit = new QDateEdit(AParent);
  edit->setMinimumDate(NoDate);
  edit->setSpecialValueText(QStringLiteral(" "));
  edit->setDate(NoDate);
  edit->setCalendarPopup(true);
  return edit;
}
// Maps the blank date, or anything at or before it, to MinDateTime; every other date is converted.
TDateTime DateValue(const QDateEdit* AEdit) { return AEdit->date() <= NoDate ? MinDateTime : QDateToDateTime(AEdit->date()); }
}  // namespace

TCVBRecordFilterBarWidget::TCVBRecordFilterBarWidget(TCVBRecordFilterBar& ABar, std::function<QStringList(const QString&)> AChoices,
                                                     QWidget* AParent)
    : QWidget(AParent), FBar(ABar) {
  auto* flow = new TFlowLayout(this);
  // Handlers capture the index i rather than a reference, and look the filter up again on each
  // event.
  for (int i = 0; i < FBar.Count(); ++i) {
    TCVBRecordFilter& filter = FBar.Filter(i);
    auto* group = new QWidget(this);
    auto* row = new QHBoxLayout(group);
    row->setContentsMargins(0, 0, 0, 0);
    // An empty caption falls back to the field name; ApplyLanguage repeats the same rule.
    auto* on = new QCheckBox(filter.Caption.isEmpty() ? filter.FieldName : filter.Caption, group);
    // Skipped while ShowFilters sets the check state, so refreshing never counts as a user change.
    connect(on, &QCheckBox::toggled, this, [this, i](bool AOn) {
      if (FShowing) return;
      FBar.Filter(i).Active = AOn;
      FBar.FilterChanged(i);
    });
    row->addWidget(on);
    QWidget* editor = nullptr;
    switch (filter.Kind) {
      case rfkCheckList: {
        auto* list = new QListWidget(group);
        for (const QString& entry : filter.Items) {
          // Entries are "value=caption": the part before the first '=' becomes the item data and
          // the rest is shown. An entry without '=' serves as both; for example, "A=Active" shows
          // "Active" and keeps "A".
          const int eq = entry.indexOf(u'=');
          auto* item = new QListWidgetItem(eq < 0 ? entry : entry.mid(eq + 1), list);
          item->setData(Qt::UserRole, eq < 0 ? entry : entry.left(eq));
          item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
          item->setCheckState(Qt::Unchecked);
        }
        connect(list, &QListWidget::itemChanged, this, [this, i, list] {
          if (FShowing) return;
          // Rebuilds the whole checked list from every row, in row order, on each single change.
          QVariantList checked;
          for (int r = 0; r < list->count(); ++r)
            if (list->item(r)->checkState() == Qt::Checked) checked << list->item(r)->data(Qt::UserRole);
          FBar.Filter(i).Checked = checked;
          FBar.FilterChanged(i);
        });
        editor = list;
        break;
      }
      case rfkLookup: {
        auto* combo = new QComboBox(group);
        // The empty first item with null data means no look-up value; ShowFilters selects it for a
        // null LookupID.
        combo->addItem(QString(), QVariant());
        const QStringList choices = AChoices ? AChoices(filter.FieldName) : QStringList();
        for (const QString& choice : choices) {
          const int eq = choice.indexOf(u'=');
          // The id part is stored as a qint64, so findData in ShowFilters must look it up as
          // toLongLong to match.
          combo->addItem(choice.mid(eq + 1), choice.left(eq).toLongLong());
        }
        connect(combo, &QComboBox::currentIndexChanged, this, [this, i, combo] {
          if (FShowing) return;
          FBar.Filter(i).LookupID = combo->currentData();
          FBar.FilterChanged(i);
        });
        editor = combo;
        break;
      }
      case rfkPeriod: {
        auto* period = new QWidget(group);
        auto* dates = new QHBoxLayout(period);
        dates->setContentsMargins(0, 0, 0, 0);
        auto* from = NewDateEdit(period);
        auto* to = NewDateEdit(period);
        dates->addWidget(from);
        dates->addWidget(to);
        // Either date edit writes both dates, so From and To always come from the widgets
        // together.
        const auto changed = [this, i, from, to] {
          if (FShowing) return;
          FBar.Filter(i).From = DateValue(from);
          FBar.Filter(i).To = DateValue(to);
          FBar.FilterChanged(i);
        };
        connect(from, &QDateEdit::dateChanged, this, changed);
        connect(to, &QDateEdit::dateChanged, this, changed);
        editor = period;
        break;
      }
      // If the control has no CreateWidget, or it returns null, an empty placeholder is used, so
      // FEditors still gets an entry at index i.
      case rfkCustom: {
        TCVBCustomFilterControl& control = *filter.Control;
        editor = control.CreateWidget ? control.CreateWidget(control, group) : nullptr;
        if (!editor) editor = new QWidget(group);
        // FShowing is still false here, so this runs the toggled handler: the filter is set Active
        // and FilterChanged(i) is called during construction.
        on->setChecked(true);
        break;
      }
      case rfkText: {
        auto* text = new QLineEdit(group);
        // No FShowing check is needed, because textEdited fires only on user edits, never on the
        // setText in ShowFilters.
        connect(text, &QLineEdit::textEdited, this, [this, i](const QString& AText) {
          FBar.Filter(i).Text = AText;
          FBar.FilterChanged(i);
        });
        editor = text;
        break;
      }
    }
    // The editor is appended at the same index as its switch.
    row->addWidget(editor);
    FSwitches << on;
    FEditors << editor;
    flow->addWidget(group);
  }
  auto* execute = new QPushButton(this);
  auto* clear = new QPushButton(this);
  execute->setObjectName(QStringLiteral("Filter"));
  clear->setObjectName(QStringLiteral("ClearFilters"));
  SetTextKey(execute, QStringLiteral("Filter"));
  SetTextKey(clear, QStringLiteral("ClearFilters"));
  // Wraps a bar action so that an Exception becomes an error message when a main interface exists;
  // other exception types are not caught here.
  const auto run = [this](const std::function<void()>& AWork) {
    try {
      AWork();
    } catch (const Exception& e) {
      if (IMainInterface* main = HostMainInterface()) main->Messages()->ShowMessage(mtError, e.Message());
    }
  };
  connect(execute, &QPushButton::clicked, this, [this, run] { run([this] { FBar.ExecuteFilters(); }); });
  connect(clear, &QPushButton::clicked, this, [this, run] {
    run([this] { FBar.ClearAllFilters(); });
    // Runs even when clearing raised, so the widgets show whatever state the bar is left in.
    ShowFilters();
  });
  flow->addWidget(execute);
  flow->addWidget(clear);
  // The first fill, once every switch and editor exists.
  ShowFilters();
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, this, &TCVBRecordFilterBarWidget::ApplyLanguage);
}

void TCVBRecordFilterBarWidget::ApplyLanguage() {
  // Bounded by both counts, so a bar that grew after construction does not index past FSwitches.
  for (int i = 0; i < FBar.Count() && i < FSwitches.size(); ++i) {
    const TCVBRecordFilter& filter = FBar.Filter(i);
    static_cast<QCheckBox*>(FSwitches[i])->setText(filter.Caption.isEmpty() ? filter.FieldName : filter.Caption);
  }
}

// QList::value gives nullptr for an out-of-range index; the same holds for Editor.
QWidget* TCVBRecordFilterBarWidget::Switch(int AIndex) const { return FSwitches.value(AIndex); }

QWidget* TCVBRecordFilterBarWidget::Editor(int AIndex) const { return FEditors.value(AIndex); }

void TCVBRecordFilterBarWidget::ShowFilters() {
  FShowing = true;
  // Expects one switch and one editor per filter, as built in the constructor; a bar that has
  // grown since would index past them.
  for (int i = 0; i < FBar.Count(); ++i) {
    const TCVBRecordFilter& filter = FBar.Filter(i);
    static_cast<QCheckBox*>(FSwitches[i])->setChecked(filter.Active);
    switch (filter.Kind) {
      case rfkCheckList: {
        auto* list = static_cast<QListWidget*>(FEditors[i]);
        for (int r = 0; r < list->count(); ++r) {
          const QVariant value = list->item(r)->data(Qt::UserRole);
          bool on = false;
          // Values are compared as strings, so variants of different types match by their text;
          // any match checks the row.
          for (const QVariant& checked : filter.Checked) on = on || checked.toString() == value.toString();
          list->item(r)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
        }
        break;
      }
      case rfkLookup: {
        auto* combo = static_cast<QComboBox*>(FEditors[i]);
        // A null LookupID shows the empty first item, and so does an id missing from the combo,
        // where findData's -1 is raised to 0 by qMax.
        combo->setCurrentIndex(qMax(0, filter.LookupID.isNull() ? 0 : combo->findData(filter.LookupID.toLongLong())));
        break;
      }
      case rfkPeriod: {
        // findChildren returns the two date edits in creation order, so from comes first and to
        // second.
        const auto dates = FEditors[i]->findChildren<QDateEdit*>();
        dates[0]->setDate(filter.From > MinDateTime ? DateTimeToQDate(filter.From) : NoDate);
        dates[1]->setDate(filter.To > MinDateTime ? DateTimeToQDate(filter.To) : NoDate);
        break;
      }
      case rfkText: static_cast<QLineEdit*>(FEditors[i])->setText(filter.Text); break;
      case rfkCustom:
        // FShowing does not reach the control's own widget; its OnShow must keep its change
        // handlers quiet itself.
        if (filter.Control->OnShow) filter.Control->OnShow();
        break;
    }
  }
  FShowing = false;
}
