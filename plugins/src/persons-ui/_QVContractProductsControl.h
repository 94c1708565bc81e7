#pragma once
// The contract products control: a panel component bound to a contract record set that edits the typed
// products of its active contract (_QVContractProductsControlForm holds the content). It saves its rows
// when the record set writes the contract and tells the other controls of the record set after each
// change (control notification 5).
#include "plugins/src/persons-ui/_QVContractControlInterfaces.h"
#include "plugins/src/persons-ui/_QVContractProductsControlForm.h"

#include "host/data/QVRecordSetControl.h"
#include "host/framework/PluginBasePanelComponent.h"

#include <memory>

class TQVContractProductsControl : public TPluginBasePanelComponent,
                                   public IQVRecordSetControl,
                                   public IPluginComponentInfo,
                                   public IQVContractProductsControl {
  Q_OBJECT
  Q_PROPERTY(int EnabledColumns READ EnabledColumns WRITE SetEnabledColumns)
  Q_PROPERTY(bool ColumnHeaderVisible READ ColumnHeaderVisible WRITE SetColumnHeaderVisible)
  Q_PROPERTY(QString StorageSchemaName READ StorageSchemaName WRITE SetStorageSchemaName)
  Q_PROPERTY(QString StorageMasterFieldName READ StorageMasterFieldName WRITE SetStorageMasterFieldName)
  Q_PROPERTY(bool AutoSaveContract READ AutoSaveContract WRITE SetAutoSaveContract)
public:
  explicit TQVContractProductsControl(QObject* AOwner = nullptr);
  ~TQVContractProductsControl() override;

  TQVCustomRecordSet* ContractRecordSet() const { return FContractRecordSet; }
  void SetContractRecordSet(TQVCustomRecordSet* ARecordSet);
  // The active record number of the contract record set, -1 without record set.
  int ContractRecNo() const;
  bool AutoSaveContract() const { return FAutoSaveContract; }
  void SetAutoSaveContract(bool AValue) { FAutoSaveContract = AValue; }
  TContractProductsColumns EnabledColumns() const { return FEnabledColumns; }
  void SetEnabledColumns(TContractProductsColumns AColumns);
  bool ColumnHeaderVisible() const { return FColumnHeaderVisible; }
  void SetColumnHeaderVisible(bool AVisible);
  QString StorageSchemaName() const { return FUIForm->StorageSchemaName(); }
  void SetStorageSchemaName(const QString& AName) { FUIForm->SetStorageSchemaName(AName); }
  QString StorageMasterFieldName() const { return FUIForm->StorageMasterFieldName(); }
  void SetStorageMasterFieldName(const QString& AName) { FUIForm->SetStorageMasterFieldName(AName); }
  TQVContractProductsControlForm* UIForm() const { return FUIForm.get(); }

  // Loads the active contract (or clears), saving a new contract first when auto-save is on.
  void ReloadContractData(int ARecNo);

  // TPluginBasePanelComponent and IQVContractProductsControl.
  void SaveData() override;
  void CancelChanges(bool AReload) override;
  bool EditsRecordSetData() override { return true; }
  void SetRecordSetProperty(const QString& AName, TQVCustomRecordSet* ARecordSet);

  // IQVRecordSetControl.
  void NotifyRecordSet(int ACode) override;
  void NotifyRecord(int ACode, int ARecNo) override;
  // IPluginComponentInfo.
  QVariant GetInfo(quint8 ACode, const QVariant& AParam) override;

Q_SIGNALS:
  void ColumnsChanged();

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

private:
  std::unique_ptr<TQVContractProductsControlForm> FUIForm;
  TQVCustomRecordSet* FContractRecordSet = nullptr;
  bool FAutoSaveContract = true;
  int FContractLoadCount = 0;
  TContractProductsColumns FEnabledColumns = ContractProductsDefaultColumns;
  bool FColumnHeaderVisible = false;
};
