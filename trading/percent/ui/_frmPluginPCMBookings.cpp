#include "trading/percent/ui/_frmPluginPCMBookings.h"

#include "trading/percent/_PCMBookingList.h"
#include "trading/shared/ChoiceDelegate.h"

#include "host/data/CatalogueSchema.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QSplitter>
#include <QToolButton>
#include <QVBoxLayout>

namespace {
const QDate NoDate(1900, 1, 1);  // a date edit shows its minimum as empty: "no date"

QDateEdit* NewDateEdit(const QString& AName, QWidget* AParent) {
  auto* edit = new QDateEdit(AParent);
  edit->setObjectName(AName);
  edit->setCalendarPopup(true);
  edit->setMinimumDate(NoDate);
  edit->setSpecialValueText(QStringLiteral(" "));
  edit->setDate(NoDate);
  return edit;
}

QDate DateOfEdit(const QDateEdit* AEdit) { return AEdit->date() <= NoDate ? QDate() : AEdit->date(); }

QToolButton* NewButton(const QString& AName, QWidget* AParent) {
  auto* button = new QToolButton(AParent);
  button->setObjectName(AName);
  return button;
}

TQVGridView* NewGrid(const QString& AName, TQVRecordSet& ASet, QWidget* AParent) {
  auto* grid = new TQVGridView(AParent);
  grid->setObjectName(AName);
  grid->SetRecordSet(&ASet);
  if (IMainInterface* main = HostMainInterface())
    grid->RecordSetModel()->SetFormatSettings(main->FormatSettings());
  return grid;
}

void HideKeys(TQVGridView* AGrid, const TQVRecordSet& ASet) {
  for (const QString& field : {QStringLiteral("id"), TCatalogueSchema::RowVersionField()})
    if (const int index = ASet.IndexOfField(field); index >= 0)
      AGrid->setColumnHidden(index, true);
}
}  // namespace

const TPluginFormClass TfrmPluginPCMBookings::ClassRef{
    "TfrmPluginPCMBookings", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginPCMBookings(APlugin, AParent); }};

TfrmPluginPCMBookings::TfrmPluginPCMBookings(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FList(std::make_unique<TPCMBookingList>(HostDatabaseRef())) {
  setObjectName(QStringLiteral("frmPluginPCMBookings"));
  auto* splitter = new QSplitter(this);
  grpGroups = new QGroupBox(splitter);
  gvGroups = NewGrid(QStringLiteral("gvGroups"), FList->Groups(), grpGroups);
  (new QVBoxLayout(grpGroups))->addWidget(gvGroups);

  grpBookings = new QGroupBox(splitter);
  grpValDate = new QGroupBox(grpBookings);
  lblFrom = new QLabel(grpValDate);
  lblTo = new QLabel(grpValDate);
  cxDtFrom = NewDateEdit(QStringLiteral("cxDtFrom"), grpValDate);
  cxDtTo = NewDateEdit(QStringLiteral("cxDtTo"), grpValDate);
  cxQVButton1 = NewButton(QStringLiteral("cxQVButton1"), grpValDate);
  cxQVButton1->setArrowType(Qt::LeftArrow);
  cxQVButton2 = NewButton(QStringLiteral("cxQVButton2"), grpValDate);
  cxQVButton2->setArrowType(Qt::RightArrow);
  cxQVButton3 = NewButton(QStringLiteral("cxQVButton3"), grpValDate);
  cxQVButton3->setText(QStringLiteral("12"));
  auto* dates = new QHBoxLayout(grpValDate);
  for (QWidget* widget : std::initializer_list<QWidget*>{lblFrom, cxDtFrom, lblTo, cxDtTo, cxQVButton1, cxQVButton2, cxQVButton3})
    dates->addWidget(widget);
  cbDontShowCalced = new QCheckBox(grpBookings);
  cbDontShowCalced->setObjectName(QStringLiteral("cbDontShowCalced"));
  cbDontShowCalced->setChecked(FList->DontShowCalced());
  btnNew = NewButton(QStringLiteral("btnNew"), grpBookings);
  btnCopy = NewButton(QStringLiteral("btnCopy"), grpBookings);
  btnDelete = NewButton(QStringLiteral("btnDelete"), grpBookings);
  btnPost = NewButton(QStringLiteral("btnPost"), grpBookings);
  btnCancel = NewButton(QStringLiteral("btnCancel"), grpBookings);
  gvBookings = NewGrid(QStringLiteral("gvBookings"), FList->Bookings(), grpBookings);
  gvBookings->setSelectionMode(QAbstractItemView::ExtendedSelection);
  auto* top = new QHBoxLayout;
  top->addWidget(grpValDate);
  top->addWidget(cbDontShowCalced);
  top->addStretch();
  auto* buttons = new QHBoxLayout;
  for (QToolButton* button : {btnNew, btnCopy, btnDelete, btnPost, btnCancel})
    buttons->addWidget(button);
  buttons->addStretch();
  auto* bookings = new QVBoxLayout(grpBookings);
  bookings->addLayout(top);
  bookings->addLayout(buttons);
  bookings->addWidget(gvBookings, 1);
  (new QVBoxLayout(this))->addWidget(splitter);

  connect(cxDtFrom, &QDateEdit::dateChanged, this, [this] {
    if (!FInDateProbChange)
      Run([this] { FList->SetDateFrom(DateOfEdit(cxDtFrom)); });
  });
  connect(cxDtTo, &QDateEdit::dateChanged, this, [this] {
    if (!FInDateProbChange)
      Run([this] { FList->SetDateTo(DateOfEdit(cxDtTo)); });
  });
  connect(cxQVButton1, &QToolButton::clicked, this, [this] { Run([this] { FList->MonthBack(); }); });
  connect(cxQVButton2, &QToolButton::clicked, this, [this] { Run([this] { FList->MonthForward(); }); });
  connect(cxQVButton3, &QToolButton::clicked, this, [this] { Run([this] { FList->WholeYear(); }); });
  connect(cbDontShowCalced, &QCheckBox::toggled, this, [this](bool AChecked) {
    if (!FInDateProbChange)
      Run([this, AChecked] { FList->SetDontShowCalced(AChecked); });
  });
  connect(btnNew, &QToolButton::clicked, this, [this] {
    Run([this] { FList->NewBooking(); });
    FocusCurrentRow();
  });
  connect(btnCopy, &QToolButton::clicked, this, [this] {
    Run([this] {
      FList->CopyBooking();
      FList->Bookings().Post();
    });
    FocusCurrentRow();
  });
  connect(btnDelete, &QToolButton::clicked, this, [this] { Run([this] { FList->DeleteBookings(); }); });
  FList->OnError = [](const QString& AMessage) {
    if (IMainInterface* main = HostMainInterface())
      main->Messages()->ShowMessage(mtError, AMessage);
  };
  FList->OnCanEditChanged = [this](bool ACanEdit) {
    btnCopy->setEnabled(FList->Bookings().Active() && FList->Bookings().ActiveRecNo() >= 0);
    btnDelete->setEnabled(ACanEdit);
    UpdateLookups();
  };
  connect(btnPost, &QToolButton::clicked, this, [this] { Run([this] { FList->PostPending(); }); });
  connect(btnCancel, &QToolButton::clicked, this, [this] { Run([this] { FList->CancelPending(); }); });
  // Leaving a row that is not stored yet stores it, as a grid does.
  connect(gvBookings->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex&, const QModelIndex& APrevious) {
    if (APrevious.isValid() && FList->HasPending() && APrevious.row() == FList->Bookings().RecNo())
      Run([this] { FList->PostPending(); });
  });
  btnCopy->setEnabled(false);
  btnDelete->setEnabled(false);
}

TfrmPluginPCMBookings::~TfrmPluginPCMBookings() {
  FList->OnCanEditChanged = nullptr;
  FList->OnError = nullptr;
  gvBookings->SetRecordSet(nullptr);
  gvGroups->SetRecordSet(nullptr);
}

void TfrmPluginPCMBookings::SetLanguage() {
  FList->SetLanguage(TCVBLang::ActiveLanguage());
  const TCVBLang& lang = FList->Lang();
  const auto text = [&lang](const char* AKey) { return lang.Text(QLatin1String(AKey)); };
  setWindowTitle(text("IDS_MenuTitle"));
  grpGroups->setTitle(text("IDS_GROUPS"));
  grpBookings->setTitle(text("IDS_RESULTS"));
  grpValDate->setTitle(text("IDS_VALDATEFILTER"));
  lblFrom->setText(text("IDS_FROM"));
  lblTo->setText(text("IDS_TO"));
  cxQVButton1->setToolTip(text("IDS_MONTHBACK"));
  cxQVButton2->setToolTip(text("IDS_MONTHFORWARD"));
  cxQVButton3->setToolTip(text("IDS_WHOLEYEAR"));
  cbDontShowCalced->setText(text("IDS_HIDESETTLED"));
  btnNew->setText(text("IDS_NEW"));
  btnCopy->setText(text("IDS_COPY"));
  btnDelete->setText(text("IDS_DELETE"));
  btnPost->setText(text("IDS_SAVE"));
  btnCancel->setText(text("IDS_DISCARD"));
  gvGroups->RecordSetModel()->LanguageChanged();
  gvBookings->RecordSetModel()->LanguageChanged();
}

void TfrmPluginPCMBookings::showEvent(QShowEvent* AEvent) {
  TPluginForm::showEvent(AEvent);
  Run([this] { FList->AfterShow(); });
  HideKeys(gvGroups, FList->Groups());
  HideKeys(gvBookings, FList->Bookings());
  if (const int index = FList->Bookings().IndexOfField(QStringLiteral("producttypegroupid")); index >= 0)
    gvBookings->setColumnHidden(index, true);
}

// The product types a result may name follow the current group.
void TfrmPluginPCMBookings::UpdateLookups() {
  if (FList->CurrentGroupID() == FLookupGroup)
    return;
  FLookupGroup = FList->CurrentGroupID();
  if (const int index = FList->Bookings().IndexOfField(QStringLiteral("producttypeid")); index >= 0) {
    QAbstractItemDelegate* old = gvBookings->itemDelegateForColumn(index);
    gvBookings->setItemDelegateForColumn(index, new TChoiceDelegate(FList->LookupChoices(QStringLiteral("producttypeid")), gvBookings));
    delete old;
  }
}

void TfrmPluginPCMBookings::ShowFilters() {
  FInDateProbChange = true;
  const TListPeriod& period = FList->Period();
  cxDtFrom->setDate(period.From.isValid() ? period.From : NoDate);
  cxDtTo->setDate(period.To.isValid() ? period.To : NoDate);
  cbDontShowCalced->setChecked(FList->DontShowCalced());
  FInDateProbChange = false;
}

void TfrmPluginPCMBookings::Run(const std::function<void()>& ACommand) {
  try {
    ACommand();
  } catch (const Exception& e) {
    if (IMainInterface* main = HostMainInterface())
      main->Messages()->ShowMessage(mtError, e.Message());
  }
  ShowFilters();
}

// The grid's cursor on the record set's current row (a new or copied row, for one), in its first visible
// column.
void TfrmPluginPCMBookings::FocusCurrentRow() {
  QAbstractItemModel* model = gvBookings->model();
  const int row = FList->Bookings().Active() ? FList->Bookings().RecNo() : -1;
  if (row < 0 || row >= model->rowCount())
    return;
  int column = 0;
  while (column < model->columnCount() && gvBookings->isColumnHidden(column))
    ++column;
  gvBookings->setCurrentIndex(model->index(row, column));
}
