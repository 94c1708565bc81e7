/*
 * Builds the calculation form's three tabs, run, statements and protocol in that order, and turns
 * each user action into a call on TNWMCalculationsForm, which holds the state. Before an action
 * runs, ReadControls copies the calc-to date and log level into the form, and ReadStatementChoice
 * copies the statements tab into the form's statement choice. Actions run through Guarded, which
 * shows a failure as a message and then refreshes the calculated-to display. The pass and log
 * grids show the form's record sets directly, with cell styles, captions and hidden columns set
 * here. A progress window is built over the form's progress object, and closing is refused while a
 * job runs.
 */
#include "plugins/src/persons-ui/_frmPluginNWMCalculations.h"

#include "plugins/src/persons-ui/_QVXMLMenuHelper.h"
#include "plugins/src/persons-ui/_frmPluginNWMCalcProgressWidget.h"
#include "plugins/src/persons/_dmPluginNWMCalculations.h"

#include "host/data/CatalogueSchema.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/ITranslator.h"
#include "host/ui/ReportPopupMenu.h"
#include "host/framework/UserAccess.h"

#include <QAbstractButton>
#include <QApplication>
#include <algorithm>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QHBoxLayout>
#include <QStyledItemDelegate>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QStyle>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {
// The pass list as a clerk reads it: the calc-to date on its group's first row only.
class TPassesDelegate : public QStyledItemDelegate {
public:
  TPassesDelegate(TNWMCalculationsForm& AForm, QObject* AParent) : QStyledItemDelegate(AParent), FForm(AForm) {}

protected:
  void initStyleOption(QStyleOptionViewItem* AOption, const QModelIndex& AIndex) const override {
    QStyledItemDelegate::initStyleOption(AOption, AIndex);
    TQVCustomRecordSet& rows = FForm.CalcPasses();
    const int row = AIndex.row();
    // An index outside the record set returns early and keeps the base class's text.
    if (row < 0 || row >= rows.RecordCount() || AIndex.column() >= rows.FieldCount())
      return;
    const QString field = rows.Field(AIndex.column()).Name;
    // Only the previous row is compared: if rows 0, 1 and 2 share one calc-to date, row 0 shows it
    // and rows 1 and 2 show blank cells. The value stays in the record set; only the displayed
    // text is cleared.
    if (field == u"calctodate" && row > 0 && rows.Value(row - 1, field) == rows.Value(row, field))
      AOption->text.clear();
  }

private:
  TNWMCalculationsForm& FForm;
};

// Deleted passes on red, log rows by their type: the models' cell styles. A pass run by a user without
// an address names the user's login as the one who ran it.
void StylePassRow(TQVCustomRecordSet& ARows, int ARow, int AField, TQVCellStyle& AStyle) {
  // State 2 colours every cell of the row, because this runs once for each field of the row.
  if (ARows.Value(ARow, QStringLiteral("calcpassstateid")).toInt() == 2)
    AStyle.Background = QColor(0xFF, 0x00, 0x00);
  // Only the addressid cell gets the login as its text, and only when that cell's display text is
  // blank.
  if (AField >= 0 && AField < ARows.FieldCount() && ARows.Field(AField).Name == u"addressid" &&
      ARows.DisplayText(ARow, QStringLiteral("addressid")).trimmed().isEmpty())
    AStyle.Text = ARows.Value(ARow, QStringLiteral("login")).toString();
}

void StyleLogRow(TQVCustomRecordSet& ARows, int ARow, TQVCellStyle& AStyle) {
  // Types other than error, warning and hint keep the default background.
  switch (ARows.Value(ARow, QStringLiteral("entrytype")).toInt()) {
  case ltError:
    AStyle.Background = QColor(0xFF, 0x00, 0x00);
    break;
  case ltWarning:
    AStyle.Background = QColor(0xFF, 0xFF, 0x00);
    break;
  case ltHint:
    // Hints take the palette's tooltip background, so they follow the active style instead of a
    // fixed colour.
    AStyle.Background = QApplication::palette().color(QPalette::ToolTipBase);
    break;
  default:
    break;
  }
}

QString Language() {
  // Falls back to de when no language is active; SetLanguage uses the same value to choose the
  // date display formats.
  const QString language = TCVBLang::ActiveLanguage();
  return language.isEmpty() ? QStringLiteral("de") : language;
}
}  // namespace

TfrmPluginNWMCalculations::TfrmPluginNWMCalculations(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent) {
  setObjectName(QStringLiteral("frmPluginNWMCalculations"));
  // The form is built on the engine's data module, so the constructor throws if that module does
  // not exist.
  if (!dmPluginNWMCalculations)
    throw Exception(QStringLiteral("The calculation engine is not loaded"));
  // FForm is created before the progress window, which holds a reference to FForm's progress
  // object; the destructor resets them in the reverse order.
  FForm = std::make_unique<TNWMCalculationsForm>(*dmPluginNWMCalculations, *HostMainInterface(), Language());
  FProgressWindow = std::make_unique<TfrmPluginNWMCalcProgressWidget>(FForm->Progress());
  // Per-user settings are created only when a current user is known; otherwise the form gets none.
  if (TUserAccess* user = TUserAccess::Current()) {
    FUserSettings = std::make_unique<TLocalSettings>(HostDatabaseRef(), user->UserID());
    FForm->SetUserSettings(FUserSettings.get());
  }
  FForm->OnJobStateChanged = [](bool) {};

  auto* layout = new QVBoxLayout(this);
  // The tabs scroll on a screen narrower than their widest row.
  auto* area = new QScrollArea(this);
  // The tab widget grows with the area and only scrolls once the area is smaller than the tabs'
  // minimum size.
  area->setWidgetResizable(true);
  area->setFrameShape(QFrame::NoFrame);
  FTabs = new QTabWidget;
  area->setWidget(FTabs);
  layout->addWidget(area);

  // Run tab.
  auto* run = new QWidget(FTabs);
  auto* runLayout = new QVBoxLayout(run);
  FCalcedTo = new QLabel(run);
  QFont bold = FCalcedTo->font();
  bold.setBold(true);
  FCalcedTo->setFont(bold);
  runLayout->addWidget(FCalcedTo);
  auto* controls = new QFormLayout;
  FCalcTo = new QDateEdit(run);
  FCalcTo->setCalendarPopup(true);
  FCalcToLabel = new QLabel(run);
  controls->addRow(FCalcToLabel, FCalcTo);
  FLogLevel = new QComboBox(run);
  FLogLevelLabel = new QLabel(run);
  controls->addRow(FLogLevelLabel, FLogLevel);
  runLayout->addLayout(controls);
  FRun = new QPushButton(run);
  runLayout->addWidget(FRun, 0, Qt::AlignLeft);
  auto* split = new QSplitter(run);
  FModuleGroup = new QGroupBox(split);
  auto* moduleLayout = new QVBoxLayout(FModuleGroup);
  FModules = new QListWidget(FModuleGroup);
  moduleLayout->addWidget(FModules);
  FDetail = new QGroupBox(split);
  auto* detailLayout = new QVBoxLayout(FDetail);
  FDescr = new QLabel(FDetail);
  FDescr->setWordWrap(true);
  FError = new QLabel(FDetail);
  FError->setStyleSheet(QStringLiteral("color: red"));
  FError->setWordWrap(true);
  FRunModule = new QPushButton(FDetail);
  detailLayout->addWidget(FDescr);
  detailLayout->addWidget(FError);
  detailLayout->addStretch(1);
  detailLayout->addWidget(FRunModule, 0, Qt::AlignLeft);
  runLayout->addWidget(split, 1);
  // The run tab goes in at index 0; BuildStatementsTab adds index 1 and the protocol tab takes
  // index 2, the numbers that SetLanguage and the tab-change handler rely on.
  FTabs->addTab(run, QString());
  BuildStatementsTab();

  // Protocol tab.
  auto* protocol = new QWidget(FTabs);
  auto* protocolLayout = new QVBoxLayout(protocol);
  auto* filterRow = new QHBoxLayout;
  FFilterLabel = new QLabel(protocol);
  FModuleFilter = new QComboBox(protocol);
  FHideDeleted = new QCheckBox(protocol);
  // Checked before the toggled handler is connected, so this starting state is not sent to the
  // form.
  FHideDeleted->setChecked(true);
  filterRow->addWidget(FFilterLabel);
  filterRow->addWidget(FModuleFilter);
  filterRow->addWidget(FHideDeleted);
  filterRow->addStretch(1);
  protocolLayout->addLayout(filterRow);
  auto* grids = new QSplitter(Qt::Vertical, protocol);
  FPassGrid = new TQVGridView(grids);
  FPassGrid->setObjectName(QStringLiteral("gvtbCalcPasses"));
  // Both grids show the form's record sets themselves, so refreshes done by the form appear
  // through the grid models.
  FPassGrid->SetRecordSet(&FForm->CalcPasses());
  FPassGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FPassGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FPassGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // The delegate is parented to the grid, which deletes it.
  FPassGrid->setItemDelegate(new TPassesDelegate(*FForm, FPassGrid));
  FLogGrid = new TQVGridView(grids);
  FLogGrid->setObjectName(QStringLiteral("gvtbLogFile"));
  FLogGrid->SetRecordSet(&FForm->CalcLog());
  FLogGrid->setSelectionMode(QAbstractItemView::ExtendedSelection);
  FLogGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FLogGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  // Runs for each cell: first the pass styling, then the module column's text is replaced by the
  // module's title.
  FPassGrid->RecordSetModel()->OnCellStyle = [this](TQVRecordSetModel*, int ARow, int AField, TQVCellStyle& AStyle) {
    TQVCustomRecordSet& rows = FForm->CalcPasses();
    StylePassRow(rows, ARow, AField, AStyle);
    // The module by its title wherever the cell's text goes (painted, copied, printed), not its id.
    if (AField >= 0 && AField < rows.FieldCount() && rows.Field(AField).Name == u"calcmodule")
      AStyle.Text = FForm->ModuleTitleOf(rows.Value(ARow, QStringLiteral("calcmodule")).toString());
  };
  FLogGrid->RecordSetModel()->OnCellStyle = [this](TQVRecordSetModel*, int ARow, int, TQVCellStyle& AStyle) {
    StyleLogRow(FForm->CalcLog(), ARow, AStyle);
    // Log lines that name a record are underlined, the same lines that OpenLogLine can open.
    AStyle.Underline = FForm->LogLineNamesRecord(ARow);
  };
  // A line naming a record opens it: a double-click, or Enter on the current line.
  connect(FLogGrid, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& AIndex) { OpenLogLine(AIndex.row()); });
  // The filter sends Return and Enter pressed on the log grid to eventFilter.
  FLogGrid->installEventFilter(this);
  protocolLayout->addWidget(grids, 1);
  // Adds the grid's user button 0, the one that deletes passes; SetLanguage sets its text and
  // OnUserButtonClick handles its click.
  FPassGrid->AddUserButton(QString(), 0, 0);
  FTabs->addTab(protocol, QString());

  const auto translate = [this](const QString&, const QString& AField, const QString& ACaption) {
    // Known field names map to text keys; a field missing from the table keeps the caption the
    // model offered.
    static const QHash<QString, const char*> keys = {{"calcmodule", "colCalcModule"}, {"passdate", "colPassDate"},
                                                    {"addressid", "colAddress"},     {"calctodate", "colCalcToDate"},
                                                    {"entrydate", "colEntryDate"},   {"logmessage", "colMessage"}};
    const char* key = keys.value(AField);
    return key ? FForm->Text(key) : ACaption;
  };
  FPassGrid->RecordSetModel()->CaptionTranslator = translate;
  FLogGrid->RecordSetModel()->CaptionTranslator = translate;
  // Both models format their values with the host's format settings.
  FPassGrid->RecordSetModel()->SetFormatSettings(HostMainInterface()->FormatSettings());
  FLogGrid->RecordSetModel()->SetFormatSettings(HostMainInterface()->FormatSettings());

  // Keys and states are read, not shown.
  for (TQVGridView* grid : {FPassGrid, FLogGrid})
    connect(grid->RecordSetModel(), &QAbstractItemModel::modelReset, grid, [grid] {
      // Runs after every model reset, since a reset can bring a new field list; the key and state
      // fields stay in the record set for styling and lookups but are hidden from view.
      TQVCustomRecordSet* rows = grid->RecordSet();
      for (int i = 0; rows && i < rows->FieldCount(); ++i) {
        const QString name = rows->Field(i).Name;
        grid->setColumnHidden(i, name == u"id" || name == u"calcpassstateid" || name == u"entrytype" ||
                                   name == u"rowversion" || name == u"login" || name == u"jumptype" || name == u"jumpid");
      }
      // The columns fit their new contents, and the last one fills the remaining width.
      grid->resizeColumnsToContents();
      grid->horizontalHeader()->setStretchLastSection(true);
    });
  connect(FRun, &QPushButton::clicked, this, [this] {
    // The date and log level are read into the form first, so the run uses what is on screen.
    Guarded([this] {
      ReadControls();
      FForm->ExecuteCalc();
    });
  });
  connect(FRunModule, &QPushButton::clicked, this, [this] {
    Guarded([this] {
      ReadControls();
      // currentRow is -1 when no module is current; that value is passed to the form unchanged.
      FForm->ExecuteModule(FModules->currentRow());
    });
  });
  connect(FModules, &QListWidget::currentRowChanged, this, [this] { ShowSelectedModule(); });
  // A tick changed by the user goes to the form by row; ShowModules blocks this signal while it
  // rebuilds the list.
  connect(FModules, &QListWidget::itemChanged, this, [this](QListWidgetItem* AItem) {
    FForm->SetTicked(FModules->row(AItem), AItem->checkState() == Qt::Checked);
  });
  // activated fires only on a user's choice, so ShowModules filling the combo never reaches
  // SetModuleFilter.
  connect(FModuleFilter, &QComboBox::activated, this, [this](int AIndex) { Guarded([&] { FForm->SetModuleFilter(AIndex); }); });
  connect(FHideDeleted, &QCheckBox::toggled, this, [this](bool AOn) { Guarded([&] { FForm->SetHideDeletedPasses(AOn); }); });
  connect(FTabs, &QTabWidget::currentChanged, this, [this](int AIndex) {
    // Index 2 is the protocol tab; its passes are loaded when the tab is opened while the record
    // set is still inactive.
    if (AIndex == 2 && !FForm->CalcPasses().Active())
      Guarded([this] { FForm->RefreshPasses(); });
  });
  // Passes the selected rows in ascending order, together with the current row, which is -1 when
  // there is none.
  FPassGrid->OnUserButtonClick = [this](TQVGridView*, int) {
    Guarded([this] {
      QList<int> selected;
      for (const QModelIndex& index : FPassGrid->selectionModel()->selectedRows())
        selected.append(index.row());
      std::sort(selected.begin(), selected.end());
      FForm->DeleteSelectedPasses(selected, FPassGrid->currentIndex().row());
    });
  };
  // Each change of the current pass row is reported to the form.
  connect(FPassGrid->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& ACurrent) { Guarded([&] { FForm->PassFocused(ACurrent.row()); }); });
  SetLanguage();
}

TfrmPluginNWMCalculations::~TfrmPluginNWMCalculations() {
  // The progress window goes first, because its destructor clears callbacks on FForm's progress
  // object, which must still exist at that point.
  FProgressWindow.reset();
  FForm.reset();
}

// Pairs the class name with a factory function that creates the form.
const TPluginFormClass TfrmPluginNWMCalculations::ClassRef{"TfrmPluginNWMCalculations", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmPluginNWMCalculations(APlugin, AParent);
}};

// A refusal or an engine error shows its message; the form stays as it was.
void TfrmPluginNWMCalculations::Guarded(const std::function<void()>& AAction) {
  // Only EAbort and Exception are caught: EAbort ends the action silently and Exception shows its
  // message. In both cases ShowCalcedTo then refreshes the calculated-to text.
  try {
    AAction();
  } catch (const EAbort&) {
  } catch (const Exception& e) {
    HostMainInterface()->Messages()->ShowMessage(mtError, e.Message());
  }
  ShowCalcedTo();
}

void TfrmPluginNWMCalculations::OpenLogLine(int ARow) {
  Guarded([&] { FForm->OpenLogLineRecord(ARow); });
}

bool TfrmPluginNWMCalculations::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (AWatched == FLogGrid && AEvent->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(AEvent)->key();
    // Return and Enter open the current log line and are consumed; without a current index the key
    // goes on to the base class.
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && FLogGrid->currentIndex().isValid()) {
      OpenLogLine(FLogGrid->currentIndex().row());
      return true;
    }
  }
  return TPluginForm::eventFilter(AWatched, AEvent);
}

void TfrmPluginNWMCalculations::SetLanguage() {
  TNWMCalculationsForm& f = *FForm;
  // The form switches language before any text is read from it.
  f.SetLanguage(Language());
  FTabs->setTabText(0, f.Text("tsRun"));
  FTabs->setTabText(1, f.Text("tsReports"));
  FTabs->setTabText(2, f.Text("tsProtocol"));
  FPeriodic->setText(f.Text("cbPeriod"));
  FFreePeriod->setText(f.Text("cbFromTo"));
  FMonthLabel->setText(f.Text("lblMonth"));
  FYearLabel->setText(f.Text("lblYear"));
  FFromLabel->setText(f.Text("lblFrom"));
  FToLabel->setText(f.Text("lblTo"));
  FProductGroup->setTitle(f.Text("grpProducts"));
  FProductTypeLabel->setText(f.Text("lblProductType"));
  FAllProducts->setText(f.Text("cbAllProducts"));
  FContractStatements->setText(f.Text("exrepBtnContracts"));
  FPersonGroupBox->setTitle(f.Text("grpPersons"));
  FPersonGroupLabel->setText(f.Text("lblPersonAss"));
  FSummary->setText(f.Text("cbCreateSummary"));
  FPersonStatements->setText(f.Text("exrepBtnPersons"));
  FPersonList->setText(f.Text("exrepBtnPersonsList"));
  FExportPayouts->setText(f.Text("btnExportPayouts"));
  FContractDelivery->setText(f.Text("btnDeliver"));
  FPersonDelivery->setText(f.Text("btnDeliver"));
  {
    // Rebuilding the items resets the selection, so the old positions are put back afterwards, on
    // the basis that the same position holds the same entry in every language.
    const int month = FMonth->currentIndex(), group = FPersonGroup->currentIndex();
    FMonth->clear();
    FMonth->addItems(f.MonthItems());
    FMonth->setCurrentIndex(month);
    FPersonGroup->clear();
    FPersonGroup->addItems(f.PersonGroupItems());
    FPersonGroup->setCurrentIndex(group);
  }
  // German gets dotted dates, and every other language gets slashes.
  for (QDateEdit* edit : {FFrom, FTo})
    edit->setDisplayFormat(Language() == u"de" ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd/MM/yyyy"));
  FCalcToLabel->setText(f.Text("lblCalcTo"));
  FLogLevelLabel->setText(f.Text("lblLogLevel"));
  FRun->setText(f.Text("btnExecuteCalc"));
  FModuleGroup->setTitle(f.Text("grpModules"));
  FRunModule->setText(f.Text("btnExecute"));
  FFilterLabel->setText(f.Text("lblModules"));
  FHideDeleted->setText(f.Text("cbHideDeletedCalcPasses"));
  if (FPassGrid->UserButton(0))
    FPassGrid->UserButton(0)->setText(f.Text("btnDeletePasses"));
  FCalcTo->setDisplayFormat(Language() == u"de" ? QStringLiteral("dd.MM.yyyy") : QStringLiteral("dd/MM/yyyy"));
  FLogLevel->clear();
  // Each level shows its text and carries its value as item data, so ReadControls stores the value
  // and the current level is found by that data.
  for (const auto& level : f.LogLevels())
    FLogLevel->addItem(level.Text, level.Value);
  // findData gives -1 for a level that is not in the list, which leaves no entry selected.
  FLogLevel->setCurrentIndex(FLogLevel->findData(f.LogLevel()));
  // Before the first show, showEvent fills the module list instead.
  if (FShown)
    ShowModules();
  // The language change is passed on to the progress window as well.
  if (FProgressWindow)
    FProgressWindow->Retranslate();
}

void TfrmPluginNWMCalculations::showEvent(QShowEvent* AEvent) {
  TPluginForm::showEvent(AEvent);
  Guarded([this] {
    // The statement choice is set up and shown only on the first show; later shows keep what the
    // user entered.
    if (!FShown) {
      FForm->InitStatementChoice();
      ShowStatementChoice();
    }
    FForm->AfterShow(!FShown);
    // FShown is set inside the guarded block, so a failure before this line leaves it false and
    // the next show repeats the first-show steps.
    FShown = true;
    // Selected again after AfterShow, so the combo shows the form's current level.
    FLogLevel->setCurrentIndex(FLogLevel->findData(FForm->LogLevel()));
    ShowModules();
  });
}

// The form's tab closes: never while a job runs; the log depth and the ticks are stored.
bool TfrmPluginNWMCalculations::CanClose() {
  return !FForm->JobRunning();
}

void TfrmPluginNWMCalculations::FormClose() {
  Guarded([this] {
    // The on-screen values are stored in the form before it closes.
    ReadControls();
    // Before the first show the statement controls were never filled from the choice, so reading
    // them back would overwrite the choice with the controls' starting values.
    if (FShown)
      ReadStatementChoice();
    FForm->FormClose();
  });
  TPluginForm::FormClose();
}

void TfrmPluginNWMCalculations::closeEvent(QCloseEvent* AEvent) {
  // The same rule as CanClose: the window stays open while a job runs.
  if (FForm->JobRunning()) {
    AEvent->ignore();
    return;
  }
  TPluginForm::closeEvent(AEvent);
}

void TfrmPluginNWMCalculations::ReadControls() {
  FForm->SetCalcTo(FCalcTo->date());
  FForm->SetLogLevel(FLogLevel->currentData().toInt());
}

void TfrmPluginNWMCalculations::ShowModules() {
  // Blocks itemChanged during the rebuild, so setting each check state does not call SetTicked.
  const QSignalBlocker block(FModules);
  FModules->clear();
  for (int i = 0; i < FForm->RunItems().size(); ++i) {
    const auto& item = FForm->RunItems()[i];
    auto* row = new QListWidgetItem(item.Title, FModules);
    row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
    row->setCheckState(item.Ticked ? Qt::Checked : Qt::Unchecked);
    const TModulState state = FForm->ModuleState(i);
    // Ready modules get an apply icon and unused ones a critical icon; every other state gets a
    // warning icon.
    row->setIcon(style()->standardIcon(state == mosReady    ? QStyle::SP_DialogApplyButton
                                       : state == mosUnused ? QStyle::SP_MessageBoxCritical
                                                            : QStyle::SP_MessageBoxWarning));
  }
  FModuleFilter->clear();
  FModuleFilter->addItems(FForm->ModuleFilterItems());
  // activated is not emitted for changes made in code, so nothing is written back to the form
  // here.
  FModuleFilter->setCurrentIndex(FForm->ModuleFilter());
  ShowSelectedModule();
}

void TfrmPluginNWMCalculations::ShowSelectedModule() {
  const int index = FModules->currentRow();
  // With no current module the detail box is hidden.
  FDetail->setVisible(index >= 0);
  if (index < 0)
    return;
  FDetail->setTitle(FForm->ModuleTitle(index));
  FDescr->setText(FForm->ModuleDescr(index));
  const QString error = FForm->ModuleError(index);
  FError->setText(error);
  // A bad configuration shows its error and hides the run button; every other state does the
  // reverse.
  FError->setVisible(FForm->ModuleState(index) == mosBadConfig);
  FRunModule->setVisible(FForm->ModuleState(index) != mosBadConfig);
}

void TfrmPluginNWMCalculations::ShowCalcedTo() {
  FCalcedTo->setText(FForm->CalcedToText());
  // An invalid calc-to date leaves the editor's date as it is.
  if (FForm->CalcTo().isValid())
    FCalcTo->setDate(FForm->CalcTo());
}

void TfrmPluginNWMCalculations::BuildStatementsTab() {
  FStatementsTab = new QWidget(FTabs);
  auto* layout = new QVBoxLayout(FStatementsTab);
  auto* period = new QGridLayout;
  FPeriodic = new QRadioButton(FStatementsTab);
  FPeriodic->setObjectName(QStringLiteral("cbPeriod"));
  FFreePeriod = new QRadioButton(FStatementsTab);
  FFreePeriod->setObjectName(QStringLiteral("cbFromTo"));
  FMonthLabel = new QLabel(FStatementsTab);
  FMonth = new QComboBox(FStatementsTab);
  FMonth->setObjectName(QStringLiteral("cbMonth"));
  FMonth->addItems(FForm->MonthItems());
  FYearLabel = new QLabel(FStatementsTab);
  FYear = new QSpinBox(FStatementsTab);
  FYear->setObjectName(QStringLiteral("medtYeahr"));
  FYear->setRange(1900, 9999);
  FFromLabel = new QLabel(FStatementsTab);
  FFrom = new QDateEdit(FStatementsTab);
  FFrom->setCalendarPopup(true);
  FToLabel = new QLabel(FStatementsTab);
  FTo = new QDateEdit(FStatementsTab);
  FTo->setCalendarPopup(true);
  period->addWidget(FPeriodic, 0, 0);
  period->addWidget(FMonthLabel, 0, 1);
  period->addWidget(FMonth, 0, 2);
  period->addWidget(FYearLabel, 0, 3);
  period->addWidget(FYear, 0, 4);
  period->addWidget(FFreePeriod, 1, 0);
  period->addWidget(FFromLabel, 1, 1);
  period->addWidget(FFrom, 1, 2);
  period->addWidget(FToLabel, 1, 3);
  period->addWidget(FTo, 1, 4);
  // Column 5 takes the spare width, which keeps both period rows packed to the left.
  period->setColumnStretch(5, 1);
  layout->addLayout(period);

  FProductGroup = new QGroupBox(FStatementsTab);
  auto* products = new QHBoxLayout(FProductGroup);
  FProductTypeLabel = new QLabel(FProductGroup);
  FProductType = new QComboBox(FProductGroup);
  FProductType->setObjectName(QStringLiteral("dbdrProductType"));
  FAllProducts = new QCheckBox(FProductGroup);
  FContractStatements = ReportButton(FProductGroup, FForm->ContractReport(), "exrepBtnContracts");
  products->addWidget(FProductTypeLabel);
  products->addWidget(FProductType, 1);
  products->addWidget(FAllProducts);
  products->addWidget(FContractStatements);
  FContractDelivery = new QPushButton(FProductGroup);
  products->addWidget(FContractDelivery);
  layout->addWidget(FProductGroup);

  FPersonGroupBox = new QGroupBox(FStatementsTab);
  auto* persons = new QHBoxLayout(FPersonGroupBox);
  FPersonGroupLabel = new QLabel(FPersonGroupBox);
  FPersonGroup = new QComboBox(FPersonGroupBox);
  FPersonGroup->setObjectName(QStringLiteral("cbPersonAss"));
  FPersonGroup->addItems(FForm->PersonGroupItems());
  FSummary = new QCheckBox(FPersonGroupBox);
  FSummary->setObjectName(QStringLiteral("cbCreateSummary"));
  FPersonStatements = ReportButton(FPersonGroupBox, FForm->PersonReport(), "exrepBtnPersons");
  FPersonList = ReportButton(FPersonGroupBox, FForm->PersonListReport(), "exrepBtnPersonsList");
  persons->addWidget(FPersonGroupLabel);
  persons->addWidget(FPersonGroup, 1);
  persons->addWidget(FSummary);
  persons->addWidget(FPersonList);
  persons->addWidget(FPersonStatements);
  FPersonDelivery = new QPushButton(FPersonGroupBox);
  persons->addWidget(FPersonDelivery);
  layout->addWidget(FPersonGroupBox);
  FExportPayouts = new QPushButton(FStatementsTab);
  FExportPayouts->setObjectName(QStringLiteral("btnExportPayouts"));
  layout->addWidget(FExportPayouts, 0, Qt::AlignLeft);
  layout->addStretch(1);
  FTabs->addTab(FStatementsTab, QString());

  // Switching between periodic and free period enables the matching set of controls.
  for (QRadioButton* radio : {FPeriodic, FFreePeriod})
    connect(radio, &QRadioButton::toggled, this, [this] { EnableStatementControls(); });
  // Month and year changes refill the from and to dates while periodic statements are chosen.
  connect(FMonth, &QComboBox::currentIndexChanged, this, [this] { ShowMonthAsPeriod(); });
  connect(FYear, &QSpinBox::valueChanged, this, [this] { ShowMonthAsPeriod(); });
  connect(FAllProducts, &QCheckBox::toggled, this, [this] { EnableStatementControls(); });
  // Into a folder, or through the CRM delivery.
  const auto run = [this](TStatementRunRequest::TKind AKind, bool ADeliver) {
    Guarded([this, AKind, ADeliver] {
      ReadStatementChoice();
      if (ADeliver)
        FForm->DeliverStatements(AKind);
      else
        FForm->RunStatements(AKind);
    });
  };
  // Both delivery buttons use the shared run helper with delivery on; report buttons run their
  // templates through ReportButton instead.
  connect(FContractDelivery, &QPushButton::clicked, this, [run] { run(TStatementRunRequest::srkContracts, true); });
  connect(FPersonDelivery, &QPushButton::clicked, this, [run] { run(TStatementRunRequest::srkPersons, true); });
  // The payout exports: the plain one and one per exchange definition that exports payouts, built anew
  // each time the menu opens.
  auto* payouts = new QMenu(FExportPayouts);
  payouts->setObjectName(QStringLiteral("pmnuExportPayouts"));
  FExportPayouts->setMenu(payouts);
  connect(payouts, &QMenu::aboutToShow, this, [this, payouts] {
    // Adapts the form's text lookup to the translator interface the menu helper takes; keys are
    // converted to Latin-1 because Text takes a C string.
    struct TTexts : ITranslator {
      TNWMCalculationsForm& Form;
      explicit TTexts(TNWMCalculationsForm& AForm) : Form(AForm) {}
      QString Translate(const QString& AKey) override { return Form.Text(AKey.toLatin1().constData()); }
    } texts(*FForm);
    payouts->clear();
    TQVXMLExportMenuHelper::CreateMXCExportMenus(
        payouts, QLatin1String(TNWMCalculationsForm::PayoutExportsID),
        [this](TMXCExecuteMenuItem* AItem, const QString& AFileName) {
          // An export reads the statement choice first, then gives the form the chosen file name
          // with the item's part name and definition file name.
          Guarded([&] {
            ReadStatementChoice();
            FForm->ExportPayouts(AFileName, AItem->FPartName, AItem->FMXCFileName);
          });
        },
        XMLImportLoadTypes({xicltExport}), &texts);
  });
}

void TfrmPluginNWMCalculations::ShowStatementChoice() {
  const TStatementRunRequest& choice = FForm->StatementChoice();
  (choice.Periodic ? FPeriodic : FFreePeriod)->setChecked(true);
  // The choice stores months from 1 and the combo counts from 0, so month 3 is index 2.
  FMonth->setCurrentIndex(choice.Month - 1);
  FYear->setValue(choice.Year);
  FFrom->setDate(choice.From);
  FTo->setDate(choice.To);
  FProductType->clear();
  // The product types are refilled on every call, and the choice's type is found by its id in the
  // item data; an id that is not listed leaves no type selected.
  for (const auto& [id, name] : FForm->ProductTypes())
    FProductType->addItem(name, id);
  FProductType->setCurrentIndex(FProductType->findData(choice.ProductTypeID));
  FAllProducts->setChecked(choice.AllProducts);
  FPersonGroup->setCurrentIndex(choice.PersonGroup);
  FSummary->setChecked(choice.Summary);
  // setChecked emits toggled only when the state actually changes, so the enabling is also done
  // directly here.
  EnableStatementControls();
  // Runs last so that, for periodic statements, the from and to dates show the chosen month
  // instead of the stored dates.
  ShowMonthAsPeriod();
}

void TfrmPluginNWMCalculations::ReadStatementChoice() {
  TStatementRunRequest& choice = FForm->StatementChoice();
  choice.Periodic = FPeriodic->isChecked();
  // Index 2 becomes month 3; with no month selected, index -1 becomes 0.
  choice.Month = FMonth->currentIndex() + 1;
  choice.Year = FYear->value();
  choice.From = FFrom->date();
  choice.To = FTo->date();
  // With no current entry the id is stored as -1.
  choice.ProductTypeID = FProductType->currentIndex() >= 0 ? FProductType->currentData().toLongLong() : -1;
  choice.AllProducts = FAllProducts->isChecked();
  choice.PersonGroup = FPersonGroup->currentIndex();
  choice.Summary = FSummary->isChecked();
}

// A report button of the tab: its pop-up lists the templates; the tab's choice is read before a template
// runs, and a refusal or failure shows its message and runs nothing.
QPushButton* TfrmPluginNWMCalculations::ReportButton(QWidget* AParent, TReportButton& AButton, const char* AName) {
  auto* button = new QPushButton(AParent);
  button->setObjectName(QLatin1String(AName));
  button->setMenu(new TReportPopupMenu(AButton, HostDatabaseRef(), button));
  // Without a reporting plugin the button is disabled.
  button->setEnabled(AButton.ReportingPlugin != nullptr);
  // The button's existing handler is kept and called from inside the wrapper below.
  const auto handler = AButton.OnCanExecute;
  AButton.OnCanExecute = [this, handler](TReportButton* ASender, const QString& ASource, int ATemplate, int AAction, int AOrder,
                                         const QVariant& AParameter, bool& ACanExecute, TReportButton::TReportInstanceData& AData) {
    bool done = false;
    Guarded([&] {
      ReadStatementChoice();
      handler(ASender, ASource, ATemplate, AAction, AOrder, AParameter, ACanExecute, AData);
      done = true;
    });
    // done stays false when Guarded caught an exception, and the report is then not run.
    if (!done)
      ACanExecute = false;
  };
  return button;
}

// While periodic statements are chosen, the free period's dates show the chosen month.
void TfrmPluginNWMCalculations::ShowMonthAsPeriod() {
  // Nothing to do for a free period or when no month is chosen.
  if (!FPeriodic->isChecked() || FMonth->currentIndex() < 0)
    return;
  // Starts on day one of the chosen month; adding a month and taking away a day gives its last
  // day, so index 1 spans month 2, 28 or 29 days depending on the year.
  const QDate first(FYear->value(), FMonth->currentIndex() + 1, 1);
  FFrom->setDate(first);
  FTo->setDate(first.addMonths(1).addDays(-1));
}

// Month and year only for periodic statements, the dates only for a free period; the product type only
// while not every product is chosen.
void TfrmPluginNWMCalculations::EnableStatementControls() {
  const bool periodic = FPeriodic->isChecked();
  for (QWidget* widget : std::initializer_list<QWidget*>{FMonthLabel, FMonth, FYearLabel, FYear})
    widget->setEnabled(periodic);
  for (QWidget* widget : std::initializer_list<QWidget*>{FFromLabel, FFrom, FToLabel, FTo})
    widget->setEnabled(!periodic);
  FProductType->setEnabled(!FAllProducts->isChecked());
  FProductTypeLabel->setEnabled(!FAllProducts->isChecked());
}
