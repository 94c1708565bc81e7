/*
 * Lays out a ribbon row of titled group boxes above a body widget and an OK/Cancel button box, and
 * decides how the dialog ends. OK goes to Accept, which runs the virtual PostEdit inside a work
 * scope and sets modal result 1 only when it returns true. Cancel, Escape and closing all go
 * through Leave, which asks about unsaved changes when FModified is set and otherwise ends with 2.
 * Execute turns the form into an application-modal dialog before handing it to ShowPluginForm.
 */
#include "host/ui/frmCVBCustomRibbonBaseDialog.h"

#include "host/framework/MainInterface.h"
#include "host/framework/WorkState.h"
#include "host/ui/PluginFormHost.h"
#include "host/ui/UiTexts.h"
#include "host/framework/CVBLang.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QPushButton>
#include <QVBoxLayout>

TfrmCVBCustomRibbonBaseDialog::TfrmCVBCustomRibbonBaseDialog(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FRibbon(new QHBoxLayout), FBody(new QWidget(this)), FButtons(new QDialogButtonBox(this)) {
  auto* layout = new QVBoxLayout(this);
  FRibbon->setContentsMargins(0, 0, 0, 0);
  // The stretch is added first and stays last, so the groups added later pack to the left.
  FRibbon->addStretch();
  layout->addLayout(FRibbon);
  layout->addWidget(FBody, 1);
  FButtons->addButton(QDialogButtonBox::Ok);
  FButtons->addButton(QDialogButtonBox::Cancel);
  layout->addWidget(FButtons);
  connect(FButtons->button(QDialogButtonBox::Ok), &QPushButton::clicked, this, [this] { Accept(); });
  connect(FButtons->button(QDialogButtonBox::Cancel), &QPushButton::clicked, this, [this] { Leave(); });
  SetLanguage();
}

QString TfrmCVBCustomRibbonBaseDialog::AskSaveText() {
  return TCVBLang::ActiveLanguage() == u"en" ? QStringLiteral("Do you want to save the changes?")
                                             : QStringLiteral("Möchten Sie die Änderungen speichern?");
}

void TfrmCVBCustomRibbonBaseDialog::SetLanguage() {
  FButtons->button(QDialogButtonBox::Ok)->setText(UiText(QStringLiteral("OK")));
  FButtons->button(QDialogButtonBox::Cancel)->setText(UiText(QStringLiteral("Cancel")));
}

QGroupBox* TfrmCVBCustomRibbonBaseDialog::AddRibbonGroup(const QString& ACaption) {
  auto* group = new QGroupBox(ACaption, this);
  new QHBoxLayout(group);
  // Inserting at count() - 1 puts each new group just before the trailing stretch, so groups
  // appear left to right in the order they were added.
  FRibbon->insertWidget(FRibbon->count() - 1, group);
  return group;
}

int TfrmCVBCustomRibbonBaseDialog::Execute() {
  setWindowFlag(Qt::Dialog);
  setWindowModality(Qt::ApplicationModal);
  InitializeUIState();
  Shown();
  return ShowPluginForm(*this);
}

void TfrmCVBCustomRibbonBaseDialog::Accept() {
  bool posted = false;
  {
    // The scope ends at the closing brace, so the work state covers PostEdit only and is over
    // before the result is checked.
    TWorkScope work;
    posted = PostEdit();
  }
  if (!posted) return;
  FModified = false;
  SetModalResult(1);
}

bool TfrmCVBCustomRibbonBaseDialog::Leave() {
  if (FModified) {
    IMainInterface* main = HostMainInterface();
    // With no main interface there is nobody to ask, so the answer counts as No and the changes
    // are dropped.
    const int answer = main ? main->Messages()->MessageDlg(AskSaveText(), mtConfirmation, mbYes | mbNo | mbCancel) : int(mrNo);
    if (answer == mrYes) {
      Accept();
      // When PostEdit refused, Accept left the modal result at 0, so this answers false and the
      // dialog stays open.
      return ModalResult() != 0;
    }
    // Any answer other than Yes or No, such as Cancel, keeps the dialog open with its changes.
    if (answer != mrNo) return false;
  }
  FModified = false;
  SetModalResult(2);
  return true;
}

void TfrmCVBCustomRibbonBaseDialog::keyPressEvent(QKeyEvent* AEvent) {
  if (AEvent->key() == Qt::Key_Escape) {
    Leave();
    return;
  }
  TPluginForm::keyPressEvent(AEvent);
}

void TfrmCVBCustomRibbonBaseDialog::closeEvent(QCloseEvent* AEvent) {
  // A close after Accept or Leave already set a modal result goes through without asking again;
  // otherwise Leave decides, and a refusal ignores the close event.
  if (ModalResult() == 0 && !Leave()) {
    AEvent->ignore();
    return;
  }
  QWidget::closeEvent(AEvent);
}
