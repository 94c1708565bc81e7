#pragma once
// The contract products control: a panel component bound to a contract record set that edits the typed
// products of its active contract (_QVContractProductsControlForm holds the content). It saves its rows
// when the record set writes the contract and tells the other controls of the record set after each
// change (control notification 5).
#include "plugins/src/persons-ui/_QVContractControlBase.h"
#include "plugins/src/persons-ui/_QVContractProductsControlForm.h"

#include <memory>

class TQVContractProductsControl : public TQVContractControlBase, public IQVContractProductsControl {
  Q_OBJECT
  Q_PROPERTY(int EnabledColumns READ EnabledColumns WRITE SetEnabledColumns)
  Q_PROPERTY(bool ColumnHeaderVisible READ ColumnHeaderVisible WRITE SetColumnHeaderVisible)
  Q_PROPERTY(QString StorageSchemaName READ StorageSchemaName WRITE SetStorageSchemaName)
  Q_PROPERTY(QString StorageMasterFieldName READ StorageMasterFieldName WRITE SetStorageMasterFieldName)
  Q_PROPERTY(bool AutoSaveContract READ AutoSaveContract WRITE SetAutoSaveContract)
public:
  explicit TQVContractProductsControl(QObject* AOwner = nullptr);
  ~TQVContractProductsControl() override;

  TQVCustomRecordSet* ContractRecordSet() const { return BoundRecordSet(); }
  void SetContractRecordSet(TQVCustomRecordSet* ARecordSet) { SetBoundRecordSet(ARecordSet); }
  // The active record number of the contract record set, -1 without record set.
  int ContractRecNo() const { return BoundRecNo(); }
  bool AutoSaveContract() const { return AutoSaveEnabled(); }
  void SetAutoSaveContract(bool AValue) { SetAutoSaveEnabled(AValue); }
  TContractProductsColumns EnabledColumns() const { return FEnabledColumns; }
  void SetEnabledColumns(TContractProductsColumns AColumns);
  bool ColumnHeaderVisible() const { return FColumnHeaderVisible; }
  void SetColumnHeaderVisible(bool AVisible);
  QString StorageSchemaName() const { return FUIForm->StorageSchemaName(); }
  void SetStorageSchemaName(const QString& AName) { FUIForm->SetStorageSchemaName(AName); }
  QString StorageMasterFieldName() const { return FUIForm->StorageMasterFieldName(); }
  void SetStorageMasterFieldName(const QString& AName) { FUIForm->SetStorageMasterFieldName(AName); }
  TQVContractProductsControlForm* UIForm() const { return FUIForm.get(); }

  // The panel component's save and cancel, and IQVContractProductsControl's save.
  void SaveData() override;
  void CancelChanges(bool AReload) override;

Q_SIGNALS:
  void ColumnsChanged();

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;
  void BindInnerForm(TQVCustomRecordSet* ARecordSet) override;
  bool SkipsAutoSave() const override;
  bool ShouldLoad(int ARecNo) const override;
  void LoadRecord(int ARecNo) override;
  void ClearRecord() override;
  void SaveOnRecordSetWrite() override { SaveData(); }
  void InnerLanguageChanged(const QString& ALanguage) override { FUIForm->SetLanguage(ALanguage); }

private:
  std::unique_ptr<TQVContractProductsControlForm> FUIForm;
  TContractProductsColumns FEnabledColumns = ContractProductsDefaultColumns;
  bool FColumnHeaderVisible = false;
};
