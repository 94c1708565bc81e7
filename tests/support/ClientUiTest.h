#pragma once
// Widget tests of the desktop client: the application, the pictures to look at, and a client session with
// its modules loaded and started in one language. Test programs including it define NWM_TEST_BUILD_DIR.
#include "host/data/AccessScope.h"
#include "host/framework/CVBLang.h"
#include "host/framework/HostMainInterface.h"
#include "host/framework/HostSession.h"
#include "host/framework/ScriptedMessageService.h"
#include "host/ui/ClientApplication.h"
#include "host/ui/ClientMainWindow.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QMenu>
#include <QMenuBar>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

// The application of a widget test, as the client's (its guard around events), made once and left to the
// process's end: the modules' widgets go before it.
inline void EnsureWidgetApplication(const char* AName) {
  if (QCoreApplication::instance())
    return;
  static int argc = 1;
  static QByteArray name;
  name = AName;
  static char* argv[] = {name.data(), nullptr};
  new TClientApplication(argc, argv);
}

// The widget's picture under the build folder's screenshots/, to look at.
inline void SaveScreenshot(QWidget* AWidget, const QString& AName) {
  const QString folder = QStringLiteral(NWM_TEST_BUILD_DIR) + QStringLiteral("/screenshots");
  QDir().mkpath(folder);
  EXPECT_TRUE(AWidget->grab().save(folder + QLatin1Char('/') + AName + QStringLiteral(".png")));
}

// A client session of the user ALogin ("tester" unless named) over ADatabaseUrl with AModules loaded and
// started in ALanguage (its texts and number formats), its messages scripted; ABeforeStart runs between
// opening the database and starting the modules.
inline void StartClientSession(std::unique_ptr<THostSession>& ASession, TScriptedMessageService*& AMessages,
                               const QString& ADatabaseUrl, const QStringList& AModules, const QString& ALanguage,
                               const std::function<void()>& ABeforeStart = {}, const QString& ALogin = QStringLiteral("tester")) {
  THostOptions options;
  options.DatabaseUrl = ADatabaseUrl;
  options.Modules = AModules;
  options.Startup = {hrmClient, false, false};
  options.Language = ALanguage;
  options.UserLogin = ALogin;
  ASession = std::make_unique<THostSession>(options);
  const QStringList errors = ASession->LoadModules();
  ASSERT_TRUE(errors.isEmpty()) << errors.join(u'\n').toStdString();
  ASession->OpenDatabase(true);
  if (ABeforeStart) {
    TSystemAccessScope seeding;  // the rows the test starts from, written before anybody logs in
    ABeforeStart();
  }
  const QStringList started = ASession->StartModules();
  ASSERT_TRUE(started.isEmpty()) << started.join(u'\n').toStdString();
  TCVBLang::SetLanguageOverride(ALanguage);
  ASession->Main().SetFormatSettings(ALanguage == u"de" ? TFormatSettings::German() : TFormatSettings::English());
  auto messages = std::make_unique<TScriptedMessageService>();
  AMessages = messages.get();
  ASession->Main().SetMessages(std::move(messages));
}

// Chooses the entry AEntry of the menu AMenu in the client's window as a user does and answers the tab then
// current (the form the entry opened); nullptr, a failure naming the menus there are, where there is no
// such entry.
inline QWidget* ChooseMenuEntry(TClientMainWindow& AWindow, const QString& AMenu, const QString& AEntry) {
  for (QAction* section : AWindow.menuBar()->actions())
    if (section->text() == AMenu && section->menu())
      for (QAction* action : section->menu()->actions())
        if (action->text() == AEntry) {
          action->trigger();
          QApplication::processEvents();
          return AWindow.findChild<QTabWidget*>()->currentWidget();
        }
  ADD_FAILURE() << "no entry " << AEntry.toStdString() << " in " << AWindow.MenuOutline().join(u'\n').toStdString();
  return nullptr;
}
