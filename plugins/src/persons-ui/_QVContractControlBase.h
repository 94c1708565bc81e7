#pragma once
// What the contract editing controls have in common (the premium amount, pay-mode, products and coverage
// controls that host forms carry beside their field edits): the binding to a record set, the record
// set's notifications, the load guard, the automatic save of a new record, the designer's information
// query, the host interface handed to the inner parts and the construction by class name. Each control
// derives from TQVContractControlBase, names its record-set property and fills the hooks.
#include "host/data/QVRecordSetControl.h"
#include "host/framework/PluginBasePanelComponent.h"

#include <QVariant>

class TQVCustomRecordSet;

// A products control among the controls of a record set: other controls call SaveData to have its rows
// written at once.
class IQVContractProductsControl : public virtual IInterface {
public:
  NWM_IID("{EA5187D3-AB86-484D-ABC8-8336823622B7}");
  virtual void SaveData() = 0;
};

// Marks a pay-mode inner form (no operations of its own).
class IQVContractPayModeDataControlForm : public virtual IInterface {
public:
  NWM_IID("{210B5A65-2753-4AD2-8F38-EA1A11422E92}");
};

class TQVContractControlBase : public TPluginBasePanelComponent,
                               public IQVRecordSetControl,
                               public IPluginComponentInfo,
                               public IPluginComponentOwner {
public:
  explicit TQVContractControlBase(QObject* AOwner = nullptr);
  // A control's own destructor unbinds first (SetBoundRecordSet(nullptr)) while its inner form lives;
  // this one only lets go of a record set still bound.
  ~TQVContractControlBase() override;

  // The bound record set (the control's ContractRecordSet or DataRecordSet). Setting it: unregisters from
  // the one bound before, stores it, hands it to the inner form (BindInnerForm) and registers with it.
  // Binding loads nothing: loads follow the record set's notifications.
  TQVCustomRecordSet* BoundRecordSet() const { return FRecordSet; }
  void SetBoundRecordSet(TQVCustomRecordSet* ARecordSet);
  // The bound record set's active record number, -1 without record set or active row.
  int BoundRecNo() const;

  // A new record (its database id 0 or less) is saved before a reload shows it; true after creation.
  bool AutoSaveEnabled() const { return FAutoSave; }
  void SetAutoSaveEnabled(bool AValue) { FAutoSave = AValue; }
  // The load guard: above 0 while a reload runs.
  int LoadCount() const { return FLoadCount; }

  // Reloads record ARecNo of the bound record set (nothing while a load runs): the hook BeforeReload, the
  // automatic save of a new record, then LoadRecord or ClearRecord.
  void Reload(int ARecNo);
  void ReloadActiveRecord() { Reload(BoundRecNo()); }

  // The database id (key) of row ARecNo of ARecordSet; 0 when it has none (a new or memory row, no row).
  static qint64 RecordDBID(const TQVCustomRecordSet* ARecordSet, int ARecNo);
  // An object as GetInfo's integer object reference (0 for nullptr), and back.
  static QVariant ObjectReference(const void* AObject);
  template <class T>
  static T* FromObjectReference(const QVariant& AValue) {
    return reinterpret_cast<T*>(static_cast<quintptr>(AValue.toULongLong()));
  }
  // The products control among a record set's controls, or nullptr.
  static IQVContractProductsControl* AsProductsControl(IQVRecordSetControl* AControl);

  // IQVRecordSetControl: the table of notifications; codes a control does not name are ignored.
  void NotifyRecordSet(int ACode) override;
  void NotifyRecord(int ACode, int ARecNo) override;
  void NotifyFieldChanged(int ARecNo, int AFieldIndex) override;
  // IPluginComponentInfo: 0 the bound record set as an integer object reference, 1-3 false, others Null.
  QVariant GetInfo(quint8 ACode, const QVariant& AParam) override;
  // IPluginComponentOwner, handed to the inner parts: the owner's answers when one is set, else the host's
  // main interface, the persons module's GUID and the control's language.
  IMainInterface* GetMainInterface() override;
  TGUID GetPluginGUID() override;
  QString GetLanguage() override;

  void LanguageChanged(const QString& ALanguage) override;
  bool EditsRecordSetData() override { return true; }
  // A form definition's record set: "ContractRecordSet" and "DataRecordSet" name the bound record set.
  void SetRecordSetProperty(const QString& AName, TQVCustomRecordSet* ARecordSet) override;

  // Controls by class name: each control's source registers its factory once (TQVContractControlClass);
  // RegisterContractControls puts them on the palette.
  static void RegisterControlClass(const QString& AClassName, TPluginComponentFactory AFactory);
  static TPluginComponentFactory ControlClassFactory(const QString& AClassName);

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

  // Hooks, in the order a binding and a reload use them.
  virtual void BindInnerForm(TQVCustomRecordSet* ARecordSet) { Q_UNUSED(ARecordSet); }
  // True while the inner form writes to the record or fills its edits: a reload then does nothing.
  virtual bool IsLoadBlocked() const { return false; }
  virtual void BeforeReload() {}
  virtual bool SkipsAutoSave() const { return false; }
  // Whether record ARecNo is shown (default: a stored record, database id above 0).
  virtual bool ShouldLoad(int ARecNo) const;
  virtual void LoadRecord(int ARecNo) = 0;
  virtual void ClearRecord() = 0;
  // The record set is about to write (NotifyRecordSet 8, NotifyRecord 0): controls with rows of their
  // own save them here. Default: nothing.
  virtual void SaveOnRecordSetWrite() {}
  // Whether a change of field AFieldIndex of the active record reloads (default: no).
  virtual bool ReloadsOnFieldChange(int AFieldIndex) const { Q_UNUSED(AFieldIndex); return false; }
  // After the base language change: the inner form's texts.
  virtual void InnerLanguageChanged(const QString& ALanguage) { Q_UNUSED(ALanguage); }

private:
  TQVCustomRecordSet* FRecordSet = nullptr;
  bool FAutoSave = true;
  int FLoadCount = 0;
};

// Registers a control class's factory when its library loads:
//   static const TQVContractControlClass gClass(QStringLiteral("TQVPremiumAmountControl"),
//       [](QObject* AOwner) -> TPluginBasePanelComponent* { return new TQVPremiumAmountControl(AOwner); });
struct TQVContractControlClass {
  TQVContractControlClass(const QString& AClassName, TPluginComponentFactory AFactory) {
    TQVContractControlBase::RegisterControlClass(AClassName, std::move(AFactory));
  }
};
