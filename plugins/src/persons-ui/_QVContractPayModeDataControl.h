#pragma once
// The pay-mode data control that host contract forms carry: it binds a contract record set, loads the
// active contract's premium periods into its own period model and shows them in its inner form; handlers
// in PeriodChangeListener hear when the shown period changes (the coverage control follows it).
#include "plugins/src/persons-ui/_QVContractControlBase.h"
#include "plugins/src/persons-ui/_QVContractPayModeDataControlForm.h"

#include "plugins/src/shared/_ContractPayModePeriodData.h"

#include <functional>
#include <memory>

class TQVContractPayModeDataControl : public TQVContractControlBase {
  Q_OBJECT
public:
  using TPeriodChangeHandler = std::function<void(QObject* ASender)>;

  explicit TQVContractPayModeDataControl(QObject* AOwner = nullptr);
  ~TQVContractPayModeDataControl() override;

  TQVCustomRecordSet* ContractRecordSet() const { return BoundRecordSet(); }
  void SetContractRecordSet(TQVCustomRecordSet* ARecordSet) { SetBoundRecordSet(ARecordSet); }
  bool AutoSaveContract() const { return AutoSaveEnabled(); }
  void SetAutoSaveContract(bool AValue) { SetAutoSaveEnabled(AValue); }
  int ContractRecNo() const { return BoundRecNo(); }

  TContractPayModePeriodData& ContractPayModePeriodData() { return *FContractPayModePeriodData; }
  TQVContractPayModeDataControlForm& UIForm() { return *FUIForm; }
  TContractPayModeContractItem* ActiveContractItem() const { return FUIForm->ActiveContractItem(); }
  TContractPayModePeriodItem* ActivePeriod() const { return FUIForm->ActivePeriod(); }

  // Handlers told, in the order added, with the control as sender when the shown period changes. Add
  // answers a key for Remove.
  int AddPeriodChangeListener(TPeriodChangeHandler AHandler);
  void RemovePeriodChangeListener(int AKey);
  int PeriodChangeListenerCount() const { return int(FPeriodChangeListener.size()); }

  // 1: whether the field named is one of the control's own ("contractpaymodemodelid", "paymentmodid");
  // 4: adds both names to the string list passed.
  QVariant GetInfo(quint8 ACode, const QVariant& AParam) override;
  // Notification 5: from a products control, it saves its rows and the control reloads; with a pay-mode
  // form as data, the control reloads.
  void NotifyControl(TQVCustomRecordSet* ARecordSet, IQVRecordSetControl* ASender, int ACode, const QVariant& AData) override;
  void BeforeUnInit() override;

protected:
  void BindInnerForm(TQVCustomRecordSet* ARecordSet) override;
  void BeforeReload() override;
  void LoadRecord(int ARecNo) override;
  void ClearRecord() override;
  bool ReloadsOnFieldChange(int AFieldIndex) const override;
  void InnerLanguageChanged(const QString& ALanguage) override;

private:
  void PeriodChanged();

  std::unique_ptr<TContractPayModePeriodData> FContractPayModePeriodData;
  std::unique_ptr<TQVContractPayModeDataControlForm> FUIForm;
  QList<QPair<int, TPeriodChangeHandler>> FPeriodChangeListener;
  int FNextListenerKey = 1;
  // The contract shown before a reload (its database id), -1 when the model held not exactly one.
  qint64 FPreviousContractID = -1;
};
