/*
 * Shows one start-page contract list as a read-only grid bound to the form object's contract
 * record set, with one user button that shows the focused row's customer and a double click that
 * edits the contract. The form object (a plain contract list, or the due list in the subclass)
 * supplies the rows, captions, texts and actions, and this widget only wires them to the grid.
 * Reading is deferred: showEvent posts a private refresh event once, and event() then asks for the
 * read refusal, swaps the grid for a label when there is one, and lets the form re-read only stale
 * rows. The column layout is stored per user only when a current user exists.
 */
#include "plugins/src/persons-ui/_frmPluginNWMStartPageContractListWidget.h"

#include "plugins/src/persons-ui/_NWMListFormsTexts.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"
#include "plugins/src/persons-ui/_frmPluginContractDueList.h"

#include "host/framework/HostDatabase.h"
#include "host/framework/LocalSettings.h"
#include "host/framework/MainInterface.h"
#include "host/framework/UserAccess.h"
#include "host/rtl/Format.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

// Taken from Qt's range of user event types; event() compares each incoming event against this
// value.
const int TfrmPluginNWMStartPageContractListWidget::RefreshEvent = QEvent::User + 1;

TfrmPluginNWMStartPageContractListWidget::TfrmPluginNWMStartPageContractListWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent,
                                                                                   std::unique_ptr<TfrmPluginNWMStartPageContractList> AForm,
                                                                                   const QString& AName)
    : TPluginForm(APlugin, AParent), FForm(std::move(AForm)), gvContracts(new TQVGridView(this)), lblRefusal(new QLabel(this)) {
  setObjectName(AName);
  FForm->SetLanguage(PersonsFormLanguage());
  gvContracts->setObjectName(QStringLiteral("gvContracts"));
  gvContracts->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gvContracts->setSelectionBehavior(QAbstractItemView::SelectRows);
  // The grid reads the record set the form owns; the destructor unbinds it again before the form
  // goes.
  gvContracts->SetRecordSet(&FForm->Contracts());
  gvContracts->SetColumns(TfrmPluginNWMStartPageContractList::DefaultColumns());
  // The columns as the contract due list captions them.
  TQVRecordSetModel* model = gvContracts->RecordSetModel();
  // A caption is replaced only when the shared list texts hold the key "colDueList." plus the
  // field, e.g. "colDueList.stopdate"; any other field keeps the record set's own caption.
  model->CaptionTranslator = [this](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("colDueList.") + AField;
    return ListFormsTexts().Contains(key) ? FForm->Text(key) : ACaption;
  };
  if (IMainInterface* main = HostMainInterface()) model->SetFormatSettings(main->FormatSettings());
  // The end as a day; the open end shows as none.
  model->OnCellStyle = [this](TQVRecordSetModel*, int ARow, int AField, TQVCellStyle& AStyle) {
    const TQVRecordSet& contracts = FForm->Contracts();
    // Only the stopdate column is restyled; its index is looked up on every call, so a changed
    // field order still matches.
    if (AField != contracts.IndexOfField(QStringLiteral("stopdate"))) return;
    const QVariant end = contracts.Value(ARow, QStringLiteral("stopdate"));
    // Null, invalid and values not after MinDateTime keep the default cell text.
    if (end.isNull() || !end.isValid() || end.toDouble() <= MinDateTime) return;
    IMainInterface* main = HostMainInterface();
    // Stop dates at or before the due list's open-end value print "-"; later ones print as a date
    // in the host's format, or the default format without a main interface.
    AStyle.Text = end.toDouble() <= TDueListPeriodFilter::OpenEndStopDate
                      ? QStringLiteral("-")
                      : DateToStr(end.toDouble(), main ? main->FormatSettings() : TFormatSettings());
  };
  // This is user button 0: SetLanguage sets its caption and OnUpdateButtonsStates its enabled
  // state, both by that index.
  gvContracts->AddUserButton(QString(), 0, TagShowCustomer);
  gvContracts->OnUserButtonClick = [this](TQVGridView*, int ATag) {
    if (ATag == TagShowCustomer) RunShowingErrors([this] { FForm->ShowCustomer(); });
  };
  gvContracts->OnUpdateButtonsStates = [this](TQVGridView* AGrid) { AGrid->UserButton(0)->setEnabled(FForm->CanShowCustomer()); };
  connect(gvContracts, &QAbstractItemView::doubleClicked, this, [this] { RunShowingErrors([this] { FForm->EditContract(); }); });
  // Without a current user no settings stores are set, so the column layout is not kept; with one,
  // the key is "T" plus the form name plus ".gvContracts", e.g.
  // "TfrmPluginNWMStartPageContractList.gvContracts".
  if (TUserAccess* user = TUserAccess::Current()) {
    FUserSettings = std::make_unique<TLocalSettings>(HostDatabaseRef(), user->UserID());
    gvContracts->SetSettingsStores(FUserSettings.get(), &HostGlobalSettingsRef(), QStringLiteral("T") + AName + QStringLiteral(".gvContracts"));
  }
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(gvContracts);
  lblRefusal->setObjectName(QStringLiteral("lblRefusal"));
  lblRefusal->setWordWrap(true);
  // Hidden until a refresh gets a refusal text.
  lblRefusal->hide();
  layout->addWidget(lblRefusal);
  // Applies the texts once now; the same method also makes the model re-ask the caption translator
  // and widens the columns to the new captions.
  SetLanguage();
}

// The grid is a Qt child, destroyed by the base class only after FForm and its record set are
// gone, so it must drop its pointer to that set here.
TfrmPluginNWMStartPageContractListWidget::~TfrmPluginNWMStartPageContractListWidget() { gvContracts->SetRecordSet(nullptr); }

void TfrmPluginNWMStartPageContractListWidget::SetLanguage() {
  FForm->SetLanguage(PersonsFormLanguage());
  setWindowTitle(FForm->Caption());
  gvContracts->UserButton(0)->setText(FForm->Text(QStringLiteral("btnShowCustomer")));
  gvContracts->RecordSetModel()->LanguageChanged();
  WidenColumnsToCaptions(gvContracts);
}

// Enables the show-customer button according to the row focused when the list is shown.
void TfrmPluginNWMStartPageContractListWidget::AfterShow(bool) { gvContracts->UpdateButtonsStates(); }

void TfrmPluginNWMStartPageContractListWidget::showEvent(QShowEvent* AEvent) {
  TPluginForm::showEvent(AEvent);
  // Read after the list has been painted: the start page shows first, its lists fill then.
  if (!FRefreshPosted) {
    FRefreshPosted = true;
    QCoreApplication::postEvent(this, new QEvent(QEvent::Type(RefreshEvent)));
  }
}

bool TfrmPluginNWMStartPageContractListWidget::event(QEvent* AEvent) {
  // Every other event goes to the base class unchanged.
  if (AEvent->type() != RefreshEvent) return TPluginForm::event(AEvent);
  // Cleared first, so the next show can post again even if a step below raises.
  FRefreshPosted = false;
  // A list hidden again before the event arrived skips the read; its next show posts a new event.
  if (isVisible()) {
    // Without the read right the list says which right shows it, in the user's language (no refusal box).
    const QString refusal = FForm->ReadRefusal();
    lblRefusal->setText(refusal);
    // Exactly one of label and grid is visible: an empty refusal means the user may read the list.
    lblRefusal->setVisible(!refusal.isEmpty());
    gvContracts->setVisible(refusal.isEmpty());
    RunShowingErrors([this] { FForm->RefreshIfStale(); });
    // Columns are widened after the read, so they fit the captions once rows are loaded.
    WidenColumnsToCaptions(gvContracts);
    gvContracts->UpdateButtonsStates();
  }
  // The refresh event is consumed here and never reaches the base class.
  return true;
}

// Each class name maps to a factory; the due list below registers its subclass the same way.
const TPluginFormClass TfrmPluginNWMStartPageContractListWidget::ClassRef{
    "TfrmPluginNWMStartPageContractList", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
      return new TfrmPluginNWMStartPageContractListWidget(APlugin, AParent);
    }};

const TPluginFormClass TfrmPluginNWMStartPageContractDueListWidget::ClassRef{
    "TfrmPluginNWMStartPageContractDueList", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
      return new TfrmPluginNWMStartPageContractDueListWidget(APlugin, AParent);
    }};
