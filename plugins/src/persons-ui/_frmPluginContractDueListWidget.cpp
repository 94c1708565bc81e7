/*
 * Builds the contract due list on screen: a scrolling filter bar beside a group box with the
 * contracts grid, joined by a horizontal splitter. FForm holds the filters, the contracts record
 * set and the reports. The widget supplies the controls for the period and structure filters
 * through CreateWidget callbacks. These controls write each edit back into their filter and call
 * Changed, and the filter's OnShow callback pushes the filter's values back into them. The bar's
 * Changed signal reruns the filters and refreshes the caption and button states. Filters are
 * restored on the first AfterShow and stored in SaveFormData, only when a current user gave
 * per-user settings.
 */
#include "plugins/src/persons-ui/_frmPluginContractDueListWidget.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons-ui/_PersonStructureViewerWidget.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/MainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Variant.h"
#include "host/ui/CVBFilterControlWidgets.h"
#include "host/ui/CVBRecordFilterBarWidget.h"
#include "host/ui/ClientCRMDelivery.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPointer>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QVBoxLayout>

namespace {

// The expiry criteria: a check box each, three with their days before.
QWidget* CreatePeriodWidget(TCVBCustomFilterControl& AControl, QWidget* AParent, TfrmPluginContractDueList& AForm) {
  // The cast relies on this function being set only as FForm.Period().CreateWidget, so the control
  // is always the period filter.
  auto& period = static_cast<TDueListPeriodFilter&>(AControl);
  auto* widget = new QWidget(AParent);
  widget->setObjectName(QStringLiteral("edtSearchFilterPeriod"));
  auto* grid = new QGridLayout(widget);
  grid->setContentsMargins(0, 0, 0, 0);
  struct TRow {
    const char* Check;
    const char* Days;
    bool* Ticked;
    int* Count;
    int Max;
  };
  // Each row binds a check box to a bool of the filter and, when Days is set, a spin box to an int
  // of it; Max caps the spin range (9999 days for due and end date, 365 for main settlement), and
  // the last row has no days at all.
  const TRow rows[] = {{"cbDueDate", "edtDueDateDaysBefore", &period.DueDate, &period.DueDateDays, 9999},
                       {"cbEndDate", "edtEndDateDaysBefore", &period.EndDate, &period.EndDateDays, 9999},
                       {"cbMainSettlement", "edtMainsettlementDaysBefore", &period.MainSettlement, &period.MainSettlementDays, 365},
                       {"cbCancelationRequired", nullptr, &period.CancellationRequired, nullptr, 0}};
  // Shared because the lambdas outlive this function; it is true only while OnShow copies filter
  // values into the controls, so the toggled and valueChanged signals raised by setChecked and
  // setValue neither write back nor call Changed.
  auto showing = std::make_shared<bool>(false);
  QList<std::function<void()>> shows;
  int line = 0;
  for (const TRow& row : rows) {
    auto* check = new QCheckBox(AForm.Text(QLatin1String(row.Check)), widget);
    check->setObjectName(QLatin1String(row.Check));
    grid->addWidget(check, line, 0);
    bool* ticked = row.Ticked;
    // The filter is captured by reference and its field by pointer, so the filter must outlive the
    // widget; using widget as the connection context drops the connection when the widget goes.
    QObject::connect(check, &QCheckBox::toggled, widget, [&period, ticked, showing](bool AOn) {
      if (*showing) return;
      *ticked = AOn;
      period.Changed();
    });
    // One closure per control, run in row order by OnShow to copy the filter's value into it.
    shows << [check, ticked] { check->setChecked(*ticked); };
    if (row.Days) {
      auto* days = new QSpinBox(widget);
      days->setObjectName(QLatin1String(row.Days));
      days->setRange(0, row.Max);
      grid->addWidget(days, line, 1);
      auto* label = new QLabel(AForm.Text(QStringLiteral("lblDaysBefore")), widget);
      label->setObjectName(QStringLiteral("lblDaysBefore"));
      grid->addWidget(label, line, 2);
      int* count = row.Count;
      QObject::connect(days, &QSpinBox::valueChanged, widget, [&period, count, showing](int AValue) {
        if (*showing) return;
        *count = AValue;
        period.Changed();
      });
      shows << [days, count] { days->setValue(*count); };
    }
    ++line;
  }
  // OnShow is stored on the filter and holds raw control pointers; the QPointer becomes null once
  // the widget is deleted, so a later OnShow does nothing instead of touching freed controls.
  QPointer<QWidget> guard(widget);
  period.OnShow = [guard, shows, showing] {
    if (!guard) return;
    *showing = true;
    for (const auto& show : shows) show();
    *showing = false;
  };
  // Runs once now so the new controls start with the filter's current values rather than their
  // defaults.
  period.OnShow();
  return widget;
}

// The sales partner in the structure, and "Policen der ganzen Struktur".
QWidget* CreateStructureWidget(TCVBCustomFilterControl& AControl, QWidget* AParent, TfrmPluginContractDueList& AForm,
                               TPersonStructureViewer*& AViewer) {
  // As with the period, the cast relies on this function being set only for FForm.Structure().
  auto& structure = static_cast<TDueListStructureFilter&>(AControl);
  auto* widget = new QWidget(AParent);
  widget->setObjectName(QStringLiteral("edtSearchFilterStructure"));
  auto* layout = new QVBoxLayout(widget);
  layout->setContentsMargins(0, 0, 0, 0);
  auto* viewer = new TPersonStructureViewer(widget);
  viewer->setObjectName(QStringLiteral("PersonStructureViewerFilter"));
  viewer->setMinimumHeight(140);
  // Only keys known to ListFormsTexts are translated from the form's texts; any other key leaves
  // AText as the viewer passed it.
  viewer->Viewer().OnGetTranslation = [&AForm](TCustomPersonStructureViewer*, const QString& AKey, QString& AText) {
    if (ListFormsTexts().Contains(AKey)) AText = AForm.Text(AKey);
  };
  // A click selects the person at once and reruns the list through Changed.
  viewer->Viewer().OnPersonClick = [&structure](TCustomPersonStructureViewer*, qint64 AID) {
    structure.SelectedID = AID;
    structure.Changed();
  };
  auto* whole = new QCheckBox(AForm.Text(QStringLiteral("cbIncludeDownload")), widget);
  whole->setObjectName(QStringLiteral("cbIncludeDownload"));
  layout->addWidget(viewer);
  layout->addWidget(whole);
  auto showing = std::make_shared<bool>(false);
  QObject::connect(whole, &QCheckBox::toggled, widget, [&structure, showing](bool AOn) {
    if (*showing) return;
    structure.WholeStructure = AOn;
    structure.Changed();
  });
  // Moving the current row also selects, reading the ID back from the viewer; suppressed while
  // OnShow sets the selection so SetSelectedID does not trigger Changed.
  QObject::connect(viewer->selectionModel(), &QItemSelectionModel::currentChanged, widget, [viewer, &structure, showing] {
    if (*showing) return;
    structure.SelectedID = viewer->Viewer().SelectedID();
    structure.Changed();
  });
  QPointer<QWidget> guard(widget);
  structure.OnShow = [guard, viewer, whole, &structure, showing] {
    if (!guard) return;
    *showing = true;
    whole->setChecked(structure.WholeStructure);
    viewer->Viewer().SetSelectedID(structure.SelectedID);
    *showing = false;
  };
  // Handed out so AfterShow can load the structure into the viewer; FStructureViewer stays null
  // until the bar has built this widget, which AfterShow checks.
  AViewer = viewer;
  return widget;
}

// The addresses a look-up offers ("id=name").
QStringList AddressChoices(const QString&) {
  // The argument is ignored: every row of "adresses" ordered by name becomes "id=name", e.g. id 42
  // and name "Meier" give "42=Meier"; an id that does not convert gives 0.
  QStringList choices;
  TQVRecordSet rows(HostDatabaseRef(), QStringLiteral("adresses"));
  rows.SetSelectFields({QStringLiteral("name")});
  rows.AddOrder(QStringLiteral("name"));
  rows.Open();
  for (int row = 0; row < rows.RecordCount(); ++row)
    choices << QStringLiteral("%1=%2").arg(VarToInt64Def(rows.Value(row, QStringLiteral("id")), 0)).arg(rows.Value(row, QStringLiteral("name")).toString());
  return choices;
}

}  // namespace

// The language is set before anything asks FForm for texts, and both CreateWidget callbacks are in
// place before the bar widget is built from the bar.
TfrmPluginContractDueListWidget::TfrmPluginContractDueListWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), grpContracts(new QGroupBox(this)), gvtblContracts(new TQVGridView(grpContracts)) {
  setObjectName(QStringLiteral("frmPluginContractDueList"));
  FForm.SetLanguage(PersonsFormLanguage());
  FForm.RecordSetDeliveryData = [](TQVRecordSet* ARecordSet) { return TClientCRMDelivery::RecordSetData(ARecordSet); };
  TCVBRecordFilterBar& bar = FForm.FilterBar();
  for (const char* name : {"edtSearchContracts", "edtSearch"})
    bar.Filter(bar.IndexOf(QLatin1String(name))).Control->CreateWidget = CreateQuickSearchWidget;
  FForm.Period().CreateWidget = [this](TCVBCustomFilterControl& AControl, QWidget* AParent) { return CreatePeriodWidget(AControl, AParent, FForm); };
  FForm.Structure().CreateWidget = [this](TCVBCustomFilterControl& AControl, QWidget* AParent) {
    return CreateStructureWidget(AControl, AParent, FForm, FStructureViewer);
  };
  RunShowingErrors([this] { FForm.InitializeUIState(); });
  FBarWidget = new TCVBRecordFilterBarWidget(bar, AddressChoices, this);
  FBarWidget->setObjectName(QStringLiteral("FilterBar"));
  // Edits of the filters list again at once (the criteria, the states, the partner).
  connect(&bar, &TCVBRecordFilterBar::Changed, this, [this] {
    RunShowingErrors([this] { FForm.ExecuteFilters(); });
    UpdateCaption();
  });

  grpContracts->setObjectName(QStringLiteral("grpContracts"));
  gvtblContracts->setObjectName(QStringLiteral("gvtblContracts"));
  gvtblContracts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gvtblContracts->setSelectionBehavior(QAbstractItemView::SelectRows);
  gvtblContracts->setSelectionMode(QAbstractItemView::ExtendedSelection);
  gvtblContracts->SetRecordSet(&FForm.Contracts());
  // Called by FForm when its columns change: the grid takes them and widens each to its caption.
  FForm.OnColumnsChanged = [this] {
    gvtblContracts->SetColumns(FForm.Columns());
    WidenColumnsToCaptions(gvtblContracts);
  };
  TQVRecordSetModel* model = gvtblContracts->RecordSetModel();
  // Captions are looked up under "colDueList." plus the field, e.g. "pnumber" gives
  // "colDueList.pnumber"; unknown keys keep the model's caption.
  model->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("colDueList.") + AField;
    return ListFormsTexts().Contains(key) ? FForm.Text(key) : ACaption;
  };
  if (IMainInterface* main = HostMainInterface()) model->SetFormatSettings(main->FormatSettings());
  // Added in tag order, so button index 0 to 3 matches TagClose to TagSend; OnUpdateButtonsStates,
  // the report pop-ups' anchors and SetLanguage's key list all rely on these indexes.
  for (int tag : {TagClose, TagPrintList, TagOpenCustomer, TagSend}) gvtblContracts->AddUserButton(QString(), 0, tag);
  gvtblContracts->OnUserButtonClick = [this](TQVGridView*, int ATag) {
    switch (ATag) {
      case TagClose: RunShowingErrors([this] { FForm.CloseOrContinueContract(); }); break;
      case TagOpenCustomer: RunShowingErrors([this] { FForm.OpenCustomer(); }); break;
      case TagPrintList:
      case TagSend: {
        // The previous report menu is scheduled for deletion before a new one replaces it, so only
        // the latest is kept in FReportMenu.
        if (FReportMenu) FReportMenu->deleteLater();
        const bool send = ATag == TagSend;
        // "Versenden" shows the contract report under button 3 with the delivery caption; "Liste
        // drucken" shows the list report under button 1 with no caption.
        FReportMenu = ShowReportPopup(send ? FForm.ContractReport() : FForm.ListReport(), gvtblContracts->UserButton(send ? 3 : 1), this,
                                      send ? FForm.Text(QStringLiteral("mnuDeliver")) : QString());
        break;
      }
      default: break;
    }
    UpdateCaption();
  };
  // Close needs a focused contract, print an open list with a list report identifier, open
  // customer FForm's approval, and send an open list with at least one row.
  gvtblContracts->OnUpdateButtonsStates = [this](TQVGridView* AGrid) {
    const bool open = FForm.Contracts().Active();
    AGrid->UserButton(0)->setEnabled(FForm.HasFocusedContract());
    AGrid->UserButton(1)->setEnabled(open && !FForm.ListReportIdentifier().isEmpty());
    AGrid->UserButton(2)->setEnabled(FForm.CanOpenCustomer());
    AGrid->UserButton(3)->setEnabled(open && FForm.Contracts().RecordCount() > 0);
  };
  connect(gvtblContracts, &QAbstractItemView::doubleClicked, this, [this] { RunShowingErrors([this] { FForm.EditContract(); }); });
  // Without a current user FUserSettings stays null: the grid gets no settings stores and
  // AfterShow and SaveFormData neither restore nor store filters.
  if (TUserAccess* user = TUserAccess::Current()) {
    FUserSettings = std::make_unique<TLocalSettings>(HostDatabaseRef(), user->UserID());
    gvtblContracts->SetSettingsStores(FUserSettings.get(), &HostGlobalSettingsRef(), QStringLiteral("TfrmPluginContractDueList.gvtblContracts"));
  }
  (new QVBoxLayout(grpContracts))->addWidget(gvtblContracts);

  auto* filters = new QScrollArea(this);
  filters->setObjectName(QStringLiteral("FilterArea"));
  filters->setWidgetResizable(true);
  filters->setWidget(FBarWidget);
  // Filters and grid share extra width 1 to 3 and start at 420 and 680 pixels.
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(filters);
  splitter->addWidget(grpContracts);
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 3);
  splitter->setSizes({420, 680});
  (new QVBoxLayout(this))->addWidget(splitter);
  // Runs after the user buttons exist so they get their texts.
  SetLanguage();
}

// FForm, a member, is destroyed before the QWidget base deletes the grid and the filter controls,
// so the grid is detached from FForm's record set and FForm's callbacks into this widget are
// cleared first.
TfrmPluginContractDueListWidget::~TfrmPluginContractDueListWidget() {
  FForm.Period().OnShow = nullptr;
  FForm.Structure().OnShow = nullptr;
  FForm.OnColumnsChanged = nullptr;
  gvtblContracts->SetRecordSet(nullptr);
}

void TfrmPluginContractDueListWidget::SetLanguage() {
  FForm.SetLanguage(PersonsFormLanguage());
  const char* const keys[] = {"btnCloseContract", "btnPrintList", "btnOpenCustomer", "btnSendContract"};
  // Button i takes keys[i]; four buttons were added, matching the four keys.
  for (int i = 0; i < gvtblContracts->UserButtonCount(); ++i) gvtblContracts->UserButton(i)->setText(FForm.Text(QLatin1String(keys[i])));
  gvtblContracts->RecordSetModel()->LanguageChanged();
  UpdateCaption();
}

// After FForm resets its state, the bar widget re-reads its texts and redisplays the filter
// values.
void TfrmPluginContractDueListWidget::InitializeUIState() {
  RunShowingErrors([this] { FForm.InitializeUIState(); });
  FBarWidget->ApplyLanguage();
  FBarWidget->ShowFilters();
}

// The structure viewer gets the module's person structure and is refreshed at the filter's
// selected person; on the first show saved filters are restored and, if RestoreFilters answers
// true, shown in the bar.
void TfrmPluginContractDueListWidget::AfterShow(bool AFirst) {
  RunShowingErrors([this, AFirst] {
    if (FStructureViewer && dmPluginQVNWMMain) {
      FStructureViewer->Viewer().SetPersonStructure(dmPluginQVNWMMain->VPPersonStructure());
      FStructureViewer->Viewer().RefreshView(FForm.Structure().SelectedID);
    }
    if (AFirst && FUserSettings && FForm.RestoreFilters(*FUserSettings)) FBarWidget->ShowFilters();
    FForm.AfterShow(AFirst);
  });
  // Outside RunShowingErrors, so the buttons and caption are updated even when a step above fails.
  gvtblContracts->UpdateButtonsStates();
  UpdateCaption();
}

void TfrmPluginContractDueListWidget::SaveFormData() {
  if (FUserSettings) RunShowingErrors([this] { FForm.StoreFilters(*FUserSettings); });
}

// With a non-empty count C the title is the "grpContracts" text, " — " and C; an empty count
// leaves the text alone.
void TfrmPluginContractDueListWidget::UpdateCaption() {
  const QString count = FForm.RecordCountCaption();
  grpContracts->setTitle(count.isEmpty() ? FForm.Text(QStringLiteral("grpContracts")) : FForm.Text(QStringLiteral("grpContracts")) + QStringLiteral(" — ") + count);
  gvtblContracts->UpdateButtonsStates();
}

// Registers the widget under "TfrmPluginContractDueList" with a factory that builds it for a
// plugin and parent.
const TPluginFormClass TfrmPluginContractDueListWidget::ClassRef{
    "TfrmPluginContractDueList", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
      return new TfrmPluginContractDueListWidget(APlugin, AParent);
    }};
