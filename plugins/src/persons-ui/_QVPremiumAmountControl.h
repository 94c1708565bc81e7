#pragma once
// The premium amount control: the premium of the bound data record (a premium invoice above all) in
// its own fields, edited through the premium part editor; the totals follow the parts by the record's
// product type's components. Desktop client only.
#include "plugins/src/persons-ui/_QVContractControlBase.h"

#include <memory>

class TQVPremiumAmountControlForm;

class TQVPremiumAmountControl : public TQVContractControlBase {
public:
  explicit TQVPremiumAmountControl(QObject* AOwner = nullptr);
  ~TQVPremiumAmountControl() override;

  TQVCustomRecordSet* DataRecordSet() const { return BoundRecordSet(); }
  void SetDataRecordSet(TQVCustomRecordSet* ARecordSet) { SetBoundRecordSet(ARecordSet); }
  int DataRecNo() const { return BoundRecNo(); }
  bool AutoSave() const { return AutoSaveEnabled(); }
  void SetAutoSave(bool AValue) { SetAutoSaveEnabled(AValue); }
  QString ProductTypeFieldName() const;
  void SetProductTypeFieldName(const QString& AName);
  QString ProviderFieldName() const;
  void SetProviderFieldName(const QString& AName);

  TQVPremiumAmountControlForm* UIForm() const { return FUIForm.get(); }

  QString RecordSetPropertyName() const override { return QStringLiteral("DataRecordSet"); }
  // "ProductTypeFieldName" and "ProviderFieldName" besides the frame's.
  void SetDesignedProperty(const QString& AName, const QVariant& AValue) override;

protected:
  void BindInnerForm(TQVCustomRecordSet* ARecordSet) override;
  bool IsLoadBlocked() const override;
  void LoadRecord(int ARecNo) override;
  void ClearRecord() override;
  // Values written by the host, a script or the reference import show at once.
  bool ReloadsOnFieldChange(int) const override { return true; }
  void InnerLanguageChanged(const QString& ALanguage) override;

private:
  std::unique_ptr<TQVPremiumAmountControlForm> FUIForm;
};
