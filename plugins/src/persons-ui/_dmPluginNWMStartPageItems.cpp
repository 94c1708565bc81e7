/*
 * Registers the persons module's start-page data module, which offers two dashboard items and
 * picks the form class for each. The constructor adds both items with empty captions and routes
 * the container's form-class request to CVBDashboardContrainerGetPluginFormClass. It then captions
 * the items in the active language and publishes itself in the global pointer. The destructor
 * clears that pointer only if it still points here.
 */
#include "plugins/src/persons-ui/_dmPluginNWMStartPageItems.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons-ui/_frmPluginNWMStartPageContractListWidget.h"

#include "host/framework/CVBLang.h"

TdmPluginNWMStartPageItems* dmPluginNWMStartPageItems = nullptr;

const TDataModuleClass TdmPluginNWMStartPageItems::ClassRef{"TdmPluginNWMStartPageItems", [](TClientPluginBase* AOwner) -> TPluginBaseDataModule* { return new TdmPluginNWMStartPageItems(AOwner); }};

TdmPluginNWMStartPageItems::TdmPluginNWMStartPageItems(TClientPluginBase* AOwner) : TPluginBaseDataModule(AOwner), CVBDashboardContrainer(this) {
  // SetLanguage and the form-class switch address these items by the enum's indexes 0 and 1.
  CVBDashboardContrainer.AddItem(QStringLiteral("{73D025FF-22D6-4675-91C2-83BC983949CA}"), QString());
  CVBDashboardContrainer.AddItem(QStringLiteral("{CF7C0BD1-74FC-470F-8DA6-02D4C6363957}"), QString());
  CVBDashboardContrainer.OnGetPluginFormClass = [this](TCVBDashboardContainer* ASender, int AItem, const TPluginFormClass*& AClass) {
    CVBDashboardContrainerGetPluginFormClass(ASender, AItem, AClass);
  };
  SetLanguage();
  dmPluginNWMStartPageItems = this;
}

TdmPluginNWMStartPageItems::~TdmPluginNWMStartPageItems() {
  // A newer instance that has already replaced the global stays published.
  if (dmPluginNWMStartPageItems == this) dmPluginNWMStartPageItems = nullptr;
}

void TdmPluginNWMStartPageItems::SetLanguage() {
  // The active language is read on each call, so calling this again after a language switch
  // re-captions both items.
  const QString language = TCVBLang::ActiveLanguage();
  CVBDashboardContrainer.SetCaption(ItemContractDueList, ListFormsTexts().Text(QStringLiteral("IDS_CAPCONTDUELIST"), language));
  CVBDashboardContrainer.SetCaption(ItemContractList, ListFormsTexts().Text(QStringLiteral("IDS_CAPCONTLIST"), language));
}

void TdmPluginNWMStartPageItems::CVBDashboardContrainerGetPluginFormClass(TCVBDashboardContainer*, int AItem, const TPluginFormClass*& APluginFormClass) {
  // Any other index leaves APluginFormClass as the container passed it in.
  switch (AItem) {
    case ItemContractDueList: APluginFormClass = &TfrmPluginNWMStartPageContractDueListWidget::ClassRef; break;
    case ItemContractList: APluginFormClass = &TfrmPluginNWMStartPageContractListWidget::ClassRef; break;
    default: break;
  }
}
