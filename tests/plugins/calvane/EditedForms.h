#pragma once
// The client's forms and panels that edit data, as the table test of typed values (test_ClientQuestionsUi)
// walks them: each opened from its menu entry, with the fields a clerk types into (a money value and a
// text where the form has them) and the rows they need.
//
// A form joins the test by one entry in EditedForms(): its menu entry, its object name, the fields in the
// order they are typed (a grid's cell or a detail viewer's field, named by the object names of the grid or
// viewer; a pop-up's viewer is found in the pop-up's window; an editor of its own, such as a spin box, with
// where its value is stored) and, where the form needs them, rows inserted before the client opens it
// (Seed), steps before a field is typed (Before: a page shown, a row chosen, a pop-up opened by its
// button) and the way from what the menu entry shows to the form (Reach: an address's card opened from the
// list, a dialog opened by a button). A modal dialog (Dialog) runs its cases while it is open: its Cancel
// button, Esc and its window's close button take the places of the tab and the main window; a menu of the
// menu bar and the language are out of reach while it is open. Every case of the table then runs for it:
// nothing else is written.
#include "host/data/ClientSQL.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"

#include "CalvaneGridUi.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <QTreeView>

#include <functional>
#include <vector>

// Where a typed value is stored: the row of ATable whose AKey holds AValue. A new row (a dialog's, not
// stored yet) is found by its typed value.
struct TStoredAt {
  QString Table;
  QString Key;
  QVariant Value;
};

// Where the clerk types: the cell of the current row of a grid, a detail viewer's field, or an editor of
// the form's own (a spin box, a line edit).
struct TTypedField {
  enum TWhere { Cell, Panel, Editor };
  TWhere Where;
  const char* Holder;  // the grid's, the viewer's or the editor's object name
  const char* Field;
  const char* Typed;   // the case's number is appended ("90" typed as "901" in case 1)
  // Run before the field is typed (the form, the database).
  std::function<void(QWidget* AForm)> Before = {};
  // An Editor's value: where it is stored (after Before).
  std::function<TStoredAt(QWidget* AForm)> StoredAt = {};
};

struct TEditedForm {
  const char* Menu[2];   // German, English
  const char* Entry[2];  // German, English
  const char* ObjectName;
  std::vector<TTypedField> Fields;
  // From what the menu entry shows to the form; for a dialog it opens it and returns once it closed.
  std::function<QWidget*(QWidget* AShown)> Reach = {};
  bool Dialog = false;  // a modal dialog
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
// The list's first address opened by "Öffnen": its card.
inline QWidget* OpenFirstAddress(QWidget* AList) {
  auto* grid = AList->findChild<TQVGridView*>(QStringLiteral("gvAddresses"));
  if (!grid || grid->model()->rowCount() == 0) return nullptr;
  grid->setCurrentIndex(grid->model()->index(0, 0));
  QTest::mouseClick(AList->findChild<QAbstractButton*>(QStringLiteral("btnOpen")), Qt::LeftButton);
  QApplication::processEvents();
  return AList->window()->findChild<QTabWidget*>()->currentWidget();
}
// The id of the row of ATable whose AField holds AValue (-1: none).
inline qint64 IdOf(const char* ATable, const char* AField, const QVariant& AValue) {
  TClientSQL sql(HostDatabaseRef(), QLatin1String(ATable), csaSelect);
  sql.AddField(QStringLiteral("id"));
  sql.Filters().AddFilter(QLatin1String(AField), AValue);
  sql.Execute();
  return sql.Rows().isEmpty() ? -1 : sql.Rows().first().first().toLongLong();
}
// Chooses the partner named AName in the sales partners' tree, as a click does.
inline void ChoosePartner(QWidget* AForm, const QString& AName) {
  auto* tree = AForm->findChild<QTreeView*>(QStringLiteral("PersonStructureViewer"));
  if (!tree) return;
  const QModelIndexList found =
      tree->model()->match(tree->model()->index(0, 0), Qt::DisplayRole, AName, 1, Qt::MatchContains | Qt::MatchRecursive | Qt::MatchWrap);
  if (found.isEmpty()) return;
  tree->setCurrentIndex(found.first());
  QApplication::processEvents();
}
// Sam's accounts in "Beraterkonten": a new booking ("Hinzufügen") into his first account type, the
// booking type "Bonus" chosen.
inline void NewBookingForSam(QWidget* AForm) {
  ChoosePartner(AForm, QStringLiteral("Sam"));
  ShowPageOf(AForm, "gvtblAccount");
  auto* grid = AForm->findChild<TQVGridView*>(QStringLiteral("gvtblAccount"));
  if (!grid) return;
  QTest::mouseClick(grid->NavigatorButton(TQVGridView::nbAppend), Qt::LeftButton);
  QApplication::processEvents();
  const int row = grid->model()->rowCount() - 1;
  grid->model()->setData(grid->model()->index(row, Column(grid, QStringLiteral("accounttypeid"))), IdOf("nwm_accounttypes", "accountfunction", 0));
  grid->model()->setData(grid->model()->index(row, Column(grid, QStringLiteral("payrecordtypeid"))), IdOf("nwm_payrecordtype", "descr", "Bonus"));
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
      // "Beraterkonten": a bonus for Sam, its amount typed into the new booking.
      {{"Vertrieb", "Sales"}, {"Beraterkonten", "Sales accounts"}, "frmPluginPersons", {{TTypedField::Cell, "gvtblAccount", "amount", "250", NewBookingForSam}}},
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
      // The address card opened from the list: the address's name (the card posts each value confirmed).
      {{"Adressen", "Addresses"}, {"Adressen", "Addresses"}, "addressCard", {{TTypedField::Panel, "dvAddress", "name", "Getippt"}}, OpenFirstAddress},
      // The new-address dialog: a person's name, in a row stored by OK alone.
      {{"Adressen", "Addresses"}, {"Neue Adresse...", "New address..."}, "dlgNewAddress", {{TTypedField::Panel, "fields", "name", "Getippt"}}, {}, true},
      // "Neuer Partner" takes nothing typed: its career level and currency are choices, its new address is
      // typed in the new-address dialog above and stored with the partner.
  };
  return forms;
}
