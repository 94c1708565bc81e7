/*
 * Shows one address in a detail viewer bound to a record set filtered by id, a row of buttons that
 * mirror the pages' card actions, and a tab per registered page class that one of the given
 * plug-ins provides and the user may see. Page classes live in a function-local static list that
 * modules fill; only the constructor reads it. The card hands pending-change checks, discarding,
 * storing, closing and language to every tab that is a TPluginForm. ShowAddress refilters the
 * record set, tells each page the id and calls Shown on the current tab. FPagesClosed makes the
 * pages' last steps run once, from BeforeUnInit or from the destructor.
 */
#include "host/ui/AddressCard.h"

#include "host/ui/UiTexts.h"

#include "host/data/ClientSQL.h"
#include "host/data/QVRecordSet.h"
#include "host/framework/ClientPluginBaseGUI.h"
#include "host/framework/PluginClasses.h"
#include "host/framework/UserAccess.h"
#include "host/ui/PluginForm.h"
#include "host/ui/QVDetailViewer.h"

#include "host/modules/AddressBook.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLabel>
#include <QTabWidget>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// A function-local static, so the list exists on first use, whenever a module registers.
QList<const TPluginFormClass*>& PageClasses() {
  static QList<const TPluginFormClass*> classes;
  return classes;
}
}  // namespace

// A class registered twice keeps its first place; that order is the order of the tabs.
void TQVAddressCard::RegisterPageClass(const TPluginFormClass& AClass) {
  if (!PageClasses().contains(&AClass)) PageClasses().append(&AClass);
}

// Only cards built afterwards lose the page; the list is read only when a card is built.
void TQVAddressCard::UnregisterPageClass(const TPluginFormClass& AClass) { PageClasses().removeAll(&AClass); }

TQVAddressCard::TQVAddressCard(TDatabase& ADatabase, const QList<TClientPluginBaseGUI*>& APlugins, QWidget* AParent)
    : TPluginForm(nullptr, AParent), FDatabase(ADatabase), FAddress(new TQVRecordSet(ADatabase, QStringLiteral("adresses"))),
      FFields(new TQVDetailViewer(this)), FPages(new QTabWidget(this)), FReadOnly(new QLabel(this)) {
  setObjectName(QStringLiteral("addressCard"));
  FFields->setObjectName(QStringLiteral("dvAddress"));
  auto* layout = new QVBoxLayout(this);
  FReadOnly->setObjectName(QStringLiteral("lblReadOnly"));
  FReadOnly->setWordWrap(true);
  layout->addWidget(FReadOnly);
  layout->addWidget(FFields);
  auto* actions = new QHBoxLayout;
  layout->addLayout(actions);
  layout->addWidget(FPages, 1);
  // Until ShowAddress the record set is filtered to id -1, the same value FAddressID starts with.
  FAddress->SetFilter(QStringLiteral("id"), -1);
  FFields->SetRecordSet(FAddress);
  FFields->SetFields({QStringLiteral("name"), QStringLiteral("firstname"), QStringLiteral("companyname"), QStringLiteral("adress"),
                      QStringLiteral("zip"), QStringLiteral("city"), QStringLiteral("custnumber")});
  FFields->PostImmediately = true;
  // Writing takes "Adressen bearbeiten": without it the fields are read-only and the card says why.
  FReadOnlyReason = AddressRights::EditRefusal();
  // The fields are read-only exactly when EditRefusal gives a non-empty reason; the same text
  // becomes the label's, which is shown only then.
  FFields->SetReadOnly(!FReadOnlyReason.isEmpty());
  FReadOnly->setText(FReadOnlyReason);
  FReadOnly->setVisible(!FReadOnlyReason.isEmpty());
  // UiText gives the key back when it has no text for it, so that result means the catalogue
  // caption is kept; for example the field "zip" looks up "Address.zip".
  FFields->CaptionTranslator = [](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("Address.") + AField;
    const QString text = UiText(key);
    return text == key ? ACaption : text;
  };
  // FFields is the connection's context, so the lambda stops being called once the viewer is gone.
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, FFields, [this] {
    FFields->LanguageChanged();
    FReadOnlyReason = AddressRights::EditRefusal();
    FReadOnly->setText(FReadOnlyReason);
  });
  const TUserAccess* user = TUserAccess::Current();
  // Outer loop over the classes, so tabs follow registration order; the inner loop looks for the
  // first plug-in whose FormClasses lists the class, and both outcomes end it with break, so a
  // class gives at most one tab.
  for (const TPluginFormClass* cls : PageClasses())
    for (TClientPluginBaseGUI* plugin : APlugins) {
      const TPluginFormClassList* forms = plugin->FormClasses();
      if (!forms || !forms->contains(cls)) continue;
      TPluginForm* form = cls->Create(plugin, FPages);
      auto* page = dynamic_cast<IAddressDetailInplaceForm*>(form);
      // A right above 0 needs a current user who holds it in the plug-in's module; 0 or less shows
      // the page to everyone. For example, with right 5 and no current user the form is deleted.
      const int right = page ? page->GetVisibleRightID() : -1;
      if (!page || (right > 0 && !(user && user->HasRight(plugin->ModuleGUID(), right)))) {
        delete form;  // not a page, or a page the user may not see
        // The class is not tried with another plug-in.
        break;
      }
      // The form is set up (class, language, UI state, host) before it becomes a tab.
      form->SetFormClass(plugin->ModuleGUIDText(), QLatin1String(cls->ClassName));
      form->SetLanguage();
      form->InitializeUIState();
      page->SetInplaceHost(this);
      FPages->addTab(form, page->GetMenuCaption());
      // A button copies the action's text and enabled state; the changed connection has the button
      // as context, so it ends with the button.
      if (auto* offer = dynamic_cast<IAddressCardActions*>(form))
        for (QAction* action : offer->CardActions()) {
          // A push button: its menu's arrow stands beside the caption, never over it.
          auto* button = new QPushButton(action->text(), this);
          button->setObjectName(QStringLiteral("btnCard_") + action->objectName());
          button->setEnabled(action->isEnabled());
          if (action->menu())
            button->setMenu(action->menu());
          else
            connect(button, &QPushButton::clicked, action, &QAction::trigger);
          connect(action, &QAction::changed, button, [button, action] {
            button->setText(action->text());
            button->setEnabled(action->isEnabled());
          });
          actions->addWidget(button);
          FActionButtons << button;
        }
      break;
    }
  // The stretch after the buttons keeps them together at the start of the row.
  actions->addStretch(1);
}

TQVAddressCard::~TQVAddressCard() {
  // A card freed without closing (the window going) stores nothing: its pages take their last steps only.
  if (!FPagesClosed) {
    FormClose();
    BeforeUnInit();
  }
  // Pages are deleted here, while the card's members still exist, and not later among the QWidget
  // children.
  for (int i = FPages->count() - 1; i >= 0; --i) delete FPages->widget(i);
  // The viewer is a child that outlives this body, so it is detached before FAddress is freed.
  FFields->SetRecordSet(nullptr);
  delete FAddress;
}

bool TQVAddressCard::HasPendingChanges() const {
  // True when the card's own form or any page has a change.
  if (TPluginForm::HasPendingChanges()) return true;
  for (int i = 0; i < FPages->count(); ++i)
    if (TPluginForm* page = Page(i); page && page->HasPendingChanges()) return true;
  return false;
}

void TQVAddressCard::DiscardChanges() {
  TPluginForm::DiscardChanges();
  for (int i = 0; i < FPages->count(); ++i)
    if (TPluginForm* page = Page(i)) page->DiscardChanges();
}

void TQVAddressCard::SaveFormData() {
  // Only the pages are handed the call, in tab order.
  for (int i = 0; i < FPages->count(); ++i)
    if (TPluginForm* page = Page(i)) page->SaveFormData();
}

void TQVAddressCard::FormClose() {
  for (int i = 0; i < FPages->count(); ++i)
    if (TPluginForm* page = Page(i)) page->FormClose();
}

void TQVAddressCard::BeforeUnInit() {
  // Makes the pages' BeforeUnInit run once, whether it comes from the close path or from the
  // destructor.
  if (FPagesClosed) return;
  FPagesClosed = true;
  for (int i = 0; i < FPages->count(); ++i)
    if (TPluginForm* page = Page(i)) page->BeforeUnInit();
}

void TQVAddressCard::SetLanguage() {
  for (int i = 0; i < FPages->count(); ++i)
    if (TPluginForm* page = Page(i)) {
      page->SetLanguage();
      // Tab index i is the page's index, so its caption is set again in the new language.
      if (auto* inplace = dynamic_cast<IAddressDetailInplaceForm*>(page)) FPages->setTabText(i, inplace->GetMenuCaption());
    }
}

int TQVAddressCard::PageCount() const { return FPages->count(); }

// Null for a tab that is not a TPluginForm or for an index out of range.
TPluginForm* TQVAddressCard::Page(int AIndex) const { return dynamic_cast<TPluginForm*>(FPages->widget(AIndex)); }

void TQVAddressCard::ShowAddress(qint64 AAddressID) {
  // Order: the card's row first, then every page is given the id, then only the current tab is
  // told it is shown.
  FAddressID = AAddressID;
  FAddress->SetFilter(QStringLiteral("id"), AAddressID);
  FAddress->Refresh();
  for (int i = 0; i < FPages->count(); ++i)
    if (auto* page = dynamic_cast<IAddressDetailInplaceForm*>(FPages->widget(i))) page->SetVisibleAddressID(AAddressID);
  for (int i = 0; i < FPages->count(); ++i)
    if (TPluginForm* form = Page(i); form && i == FPages->currentIndex()) form->Shown();
}

QVariant TQVAddressCard::AddressValue(qint64 AAddressID, const QString& AField) {
  // A separate one-off query that selects only AField, so it works for any id and leaves FAddress
  // as it is; with no row it answers a null QVariant.
  TQVRecordSet row(FDatabase, QStringLiteral("adresses"));
  row.SetSelectFields({AField});
  row.SetFilter(QStringLiteral("id"), AAddressID);
  row.Open();
  return row.RecordCount() > 0 ? row.Value(0, AField) : QVariant();
}

qint64 TQVAddressCard::GetCurrentParentAddressGroupID(qint64 AAddressID) {
  const QVariant value = AddressValue(AAddressID, QStringLiteral("parentaddressgroupid"));
  // A null, 0 or negative value all become -1; for example 42 stays 42 and 0 gives -1.
  return value.isNull() || value.toLongLong() <= 0 ? -1 : value.toLongLong();
}

// An address with no row gives an empty string.
QString TQVAddressCard::GetCurrentCompanyName(qint64 AAddressID) { return AddressValue(AAddressID, QStringLiteral("companyname")).toString(); }

// A page edits or delivers from the stored address: a change of the card not stored yet is asked about
// first, never stored unasked ("Abbrechen" keeps it; the page goes on with what is stored).
void TQVAddressCard::NotifyHostBeforeEdit() {
  // The answer is not checked, so the listener is told "edit" after the question whatever the
  // clerk chose.
  AskSaveChanges(UiText(QStringLiteral("AskSaveAction")));
  if (OnPageNotification) OnPageNotification(QStringLiteral("edit"));
}

void TQVAddressCard::NotifyHostBeforeDelivery() {
  // As for an edit, but the listener is told "delivery".
  AskSaveChanges(UiText(QStringLiteral("AskSaveAction")));
  if (OnPageNotification) OnPageNotification(QStringLiteral("delivery"));
}
