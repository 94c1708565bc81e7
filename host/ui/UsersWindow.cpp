#include "host/ui/UsersWindow.h"

#include "host/ui/PluginForm.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/UiTexts.h"

#include "host/data/QVRecordSet.h"
#include "host/framework/ACLUserConfigControl.h"
#include "host/framework/UsersAdministration.h"

#include <QHeaderView>
#include <QLabel>
#include <QSplitter>
#include <QTabWidget>
#include <QVBoxLayout>

TQVUsersWindow::TQVUsersWindow(TDatabase& ADatabase, QWidget* AParent)
    : QWidget(AParent), FAdministration(std::make_unique<TUsersAdministration>(ADatabase)), gvUsers(new TQVGridView(this)),
      lblNoAddress(new QLabel(this)), FPages(new QTabWidget(this)) {
  setObjectName(QStringLiteral("usersWindow"));
  gvUsers->setObjectName(QStringLiteral("gvUsers"));
  gvUsers->SetRecordSet(&FAdministration->Users());
  gvUsers->SetColumns({QStringLiteral("login"), QStringLiteral("name"), QStringLiteral("isadmin"), QStringLiteral("addressid")});
  gvUsers->setEditTriggers(QAbstractItemView::NoEditTriggers);
  gvUsers->setSelectionBehavior(QAbstractItemView::SelectRows);
  gvUsers->setSelectionMode(QAbstractItemView::SingleSelection);
  gvUsers->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);  // four short columns share the width
  gvUsers->RecordSetModel()->CaptionTranslator = [](const QString&, const QString& AField, const QString& ACaption) {
    const QString key = QStringLiteral("Users.") + AField;
    const QString text = UiText(key);
    return text == key ? ACaption : text;
  };
  const int addressField = FAdministration->Users().IndexOfField(QStringLiteral("addressid"));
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
  lower->setMinimumWidth(400);  // the pages' tabs and navigator; the users take the rest
  splitter->setStretchFactor(0, 1);
  splitter->setStretchFactor(1, 0);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(splitter);

  QList<IACLUserConfigControl*> controls;
  for (QObject* control : TUsersAdministration::NewConfigControls()) {
    auto* page = qobject_cast<QWidget*>(control);
    if (!page) {
      delete control;  // a page the window cannot show
      continue;
    }
    FPages->addTab(page, page->windowTitle());
    controls << dynamic_cast<IACLUserConfigControl*>(control);
  }
  FAdministration->SetConfigControls(controls);
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, this, [this] { SetLanguage(); });
  FAdministration->Users().OnAfterRecordChange = [this](TQVCustomRecordSet*, int) { UserChanged(); };
  SetLanguage();
  FAdministration->Users().First();
  UserChanged();
}

TQVUsersWindow::~TQVUsersWindow() {
  FAdministration->Users().OnAfterRecordChange = nullptr;
  FAdministration->SetConfigControls({});
  for (int i = FPages->count() - 1; i >= 0; --i)
    if (TPluginForm* form = Page(i)) {
      form->SaveFormData();
      form->FormClose();
      form->BeforeUnInit();
      delete form;
    }
  delete gvUsers;  // before the record set it shows
}

int TQVUsersWindow::PageCount() const { return FPages->count(); }

TPluginForm* TQVUsersWindow::Page(int AIndex) const { return dynamic_cast<TPluginForm*>(FPages->widget(AIndex)); }

bool TQVUsersWindow::ChooseUser(const QString& ALogin) {
  const bool found = FAdministration->Users().Locate(QStringLiteral("login"), ALogin);
  UserChanged();
  return found;
}

void TQVUsersWindow::UserChanged() {
  FAdministration->AssignCurrentUser();
  const bool chosen = FAdministration->Users().ActiveRecNo() >= 0;
  const bool noAddress = chosen && FAdministration->CurrentAddressID() < 1;
  lblNoAddress->setVisible(noAddress);
  FPages->setEnabled(chosen && !noAddress);
}

void TQVUsersWindow::SetLanguage() {
  lblNoAddress->setText(UiText(QStringLiteral("Users.NoAddress")));
  for (int i = 0; i < FPages->count(); ++i) {
    if (TPluginForm* form = Page(i)) form->SetLanguage();
    FPages->setTabText(i, FPages->widget(i)->windowTitle());
  }
  gvUsers->RecordSetModel()->LanguageChanged();
}
