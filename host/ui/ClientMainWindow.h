#pragma once
// The desktop client's main window: one menu per form-manager section (in the active language) with an
// entry per form; choosing one opens the form in a tab. A reports menu offers each template source's
// templates to preview, print or save; "Erinnerungen" shows the due reminders; "Datensatz öffnen" opens a
// record of a table by its id (typed or searched); "Sprache" switches the language of every window. The
// modules' global menu entries (the import menu's, for one) follow the form sections. Administrators get
// "Verwaltung/Benutzer": the users and their access-list pages.
#include "host/ui/UiExport.h"

#include <QMainWindow>
#include <QPointer>

#include <memory>
#include <vector>

class QMenu;
class QTabWidget;
class TClientStartPage;
class TPluginForm;
class TPluginFormTabs;
class TReportButton;
class THostSession;
struct TFormManagerEntry;
struct TGlobalMenuEntry;

class NWM_UI_EXPORT TClientMainWindow : public QMainWindow {
public:
  explicit TClientMainWindow(THostSession& ASession);
  ~TClientMainWindow() override;
  // Rebuilds the menus (after a change of language).
  void BuildMenus();
  // The menus as text: "Section" lines followed by "  Title" lines, in menu order.
  QStringList MenuOutline() const;
  // Shows record AID of ATable through the table's action handler and answers the handler's answer (above
  // 0: shown); raises when no module shows records of the table.
  qint64 OpenRecord(const QString& ATable, qint64 AID);
  // OpenRecord for the user: a record that cannot be shown (missing, hidden from him, refused by its editor)
  // ends in what he is to be told, empty when it was shown; AAnswer receives the handler's answer (0 when it
  // failed).
  QString OpenRecordForUser(const QString& ATable, qint64 AID, qint64* AAnswer = nullptr);
  // "Datensatz öffnen": asks for the table and the id (or a search), then opens the record.
  void OpenRecordByDialog();
  // The user's switch of language: the modules, the menus, the open forms and every window's texts.
  void ChangeLanguage(const QString& ALanguage);
  // The address card of the address in a tab of its own (the tab of that address when open); answers it.
  class TQVAddressCard* ShowAddress(qint64 AAddressID);
  // "Adressen": the address list in a tab of its own (its open tab when there is one); a double-click opens
  // the address card. Answers it.
  class TQVAddressListWindow* ShowAddresses();
  // The administrators' "Benutzer" window in a tab of its own (its open tab when there is one); answers it.
  // Raises for anybody else.
  class TQVUsersWindow* ShowUsers();
  // The open forms (one per class).
  TPluginFormTabs& Forms() const { return *FForms; }
  // The start page ("Startseite") as the first tab, current, when the modules offer items for it (nwmclient
  // shows it at start); answers it, nullptr without items.
  TClientStartPage* ShowStartPage();
  TClientStartPage* StartPage() const;

protected:
  // Closing asks every open form whether it may close; one answering no keeps the window open.
  void closeEvent(QCloseEvent* AEvent) override;

private:
  void OpenForm(const TFormManagerEntry& AEntry);
  // A module's request (main interface) to show form AFormIndex of its form list with a parameter text.
  void OpenRequestedForm(const QString& AModuleGUID, int AFormIndex, const QString& AParams);

  // The modules' global menu entries.
  void BuildGlobalMenus();
  // Adds entries by their paths (menus made are remembered in AMade).
  void AddMenuEntries(const QList<TGlobalMenuEntry>& AEntries, QList<QPointer<QMenu>>* AMade);
  // The current form's own menu entries.
  void BuildFormMenus(TPluginForm* AForm);
  // Whether the user holds the right an entry names (entries naming none are open to all).
  static bool MayOpen(const TFormManagerEntry& AEntry);
  // Raises the refusal naming the entry's right unless the user holds it.
  static void RequireFormRight(const TFormManagerEntry& AEntry);
  void BuildReportMenu();
  // "Erinnerungen": the due reminders of every module.
  void BuildReminderMenu();
  void BuildRecordMenu();
  // "Adressen" with the list and a new address.
  void BuildAddressMenu();
  // "Verwaltung" with "Benutzer", for administrators only.
  void BuildAdministrationMenu();
  void BuildLanguageMenu();

  THostSession& FSession;
  QTabWidget* FTabs;
  TPluginFormTabs* FForms;
  QPointer<TClientStartPage> FStartPage;
  QList<QPointer<QMenu>> FFormMenus;  // made for the current form's entries
  std::vector<std::unique_ptr<TReportButton>> FReportButtons;  // behind the report menu's pop-ups
};
