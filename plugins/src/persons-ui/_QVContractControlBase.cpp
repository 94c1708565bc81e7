/*
 * Implements the shared base of the contract controls. Binding to a record set registers the
 * control for its notifications, and the switch tables turn those into reloads, saves or an
 * unbinding. Reload runs the hooks under a counter that blocks nested reloads. The owner interface
 * answers fall back from the component owner to the persons data module to the host. A static
 * registry, keyed by lower-cased class name, maps control classes to their factories.
 */
#include "plugins/src/persons-ui/_QVContractControlBase.h"

#include "host/data/Database.h"
#include "host/data/QVCustomRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/ClientPluginBase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Variant.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include <QHash>

TQVContractControlBase::TQVContractControlBase(QObject* AOwner) : TPluginBasePanelComponent(AOwner) {}

TQVContractControlBase::~TQVContractControlBase() {
  // Unregistering keeps the record set from notifying an object that is being destroyed.
  if (FRecordSet) FRecordSet->UnRegisterControl(this);
  FRecordSet = nullptr;
}

void TQVContractControlBase::SetBoundRecordSet(TQVCustomRecordSet* ARecordSet) {
  // The old set is unregistered before the new one is stored. Binding the same set again
  // unregisters it and then registers it anew.
  if (FRecordSet) FRecordSet->UnRegisterControl(this);
  FRecordSet = ARecordSet;
  BindInnerForm(ARecordSet);
  // The record set tells the control when it goes (NotifyRecordSet 9) as long as it is registered.
  if (ARecordSet) ARecordSet->RegisterControl(this, false);
  // Changed is emitted on unbinding too, when ARecordSet is nullptr.
  Q_EMIT Changed();
}

void TQVContractControlBase::SetRecordSetProperty(const QString& AName, TQVCustomRecordSet* ARecordSet) {
  if (AName == QStringLiteral("ContractRecordSet") || AName == QStringLiteral("DataRecordSet"))
    SetBoundRecordSet(ARecordSet);
  else
    TPluginBasePanelComponent::SetRecordSetProperty(AName, ARecordSet);
}

int TQVContractControlBase::BoundRecNo() const { return FRecordSet ? FRecordSet->ActiveRecNo() : -1; }

qint64 TQVContractControlBase::RecordDBID(const TQVCustomRecordSet* ARecordSet, int ARecNo) {
  if (!ARecordSet || ARecNo < 0 || !ARecordSet->Active()) return 0;
  // The row being inserted at the cursor may lie at or past RecordCount, so it is let through the
  // range check that follows.
  const bool newRow = ARecordSet->State() == rsInsert && ARecNo == ARecordSet->RecNo();
  if (!newRow && ARecNo >= ARecordSet->RecordCount()) return 0;
  const TCatalogueSchema* schema = ARecordSet->Database().Catalogue().FindSchema(ARecordSet->SchemaName());
  // Without a catalogue schema, without a key, or without the key field among the record set's
  // fields, the id is 0. A key value that does not convert also gives 0.
  if (!schema || !schema->HasKey() || ARecordSet->IndexOfField(schema->KeyField) < 0) return 0;
  return VarToInt64Def(ARecordSet->Value(ARecNo, schema->KeyField), 0);
}

QVariant TQVContractControlBase::ObjectReference(const void* AObject) {
  // The pointer travels as an integer through quintptr; FromObjectReference reverses the cast, and
  // nullptr becomes 0.
  return QVariant::fromValue<qint64>(static_cast<qint64>(reinterpret_cast<quintptr>(AObject)));
}

IQVContractProductsControl* TQVContractControlBase::AsProductsControl(IQVRecordSetControl* AControl) {
  // Only controls derived from this base can answer, and only those whose GetInterface yields
  // IQVContractProductsControl.
  auto* control = dynamic_cast<TQVContractControlBase*>(AControl);
  void* products = nullptr;
  if (!control || !control->GetInterface(IQVContractProductsControl::IID, &products)) return nullptr;
  return static_cast<IQVContractProductsControl*>(products);
}

void TQVContractControlBase::Reload(int ARecNo) {
  // Notifications raised during the save or LoadRecord call Reload again; the counter makes those
  // nested calls return at once.
  if (FLoadCount != 0 || IsLoadBlocked()) return;
  struct TGuard {
    int& Count;
    // The counter rises in the constructor and falls in the destructor, so it is back at 0 even
    // when a hook throws.
    explicit TGuard(int& ACount) : Count(++ACount) {}
    ~TGuard() { --Count; }
  } guard(FLoadCount);
  BeforeReload();
  // A row without a database id is written first, so that ShouldLoad, checked next, can find an id
  // above 0. For example, a new row 3 with id 0 is saved and then passed to LoadRecord(3).
  if (FAutoSave && !SkipsAutoSave() && FRecordSet && ARecNo >= 0 && RecordDBID(FRecordSet, ARecNo) <= 0)
    FRecordSet->SaveRecordNumber(ARecNo, false, true);
  // Without a record set, without an active row (-1) or still without an id, the control is
  // cleared instead.
  if (FRecordSet && ShouldLoad(ARecNo))
    LoadRecord(ARecNo);
  else
    ClearRecord();
  Q_EMIT Changed();
}

bool TQVContractControlBase::ShouldLoad(int ARecNo) const { return ARecNo >= 0 && RecordDBID(FRecordSet, ARecNo) > 0; }

void TQVContractControlBase::NotifyRecordSet(int ACode) {
  switch (ACode) {
    case rsnOpened:
    case rsnRefreshed:
      // Opening or refreshing the set shows its active row again.
      ReloadActiveRecord();
      break;
    case rsnBeforeSaveData:
      SaveOnRecordSetWrite();
      break;
    case rsnFreed:
      // The set is being freed: unbinding drops the pointer before it dangles and hands nullptr to
      // the inner form.
      SetBoundRecordSet(nullptr);
      break;
    default:
      break;
  }
}

void TQVContractControlBase::NotifyRecord(int ACode, int ARecNo) {
  switch (ACode) {
    case rnBeforeWrite:
      SaveOnRecordSetWrite();
      break;
    case rnActiveChanged:
      ReloadActiveRecord();
      break;
    case rnRowUpdated:
      // Only an update of the row the control shows causes a reload.
      if (ARecNo == BoundRecNo()) ReloadActiveRecord();
      break;
    default:
      break;
  }
}

void TQVContractControlBase::NotifyFieldChanged(int ARecNo, int AFieldIndex) {
  // Changes to other rows are ignored, and so are changes raised while a load writes to the
  // record.
  if (ARecNo != BoundRecNo() || FLoadCount != 0) return;
  if (ReloadsOnFieldChange(AFieldIndex)) ReloadActiveRecord();
}

QVariant TQVContractControlBase::GetInfo(quint8 ACode, const QVariant& AParam) {
  Q_UNUSED(AParam);
  switch (ACode) {
    case pciBoundRecordSet:
      // Code 0 answers the bound set as an integer reference, 0 when none is bound.
      return ObjectReference(FRecordSet);
    case pciOwnsField:
    case pciReserved2:
    case pciReserved3:
      return false;
    default:
      return {};
  }
}

IMainInterface* TQVContractControlBase::GetMainInterface() {
  // Each answer tries the component owner first, then the persons data module, then the host.
  if (IPluginComponentOwner* owner = ComponentOwner()) return owner->GetMainInterface();
  if (dmPluginQVNWMMain && dmPluginQVNWMMain->MainInterface()) return dmPluginQVNWMMain->MainInterface();
  return HostMainInterface();
}

TGUID TQVContractControlBase::GetPluginGUID() {
  if (IPluginComponentOwner* owner = ComponentOwner()) return owner->GetPluginGUID();
  if (dmPluginQVNWMMain && dmPluginQVNWMMain->Plugin()) return dmPluginQVNWMMain->Plugin()->ModuleGUID();
  return TGUID();
}

QString TQVContractControlBase::GetLanguage() {
  // A language set on the control itself comes before the owner's language and the active one.
  if (!Language().isEmpty()) return Language();
  if (IPluginComponentOwner* owner = ComponentOwner()) return owner->GetLanguage();
  return TCVBLang::ActiveLanguage();
}

void TQVContractControlBase::LanguageChanged(const QString& ALanguage) {
  TPluginBasePanelComponent::LanguageChanged(ALanguage);
  // The base handles the change first, then the inner form's texts follow.
  InnerLanguageChanged(ALanguage);
}

bool TQVContractControlBase::GetInterface(const TGUID& AIID, void** AObj) {
  // The control's own interfaces are looked up before the base class's.
  return GetInterfaceOf<IPluginComponentInfo, IPluginComponentOwner>(this, AIID, AObj) ||
         TPluginBasePanelComponent::GetInterface(AIID, AObj);
}

namespace {
QHash<QString, TPluginComponentFactory>& ControlClasses() {
  // A function-local static is constructed on first use, so TQVContractControlClass statics in
  // other files can register before this file's other statics are initialised.
  static QHash<QString, TPluginComponentFactory> classes;
  return classes;
}
}  // namespace

void TQVContractControlBase::RegisterControlClass(const QString& AClassName, TPluginComponentFactory AFactory) {
  // Names are lower-cased, so lookups ignore case; registering the same name twice keeps the later
  // factory.
  ControlClasses().insert(AClassName.toLower(), std::move(AFactory));
}

TPluginComponentFactory TQVContractControlBase::ControlClassFactory(const QString& AClassName) {
  // An unknown name gives an empty factory, which RegisterContractControls tests for.
  return ControlClasses().value(AClassName.toLower());
}
