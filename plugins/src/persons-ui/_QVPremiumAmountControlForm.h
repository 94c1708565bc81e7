#pragma once
// The premium amount control's inner form (plain state and commands): the premium of one data record that
// carries its amounts in its own fields (a premium invoice above all): the totals (net, gross, commission
// premium), the twenty premium parts in the part editor, which of them the user entered, the captions by
// the record's payment model, the parts menu and the reference import. Also its part editor and call-out.
#include "plugins/src/persons-ui/_CVBPremiumAmountPartControl.h"

#include "host/data/QVRecordSetControl.h"
#include "host/framework/LanguageTable.h"
#include "host/rtl/Format.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <memory>

class IPluginComponentOwner;
class TContractPayModePeriodData;
class TNWMCalcClient;
class TQVCustomRecordSet;
class TQVPremiumAmountControl;
class TQVPremiumAmountControlForm;

// The texts of the premium amount control and its call-out, German and English.
const TLanguageTable& PremiumAmountControlTexts();

// The call-out of a part: the part's new values beside the record's reference premium.
class TQVPremiumAmountControlCallOutForm : public TCustomPremiumAmountPartCallOutForm {
  Q_OBJECT
public:
  explicit TQVPremiumAmountControlCallOutForm(QObject* AParent = nullptr);

  void SetLanguage(const QString& ALanguage) override;
  const QString& Language() const { return FLanguage; }
  // A label's text by its name (Label1 ... Label7 and lblNetto, lblGross, lblNetGrossDif, lblNetGrossDifR,
  // lblComPremium, lblNettoOld, lblNettoDiff, lblNettoDiffPercent); empty for an unknown name.
  QString Text(const QString& AName) const { return FTexts.value(AName); }
  int UILoadingLockCount() const { return FUILoadingLockCount; }

protected:
  void RefreshUI() override;

private:
  void SetCaptions();
  QHash<QString, QString> FTexts;
  QString FLanguage = QStringLiteral("de");
  int FUILoadingLockCount = 0;
};

// The part editor of the premium amount control: its call-out shows the reference premium.
class TCVBPremiumAmountPartControl : public TCVBCustomPremiumAmountPartControl {
  Q_OBJECT
public:
  explicit TCVBPremiumAmountPartControl(TQVPremiumAmountControlForm* AForm);
  TQVPremiumAmountControlForm* Form() const { return FForm; }

protected:
  std::unique_ptr<TCustomPremiumAmountPartCallOutForm> CreateCallOutForm() override;

private:
  TQVPremiumAmountControlForm* FForm;
};

class TQVPremiumAmountControlForm : public QObject {
  Q_OBJECT
public:
  explicit TQVPremiumAmountControlForm(TQVPremiumAmountControl* ALoadingParent);
  ~TQVPremiumAmountControlForm() override;

  TQVPremiumAmountControl* LoadingParent() const { return FLoadingParent; }
  // The bound record set, kept in the form's notifier.
  TQVCustomRecordSet* RecordSet() const { return FNotifier.RecordSet(); }
  void SetRecordSet(TQVCustomRecordSet* ARecordSet);
  IPluginComponentOwner* PluginComponentOwner() const { return FPluginComponentOwner; }
  void SetPluginComponentOwner(IPluginComponentOwner* AOwner);
  const QString& ProductTypeFieldName() const { return FProductTypeFieldName; }
  void SetProductTypeFieldName(const QString& AName) { FProductTypeFieldName = AName; }
  const QString& ProviderFieldName() const { return FProviderFieldName; }
  void SetProviderFieldName(const QString& AName) { FProviderFieldName = AName; }
  TCVBPremiumAmountPartControl* PremiumAmountPartControl() const { return FPremiumAmountPartControl.get(); }
  // The period model's look-up data (premium components, assignments, product types, payment models);
  // nullptr until a record set is bound.
  TContractPayModePeriodData* ContractPayModePeriodData() const { return FContractPayModePeriodData.get(); }
  // The calculation client, made on first use.
  TNWMCalcClient* NWMCalcClient();

  // Shows record ARecNo (below 0: nothing). Nothing while the form is filling its UI.
  void LoadRecordToUI(int ARecNo);
  int CurrentDataRecNo() const { return FCurrentDataRecNo; }
  bool IsUpdateLocked() const { return FUIUpdateCount != 0; }
  qint64 CurrentPaymentModelID() const { return FCurrentPaymentModelID; }
  TPaymentOccurenceTypeSet ExistingPaymentOccurences() const { return FExistingPaymentOccurences; }

  // The entered-fields mask of the shown record: field 1 the totals, 2 to 21 the parts.
  bool GetAmountFieldUsed(int AFieldNo) const;
  void SetAmountFieldUsed(int AFieldNo, bool AUsed);
  // The shown record's values (0 for no value or no record).
  double GetContractAmount(TContractAmountPartValueType AType) const;
  void SetContractAmount(TContractAmountPartValueType AType, double AValue);
  double GetContractAmountPart(int APart, TContractAmountPartValueType AType) const;
  void SetContractAmountPart(int APart, TContractAmountPartValueType AType, double AValue);
  double GetContractOldAmountPart(int APart, TContractAmountPartValueType AType) const;
  void SetContractOldAmountPart(int APart, TContractAmountPartValueType AType, double AValue);
  // The total of a value type computed from the shown record's parts by its product type's components
  // (without components: the sum of the parts); 0 without record.
  double ComputedContractAmount(TContractAmountPartValueType AType) const;

  // What the widget shows: the totals' edits (values and italics), their captions, the group's caption.
  const QVariant& PeriodAmount() const { return FPeriodAmount; }
  const QVariant& PeriodAmountGross() const { return FPeriodAmountGross; }
  bool PeriodAmountsItalic() const { return FPeriodAmountsItalic; }
  QString AmountPeriodCaption() const { return FAmountPeriodCaption; }
  QString AmountPeriodGrossCaption() const { return FAmountPeriodGrossCaption; }
  QString PremiumPartsCaption() const;
  QString DisplayFormat() const { return QStringLiteral("#,##0.##"); }
  const TFormatSettings& FormatSettings() const { return FFormat; }
  bool PartEditorVisible() const { return FPartEditorVisible; }

  // The parts menu: filled with its two commands the first time it is asked for (texts in order).
  QStringList PartsMenuItems();
  // Copies the reference premiums from the assigned contract's previous or current period (the menu's
  // first and second command); only for a record the user may write.
  void ImportReferencePremium(bool APreviousPeriod);

  void SetLanguage(const QString& ALanguage);
  const QString& Language() const { return FLanguage; }
  QString Text(const QString& AKey) const { return PremiumAmountControlTexts().Text(AKey, FLanguage); }

Q_SIGNALS:
  // The shown state changed: the widget shows it again.
  void Changed();

private:
  void ValueChanged(TCVBPremiumPartUIItem* AItem);
  void SetCaptions();
  qint64 RecordID(const QString& AFieldName) const;
  QVariant RecordValue(const QString& AFieldName) const;
  void WriteValue(const QString& AFieldName, const QVariant& AValue);

  TQVPremiumAmountControl* FLoadingParent;
  TQVRecordSetNotifier FNotifier;
  int FCurrentDataRecNo = -1;
  std::unique_ptr<TContractPayModePeriodData> FContractPayModePeriodData;
  int FUIUpdateCount = 0;
  std::unique_ptr<TCVBPremiumAmountPartControl> FPremiumAmountPartControl;
  qint64 FCurrentPaymentModelID = -1;
  TPaymentOccurenceTypeSet FExistingPaymentOccurences;
  QString FProductTypeFieldName;
  QString FProviderFieldName;
  IPluginComponentOwner* FPluginComponentOwner = nullptr;
  std::unique_ptr<TNWMCalcClient> FNWMCalcClient;
  QVariant FPeriodAmount = 0.0;
  QVariant FPeriodAmountGross = 0.0;
  bool FPeriodAmountsItalic = true;
  QString FAmountPeriodCaption;
  QString FAmountPeriodGrossCaption;
  bool FPartEditorVisible = false;
  QStringList FPartsMenu;
  QString FLanguage = QStringLiteral("de");
  TFormatSettings FFormat = TFormatSettings::German();
};
