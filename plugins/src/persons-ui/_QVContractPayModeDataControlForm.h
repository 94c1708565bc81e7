#pragma once
// The pay-mode control's inner form: the premium history of the shown contract — its pay-mode model (chosen
// by hand or not), its premium periods and the changes users insert, the net and gross premium and the
// premium parts of the shown period, the commission rates per part and the period's expected commission
// payments. Values live in the control's period model; the form writes the user's changes into it, saves
// the contract record when it waits to be written, tells the other controls of the record set (control
// notification 5) and runs the record's script event "DoContractPeriodValuesChanged".
//
// A save or a field write may make the control reload, which drops every contract item of the model: no
// contract item or period is held across such a call; the form asks for the shown ones again after it.
#include "plugins/src/persons-ui/_QVContractControlBase.h"
#include "plugins/src/persons-ui/_QVContractPayModeDataControlCallOutForm.h"

#include "plugins/src/persons/_ContractPayModePeriodItemDataSource.h"

#include "host/data/QVRecordSetControl.h"

#include <QObject>
#include <QStringList>

class TQVContractPayModeDataControlAddPeriodDateDialog;

class TQVContractPayModeDataControlForm : public QObject,
                                          public TUncountedInterfacedObject,
                                          public IQVContractPayModeDataControlForm {
  Q_OBJECT
public:
  // The right the calculation module's bookings form asks for, looked up through the host.
  static constexpr char CalvaneModuleGUID[] = "{0D40BB37-C17D-446B-A3A1-D302A5B5356D}";
  static constexpr char BookingsFormClass[] = "TfrmCalvaneContractBookings";

  struct TPickItem {
    qint64 ID;
    QString Text;
  };
  // What the expected-commissions pop-up menu offers for the focused payment.
  struct TGridPopupState {
    bool ResetExpected = false;
    bool DeleteExpectedException = false;
    bool DeletePaymentAsException = false;
  };

  explicit TQVContractPayModeDataControlForm(QObject* ALoadingParent = nullptr);
  ~TQVContractPayModeDataControlForm() override;

  QObject* LoadingParent() const { return FLoadingParent; }
  // The contract record set (the form's notifier follows it).
  TQVCustomRecordSet* RecordSet() const { return FNotifier.RecordSet(); }
  void SetRecordSet(TQVCustomRecordSet* ARecordSet);
  IPluginComponentOwner* PluginComponentOwner() const { return FPluginComponentOwner; }
  void SetPluginComponentOwner(IPluginComponentOwner* AOwner);
  // The control that sends control notification 5 (the sender the other controls see).
  void SetNotificationSender(IQVRecordSetControl* ASender) { FNotificationSender = ASender; }
  // The shown period changed (the control's broadcast to its listeners).
  std::function<void(QObject* ASender)> OnPeriodChanged;
  // Shows the add-period dialog modally and answers its modal result; none (a server): nothing to add.
  std::function<int(TQVContractPayModeDataControlAddPeriodDateDialog& ADialog)> OnExecuteAddPeriodDialog;

  TCVBContractPremiumAmountPartControl& PremiumAmountPartControl() { return FPremiumAmountPartControl; }
  TContractPayModePeriodItemDataSource& DataSource() { return FDataSource; }

  void SetLanguage(const QString& ALanguage);
  const QString& Language() const { return FLanguage; }
  QString Text(const QString& AKey) const;
  const TFormatSettings& FormatSettings() const { return FFormat; }

  // --- The shown contract and period ---
  TContractPayModeContractItem* ActiveContractItem() const { return FActiveContractItem; }
  // Shows a contract (nil: nothing). The same contract shown again keeps the period of the same start.
  void SetActiveContractItem(TContractPayModeContractItem* AItem);
  // The control is about to drop the model's contracts: nothing of them is held any longer (the shown
  // contract's id and period start stay, to show the same period again).
  void DropContract();
  int SelectedPeriodIndex() const { return FSelectedPeriodIndex; }
  void SetSelectedPeriodIndex(int AIndex);
  TContractPayModePeriodItem* ActivePeriod() const;

  // --- What the form shows ---
  const QString& PeriodAmountCaption() const { return FPeriodAmountCaption; }
  const QString& PeriodAmountGrossCaption() const { return FPeriodAmountGrossCaption; }
  const QString& PayModelPeriodCaption() const { return FPayModelPeriodCaption; }
  bool ManualPayModel() const { return FManualPayModel; }
  bool PaymentModelsEnabled() const { return FManualPayModel && !ReadOnly(); }
  qint64 PaymentModelID() const { return FPaymentModelID; }
  const QList<TPickItem>& PaymentModels() const { return FPaymentModels; }
  // "id=descr" of the pay record types users may pick.
  const QStringList& PayRecordTypeItems() const { return FPayRecordTypeItems; }
  const QList<TPickItem>& AddExceptionPaymentItems() const { return FAddExceptionPaymentItems; }
  // The period list: "*" for a change, then start - end; one "<Unbekannte Periode>" for a contract
  // without a real start.
  const QStringList& PeriodItems() const { return FPeriodItems; }
  QVariant PeriodAmount(TContractAmountPartValueType AType) const { return FPeriodAmount[AType == apvGross ? 1 : 0]; }
  bool PeriodAmountItalic() const { return FPeriodAmountItalic; }
  bool PartEditorVisible() const { return FPartEditorVisible; }
  // The premium-parts group keeps its state per product type under this qualifier.
  const QString& PremiumPartsQualifier() const { return FPremiumPartsQualifier; }
  bool DeleteExceptionEnabled() const { return FDeleteExceptionEnabled; }
  bool PeriodsButtonEnabled() const { return FWritable; }
  bool ReadOnly() const { return !FWritable; }
  bool GridEditable() const { return FWritable; }
  bool ExpectedCommissionsVisible() const { return FExpectedCommissionsVisible; }

  // Writable: a contract record set, an active row and the host lets the user write it.
  void RefreshEditState();

  // --- User commands ---
  void SetManualPayModelChecked(bool AChecked);
  void ChoosePaymentModel(qint64 AID);
  void SelectPeriod(int AIndex);
  // Net or gross edit; Null: the edit was emptied.
  void EditPeriodAmount(TContractAmountPartValueType AType, const QVariant& AValue);
  void AddException();
  void DeleteException();
  void ApplyPremiumFromInvoices();
  void AddExceptionPayment(qint64 APayRecordTypeID);
  TGridPopupState GridPopupState(int AFocusedRow) const;
  void DeletePaymentAsException(int ARow);
  void ResetExpected(int ARow);
  void DeleteExpectedException(int ARow);
  bool IsGridCellEditable(int ARow, int ATag) const;
  // Writes through the data source; a refused value shows its message and answers false.
  bool SetGridValue(int ARow, int ATag, const QVariant& AValue);
  // Rows whose status is "Gelöscht" are drawn struck out.
  bool IsRowDeleted(int ARow) const;
  QString StateText(int AState) const;
  QString AmountModeText(int AMode) const;

Q_SIGNALS:
  // The form's state changed: the widget shows it again.
  void Changed();
  // The expected payments changed: the grid reads them again.
  void GridChanged();

protected:
  bool GetInterface(const TGUID& AIID, void** AObj) override;

private:
  struct TUIUpdate;
  void FillPickLists(TContractPayModePeriodData& AModel);
  void ShowPeriodCaptions();
  void ShowPartEditor();
  void RebuildPeriodList();
  void SelectDefaultPeriod(TDateTime APreferredStart);
  void RefreshPeriodValues();
  void RefreshGrid();
  void UpdateExpectedCommissionsVisible();
  void PartValueChanged(TCVBCustomUIItem* AItem);
  void CommissionValueChanged(TCVBCustomUIItem* AItem);
  // The common tail of a change of period values: saves a contract record that waits to be written, shows
  // the period again, tells the other controls and runs the script event.
  void PeriodValuesChanged();
  bool SaveContractRecordWhenChanged();
  void WriteContractField(const QString& AField, const QVariant& AValue);
  int ContractRecNo() const;
  void ShowMessage(int AKind, const QString& AText);
  TContractPayModeExpectedPaymentItem* Payment(int ARow) const;

  QObject* FLoadingParent;
  TQVRecordSetNotifier FNotifier;
  IPluginComponentOwner* FPluginComponentOwner = nullptr;
  IQVRecordSetControl* FNotificationSender = nullptr;
  TContractPayModeContractItem* FActiveContractItem = nullptr;
  int FUIUpdateCount = 0;
  int FPayModelUpdateCount = 0;
  TContractPayModePeriodItemDataSource FDataSource;
  TCVBContractPremiumAmountPartControl FPremiumAmountPartControl;
  bool FEditPropertiesInitialized = false;
  QString FLanguage = QStringLiteral("de");
  TFormatSettings FFormat;

  int FSelectedPeriodIndex = -1;
  qint64 FShownContractID = -1;
  TDateTime FKeptPeriodStart = MinDateTime;
  QString FPeriodAmountCaption, FPeriodAmountGrossCaption, FPayModelPeriodCaption;
  bool FManualPayModel = false;
  qint64 FPaymentModelID = -1;
  QList<TPickItem> FPaymentModels;
  QStringList FPayRecordTypeItems;
  QList<TPickItem> FAddExceptionPaymentItems;
  QStringList FPeriodItems;
  std::array<QVariant, 2> FPeriodAmount;
  bool FPeriodAmountItalic = true;
  bool FPartEditorVisible = false;
  QString FPremiumPartsQualifier;
  bool FDeleteExceptionEnabled = false;
  bool FWritable = false;
  bool FExpectedCommissionsVisible = true;
};
