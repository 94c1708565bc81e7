#pragma once
// A module's items of the client's start page: each an identifier and a caption, shown by a form of the
// module that the container names per item (OnGetPluginFormClass). A container belongs to a data module
// and is listed for the start page while it lives.
#include "host/framework/FrameworkExport.h"

#include <QList>
#include <QString>

#include <functional>

class TPluginBaseDataModule;
struct TPluginFormClass;

struct TCVBDashboardItem {
  QString Identifier;
  QString Caption;
};

class NWM_FRAMEWORK_EXPORT TCVBDashboardContainer {
public:
  explicit TCVBDashboardContainer(TPluginBaseDataModule* AOwner);
  ~TCVBDashboardContainer();
  TCVBDashboardContainer(const TCVBDashboardContainer&) = delete;
  TCVBDashboardContainer& operator=(const TCVBDashboardContainer&) = delete;

  TPluginBaseDataModule* Owner() const { return FOwner; }
  // Answers the new item's index.
  int AddItem(const QString& AIdentifier, const QString& ACaption);
  int Count() const { return FItems.size(); }
  const TCVBDashboardItem& Item(int AIndex) const { return FItems.at(AIndex); }
  void SetCaption(int AIndex, const QString& ACaption) { FItems[AIndex].Caption = ACaption; }

  // The class of the owner module's forms that shows item AItem; nullptr when the module names none.
  const TPluginFormClass* GetPluginFormClass(int AItem);
  std::function<void(TCVBDashboardContainer* Sender, int AItem, const TPluginFormClass*& APluginFormClass)> OnGetPluginFormClass;

  // The containers of the data modules that live, in the order they were made.
  static QList<TCVBDashboardContainer*> Containers();

private:
  TPluginBaseDataModule* FOwner;
  QList<TCVBDashboardItem> FItems;
};
