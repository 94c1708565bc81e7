/*
 * Builds the premium amount control's widget and its call-out widget, and keeps both in step with
 * their forms. A registration ties the class name to a factory that builds the widget only for a
 * TQVPremiumAmountControl. The control widget shows two read-only currency edits for the form's
 * period amounts. It also holds a foldable group with the parts menu button and a scrolled part
 * editor, whose call-outs are built as call-out widgets. Each form's Changed signal re-runs
 * ShowControl or ShowForm, which read every shown value from the form again. The parts menu is
 * filled when it opens while empty, and ShowControl empties it when its first entry no longer
 * matches the form's text.
 */
#include "plugins/src/persons-ui/_QVPremiumAmountControlWidget.h"

#include "host/ui/QVFieldEdit.h"
#include "host/ui/SmallWidgets.h"
#include "plugins/src/persons-ui/_CVBPremiumAmountPartControlWidget.h"
#include "plugins/src/persons-ui/_QVPremiumAmountControl.h"
#include "plugins/src/persons-ui/_QVPremiumAmountControlForm.h"

#include <QGridLayout>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
// The factory returns nullptr for a panel component of any other type, so a mismatched control
// gets no widget instead of a bad cast.
const TQVContractControlWidgetClass gWidget(QStringLiteral("TQVPremiumAmountControl"),
                                            [](TPluginBasePanelComponent& AControl, QWidget* AParent) -> QWidget* {
                                              auto* control = dynamic_cast<TQVPremiumAmountControl*>(&AControl);
                                              return control ? new TQVPremiumAmountControlWidget(control, AParent) : nullptr;
                                            });

// Works on a copy of the widget's font and sets it back, so only the italic flag changes and
// family and size stay.
void SetItalic(QWidget* AWidget, bool AItalic) {
  QFont font = AWidget->font();
  font.setItalic(AItalic);
  AWidget->setFont(font);
}
}  // namespace

// --- Call-out ---

TQVPremiumAmountControlCallOutWidget::TQVPremiumAmountControlCallOutWidget(TQVPremiumAmountControlCallOutForm* AForm,
                                                                           QWidget* AParent)
    : QWidget(AParent), FForm(AForm) {
  // Each label is named after its form key, placed at its grid cell and kept in FLabels; ShowForm
  // and Label reach labels only through that list and those names.
  auto* grid = new QGridLayout(this);
  const auto label = [&](const char* AName, int ARow, int AColumn) {
    auto* l = new QLabel(this);
    l->setObjectName(QString::fromLatin1(AName));
    grid->addWidget(l, ARow, AColumn);
    FLabels << l;
  };
  // New values: heading, then net, gross, surcharges (amount and percentage), commission-eligible.
  label("Label5", 0, 0);
  // The comma-joined calls run left to right: caption in column 0, value in column 1, and a
  // percentage in column 2 where the row has one.
  label("Label1", 1, 0), label("lblNetto", 1, 1);
  label("Label2", 2, 0), label("lblGross", 2, 1);
  label("Label3", 3, 0), label("lblNetGrossDif", 3, 1), label("lblNetGrossDifR", 3, 2);
  label("Label4", 4, 0), label("lblComPremium", 4, 1);
  // The reference comparison.
  label("Label7", 5, 0), label("lblNettoOld", 5, 1);
  label("Label6", 6, 0), label("lblNettoDiff", 6, 1), label("lblNettoDiffPercent", 6, 2);
  // Every Changed of the form refreshes all labels; the direct ShowForm call fills them once at
  // construction.
  connect(FForm, &TCustomPremiumAmountPartCallOutForm::Changed, this, &TQVPremiumAmountControlCallOutWidget::ShowForm);
  ShowForm();
}

// Linear search over the 15 labels by object name; the first match is returned.
QLabel* TQVPremiumAmountControlCallOutWidget::Label(const QString& AName) const {
  for (QLabel* label : FLabels)
    if (label->objectName() == AName) return label;
  return nullptr;
}

// Each label's text is whatever the form returns for the label's object name, so captions and
// values alike come from the form.
void TQVPremiumAmountControlCallOutWidget::ShowForm() {
  for (QLabel* label : FLabels) label->setText(FForm->Text(label->objectName()));
}

// --- Control ---

TQVPremiumAmountControlWidget::TQVPremiumAmountControlWidget(TQVPremiumAmountControl* AControl, QWidget* AParent)
    : QWidget(AParent),
      FControl(AControl),
      FAmountLabel(new QLabel(this)),
      FAmount(new TCurrencyEdit(this)),
      FAmountGrossLabel(new QLabel(this)),
      FAmountGross(new TCurrencyEdit(this)),
      FGroup(new TFoldableGroupBox(QString(), this)),
      FMenuButton(new QToolButton(this)),
      FMenu(new QMenu(this)) {
  setObjectName(QStringLiteral("TQVPremiumAmountControl"));
  TQVPremiumAmountControlForm& form = *AControl->UIForm();
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  // The totals: the control takes no input from them.
  auto* edits = new QWidget(this);
  auto* flow = new TFlowLayout(edits);
  // Both label/edit pairs go through the same steps: each pair is stacked in a panel of its own,
  // the panel goes into the flow layout and the edit is made read-only.
  for (const auto& [label, edit] : {std::pair{FAmountLabel, FAmount}, std::pair{FAmountGrossLabel, FAmountGross}}) {
    auto* panel = new QWidget(edits);
    auto* column = new QVBoxLayout(panel);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(label);
    column->addWidget(edit);
    edit->setReadOnly(true);
    flow->addWidget(panel);
  }
  FAmount->setObjectName(QStringLiteral("edtPeriodAmount"));
  FAmountGross->setObjectName(QStringLiteral("edtPeriodAmountGross"));
  layout->addWidget(edits);
  // The parts with their menu.
  FGroup->setObjectName(QStringLiteral("pblPremiumParts"));
  auto* content = new QVBoxLayout(FGroup->Content());
  content->setContentsMargins(0, 0, 0, 0);
  FMenuButton->setObjectName(QStringLiteral("pmnuPremiumParts"));
  FMenuButton->setText(QStringLiteral("…"));
  // InstantPopup opens the menu on any click of the button, which has no action of its own.
  FMenuButton->setPopupMode(QToolButton::InstantPopup);
  FMenuButton->setMenu(FMenu);
  content->addWidget(FMenuButton, 0, Qt::AlignRight);
  auto* scroll = new QScrollArea(FGroup->Content());
  scroll->setObjectName(QStringLiteral("sbPremiumParts"));
  // A resizable scroll area resizes the part editor to the area's size.
  scroll->setWidgetResizable(true);
  scroll->setFrameShape(QFrame::NoFrame);
  // The part editor works on the form's part control; QScrollArea::setWidget below moves it into
  // the scroll area's viewport.
  FParts = new TCVBPremiumAmountPartControlWidget(form.PremiumAmountPartControl(), scroll);
  // A call-out form of the premium-amount type gets the call-out widget above; any other call-out
  // form gets nullptr.
  FParts->SetCallOutWidgetFactory([](TCustomPremiumAmountPartCallOutForm* AForm, QWidget* AParent) -> QWidget* {
    auto* callOut = dynamic_cast<TQVPremiumAmountControlCallOutForm*>(AForm);
    return callOut ? new TQVPremiumAmountControlCallOutWidget(callOut, AParent) : nullptr;
  });
  scroll->setWidget(FParts);
  content->addWidget(scroll);
  // Stretch factor 1 gives the group all spare height, while the totals keep their own.
  layout->addWidget(FGroup, 1);
  // FillMenu runs at each opening but does nothing while the menu still has entries.
  connect(FMenu, &QMenu::aboutToShow, this, &TQVPremiumAmountControlWidget::FillMenu);
  connect(&form, &TQVPremiumAmountControlForm::Changed, this, &TQVPremiumAmountControlWidget::ShowControl);
  ShowControl();
}

// The first entry passes previous = true to ImportReferencePremium and every later entry passes
// false. With two items, the first imports with true and the second with false. The click handler
// re-checks FControl, because the QPointer turns null once the control is destroyed.
void TQVPremiumAmountControlWidget::FillMenu() {
  if (!FControl || !FMenu->isEmpty()) return;
  TQVPremiumAmountControlForm* form = FControl->UIForm();
  const QStringList items = form->PartsMenuItems();
  for (int i = 0; i < items.size(); ++i) {
    QAction* action = FMenu->addAction(items[i]);
    const bool previous = i == 0;
    connect(action, &QAction::triggered, this, [this, previous] {
      if (FControl) FControl->UIForm()->ImportReferencePremium(previous);
    });
  }
}

// Copies every shown value from the form: format settings first, then captions, amounts, their
// shared italic flag, the group title and the part editor's visibility.
void TQVPremiumAmountControlWidget::ShowControl() {
  if (!FControl) return;
  const TQVPremiumAmountControlForm& form = *FControl->UIForm();
  FParts->SetFormatSettings(form.FormatSettings());
  FAmount->SetFormatSettings(form.FormatSettings());
  FAmountGross->SetFormatSettings(form.FormatSettings());
  FAmountLabel->setText(form.AmountPeriodCaption());
  FAmountGrossLabel->setText(form.AmountPeriodGrossCaption());
  FAmount->SetValue(form.PeriodAmount());
  FAmountGross->SetValue(form.PeriodAmountGross());
  SetItalic(FAmount, form.PeriodAmountsItalic());
  SetItalic(FAmountGross, form.PeriodAmountsItalic());
  FGroup->SetTitle(form.PremiumPartsCaption());
  FParts->setVisible(form.PartEditorVisible());
  // A language change gives the menu its texts anew at its next opening.
  if (!FMenu->isEmpty() && FMenu->actions().first()->text() != form.Text(QStringLiteral("IDS_UOPVP"))) FMenu->clear();
}
