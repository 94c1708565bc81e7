#include "host/framework/PluginBasePanelComponent.h"

#include "host/framework/FormDesignerPalette.h"
#include "host/framework/HostRegistries.h"
#include "host/rtl/Exceptions.h"

TPluginBasePanelComponent::TPluginBasePanelComponent(QObject* AOwner) : QObject(AOwner) {}

TPluginBasePanelComponent::~TPluginBasePanelComponent() = default;

void TPluginBasePanelComponent::SetVisible(bool AVisible) {
  if (FVisible == AVisible) return;
  FVisible = AVisible;
  Q_EMIT Changed();
}

void TPluginBasePanelComponent::LanguageChanged(const QString& ALanguage) {
  FLanguage = ALanguage;
  Q_EMIT Changed();
}

bool TPluginBasePanelComponent::GetInterface(const TGUID& AIID, void** AObj) {
  return TUncountedInterfacedObject::GetInterface(AIID, AObj);
}

namespace {
// The factories live beside the host registries: one list per process, emptied by owner.
QList<TPluginComponentClass>& Classes() {
  static QList<TPluginComponentClass> classes;
  return classes;
}
}

void TPluginComponentClasses::Register(TDeclarationOwner AOwner, const QString& APage,
                                       const QList<QPair<QString, TPluginComponentFactory>>& AClasses) {
  QStringList names;
  for (const auto& [name, factory] : AClasses) {
    if (!factory) throw Exception(QStringLiteral("Component class \"%1\": no factory").arg(name));
    Classes().removeIf([&](const TPluginComponentClass& AClass) { return AClass.ClassName.compare(name, Qt::CaseInsensitive) == 0; });
    QString className = name;
    className.detach();
    QString page = APage;
    page.detach();
    Classes().append({AOwner, page, className, factory});
    names << className;
  }
  RegisterComponents(APage, names);
}

void TPluginComponentClasses::RemoveOwner(TDeclarationOwner AOwner) {
  QStringList gone;
  for (const TPluginComponentClass& cls : Classes())
    if (cls.Owner == AOwner) gone << cls.ClassName;
  Classes().removeIf([&](const TPluginComponentClass& AClass) { return AClass.Owner == AOwner; });
  if (THostRegistries* registries = THostRegistries::Current())
    registries->Palette.RemoveWhere([&](const TPaletteEntry& AEntry) { return gone.contains(AEntry.ClassName); });
}

QStringList TPluginComponentClasses::ClassNames(const QString& APage) {
  QStringList names;
  for (const TPluginComponentClass& cls : Classes())
    if (cls.Page == APage) names << cls.ClassName;
  return names;
}

TPluginBasePanelComponent* TPluginComponentClasses::Create(const QString& AClassName, QObject* AOwner) {
  for (const TPluginComponentClass& cls : Classes())
    if (cls.ClassName.compare(AClassName, Qt::CaseInsensitive) == 0) return cls.Create(AOwner);
  throw Exception(QStringLiteral("Component class \"%1\" is not registered: the module that provides it is not loaded")
                      .arg(AClassName));
}
