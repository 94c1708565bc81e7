/*
 * Builds the commission bookings form, which has a period and options panel above two tabs: an
 * editable commission list with its detail rows, and a control grid of assignment items that
 * TcxCommissionDataSource computes. The period controls and option boxes feed
 * TCalvaneContractBookingsEditor and the data source's TCommissionAssignmentCalculator, and
 * RefreshView then re-reads whichever tab is current. Actions on the list (assign, open contract,
 * auto-prepare, mark, decide, copy) go through the editor inside Guarded, which turns host
 * exceptions into messages. Counters and the FWorking flag stop reentrant refreshes while controls
 * are set by code or work is running. Views of the control grid are stored as named presets, in
 * the user's settings or in the global ones.
 */
#include "plugins/src/generalcalc-ui/_frmCalvaneContractBookings.h"

#include "plugins/src/generalcalc-ui/_CommissionAssignmentCalculator.h"
#include "plugins/src/generalcalc-ui/_CommissionDataSource.h"
#include "plugins/src/generalcalc-ui/_frmCommissionToContractAssignment.h"
#include "plugins/src/generalcalc/_dmCalvaneMain.h"

#include "host/data/CatalogueSchema.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/GridSettings.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/QVFieldCategories.h"
#include "host/framework/MainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVGroupHeaderView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/SmallWidgets.h"
#include "host/ui/UiTexts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMouseEvent>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

using TEditor = TCalvaneContractBookingsEditor;

namespace {
// The control grid's numbers to the right, the check band on its own background.
class TControlDelegate : public QStyledItemDelegate {
public:
  // The delegate keeps a reference to the data source, which must outlive it; the table view that
  // parents the delegate is itself a child of the form.
  TControlDelegate(TcxCommissionDataSource& ASource, QObject* AParent) : QStyledItemDelegate(AParent), FSource(ASource) {}

protected:
  // Looks up the column tag for each cell on every paint. Cells whose tag is in the fixed list are
  // right-aligned, and tags 201 through 204 get a tinted background unless the row is selected, so
  // the selection colour still shows.
  void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override {
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    const QList<int> tags = FSource.ColumnTags();
    // Columns beyond the tag list keep the default style.
    if (AIndex.column() >= tags.size())
      return;
    const int tag = tags[AIndex.column()];
    static const QList<int> numbers = {1, 10, 106, 107, 201, 202, 203, 204, 232, 234, 235};
    if (numbers.contains(tag))
      AOption->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    if (tag >= 201 && tag <= 204 && !(AOption->state & QStyle::State_Selected))
      AOption->backgroundBrush = QColor(0xFF, 0xF4, 0xD6);
  }

private:
  TcxCommissionDataSource& FSource;
};

// This order decides where each box sits in the options grid: index % 4 gives the row and index /
// 4 the column, so the eight options fill two columns of four, and opFilterComListByDate (index 4)
// lands in row 0, column 1.
const TEditor::TOption OptionOrder[] = {TEditor::opHideAssigned,        TEditor::opHideCalced,
                                        TEditor::opHideExpected,        TEditor::opHideUnExpected,
                                        TEditor::opFilterComListByDate, TEditor::opUseExactPeriodMatch,
                                        TEditor::opMatchOnlySameAmountSign, TEditor::opExactSingleBookingsMode};
}  // namespace

const TPluginFormClass TfrmCalvaneContractBookings::ClassRef{"TfrmCalvaneContractBookings", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmCalvaneContractBookings(APlugin, AParent);
}};

TfrmCalvaneContractBookings::TfrmCalvaneContractBookings(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmCalvaneContractBookings"));
  // Constructing the form without the main data module throws, so no half-built form is ever
  // returned.
  if (!dmCalvaneMain)
    throw Exception(QStringLiteral("The general calculation module is not loaded"));
  TdmCalvaneMain& dm = *dmCalvaneMain;
  // User settings exist only when a user is logged in. When they are null, the editor gets a null
  // pointer and the view preset functions return nothing or do nothing.
  if (TUserAccess* user = TUserAccess::Current())
    FUserSettings = std::make_unique<TLocalSettings>(HostDatabaseRef(), user->UserID());
  FEditor = std::make_unique<TEditor>(dm, FUserSettings.get());
  FDataSource = new TcxCommissionDataSource(dm, this);

  auto* layout = new QVBoxLayout(this);
  auto* top = new QHBoxLayout;
  layout->addLayout(top);

  // Period.
  FPeriodGroup = new QGroupBox(this);
  auto* period = new QGridLayout(FPeriodGroup);
  int column = 0;
  // Each kind button is stored under its kind. Only the toggle that switches a button on calls
  // PeriodChanged, so a switch fires once and not again for the button that switches off.
  for (TEditor::TPeriodKind kind : {TEditor::pkWeek, TEditor::pkMonth, TEditor::pkYear, TEditor::pkQuarter}) {
    auto* button = new QRadioButton(FPeriodGroup);
    FKindButtons.insert(kind, button);
    period->addWidget(button, 0, column++);
    connect(button, &QRadioButton::toggled, this, [this](bool AOn) {
      if (AOn)
        PeriodChanged();
    });
  }
  FYearLabel = new QLabel(FPeriodGroup);
  FYear = new QSpinBox(FPeriodGroup);
  // The week range is only a starting bound: ReadPeriodControls and ShowPeriodControls narrow it
  // to the editor's WeeksOfYear.
  FYear->setRange(1900, 2999);
  period->addWidget(FYearLabel, 1, 0);
  period->addWidget(FYear, 1, 1);
  FPeriodPages = new QStackedWidget(FPeriodGroup);
  FWeek = new QSpinBox(FPeriodPages);
  FWeek->setRange(1, 53);
  FMonth = new QComboBox(FPeriodPages);
  auto* quarters = new QWidget(FPeriodPages);
  auto* quarterLayout = new QHBoxLayout(quarters);
  quarterLayout->setContentsMargins(0, 0, 0, 0);
  for (int q = 1; q <= 4; ++q) {
    auto* button = new QRadioButton(QStringLiteral("Q%1").arg(q), quarters);
    FQuarters.append(button);
    quarterLayout->addWidget(button);
    connect(button, &QRadioButton::toggled, this, [this](bool AOn) {
      if (AOn)
        PeriodChanged();
    });
  }
  // The order of the stacked pages matters: index 0 is the week box, 1 the month list, 2 an empty
  // widget and 3 the quarter buttons. PeriodChanged picks among them by these indices.
  FPeriodPages->addWidget(FWeek);
  FPeriodPages->addWidget(FMonth);
  FPeriodPages->addWidget(new QWidget(FPeriodPages));
  FPeriodPages->addWidget(quarters);
  FPeriodPages->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // A fixed height taken from the taller of the month and week controls keeps the group from
  // resizing when the stacked page changes.
  FPeriodPages->setFixedHeight(qMax(FMonth->sizeHint().height(), FWeek->sizeHint().height()));
  period->addWidget(FPeriodPages, 1, 2, 1, 2);
  period->setRowStretch(2, 1);
  connect(FYear, &QSpinBox::valueChanged, this, [this] { PeriodChanged(); });
  connect(FWeek, &QSpinBox::valueChanged, this, [this] { PeriodChanged(); });
  connect(FMonth, &QComboBox::currentIndexChanged, this, [this] { PeriodChanged(); });
  top->addWidget(FPeriodGroup);

  // Options.
  FOptionsGroup = new QGroupBox(this);
  auto* options = new QGridLayout(FOptionsGroup);
  int index = 0;
  // Each box starts from the editor's stored option and uses the option key as its object name.
  // Only clicked is connected, so a box checked by code (ResetFilterBoxes) does not reach
  // OptionClicked.
  for (TEditor::TOption option : OptionOrder) {
    auto* box = new QCheckBox(FOptionsGroup);
    box->setObjectName(TEditor::OptionKey(option));
    box->setChecked(FEditor->Option(option));
    FOptionBoxes.insert(option, box);
    options->addWidget(box, index % 4, index / 4);
    ++index;
    connect(box, &QCheckBox::clicked, this, [this, option] { OptionClicked(option); });
  }
  top->addWidget(FOptionsGroup, 1);

  // Pages.
  FPages = new QTabWidget(this);
  FPages->setObjectName(QStringLiteral("pgCommissionViews"));
  layout->addWidget(FPages, 1);
  auto* listPage = new QSplitter(Qt::Vertical, FPages);
  FList = new TQVGridView(listPage);
  FList->setObjectName(QStringLiteral("gvCommissionList"));
  FList->SetRecordSet(&FEditor->Commissions());
  FList->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FList->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The fields of the overview area of the commissions' field settings.
  if (const TQVFieldCategory* overview =
          dm.QVFieldCategories ? dm.QVFieldCategories->CategoryByIdentifier(TdmCalvaneMain::CommissionOverviewCategory) : nullptr)
    FList->SetColumnsByCategory(*overview);
  FList->SetNavigatorVisible(true);
  FList->SetNavigatorButtonVisible(TQVGridView::nbCopy, false);
  // The third argument is the tag that OnUserButtonClick switches on: 2 opens the list pop-up, 0
  // opens the contract, 1 auto-prepares, 4 decides and 5 copies. The button with tag 3 gets the
  // mark menu instead of a click action.
  FList->AddUserButton(QString(), 0, 2);
  FList->AddUserButton(QString(), 0, 0);
  FList->AddUserButton(QString(), 0, 1);
  FList->AddUserButton(QString(), 0, 3);
  FList->AddUserButton(QString(), 0, 4);
  FList->AddUserButton(QString(), 0, 5);
  FMarkMenu = new QMenu(this);
  FMarkMenu->addAction(QString(), this, [this] { Mark(true); });
  FMarkMenu->addAction(QString(), this, [this] { Mark(false); });
  // Instant pop-up mode opens the mark menu on a single press, so the button never sends a click
  // of its own.
  if (auto* mark = qobject_cast<QToolButton*>(FList->UserButton(3))) {
    mark->setMenu(FMarkMenu);
    mark->setPopupMode(QToolButton::InstantPopup);
  }
  TQVRecordSetModel* listModel = FList->RecordSetModel();
  listModel->SetFormatSettings(HostMainInterface()->FormatSettings());
  // A cell is editable only if the editor allows the field and the field is not recordflags. The
  // flag the grid passes in can still make it editable; without it, the field must exist, must not
  // be read-only, must not be the row-version field and must sit on a writeable record.
  listModel->OnCellEditable = [this](int ARow, const QString& AField, bool AEditable) {
    // Booked rows keep their amounts and dates, and their texts stay editable; pass and key never change.
    TQVRecordSet& rows = FEditor->Commissions();
    if (!FEditor->IsFieldEditable(ARow, AField))
      return false;
    // The marks are set by "Markieren" and the decisions, never typed: a line's chain is its owner's.
    if (AField.compare(QStringLiteral("recordflags"), Qt::CaseInsensitive) == 0)
      return false;
    const int index = rows.IndexOfField(AField);
    return AEditable || (index >= 0 && rows.Field(index).Kind != TCatalogueField::ReadOnlyKind &&
                         AField.compare(TCatalogueSchema::RowVersionField(), Qt::CaseInsensitive) != 0 &&
                         rows.IsRecordUserWriteable(-1));
  };
  // Marked rows are drawn bold. The recordflags cell shows the editor's text for the marks, and a
  // single space stands in when that text is empty, so the stored number never appears.
  listModel->OnCellStyle = [this](TQVRecordSetModel*, int ARow, int AField, TQVCellStyle& AStyle) {
    if (FEditor->IsMarked(ARow))
      AStyle.Bold = true;
    // The marks in words, the line's chain with them; never the stored number.
    TQVRecordSet& rows = FEditor->Commissions();
    if (AField >= 0 && AField < rows.FieldCount() && rows.FieldName(AField).compare(QStringLiteral("recordflags"), Qt::CaseInsensitive) == 0) {
      AStyle.Text = FEditor->MarksText(ARow);
      if (AStyle.Text.isEmpty())
        AStyle.Text = QStringLiteral(" ");
    }
  };
  // The click runs inside Guarded, so an exception from the editor shows a message and the button
  // states are still updated afterwards.
  FList->OnUserButtonClick = [this](TQVGridView*, int ATag) {
    Guarded([&] {
      if (ATag == 0) {
        FEditor->OpenContract();
      } else if (ATag == 1) {
        FEditor->AutoPrepare();
        // Auto-preparing changes the marks and styles of rows, so the model is told to redraw its
        // styles.
        FList->RecordSetModel()->StylesChanged();
      } else if (ATag == 2) {
        ShowListPopUp();
      } else if (ATag == 4) {
        DecideLine();
      } else if (ATag == 5) {
        CopyLine();
      }
    });
    UpdateListButtons();
  };
  FList->OnUpdateButtonsStates = [this](TQVGridView*) { UpdateListButtons(); };
  FDetailsGroup = new QGroupBox(listPage);
  auto* detailsLayout = new QVBoxLayout(FDetailsGroup);
  FDetails = new TQVGridView(FDetailsGroup);
  FDetails->setObjectName(QStringLiteral("gvCommissionDetails"));
  FDetails->SetRecordSet(&FEditor->CommissionDetails());
  FDetails->SetColumns({"descr", "commtype", "baseamount", "rate", "amount"});
  FDetails->SetNavigatorVisible(true);
  FDetails->RecordSetModel()->SetFormatSettings(HostMainInterface()->FormatSettings());
  detailsLayout->addWidget(FDetails);
  listPage->setStretchFactor(0, 3);
  listPage->setStretchFactor(1, 1);
  FPages->addTab(listPage, QString());
  // The queued call runs once the record set's change event has finished. It hides the list
  // pop-up, moves the detail rows to the new row and updates the buttons.
  FEditor->Commissions().OnAfterRecordChange = [this](TQVCustomRecordSet*, int) {
    // Out of the record set's event: the detail rows follow once it is done.
    QMetaObject::invokeMethod(this, [this] {
      if (FCommissionListPopUp)
        FCommissionListPopUp->PostHidePopUp();
      Guarded([this] { FEditor->ActiveRowChanged(); });
      UpdateListButtons();
    },
                              Qt::QueuedConnection);
  };

  auto* controlPage = new QWidget(FPages);
  auto* controlLayout = new QVBoxLayout(controlPage);
  auto* toolbar = new QHBoxLayout;
  FControlTitle = new QLabel(controlPage);
  QFont bold = FControlTitle->font();
  bold.setBold(true);
  FControlTitle->setFont(bold);
  FPrint = new QPushButton(controlPage);
  FPrint->setObjectName(QStringLiteral("btnPrint"));
  toolbar->addWidget(FControlTitle);
  toolbar->addStretch(1);
  toolbar->addWidget(FPrint);
  FViewButton = new QPushButton(controlPage);
  FViewButton->setObjectName(QStringLiteral("btnComAssignmentView"));
  FViewMenu = new QMenu(FViewButton);
  FViewMenu->setObjectName(QStringLiteral("pmnuCommissionViews"));
  FViewButton->setMenu(FViewMenu);
  toolbar->addWidget(FViewButton);
  connect(FViewMenu, &QMenu::aboutToShow, this, [this] { FillViewMenu(); });
  FAssign = new QPushButton(controlPage);
  FAssign->setObjectName(QStringLiteral("QVButton1"));
  toolbar->addWidget(FAssign);
  // Nothing opens while a refresh is running or when the control grid has no current row.
  connect(FAssign, &QPushButton::clicked, this, [this] {
    if (!FWorking && FControl->currentIndex().isValid())
      ShowAssignmentPopUp(FDataSource->Item(FControl->currentIndex().row()));
  });
  controlLayout->addLayout(toolbar);
  connect(FPrint, &QPushButton::clicked, this, [this] {
    // Prints the control table under the window title, and only after the print dialog is
    // accepted.
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(windowTitle());
    QPrintDialog dialog(&printer, this);
    if (dialog.exec() == QDialog::Accepted)
      PrintTableView(*FControl, printer, windowTitle());
  });
  FControl = new QTableView(controlPage);
  FControl->setObjectName(QStringLiteral("gvCommissions"));
  FControlModel = new TQVDataSourceModel(FDataSource, FControl);
  auto* header = new TQVGroupHeaderView(FControl);
  FControl->setHorizontalHeader(header);
  FControl->setModel(FControlModel);
  // The delegate reads the data source's column tags when it paints, so tag-based styling follows
  // the data source and not the column's position.
  FControl->setItemDelegate(new TControlDelegate(*FDataSource, FControl));
  FControl->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FControl->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FControl->setSelectionBehavior(QAbstractItemView::SelectRows);
  controlLayout->addWidget(FControl, 1);
  // A right click opens the pop-up on the row's item; any other click hides it (eventFilter).
  FControl->viewport()->installEventFilter(this);
  FPages->addTab(controlPage, QString());
  // Columns start hidden or shown as the data source declares for their tags; ResetControlView
  // goes back to this same state.
  const QList<int> tags = FDataSource->ColumnTags();
  for (int i = 0; i < tags.size(); ++i)
    FControl->setColumnHidden(i, FDataSource->IsColumnHidden(tags[i]));
  // Keeps a current cell after the items are recomputed. If the row was 10 and only 7 rows remain,
  // row 6 becomes current, and the column stays where it was or falls back to 0.
  FDataSource->OnItemsChanged = [this] {
    // The focused index stays, or the last row when the rows got fewer.
    const int row = FControl->currentIndex().row();
    const int count = FControlModel->rowCount();
    if (row >= 0 && count > 0)
      FControl->setCurrentIndex(FControlModel->index(qMin(row, count - 1), qMax(0, FControl->currentIndex().column())));
  };

  // The handler assumes two tabs: it undoes a change by switching to the other tab with signals
  // blocked, so that switch back does not run the handler again.
  connect(FPages, &QTabWidget::currentChanged, this, [this](int AIndex) {
    // No change of page while the form works.
    if (FWorking) {
      const QSignalBlocker block(FPages);
      FPages->setCurrentIndex(AIndex == 0 ? 1 : 0);
      return;
    }
    // Tab changes before the first show (during construction) do not refresh anything.
    if (!FShown)
      return;
    // Each page is computed from the stored lines: a change not stored yet is asked about first, never
    // stored unasked; "Abbrechen" keeps the page shown before and the change in its editor.
    if (!AskSaveChanges(UiText(QStringLiteral("AskSaveAction")))) {
      const QSignalBlocker block(FPages);
      FPages->setCurrentIndex(AIndex == 0 ? 1 : 0);
      return;
    }
    RefreshView();
  });
  // When the editor resets its filters, the boxes and the calculator's filters are cleared to
  // match.
  FEditor->OnFiltersReset = [this] { ResetFilterBoxes(); };
  {
    // The calculator's filters and matching modes start from the stored options, with the setter
    // calls placed between LockUpdate and UnLockUpdate.
    TCommissionAssignmentCalculator& calculator = FDataSource->CommissionCalculator();
    calculator.LockUpdate();
    calculator.SetFilterHideCalculated(FEditor->Option(TEditor::opHideCalced));
    calculator.SetFilterHideAssigned(FEditor->Option(TEditor::opHideAssigned));
    calculator.SetFilterHideExpected(FEditor->Option(TEditor::opHideExpected));
    calculator.SetFilterHideUnExpected(FEditor->Option(TEditor::opHideUnExpected));
    calculator.SetMatchOnlySameAmountSign(FEditor->Option(TEditor::opMatchOnlySameAmountSign));
    calculator.SetUseExactPeriodMatch(FEditor->Option(TEditor::opUseExactPeriodMatch));
    calculator.SetExactSingleBookingsMode(FEditor->Option(TEditor::opExactSingleBookingsMode));
    calculator.UnLockUpdate();
  }
  SetLanguage();
  UpdateOptionStates();
}

// The data module's import callback and the record set's change callback both capture this form,
// so both are cleared before the form goes away.
TfrmCalvaneContractBookings::~TfrmCalvaneContractBookings() {
  if (dmCalvaneMain)
    dmCalvaneMain->OnCommissionsImported = nullptr;
  FEditor->Commissions().OnAfterRecordChange = nullptr;
  // The pop-ups work on the calculator's and the list's rows: they go first.
  for (TfrmCommissionToContractAssignmentWidget* popUp : {FCommissionToContractAssignment, FCommissionListPopUp})
    if (popUp)
      delete popUp->PopUp();
  // The table is detached from its model here, before QObject's destructor deletes the form's
  // children.
  FControl->setModel(nullptr);
}

// EAbort is swallowed without a message, and any other host Exception is shown as an error
// message. Exceptions of other types still propagate to the caller.
void TfrmCalvaneContractBookings::Guarded(const std::function<void()>& AAction) {
  try {
    AAction();
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    if (IMainInterface* main = HostMainInterface())
      main->Messages()->ShowMessage(mtError, e.Message());
  }
}

void TfrmCalvaneContractBookings::SetLanguage() {
  if (!dmCalvaneMain)
    return;
  TEditor& e = *FEditor;
  setWindowTitle(e.Text(QStringLiteral("frmCalvaneContractBookings")));
  FKindButtons[TEditor::pkWeek]->setText(e.Text(QStringLiteral("rbPeriodKW")));
  FKindButtons[TEditor::pkMonth]->setText(e.Text(QStringLiteral("rbPeriodMonth")));
  FKindButtons[TEditor::pkYear]->setText(e.Text(QStringLiteral("rbPeriodYear")));
  FKindButtons[TEditor::pkQuarter]->setText(e.Text(QStringLiteral("rbPeriodQuarter")));
  FYearLabel->setText(e.Text(QStringLiteral("lblPeriodYear")));
  {
    // Clearing and refilling the month list emits currentIndexChanged. The counter makes
    // PeriodChanged ignore it, and qMax keeps index 0 when nothing was selected before (index -1).
    ++FPeriodUpdateCount;
    const int month = FMonth->currentIndex();
    FMonth->clear();
    for (int m = 1; m <= 12; ++m)
      FMonth->addItem(e.Text(QStringLiteral("IDS_MONTH%1").arg(m)));
    FMonth->setCurrentIndex(qMax(0, month));
    --FPeriodUpdateCount;
  }
  // Before the first show the group has a generic title; after that it shows the current period.
  FPeriodGroup->setTitle(FShown ? e.PeriodCaption() : e.Text(QStringLiteral("grpFilters")));
  FOptionsGroup->setTitle(e.Text(QStringLiteral("grpOptions")));
  for (auto it = FOptionBoxes.constBegin(); it != FOptionBoxes.constEnd(); ++it)
    it.value()->setText(e.Text(TEditor::OptionKey(TEditor::TOption(it.key()))));
  FPages->setTabText(0, e.Text(QStringLiteral("tbsCommissionList")));
  FPages->setTabText(1, e.Text(QStringLiteral("tbsCommissionAssignment")));
  FList->UserButton(0)->setText(e.Text(QStringLiteral("btnAssign")));
  FList->UserButton(1)->setText(e.Text(QStringLiteral("btnOpenContract")));
  FList->UserButton(2)->setText(e.Text(QStringLiteral("btnAutoAssign")));
  FList->UserButton(3)->setText(e.Text(QStringLiteral("btnMark")));
  FList->UserButton(4)->setText(e.Text(QStringLiteral("btnDecide")));
  FList->UserButton(5)->setText(e.Text(QStringLiteral("btnCopyLine")));
  FAssign->setText(e.Text(QStringLiteral("btnAssign")));
  FViewButton->setText(e.Text(QStringLiteral("btnComAssignmentView")));
  for (TfrmCommissionToContractAssignmentWidget* popUp : {FCommissionToContractAssignment, FCommissionListPopUp})
    if (popUp)
      popUp->SetLanguage();
  FMarkMenu->actions().at(0)->setText(e.Text(QStringLiteral("IDS_MARKASUNSEEN")));
  FMarkMenu->actions().at(1)->setText(e.Text(QStringLiteral("IDS_MARKASSEEN")));
  // An open line has no pass: an empty cell (a booked one shows its pass's day).
  FList->RecordSetModel()->SetColumnChoices(QStringLiteral("calcpassid"), {{0, QString()}});
  FDetailsGroup->setTitle(e.Text(QStringLiteral("grpCommissionDetails")));
  FControlTitle->setText(e.Text(QStringLiteral("lblCommissionAssignment")));
  FPrint->setText(e.Text(QStringLiteral("btnPrint")));
  // Captions are looked up as "fld." plus the field name. The schema caption is kept when there is
  // no text or when the lookup returns the key itself.
  FList->RecordSetModel()->CaptionTranslator = [](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("fld.") + AField;
    const QString text = dmCalvaneMain ? dmCalvaneMain->GetText(key) : QString();
    return text.isEmpty() || text == key ? ACaption : text;
  };
  FDetails->RecordSetModel()->CaptionTranslator = FList->RecordSetModel()->CaptionTranslator;
  FList->RecordSetModel()->LanguageChanged();
  FDetails->RecordSetModel()->LanguageChanged();
  // Bands over the control grid's columns.
  QList<TQVGroupHeaderView::TGroup> groups;
  // Band 0 gets no group over its columns. Every other band collects the indices of the columns
  // that belong to it.
  for (int band = 1; band < TcxCommissionDataSource::Bands().size(); ++band) {
    TQVGroupHeaderView::TGroup group{FDataSource->BandCaption(band), {}};
    const QList<TcxCommissionDataSource::TColumn>& columns = TcxCommissionDataSource::Columns();
    for (int i = 0; i < columns.size(); ++i)
      if (columns[i].Band == band)
        group.Sections.append(i);
    groups.append(group);
  }
  static_cast<TQVGroupHeaderView*>(FControl->horizontalHeader())->SetGroups(groups);
  // Emitting CaptionsChanged makes the data source's views fetch the newly translated header
  // texts.
  Q_EMIT FDataSource->CaptionsChanged();
}

void TfrmCalvaneContractBookings::InitializeUIState() { UpdateOptionStates(); }

// The line is shown when the form shows next, which follows every opening: after the list is read again
// there, so the refresh does not leave the first line current instead.
void TfrmCalvaneContractBookings::SetOpenParams(const QString& AParams) { FPendingParams = AParams; }

void TfrmCalvaneContractBookings::AfterShow(bool AFirst) {
  // The first-show work runs once even if AFirst comes again, because FShown is already set by
  // then.
  const bool first = AFirst && !FShown;
  if (first) {
    // The period controls are filled from the editor while the counter blocks PeriodChanged.
    // FShown is set only afterwards, so the single PeriodChanged call that follows does the first
    // RefreshView.
    ++FPeriodUpdateCount;
    FEditor->InitPeriod();
    ShowPeriodControls();
    --FPeriodUpdateCount;
    FShown = true;
    PeriodChanged();
    if (dmCalvaneMain)
      dmCalvaneMain->OnCommissionsImported = [this](TdmCalvaneMain*) { RefreshView(); };
  } else {
    // Contracts saved meanwhile in an editor a pop-up opened are read again.
    for (TfrmCommissionToContractAssignmentWidget* popUp : {FCommissionToContractAssignment, FCommissionListPopUp})
      if (popUp)
        Guarded([popUp] { popUp->Form().Activated(); });
  }
  // On later shows the list is checked for outside changes, but only while the list tab is current
  // and the record set is open.
  if (!first && FPages->currentIndex() == 0) {
    Guarded([this] {
      if (FEditor->Commissions().Active())
        FEditor->Commissions().CheckForRefresh();
    });
  }
  ShowCommissionOfParams();
}

void TfrmCalvaneContractBookings::ShowCommissionOfParams() {
  // The params are taken and cleared first, so a later show does not jump to the same commission
  // again. Params that yield no positive id are ignored.
  const QString params = FPendingParams;
  FPendingParams.clear();
  const qint64 id = TEditor::CommissionIDOfParams(params);
  if (id <= 0)
    return;
  Guarded([&] {
    if (FEditor->ShowCommission(id)) {
      // The grid follows the record set's current record, and the current column is kept.
      FList->setCurrentIndex(FList->model()->index(FEditor->Commissions().RecNo(), qMax(0, FList->currentIndex().column())));
    }
  });
}

void TfrmCalvaneContractBookings::ResetFilterBoxes() {
  // The counter turns the RefreshView calls made by the tab change into no-ops while the boxes and
  // the calculator's filters are cleared.
  ++FCommissionViewUpdateCount;
  FPages->setCurrentIndex(0);
  for (TEditor::TOption option : {TEditor::opFilterComListByDate, TEditor::opHideCalced, TEditor::opHideAssigned,
                                  TEditor::opHideExpected, TEditor::opHideUnExpected})
    FOptionBoxes[option]->setChecked(false);
  TCommissionAssignmentCalculator& calculator = FDataSource->CommissionCalculator();
  calculator.LockUpdate();
  calculator.SetFilterHideCalculated(false);
  calculator.SetFilterHideAssigned(false);
  calculator.SetFilterHideExpected(false);
  calculator.SetFilterHideUnExpected(false);
  calculator.UnLockUpdate();
  --FCommissionViewUpdateCount;
  UpdateOptionStates();
}

void TfrmCalvaneContractBookings::SaveFormData() {
  Guarded([this] {
    TQVRecordSet& rows = FEditor->Commissions();
    // Only a pending edit or insert is posted; exceptions raised by the post are shown by Guarded,
    // so saving does not throw.
    if (rows.State() == rsEdit || rows.State() == rsInsert)
      rows.Post();
  });
}

void TfrmCalvaneContractBookings::FormClose() {
  // Pop-ups are hidden before the options are stored.
  HidePopUps();
  FEditor->StoreOptions();
}

// ---- Views of the control grid: its columns by tag, in order, with widths and hidden ones.

const QString TfrmCalvaneContractBookings::ViewGroup = QStringLiteral("{CommissionsAssignment}");

// Stores the columns in visual order, identified by their tag rather than their index, together
// with their width and whether they are visible. Columns beyond the tag list are left out.
TGridSettings TfrmCalvaneContractBookings::ControlViewSettings() const {
  TGridSettings settings;
  const QHeaderView* header = FControl->horizontalHeader();
  const QList<int> tags = FDataSource->ColumnTags();
  for (int visual = 0; visual < header->count(); ++visual) {
    const int logical = header->logicalIndex(visual);
    if (logical < tags.size())
      settings.Columns.append({QString::number(tags[logical]), header->sectionSize(logical), !header->isSectionHidden(logical)});
  }
  return settings;
}

// Each known tag in the preset moves to the next visual slot. Tags the data source lacks are
// skipped, so if a preset lists 201 and then an unknown tag and then 1, the columns with tags 201
// and 1 take slots 0 and 1. Columns the preset does not name end up after them, and a width of 0
// keeps the current width.
void TfrmCalvaneContractBookings::ApplyControlViewSettings(const TGridSettings& ASettings) {
  QHeaderView* header = FControl->horizontalHeader();
  const QList<int> tags = FDataSource->ColumnTags();
  int visual = 0;
  for (const TGridColumnSetting& column : ASettings.Columns) {
    const int logical = tags.indexOf(column.Field.toInt());
    if (logical < 0)
      continue;
    header->moveSection(header->visualIndex(logical), visual++);
    header->setSectionHidden(logical, !column.Visible);
    if (column.Width > 0)
      header->resizeSection(logical, column.Width);
  }
}

QStringList TfrmCalvaneContractBookings::ControlViewNames() const {
  if (!FUserSettings)
    return {};
  return TGridSettings::PresetNames(*FUserSettings, HostGlobalSettingsRef(), ViewGroup);
}

void TfrmCalvaneContractBookings::SaveControlView(const QString& AName, bool AForAll) {
  if (AName.trimmed().isEmpty() || !FUserSettings)
    return;
  const TUserAccess* user = TUserAccess::Current();
  // Saving for all users needs an administrator, even though the menu already offers that entry
  // only to administrators.
  if (AForAll && !(user && user->IsAdministrator()))
    throw Exception(FEditor->Text(QStringLiteral("IDS_VIEWFORALLDENIED")));
  TGridSettings::SavePreset(AForAll ? HostGlobalSettingsRef() : *FUserSettings, ViewGroup, AName.trimmed(), ControlViewSettings());
}

bool TfrmCalvaneContractBookings::LoadControlView(const QString& AName) {
  TGridSettings settings;
  if (!FUserSettings || !TGridSettings::LoadPreset(*FUserSettings, HostGlobalSettingsRef(), ViewGroup, AName, settings))
    return false;
  ApplyControlViewSettings(settings);
  return true;
}

void TfrmCalvaneContractBookings::ResetControlView() {
  IMainInterface* main = HostMainInterface();
  // Only Yes resets the view; No, Cancel and a missing main interface leave it as it is.
  if (!main || main->Messages()->MessageDlg(FEditor->Text(QStringLiteral("IDS_AskRSTView")), mtConfirmation, mbYes | mbNo | mbCancel) != mrYes)
    return;
  QHeaderView* header = FControl->horizontalHeader();
  const QList<int> tags = FDataSource->ColumnTags();
  for (int logical = 0; logical < header->count(); ++logical) {
    // Moves every column back to its logical position and restores the default hidden state, then
    // sizes the columns to their contents.
    header->moveSection(header->visualIndex(logical), logical);
    header->setSectionHidden(logical, logical < tags.size() && FDataSource->IsColumnHidden(tags[logical]));
  }
  FControl->resizeColumnsToContents();
}

void TfrmCalvaneContractBookings::FillViewMenu() {
  FViewMenu->clear();
  const QStringList names = ControlViewNames();
  for (int i = 0; i < names.size(); ++i) {
    // The action keeps only the index and reads the names again when it is triggered, then loads
    // whichever name is at that position by then, if any.
    QAction* action = FViewMenu->addAction(names[i], this, [this, i] {
      const QStringList current = ControlViewNames();
      if (i < current.size())
        LoadControlView(current[i]);
    });
    action->setData(i);
  }
  if (!names.isEmpty())
    FViewMenu->addSeparator();
  const auto save = [this](bool AForAll) {
    bool ok = false;
    const QString name = QInputDialog::getText(this, FViewButton->text(), FEditor->Text(QStringLiteral("lblViewName")),
                                               QLineEdit::Normal, {}, &ok);
    if (ok)
      Guarded([&] { SaveControlView(name, AForAll); });
  };
  FViewMenu->addAction(FEditor->Text(QStringLiteral("mnuViewSave")), this, [save] { save(false); });
  const TUserAccess* user = TUserAccess::Current();
  if (user && user->IsAdministrator())
    FViewMenu->addAction(FEditor->Text(QStringLiteral("mnuViewSaveAll")), this, [save] { save(true); });
  FViewMenu->addAction(FEditor->Text(QStringLiteral("mnuViewReset")), this, [this] { ResetControlView(); });
}

void TfrmCalvaneContractBookings::HidePopUps() {
  for (TfrmCommissionToContractAssignmentWidget* popUp : {FCommissionToContractAssignment, FCommissionListPopUp})
    if (popUp)
      popUp->PostHidePopUp();
}

void TfrmCalvaneContractBookings::ShowAssignmentPopUp(TCommissionAssignmentItem* AItem) {
  if (!dmCalvaneMain)
    return;
  if (!FCommissionToContractAssignment) {
    FCommissionToContractAssignment = new TfrmCommissionToContractAssignmentWidget(*dmCalvaneMain, false, this);
    TCommissionAssignmentCalculator& calculator = FDataSource->CommissionCalculator();
    FCommissionToContractAssignment->Form().SetCommissionCalculator(&calculator);
    FCommissionToContractAssignment->SetCommissionRS(&calculator.Commissions());
  }
  FCommissionToContractAssignment->ShowAsPopUp(FControl, AItem);
}

void TfrmCalvaneContractBookings::ShowListPopUp() {
  if (!dmCalvaneMain)
    return;
  if (!FCommissionListPopUp) {
    FCommissionListPopUp = new TfrmCommissionToContractAssignmentWidget(*dmCalvaneMain, true, this);
    FCommissionListPopUp->SetCommissionRS(&FEditor->Commissions());
  }
  TQVRecordSet& rows = FEditor->Commissions();
  if (rows.Active() && rows.RecNo() >= 0 && rows.RecNo() < rows.RecordCount())
    FCommissionListPopUp->ShowAsPopUp(FList, rows.RecNo());
}

void TfrmCalvaneContractBookings::ReadPeriodControls() {
  for (auto it = FKindButtons.constBegin(); it != FKindButtons.constEnd(); ++it)
    if (it.value()->isChecked())
      FEditor->SetPeriodKind(TEditor::TPeriodKind(it.key()));
  FEditor->SetYear(FYear->value());
  // The year is applied first so that the week maximum fits that year. QSpinBox clamps a week
  // above the new maximum, and the clamped value is what gets passed to SetWeek.
  FWeek->setMaximum(FEditor->WeeksOfYear());
  FEditor->SetWeek(FWeek->value());
  FEditor->SetMonth(FMonth->currentIndex() + 1);
  // With no quarter button checked, quarter 1 is used.
  int quarter = 1;
  for (int q = 0; q < FQuarters.size(); ++q)
    if (FQuarters[q]->isChecked())
      quarter = q + 1;
  FEditor->SetQuarter(quarter);
}

void TfrmCalvaneContractBookings::ShowPeriodControls() {
  FYear->setValue(FEditor->Year());
  FWeek->setMaximum(FEditor->WeeksOfYear());
  FWeek->setValue(FEditor->Week());
  // Expects the editor's month to be 1 to 12 and its quarter to be 1 to 4, because they index the
  // combo box and FQuarters directly.
  FMonth->setCurrentIndex(FEditor->Month() - 1);
  FQuarters[FEditor->Quarter() - 1]->setChecked(true);
  if (QRadioButton* kind = FKindButtons.value(FEditor->PeriodKind()))
    kind->setChecked(true);
}

void TfrmCalvaneContractBookings::PeriodChanged() {
  // The counter also shields against the signals that ReadPeriodControls itself causes through
  // setMaximum.
  if (FPeriodUpdateCount > 0)
    return;
  ++FPeriodUpdateCount;
  ReadPeriodControls();
  // Each kind maps to a stacked page index. Kinds mapped to 2 show the empty page, so only the
  // year box in the row before stays in use.
  static const int pages[] = {2, 0, 1, 3, 2};  // none, week, month, quarter, year
  FPeriodPages->setCurrentIndex(pages[FEditor->PeriodKind()]);
  --FPeriodUpdateCount;
  if (!FShown)
    return;
  RefreshView();
  FPeriodGroup->setTitle(FEditor->PeriodCaption());
}

void TfrmCalvaneContractBookings::UpdateOptionStates() {
  // Example: on the list tab, the expected and unexpected filters and the single-bookings mode are
  // disabled, and the date filter is enabled. On the control tab, the date filter is disabled, and
  // the sign and exact-period options are enabled only while single-bookings mode is checked.
  const bool control = FPages->currentIndex() == 1;
  const bool single = FOptionBoxes[TEditor::opExactSingleBookingsMode]->isChecked();
  FOptionBoxes[TEditor::opHideExpected]->setEnabled(control);
  FOptionBoxes[TEditor::opHideUnExpected]->setEnabled(control);
  FOptionBoxes[TEditor::opExactSingleBookingsMode]->setEnabled(control);
  FOptionBoxes[TEditor::opFilterComListByDate]->setEnabled(!control);
  FOptionBoxes[TEditor::opMatchOnlySameAmountSign]->setEnabled(control && single);
  FOptionBoxes[TEditor::opUseExactPeriodMatch]->setEnabled(control && single);
}

void TfrmCalvaneContractBookings::OptionClicked(TEditor::TOption AOption) {
  const bool on = FOptionBoxes[AOption]->isChecked();
  // The option is stored in the editor before the calculator is told, and only single-bookings
  // mode changes which other boxes are enabled.
  FEditor->SetOption(AOption, on);
  if (AOption == TEditor::opExactSingleBookingsMode)
    UpdateOptionStates();
  Guarded([&] {
    TCommissionAssignmentCalculator& calculator = FDataSource->CommissionCalculator();
    switch (AOption) {
    case TEditor::opHideAssigned: calculator.SetFilterHideAssigned(on); break;
    case TEditor::opHideCalced: calculator.SetFilterHideCalculated(on); break;
    case TEditor::opHideExpected: calculator.SetFilterHideExpected(on); break;
    case TEditor::opHideUnExpected: calculator.SetFilterHideUnExpected(on); break;
    case TEditor::opUseExactPeriodMatch: calculator.SetUseExactPeriodMatch(on); break;
    case TEditor::opMatchOnlySameAmountSign: calculator.SetMatchOnlySameAmountSign(on); break;
    case TEditor::opExactSingleBookingsMode: calculator.SetExactSingleBookingsMode(on); break;
    default: break;
    }
  });
  const bool listFilter = AOption == TEditor::opHideAssigned || AOption == TEditor::opHideCalced ||
                          AOption == TEditor::opHideExpected || AOption == TEditor::opHideUnExpected ||
                          AOption == TEditor::opFilterComListByDate;
  // The list is read again only for options that filter it and only while the list tab is current;
  // the control tab is not refreshed here.
  if (listFilter && FPages->currentIndex() == 0)
    RefreshView();
}

void TfrmCalvaneContractBookings::RefreshView() {
  // Does nothing before the first show or while ResetFilterBoxes holds the counter.
  if (!FShown || FCommissionViewUpdateCount > 0)
    return;
  const bool control = FPages->currentIndex() == 1;
  // The control page is computed from the stored lines: an edit not stored yet (a pop-up's) is asked
  // about first; "Abbrechen" keeps it and the page as it is.
  if (control && !AskSaveChanges(UiText(QStringLiteral("AskSaveRefresh"))))
    return;
  HidePopUps();
  UpdateOptionStates();
  FDataSource->SetIsViewActive(control);
  BeginWork();
  // While FWorking is set, tab changes are undone, and right clicks, F5 and the assign button do
  // nothing. The period group is disabled so no new period can be chosen meanwhile, and Guarded
  // makes sure an Exception still reaches the re-enabling code.
  FWorking = true;
  FPeriodGroup->setEnabled(false);
  Guarded([&] {
    if (!control) {
      // The boxes and the period filter the list: it is read again.
      FEditor->RefreshList();
      FList->resizeColumnsToContents();
    } else {
      FDataSource->SetPeriod(FEditor->PeriodStart(), FEditor->PeriodEnd());
      FControl->resizeColumnsToContents();
    }
  });
  FPeriodGroup->setEnabled(true);
  FWorking = false;
  EndWork();
  UpdateListButtons();
}

void TfrmCalvaneContractBookings::UpdateListButtons() {
  if (QAbstractButton* edit = FList->NavigatorButton(TQVGridView::nbEdit))
    edit->setEnabled(FEditor->CanEditRow());
  // Assigning, preparing and marking change the lines: not without their right.
  const bool mayChange = FEditor->MayChange();
  // The assign button needs the right to change and a current row inside the open record set.
  FList->UserButton(0)->setEnabled(mayChange && FEditor->Commissions().Active() && FEditor->Commissions().RecNo() >= 0 &&
                                    FEditor->Commissions().RecNo() < FEditor->Commissions().RecordCount());
  FList->UserButton(1)->setEnabled(FEditor->CanOpenContract());
  FList->UserButton(2)->setEnabled(mayChange);
  FList->UserButton(3)->setEnabled(mayChange);
  const TQVRecordSet& rows = FEditor->Commissions();
  const bool row = rows.Active() && rows.RecNo() >= 0 && rows.RecNo() < rows.RecordCount();
  // Deciding needs a row that is held or whose decision can be taken back; copying only needs a
  // row.
  FList->UserButton(4)->setEnabled(mayChange && row && (FEditor->IsHeld(rows.RecNo()) || FEditor->CanDecideAgain(rows.RecNo())));
  FList->UserButton(5)->setEnabled(mayChange && row);
  if (FAssign)
    FAssign->setEnabled(mayChange);
}

void TfrmCalvaneContractBookings::DecideLine() {
  IMainInterface* main = HostMainInterface();
  TQVRecordSet& rows = FEditor->Commissions();
  if (!main || !rows.Active() || rows.RecNo() < 0 || rows.RecNo() >= rows.RecordCount())
    return;
  // The decision acts on the stored line: a change not stored yet is asked about first.
  if (!AskSaveChanges(UiText(QStringLiteral("AskSaveAction"))) || rows.RecNo() < 0 || rows.RecNo() >= rows.RecordCount())
    return;
  const int recNo = rows.RecNo();
  QString label = FEditor->DecisionLabel(recNo);
  // An empty label together with a decision that can be taken back offers the undo path; an empty
  // label without it only reports that there is nothing to decide.
  if (label.isEmpty() && FEditor->CanDecideAgain(recNo)) {
    // A decision not booked yet is taken back: the line waits for a decision again.
    if (main->Messages()->MessageDlg(FEditor->DecideAgainQuestion(recNo), mtConfirmation, mbYes | mbNo) != mrYes)
      return;
    BeginWork();
    Guarded([&] { FEditor->DecideAgain(recNo); });
    EndWork();
    FList->RecordSetModel()->StylesChanged();
    return;
  }
  if (label.isEmpty()) {
    main->Messages()->ShowMessage(mtInformation, dmCalvaneMain->FormatText(QStringLiteral("IDS_DECIDENONE"),
                                                                           {rows.AsString(QStringLiteral("id"))}));
    return;
  }
  // The rows chosen that wait, and every line of the statement that waits: decided alike, with one question.
  QList<int> selected;
  for (const QModelIndex& index : FList->selectionModel()->selectedRows())
    selected << index.row();
  // Expects DecisionChoices to have at least four entries: entry 0 chooses nothing and entries 1
  // to 3 are the decisions that are repeated for the whole statement.
  const QList<qint64> chosen = FEditor->HeldOfRows(selected);
  const QList<qint64> ofStatement = FEditor->HeldOfStatement(recNo);
  QStringList choices = FEditor->DecisionChoices();
  // A selection of several held rows takes precedence, and the statement-wide entries are added
  // only when there is no such selection and the statement has more than one held line.
  if (chosen.size() > 1) {
    label = dmCalvaneMain->FormatText(QStringLiteral("IDS_DECIDESELECTION"), {QString::number(chosen.size())}) + u'\n' + label;
  } else if (ofStatement.size() > 1) {
    // Besides this line: the same decision for every line of its statement that waits.
    const QString all = dmCalvaneMain->FormatText(QStringLiteral("IDS_DECIDEALLOF"),
                                                  {QString::number(ofStatement.size()), FEditor->StatementName(recNo)});
    for (int k = 1; k <= 3; ++k)
      choices << choices[k] + QStringLiteral(" – ") + all;
  }
  // The first entry chooses nothing: the clerk picks a decision himself.
  int index = 0;
  if (!main->Messages()->ChooseItem(FEditor->Text(QStringLiteral("IDS_DECIDETITLE")), label, choices, index) || index < 1 ||
      index >= choices.size())
    return;
  // Entries 4 to 6 repeat 1 to 3, so (index - 1) % 3 gives the decision. Example: index 5 gives
  // decision 1, and because index > 3 it applies to every held line of the statement.
  const auto decision = TEditor::TDecision((index - 1) % 3);
  const QList<qint64> several = chosen.size() > 1 ? chosen : index > 3 ? ofStatement : QList<qint64>();
  if (!several.isEmpty()) {
    // One question with the totals; then each line, a refusal (another decision came first) named after.
    if (main->Messages()->MessageDlg(FEditor->SeveralQuestion(several, decision), mtConfirmation, mbYes | mbNo) != mrYes)
      return;
    QStringList refused;
    BeginWork();
    // Lines refused by DecideSeveral are collected and shown together in one warning after the
    // work has finished.
    Guarded([&] { refused = FEditor->DecideSeveral(several, decision); });
    EndWork();
    FList->RecordSetModel()->StylesChanged();
    if (!refused.isEmpty())
      main->Messages()->ShowMessage(mtWarning, refused.join(u'\n'));
    return;
  }
  // Nothing is written before the clerk confirmed what the decision does (a decision with no effect to state
  // is refused by the chain's owner, in words).
  const QString question = FEditor->DecisionQuestion(recNo, decision);
  // An empty question means the decision is written with no confirmation dialog.
  if (!question.isEmpty() && main->Messages()->MessageDlg(question, mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  BeginWork();
  Guarded([&] { FEditor->Decide(recNo, decision); });
  EndWork();
  FList->RecordSetModel()->StylesChanged();
}

void TfrmCalvaneContractBookings::CopyLine() {
  IMainInterface* main = HostMainInterface();
  TQVRecordSet& rows = FEditor->Commissions();
  if (!main || !rows.Active() || rows.RecNo() < 0 || rows.RecNo() >= rows.RecordCount())
    return;
  // The copy is made of the stored line: a change not stored yet is asked about first.
  if (!AskSaveChanges(UiText(QStringLiteral("AskSaveAction"))) || rows.RecNo() < 0 || rows.RecNo() >= rows.RecordCount())
    return;
  const int recNo = rows.RecNo();
  if (main->Messages()->MessageDlg(FEditor->CopyQuestion(recNo), mtConfirmation, mbYes | mbNo) != mrYes)
    return;
  BeginWork();
  Guarded([&] { FEditor->CopyLine(recNo); });
  EndWork();
}

void TfrmCalvaneContractBookings::Mark(bool ANotApproved) {
  QList<int> rows;
  for (const QModelIndex& index : FList->selectionModel()->selectedRows())
    rows.append(index.row());
  // When nothing is selected, the current row alone is marked. The rows are sorted ascending
  // before they reach the editor; with neither a selection nor a current row, an empty list is
  // passed.
  if (rows.isEmpty() && FList->currentIndex().isValid())
    rows.append(FList->currentIndex().row());
  std::sort(rows.begin(), rows.end());
  BeginWork();
  Guarded([&] { FEditor->MarkRows(rows, ANotApproved); });
  EndWork();
  FList->RecordSetModel()->StylesChanged();
}

bool TfrmCalvaneContractBookings::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (FControl && AWatched == FControl->viewport()) {
    if (AEvent->type() == QEvent::MouseButtonPress) {
      auto* press = static_cast<QMouseEvent*>(AEvent);
      const QModelIndex index = FControl->indexAt(press->position().toPoint());
      // Shift with a right click, a running refresh or a click outside any cell falls through to
      // normal handling.
      if (press->button() == Qt::RightButton && !(press->modifiers() & Qt::ShiftModifier) && !FWorking && index.isValid()) {
        // Handled here: neither the grid nor a context menu acts on it; the pop-up opens once the press is done.
        FControl->setCurrentIndex(index);
        if (TCommissionAssignmentItem* item = FDataSource->Item(index.row()))
          QMetaObject::invokeMethod(this, [this, item] { ShowAssignmentPopUp(item); }, Qt::QueuedConnection);
        press->accept();
        return true;
      }
      // Any other press on the grid closes the assignment pop-up.
      if (FCommissionToContractAssignment)
        FCommissionToContractAssignment->PostHidePopUp();
    } else if (AEvent->type() == QEvent::ContextMenu && static_cast<QContextMenuEvent*>(AEvent)->reason() == QContextMenuEvent::Mouse) {
      // The right click's menu request: the click was handled above.
      AEvent->accept();
      return true;
    }
  }
  return TPluginForm::eventFilter(AWatched, AEvent);
}

void TfrmCalvaneContractBookings::keyPressEvent(QKeyEvent* AEvent) {
  // F5 refreshes only the control tab, and only when no work is running; other keys go to the base
  // form.
  if (AEvent->key() == Qt::Key_F5 && FPages->currentIndex() == 1 && !FWorking) {
    RefreshView();
    AEvent->accept();
    return;
  }
  TPluginForm::keyPressEvent(AEvent);
}
