/*
 * Puts the storno settings form on screen as two tabs, each holding one master-detail panel bound
 * to a pair owned by the FForm member. SetLanguage passes the language into FForm and takes the
 * tab and group captions from it; AfterShow lets FForm read the rules and then fits the panels'
 * columns; FormClose hands over to FForm. The panels keep references into FForm, so the form
 * object must live as long as the widget.
 */
#include "plugins/src/persons-ui/_frmPluginNWMStornoSettingsWidget.h"

#include "plugins/src/persons-ui/_NWMMasterDetailSettingsWidget.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"

#include <QTabWidget>
#include <QVBoxLayout>

TfrmPluginNWMStornoSettingsWidget::TfrmPluginNWMStornoSettingsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), PageControl(new QTabWidget(this)),
      FRules(new TNWMMasterDetailSettingsWidget(FForm.Rules(), PageControl)),
      FBookingRules(new TNWMMasterDetailSettingsWidget(FForm.BookingRules(), PageControl)) {
  setObjectName(QStringLiteral("frmPluginNWMStornoSettings"));
  PageControl->setObjectName(QStringLiteral("PageControl"));
  FRules->setObjectName(QStringLiteral("tbsStornoRules"));
  FBookingRules->setObjectName(QStringLiteral("tbsStornoBookingRules"));
  PageControl->addTab(FRules, QString());
  PageControl->addTab(FBookingRules, QString());
  (new QVBoxLayout(this))->addWidget(PageControl);
  SetLanguage();
}

void TfrmPluginNWMStornoSettingsWidget::SetLanguage() {
  const QString language = PersonsFormLanguage();
  FForm.SetLanguage(language);
  const auto text = [this](const char* AKey) { return FForm.Text(QLatin1String(AKey)); };
  // Tab indexes 0 and 1 follow the addTab order of the constructor.
  PageControl->setTabText(0, text("tbsStornoRules"));
  PageControl->setTabText(1, text("tbsStornoBookingRules"));
  // Each panel takes its master and detail group captions plus the language for its own column
  // captions.
  FRules->SetTexts(text("grpStornoRules"), text("grpStornoRuleItems"), language);
  FBookingRules->SetTexts(text("grpStornoBookingRules"), text("grpStornoBookingRuleItems"), language);
}

void TfrmPluginNWMStornoSettingsWidget::AfterShow(bool AFirst) {
  // The columns are fitted after the read, so their widths follow the loaded rows.
  RunShowingErrors([this, AFirst] { FForm.AfterShow(AFirst); });
  FRules->FitColumns();
  FBookingRules->FitColumns();
}

void TfrmPluginNWMStornoSettingsWidget::FormClose() { FForm.FormClose(); }

const TPluginFormClass TfrmPluginNWMStornoSettingsWidget::ClassRef{
    "TfrmPluginNWMStornoSettings",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginNWMStornoSettingsWidget(APlugin, AParent); }};
