/*
 * Registers the forex module's data module and two forms through one ordered step table handed to
 * the host during static initialisation. The first step creates the lists those registrations go
 * into, and the accessors at the end expose them.
 */
#include "modules/forexa/_PluginModuleRegistration.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/ClientPluginBaseGUI.h"
#include "host/framework/RegistrationTable.h"

#include "trading/forex/_dmForexaMain.h"
#include "trading/forex/ui/_frmForexa.h"
#include "trading/forex/ui/_frmForexaConfig.h"

namespace {

// These are null until the first step runs and set back to null by its undo.
TPluginFormClassList* formClasses = nullptr;
TDataModuleClassList* dataModuleClasses = nullptr;

void CreateClassLists() {
  formClasses = new TPluginFormClassList;
  dataModuleClasses = new TDataModuleClassList;
}

// Undoing the first step frees both lists whole; the data-module and form steps have no undo of
// their own.
void FreeClassLists() {
  delete formClasses;
  formClasses = nullptr;
  delete dataModuleClasses;
  dataModuleClasses = nullptr;
}

// The class reference as template argument gives each step a plain function with no parameters.
template <const TDataModuleClass& Class>
void RegisterDataModule() {
  TClientPluginBase::RegisterPluginDataModule(Class, dataModuleClasses);
}

template <const TPluginFormClass& Class>
void RegisterForm() {
  TClientPluginBaseGUI::RegisterPluginFormClass(Class, formClasses);
}

#define NWM_DATA_MODULE(Unit, Class) {Unit, "data module " #Class, &RegisterDataModule<Class::ClassRef>, nullptr}
#define NWM_FORM(Unit, Class) {Unit, "form " #Class, &RegisterForm<Class::ClassRef>, nullptr}

constexpr TRegistrationStep Steps[] = {
    {"_PluginModuleRegistration", "class lists", &CreateClassLists, &FreeClassLists},
    NWM_DATA_MODULE("_dmForexaMain", TdmForexaMain),
    NWM_FORM("_frmForexa", TfrmForexa),
    NWM_FORM("_frmForexaConfig", TfrmForexaConfig),
};
// The same table serves every build, since this unit has no server-only variant of its steps.
constexpr TRegistrationTable Table{"Forexa", Steps, int(std::size(Steps))};

// Hands the table over and nothing more: no registration may raise inside a static initialiser.
[[maybe_unused]] const bool handed = (HandRegistrationTable(&Table), true);

}  // namespace

// These return null before the first step has run and after its undo.
TDataModuleClassList* PluginDataModuleClasses() { return dataModuleClasses; }
TPluginFormClassList* PluginFormClasses() { return formClasses; }
