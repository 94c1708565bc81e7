/*
 * Edits the proportional-booking definitions. The definitions grid and the detail viewer share the
 * editor's Bookings record set, so the viewer always shows the definition on the grid's current
 * row. The steps grid is bound to the editor's Steps record set. Whenever the current definition
 * row changes or its data changes, BookingChanged posts any pending step row and then has the
 * editor select the steps of the new definition. The editor is loaded on the first show and closed
 * in FormClose; each of these runs inside RunShowingFormErrors.
 */
#include "plugins/src/generalcalc-ui/_frmNWMProportionallyBookings.h"

#include "plugins/src/generalcalc-ui/_CalvaneFormWidgets.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/framework/MainInterface.h"
#include "host/ui/FormErrors.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QSplitter>
#include <QVBoxLayout>

// FViewer is created without a parent and gets one when the scroll area takes it at setWidget. The
// group boxes are declared before the grids that use them as parents, so they are initialised
// first.
TfrmNWMProportionallyBookings::TfrmNWMProportionallyBookings(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FEditor(*dmCalvaneMain), lblCaption(new QLabel(this)), grpBookings(new QGroupBox(this)),
      grpSteps(new QGroupBox(this)), grpSettings(new QGroupBox(this)), gvBookings(new TQVGridView(grpBookings)),
      gvSteps(new TQVGridView(grpSteps)), FViewer(new TQVDetailViewer) {
  setObjectName(QStringLiteral("frmNWMProportionallyBookings"));
  lblCaption->setObjectName(QStringLiteral("lblCaption"));
  SetCaptionFont(*lblCaption);
  grpBookings->setObjectName(QStringLiteral("grpBookings"));
  grpSteps->setObjectName(QStringLiteral("grpSteps"));
  grpSettings->setObjectName(QStringLiteral("grpSettings"));
  gvBookings->setObjectName(QStringLiteral("gvBookings"));
  gvSteps->setObjectName(QStringLiteral("gvSteps"));
  FViewer->setObjectName(QStringLiteral("dvSettings"));
  (new QVBoxLayout(grpBookings))->addWidget(gvBookings);
  (new QVBoxLayout(grpSteps))->addWidget(gvSteps);
  auto* scroll = new QScrollArea(grpSettings);
  scroll->setWidgetResizable(true);
  scroll->setWidget(FViewer);
  (new QVBoxLayout(grpSettings))->addWidget(scroll);

  // Definitions and their settings side by side over the steps.
  auto* top = new QSplitter(Qt::Horizontal);
  top->addWidget(grpBookings);
  top->addWidget(grpSettings);
  // These are starting widths of 520 and 680; if the splitter's actual width differs, QSplitter
  // shares the space out in that ratio.
  top->setSizes({520, 680});
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->addWidget(top);
  splitter->addWidget(grpSteps);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(lblCaption);
  layout->addWidget(splitter, 1);

  // Both grids get the shared editor set-up and a visible navigator.
  for (TQVGridView* grid : {gvBookings, gvSteps}) {
    SetUpCalvaneEditorGrid(*grid);
    grid->SetNavigatorVisible(true);
  }
  gvBookings->SetRecordSet(&FEditor.Bookings());
  gvBookings->SetColumns({QStringLiteral("title")});
  gvSteps->SetRecordSet(&FEditor.Steps());
  gvSteps->SetColumns(
      {QStringLiteral("sortpriority"), QStringLiteral("groupindex"), QStringLiteral("sourceproducttypeid"), QStringLiteral("validforcancellationtype"),
       QStringLiteral("validforpaymentrasonid"), QStringLiteral("sourcepayrecordtypeid"), QStringLiteral("sourceaccounttypeid"),
       QStringLiteral("validcancellationcalcpass"), QStringLiteral("validforpersoncalcmodegroupid"), QStringLiteral("validbookingpersoncalcmodegroupid"),
       QStringLiteral("contractformulaconditionid"), QStringLiteral("onlyfuturevaluta"), QStringLiteral("applybruttovspayoutfactor"),
       QStringLiteral("backbookmode"), QStringLiteral("applyorigprovfactor"), QStringLiteral("provfactorev"), QStringLiteral("provfactoruv"),
       QStringLiteral("applyorigprovpercent"), QStringLiteral("invertamount"), QStringLiteral("invertdvol"), QStringLiteral("stornoruleid"),
       QStringLiteral("applycancellationheight"), QStringLiteral("destpayrecordtypeid"), QStringLiteral("originpayrecordtype"),
       QStringLiteral("destaccounttypeid"), QStringLiteral("bookasgroupedsum"), QStringLiteral("updatecancellationcalcpass")});
  // The viewer shows field captions translated by CalvaneFieldCaption.
  FViewer->CaptionTranslator = CalvaneFieldCaption;
  // Format settings are applied only when the host main interface is present; otherwise the viewer
  // keeps its own defaults.
  if (IMainInterface* main = HostMainInterface()) FViewer->SetFormatSettings(main->FormatSettings());
  FViewer->PostImmediately = true;
  FViewer->SetRecordSet(&FEditor.Bookings());
  FViewer->SetFields({QStringLiteral("globalrecuid"), QStringLiteral("title"), QStringLiteral("descr"), QStringLiteral("payvaluesource"),
                      QStringLiteral("payvaluepercentbase"), QStringLiteral("amountsignmode"), QStringLiteral("ignorevaldate"),
                      QStringLiteral("onlyoriginpayrectypes"), QStringLiteral("maxdaysback"), QStringLiteral("amountcontractformulaid"),
                      QStringLiteral("dvolcontractformulaid"), QStringLiteral("paymentreasionrequired"), QStringLiteral("ownerpmtdescr"),
                      QStringLiteral("structpmtdescr"), QStringLiteral("fallbackcareermoduleid")});
  // The steps follow the current definition at once; one appended gets its id when it is posted.
  connect(gvBookings->RecordSetModel(), &TQVRecordSetModel::ActiveRowChanged, this, [this] { BookingChanged(); });
  // dataChanged fires on any edit of a definition, but BookingChanged returns at once unless the
  // current row's id differs from the selected one. An edit that leaves the id unchanged therefore
  // costs only one comparison.
  connect(gvBookings->RecordSetModel(), &QAbstractItemModel::dataChanged, this, [this] { BookingChanged(); });
  SetLanguage();
}

TfrmNWMProportionallyBookings::~TfrmNWMProportionallyBookings() = default;

void TfrmNWMProportionallyBookings::SetLanguage() {
  lblCaption->setText(CalvaneText("FRM_PBCAPTION"));
  grpBookings->setTitle(CalvaneText("FRM_PBGROUPS"));
  grpSteps->setTitle(CalvaneText("FRM_PBSTEPS"));
  grpSettings->setTitle(CalvaneText("FRM_PBSETTINGS"));
  for (TQVGridView* grid : {gvBookings, gvSteps}) grid->RecordSetModel()->LanguageChanged();
  FViewer->LanguageChanged();
}

void TfrmNWMProportionallyBookings::AfterShow(bool AFirst) {
  if (!AFirst) return;
  RunShowingFormErrors([this] {
    FEditor.Load();
    // After Load this brings the steps into line with whichever definition row is current.
    BookingChanged();
    // The steps' column widths are fitted after they have been filled for the first definition.
    gvSteps->resizeColumnsToContents();
  });
}

void TfrmNWMProportionallyBookings::BookingChanged() {
  // CurrentRowID gives the id of the current definition row; the steps are reloaded only when it
  // differs from the booking the editor has selected.
  const qint64 id = CurrentRowID(FEditor.Bookings());
  if (id == FEditor.SelectedBooking()) return;
  RunShowingFormErrors([this, id] {
    // The switch happens only if PostPendingRow on the steps returns true. For example, if
    // definition 5 is selected and the user moves to id 7 while a step is still unposted, and
    // posting fails, the editor stays on 5. The next row change or edit then tries again.
    if (PostPendingRow(FEditor.Steps())) FEditor.SelectBooking(id);
  });
}

void TfrmNWMProportionallyBookings::FormClose() {
  // Closing is wrapped so that an error raised by the editor's Close is reported through
  // RunShowingFormErrors.
  RunShowingFormErrors([this] { FEditor.Close(); });
}

// The factory registers the form under its class name.
const TPluginFormClass TfrmNWMProportionallyBookings::ClassRef{
    "TfrmNWMProportionallyBookings",
    [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmNWMProportionallyBookings(APlugin, AParent); }};
