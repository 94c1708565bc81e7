#pragma once
// The client's "Benutzer" window for administrators: the users (login, name, administrator, address) and,
// for the chosen user, a tab per access-filter page the loaded modules hand out (the lists of agencies and
// societies, for one) and the tab "Rechte": every grantable right by module, checked when granted;
// checking grants it, unchecking revokes it. Opened from the administrators' menu entry
// "Verwaltung/Benutzer" of the main window.
#include "host/ui/UiExport.h"

#include <QList>
#include <QWidget>

#include <memory>

class QLabel;
class QTabWidget;
class QTreeWidget;
class QTreeWidgetItem;
class TDatabase;
class TPluginForm;
class TQVGridView;
class TUsersAdministration;

class NWM_UI_EXPORT TQVUsersWindow : public QWidget {
public:
  // Raises for anybody but an administrator.
  explicit TQVUsersWindow(TDatabase& ADatabase, QWidget* AParent = nullptr);
  ~TQVUsersWindow() override;

  TUsersAdministration& Administration() const { return *FAdministration; }
  TQVGridView* Users() const { return gvUsers; }
  // The access-list pages (the rights tab comes after them).
  int PageCount() const;
  TPluginForm* Page(int AIndex) const;
  QTreeWidget* Rights() const { return tvRights; }
  // The item of the right named "MODULE/NUMBER" (the second column), nullptr when none.
  QTreeWidgetItem* RightItem(const QString& AName) const;
  QTabWidget* Pages() const { return FPages; }
  // Chooses the user with that login (false: no such user).
  bool ChooseUser(const QString& ALogin);

private:
  void SetLanguage();
  void UserChanged();
  void FillRights();

  std::unique_ptr<TUsersAdministration> FAdministration;
  TQVGridView* gvUsers;
  QLabel* lblNoAddress;
  QTabWidget* FPages;
  QWidget* tbsRights;
  QLabel* lblAdministratorRights;
  QTreeWidget* tvRights;
  int FAccessPages = 0;
  bool FFilling = false;
};
