/*
 * Implements the panel component's base behaviour and a process-wide list of component classes.
 * SetVisible and LanguageChanged emit Changed so the widget showing the component can show it
 * again. The designed-property setters raise, naming the component's objectName and the property,
 * when the property is absent or the value is refused. TPluginComponentClasses keeps one entry per
 * class name, compared case-insensitively, with its owner, page and factories. Register adds
 * entries and passes the names to RegisterComponents, RemoveOwner drops an owner's entries
 * together with their palette entries, and Create and CreateWidget find a class by name, raising
 * when none matches.
 */
#include "host/framework/PluginBasePanelComponent.h"

#include "host/framework/FormDesignerPalette.h"
#include "host/framework/HostRegistries.h"
#include "host/rtl/Exceptions.h"

#include <QMetaProperty>

TPluginBasePanelComponent::TPluginBasePanelComponent(QObject* AOwner) : QObject(AOwner) {}

TPluginBasePanelComponent::~TPluginBasePanelComponent() = default;

void TPluginBasePanelComponent::SetVisible(bool AVisible) {
  // Changed is emitted only on a real change, so setting the same value again does not make the
  // widget show the component again.
  if (FVisible == AVisible) return;
  FVisible = AVisible;
  Q_EMIT Changed();
}

void TPluginBasePanelComponent::LanguageChanged(const QString& ALanguage) {
  // Unlike SetVisible, this emits Changed even when the language is the same, so calling it again
  // always makes the widget show the texts again.
  FLanguage = ALanguage;
  Q_EMIT Changed();
}

void TPluginBasePanelComponent::SetDesignedProperty(const QString& AName, const QVariant& AValue) {
  const QByteArray name = AName.toUtf8();
  // The lookup goes through the Qt meta-object, so only a declared Q_PROPERTY counts. Checking it
  // first keeps setProperty from being reached for an unknown name.
  const int index = metaObject()->indexOfProperty(name.constData());
  if (index < 0 || !metaObject()->property(index).isWritable())
    throw Exception(QStringLiteral("Component \"%1\" has no property \"%2\"").arg(objectName(), AName));
  // The property exists and is writable, so a false result here means the value could not be
  // converted to the property's type, for example the text "abc" given to an int property.
  if (!setProperty(name.constData(), AValue))
    throw Exception(QStringLiteral("Component \"%1\": property \"%2\" does not take the value \"%3\"")
                        .arg(objectName(), AName, AValue.toString()));
}

void TPluginBasePanelComponent::SetRecordSetProperty(const QString& AName, TQVCustomRecordSet* ARecordSet) {
  // The base has no record-set properties, so any name raises. A component that has such
  // properties overrides this.
  Q_UNUSED(ARecordSet);
  throw Exception(QStringLiteral("Component \"%1\" has no record-set property \"%2\"").arg(objectName(), AName));
}

void TPluginBasePanelComponent::SetComponentProperty(const QString& AName, TPluginBasePanelComponent* AComponent) {
  Q_UNUSED(AComponent);
  throw Exception(QStringLiteral("Component \"%1\" has no component property \"%2\"").arg(objectName(), AName));
}

bool TPluginBasePanelComponent::GetInterface(const TGUID& AIID, void** AObj) {
  return TUncountedInterfacedObject::GetInterface(AIID, AObj);
}

namespace {
// The factories live beside the host registries: one list per process, emptied by owner.
QList<TPluginComponentClass>& Classes() {
  // A function-local static is built on first use, so registration can run from a library's
  // load-time code without depending on the order in which statics are initialised.
  static QList<TPluginComponentClass> classes;
  return classes;
}
}

void TPluginComponentClasses::Register(TDeclarationOwner AOwner, const QString& APage,
                                       const QList<QPair<QString, TPluginComponentFactory>>& AClasses) {
  QStringList names;
  for (const auto& [name, factory] : AClasses) {
    if (!factory) throw Exception(QStringLiteral("Component class \"%1\": no factory").arg(name));
    // An earlier class of the same name, compared case-insensitively and of any owner, is dropped
    // first. Registering "TGrid" after "tgrid" therefore leaves only the new entry.
    Classes().removeIf([&](const TPluginComponentClass& AClass) { return AClass.ClassName.compare(name, Qt::CaseInsensitive) == 0; });
    QString className = name;
    // detach gives the stored strings their own buffers instead of sharing the caller's data.
    className.detach();
    QString page = APage;
    page.detach();
    Classes().append({AOwner, page, className, factory, {}});
    names << className;
  }
  RegisterComponents(APage, names);
}

void TPluginComponentClasses::RemoveOwner(TDeclarationOwner AOwner) {
  QStringList gone;
  // The names are collected before the entries are removed, because the palette is cleaned by
  // class name once the entries are gone.
  for (const TPluginComponentClass& cls : Classes())
    if (cls.Owner == AOwner) gone << cls.ClassName;
  Classes().removeIf([&](const TPluginComponentClass& AClass) { return AClass.Owner == AOwner; });
  // Without current host registries, only the class list is cleaned.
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

void TPluginComponentClasses::RegisterWidget(const QString& AClassName, TPluginComponentWidgetFactory AFactory) {
  for (TPluginComponentClass& cls : Classes())
    if (cls.ClassName.compare(AClassName, Qt::CaseInsensitive) == 0) {
      // The factory is stored in the class entry itself, so it is withdrawn along with the class
      // when RemoveOwner drops that entry.
      cls.CreateWidget = std::move(AFactory);
      return;
    }
  throw Exception(QStringLiteral("Component class \"%1\" is not registered: no widget can be given to it").arg(AClassName));
}

QWidget* TPluginComponentClasses::CreateWidget(const QString& AClassName, TPluginBasePanelComponent& AComponent, QWidget* AParent) {
  for (const TPluginComponentClass& cls : Classes())
    if (cls.ClassName.compare(AClassName, Qt::CaseInsensitive) == 0)
      return cls.CreateWidget ? cls.CreateWidget(AComponent, AParent) : nullptr;
  throw Exception(QStringLiteral("Component class \"%1\" is not registered: the module that provides it is not loaded")
                      .arg(AClassName));
}
