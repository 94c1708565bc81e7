/*
 * Builds the user administration window: a grid of users on the left and, on the right, tabs
 * holding the access pages supplied by the config controls, followed by one rights tab. Moving to
 * another row of the users record set runs UserChanged, which assigns the current user to the
 * administration object, enables or disables the pages and rebuilds the rights tree. Ticking a
 * right in the tree passes straight to SetGranted. FAccessPages counts only the access pages,
 * which always come before the rights tab, and Page, the destructor and SetLanguage rely on that
 * order.
 */
#include "host/ui/UsersWindow.h"

#include "host/ui/PluginForm.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/UiTexts.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/ACLUserConfigControl.h"
#include "host/framework/CVBLang.h"
#include "host/framework/UserRights.h"
#include "host/framework/UsersAdministration.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QTreeWidget>
#include <QVBoxLayout>

TQVUsersWindow::TQVUsersWindow(TDatabase& ADatabase, QWidget* AParent)
    : QWidget(AParent), FAdministration(std::make_unique<TUsersAdministration>(ADatabase)), gvUsers(new TQVGridView(this)),
      lblNoAddress(new QLabel(this)), FPages(new QTabWidget(this)), tbsRights(new QWidget(FPages)),
      lblAdministratorRights(new QLabel(tbsRights)), tvRights(new QTreeWidget(tbsRights)) {
  setObjectName(QStringLiteral("usersWindow"));
  gvUsers->setObjectName(QStringLiteral("gvUsers"));
  gvUsers->SetRecordSet(&FAdministration->Users());
  gvUsers->SetColumns({QStringLiteral("login"), QStringLiteral("name"), QStringLiteral("isadmin"), QStringLiteral("addressid")});
  gvUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gvUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
  gvUsers->setSelectionMode(QAbstractItemView::SingleSelection);
  gvUsers->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);  // four short columns, whole
  gvUsers->horizontalHeader()->setStretchLastSection(true);
  // Column captions come from "Users." plus the field name. For example, "login" looks up
  // "Users.login", which gives "Anmeldename" or "Login". When UiText returns the key unchanged,
  // the record set's own caption is kept.
  gvUsers->RecordSetModel()->CaptionTranslator = [](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("Users.") + AField;
    const QString text = UiText(key);
    return text == key ? ACaption : text;
  };
  const int addressField = FAdministration->Users().IndexOfField(QStringLiteral("addressid"));
  // The address column shows the administration's caption for the row instead of the stored
  // address id.
  gvUsers->RecordSetModel()->OnCellStyle = [this, addressField](TQVRecordSetModel*, int ARow, int AField, TQVCellStyle& AStyle) {
    if (AField == addressField) AStyle.Text = FAdministration->AddressCaption(ARow);
  };
  lblNoAddress->setObjectName(QStringLiteral("lblNoAddress"));
  lblNoAddress->setWordWrap(true);
  FPages->setObjectName(QStringLiteral("pgUserPages"));

  auto* lower = new QWidget(this);
  auto* lowerLayout = new QVBoxLayout(lower);
  lowerLayout->setContentsMargins(0, 0, 0, 0);
  lowerLayout->addWidget(lblNoAddress);
  lowerLayout->addWidget(FPages, 1);
  // The users on the left, the chosen user's pages on the right.
  auto* splitter = new QSplitter(Qt::Horizontal, this);
  splitter->addWidget(gvUsers);
  splitter->addWidget(lower);
  lower->setMinimumWidth(440);  // the pages' tabs and navigator, the rights' captions
  splitter->setStretchFactor(0, 2);
  splitter->setStretchFactor(1, 3);  // the rights' captions need the room
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);

  QList<IACLUserConfigControl*> controls;
  for (QObject* control : TUsersAdministration::NewConfigControls()) {
    // Only widgets can become tabs. Any other object returned by NewConfigControls is deleted
    // here, because nothing else holds it.
    auto* page = qobject_cast<QWidget*>(control);
    if (!page) {
      delete control;  // a page the window cannot show
      continue;
    }
    FPages->addTab(page, page->windowTitle());
    controls << dynamic_cast<IACLUserConfigControl*>(control);
  }
  FAdministration->SetConfigControls(controls);
  // Counted before the rights tab is added, so the rights tab always sits at index FAccessPages.
  FAccessPages = FPages->count();
  // The rights: a module per branch, each right with its caption and its name for nwmhost user.
  tbsRights->setObjectName(QStringLiteral("tbsRights"));
  lblAdministratorRights->setObjectName(QStringLiteral("lblAdministratorRights"));
  tvRights->setObjectName(QStringLiteral("tvRights"));
  tvRights->setColumnCount(2);
  tvRights->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  tvRights->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  tvRights->header()->setStretchLastSection(false);
  auto* rightsLayout = new QVBoxLayout(tbsRights);
  rightsLayout->addWidget(lblAdministratorRights);
  rightsLayout->addWidget(tvRights, 1);
  FPages->addTab(tbsRights, QString());
  connect(tvRights, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* AItem, int AColumn) {
    // Skips the itemChanged signals that FillRights itself causes while setting check states,
    // changes outside the check column, and module rows, which have no parent.
    if (FFilling || AColumn != 0 || !AItem->parent()) return;
    const auto rights = TUsersAdministration::Rights();
    const int index = AItem->data(0, Qt::UserRole).toInt();
    // The row holds the right's position in Rights() at the time of filling; the bounds check
    // ignores a position outside the current list.
    if (index >= 0 && index < rights.size()) FAdministration->SetGranted(rights[index], AItem->checkState(0) == Qt::Checked);
  });
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, this, [this] { SetLanguage(); });
  FAdministration->Users().OnAfterRecordChange = [this](TQVCustomRecordSet*, int) { UserChanged(); };
  // Sets the texts, and through FillRights the tree, before the first row is chosen.
  SetLanguage();
  FAdministration->Users().First();
  // Brings the pages, the address notice and the rights in line with whatever row is current after
  // First.
  UserChanged();
}

TQVUsersWindow::~TQVUsersWindow() {
  // Detached first, so record changes during teardown no longer call back into a window that is
  // being destroyed.
  FAdministration->Users().OnAfterRecordChange = nullptr;
  FAdministration->SetConfigControls({});
  // The access pages are torn down from last to first, each saved, closed and uninitialised before
  // it is deleted.
  for (int i = FAccessPages - 1; i >= 0; --i)
    if (TPluginForm* form = Page(i)) {
      form->SaveFormData();
      form->FormClose();
      form->BeforeUnInit();
      delete form;
    }
  delete gvUsers;  // before the record set it shows
}

int TQVUsersWindow::PageCount() const { return FAccessPages; }

TPluginForm* TQVUsersWindow::Page(int AIndex) const {
  // Any index at or past FAccessPages, such as the rights tab's, gives null, as does a page that
  // is not a TPluginForm.
  return AIndex < FAccessPages ? dynamic_cast<TPluginForm*>(FPages->widget(AIndex)) : nullptr;
}

QTreeWidgetItem* TQVUsersWindow::RightItem(const QString& AName) const {
  // Finds a right by its name in column 1, searching inside the module branches; a name shown
  // twice gives the first match.
  const QList<QTreeWidgetItem*> found = tvRights->findItems(AName, Qt::MatchExactly | Qt::MatchRecursive, 1);
  return found.isEmpty() ? nullptr : found.first();
}

void TQVUsersWindow::FillRights() {
  FFilling = true;
  tvRights->clear();
  const QString language = TCVBLang::ActiveLanguage();
  const bool administrator = FAdministration->CurrentIsAdministrator();
  const QList<TRightDeclaration> rights = TUsersAdministration::Rights();
  QTreeWidgetItem* module = nullptr;
  for (int i = 0; i < rights.size(); ++i) {
    const TRightDeclaration& right = rights[i];
    // A new branch opens whenever the module id changes from the previous right. Rights of one
    // module are grouped only if Rights() lists them next to each other: modules A, A, B, A give
    // three branches.
    if (!module || module->data(0, Qt::UserRole).toString() != right.Module.toString()) {
      module = new QTreeWidgetItem(tvRights, {right.ModuleName});
      module->setData(0, Qt::UserRole, right.Module.toString());
      module->setFlags(Qt::ItemIsEnabled);
      module->setExpanded(true);
    }
    auto* item = new QTreeWidgetItem(module, {right.Caption.In(language), TUserRights::Name(right)});
    item->setToolTip(0, right.Caption.In(language));
    item->setData(0, Qt::UserRole, i);
    // For an administrator, each right is checked and lacks ItemIsEnabled, so it cannot be
    // changed. For anyone else it is enabled, checkable and selectable, and shows what is granted.
    item->setFlags(administrator ? Qt::ItemIsUserCheckable : Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
    item->setCheckState(0, administrator || FAdministration->Granted(right) ? Qt::Checked : Qt::Unchecked);
  }
  lblAdministratorRights->setVisible(administrator);
  FFilling = false;
}

bool TQVUsersWindow::ChooseUser(const QString& ALogin) {
  // UserChanged runs even when no login matches, so the window follows whatever row is current
  // after the search.
  const bool found = FAdministration->Users().Locate(QStringLiteral("login"), ALogin);
  UserChanged();
  return found;
}

void TQVUsersWindow::UserChanged() {
  FAdministration->AssignCurrentUser();
  const bool chosen = FAdministration->Users().ActiveRecNo() >= 0;
  // An address id below 1 counts as no address.
  const bool noAddress = chosen && FAdministration->CurrentAddressID() < 1;
  lblNoAddress->setVisible(noAddress);
  FPages->setEnabled(chosen);
  for (int i = 0; i < FAccessPages; ++i) FPages->setTabEnabled(i, !noAddress);
  // With no address, the access tabs are disabled; if one of them was showing, the rights tab is
  // shown in its place.
  if (noAddress && FPages->currentIndex() < FAccessPages) FPages->setCurrentWidget(tbsRights);
  FillRights();
}

void TQVUsersWindow::SetLanguage() {
  lblNoAddress->setText(UiText(QStringLiteral("Users.NoAddress")));
  for (int i = 0; i < FAccessPages; ++i) {
    if (TPluginForm* form = Page(i)) form->SetLanguage();
    // Tab captions are read from each page's window title after the page has set its own language.
    FPages->setTabText(i, FPages->widget(i)->windowTitle());
  }
  FPages->setTabText(FPages->indexOf(tbsRights), UiText(QStringLiteral("Users.Rights")));
  tvRights->setHeaderLabels({UiText(QStringLiteral("Users.Right")), UiText(QStringLiteral("Users.RightName"))});
  lblAdministratorRights->setText(UiText(QStringLiteral("Users.AdministratorRights")));
  FillRights();
  // Tells the grid's model to read its captions again through CaptionTranslator.
  gvUsers->RecordSetModel()->LanguageChanged();
}
