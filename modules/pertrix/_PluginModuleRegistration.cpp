/*
 * Registers the persons module with the host as one ordered table of steps, built in two variants.
 * The GUI build adds forms, address-card pages, a print link, dialogs and the start-page data
 * module. The server build keeps the REST detail handlers, the data modules, the script modules
 * and the skin class name. Each step holds a unit name, a description, a function to run and an
 * optional undo, generated from templates keyed by class. The first step creates the form and
 * data-module lists that later steps fill and the accessors hand out.
 */
#include "modules/pertrix/_PluginModuleRegistration.h"

#include "host/framework/ClientPluginBase.h"
#include "host/framework/RegistrationTable.h"
#include "host/framework/RestDetailHandler.h"
#include "host/framework/ScriptModuleList.h"
#include "host/framework/SkinPanelClassList.h"

#include "plugins/src/persons/_CVBRestAPIDatabaseAddressContactsTableDetailHandler.h"
#include "plugins/src/persons/_CVBRestAPIDatabaseClaimsTableDetailHandler.h"
#include "plugins/src/persons/_CVBRestAPIDatabaseContractsTableDetailHandler.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"
#include "plugins/src/persons/_fs_NWMCalcDefRTTI.h"
#include "plugins/src/persons-ui/_QVContractProductCoverageControlRTTI.h"
#include "plugins/src/shared/_fs_CVBRecordFormulaProcessorDefRTTI.h"

#ifndef NWM_SERVER_BUILD
#include "host/framework/ClientPluginBaseGUI.h"
#include "host/framework/PrintLinks.h"
#include "plugins/src/persons-ui/_dmPluginNWMStartPageItems.h"
#include "plugins/src/persons-ui/_frmNWMPaymentSplitterConfigWidget.h"
#include "plugins/src/persons-ui/_frmPluginContractDueListWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMAddressDetailWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMCalculations.h"
#include "plugins/src/persons-ui/_frmPluginNWMClaimsAddressDetailWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMContractDetailOverviewWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMProductTypesWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMStartPageContractListWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMStornoSettingsWidget.h"
#include "plugins/src/persons-ui/_frmCVBCustomMultiDetailRecordEditorWidget.h"
#include "plugins/src/persons-ui/_frmCVBPayOutRecordDialogWidget.h"
#include "plugins/src/persons-ui/_frmPluginNWMQuitContractWidget.h"
#include "plugins/src/persons-ui/_frmPluginPersonAddManualPayOutDialogWidget.h"
#include "plugins/src/persons-ui/_frmPluginPersonsWidget.h"
#include "plugins/src/persons-ui/_frmPluginPersonsConfigWidget.h"
#include "plugins/src/persons-ui/_frmPluginPremiumInvoicesWidget.h"
#include "plugins/src/persons-ui/_frmPluginQVNWMProductsWidget.h"
#include "plugins/src/persons-ui/_frmPluginUserACLSettingsWidget.h"
#endif

namespace {

// Created by the first step and deleted by its undo; every form and data-module registration in
// between writes into these.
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

// Each template turns a class into a function with no parameters, so a step can hold it as a plain
// function pointer.
template <const TDataModuleClass& Class>
void RegisterDataModule() {
  TClientPluginBase::RegisterPluginDataModule(Class, dataModuleClasses);
}

template <const TfsRTTIModuleClass& Class>
void AddModule() {
  AddScriptModule(Class);
}
// Script modules are taken out one by one as the steps are undone, unlike forms and data modules.
template <const TfsRTTIModuleClass& Class>
void RemoveModule() {
  RemoveScriptModule(Class);
}

// The handler type supplies both its class reference and its master table name, and the undo
// passes the same pair, so the handler comes off the table it was added to.
template <class THandler>
void RegisterRestHandler() {
  TCVBRestAPIDatabaseCustomDetailTableHandler::RegisterDetailHandler(THandler::ClassRef, QLatin1String(THandler::MasterTable));
}
template <class THandler>
void UnregisterRestHandler() {
  TCVBRestAPIDatabaseCustomDetailTableHandler::UnRegisterDetailHandler(THandler::ClassRef, QLatin1String(THandler::MasterTable));
}

// The skin keeps the name after unload, so a module loaded again in the same process finds it there.
void AddSkinPanelClass() {
  // The Contains check stops a second load in the same process from adding the name again; this
  // step has no undo, so the name stays.
  const QString name = QStringLiteral("TContractCoverageListItem");
  if (!TdxFlickerFreeSkinPanelController::ClassList().Contains(name))
    TdxFlickerFreeSkinPanelController::ClassList().Add(name, true);
}

#ifndef NWM_SERVER_BUILD
// Form registrations have no undo; they leave with the list when the first step is undone.
template <const TPluginFormClass& Class>
void RegisterForm() {
  TClientPluginBaseGUI::RegisterPluginFormClass(Class, formClasses);
}

// A page of the address card: shown on the host's card for users holding its right.
template <const TPluginFormClass& Class>
void RegisterCardPage() {
  // A card page is registered with the address card itself, apart from the form list, so it needs
  // its own undo step; each page follows the form registration of the same class.
  TQVAddressCard::RegisterPageClass(Class);
}
template <const TPluginFormClass& Class>
void UnregisterCardPage() {
  TQVAddressCard::UnregisterPageClass(Class);
}

// Registration and removal pass the same three names: the report link, the component class and the
// design window.
void RegisterPrintLink() {
  dxPSRegisterReportLink(QStringLiteral("TdxTreeViewReportLink"), QStringLiteral("TPersonStructureViewer"),
                         QStringLiteral("TdxfmTVReportLinkDesignWindow"));
}
void UnregisterPrintLink() {
  dxPSUnregisterReportLink(QStringLiteral("TdxTreeViewReportLink"), QStringLiteral("TPersonStructureViewer"),
                           QStringLiteral("TdxfmTVReportLinkDesignWindow"));
}
#endif

// REST handlers and script modules get an undo from these macros, while data modules and forms get
// a null one.
#define NWM_REST_HANDLER(Unit, Class) \
  {Unit, "REST detail handler " #Class, &RegisterRestHandler<Class>, &UnregisterRestHandler<Class>}
#define NWM_SCRIPT_MODULE(Unit, Class) {Unit, "script module " #Class, &AddModule<Class::ClassRef>, &RemoveModule<Class::ClassRef>}
#define NWM_DATA_MODULE(Unit, Class) {Unit, "data module " #Class, &RegisterDataModule<Class::ClassRef>, nullptr}
#define NWM_FORM(Unit, Class) {Unit, "form " #Class, &RegisterForm<Class::ClassRef>, nullptr}

// The order is the module's: the form list's order is what the address-card pages' rights refer to, and
// unloading undoes the steps in reverse.
#ifndef NWM_SERVER_BUILD
constexpr TRegistrationStep Steps[] = {
    {"_PluginModuleRegistration", "class lists", &CreateClassLists, &FreeClassLists},
    NWM_FORM("_frmPluginNWMAddressDetail", TfrmPluginNWMAddressDetailWidget),
    {"_frmPluginNWMAddressDetail", "address card page TfrmPluginNWMAddressDetail",
     &RegisterCardPage<TfrmPluginNWMAddressDetailWidget::ClassRef>, &UnregisterCardPage<TfrmPluginNWMAddressDetailWidget::ClassRef>},
    {"_QVContractProductCoverageControlForm", "skin class name \"TContractCoverageListItem\"", &AddSkinPanelClass, nullptr},
    NWM_SCRIPT_MODULE("_QVContractProductCoverageControlRTTI", TFunctions),
    NWM_REST_HANDLER("_CVBRestAPIDatabaseAddressContactsTableDetailHandler", TCVBRestAPIDatabaseAddressContactsTableDetailHandler),
    NWM_REST_HANDLER("_CVBRestAPIDatabaseContractsTableDetailHandler", TCVBRestAPIDatabaseContractsTableDetailHandler),
    NWM_REST_HANDLER("_CVBRestAPIDatabaseClaimsTableDetailHandler", TCVBRestAPIDatabaseClaimsTableDetailHandler),
    NWM_DATA_MODULE("_dmPluginQVNWMMain", TdmPluginQVNWMMain),
    NWM_SCRIPT_MODULE("_fs_CVBRecordFormulaProcessorDefRTTI", TCVBRecordFormulaProcessorDefRTTIFunctions),
    NWM_SCRIPT_MODULE("_fs_NWMCalcDefRTTI", TNWMCalcDefRTTIFunctions),
    NWM_DATA_MODULE("_dmPluginNWMCalculations", TdmPluginNWMCalculations),
    {"_PersonStructureViewer", "print link of TPersonStructureViewer", &RegisterPrintLink, &UnregisterPrintLink},
    NWM_FORM("_frmPluginPersons", TfrmPluginPersonsWidget),
    NWM_FORM("_frmPluginPersonsConfig", TfrmPluginPersonsConfigWidget),
    NWM_FORM("_frmPluginQVNWMProducts", TfrmPluginQVNWMProductsWidget),
    NWM_FORM("_frmPluginNWMCalculations", TfrmPluginNWMCalculations),
    NWM_FORM("_frmPluginNWMProductTypes", TfrmPluginNWMProductTypesWidget),
    NWM_FORM("_frmPluginNWMContractDetailOverview", TfrmPluginNWMContractDetailOverviewWidget),
    NWM_FORM("_frmPluginContractDueList", TfrmPluginContractDueListWidget),
    NWM_FORM("_frmPluginNWMStornoSettings", TfrmPluginNWMStornoSettingsWidget),
    NWM_FORM("_frmNWMPaymentSplitterConfig", TfrmNWMPaymentSplitterConfigWidget),
    NWM_DATA_MODULE("_dmPluginNWMStartPageItems", TdmPluginNWMStartPageItems),
    NWM_FORM("_frmPluginNWMClaimsAddressDetail", TfrmPluginNWMClaimsAddressDetailWidget),
    {"_frmPluginNWMClaimsAddressDetail", "address card page TfrmPluginNWMClaimsAddressDetail",
     &RegisterCardPage<TfrmPluginNWMClaimsAddressDetailWidget::ClassRef>, &UnregisterCardPage<TfrmPluginNWMClaimsAddressDetailWidget::ClassRef>},
    NWM_FORM("_frmPluginPremiumInvoices", TfrmPluginPremiumInvoicesWidget),
    // Dialogs and pages come after the twelve forms, whose positions stay; no menu offers them.
    NWM_FORM("_frmPluginPersonAddManualPayOutDialog", TfrmPluginPersonAddManualPayOutDialogWidget),
    NWM_FORM("_frmCVBPayOutRecordDialog", TfrmCVBPayOutRecordDialogWidget),
    NWM_FORM("_frmCVBCustomMultiDetailRecordEditor", TfrmCVBCustomMultiDetailRecordEditorWidget),
    NWM_FORM("_frmPluginNWMQuitContract", TfrmPluginNWMQuitContractWidget),
    {"_frmPluginNWMQuitContract", "quit-contract dialog of the calculation data module",
     &TfrmPluginNWMQuitContractWidget::RegisterQuitContractDialog, &TfrmPluginNWMQuitContractWidget::UnregisterQuitContractDialog},
    NWM_FORM("_frmPluginUserACLSettings", TfrmPluginSocietyUserACLSettingsWidget),
    NWM_FORM("_frmPluginUserACLSettings", TfrmPluginAgencyUserACLSettingsWidget),
    // The start page's lists (the start-page data module names them).
    NWM_FORM("_frmPluginNWMStartPageContractList", TfrmPluginNWMStartPageContractDueListWidget),
    NWM_FORM("_frmPluginNWMStartPageContractList", TfrmPluginNWMStartPageContractListWidget),
};
// Each build names its table differently, and std::size takes the step count from that build's
// array.
constexpr TRegistrationTable Table{"Pertrix", Steps, int(std::size(Steps))};
#else
// The server build: no form, no print link, no start-page data module; the form list is never handed over.
constexpr TRegistrationStep Steps[] = {
    {"_PluginModuleRegistration", "class lists", &CreateClassLists, &FreeClassLists},
    NWM_REST_HANDLER("_CVBRestAPIDatabaseAddressContactsTableDetailHandler", TCVBRestAPIDatabaseAddressContactsTableDetailHandler),
    NWM_REST_HANDLER("_CVBRestAPIDatabaseContractsTableDetailHandler", TCVBRestAPIDatabaseContractsTableDetailHandler),
    NWM_REST_HANDLER("_CVBRestAPIDatabaseClaimsTableDetailHandler", TCVBRestAPIDatabaseClaimsTableDetailHandler),
    NWM_DATA_MODULE("_dmPluginQVNWMMain", TdmPluginQVNWMMain),
    NWM_SCRIPT_MODULE("_fs_CVBRecordFormulaProcessorDefRTTI", TCVBRecordFormulaProcessorDefRTTIFunctions),
    NWM_SCRIPT_MODULE("_fs_NWMCalcDefRTTI", TNWMCalcDefRTTIFunctions),
    NWM_DATA_MODULE("_dmPluginNWMCalculations", TdmPluginNWMCalculations),
    {"_QVContractProductCoverageControlForm", "skin class name \"TContractCoverageListItem\"", &AddSkinPanelClass, nullptr},
    NWM_SCRIPT_MODULE("_QVContractProductCoverageControlRTTI", TFunctions),
};
// In the server build the skin class name and the coverage script module come last, after the
// calculation data module, which is a different order from the GUI build.
constexpr TRegistrationTable Table{"PertrixServer", Steps, int(std::size(Steps))};
#endif

// Hands the table over and nothing more: no registration may raise inside a static initialiser.
[[maybe_unused]] const bool handed = (HandRegistrationTable(&Table), true);

}  // namespace

// These return null before the first step has run and after its undo; in the server build the form
// list is still created and freed, but stays empty.
TDataModuleClassList* PluginDataModuleClasses() { return dataModuleClasses; }
TPluginFormClassList* PluginFormClasses() { return formClasses; }
