#pragma once
// Components that modules place on the host's forms (the form designer's palette): the non-visual base
// of a panel component, the interface through which a component reaches the host, the designer's
// information query and the component classes by palette page. A component is a plain object holding
// state and commands; the widget that shows it follows its Changed signal (host/ui).
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"
#include "host/rtl/Interfaces.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>

class IMainInterface;
class QWidget;
class TQVCustomRecordSet;

// What a component's inner parts ask of the component that holds them: the host's main interface, the
// module's GUID and the language texts are shown in.
class IPluginComponentOwner : public virtual IInterface {
public:
  NWM_IID("{8C3A51D2-4E6B-4F0A-9D27-61B5E0C4A8F3}");
  virtual IMainInterface* GetMainInterface() = 0;
  virtual TGUID GetPluginGUID() = 0;
  virtual QString GetLanguage() = 0;
};

// Codes of IPluginComponentInfo::GetInfo.
enum TPluginComponentInfoCode {
  pciBoundRecordSet = 0,  // the bound record set as an integer object reference, or Null
  pciOwnsField = 1,       // whether the field named by the parameter is the component's own
  pciReserved2 = 2,
  pciReserved3 = 3,
  pciAddOwnFields = 4     // the parameter holds a QStringList* as an integer: the component adds its fields
};

// The form designer's information query of a component; Null answers a code the component does not know.
class IPluginComponentInfo : public virtual IInterface {
public:
  NWM_IID("{6BAE8733-828A-427B-9D8E-B6680BDB78FB}");
  virtual QVariant GetInfo(quint8 ACode, const QVariant& AParam) = 0;
};

// Options of a panel component.
enum TPluginPanelComponentOption {
  // The component keeps data of its own that the form saves and cancels with its record set: the form's
  // OK calls SaveData, its cancel CancelChanges.
  ppcoSavesWithForm = 1
};

// The non-visual base of a panel component. Its owner (a form or another component) deletes it.
class NWM_FRAMEWORK_EXPORT TPluginBasePanelComponent : public QObject, public TUncountedInterfacedObject {
  Q_OBJECT
public:
  explicit TPluginBasePanelComponent(QObject* AOwner = nullptr);
  ~TPluginBasePanelComponent() override;

  int Options() const { return FOptions; }
  void SetOptions(int AOptions) { FOptions = AOptions; }
  bool Visible() const { return FVisible; }
  void SetVisible(bool AVisible);

  // The host interface handed to inner parts: the owner set here, else the one of the host registry's
  // current main interface (nullptr when there is none).
  IPluginComponentOwner* ComponentOwner() const { return FComponentOwner; }
  void SetComponentOwner(IPluginComponentOwner* AOwner) { FComponentOwner = AOwner; }

  // Virtuals the host calls, in the order a form uses them.
  virtual void Loaded() {}                       // every property is set (after a designed form was read)
  virtual void LanguageChanged(const QString& ALanguage);
  virtual void ChangeGridVisible(bool AVisible) { Q_UNUSED(AVisible); }  // a grid of the form shown or hidden
  // Whether the component edits data of a bound record set beside its fields (the form then hands it
  // the record set's saves and cancels when ppcoSavesWithForm is set).
  virtual bool EditsRecordSetData() { return false; }
  virtual void SaveData() {}
  virtual void CancelChanges(bool AReload) { Q_UNUSED(AReload); }
  virtual void BeforeUnInit() {}                 // the form is about to close: store settings

  QString Language() const { return FLanguage; }

  // Properties a designed form's definition sets before Loaded (docs/designed-forms.md). A value goes to
  // the Q_PROPERTY of that name; a record set (the form's main record or one of its tables) and another
  // component of the form go to the virtuals below, which a component overrides for the properties it
  // has. Each raises, naming the property, when the component has no such property or refuses the value.
  virtual void SetDesignedProperty(const QString& AName, const QVariant& AValue);
  virtual void SetRecordSetProperty(const QString& AName, TQVCustomRecordSet* ARecordSet);
  virtual void SetComponentProperty(const QString& AName, TPluginBasePanelComponent* AComponent);

Q_SIGNALS:
  // The component's state changed: its widget shows it again.
  void Changed();

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

private:
  int FOptions = 0;
  bool FVisible = true;
  QString FLanguage;
  IPluginComponentOwner* FComponentOwner = nullptr;
};

// Component classes of the palette with their factories, withdrawn when the data module that registered
// them goes (a module's unload): creating a class whose module is gone is an error.
using TPluginComponentFactory = std::function<TPluginBasePanelComponent*(QObject* AOwner)>;
// The widget showing a component on a desktop form, made by the client flavour of the module that
// registered the class (the server registers none). The widget follows the component's Changed signal;
// AParent owns it.
using TPluginComponentWidgetFactory = std::function<QWidget*(TPluginBasePanelComponent& AComponent, QWidget* AParent)>;
struct TPluginComponentClass {
  TDeclarationOwner Owner = nullptr;
  QString Page;
  QString ClassName;
  TPluginComponentFactory Create;
  TPluginComponentWidgetFactory CreateWidget;
};

class NWM_FRAMEWORK_EXPORT TPluginComponentClasses {
public:
  // Registers the classes on the palette page (names in order) for AOwner, usually a data module.
  static void Register(TDeclarationOwner AOwner, const QString& APage,
                       const QList<QPair<QString, TPluginComponentFactory>>& AClasses);
  static void RemoveOwner(TDeclarationOwner AOwner);
  static QStringList ClassNames(const QString& APage);
  // A new component of the class; raises naming the class when no loaded module registers it.
  static TPluginBasePanelComponent* Create(const QString& AClassName, QObject* AOwner = nullptr);
  // Gives a registered class its widget (client builds); raises when the class is not registered. The
  // widget goes with the class.
  static void RegisterWidget(const QString& AClassName, TPluginComponentWidgetFactory AFactory);
  // A new widget for a component of the class, or nullptr when the class has none (the component is then
  // not shown: it still takes part in the form's saves and cancels).
  static QWidget* CreateWidget(const QString& AClassName, TPluginBasePanelComponent& AComponent, QWidget* AParent);
};
