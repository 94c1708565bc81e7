/*
 * Holds five editor forms as a static table. Each entry gives the form's menu path in German and
 * English and the object name the opened form carries. It also gives a function that casts the
 * form to its concrete class and returns its grid, and the table and column where the typed value
 * should arrive. EditorForms() returns a span over a function-local static array, so every call
 * sees the same entries for the whole run. Only the career plan entry sets Career.
 */
#pragma once
// The general calculation module's editor forms that close their own way, each with a cell to type into.

#include "plugins/src/generalcalc-ui/_frmCalvaneCarreerPlan.h"
#include "plugins/src/generalcalc-ui/_frmCalvanePayOutSettings.h"
#include "plugins/src/generalcalc-ui/_frmNWMDealedVolumeSettings.h"
#include "plugins/src/generalcalc-ui/_frmNWMProportionallyBookings.h"
#include "plugins/src/generalcalc-ui/_frmPluginCalvaneFixedCalcRec.h"

#include "host/ui/QVGridView.h"

#include <functional>
#include <span>

struct TEditorForm {
  const char* Menu[2];   // German, English
  const char* Entry[2];  // German, English
  const char* ObjectName;
  // Uses an unchecked static_cast, so the caller must pass the form whose object name is
  // ObjectName; any other widget gives an invalid pointer.
  std::function<TQVGridView*(QWidget*)> Grid;
  const char* Table;
  const char* Field;
  const char* Typed;
  bool Career;  // asks about the typed text alone, then stores as it closes (a failure offers to drop)
};

inline std::span<const TEditorForm> EditorForms()
{
  // Initialised once on the first call; the static lifetime keeps the span returned below valid
  // after the function returns.
  static const TEditorForm forms[] = {
      {{"Konfiguration", "Configuration"}, {"Auszahlungen", "Payouts"}, "frmCalvanePayOutSettings",
       [](QWidget* AForm) { return static_cast<TfrmCalvanePayOutSettings*>(AForm)->Grid(); }, "nwmgc_payoutsettings", "descr", "Getippt", false},
      {{"Konfiguration", "Configuration"}, {"Volumenberechnung", "Volume calculation"}, "frmNWMDealedVolumeSettings",
       [](QWidget* AForm) { return static_cast<TfrmNWMDealedVolumeSettings*>(AForm)->Grid(); }, "nwmgc_dealedvolsettings", "dvolfactor", "7", false},
      {{"Konfiguration", "Configuration"}, {"Proportionale Verteilung", "Proportional distribution"}, "frmNWMProportionallyBookings",
       [](QWidget* AForm) { return static_cast<TfrmNWMProportionallyBookings*>(AForm)->BookingsGrid(); }, "nwmgc_proportionallybookings", "title",
       "Getippt", false},
      {{"Vertrieb", "Sales"}, {"Fix-Buchungen", "Fixed bookings"}, "frmPluginCalvaneFixedCalcRec",
       [](QWidget* AForm) { return static_cast<TfrmPluginCalvaneFixedCalcRec*>(AForm)->Grid(); }, "nwmgc_fixedcalcrecords", "descr", "Getippt", false},
      {{"Konfiguration", "Configuration"}, {"Karrierepläne", "Career plans"}, "frmCalvaneCarreerPlan",
       [](QWidget* AForm) { return static_cast<TfrmCalvaneCarreerPlan*>(AForm)->CareerTypesGrid(); }, "nwmgc_careertype", "title", "Getippt", true},
  };
  // The span's size, five, is taken from the array.
  return forms;
}
