#pragma once
// The client's forms and panels that edit data, as the table test of typed values (test_ClientQuestionsUi)
// walks them: each opened from its menu entry, with the fields a clerk types into (a money value and a
// text where the form has them) and the rows they need.
//
// A form joins the test by one entry in EditedForms(): its menu entry, its object name, the fields in the
// order they are typed (a grid's cell or a detail viewer's field, named by the object names of the grid or
// viewer; a pop-up's viewer is found in the pop-up's window) and, where the form needs them, rows inserted
// before the client opens it (Seed) and steps before a field is typed (Before: a page shown, a row chosen,
// a pop-up opened by its button). Every case of the table then runs for it: nothing else is written.
#include "host/data/ClientSQL.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/ui/QVGridView.h"

#include "CalvaneGridUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTabWidget>
#include <QTest>

#include <functional>
#include <vector>

// Where the clerk types: the cell of the current row of a grid, or a detail viewer's field.
struct TTypedField {
  enum TWhere { Cell, Panel };
  TWhere Where;
  const char* Holder;  // the grid's or the viewer's object name
  const char* Field;
  const char* Typed;   // the case's number is appended ("90" typed as "901" in case 1)
  // Run before the field is typed (the form, the database).
  std::function<void(QWidget* AForm)> Before = {};
};

struct TEditedForm {
  const char* Menu[2];   // German, English
  const char* Entry[2];  // German, English
  const char* ObjectName;
  std::vector<TTypedField> Fields;
};

namespace EditedFormSteps {
// Shows the page (of any page control of the form) that holds the widget AName.
inline void ShowPageOf(QWidget* AForm, const char* AName) {
  QWidget* widget = AForm->findChild<QWidget*>(QLatin1String(AName));
  for (QWidget* page = widget; page && page != AForm; page = page->parentWidget())
    if (auto* pages = qobject_cast<QTabWidget*>(page->parentWidget() ? page->parentWidget()->parentWidget() : nullptr))
      if (pages->indexOf(page) >= 0) pages->setCurrentWidget(page);
  QApplication::processEvents();
}
// Makes the row whose AField holds AValue the grid's current row.
inline void ChooseRow(QWidget* AForm, const char* AGrid, const char* AField, const QVariant& AValue) {
  auto* grid = AForm->findChild<TQVGridView*>(QLatin1String(AGrid));
  if (!grid) return;
  for (int row = 0; row < grid->model()->rowCount(); ++row)
    if (grid->RecordSet()->Value(row, QLatin1String(AField)).toString() == AValue.toString()) {
      grid->setCurrentIndex(grid->model()->index(row, qMax(0, Column(grid, QLatin1String(AField)))));
      QApplication::processEvents();
      return;
    }
}
// Clicks a button of a grid's button bar, as the clerk does.
inline void ClickUserButton(QWidget* AForm, const char* AGrid, int AButton) {
  auto* grid = AForm->findChild<TQVGridView*>(QLatin1String(AGrid));
  if (!grid || !grid->UserButton(AButton)) return;
  QTest::mouseClick(grid->UserButton(AButton), Qt::LeftButton);
  QApplication::processEvents();
}
}  // namespace EditedFormSteps

// Rows the forms need beyond the example organisation.
inline void SeedEditedForms(TDatabase& ADatabase) {
  const auto insert = [&ADatabase](const char* ATable, const QVariantMap& AValues) {
    TClientSQL sql(ADatabase, QLatin1String(ATable), csaInsert);
    for (auto it = AValues.begin(); it != AValues.end(); ++it) sql.AddField(it.key(), it.value());
    sql.Execute();
  };
  insert("nwmgc_payoutsettings", {{"priority", 1}, {"descr", "Provision"}, {"payoutmode", 0}});
  insert("nwmgc_dealedvolsettings", {{"dvolfactor", 2}});
  insert("nwmgc_proportionallybookings", {{"globalrecuid", "{P1}"}, {"title", "Verteilung"}});
  insert("nwm_contractstates", {{"descr", "Aktiv"}});
  // An account type with a maximum balance (its settings panel shows it).
  insert("nwm_accounttypes", {{"descr", "Limitkonto"}, {"accountfunction", 1}, {"maxbalance", 100}});
}

inline const std::vector<TEditedForm>& EditedForms() {
  using namespace EditedFormSteps;
  static const std::vector<TEditedForm> forms = {
      {{"Vertrieb", "Sales"},
       {"Fix-Buchungen", "Fixed bookings"},
       "frmPluginCalvaneFixedCalcRec",
       {{TTypedField::Cell, "gvRecords", "amount", "90"}, {TTypedField::Cell, "gvRecords", "descr", "Getippt"}}},
      {{"Konfiguration", "Configuration"}, {"Auszahlungen", "Payouts"}, "frmCalvanePayOutSettings", {{TTypedField::Cell, "gvSettings", "descr", "Getippt"}}},
      {{"Konfiguration", "Configuration"},
       {"Produkte", "Products"},
       "frmPluginPersonsConfig",
       {{TTypedField::Cell, "gvContractStates", "descr", "Getippt", [](QWidget* AForm) { ShowPageOf(AForm, "gvContractStates"); }}}},
      // "Kontoarten": the account type's name in the list, its maximum balance in the panel beside it.
      {{"Konfiguration", "Configuration"},
       {"Produkte", "Products"},
       "frmPluginPersonsConfig",
       {{TTypedField::Cell, "gvAccountTypes", "descr", "Getippt",
         [](QWidget* AForm) {
           ShowPageOf(AForm, "gvAccountTypes");
           ChooseRow(AForm, "gvAccountTypes", "accountfunction", 1);
         }},
        {TTypedField::Panel, "gvAccountSettings", "maxbalance", "90"}}},
      {{"Konfiguration", "Configuration"},
       {"Kommissionen", "Commissions"},
       "frmCalvaneContractBookingsSettings",
       {{TTypedField::Cell, "gvCommissionTypes", "descr", "Getippt", [](QWidget* AForm) { ShowPageOf(AForm, "gvCommissionTypes"); }}}},
      {{"Konfiguration", "Configuration"},
       {"Volumenberechnung", "Volume calculation"},
       "frmNWMDealedVolumeSettings",
       {{TTypedField::Cell, "gvSettings", "dvolfactor", "7"}}},
      // The definition's title in the list, its percentage base in the settings beside it.
      {{"Konfiguration", "Configuration"},
       {"Proportionale Verteilung", "Proportional distribution"},
       "frmNWMProportionallyBookings",
       {{TTypedField::Cell, "gvBookings", "title", "Getippt"}, {TTypedField::Panel, "dvSettings", "payvaluepercentbase", "90"}}},
      // A career type's title in the list, its commission factor in the settings page.
      {{"Konfiguration", "Configuration"},
       {"Karrierepläne", "Career plans"},
       "frmCalvaneCarreerPlan",
       {{TTypedField::Cell, "gvCareerTypes", "title", "Getippt"},
        {TTypedField::Panel, "cxQVDetailViewerSettings", "provfactor", "90",
         [](QWidget* AForm) { ShowPageOf(AForm, "cxQVDetailViewerSettings"); }}}},
  };
  return forms;
}
