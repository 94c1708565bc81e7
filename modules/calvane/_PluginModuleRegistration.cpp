/*
 * Describes the general calculation module's load-time registrations as one ordered table of steps
 * and hands it to the host during static initialisation. The first step creates the form and
 * data-module lists, and later steps add script modules, the data module and, outside the server
 * build, the forms. The accessors at the end give the plug-in entry those lists. Each step pairs a
 * function to run with an optional function that undoes it, built here by templates and macros
 * from a class reference.
 */
#include "modules/calvane/_PluginModuleRegistration.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/RegistrationTable.h"
#include "host/framework/ScriptModuleList.h"

#include "plugins/src/generalcalc/_dmCalvaneMain.h"
#include "plugins/src/generalcalc/_fs_CalvaneFunctions.h"
#include "plugins/src/generalcalc/_fs_ExtFuncPluginCalvaneRTTI.h"

#ifndef NWM_SERVER_BUILD
#include "host/framework/ClientPluginBaseGUI.h"
#include "plugins/src/generalcalc-ui/_frmCalvaneCarreerPlan.h"
#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookings.h"
#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookingsSettings.h"
#include "plugins/src/generalcalc-ui/_frmCalvanePayOutSettings.h"
#include "plugins/src/generalcalc-ui/_frmCalvaneProdEditor.h"
#include "plugins/src/generalcalc-ui/_frmNWMDealedVolumeSettings.h"
#include "plugins/src/generalcalc-ui/_frmNWMProportionallyBookings.h"
#include "plugins/src/generalcalc-ui/_frmPluginCalvaneFixedCalcRec.h"
#endif

namespace {

// These are null until the class-lists step runs and null again after its undo, so the accessors
// return null outside that span.
TPluginFormClassList* formClasses = nullptr;
TDataModuleClassList* dataModuleClasses = nullptr;

void CreateClassLists() {
  formClasses = new TPluginFormClassList;
  dataModuleClasses = new TDataModuleClassList;
}

// The lists go away whole: single form and data-module registrations are never withdrawn.
void FreeClassLists() {
  delete formClasses;
  formClasses = nullptr;
  delete dataModuleClasses;
  dataModuleClasses = nullptr;
}

// Taking the class reference as a template argument turns each registration into a function with
// no parameters, which is the shape a step's function pointers have.
template <const TDataModuleClass& Class>
void RegisterDataModule() {
  TClientPluginBase::RegisterPluginDataModule(Class, dataModuleClasses);
}

// Script modules, unlike data modules and forms, are removed one by one, so they get a matching
// remove function.
template <const TfsRTTIModuleClass& Class>
void AddModule() {
  AddScriptModule(Class);
}
template <const TfsRTTIModuleClass& Class>
void RemoveModule() {
  RemoveScriptModule(Class);
}

#ifndef NWM_SERVER_BUILD
template <const TPluginFormClass& Class>
void RegisterForm() {
  TClientPluginBaseGUI::RegisterPluginFormClass(Class, formClasses);
}
#endif

// Each macro builds a step of unit name, description, run and undo; data modules and forms get a
// null undo.
#define NWM_SCRIPT_MODULE(Unit, Class) {Unit, "script module " #Class, &AddModule<Class::ClassRef>, &RemoveModule<Class::ClassRef>}
#define NWM_DATA_MODULE(Unit, Class) {Unit, "data module " #Class, &RegisterDataModule<Class::ClassRef>, nullptr}
#define NWM_FORM(Unit, Class) {Unit, "form " #Class, &RegisterForm<Class::ClassRef>, nullptr}

// The form list's order is the module's form collection (form positions refer to it); unloading undoes
// the steps in reverse.
constexpr TRegistrationStep Steps[] = {
    {"_PluginModuleRegistration", "class lists", &CreateClassLists, &FreeClassLists},
    NWM_SCRIPT_MODULE("_fs_CalvaneFunctions", generalcalc::TFunctions),
    NWM_SCRIPT_MODULE("_fs_ExtFuncPluginCalvaneRTTI", TExtFuncPluginCalvaneRTTIFunctions),
    NWM_DATA_MODULE("_dmCalvaneMain", TdmCalvaneMain),
#ifndef NWM_SERVER_BUILD
    NWM_FORM("_frmCalvaneProdEditor", TfrmCalvaneProdEditor),
    NWM_FORM("_frmCalvaneCarreerPlan", TfrmCalvaneCarreerPlan),
    NWM_FORM("_frmPluginCalvaneFixedCalcRec", TfrmPluginCalvaneFixedCalcRec),
    NWM_FORM("_frmCalvanePayOutSettings", TfrmCalvanePayOutSettings),
    NWM_FORM("_frmCalvaneContractBookings", TfrmCalvaneContractBookings),
    NWM_FORM("_frmCalvaneContractBookingsSettings", TfrmCalvaneContractBookingsSettings),
    NWM_FORM("_frmNWMDealedVolumeSettings", TfrmNWMDealedVolumeSettings),
    NWM_FORM("_frmNWMProportionallyBookings", TfrmNWMProportionallyBookings),
#endif
};
#ifndef NWM_SERVER_BUILD
// The table's name tells the two builds apart, and its step count comes from the array, so it
// follows whichever list the build compiled.
constexpr TRegistrationTable Table{"Calvane", Steps, int(std::size(Steps))};
#else
constexpr TRegistrationTable Table{"CalvaneServer", Steps, int(std::size(Steps))};
#endif

// Hands the table over and nothing more: no registration may raise inside a static initialiser.
[[maybe_unused]] const bool handed = (HandRegistrationTable(&Table), true);

}  // namespace

// Return the lists CreateClassLists made; the plug-in entry passes them on when it builds its
// plug-in object.
TDataModuleClassList* PluginDataModuleClasses() { return dataModuleClasses; }
TPluginFormClassList* PluginFormClasses() { return formClasses; }
