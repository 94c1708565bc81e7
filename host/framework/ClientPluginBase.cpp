/*
 * Host-side plug-in object: the module identity, the data-module class list (an empty list is
 * served when none was given), rights, and the data modules it adopted in creation order. The
 * destructor destroys those data modules, newest first.
 */
#include "host/framework/ClientPluginBase.h"

#include "host/framework/CVBLang.h"
#include "host/framework/PluginBaseDataModule.h"

#include "host/rtl/Exceptions.h"

TClientPluginBase::TClientPluginBase(const QString& AModuleGUID, HMODULE AInstance,
                                     const TDataModuleClassList* ADataModuleClasses, bool AOwnsDataModules)
    : FModuleGUID(TGUID::fromString(AModuleGUID)),
      FInstance(AInstance),
      FDataModuleClasses(ADataModuleClasses),
      FOwnsDataModules(AOwnsDataModules) {}

TClientPluginBase::~TClientPluginBase() { DestroyDataModules(); }

void TClientPluginBase::RegisterPluginDataModule(const TDataModuleClass& AClass, TDataModuleClassList* AList) {
  // A missing list throws before anything is appended.
  if (!AList) throw Exception(QStringLiteral("Data module %1: the module's class list does not exist").arg(AClass.ClassName));
  AList->append(&AClass);
}

const TDataModuleClassList& TClientPluginBase::DataModuleClasses() const {
  static const TDataModuleClassList none;
  return FDataModuleClasses ? *FDataModuleClasses : none;
}

void TClientPluginBase::AddRights(const QList<TPluginRight>& ARights) { FRights.append(ARights); }

QString TClientPluginBase::RightCaption(const TPluginRight& ARight, const QString& ALanguage) const {
  // The first data module whose language table holds the key answers. An empty language means that
  // module's active language.
  for (const TPluginBaseDataModule* dm : FDataModules)
    if (const TCVBLang* texts = dm->Texts(); texts && texts->Table().Contains(ARight.Key))
      return ALanguage.isEmpty() ? texts->Text(ARight.Key) : texts->Table().Text(ARight.Key, ALanguage);
  return ARight.Key;
}

void TClientPluginBase::AdoptDataModule(TPluginBaseDataModule* ADataModule, const TDataModuleClass& AClass) {
  ADataModule->FClassName = QString::fromUtf8(AClass.ClassName);
  FDataModules.push_back(ADataModule);
}

void TClientPluginBase::DestroyDataModules() {
  while (!FDataModules.empty()) {
    // The pointer is removed before delete. When the object does not own its data modules, they
    // are only forgotten, not freed.
    TPluginBaseDataModule* dm = FDataModules.back();
    FDataModules.pop_back();
    if (FOwnsDataModules) delete dm;
  }
}

bool TClientPluginBase::GetInterface(const TGUID& AIID, void** AObj) {
  // IClientPlugin is answered by this object; any other interface is left to the base class.
  return GetInterfaceOf<IClientPlugin>(this, AIID, AObj) || TInterfacedObject::GetInterface(AIID, AObj);
}
