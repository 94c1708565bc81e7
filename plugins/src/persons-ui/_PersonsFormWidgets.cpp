/*
 * Helpers shared by the persons forms. Language and error display pass straight through to the
 * host's functions. Look-up combos are filled from a schema's rows, with their "descr" text and
 * "id" data behind a leading empty entry. A report pop-up can gain a delivery action, and grid
 * columns are widened to their header hints. Date edits treat their minimum date as "no date",
 * which DateOf and SetDate map to and from MinDateTime.
 */
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"

#include "plugins/src/persons/_dmPluginNWMCalculations.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"
#include "host/ui/FormErrors.h"
#include "host/ui/ReportPopupMenu.h"

#include <QAbstractButton>
#include <QAction>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>

#include <QComboBox>
#include <QDateEdit>

QString PersonsFormLanguage() { return TCVBLang::ActiveLanguage(); }

void ShowPersonsFormError(const QString& AText) { ShowFormError(AText); }

bool RunShowingErrors(const std::function<void()>& AWork) { return RunShowingFormErrors(AWork); }

// The rows the user may see, in the schema's order.
void FillLookupCombo(QComboBox* ACombo, const QString& ASchema, const QVariant& ASelected) {
  ACombo->clear();
  // The empty first entry carries a null QVariant, so LookupComboValue answers null while nothing
  // is chosen.
  ACombo->addItem(QString(), QVariant());
  TQVCustomRecordSet rows(HostDatabaseRef(), ASchema);
  rows.SetSelectFields({QStringLiteral("descr")});
  rows.Open();
  for (int row = 0; row < rows.RecordCount(); ++row)
    ACombo->addItem(rows.Value(row, QStringLiteral("descr")).toString(), rows.Value(row, QStringLiteral("id")));
  // Selecting after the fill keeps ASelected chosen even though clear() reset the combo.
  SetLookupComboValue(ACombo, ASelected);
}

QVariant LookupComboValue(const QComboBox* ACombo) { return ACombo->currentData(); }

void SetLookupComboValue(QComboBox* ACombo, const QVariant& AValue) {
  // An AValue that does not convert reads as -1 while unconvertible item data reads as -2, so the
  // two never match each other. The loop starts at 1, past the empty entry. With no match index
  // stays 0, the empty entry; with duplicate ids the last matching item wins.
  const qint64 id = VarToInt64Def(AValue, -1);
  int index = 0;
  for (int i = 1; i < ACombo->count(); ++i)
    if (VarToInt64Def(ACombo->itemData(i), -2) == id) index = i;
  ACombo->setCurrentIndex(index);
}

TClientPluginBaseGUI* PersonsPlugin() {
  // Answers nullptr both when the data module is absent and when its plug-in is not a
  // TClientPluginBaseGUI.
  return dmPluginNWMCalculations ? dynamic_cast<TClientPluginBaseGUI*>(dmPluginNWMCalculations->Plugin()) : nullptr;
}

QMenu* ShowReportPopup(TReportButton& AButton, QAbstractButton* AUnder, QWidget* AParent, const QString& ADeliverText) {
  // The menu has AParent as its Qt parent, so AParent owns it.
  auto* menu = new TReportPopupMenu(AButton, HostDatabaseRef(), AParent);
  // The templates are read each time the menu shows; the delivery comes after them.
  if (!ADeliverText.isEmpty())
    QObject::connect(menu, &QMenu::aboutToShow, AParent, [menu, &AButton, ADeliverText] {
      menu->addSeparator();
      QAction* deliver = menu->addAction(ADeliverText);
      deliver->setObjectName(QStringLiteral("mnuDeliver"));
      // Errors raised by the delivery are shown through RunShowingErrors instead of leaving the Qt
      // slot.
      QObject::connect(deliver, &QAction::triggered, menu, [&AButton] { RunShowingErrors([&AButton] { AButton.ExecuteCRMDelivery(); }); });
    });
  // popup() does not block: the menu opens at AUnder's bottom-left corner and the function returns
  // at once.
  menu->popup(AUnder->mapToGlobal(QPoint(0, AUnder->height())));
  return menu;
}

void WidenColumnsToCaptions(QTableView* AGrid) {
  for (int column = 0; column < AGrid->model()->columnCount(); ++column)
    if (!AGrid->isColumnHidden(column))
      AGrid->setColumnWidth(column, std::max(AGrid->columnWidth(column), AGrid->horizontalHeader()->sectionSizeHint(column)));
}

namespace {
const QDate NoDate(1900, 1, 1);  // the date edits' "no date"
}

QDateEdit* MakeDateEdit(QWidget* AParent, const char* AName) {
  auto* edit = new QDateEdit(AParent);
  edit->setObjectName(QLatin1String(AName));
  edit->setCalendarPopup(true);
  edit->setMinimumDate(NoDate);
  // Qt shows the special value text when the edit holds its minimum date, so NoDate displays
  // blank. The text is a space because an empty special value text turns the feature off.
  edit->setSpecialValueText(QStringLiteral(" "));
  edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
  return edit;
}

// Any date at or below NoDate reads as MinDateTime. Because NoDate is also the edit's minimum, in
// practice only NoDate itself does.
TDateTime DateOf(const QDateEdit* AEdit) { return AEdit->date() <= NoDate ? MinDateTime : QDateToDateTime(AEdit->date()); }

// MinDateTime is written as NoDate and shows blank; any other value keeps only its date part.
void SetDate(QDateEdit* AEdit, TDateTime AValue) { AEdit->setDate(AValue == MinDateTime ? NoDate : DateTimeToQDateTime(AValue).date()); }
