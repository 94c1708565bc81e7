#pragma once
// The start-page data module (client build): the persons module's items of the client's start page, the
// adviser's contract due list and contract list, and the forms that show them.
#include "host/framework/CVBDashboardContainer.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginClasses.h"

class TdmPluginNWMStartPageItems : public TPluginBaseDataModule {
public:
  enum { ItemContractDueList = 0, ItemContractList = 1 };

  explicit TdmPluginNWMStartPageItems(TClientPluginBase* AOwner);
  ~TdmPluginNWMStartPageItems() override;
  static const TDataModuleClass ClassRef;

  // The items' captions in the module's language.
  void SetLanguage() override;
  TCVBDashboardContainer& DashboardContainer() { return CVBDashboardContrainer; }
  // The item's index selects its form class; other indexes leave the class as it is.
  void CVBDashboardContrainerGetPluginFormClass(TCVBDashboardContainer* Sender, int AItem, const TPluginFormClass*& APluginFormClass);

private:
  TCVBDashboardContainer CVBDashboardContrainer;
};

// The module's start-page data module while it lives.
extern TdmPluginNWMStartPageItems* dmPluginNWMStartPageItems;
