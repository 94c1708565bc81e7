/*
 * Each container adds itself to a static list when made and removes itself when destroyed, so
 * Containers answers the living ones in creation order. Items are only appended, and the form
 * class for an item comes from OnGetPluginFormClass.
 */
#include "host/framework/CVBDashboardContainer.h"

namespace {
QList<TCVBDashboardContainer*>& Live() {
  static QList<TCVBDashboardContainer*> containers;
  return containers;
}
}  // namespace

TCVBDashboardContainer::TCVBDashboardContainer(TPluginBaseDataModule* AOwner) : FOwner(AOwner) { Live().append(this); }

TCVBDashboardContainer::~TCVBDashboardContainer() { Live().removeAll(this); }

int TCVBDashboardContainer::AddItem(const QString& AIdentifier, const QString& ACaption) {
  FItems.append({AIdentifier, ACaption});
  return FItems.size() - 1;
}

const TPluginFormClass* TCVBDashboardContainer::GetPluginFormClass(int AItem) {
  const TPluginFormClass* cls = nullptr;
  if (AItem >= 0 && AItem < FItems.size() && OnGetPluginFormClass) OnGetPluginFormClass(this, AItem, cls);
  return cls;
}

QList<TCVBDashboardContainer*> TCVBDashboardContainer::Containers() { return Live(); }
