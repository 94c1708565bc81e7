/*
 * Plug-in object of a module with forms: keeps the module's form class list beside the base's
 * data-module classes and finds forms in it by class name.
 */
#include "host/framework/ClientPluginBaseGUI.h"

#include "host/rtl/Exceptions.h"

TClientPluginBaseGUI::TClientPluginBaseGUI(const QString& AModuleGUID, HMODULE AInstance,
                                           const TDataModuleClassList* ADataModuleClasses,
                                           const TPluginFormClassList* AFormClasses, bool AOwnsDataModules)
    : TClientPluginBase(AModuleGUID, AInstance, ADataModuleClasses, AOwnsDataModules), FFormClasses(AFormClasses) {}

void TClientPluginBaseGUI::RegisterPluginFormClass(const TPluginFormClass& AClass, TPluginFormClassList* AList) {
  // A module without a form class list can't take forms, so registering into none raises and names
  // the class.
  if (!AList) throw Exception(QStringLiteral("Form %1: the module's form class list does not exist").arg(AClass.ClassName));
  AList->append(&AClass);
}

int TClientPluginBaseGUI::FormIndexOf(const QString& AClassName) const {
  if (!FFormClasses) return -1;
  // Names compare case-insensitively and the first match wins, so "MainForm" finds "mainform"; a
  // null list finds nothing.
  for (qsizetype i = 0; i < FFormClasses->size(); ++i)
    if (AClassName.compare(QLatin1String(FFormClasses->at(i)->ClassName), Qt::CaseInsensitive) == 0) return int(i);
  return -1;
}

const TPluginFormClass* TClientPluginBaseGUI::FindFormClass(const QString& AClassName) const {
  const int index = FormIndexOf(AClassName);
  return index >= 0 ? FFormClasses->at(index) : nullptr;
}
