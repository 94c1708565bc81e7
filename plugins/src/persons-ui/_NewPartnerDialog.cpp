/*
 * Shows a TNewPartner as a form: a superior label, the address label with buttons for a new or an
 * existing address, and boxes for level and currency. The boxes are filled from the partner, and
 * their change handlers write back into it and set FChanged. The address buttons replace the
 * partner's address and refresh the label. Nothing is stored until accept calls Save; a failure is
 * shown in FError and the dialog stays open. reject asks first while there are unsaved changes.
 */
#include "plugins/src/persons-ui/_NewPartnerDialog.h"

#include "plugins/src/persons-ui/_PersonsFormTexts.h"
#include "plugins/src/persons-ui/_PersonsFormWidgets.h"
#include "plugins/src/persons/_dmPluginQVNWMMain.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/HostDatabase.h"
#include "host/modules/AddressBook.h"
#include "host/modules/AdrivoPlugin.h"
#include "host/framework/MainInterface.h"
#include "host/ui/AddressForms.h"
#include "host/ui/FormErrors.h"
#include "host/ui/UiTexts.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

TfrmPluginNewPartnerDialog::TfrmPluginNewPartnerDialog(TDatabase& ADatabase, qint64 ABossID, QWidget* AParent)
    : QDialog(AParent), FPartner(ADatabase, ABossID), FAddress(new QLabel(this)), FNewAddress(new QPushButton(this)),
      FFindAddress(new QPushButton(this)), FLevel(new QComboBox(this)), FCurrency(new QComboBox(this)), FError(new QLabel(this)) {
  setObjectName(QStringLiteral("dlgNewPartner"));
  // The language is set before any partner text is read, so BossCaption and AddressCaption use the
  // form's language.
  FPartner.SetLanguage(PersonsFormLanguage());
  setWindowTitle(Text("dlgNewPartner"));
  FAddress->setObjectName(QStringLiteral("lblAddress"));
  FNewAddress->setObjectName(QStringLiteral("btnNewAddress"));
  FFindAddress->setObjectName(QStringLiteral("btnFindAddress"));
  FLevel->setObjectName(QStringLiteral("cbLevel"));
  FCurrency->setObjectName(QStringLiteral("cbCurrency"));
  FError->setObjectName(QStringLiteral("lblError"));
  FError->setWordWrap(true);
  FError->setStyleSheet(QStringLiteral("color: #b00020"));
  FError->hide();
  FNewAddress->setText(Text("btnNewPartnerNewAddress"));
  FFindAddress->setText(Text("btnNewPartnerFindAddress"));
  // A new address takes "Adressen bearbeiten": without it only an existing address may be chosen.
  FNewAddress->setEnabled(AddressRights::MayEdit());
  FNewAddress->setToolTip(AddressRights::EditRefusal());
  // The levels of the career plan, and none other (a plan without levels is said by OK).
  for (int level : FPartner.Levels()) FLevel->addItem(QString::number(level), level);
  // findData gives -1 when the partner's level is not listed, which leaves no item selected while
  // the partner keeps its level.
  FLevel->setCurrentIndex(FLevel->findData(FPartner.Level()));
  for (const TNewPartner::TCurrency& currency : FPartner.Currencies()) FCurrency->addItem(currency.Code, currency.ID);
  FCurrency->setCurrentIndex(FCurrency->findData(FPartner.CurrencyID()));

  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  auto* boss = new QLabel(FPartner.BossCaption(), this);
  boss->setObjectName(QStringLiteral("lblBoss"));
  form->addRow(Text("lblNewPartnerBoss"), boss);
  form->addRow(Text("lblNewPartnerAddress"), FAddress);
  // The address's buttons on a row of their own, each as wide as its caption.
  auto* address = new QHBoxLayout;
  for (QPushButton* button : {FNewAddress, FFindAddress}) {
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
    address->addWidget(button);
  }
  address->addStretch(1);
  // The empty label puts the buttons under the field column.
  form->addRow(QString(), address);
  form->addRow(Text("lblNewPartnerLevel"), FLevel);
  form->addRow(Text("lblNewPartnerCurrency"), FCurrency);
  layout->addLayout(form);
  layout->addWidget(FError);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  FOk = buttons->button(QDialogButtonBox::Ok);
  FOk->setObjectName(QStringLiteral("btnOk"));
  const bool english = PersonsFormLanguage() == u"en";
  // Any language other than "en" gets the German caption.
  buttons->button(QDialogButtonBox::Cancel)->setText(english ? QStringLiteral("Cancel") : QStringLiteral("Abbrechen"));
  // accept and reject are virtual, so OK reaches the saving override and Cancel reaches the asking
  // one.
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  layout->addWidget(buttons);
  // The bool results of NewAddress and FindAddress are dropped here; they matter only to direct
  // callers.
  connect(FNewAddress, &QPushButton::clicked, this, [this] { RunShowingFormErrors([this] { NewAddress(); }); });
  connect(FFindAddress, &QPushButton::clicked, this, [this] { RunShowingFormErrors([this] { FindAddress(); }); });
  // These handlers are connected only after the boxes are filled and preset, so filling does not
  // count as a user change.
  connect(FLevel, &QComboBox::currentIndexChanged, this, [this] {
    FPartner.SetLevel(FLevel->currentData().toInt());
    FChanged = true;
  });
  connect(FCurrency, &QComboBox::currentIndexChanged, this, [this] {
    FPartner.SetCurrencyID(FCurrency->currentData().toLongLong());
    FChanged = true;
  });
  // Shows the lblNewPartnerNoAddress text, since no address has been chosen yet.
  ShowAddress();
  setMinimumWidth(560);
}

QString TfrmPluginNewPartnerDialog::Text(const char* AKey) const { return PersonsFormTexts().Text(QLatin1String(AKey), PersonsFormLanguage()); }

void TfrmPluginNewPartnerDialog::ShowAddress() { FAddress->setText(FPartner.AddressCaption()); }

bool TfrmPluginNewPartnerDialog::NewAddress() {
  // The new address goes into the group of the superior's person type (its address assignment), for the
  // first partner the sales structure's.
  QStringList preset;
  // The group id is the superior's ptypeid, or for a top-level partner the structure's assignment.
  // If no address group has that id, the preset stays empty.
  qint64 group = -1;
  if (FPartner.BossID() > 0) {
    TQVRecordSet type(HostDatabaseRef(), QStringLiteral("nwm_persons"));
    type.SetSelectFields({QStringLiteral("ptypeid")});
    type.SetFilter(QStringLiteral("adressid"), FPartner.BossID());
    type.Open();
    if (type.RecordCount() > 0) group = type.Value(0, QStringLiteral("ptypeid")).toLongLong();
  } else if (dmPluginQVNWMMain) {
    group = dmPluginQVNWMMain->SellingPartnerAssignmentDBID();
  }
  for (const TAddressGroup& known : AddressGroups(HostDatabaseRef()))
    if (known.ID == group) preset << QStringLiteral("group=") + known.Caption;
  // The address is entered here and stored with the partner: "Abbrechen" leaves neither.
  TQVNewAddressDialog dialog(HostDatabaseRef(), preset, this);
  // The dialog does not store the address; TakeAddress hands the unsaved address to the partner,
  // replacing any chosen id.
  dialog.SetStoresOnOk(false);
  if (dialog.exec() != QDialog::Accepted) return false;
  FPartner.SetNewAddress(dialog.TakeAddress());
  FChanged = true;
  ShowAddress();
  // An earlier error no longer applies once the address has changed.
  FError->hide();
  return true;
}

bool TfrmPluginNewPartnerDialog::FindAddress() {
  // Starts from the current id (-1 with none or with a new address pending), and SelectAddress
  // writes the chosen id back into it. Declining changes nothing.
  qint64 id = FPartner.AddressID();
  if (!TAdrivoPlugin(this).SelectAddress(Text("IDS_NEWPARTNERFIND"), Text("IDS_NEWPARTNERFINDTEXT"), id,
                                         QStringLiteral("{6F0B5C1E-2A4D-4E83-9B71-3C5D8E2F1A09}")))
    return false;
  // This discards a pending new address, because SetAddressID resets it.
  FPartner.SetAddressID(id);
  FChanged = true;
  ShowAddress();
  FError->hide();
  return true;
}

// Once a save has succeeded, nothing is pending, so closing afterwards asks nothing.
bool TfrmPluginNewPartnerDialog::HasPendingChanges() const { return FSaved <= 0 && FChanged; }

void TfrmPluginNewPartnerDialog::reject() {
  if (HasPendingChanges()) {
    const int answer = AskSaveBeforeDropping();
    // "Yes" goes through accept, which closes only if the save succeeds; otherwise the dialog
    // stays open showing the error.
    if (answer == mrYes) {
      accept();
      return;
    }
    // Any answer other than yes or no keeps the dialog open as it is.
    if (answer != mrNo) return;
  }
  QDialog::reject();
}

void TfrmPluginNewPartnerDialog::accept() {
  try {
    // FSaved is assigned only on success. After an exception it stays -1, so the changes still
    // count as pending.
    FSaved = FPartner.Save();
  } catch (const std::exception& e) {
    // The dialog stays open with everything entered, and the error text is shown in its own label.
    FError->setText(FormErrorText(e));
    FError->show();
    return;
  }
  QDialog::accept();
}
