/*
 * Builds the contract bookings settings form with two tabs: a grid of commission types bound to
 * the editor's record set, and a page with one value-date check box. The editor is created over
 * the loaded calculation module and holds the data, while the widgets only show it and pass
 * changes on. Check box changes reach the editor at once through the toggled signal, and again
 * when the host saves the form. AfterShow lets the editor prepare first, then copies its flag and
 * its change permission into the check box. SetLanguage relabels the tabs by their position.
 */
#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookingsSettings.h"

#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHash>
#include <QTabWidget>
#include <QVBoxLayout>

// Pairs the class name with a factory that builds the form from plugin and parent.
const TPluginFormClass TfrmCalvaneContractBookingsSettings::ClassRef{"TfrmCalvaneContractBookingsSettings", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmCalvaneContractBookingsSettings(APlugin, AParent);
}};

TfrmCalvaneContractBookingsSettings::TfrmCalvaneContractBookingsSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmCalvaneContractBookingsSettings"));
  // Checked before the editor is built, because the editor takes the module by reference; a
  // missing module ends construction with an exception.
  if (!dmCalvaneMain)
    throw Exception(QStringLiteral("The general calculation module is not loaded"));
  FEditor = std::make_unique<TCalvaneContractBookingsSettingsEditor>(*dmCalvaneMain);

  auto* layout = new QVBoxLayout(this);
  FPages = new QTabWidget(this);
  layout->addWidget(FPages);

  FCommissionTypes = new TQVGridView(FPages);
  FCommissionTypes->setObjectName(QStringLiteral("gvCommissionTypes"));
  FCommissionTypes->SetRecordSet(&FEditor->CommissionTypes());
  FCommissionTypes->SetColumns({QStringLiteral("descr"), QStringLiteral("payrecordtypeid"), QStringLiteral("isdefault"),
                                QStringLiteral("iscalculationdisabled"), QStringLiteral("iscontrollingdisabled")});
  FCommissionTypes->SetNavigatorVisible(true);
  // A field without an entry in the table, or an unloaded module, keeps the record set's caption;
  // for example "descr" shows the module's text for "colCommissionTypeDescr".
  FCommissionTypes->RecordSetModel()->CaptionTranslator = [](const QString&, const QString& AField, const QString& ACaption) {
    static const QHash<QString, QString> keys = {{"descr", "colCommissionTypeDescr"},
                                                 {"payrecordtypeid", "colCommissionTypePayRecordType"},
                                                 {"isdefault", "colCommissionTypeDefault"},
                                                 {"iscalculationdisabled", "colCommissionTypeCalculationDisabled"},
                                                 {"iscontrollingdisabled", "colCommissionTypeControllingDisabled"}};
    const QString key = keys.value(AField);
    return key.isEmpty() || !dmCalvaneMain ? ACaption : dmCalvaneMain->GetText(key);
  };
  if (IMainInterface* main = HostMainInterface())
    FCommissionTypes->RecordSetModel()->SetFormatSettings(main->FormatSettings());
  FPages->addTab(FCommissionTypes, QString());

  auto* calculation = new QWidget(FPages);
  auto* calculationLayout = new QVBoxLayout(calculation);
  FCalculationGroup = new QGroupBox(calculation);
  auto* groupLayout = new QVBoxLayout(FCalculationGroup);
  FAutoMoveValuta = new QCheckBox(FCalculationGroup);
  FAutoMoveValuta->setObjectName(QStringLiteral("cbAutoMoveValuta"));
  groupLayout->addWidget(FAutoMoveValuta);
  calculationLayout->addWidget(FCalculationGroup);
  calculationLayout->addStretch(1);
  FPages->addTab(calculation, QString());
  // Each toggle reaches the editor immediately. This includes the toggle that setChecked fires in
  // AfterShow when the editor's value differs from the box, which writes the same value back.
  connect(FAutoMoveValuta, &QCheckBox::toggled, this, [this](bool AOn) { FEditor->SetAutoMoveValuta(AOn); });
  SetLanguage();
}

TfrmCalvaneContractBookingsSettings::~TfrmCalvaneContractBookingsSettings() = default;

void TfrmCalvaneContractBookingsSettings::SetLanguage() {
  if (!dmCalvaneMain)
    return;
  TdmCalvaneMain& dm = *dmCalvaneMain;
  setWindowTitle(dm.GetText(QStringLiteral("frmCalvaneContractBookingsSettings")));
  // The indices follow the addTab order in the constructor: 0 is the commission types grid and 1
  // the calculation page.
  FPages->setTabText(0, dm.GetText(QStringLiteral("tbsCommissionTypes")));
  FPages->setTabText(1, dm.GetText(QStringLiteral("tbsCommissionCalculation")));
  FCalculationGroup->setTitle(dm.GetText(QStringLiteral("grpCommissionCalculation")));
  FAutoMoveValuta->setText(dm.GetText(QStringLiteral("cbAutoMoveValuta")));
  FCommissionTypes->RecordSetModel()->LanguageChanged();
}

void TfrmCalvaneContractBookingsSettings::AfterShow(bool AFirst) {
  // The editor goes first so the box shows its current value and whether it may be changed;
  // columns are fitted only on the first show.
  FEditor->AfterShow(AFirst);
  FAutoMoveValuta->setChecked(FEditor->AutoMoveValuta());
  FAutoMoveValuta->setEnabled(FEditor->MayChange());
  if (AFirst)
    FCommissionTypes->resizeColumnsToContents();
}

void TfrmCalvaneContractBookingsSettings::SaveFormData() {
  FEditor->SetAutoMoveValuta(FAutoMoveValuta->isChecked());
  FEditor->Save();
}
