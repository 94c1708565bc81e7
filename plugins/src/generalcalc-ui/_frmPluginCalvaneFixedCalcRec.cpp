/*
 * Shows the fixed calculation records in one navigator grid bound to the editor's Records, with a
 * check box that has the editor hide calculated rows. A button-state callback disables the
 * navigator's delete and edit buttons whenever the editor's CanEditOrDelete returns false. Records
 * are loaded on the first show only.
 */
#include "plugins/src/generalcalc-ui/_frmPluginCalvaneFixedCalcRec.h"

#include "plugins/src/generalcalc-ui/_CalvaneFormWidgets.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/ui/FormErrors.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

// FEditor dereferences dmCalvaneMain, so the data module must exist before construction.
TfrmPluginCalvaneFixedCalcRec::TfrmPluginCalvaneFixedCalcRec(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FEditor(*dmCalvaneMain), lblCaption(new QLabel(this)), chkHideCalculated(new QCheckBox(this)),
      gvRecords(new TQVGridView(this)) {
  setObjectName(QStringLiteral("frmPluginCalvaneFixedCalcRec"));
  lblCaption->setObjectName(QStringLiteral("lblCaption"));
  SetCaptionFont(*lblCaption);
  chkHideCalculated->setObjectName(QStringLiteral("chkHideCalculated"));
  gvRecords->setObjectName(QStringLiteral("gvRecords"));
  auto* top = new QHBoxLayout;
  // The stretch factor on the caption pushes the check box to the right edge.
  top->addWidget(lblCaption, 1);
  top->addWidget(chkHideCalculated);
  auto* layout = new QVBoxLayout(this);
  layout->addLayout(top);
  layout->addWidget(gvRecords, 1);

  SetUpCalvaneEditorGrid(*gvRecords);
  gvRecords->SetRecordSet(&FEditor.Records());
  gvRecords->SetColumns({QStringLiteral("descr"), QStringLiteral("producttypeid"), QStringLiteral("valdate"), QStringLiteral("invdate"),
                         QStringLiteral("calcmode"), QStringLiteral("amount"), QStringLiteral("currencyid"), QStringLiteral("exratestampid"),
                         QStringLiteral("invmode"), QStringLiteral("minperformance"), QStringLiteral("minperformance_months"),
                         QStringLiteral("bookingmode"), QStringLiteral("payrecordtypeid"), QStringLiteral("handlerid"),
                         QStringLiteral("pmtdescr"), QStringLiteral("executepos"), QStringLiteral("schednextmode"),
                         QStringLiteral("schednext"), QStringLiteral("calcpassid"), QStringLiteral("schedsource_calcpassid")});
  gvRecords->SetNavigatorVisible(true);
  // Booked rows: no edit, delete or copy of a booking.
  gvRecords->OnUpdateButtonsStates = [this](TQVGridView* AGrid) {
    const bool open = FEditor.CanEditOrDelete();
    for (int button : {TQVGridView::nbDelete, TQVGridView::nbEdit})
      if (!open) AGrid->NavigatorButton(button)->setEnabled(false);
  };
  connect(chkHideCalculated, &QCheckBox::toggled, this,
          [this](bool AHide) { RunShowingFormErrors([this, AHide] { FEditor.SetHideCalculated(AHide); }); });
  SetLanguage();
}

TfrmPluginCalvaneFixedCalcRec::~TfrmPluginCalvaneFixedCalcRec() = default;

void TfrmPluginCalvaneFixedCalcRec::SetLanguage() {
  lblCaption->setText(CalvaneText("FRM_FIXEDCAPTION"));
  chkHideCalculated->setText(CalvaneText("FRM_HIDECALCULATED"));
  gvRecords->RecordSetModel()->LanguageChanged();
}

void TfrmPluginCalvaneFixedCalcRec::AfterShow(bool AFirst) {
  // Later shows neither reload the records nor refresh the button states.
  if (!AFirst) return;
  RunShowingFormErrors([this] {
    FEditor.Load();
    gvRecords->resizeColumnsToContents();
    // Button states are refreshed after Load so that the callback judges the loaded current row
    // and not the empty grid.
    gvRecords->UpdateButtonsStates();
  });
}

// The factory registers the form under its class name.
const TPluginFormClass TfrmPluginCalvaneFixedCalcRec::ClassRef{
    "TfrmPluginCalvaneFixedCalcRec",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginCalvaneFixedCalcRec(APlugin, AParent); }};
