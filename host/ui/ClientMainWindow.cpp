#include "host/ui/ClientMainWindow.h"
#include "host/data/WriteRights.h"

#include "host/ui/ReportPopupMenu.h"

#include "host/ui/AddressCard.h"
#include "host/ui/AddressForms.h"
#include "host/ui/ClientStartPage.h"
#include "host/ui/FormErrors.h"
#include "host/ui/PluginForm.h"
#include "host/ui/PluginFormTabs.h"
#include "host/ui/QVDetailViewer.h"
#include "host/ui/frmReminders.h"
#include "host/ui/QVRecordEditorWindow.h"
#include "host/ui/QVRecordSearchDialog.h"
#include "host/ui/UiTexts.h"
#include "host/ui/UsersWindow.h"

#include "host/framework/CVBTableActionHandlerClient.h"

#include "host/framework/ClientPluginBaseGUI.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostDatabase.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostRegistries.h"
#include "host/framework/HostSession.h"
#include "host/framework/MainInterface.h"
#include "host/framework/PluginManager.h"
#include "host/framework/UserAccess.h"
#include "host/framework/UserRights.h"
#include "host/framework/WorkState.h"
#include "host/modules/AddressBook.h"

#include "host/rtl/Exceptions.h"
#include "host/data/LockWait.h"
#include "host/data/Catalogue.h"
#include "host/data/Database.h"
#include "host/data/CatalogueSchema.h"
#include "host/data/QVCustomRecordSet.h"

#include <QActionGroup>
#include <QApplication>
#include <QPointer>
#include <QCloseEvent>
#include <QMenuBar>
#include <QTabBar>
#include <QTabWidget>

namespace {
constexpr int ClerkLockWait = 500;
}

TClientMainWindow::TClientMainWindow(THostSession& ASession)
    : FSession(ASession), FTabs(new QTabWidget(this)), FForms(new TPluginFormTabs(FTabs)) {
  setCentralWidget(FTabs);
  FTabs->setTabsClosable(true);
  connect(FTabs, &QTabWidget::tabCloseRequested, this, [this](int AIndex) {
    if (FTabs->widget(AIndex) != FStartPage) FForms->Close(AIndex);
  });
  FForms->OnCurrentFormChanged = [this](TPluginForm* AForm) { BuildFormMenus(AForm); };
  // The address module's new address ("Kunde hinzufügen" of a form, too) is the client's dialog.
  TQVNewAddressDialog::Install();
  BuildMenus();
  // While work runs the window takes no input; progress windows are windows of their own and stay live.
  connect(&TWorkState::Instance(), &TWorkState::WorkingChanged, this, [this](bool AWorking) { setEnabled(!AWorking); });
  FSession.Main().SetShowFormHook([this](const QString& AModuleGUID, int AFormIndex, const QString& AParams) {
    OpenRequestedForm(AModuleGUID, AFormIndex, AParams);
  });
  // The client waits for another's lock half a second, then a save is told that the database is busy and
  // keeps the row for a later save: the window is never held while another program writes.
  if (TDatabase* db = HostDatabase()) try {
      LockWait::SetProcessWait(*db, ClerkLockWait);
    } catch (const std::exception& e) {
      qWarning("%s", e.what());  // the database gone meanwhile: its next connection takes the wait
    }
}

TClientMainWindow::~TClientMainWindow() {
  FSession.Main().SetShowFormHook(nullptr);
  TQVNewAddressDialog::Uninstall();
  // Forms still open take their last step while their modules are there.
  FForms->Discard();
  // Record editors left open drop their changes while the modules that own their rows are still there.
  // An editor takes the windows it owns (its designed form's pop-ups) with it: each is looked at only
  // while it still lives.
  QList<QPointer<QWidget>> windows;
  for (QWidget* window : QApplication::topLevelWidgets()) windows.append(window);
  for (const QPointer<QWidget>& window : windows)
    if (auto* editor = qobject_cast<TQVRecordEditorWindow*>(window.data())) {
      if (editor->isVisible()) editor->reject();
      delete editor;
    }
  menuBar()->clear();  // the report pop-ups go before the buttons behind them
}

void TClientMainWindow::OpenRequestedForm(const QString& AModuleGUID, int AFormIndex, const QString& AParams) {
  try {
    for (const TLoadedModule& module : FSession.Modules().Modules()) {
      TClientPluginBase* plugin = module.Plugin->PluginObject();
      const TPluginFormClassList* forms = plugin->FormClasses();
      if (plugin->ModuleGUIDText().compare(AModuleGUID, Qt::CaseInsensitive) != 0 || !forms) continue;
      if (AFormIndex < 0 || AFormIndex >= forms->size()) break;
      auto* gui = static_cast<TClientPluginBaseGUI*>(plugin);
      const TPluginFormClass& cls = *forms->at(AFormIndex);
      // The tab carries the title of the class's menu entry; the entry's right holds for requests too.
      QString title = QLatin1String(cls.ClassName);
      for (const TFormManagerEntry& entry : FSession.Registries().FormManagerEntries.Items()) {
        if (entry.Module != plugin->ModuleGUID() || entry.FormClass.compare(title, Qt::CaseInsensitive) != 0) continue;
        RequireFormRight(entry);
        title = entry.Title.In(TCVBLang::ActiveLanguage());
        break;
      }
      FForms->Open(*gui, cls, title, AParams, true);
      return;
    }
    throw Exception(QStringLiteral("No form %1 in module %2").arg(AFormIndex).arg(AModuleGUID));
  } catch (const Exception& e) {
    ShowFormError(FormErrorText(e));
  }
}

TQVAddressCard* TClientMainWindow::ShowAddress(qint64 AAddressID) {
  // An address hidden from the user (or that he may not read) opens no card, and so offers nothing.
  if (const QString refusal = TUserRights::RowRefusal(FSession.Database(), QStringLiteral("adresses"), AAddressID); !refusal.isEmpty())
    throw Exception(UiText(QStringLiteral("RecordCannotBeShown")).arg(QStringLiteral("adresses:") + QString::number(AAddressID), refusal));
  for (int i = 0; i < FTabs->count(); ++i)
    if (auto* card = qobject_cast<TQVAddressCard*>(FTabs->widget(i)); card && card->AddressID() == AAddressID) {
      FTabs->setCurrentIndex(i);
      return card;
    }
  QList<TClientPluginBaseGUI*> plugins;
  for (const TLoadedModule& module : FSession.Modules().Modules())
    if (module.Plugin->PluginObject()->FormClasses()) plugins << static_cast<TClientPluginBaseGUI*>(module.Plugin->PluginObject());
  auto* card = new TQVAddressCard(FSession.Database(), plugins, FTabs);
  card->ShowAddress(AAddressID);
  // The tab: the company, else the name and first name, else the number.
  QString title = card->GetCurrentCompanyName(AAddressID);
  if (title.isEmpty() && card->Fields()->RecordSet() && card->Fields()->RecordSet()->ActiveRecNo() >= 0) {
    const TQVCustomRecordSet& address = *card->Fields()->RecordSet();
    title = address.Value(QStringLiteral("name")).toString();
    const QString first = address.Value(QStringLiteral("firstname")).toString();
    if (!first.isEmpty()) title += QStringLiteral(", ") + first;
  }
  if (title.isEmpty()) title = QStringLiteral("%1").arg(AAddressID);
  FTabs->setCurrentIndex(FTabs->addTab(card, title));
  return card;
}

TClientStartPage* TClientMainWindow::StartPage() const { return FStartPage; }

TClientStartPage* TClientMainWindow::ShowStartPage() {
  if (FStartPage) {
    FTabs->setCurrentWidget(FStartPage);
    return FStartPage;
  }
  QList<TClientPluginBaseGUI*> plugins;
  for (const TLoadedModule& module : FSession.Modules().Modules())
    if (module.Plugin->PluginObject()->FormClasses()) plugins << static_cast<TClientPluginBaseGUI*>(module.Plugin->PluginObject());
  auto* page = new TClientStartPage(plugins, FTabs);
  if (page->ItemCount() == 0) {
    delete page;
    return nullptr;
  }
  FStartPage = page;
  const int index = FTabs->insertTab(0, page, UiText(QStringLiteral("StartPage")));
  FTabs->tabBar()->setTabButton(index, QTabBar::RightSide, nullptr);  // the start page stays
  FTabs->tabBar()->setTabButton(index, QTabBar::LeftSide, nullptr);
  FTabs->setCurrentIndex(index);
  return page;
}

bool TClientMainWindow::MayOpen(const TFormManagerEntry& AEntry) {
  if (AEntry.Right <= 0) return true;
  const TUserAccess* user = TUserAccess::Current();
  return user && user->HasRight(AEntry.Module, AEntry.Right);
}

void TClientMainWindow::RequireFormRight(const TFormManagerEntry& AEntry) {
  if (!MayOpen(AEntry))
    throw ERightMissing(TUserRights::MissingText(AEntry.Module, AEntry.Right, AEntry.Title.In(TCVBLang::ActiveLanguage())));
}

void TClientMainWindow::closeEvent(QCloseEvent* AEvent) {
  // Every record window ("Neu", "Bearbeiten") first: each asks about its changes and closes; one kept
  // open (Cancel) keeps the main window.
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    auto* record = qobject_cast<TQVRecordEditorWindow*>(widget);
    if (!record || !record->isVisible()) continue;
    record->raise();
    record->activateWindow();
    record->close();
    if (record->isVisible()) {
      AEvent->ignore();
      return;
    }
  }
  if (FStartPage && !FStartPage->CanClose()) {
    AEvent->ignore();
    return;
  }
  if (!FForms->CloseAll()) {
    AEvent->ignore();
    return;
  }
  QMainWindow::closeEvent(AEvent);
}

void TClientMainWindow::BuildMenus() {
  // The menus built before go with their entries (the report pop-ups before the buttons behind them).
  QList<QMenu*> previous;
  for (QAction* action : menuBar()->actions())
    if (action->menu()) previous << action->menu();
  menuBar()->clear();
  qDeleteAll(previous);
  const QString language = TCVBLang::ActiveLanguage();
  QHash<QString, QMenu*> sections;
  for (const TFormManagerEntry& entry : FSession.Registries().FormManagerEntries.Items()) {
    if (!MayOpen(entry)) continue;  // no entry without the form's right
    const QString section = entry.Section.In(language);
    QMenu*& menu = sections[section];
    if (!menu) menu = menuBar()->addMenu(section);
    menu->addAction(entry.Title.In(language), this, [this, entry] { OpenForm(entry); });
  }
  BuildGlobalMenus();
  FFormMenus.clear();  // went with the menu bar
  BuildFormMenus(FForms->Current());
  BuildReportMenu();
  BuildReminderMenu();
  BuildAddressMenu();
  BuildRecordMenu();
  BuildAdministrationMenu();
  BuildLanguageMenu();
}

void TClientMainWindow::BuildAdministrationMenu() {
  const TUserAccess* user = TUserAccess::Current();
  if (!user || !user->IsAdministrator()) return;
  QMenu* administration = menuBar()->addMenu(UiText(QStringLiteral("AdministrationMenu")));
  QAction* users = administration->addAction(UiText(QStringLiteral("Users")), this, [this] {
    try {
      ShowUsers();
    } catch (const Exception& e) {
      ShowFormError(FormErrorText(e));
    }
  });
  users->setObjectName(QStringLiteral("actUsers"));
}

TQVUsersWindow* TClientMainWindow::ShowUsers() {
  for (int i = 0; i < FTabs->count(); ++i)
    if (auto* window = dynamic_cast<TQVUsersWindow*>(FTabs->widget(i))) {
      FTabs->setCurrentIndex(i);
      return window;
    }
  auto* window = new TQVUsersWindow(FSession.Database(), FTabs);
  const int tab = FTabs->addTab(window, UiText(QStringLiteral("Users")));
  SetTextKey(window, QStringLiteral("Users"), "windowTitle");
  connect(window, &QWidget::windowTitleChanged, FTabs, [this, window](const QString& ATitle) {
    if (const int index = FTabs->indexOf(window); index >= 0) FTabs->setTabText(index, ATitle);
  });
  FTabs->setCurrentIndex(tab);
  return window;
}

void TClientMainWindow::BuildAddressMenu() {
  // The address table's fields under the client's captions in the user's language, wherever a window shows
  // them from the catalogue (the record editor, grids).
  if (TDatabase* db = HostDatabase(); db && db->Catalogue().FindSchema(QStringLiteral("adresses")))
    for (const TCatalogueField& field : db->Catalogue().Schema(QStringLiteral("adresses")).Fields)
      if (const QString key = QStringLiteral("cap.adresses.") + field.Name, text = UiText(key); text != key)
        db->Catalogue().SetCaption(QStringLiteral("adresses"), field.Name, text);
  QMenu* addresses = menuBar()->addMenu(UiText(QStringLiteral("AddressMenu")));
  QAction* list = addresses->addAction(UiText(QStringLiteral("AddressList")), this, [this] { RunShowingFormErrors([this] { ShowAddresses(); }); });
  list->setObjectName(QStringLiteral("actAddresses"));
  QAction* add = addresses->addAction(UiText(QStringLiteral("NewAddressEntry")), this, [this] {
    RunShowingFormErrors([this] {
      const qint64 id = TQVNewAddressDialog::Run(FSession.Database(), {}, this);
      if (id > 0) ShowAddress(id);
    });
  });
  add->setObjectName(QStringLiteral("actNewAddress"));
  add->setEnabled(AddressRights::MayEdit());
}

TQVAddressListWindow* TClientMainWindow::ShowAddresses() {
  for (int i = 0; i < FTabs->count(); ++i)
    if (auto* window = qobject_cast<TQVAddressListWindow*>(FTabs->widget(i))) {
      FTabs->setCurrentIndex(i);
      return window;
    }
  auto* window = new TQVAddressListWindow(FSession.Database(), FTabs);
  window->OnOpenAddress = [this](qint64 AID) { RunShowingFormErrors([this, AID] { ShowAddress(AID); }); };
  const int tab = FTabs->addTab(window, UiText(QStringLiteral("AddressList")));
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, window, [this, window] {
    if (const int index = FTabs->indexOf(window); index >= 0) FTabs->setTabText(index, UiText(QStringLiteral("AddressList")));
  });
  FTabs->setCurrentIndex(tab);
  return window;
}

void TClientMainWindow::BuildRecordMenu() {
  QMenu* records = menuBar()->addMenu(UiText(QStringLiteral("RecordMenu")));
  QAction* open = records->addAction(UiText(QStringLiteral("OpenRecord")), this, [this] { OpenRecordByDialog(); });
  open->setObjectName(QStringLiteral("actOpenRecord"));
}

void TClientMainWindow::BuildLanguageMenu() {
  QMenu* languages = menuBar()->addMenu(UiText(QStringLiteral("LanguageMenu")));
  auto* group = new QActionGroup(languages);
  const QString active = TCVBLang::ActiveLanguage();
  for (const auto& [code, name] : {std::pair{"de", "Deutsch"}, std::pair{"en", "English"}}) {
    QAction* action = languages->addAction(QString::fromUtf8(name));
    action->setObjectName(QStringLiteral("actLanguage_") + QLatin1String(code));
    action->setCheckable(true);
    action->setChecked(active == QLatin1String(code));
    group->addAction(action);
    // Queued: the menus are built again while the language changes.
    connect(action, &QAction::triggered, this, [this, language = QString::fromLatin1(code)] { ChangeLanguage(language); },
            Qt::QueuedConnection);
  }
}

void TClientMainWindow::ChangeLanguage(const QString& ALanguage) {
  if (ALanguage == TCVBLang::ActiveLanguage()) return;
  // Text typed into a cell and not yet confirmed is asked about first, never dropped silently.
  for (int i = 0; i < FTabs->count(); ++i)
    if (auto* form = dynamic_cast<TPluginForm*>(FTabs->widget(i)); form && !form->AskCommitCellEditors()) {
      BuildMenus();  // the menu's check mark stays on the language kept
      return;
    }
  FSession.ChangeLanguage(ALanguage);
  BuildMenus();
  const QString language = TCVBLang::ActiveLanguage();
  for (int i = 0; i < FTabs->count(); ++i)
    if (auto* form = dynamic_cast<TPluginForm*>(FTabs->widget(i))) {
      form->SetLanguage();
      // A form's tab carries the title of its menu entry, in the new language too.
      for (const TFormManagerEntry& entry : FSession.Registries().FormManagerEntries.Items())
        if (entry.Module.toString().compare(form->ModuleGUID(), Qt::CaseInsensitive) == 0 &&
            entry.FormClass.compare(form->ClassName(), Qt::CaseInsensitive) == 0) {
          FTabs->setTabText(i, entry.Title.In(language));
          break;
        }
    }
  for (int i = 0; i < FTabs->count(); ++i)
    if (dynamic_cast<TfrmReminders*>(FTabs->widget(i)))
      FTabs->setTabText(i, language == u"en" ? QStringLiteral("Reminders") : QStringLiteral("Erinnerungen"));
  if (FStartPage) {
    FStartPage->SetLanguage();
    FTabs->setTabText(FTabs->indexOf(FStartPage), UiText(QStringLiteral("StartPage")));
  }
  TUiLanguage::Apply();
}

qint64 TClientMainWindow::OpenRecord(const QString& ATable, qint64 AID) {
  // An address no module shows opens in the address card.
  const bool address = !TCVBTableActionHandlerClient::Handles(ATable) && ATable.compare(QLatin1String("adresses"), Qt::CaseInsensitive) == 0;
  if (!address && !TCVBTableActionHandlerClient::Handles(ATable))
    throw Exception(QStringLiteral("No module shows records of \"%1\"").arg(ATable));
  // The row asked for, as the user reads it: a table he may not read says which right reads it, a row his
  // filters hide is missing to him. Nothing opens then.
  if (const QString refusal = AID > 0 || address ? TUserRights::RowRefusal(FSession.Database(), ATable, AID) : ReadRefusal(FSession.Database(), ATable);
      !refusal.isEmpty())
    throw Exception(refusal);
  if (address) {
    ShowAddress(AID);
    return 1;
  }
  return TCVBTableActionHandlerClient::Execute(ATable, tatShowRecord, AID);
}

QString TClientMainWindow::OpenRecordForUser(const QString& ATable, qint64 AID, qint64* AAnswer) {
  qint64 answer = 0;
  QString reason;
  try {
    answer = OpenRecord(ATable, AID);
  } catch (const Exception& e) {
    reason = FormErrorText(e);
  }
  if (AAnswer) *AAnswer = answer;
  if (answer > 0) return {};
  return UiText(QStringLiteral("RecordCannotBeShown"))
      .arg(ATable + u':' + QString::number(AID), reason.isEmpty() ? TUserRights::RowMissingText() : reason);
}

void TClientMainWindow::OpenRecordByDialog() {
  TQVOpenRecordDialog dialog(this);
  if (dialog.exec() != 1) return;
  const QString message = OpenRecordForUser(dialog.Table(), dialog.ID());
  if (!message.isEmpty()) HostMainInterface()->Messages()->ShowMessage(mtError, message);
}

// The modules' global menu entries (such as "Import"), one menu per first path part, sub-menus below.
void TClientMainWindow::BuildGlobalMenus() { AddMenuEntries(FSession.Registries().GlobalMenuEntries.Items(), nullptr); }

void TClientMainWindow::AddMenuEntries(const QList<TGlobalMenuEntry>& AEntries, QList<QPointer<QMenu>>* AMade) {
  const QString language = TCVBLang::ActiveLanguage();
  QHash<QString, QMenu*> menus;
  // Menus of the same caption are shared (a form's entries join the modules' menus).
  for (QAction* action : menuBar()->actions())
    if (action->menu()) menus.insert(u'/' + action->text(), action->menu());
  for (const TGlobalMenuEntry& entry : AEntries) {
    if (!entry.Visible || entry.Path.isEmpty()) continue;
    QString key;
    QMenu* parent = nullptr;
    for (const QString& part : entry.Path) {
      key += u'/' + part;
      QMenu*& menu = menus[key];
      if (!menu) {
        menu = parent ? parent->addMenu(part) : menuBar()->addMenu(part);
        if (AMade) AMade->append(menu);
      }
      parent = menu;
    }
    const auto click = entry.OnClick;
    QAction* action = parent->addAction(entry.Caption.In(language), this, [click] {
      try {
        if (click) click();
      } catch (const Exception& e) {
        ShowFormError(FormErrorText(e));
      }
    });
    if (AMade) action->setProperty("nwmFormEntry", true);
  }
}

void TClientMainWindow::BuildFormMenus(TPluginForm* AForm) {
  // The previous form's entries and the menus made for them go.
  for (QAction* section : menuBar()->actions())
    if (QMenu* menu = section->menu()) {
      QList<QMenu*> menus = menu->findChildren<QMenu*>();
      menus << menu;
      for (QMenu* sub : menus)
        for (QAction* action : sub->actions())
          if (action->property("nwmFormEntry").toBool()) delete action;
    }
  for (const QPointer<QMenu>& menu : FFormMenus) delete menu.data();  // a sub-menu may have gone with its parent
  FFormMenus.clear();
  if (AForm) AddMenuEntries(AForm->GlobalMenuEntries(), &FFormMenus);
}

void TClientMainWindow::BuildReminderMenu() {
  const bool english = TCVBLang::ActiveLanguage() == u"en";
  QMenu* reminders = menuBar()->addMenu(english ? QStringLiteral("Reminders") : QStringLiteral("Erinnerungen"));
  reminders->addAction(english ? QStringLiteral("Due reminders") : QStringLiteral("Fällige Erinnerungen"), this, [this, english] {
    auto* form = new TfrmReminders(FSession.Database(), FTabs);
    FTabs->setCurrentIndex(FTabs->addTab(form, english ? QStringLiteral("Reminders") : QStringLiteral("Erinnerungen")));
  });
}

void TClientMainWindow::BuildReportMenu() {
  const QString language = TCVBLang::ActiveLanguage();
  FReportButtons.clear();
  QMenu* reports = nullptr;
  for (TReportingPlugin* source : TReportingPlugin::Sources()) {
    if (!source->ReadRefusal().isEmpty()) continue;  // a source the user may not read shows no entry
    for (const TReportTemplateSource& templateSource : source->TemplateSources()) {
      if (!reports) reports = menuBar()->addMenu(language == u"en" ? QStringLiteral("Reports") : QStringLiteral("Berichte"));
      auto button = std::make_unique<TReportButton>();
      button->ReportingPlugin = source;
      button->TemplateSourceIdentifier = templateSource.Identifier;
      // Nothing else sets the source's parameters here: the source asks for them (or refuses) first.
      button->OnCanExecute = [source, identifier = templateSource.Identifier](TReportButton*, const QString&, int, int, int, const QVariant&,
                                                                              bool& ACanExecute, TReportButton::TReportInstanceData&) {
        const TReportTemplateSource* found = source->FindTemplateSource(identifier);
        if (found && source->OnPrepareMenuRun) source->OnPrepareMenuRun(source, *found, ACanExecute);
      };
      auto* popup = new TReportPopupMenu(*button, FSession.Database(), reports);
      const QString caption = language == u"en" && !templateSource.CaptionEn.isEmpty() ? templateSource.CaptionEn : templateSource.Caption;
      popup->setTitle(source->Caption(language) + QStringLiteral(": ") + caption);
      reports->addMenu(popup);
      FReportButtons.push_back(std::move(button));
    }
  }
}

QStringList TClientMainWindow::MenuOutline() const {
  QStringList lines;
  for (QAction* sectionAction : menuBar()->actions()) {
    lines.append(sectionAction->text());
    if (QMenu* menu = sectionAction->menu())
      for (QAction* action : menu->actions()) lines.append(QStringLiteral("  ") + action->text());
  }
  return lines;
}

void TClientMainWindow::OpenForm(const TFormManagerEntry& AEntry) {
  try {
    RequireFormRight(AEntry);
    for (const TLoadedModule& module : FSession.Modules().Modules()) {
      TClientPluginBase* plugin = module.Plugin->PluginObject();
      if (plugin->ModuleGUID() != AEntry.Module || !plugin->FormClasses()) continue;
      // Only client builds hand over form classes, and only their plug-in object is the GUI one.
      auto* gui = static_cast<TClientPluginBaseGUI*>(plugin);
      if (const TPluginFormClass* cls = gui->FindFormClass(AEntry.FormClass)) {
        FForms->Open(*gui, *cls, AEntry.Title.In(TCVBLang::ActiveLanguage()));
        return;
      }
    }
    throw Exception(QStringLiteral("No module offers the form %1").arg(AEntry.FormClass));
  } catch (const Exception& e) {
    ShowFormError(FormErrorText(e));
  }
}
