/*
 * Shows a choice of tree rows as breadcrumb text in a read-only line edit, with the tree as a
 * popup opened by the button. FSelected holds the chosen IDs in choice order. SetItems builds the
 * tree, SetSelectedIDs filters the IDs and mirrors them into check boxes, and ShowText rebuilds
 * the text from each ID's path. FShowing marks changes the code makes itself, so only the user's
 * clicks count as a new choice and only those emit SelectionChanged.
 */
#include "host/ui/QVBreadcrumbTreeEdit.h"

#include "host/ui/SmallWidgets.h"

#include <QHBoxLayout>
#include <algorithm>
#include <QHash>
#include <QLineEdit>
#include <QToolButton>
#include <QTreeWidget>

TQVBreadcrumbTreeEdit::TQVBreadcrumbTreeEdit(QWidget* AParent)
    : QWidget(AParent), FText(new QLineEdit(this)), FButton(new QToolButton(this)), FTree(new QTreeWidget(this)) {
  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);
  FText->setReadOnly(true);
  FButton->setText(QStringLiteral("..."));
  layout->addWidget(FText, 1);
  layout->addWidget(FButton);
  // The tree is a popup window of its own, outside the layout; ShowTree places it.
  FTree->setWindowFlags(Qt::Popup);
  FTree->setHeaderHidden(true);
  FTree->setObjectName(QStringLiteral("breadcrumbTree"));
  connect(FButton, &QToolButton::clicked, this, &TQVBreadcrumbTreeEdit::ShowTree);
  connect(FTree, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* AItem) {
    if (FShowing || !FMulti) return;
    const qint64 id = AItem->data(0, Qt::UserRole).toLongLong();
    // Removing first keeps each ID once. A row checked again moves to the end, so the text lists
    // rows in the order they were checked.
    FSelected.removeAll(id);
    if (AItem->checkState(0) == Qt::Checked) FSelected << id;
    ShowText();
    Q_EMIT SelectionChanged();
  });
  connect(FTree, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* AItem) {
    if (FMulti) return;
    FSelected = {AItem->data(0, Qt::UserRole).toLongLong()};
    ShowText();
    FTree->hide();
    Q_EMIT SelectionChanged();
  });
}

void TQVBreadcrumbTreeEdit::SetItems(const QList<TQVTreeItem>& AItems) {
  FItems = AItems;
  FShowing = true;
  FTree->clear();
  // Maps each ID to its tree item so a child can find its parent's item.
  QHash<qint64, QTreeWidgetItem*> made;
  // Parents first: rows whose parent is not there (yet) are roots.
  QList<TQVTreeItem> pending = AItems;
  while (!pending.isEmpty()) {
    bool progress = false;
    for (int i = 0; i < pending.size();) {
      const TQVTreeItem& item = pending[i];
      // A parent counts only when it is another row of the list; a ParentID of 0 or below, a
      // missing parent, or a row naming itself makes a root.
      const bool knownParent = item.ParentID > 0 && std::any_of(AItems.begin(), AItems.end(), [&](const TQVTreeItem& AOther) {
                                 return AOther.ID == item.ParentID && AOther.ID != item.ID;
                               });
      QTreeWidgetItem* parent = knownParent ? made.value(item.ParentID) : nullptr;
      // The parent is not made yet, so the row waits for a later pass. With rows 1 (root), 2
      // (parent 3) and 3 (parent 1), the first pass makes 1 and 3 and the second puts 2 under 3.
      if (knownParent && !parent) {
        ++i;
        continue;
      }
      auto* node = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(FTree);
      node->setText(0, item.Text);
      node->setData(0, Qt::UserRole, item.ID);
      if (item.Colour != 0) node->setIcon(0, ColourIcon(QColor(QRgb(item.Colour)), 12));
      made.insert(item.ID, node);
      pending.removeAt(i);
      progress = true;
    }
    if (!progress) {  // a cycle of parents: the rest become roots
      for (const TQVTreeItem& item : pending) {
        auto* node = new QTreeWidgetItem(FTree);
        node->setText(0, item.Text);
        node->setData(0, Qt::UserRole, item.ID);
        made.insert(item.ID, node);
      }
      pending.clear();
    }
  }
  FTree->expandAll();
  FShowing = false;
  // Reapplies the earlier choice to the new tree, dropping IDs that are no longer present.
  SetSelectedIDs(FSelected);
}

void TQVBreadcrumbTreeEdit::SetMultiSelect(bool AMulti) {
  FMulti = AMulti;
  // Going to single choice keeps only the first chosen ID.
  if (!FMulti && FSelected.size() > 1) FSelected = {FSelected.first()};
  SetSelectedIDs(FSelected);
}

QTreeWidgetItem* TQVBreadcrumbTreeEdit::ItemOf(qint64 AID) const {
  for (QTreeWidgetItemIterator it(FTree); *it; ++it)
    if ((*it)->data(0, Qt::UserRole).toLongLong() == AID) return *it;
  return nullptr;
}

QList<qint64> TQVBreadcrumbTreeEdit::SelectedIDs() const { return FSelected; }

void TQVBreadcrumbTreeEdit::SetSelectedIDs(const QList<qint64>& AIDs) {
  const QList<qint64> wanted = AIDs;  // may be FSelected itself
  FSelected.clear();
  for (qint64 id : wanted)
    if (ItemOf(id) && !FSelected.contains(id) && (FMulti || FSelected.isEmpty())) FSelected << id;
  FShowing = true;
  for (QTreeWidgetItemIterator it(FTree); *it; ++it) {
    if (FMulti) (*it)->setCheckState(0, FSelected.contains((*it)->data(0, Qt::UserRole).toLongLong()) ? Qt::Checked : Qt::Unchecked);
    else (*it)->setData(0, Qt::CheckStateRole, QVariant());
  }
  FShowing = false;
  ShowText();
}

QString TQVBreadcrumbTreeEdit::Path(qint64 AID) const {
  QStringList parts;
  // Walks up to the root and prepends each text, so "France" under the root "Europe" reads "Europe
  // > France".
  for (QTreeWidgetItem* item = ItemOf(AID); item; item = item->parent()) parts.prepend(item->text(0));
  return parts.join(QStringLiteral(" > "));
}

QString TQVBreadcrumbTreeEdit::Text() const { return FText->text(); }

void TQVBreadcrumbTreeEdit::ShowText() {
  QStringList paths;
  for (qint64 id : FSelected) paths << Path(id);
  FText->setText(paths.join(QStringLiteral("; ")));
}

void TQVBreadcrumbTreeEdit::ShowTree() {
  FTree->move(mapToGlobal(QPoint(0, height())));
  // Sized to the widget's width but at least 240 pixels wide, 280 pixels high, and placed right
  // below the widget.
  FTree->resize(qMax(width(), 240), 280);
  FTree->show();
}
