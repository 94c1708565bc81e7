#pragma once
// The sales-partner tree on screen: a tree view over TCustomPersonStructureViewer. Its current node is
// the model's selected person; Enter and Space report the person, F5 reads the structure again; with
// CanEdit a person is dragged onto its new boss or onto empty space (out of the structure). Print and
// PrintToPdf print the tree as expanded with a title.
#include "plugins/src/persons-ui/_PersonStructureViewer.h"

#include <QTreeView>

#include <functional>

class QPrinter;

class TPersonStructureViewer : public QTreeView {
public:
  // Over AViewer (a form's), or over a model of its own when none is given.
  explicit TPersonStructureViewer(QWidget* AParent = nullptr, TCustomPersonStructureViewer* AViewer = nullptr);
  TCustomPersonStructureViewer& Viewer() { return FViewer; }
  // Also switches dragging on or off.
  void SetCanEdit(bool AValue);
  // The lines of the tree as expanded now.
  QStringList ShownLines() const;
  void Print(QPrinter& APrinter, const QString& ATitle) const;
  void PrintToPdf(const QString& AFileName, const QString& ATitle) const;
  // Asked before the clerk chooses another person by a click or a key (false: the person shown stays).
  std::function<bool()> OnMayChangePerson;

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void mousePressEvent(QMouseEvent* AEvent) override;
  QModelIndex moveCursor(CursorAction AAction, Qt::KeyboardModifiers AModifiers) override;
  void currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious) override;

private:
  // A person reported: what the form raises (a refused save of the person shown) is shown once the view
  // is done with its current node.
  void Report(const std::function<void()>& AReport);
  void Select(const QModelIndex& AIndex);
  TCustomPersonStructureViewer& FViewer;
  int FReporting = 0;
};
