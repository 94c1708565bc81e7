#pragma once
// The premium part editor: one item per premium component of a product type, with an amount edit per
// value type the component uses (net, gross, commission premium) and a "..." button that opens a call-out
// with details. The editor stores nothing itself: its owner puts values in and takes them out through
// OnValueChanged and OnCommissionValueChanged. Plain state only; the widget (…Widget) shows it.
#include "plugins/src/persons-ui/_CVBItemUIControl.h"

#include "host/calc/CalcTypes.h"

#include <QVariant>

#include <array>
#include <memory>

class IPluginComponentOwner;
class TQVCustomRecordSet;
class TCVBCustomPremiumAmountPartControl;
class TCVBPremiumPartUIItem;

// One value type's amount edit of a part item.
class TPartValueEdit : public QObject {
  Q_OBJECT
public:
  // Logical pixels: the edit, and the caption label above it when shown.
  static constexpr int EditHeight = 21;
  static constexpr int CaptionHeight = 17;

  explicit TPartValueEdit(TCVBPremiumPartUIItem* AOwner);

  TCVBPremiumPartUIItem* Owner() const { return FOwner; }
  TContractAmountPartValueType AmountPartValueType() const { return FAmountPartValueType; }
  // Stores the type; with a component owner the caption and hint become the host's texts for it.
  void SetAmountPartValueType(TContractAmountPartValueType AValue);
  // A double, or Null for an empty edit.
  const QVariant& Value() const { return FValue; }
  // Sets the value as the owner shows it: no change is reported.
  void SetValue(const QVariant& AValue);
  // The user typed: a different value is stored and reported.
  void EditValue(const QVariant& AValue);
  bool Italic() const { return FItalic; }
  void SetItalic(bool AValue) { FItalic = AValue; }
  const QString& Caption() const { return FCaption; }
  const QString& Hint() const { return FHint; }
  bool CaptionVisible() const { return FCaptionVisible; }
  void SetCaptionVisible(bool AValue) { FCaptionVisible = AValue; }
  // The edit's height plus the caption's when shown.
  int Height() const { return EditHeight + (FCaptionVisible ? CaptionHeight : 0); }
  const QString& DisplayFormat() const { return FDisplayFormat; }
  bool Visible() const { return FVisible; }
  int Left() const { return FLeft; }
  int Width() const { return FWidth; }
  int LeftMargin() const { return FLeftMargin; }

private:
  friend class TCVBPremiumPartUIItem;
  TCVBPremiumPartUIItem* FOwner;
  TContractAmountPartValueType FAmountPartValueType = apvNetto;
  QVariant FValue;
  bool FItalic = false;
  QString FCaption;
  QString FHint;
  bool FCaptionVisible = false;
  QString FDisplayFormat = QStringLiteral("#,##0.##");
  bool FVisible = false;
  int FLeft = 0;
  int FWidth = 0;
  int FLeftMargin = 0;
};

// One premium part (component) with its edits and commission rates.
class TCVBPremiumPartUIItem : public TCVBCustomCaptionUIItem {
  Q_OBJECT
public:
  // (sender item, amount type number, out value, rate kind)
  using TGetDefaultCommissionValue =
      std::function<void(TCVBPremiumPartUIItem* ASender, int AAmountTypeNo, double& AValue, TContractCommissionAmountPartValueType AType)>;
  // The "..." button: no auto size, width 25, margins 3, at the item's right.
  static constexpr int ButtonWidth = 25;
  static constexpr int ButtonMargin = 3;

  explicit TCVBPremiumPartUIItem(TCVBItemUIControl* AOwner);

  TCVBCustomPremiumAmountPartControl* PremiumAmountPartControl() const;

  // 2 to 21: premium part AmountTypeNo - 2; 1: the contract amount itself.
  int AmountTypeNo() const { return FAmountTypeNo; }
  void SetAmountTypeNo(int AValue) { FAmountTypeNo = AValue; }
  TContractPremiumComponenteVisibleMode VisibleMode() const { return FVisibleMode; }
  void SetVisibleMode(TContractPremiumComponenteVisibleMode AValue) { FVisibleMode = AValue; }
  TContractPremiumComponenteType PremCompType() const { return FPremCompType; }
  void SetPremCompType(TContractPremiumComponenteType AValue) { FPremCompType = AValue; }
  TContractAmountPartValueTypeSet AmountParts() const { return FAmountParts; }
  void SetAmountParts(TContractAmountPartValueTypeSet AValue);
  TContractAmountPartValueTypeSet VisibleAmountParts() const { return FVisibleAmountParts; }
  void SetVisibleAmountParts(TContractAmountPartValueTypeSet AValue);
  TContractAmountPartValueType ComPremiumSource() const { return FComPremiumSource; }
  void SetComPremiumSource(TContractAmountPartValueType AValue) { FComPremiumSource = AValue; }
  TPaymentOccurenceTypeSet PaymentOccurenceTypes() const { return FPaymentOccurenceTypes; }
  // Keeps only the occurrences the part earns commission for.
  void SetPaymentOccurenceTypes(TPaymentOccurenceTypeSet AValue);
  TPaymentOccurenceTypeSet ComOccurenceTypes() const { return FComOccurenceTypes; }
  void SetComOccurenceTypes(TPaymentOccurenceTypeSet AValue) { FComOccurenceTypes = AValue; }
  TGetDefaultCommissionValue OnGetDefaultCommissionValue;

  TPartValueEdit* ValueControl(TContractAmountPartValueType AType) const { return FValueControls[AType].get(); }
  int VisibleCount() const { return FVisibleCount; }

  // The value of a type the part has (Null when empty); otherwise net 0, gross the net value when the
  // part has net (else Null), commission premium the value of ComPremiumSource when that is net or gross.
  QVariant GetValue(TContractAmountPartValueType AType) const;
  // Puts the value into the type's edit; all three edits show plain when AUsed, else italic.
  void SetValue(TContractAmountPartValueType AType, const QVariant& AValue, bool AUsed);
  // Decided by the first value type the part has (net, gross, commission premium): its edit is empty.
  // True for a part without value types.
  bool IsNull() const;

  // Rates in percent; Null: the default rate. A different value is stored and reported to the editor.
  QVariant GetCommissionValue(TContractCommissionAmountPartValueType AType) const { return FCommissionValues[AType]; }
  void SetCommissionValue(TContractCommissionAmountPartValueType AType, const QVariant& AValue);
  // The rates were entered for this part in the shown period.
  bool CommissionValuesUsed() const { return FCommissionValuesUsed; }
  void SetCommissionValuesUsed(bool AValue);
  // What OnGetDefaultCommissionValue answers; 0 without handler.
  double GetDefaultCommissionAmount(TContractCommissionAmountPartValueType AType);

  // The "..." button.
  void ShowCallOut();
  int ButtonLeft() const { return Width() - ButtonMargin - ButtonWidth; }

  void SetReadOnly(bool AValue) override;

protected:
  void Resized() override { PlaceEdits(); }

private:
  friend class TPartValueEdit;
  void EditValueChanged(TPartValueEdit* AEdit);
  void LayoutEdits();
  void PlaceEdits();

  int FAmountTypeNo = 0;
  TContractPremiumComponenteVisibleMode FVisibleMode = cpvmAlway;
  TContractPremiumComponenteType FPremCompType = cpctValue;
  TContractAmountPartValueTypeSet FAmountParts;
  std::array<std::unique_ptr<TPartValueEdit>, 3> FValueControls;
  std::array<QVariant, 2> FCommissionValues;
  bool FCommissionValuesUsed = false;
  int FVisibleCount = 0;
  TContractAmountPartValueTypeSet FVisibleAmountParts{apvNetto, apvGross, apvComPremium};
  TContractAmountPartValueType FComPremiumSource = apvNetto;
  TPaymentOccurenceTypeSet FPaymentOccurenceTypes;
  TPaymentOccurenceTypeSet FComOccurenceTypes;
};

// The base of a call-out that shows one part item in detail.
class TCustomPremiumAmountPartCallOutForm : public QObject {
  Q_OBJECT
public:
  explicit TCustomPremiumAmountPartCallOutForm(QObject* AParent = nullptr) : QObject(AParent) {}
  TCVBPremiumPartUIItem* UIItem() const { return FUIItem; }
  // Stores the item and refreshes.
  void SetUIItem(TCVBPremiumPartUIItem* AItem);
  virtual void SetLanguage(const QString& ALanguage) { Q_UNUSED(ALanguage); }

Q_SIGNALS:
  // The call-out's state changed: its widget shows it again.
  void Changed();

protected:
  virtual void RefreshUI() {}

private:
  TCVBPremiumPartUIItem* FUIItem = nullptr;
};

class TCVBCustomPremiumAmountPartControl : public TCVBItemUIControl {
  Q_OBJECT
public:
  // Logical pixels of an item per value type and its heights with one or several value types.
  static constexpr int ItemWidthPerValueType = 75;
  static constexpr int SingleValueItemHeight = 44;
  static constexpr int MultiValueItemHeight = 64;

  explicit TCVBCustomPremiumAmountPartControl(QObject* AParent = nullptr);
  ~TCVBCustomPremiumAmountPartControl() override;

  IPluginComponentOwner* PluginComponentOwner() const { return FPluginComponentOwner; }
  void SetPluginComponentOwner(IPluginComponentOwner* AValue) { FPluginComponentOwner = AValue; }
  TQVCustomRecordSet* PremiumCompRS() const { return FPremiumCompRS; }
  void SetPremiumCompRS(TQVCustomRecordSet* AValue) { FPremiumCompRS = AValue; }
  TQVCustomRecordSet* PremiumCompPartAssignmentRS() const { return FPremiumCompPartAssignmentRS; }
  void SetPremiumCompPartAssignmentRS(TQVCustomRecordSet* AValue) { FPremiumCompPartAssignmentRS = AValue; }
  TQVCustomRecordSet* ProductTypesRS() const { return FProductTypesRS; }
  void SetProductTypesRS(TQVCustomRecordSet* AValue) { FProductTypesRS = AValue; }

  qint64 ActiveProductTypeID() const { return FActiveProductTypeID; }
  // Rebuilds the items when the id or one of the record sets changed; nothing without the component
  // and assignment record sets.
  void SetActiveProductTypeID(qint64 AValue);
  int MaxActiveAmountPartsCount() const { return FMaxActiveAmountPartsCount; }
  TContractAmountPartValueTypeSet VisibleAmountParts() const { return FVisibleAmountParts; }
  void SetVisibleAmountParts(TContractAmountPartValueTypeSet AValue);
  TCVBPremiumPartUIItem* PartItem(int AIndex) const { return static_cast<TCVBPremiumPartUIItem*>(Item(AIndex)); }

  // Fired when an item's commission rates change.
  TValueChangedEvent OnCommissionValueChanged;

  // The call-out form, made on first use by CreateCallOutForm (nil when the editor has none).
  TCustomPremiumAmountPartCallOutForm* CallOutForm();
  // Hands the form the host's language and the item and asks the widget to pop it up at the item.
  void ShowCallOut(TCVBPremiumPartUIItem* AItem);
  void Clear();

Q_SIGNALS:
  void CallOutRequested(TCVBPremiumPartUIItem* AItem);

protected:
  // The editor's call-out; the base has none.
  virtual std::unique_ptr<TCustomPremiumAmountPartCallOutForm> CreateCallOutForm() { return nullptr; }

private:
  friend class TCVBPremiumPartUIItem;
  void RebuildItems(qint64 AProductTypeID);
  void CommissionValueChanged(TCVBPremiumPartUIItem* AItem);

  IPluginComponentOwner* FPluginComponentOwner = nullptr;
  qint64 FActiveProductTypeID = -1;
  TQVCustomRecordSet* FPremiumCompRS = nullptr;
  TQVCustomRecordSet* FPremiumCompPartAssignmentRS = nullptr;
  TQVCustomRecordSet* FProductTypesRS = nullptr;
  int FMaxActiveAmountPartsCount = 0;
  TContractAmountPartValueTypeSet FVisibleAmountParts{apvNetto, apvGross, apvComPremium};
  std::unique_ptr<TCustomPremiumAmountPartCallOutForm> FCallOutForm;
  bool FCallOutFormMade = false;
};
