/*
 * Shows the tree model in a tree view and keeps the clerk's current person in step with it. Calls
 * into the model from events (current node changed, Enter, Space, F5) run through Report, which
 * raises FReporting and turns an exception into a later message. A selection the model asks for
 * while FReporting is raised is queued until that event is done. Mouse presses and cursor moves
 * ask OnMayChangePerson before the current node changes.
 */
#include "plugins/src/persons-ui/_PersonStructureViewerWidget.h"

#include "host/rtl/Exceptions.h"
#include "host/ui/FormErrors.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPrinter>
#include <QTextDocument>

TPersonStructureViewer::TPersonStructureViewer(QWidget* AParent, TCustomPersonStructureViewer* AViewer)
    : QTreeView(AParent), FViewer(AViewer ? *AViewer : *new TCustomPersonStructureViewer(this)) {
  setObjectName(QStringLiteral("PersonStructureViewer"));
  setHeaderHidden(true);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setFrameShape(QFrame::NoFrame);
  setModel(&FViewer);
  setDropIndicatorShown(true);
  setAutoScroll(true);  // scrolls while a drag nears the top or bottom edge
  SetCanEdit(FViewer.CanEdit());
  connect(&FViewer, &TCustomPersonStructureViewer::SelectionRequested, this, [this](const QModelIndex& AIndex) {
    // Asked while the view reports its current node (the form going back to its person): after that.
    if (FReporting > 0)
      QMetaObject::invokeMethod(this, [this, node = QPersistentModelIndex(AIndex)] { Select(node); }, Qt::QueuedConnection);
    else
      Select(AIndex);
  });
  // Without preloading, expanding a node also selects it.
  connect(this, &QTreeView::expanded, this, [this](const QModelIndex& AIndex) {
    if (!FViewer.PreloadAll()) setCurrentIndex(AIndex);
  });
}

void TPersonStructureViewer::SetCanEdit(bool AValue) {
  FViewer.SetCanEdit(AValue);
  setDragEnabled(AValue);
  setAcceptDrops(AValue);
  // Dragging, dropping and the mode are set together, so a tree that can't be edited neither
  // starts drags nor accepts drops.
  setDragDropMode(AValue ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
  setDefaultDropAction(Qt::MoveAction);
}

void TPersonStructureViewer::Select(const QModelIndex& AIndex) {
  if (AIndex.isValid()) {
    setCurrentIndex(AIndex);
    scrollTo(AIndex);
  } else {
    clearSelection();
  }
}

void TPersonStructureViewer::Report(const std::function<void()>& AReport) {
  ++FReporting;
  // EAbort ends the report silently; any other std::exception becomes a message shown later, so no
  // exception leaves the event handler into Qt.
  try {
    AReport();
  } catch (const EAbort&) {
  } catch (const std::exception& e) {
    ShowFormErrorLater(FormErrorText(e));
  }
  --FReporting;
}

void TPersonStructureViewer::currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious) {
  // The base runs first, so the view's current index is already ACurrent when the model hears of
  // it.
  QTreeView::currentChanged(ACurrent, APrevious);
  Report([this, ACurrent] { FViewer.SetSelectedIndex(ACurrent); });
}

// The form's question comes before Qt moves the current node (never from inside that move).
void TPersonStructureViewer::mousePressEvent(QMouseEvent* AEvent) {
  const QModelIndex at = indexAt(AEvent->position().toPoint());
  // Only a press on another node asks; a press on the current node or on empty space goes straight
  // to the base. Accepting and returning keeps Qt from moving the current node.
  if (at.isValid() && at != currentIndex() && OnMayChangePerson && !OnMayChangePerson()) {
    AEvent->accept();
    return;
  }
  QTreeView::mousePressEvent(AEvent);
}

QModelIndex TPersonStructureViewer::moveCursor(CursorAction AAction, Qt::KeyboardModifiers AModifiers) {
  const QModelIndex next = QTreeView::moveCursor(AAction, AModifiers);
  // Returning the current index leaves the cursor where it is when the form refuses.
  if (next.isValid() && next != currentIndex() && OnMayChangePerson && !OnMayChangePerson()) return currentIndex();
  return next;
}

void TPersonStructureViewer::keyPressEvent(QKeyEvent* AEvent) {
  switch (AEvent->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
    case Qt::Key_Space:
      Report([this] { FViewer.PersonClick(); });
      AEvent->accept();
      return;
    case Qt::Key_F5:
      Report([this] { FViewer.Reload(); });
      AEvent->accept();
      return;
    default:
      QTreeView::keyPressEvent(AEvent);
  }
}

QStringList TPersonStructureViewer::ShownLines() const {
  return FViewer.PrintLines([this](const QModelIndex& AIndex) { return isExpanded(AIndex); });
}

void TPersonStructureViewer::Print(QPrinter& APrinter, const QString& ATitle) const {
  // The title and each line are HTML-escaped, and pre keeps the two-blank indent of the levels.
  QString html = QStringLiteral("<h2>%1</h2><pre>").arg(ATitle.toHtmlEscaped());
  for (const QString& line : ShownLines()) html += line.toHtmlEscaped() + u'\n';
  html += QStringLiteral("</pre>");
  QTextDocument document;
  document.setHtml(html);
  document.print(&APrinter);
}

void TPersonStructureViewer::PrintToPdf(const QString& AFileName, const QString& ATitle) const {
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(AFileName);
  Print(printer, ATitle);
}
