/*
 * Builds the new-address dialog and the address list window on TNewAddress and TAddressList. The
 * dialog binds a detail viewer to the new address's row, swaps the field set when person or
 * company is chosen, fills a group box, and records in FChanged what the user changed; OK either
 * stores the address or only checks it, and errors appear in a red label while the dialog stays
 * open. A counter lets several Install calls share one registration of Run with TAdrivoPlugin. The
 * list window binds a grid to the list's rows, refreshes when the search or group changes while
 * keeping the current address, runs the dialog for "Neu" and hands opening to OnOpenAddress.
 */
#include "host/ui/AddressForms.h"

#include "host/ui/FormErrors.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/QVFieldEdit.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/UiTexts.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/MainInterface.h"
#include "host/modules/AddressBook.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/rtl/Exceptions.h"

#include <QApplication>
#include <algorithm>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {
// An address field's caption in the user's language (the catalogue's when the client has none).
QString AddressCaption(const QString&, const QString& AField, const QString& ACaption) {
  // For example the field "city" keeps its catalogue caption when UiText has no text for
  // "Address.city" and gives the key back.
  const QString key = QStringLiteral("Address.") + AField;
  const QString text = UiText(key);
  return text == key ? ACaption : text;
}
}  // namespace

// The new-address dialog.

TQVNewAddressDialog::TQVNewAddressDialog(TDatabase& ADatabase, const QStringList& APreset, QWidget* AParent)
    : QDialog(AParent), FAddress(std::make_unique<TNewAddress>(ADatabase)), FPerson(new QRadioButton(this)),
      FCompany(new QRadioButton(this)), FFields(new TQVDetailViewer(this)), FGroup(new QComboBox(this)), FError(new QLabel(this)) {
  setObjectName(QStringLiteral("dlgNewAddress"));
  // Preset runs before the viewer is bound and before Company() picks the radio button, so preset
  // values and the preset kind are what the dialog first shows.
  FAddress->Preset(APreset);
  FPerson->setObjectName(QStringLiteral("rbPerson"));
  FCompany->setObjectName(QStringLiteral("rbCompany"));
  FGroup->setObjectName(QStringLiteral("cbGroup"));
  FError->setObjectName(QStringLiteral("lblError"));
  FError->setWordWrap(true);
  FError->setStyleSheet(QStringLiteral("color: #b00020"));
  // Hidden until the viewer reports an error or accept fails.
  FError->hide();
  FFields->setObjectName(QStringLiteral("fields"));
  FFields->CaptionTranslator = AddressCaption;
  FFields->OnError = [this](const QString& AMessage) {
    FError->setText(AMessage);
    FError->show();
  };
  FFields->SetRecordSet(&FAddress->Row());

  auto* layout = new QVBoxLayout(this);
  auto* top = new QFormLayout;
  auto* kinds = new QHBoxLayout;
  kinds->addWidget(FPerson);
  kinds->addWidget(FCompany);
  kinds->addStretch(1);
  auto* kindLabel = new QLabel(this);
  SetTextKey(kindLabel, QStringLiteral("AddressKind"));
  top->addRow(kindLabel, kinds);
  layout->addLayout(top);
  layout->addWidget(FFields);
  auto* groupRow = new QFormLayout;
  auto* groupLabel = new QLabel(this);
  SetTextKey(groupLabel, QStringLiteral("AddressGroup"));
  groupRow->addRow(groupLabel, FGroup);
  layout->addLayout(groupRow);
  layout->addWidget(FError);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  FOk = buttons->button(QDialogButtonBox::Ok);
  FOk->setObjectName(QStringLiteral("btnOk"));
  SetTextKey(FOk, QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("btnCancel"));
  SetTextKey(buttons->button(QDialogButtonBox::Cancel), QStringLiteral("Cancel"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  SetTextKey(FPerson, QStringLiteral("AddressPerson"));
  SetTextKey(FCompany, QStringLiteral("AddressCompany"));
  SetTextKey(this, QStringLiteral("NewAddressTitle"), "windowTitle");

  (FAddress->Company() ? FCompany : FPerson)->setChecked(true);
  connect(FCompany, &QRadioButton::toggled, this, [this](bool ACompany) {
    FAddress->SetCompany(ACompany);
    FChanged = true;
    ShowKind();
  });
  // ApplyLanguage refills the box with its signals blocked, so only a choice by the user stores a
  // group and counts as a change.
  connect(FGroup, &QComboBox::currentIndexChanged, this, [this] {
    FAddress->SetGroup(FGroup->currentData().toLongLong());
    FChanged = true;
  });
  connect(FFields, &TQVDetailViewer::FieldValueChanged, this, [this] { FChanged = true; });
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, this, [this] { ApplyLanguage(); });
  ShowKind();
  ApplyLanguage();
  setMinimumWidth(420);
}

// FAddress is freed right after this body, before QDialog deletes the viewer, so the viewer is
// detached first.
TQVNewAddressDialog::~TQVNewAddressDialog() { FFields->SetRecordSet(nullptr); }

qint64 TQVNewAddressDialog::SavedID() const { return FAddress->SavedID(); }

void TQVNewAddressDialog::ShowKind() {
  FFields->SetFields(TNewAddress::Fields(FAddress->Company()));
  // The first field of the kind gets the focus when the viewer has an editor for it.
  if (QWidget* first = FFields->FieldEdit(TNewAddress::Fields(FAddress->Company()).first())) first->setFocus();
}

void TQVNewAddressDialog::ApplyLanguage() {
  // The chosen group survives the refill: the "none" entry carries -1, and a group no longer
  // listed makes findData answer -1, which std::max turns into index 0.
  const qint64 chosen = FAddress->Group();
  const QSignalBlocker block(FGroup);
  FGroup->clear();
  FGroup->addItem(UiText(QStringLiteral("AddressGroupNone")), qint64(-1));
  for (const TAddressGroup& group : FAddress->Groups()) FGroup->addItem(group.Caption, group.ID);
  FGroup->setCurrentIndex(std::max(0, FGroup->findData(chosen)));
  FFields->LanguageChanged();
}

void TQVNewAddressDialog::accept() {
  // "OK" confirms what is typed in the fields; a value refused stays in its editor, shown.
  if (!FFields->CommitEditors()) return;
  try {
    if (FStoresOnOk) {
      FAddress->Save();
    } else if (const QString problem = FAddress->Problem(); !problem.isEmpty()) {
      // The problem is thrown so that it reaches the same catch and label as a failed Save.
      throw EQVUserMessageException(problem);
    }
  } catch (const std::exception& e) {
    // Any std::exception keeps the dialog open with its text shown.
    FError->setText(FormErrorText(e));
    FError->show();
    return;
  }
  QDialog::accept();
}

std::unique_ptr<TNewAddress> TQVNewAddressDialog::TakeAddress() {
  // The viewer is detached before the address leaves; FAddress is then replaced by an empty
  // address on the same database, so SavedID and HasPendingChanges still have an object, and the
  // viewer stays unbound.
  FFields->SetRecordSet(nullptr);
  std::unique_ptr<TNewAddress> address = std::move(FAddress);
  FAddress = std::make_unique<TNewAddress>(address->Row().Database());
  return address;
}

// Once stored (SavedID above 0) nothing is pending; before that, a recorded change or an editor
// holding an unconfirmed value counts.
bool TQVNewAddressDialog::HasPendingChanges() const { return FAddress->SavedID() <= 0 && (FChanged || FFields->HasEditorChange()); }

void TQVNewAddressDialog::reject() {
  if (HasPendingChanges()) {
    const int answer = AskSaveBeforeDropping();
    if (answer == mrYes) {
      // "Ja" goes through accept, so a refused value or a failed save still keeps the dialog open.
      accept();
      return;
    }
    // Any answer other than "Ja" or "Nein" keeps the dialog.
    if (answer != mrNo) return;
  }
  // Values left in the editors are dropped before the dialog closes.
  FFields->DropEditors();
  QDialog::reject();
}

qint64 TQVNewAddressDialog::Run(TDatabase& ADatabase, const QStringList& APreset, QWidget* AParent) {
  // Without a parent the active window is used; a dialog that was not accepted gives -1.
  TQVNewAddressDialog dialog(ADatabase, APreset, AParent ? AParent : QApplication::activeWindow());
  return dialog.exec() == QDialog::Accepted ? dialog.SavedID() : -1;
}

namespace {
int& NewAddressDialogInstalls() {
  static int installs = 0;
  return installs;
}
}  // namespace

// Counted: a main window made while another goes (a new window before the old one is freed) keeps the
// dialog installed.
void TQVNewAddressDialog::Install() {
  // The lambda resolves HostDatabaseRef each time the dialog is run, not at install time.
  ++NewAddressDialogInstalls();
  TAdrivoPlugin::SetNewAddressDialog([](const QStringList& APreset) { return Run(HostDatabaseRef(), APreset); });
}

void TQVNewAddressDialog::Uninstall() {
  // For example, after two Installs the first Uninstall takes the count from 2 to 1 and returns,
  // and the second takes it to 0 and clears the dialog; at 0 it clears at once.
  if (NewAddressDialogInstalls() > 0 && --NewAddressDialogInstalls() > 0) return;
  TAdrivoPlugin::SetNewAddressDialog(nullptr);
}

// The address list.

TQVAddressListWindow::TQVAddressListWindow(TDatabase& ADatabase, QWidget* AParent)
    : QWidget(AParent), FDatabase(ADatabase), FList(std::make_unique<TAddressList>(ADatabase)), FSearch(new QLineEdit(this)),
      FGroup(new QComboBox(this)), FNew(new QPushButton(this)), FOpen(new QPushButton(this)), FCount(new QLabel(this)),
      FReadOnly(new QLabel(this)), FGrid(new TQVGridView(this)) {
  setObjectName(QStringLiteral("frmAddresses"));
  FSearch->setObjectName(QStringLiteral("edtSearch"));
  FSearch->setClearButtonEnabled(true);
  FGroup->setObjectName(QStringLiteral("cbGroup"));
  FGroup->setSizeAdjustPolicy(QComboBox::AdjustToContents);
  FNew->setObjectName(QStringLiteral("btnNew"));
  FOpen->setObjectName(QStringLiteral("btnOpen"));
  FCount->setObjectName(QStringLiteral("lblCount"));
  FReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
  FReadOnly->setWordWrap(true);
  FGrid->setObjectName(QStringLiteral("gvAddresses"));
  SetTextKey(FNew, QStringLiteral("AddressNew"));
  SetTextKey(FOpen, QStringLiteral("AddressOpen"));

  auto* layout = new QVBoxLayout(this);
  auto* bar = new QHBoxLayout;
  auto* searchLabel = new QLabel(this);
  SetTextKey(searchLabel, QStringLiteral("AddressSearch"));
  searchLabel->setBuddy(FSearch);
  bar->addWidget(searchLabel);
  bar->addWidget(FSearch, 1);
  auto* groupLabel = new QLabel(this);
  SetTextKey(groupLabel, QStringLiteral("AddressGroup"));
  groupLabel->setBuddy(FGroup);
  bar->addWidget(groupLabel);
  bar->addWidget(FGroup);
  bar->addWidget(FNew);
  bar->addWidget(FOpen);
  layout->addLayout(bar);
  layout->addWidget(FReadOnly);
  layout->addWidget(FGrid, 1);
  layout->addWidget(FCount);

  // The grid is read-only and selects one whole row, whose index CurrentID maps to an address id.
  FGrid->SetRecordSet(&FList->Rows());
  FGrid->setEditTriggers(QAbstractItemView::NoEditTriggers);
  FGrid->setSelectionBehavior(QAbstractItemView::SelectRows);
  FGrid->setSelectionMode(QAbstractItemView::SingleSelection);
  FGrid->RecordSetModel()->CaptionTranslator = AddressCaption;
  connect(FGrid, &QAbstractItemView::doubleClicked, this, [this] { OpenCurrent(); });
  connect(FGrid, &QAbstractItemView::activated, this, [this] { OpenCurrent(); });
  connect(FOpen, &QPushButton::clicked, this, [this] { OpenCurrent(); });
  connect(FNew, &QPushButton::clicked, this, [this] { RunShowingFormErrors([this] { NewAddress(); }); });
  connect(FSearch, &QLineEdit::textChanged, this, [this](const QString& AText) {
    FList->SetSearchText(AText);
    // CurrentID is read before Refresh runs, so the address current before the new search stays
    // current when it is still listed.
    RunShowingFormErrors([this] { Refresh(CurrentID()); });
  });
  connect(FGroup, &QComboBox::currentIndexChanged, this, [this] {
    FList->SetGroup(FGroup->currentData().toLongLong());
    RunShowingFormErrors([this] { Refresh(CurrentID()); });
  });
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, this, [this] { ApplyLanguage(); });
  // Writing takes "Adressen bearbeiten": without it the list offers no "Neu" and says why.
  const QString refusal = AddressRights::EditRefusal();
  FNew->setEnabled(refusal.isEmpty());
  FReadOnly->setVisible(!refusal.isEmpty());
  // Rows are read before ApplyLanguage, so the count label shows a real count from the start.
  FList->Refresh();
  FGrid->SetColumns(TAddressList::Columns);
  ApplyLanguage();
}

// FList is freed after this body while the grid lives on as a child, so the grid is detached
// first.
TQVAddressListWindow::~TQVAddressListWindow() { FGrid->SetRecordSet(nullptr); }

void TQVAddressListWindow::FillGroups() {
  const qint64 chosen = FList->Group();
  // Signals are blocked, so refilling does not trigger a refresh; a group no longer listed falls
  // back to index 0, "all" (-1).
  const QSignalBlocker block(FGroup);
  FGroup->clear();
  FGroup->addItem(UiText(QStringLiteral("AddressGroupAll")), qint64(-1));
  for (const TAddressGroup& group : FList->Groups()) FGroup->addItem(group.Caption, group.ID);
  FGroup->setCurrentIndex(std::max(0, FGroup->findData(chosen)));
}

void TQVAddressListWindow::ApplyLanguage() {
  FillGroups();
  FReadOnly->setText(AddressRights::EditRefusal());
  FCount->setText(UiText(QStringLiteral("AddressCount")).arg(FList->Rows().RecordCount()));
}

void TQVAddressListWindow::Refresh(qint64 AKeep) {
  const int count = FList->Refresh();
  FCount->setText(UiText(QStringLiteral("AddressCount")).arg(count));
  const int row = FList->RowOf(AKeep);
  // An AKeep of -1, or an address the filter hides, leaves the grid's current row as the model
  // leaves it.
  if (row >= 0) FGrid->setCurrentIndex(FGrid->model()->index(row, 0));
}

qint64 TQVAddressListWindow::NewAddress() {
  QStringList preset;
  // A preset "group=" plus the group's caption is passed only when the list is filtered to a real
  // group and the box is not on "all".
  if (FList->Group() > 0 && FGroup->currentIndex() > 0) preset << QStringLiteral("group=") + FGroup->currentText();
  const qint64 id = TQVNewAddressDialog::Run(FDatabase, preset, this);
  if (id > 0) {
    FillGroups();
    Refresh(id);
    // Clearing the search and choosing "all" each emit their own signal and refresh; the last
    // Refresh(id) then makes the new address current.
    if (FList->RowOf(id) < 0) {  // the search or group hides it: the list shows every address again
      FSearch->clear();
      FGroup->setCurrentIndex(0);
      Refresh(id);
    }
  }
  return id;
}

qint64 TQVAddressListWindow::CurrentID() const {
  const QModelIndex current = FGrid->currentIndex();
  // -1 when the grid has no current row.
  return current.isValid() ? FList->RowID(current.row()) : -1;
}

void TQVAddressListWindow::OpenCurrent() {
  const qint64 id = CurrentID();
  // Only positive ids are passed on, and only when a listener is set.
  if (id > 0 && OnOpenAddress) OnOpenAddress(id);
}
