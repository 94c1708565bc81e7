// Entry unit of the calculation test module: a deliverable built only for the tests, loaded through the
// host like any other.
#include "TdmCalcTestModule.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/RegistrationTable.h"

namespace {

TDataModuleClassList* dataModules = nullptr;

constexpr TRegistrationStep Steps[] = {
    {"CalcTestModule", "class list", [] { dataModules = new TDataModuleClassList; },
     [] {
       delete dataModules;
       dataModules = nullptr;
     }},
    {"TdmCalcTestModule", "data module TdmCalcTestModule",
     [] { TClientPluginBase::RegisterPluginDataModule(TdmCalcTestModule::ClassRef, dataModules); }, nullptr},
};
constexpr TRegistrationTable Table{"CalcTestModule", Steps, int(std::size(Steps))};
[[maybe_unused]] const bool handed = (HandRegistrationTable(&Table), true);

}  // namespace

extern "C" Q_DECL_EXPORT IClientPlugin* InitProc() noexcept {
  try {
    IClientPlugin* plugin = NewInterfaced<TClientPluginBase>(QStringLiteral("{A40F6908-5240-421E-8126-4D34B8D84555}"),
                                                             NWM_HINSTANCE, dataModules, true);
    plugin->_AddRef();
    return plugin;
  } catch (...) {
    return nullptr;
  }
}
