/*
 * Shows the payout templates in one editable grid under a caption label, while the editor built
 * over the calculation module holds the data. The constructor sets up the layout and columns and
 * binds the grid to the editor's settings record set. The rows are loaded only on the first
 * AfterShow, inside RunShowingFormErrors, so a failing load is shown as a form error. SetLanguage
 * sets the caption and lets the grid's model redo its column captions.
 */
#include "plugins/src/generalcalc-ui/_frmCalvanePayOutSettings.h"

#include "plugins/src/generalcalc-ui/_CalvaneFormWidgets.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/ui/FormErrors.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QLabel>
#include <QVBoxLayout>

TfrmCalvanePayOutSettings::TfrmCalvanePayOutSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FEditor(*dmCalvaneMain), lblCaption(new QLabel(this)), gvSettings(new TQVGridView(this)) {
  setObjectName(QStringLiteral("frmCalvanePayOutSettings"));
  lblCaption->setObjectName(QStringLiteral("lblCaption"));
  SetCaptionFont(*lblCaption);
  gvSettings->setObjectName(QStringLiteral("gvSettings"));
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblCaption);
  layout->addWidget(gvSettings, 1);
  SetUpCalvaneEditorGrid(*gvSettings);
  gvSettings->SetRecordSet(&FEditor.Settings());
  // Every column of the template but its key, in the table's order.
  gvSettings->SetColumns(
      {QStringLiteral("priority"), QStringLiteral("groupindex"), QStringLiteral("destpersonid"), QStringLiteral("validforpersoncalcmodegroupid"),
       QStringLiteral("source_accounttypeid"), QStringLiteral("destpayrecordtypeid"), QStringLiteral("balancesignmode"), QStringLiteral("payoutmode"),
       QStringLiteral("payoutamount"), QStringLiteral("payoutrestrict_min"), QStringLiteral("payoutmax"), QStringLiteral("payoutmin"),
       QStringLiteral("descr"), QStringLiteral("payoutrecordtypeid"), QStringLiteral("payoutpayrecordtypeid"), QStringLiteral("reserved_accounttypeid"),
       QStringLiteral("reserved_mode"), QStringLiteral("reserved_amount"), QStringLiteral("reserved_max"), QStringLiteral("reserved_min"),
       QStringLiteral("reserved_maxbalance"), QStringLiteral("reserved_maxblpayrecordtypeid"), QStringLiteral("reserved_payrecordtypeid"),
       QStringLiteral("reserved_descr"), QStringLiteral("reserved_debfrompayout"), QStringLiteral("finishcalcpoint")});
  gvSettings->SetNavigatorVisible(true);
  SetLanguage();
}

TfrmCalvanePayOutSettings::~TfrmCalvanePayOutSettings() = default;

void TfrmCalvanePayOutSettings::SetLanguage() {
  lblCaption->setText(CalvaneText("FRM_PAYOUTCAPTION"));
  gvSettings->RecordSetModel()->LanguageChanged();
}

void TfrmCalvanePayOutSettings::AfterShow(bool AFirst) {
  // Later shows neither reload the rows nor refit the columns.
  if (!AFirst) return;
  RunShowingFormErrors([this] {
    FEditor.Load();
    gvSettings->resizeColumnsToContents();
  });
}

const TPluginFormClass TfrmCalvanePayOutSettings::ClassRef{
    "TfrmCalvanePayOutSettings",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmCalvanePayOutSettings(APlugin, AParent); }};
