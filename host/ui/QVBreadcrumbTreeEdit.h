#pragma once
// A choice of rows of a tree shown as breadcrumbs ("Parent > Child", several joined by "; "): the button
// opens the tree, whose rows carry their colour as icon; with multi-selection each row has a check box,
// else a click chooses the row and closes the tree.
#include "host/ui/UiExport.h"

#include "host/framework/CVBFilterControls.h"

#include <QWidget>

class QLineEdit;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

class NWM_UI_EXPORT TQVBreadcrumbTreeEdit : public QWidget {
  Q_OBJECT
public:
  explicit TQVBreadcrumbTreeEdit(QWidget* AParent = nullptr);
  void SetItems(const QList<TQVTreeItem>& AItems);
  void SetMultiSelect(bool AMulti);
  bool MultiSelect() const { return FMulti; }
  QList<qint64> SelectedIDs() const;
  void SetSelectedIDs(const QList<qint64>& AIDs);
  // The breadcrumbs of the chosen rows as shown.
  QString Text() const;
  QTreeWidget* Tree() const { return FTree; }
  void ShowTree();

Q_SIGNALS:
  // The user changed the choice.
  void SelectionChanged();

private:
  QString Path(qint64 AID) const;
  void ShowText();
  QTreeWidgetItem* ItemOf(qint64 AID) const;

  QLineEdit* FText;
  QToolButton* FButton;
  QTreeWidget* FTree;
  QList<TQVTreeItem> FItems;
  QList<qint64> FSelected;
  bool FMulti = true;
  bool FShowing = false;
};
