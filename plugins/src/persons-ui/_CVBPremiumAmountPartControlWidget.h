#pragma once
// The premium part editor on screen: the items of a TCVBCustomPremiumAmountPartControl in a flow layout,
// each with its caption, amount edits and "..." button at the sizes the plain items hold (logical
// pixels); the button pops the editor's call-out up beside the item.
#include "plugins/src/persons-ui/_CVBPremiumAmountPartControl.h"

#include "host/rtl/Format.h"

#include <QPointer>
#include <QWidget>

#include <functional>

class QLabel;
class QToolButton;
class TCallOutPopup;
class TCurrencyEdit;
class TFlowLayout;

class TCVBPremiumPartUIItemWidget : public QWidget {
  Q_OBJECT
public:
  TCVBPremiumPartUIItemWidget(TCVBPremiumPartUIItem* AItem, const TFormatSettings& AFormat, QWidget* AParent);
  TCVBPremiumPartUIItem* Item() const { return FItem; }
  TCurrencyEdit* Edit(TContractAmountPartValueType AType) const { return FEdits[AType]; }
  QLabel* EditCaption(TContractAmountPartValueType AType) const { return FEditCaptions[AType]; }
  QLabel* CaptionLabel() const { return FCaption; }
  QToolButton* CallOutButton() const { return FButton; }
  void ShowItem();

private:
  TCVBPremiumPartUIItem* FItem;
  QLabel* FCaption;
  std::array<TCurrencyEdit*, 3> FEdits{};
  std::array<QLabel*, 3> FEditCaptions{};
  QToolButton* FButton;
};

class TCVBPremiumAmountPartControlWidget : public QWidget {
  Q_OBJECT
public:
  // Makes the call-out form's widget inside the pop-up (none: the button shows nothing).
  using TCallOutWidgetFactory = std::function<QWidget*(TCustomPremiumAmountPartCallOutForm* AForm, QWidget* AParent)>;

  TCVBPremiumAmountPartControlWidget(TCVBCustomPremiumAmountPartControl* AControl, QWidget* AParent = nullptr);
  ~TCVBPremiumAmountPartControlWidget() override;

  void SetFormatSettings(const TFormatSettings& AFormat);
  void SetCallOutWidgetFactory(TCallOutWidgetFactory AFactory) { FCallOutFactory = std::move(AFactory); }
  int ItemWidgetCount() const { return int(FItemWidgets.size()); }
  TCVBPremiumPartUIItemWidget* ItemWidget(int AIndex) const { return FItemWidgets.value(AIndex); }
  TCallOutPopup* CallOutPopup() const { return FPopup; }
  QWidget* CallOutWidget() const { return FCallOutWidget; }

private:
  void RebuildItems();
  void PopUp(TCVBPremiumPartUIItem* AItem);

  TCVBCustomPremiumAmountPartControl* FControl;
  TFormatSettings FFormat = TFormatSettings::German();
  TFlowLayout* FLayout;
  QList<TCVBPremiumPartUIItemWidget*> FItemWidgets;
  TCallOutWidgetFactory FCallOutFactory;
  TCallOutPopup* FPopup = nullptr;
  QWidget* FCallOutWidget = nullptr;
};
