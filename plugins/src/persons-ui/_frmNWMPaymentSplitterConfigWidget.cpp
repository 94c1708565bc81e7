/*
 * Shows the splitter settings form as a single master-detail panel bound to the form's settings
 * object. The widget passes the host's language, show and close calls on to the form object.
 */
#include "plugins/src/persons-ui/_frmNWMPaymentSplitterConfigWidget.h"

#include "plugins/src/persons-ui/_NWMMasterDetailSettingsWidget.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"

#include <QVBoxLayout>

TfrmNWMPaymentSplitterConfigWidget::TfrmNWMPaymentSplitterConfigWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FSplitters(new TNWMMasterDetailSettingsWidget(FForm.Splitters(), this)) {
  setObjectName(QStringLiteral("frmNWMPaymentSplitterConfig"));
  FSplitters->setObjectName(QStringLiteral("pnlPaymentSplitters"));
  (new QVBoxLayout(this))->addWidget(FSplitters);
  // Setting the texts in the constructor gives the panel its captions before the first show.
  SetLanguage();
}

void TfrmNWMPaymentSplitterConfigWidget::SetLanguage() {
  const QString language = PersonsFormLanguage();
  FForm.SetLanguage(language);
  // Both group captions come from the form's texts, and the panel also gets the language itself.
  FSplitters->SetTexts(FForm.Text(QStringLiteral("grpPaymentSplitters")), FForm.Text(QStringLiteral("grpPaymentSplitterItems")), language);
}

void TfrmNWMPaymentSplitterConfigWidget::AfterShow(bool AFirst) {
  // An error while opening is shown rather than thrown. The columns are fitted either way.
  RunShowingErrors([this, AFirst] { FForm.AfterShow(AFirst); });
  FSplitters->FitColumns();
}

void TfrmNWMPaymentSplitterConfigWidget::FormClose() { FForm.FormClose(); }

const TPluginFormClass TfrmNWMPaymentSplitterConfigWidget::ClassRef{
    "TfrmNWMPaymentSplitterConfig",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmNWMPaymentSplitterConfigWidget(APlugin, AParent); }};
