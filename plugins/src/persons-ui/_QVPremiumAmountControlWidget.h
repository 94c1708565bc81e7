#pragma once
// The premium amount control on screen: the record's net and gross premium (read-only, italic when
// computed) with their captions, and the foldable group "Prämienanteile" with the part editor and the
// parts menu (the reference import). Its call-out widget shows the part's values beside the reference.
#include <QPointer>
#include <QWidget>

class QLabel;
class QMenu;
class QToolButton;
class TCurrencyEdit;
class TCVBPremiumAmountPartControlWidget;
class TFoldableGroupBox;
class TQVPremiumAmountControl;
class TQVPremiumAmountControlCallOutForm;

class TQVPremiumAmountControlCallOutWidget : public QWidget {
  Q_OBJECT
public:
  TQVPremiumAmountControlCallOutWidget(TQVPremiumAmountControlCallOutForm* AForm, QWidget* AParent = nullptr);
  // The label of that name (Label1 ... Label7, lblNetto, ...), nullptr for an unknown name.
  QLabel* Label(const QString& AName) const;
  void ShowForm();

private:
  TQVPremiumAmountControlCallOutForm* FForm;
  QList<QLabel*> FLabels;
};

class TQVPremiumAmountControlWidget : public QWidget {
  Q_OBJECT
public:
  TQVPremiumAmountControlWidget(TQVPremiumAmountControl* AControl, QWidget* AParent = nullptr);

  TCurrencyEdit* PeriodAmountEdit() const { return FAmount; }
  TCurrencyEdit* PeriodAmountGrossEdit() const { return FAmountGross; }
  QLabel* PeriodAmountLabel() const { return FAmountLabel; }
  QLabel* PeriodAmountGrossLabel() const { return FAmountGrossLabel; }
  TFoldableGroupBox* PremiumPartsGroup() const { return FGroup; }
  QToolButton* PartsMenuButton() const { return FMenuButton; }
  QMenu* PartsMenu() const { return FMenu; }
  TCVBPremiumAmountPartControlWidget* PartEditorWidget() const { return FParts; }
  void ShowControl();

private:
  void FillMenu();

  QPointer<TQVPremiumAmountControl> FControl;
  QLabel* FAmountLabel;
  TCurrencyEdit* FAmount;
  QLabel* FAmountGrossLabel;
  TCurrencyEdit* FAmountGross;
  TFoldableGroupBox* FGroup;
  QToolButton* FMenuButton;
  QMenu* FMenu;
  TCVBPremiumAmountPartControlWidget* FParts;
};
