/*
 * Builds the results window as a splitter: a groups grid on one side, and on the other a results
 * grid with a value-date period box, a "hide settled" check box and five command buttons, all
 * bound to record sets owned by a TPCMBookingList. Every user action goes through Run, which
 * executes the list command, shows any Exception as an error and then pushes the list's period and
 * check-box state back into the widgets through ShowFilters. The list reports back through OnError
 * and OnCanEditChanged. ApplyReadOnly disables all five buttons whenever the list gives a
 * read-only reason.
 */
#include "trading/percent/ui/_frmPluginPCMBookings.h"

#include "trading/percent/_PCMBookingList.h"
#include "trading/shared/ChoiceDelegate.h"
#include "trading/shared/FormParts.h"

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

using namespace TradingForms;

// Registers the form by its class name with a factory that creates it for a plugin and a parent
// widget.
const TPluginFormClass TfrmPluginPCMBookings::ClassRef{
    "TfrmPluginPCMBookings", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* { return new TfrmPluginPCMBookings(APlugin, AParent); }};

// FList is built in the initializer, before any widget, because NewGrid binds the grids to its
// Groups and Bookings record sets.
TfrmPluginPCMBookings::TfrmPluginPCMBookings(TClientPluginBaseGUI* APlugin, QWidget* AParent)
    : TPluginForm(APlugin, AParent), FList(std::make_unique<TPCMBookingList>(HostDatabaseRef())) {
  setObjectName(QStringLiteral("frmPluginPCMBookings"));
  auto* splitter = new QSplitter(this);
  grpGroups = new QGroupBox(splitter);
  gvGroups = NewGrid(QStringLiteral("gvGroups"), FList->Groups(), grpGroups);
  (new QVBoxLayout(grpGroups))->addWidget(gvGroups);

  grpBookings = new QGroupBox(splitter);
  grpValDate = new TListPeriodBox(QStringLiteral("grpValDate"), grpBookings);
  cbDontShowCalced = new QCheckBox(grpBookings);
  cbDontShowCalced->setObjectName(QStringLiteral("cbDontShowCalced"));
  // Set before the toggled signal is connected, so this initial state issues no list command.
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
  lblReadOnly = new QLabel(grpBookings);
  lblReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
  lblReadOnly->setWordWrap(true);
  auto* bookings = new QVBoxLayout(grpBookings);
  bookings->addLayout(top);
  bookings->addLayout(buttons);
  bookings->addWidget(lblReadOnly);
  bookings->addWidget(gvBookings, 1);
  (new QVBoxLayout(this))->addWidget(splitter);

  // Run ends with ShowFilters, so the period box always shows the period the list settled on, for
  // instance both ends after MonthBack or WholeYear.
  grpValDate->OnFromChanged = [this](const QDate& ADate) { Run([this, ADate] { FList->SetDateFrom(ADate); }); };
  grpValDate->OnToChanged = [this](const QDate& ADate) { Run([this, ADate] { FList->SetDateTo(ADate); }); };
  grpValDate->OnMonthBack = [this] { Run([this] { FList->MonthBack(); }); };
  grpValDate->OnMonthForward = [this] { Run([this] { FList->MonthForward(); }); };
  grpValDate->OnWholeYear = [this] { Run([this] { FList->WholeYear(); }); };
  connect(cbDontShowCalced, &QCheckBox::toggled, this, [this](bool AChecked) {
    // ShowFilters calls setChecked, which emits toggled; without this guard that would call
    // SetDontShowCalced again and re-enter Run and ShowFilters.
    if (!FInDateProbChange)
      Run([this, AChecked] { FList->SetDontShowCalced(AChecked); });
  });
  connect(btnNew, &QToolButton::clicked, this, [this] {
    Run([this] { FList->NewBooking(); });
    // Runs outside Run, so the grid focuses the record set's current row even when NewBooking
    // threw.
    FocusCurrentRow(gvBookings, FList->Bookings());
  });
  connect(btnCopy, &QToolButton::clicked, this, [this] {
    Run([this] {
      FList->CopyBooking();
      // The copy is posted at once instead of being left pending; if CopyBooking throws, Post is
      // skipped because both run in one command.
      FList->Bookings().Post();
    });
    FocusCurrentRow(gvBookings, FList->Bookings());
  });
  connect(btnDelete, &QToolButton::clicked, this, [this] { Run([this] { FList->DeleteBookings(); }); });
  FList->OnError = [](const QString& AMessage) { ShowError(AMessage); };
  FList->OnCanEditChanged = [this](bool ACanEdit) {
    // Copy needs an active record set with a current row and no read-only reason; Delete simply
    // follows ACanEdit.
    btnCopy->setEnabled(FList->Bookings().Active() && FList->Bookings().ActiveRecNo() >= 0 && FList->ReadOnlyReason().isEmpty());
    btnDelete->setEnabled(ACanEdit);
    // The change may have moved to another group, so the product-type look-up is rebuilt if
    // needed.
    UpdateLookups();
  };
  connect(btnPost, &QToolButton::clicked, this, [this] { Run([this] { FList->PostPending(); }); });
  connect(btnCancel, &QToolButton::clicked, this, [this] { Run([this] { FList->CancelPending(); }); });
  // Leaving a row that is not stored yet stores it, as a grid does.
  connect(gvBookings->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex&, const QModelIndex& APrevious) {
    // Only the row equal to the record set's RecNo can hold the pending change; leaving any other
    // row, or leaving with nothing pending, posts nothing.
    if (APrevious.isValid() && FList->HasPending() && APrevious.row() == FList->Bookings().RecNo())
      Run([this] { FList->PostPending(); });
  });
  // Both buttons stay off until the list first calls OnCanEditChanged.
  btnCopy->setEnabled(false);
  btnDelete->setEnabled(false);
  ApplyReadOnly();
}

// FList is destroyed before the base QWidget deletes the child grids, so the callbacks are cleared
// and the grids detached here; otherwise the grids would still point into the freed record sets.
TfrmPluginPCMBookings::~TfrmPluginPCMBookings() {
  FList->OnCanEditChanged = nullptr;
  FList->OnError = nullptr;
  gvBookings->SetRecordSet(nullptr);
  gvGroups->SetRecordSet(nullptr);
}

void TfrmPluginPCMBookings::SetLanguage() {
  // The list's language is set first because every text below comes from its Lang.
  FList->SetLanguage(TCVBLang::ActiveLanguage());
  const TCVBLang& lang = FList->Lang();
  const auto text = [&lang](const char* AKey) { return lang.Text(QLatin1String(AKey)); };
  setWindowTitle(text("IDS_MenuTitle"));
  grpGroups->setTitle(text("IDS_GROUPS"));
  grpBookings->setTitle(text("IDS_RESULTS"));
  grpValDate->SetTexts(lang, QStringLiteral("IDS_VALDATEFILTER"));
  cbDontShowCalced->setText(text("IDS_HIDESETTLED"));
  btnNew->setText(text("IDS_NEW"));
  btnCopy->setText(text("IDS_COPY"));
  btnDelete->setText(text("IDS_DELETE"));
  btnPost->setText(text("IDS_SAVE"));
  btnCancel->setText(text("IDS_DISCARD"));
  gvGroups->RecordSetModel()->LanguageChanged();
  gvBookings->RecordSetModel()->LanguageChanged();
  // Repeated so the read-only reason appears in the new language.
  ApplyReadOnly();
}

void TfrmPluginPCMBookings::ApplyReadOnly() {
  const QString reason = FList->ReadOnlyReason();
  lblReadOnly->setText(reason);
  lblReadOnly->setVisible(!reason.isEmpty());
  // An empty reason only hides the label; buttons that are already disabled are never re-enabled
  // here.
  if (reason.isEmpty()) return;
  for (QToolButton* button : {btnNew, btnCopy, btnDelete, btnPost, btnCancel}) button->setEnabled(false);
}

void TfrmPluginPCMBookings::showEvent(QShowEvent* AEvent) {
  TPluginForm::showEvent(AEvent);
  Run([this] { FList->AfterShow(); });
  HideKeys(gvGroups, FList->Groups());
  HideKeys(gvBookings, FList->Bookings());
  // Columns are looked up by name after AfterShow; a field that is absent gives -1 and is skipped.
  if (const int index = FList->Bookings().IndexOfField(QStringLiteral("producttypegroupid")); index >= 0)
    gvBookings->setColumnHidden(index, true);
}

// The product types a result may name follow the current group.
void TfrmPluginPCMBookings::UpdateLookups() {
  // FLookupGroup starts at -1, so the first call always builds the delegate; after that, a
  // delegate is built only when the group changes.
  if (FList->CurrentGroupID() == FLookupGroup)
    return;
  FLookupGroup = FList->CurrentGroupID();
  if (const int index = FList->Bookings().IndexOfField(QStringLiteral("producttypeid")); index >= 0) {
    QAbstractItemDelegate* old = gvBookings->itemDelegateForColumn(index);
    // The new delegate is installed before the old one is deleted, so the column never refers to a
    // freed delegate.
    gvBookings->setItemDelegateForColumn(index, new TChoiceDelegate(FList->LookupChoices(QStringLiteral("producttypeid")), gvBookings));
    delete old;
  }
}

void TfrmPluginPCMBookings::ShowFilters() {
  // Keeps the check box's toggled handler from sending the value it is being given back to the
  // list.
  FInDateProbChange = true;
  grpValDate->ShowPeriod(FList->Period());
  cbDontShowCalced->setChecked(FList->DontShowCalced());
  FInDateProbChange = false;
}

void TfrmPluginPCMBookings::Run(const std::function<void()>& ACommand) {
  try {
    ACommand();
  } catch (const Exception& e) {
    ShowError(e.Message());
  }
  ShowFilters();
}
