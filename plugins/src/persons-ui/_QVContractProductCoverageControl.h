/*
 * Declares the coverage control, a contract-control subclass. Its Qt properties name the schemas
 * and master fields the inner form reads coverages and products from, set automatic saving of the
 * contract, and report whether any coverage group is visible. The base class drives the protected
 * hooks to bind the record set, load, clear and save, and each hook forwards to FUIForm. The
 * pay-mode link is a guarded pointer, a listener key and a destroyed connection, so it can be
 * undone from either side.
 */
#pragma once
// The product coverage control: a panel component bound to a contract record set that edits the coverages
// of its active contract (_QVContractProductCoverageControlForm holds the content), following the period
// the linked pay-mode control shows. The server carries it too.
#include "plugins/src/persons-ui/_QVContractControlBase.h"
#include "plugins/src/persons-ui/_QVContractPayModeDataControl.h"
#include "plugins/src/persons-ui/_QVContractProductCoverageControlForm.h"

#include <QPointer>
#include <memory>

class TQVContractProductCoverageControl : public TQVContractControlBase {
  Q_OBJECT
  Q_PROPERTY(QString StorageSchemaName READ StorageSchemaName WRITE SetStorageSchemaName)
  Q_PROPERTY(QString StorageMasterFieldName READ StorageMasterFieldName WRITE SetStorageMasterFieldName)
  Q_PROPERTY(QString ProductsStorageSchemaName READ ProductsStorageSchemaName WRITE SetProductsStorageSchemaName)
  Q_PROPERTY(QString ProductsMasterFieldName READ ProductsMasterFieldName WRITE SetProductsMasterFieldName)
  Q_PROPERTY(bool AutoSaveContract READ AutoSaveContract WRITE SetAutoSaveContract)
  Q_PROPERTY(bool HasVisibleItems READ HasVisibleItems)
public:
  explicit TQVContractProductCoverageControl(QObject* AOwner = nullptr);
  ~TQVContractProductCoverageControl() override;

  // The contract record set is the base class's bound record set under another name.
  TQVCustomRecordSet* ContractRecordSet() const { return BoundRecordSet(); }
  void SetContractRecordSet(TQVCustomRecordSet* ARecordSet) { SetBoundRecordSet(ARecordSet); }
  int ContractRecNo() const { return BoundRecNo(); }
  bool AutoSaveContract() const { return AutoSaveEnabled(); }
  void SetAutoSaveContract(bool AValue) { SetAutoSaveEnabled(AValue); }
  // The pay-mode control whose shown period this control follows (nullptr: none; today's period).
  TQVContractPayModeDataControl* PayModeDataControl() const { return FPayModeDataControl; }
  void SetPayModeDataControl(TQVContractPayModeDataControl* AControl);
  QString StorageSchemaName() const { return FUIForm->StorageSchemaName(); }
  // Each of these setters stores the name in the form; once the form's record sets exist, the form
  // also changes them in place (schema name, or the field of the first filter).
  void SetStorageSchemaName(const QString& AName) { FUIForm->SetStorageSchemaName(AName); }
  QString StorageMasterFieldName() const { return FUIForm->StorageMasterFieldName(); }
  void SetStorageMasterFieldName(const QString& AName) { FUIForm->SetStorageMasterFieldName(AName); }
  QString ProductsStorageSchemaName() const { return FUIForm->ProductsStorageSchemaName(); }
  void SetProductsStorageSchemaName(const QString& AName) { FUIForm->SetProductsStorageSchemaName(AName); }
  QString ProductsMasterFieldName() const { return FUIForm->ProductsMasterFieldName(); }
  void SetProductsMasterFieldName(const QString& AName) { FUIForm->SetProductsMasterFieldName(AName); }
  bool HasVisibleItems() const { return FUIForm->HasVisibleItems(); }
  // Fired with the inner form as sender when HasVisibleItems changed.
  std::function<void(QObject* ASender)>& OnItemVisibilityChanged() { return FUIForm->OnItemVisibilityChanged; }
  TQVContractProductCoverageControlForm* UIForm() const { return FUIForm.get(); }

  void SaveData() override;
  void CancelChanges(bool AReload) override;
  void SetComponentProperty(const QString& AName, TPluginBasePanelComponent* AComponent) override;

  // IQVRecordSetControl: a change of the products control's rows.
  void NotifyControl(TQVCustomRecordSet* ARecordSet, IQVRecordSetControl* ASender, int ACode, const QVariant& AData) override;
  // IPluginComponentInfo.
  QVariant GetInfo(quint8 ACode, const QVariant& AParam) override;

protected:
  // A record set from another database makes the form build its record sets anew; the same
  // database keeps them.
  void BindInnerForm(TQVCustomRecordSet* ARecordSet) override { FUIForm->SetContractRecordSet(ARecordSet); }
  // The record number is ignored; the form reads the contract's active record itself.
  void LoadRecord(int) override { FUIForm->LoadRecordSetData(); }
  void ClearRecord() override { FUIForm->ClearData(); }
  void SaveOnRecordSetWrite() override { SaveData(); }
  void InnerLanguageChanged(const QString& ALanguage) override { FUIForm->SetLanguage(ALanguage); }

private:
  // Created without a QObject parent and owned only here, so it is destroyed after the destructor
  // body has unhooked the pay-mode link.
  std::unique_ptr<TQVContractProductCoverageControlForm> FUIForm;
  // QPointer sets itself to nullptr when the pay-mode control is destroyed, even before the
  // destroyed slot runs.
  QPointer<TQVContractPayModeDataControl> FPayModeDataControl;
  QMetaObject::Connection FPayModeGone;
  // 0 means no listener is registered.
  int FPeriodListenerKey = 0;
};
