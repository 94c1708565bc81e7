/*
 * Holds small reusable widgets and helpers. TFlowLayout places items left to right and wraps them
 * into new rows. TCallOutPopup is a frameless tool window that closes on Escape or on a click in
 * another window. TFoldableGroupBox hides its content behind a header button and can keep its
 * folded state in a settings store. ColourIcon draws a filled square icon at several scale
 * factors.
 */
#include "host/ui/SmallWidgets.h"

#include "host/framework/SettingsStore.h"

#include <QApplication>
#include <QCursor>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmap>
#include <QToolButton>
#include <QVBoxLayout>

// --- TFlowLayout ---

TFlowLayout::TFlowLayout(QWidget* AParent, int ASpacing) : QLayout(AParent), FSpacing(ASpacing) {}

// takeAt returns null once the list is empty, which ends the loop; the layout owns its items and
// deletes them.
TFlowLayout::~TFlowLayout() {
  while (QLayoutItem* item = takeAt(0)) delete item;
}

void TFlowLayout::addItem(QLayoutItem* AItem) { FItems.append(AItem); }

void TFlowLayout::InsertWidget(int AIndex, QWidget* AWidget) {
  addChildWidget(AWidget);
  // The index is clamped, so -1 or a number past the end inserts at the front or at the end.
  FItems.insert(qBound(0, AIndex, int(FItems.size())), new QWidgetItem(AWidget));
  invalidate();
}

QLayoutItem* TFlowLayout::takeAt(int AIndex) {
  return AIndex >= 0 && AIndex < FItems.size() ? FItems.takeAt(AIndex) : nullptr;
}

// The minimum is the largest single item plus margins, since each item can take a row of its own.
QSize TFlowLayout::minimumSize() const {
  QSize size;
  for (const QLayoutItem* item : FItems) size = size.expandedTo(item->minimumSize());
  const QMargins m = contentsMargins();
  return size + QSize(m.left() + m.right(), m.top() + m.bottom());
}

void TFlowLayout::setGeometry(const QRect& ARect) {
  QLayout::setGeometry(ARect);
  DoLayout(ARect, false);
}

// Returns the height used for the width of ARect. With ATestOnly it only measures and moves
// nothing. Example: area width 100, spacing 6, items 60 and 50 wide: the first goes at x 0, x
// becomes 66, and 66+50 exceeds 100, so the second starts a new row.
int TFlowLayout::DoLayout(const QRect& ARect, bool ATestOnly) const {
  const QMargins m = contentsMargins();
  const QRect area = ARect.adjusted(m.left(), m.top(), -m.right(), -m.bottom());
  int x = area.x();
  int y = area.y();
  int lineHeight = 0;
  for (QLayoutItem* item : FItems) {
    if (item->isEmpty()) continue;  // a hidden widget takes no place and no spacing
    const QSize hint = item->sizeHint();
    // The wrap needs lineHeight > 0, so an item wider than the area still goes on a row of its own
    // and never leaves an empty row above it.
    if (x + hint.width() > area.right() + 1 && lineHeight > 0) {
      x = area.x();
      y += lineHeight + FSpacing;
      lineHeight = 0;
    }
    if (!ATestOnly) item->setGeometry(QRect(QPoint(x, y), hint));
    x += hint.width() + FSpacing;
    lineHeight = qMax(lineHeight, hint.height());
  }
  // The result counts from the top of ARect, including both margins.
  return y + lineHeight - ARect.y() + m.bottom();
}

// --- TCallOutPopup ---

TCallOutPopup::TCallOutPopup(QWidget* AParent) : QFrame(AParent, Qt::Tool | Qt::FramelessWindowHint) {
  setFrameShape(QFrame::Box);
  setAttribute(Qt::WA_ShowWithoutActivating, false);
  // The filter is application-wide so that it sees clicks in any window, not only in the popup.
  qApp->installEventFilter(this);
}

TCallOutPopup::~TCallOutPopup() { qApp->removeEventFilter(this); }

void TCallOutPopup::ShowAt(QWidget* AAnchor) {
  adjustSize();
  // Without an anchor the popup opens at the mouse position; otherwise it opens just below the
  // anchor's lower left corner.
  move(AAnchor ? AAnchor->mapToGlobal(QPoint(0, AAnchor->height())) : QCursor::pos());
  show();
  raise();
  activateWindow();
}

// Its own window, or a window opened from it (a dialog whose parent chain leads to it).
bool TCallOutPopup::IsOwnWindow(QWidget* AWidget) const {
  // The walk jumps from window to parent window, so a dialog opened from the popup, even through
  // other dialogs, counts as its own.
  for (QWidget* w = AWidget ? AWidget->window() : nullptr; w; w = w->parentWidget() ? w->parentWidget()->window() : nullptr)
    if (w == this) return true;
  return false;
}

bool TCallOutPopup::eventFilter(QObject* AWatched, QEvent* AEvent) {
  if (isVisible() && AEvent->type() == QEvent::MouseButtonPress) {
    auto* widget = qobject_cast<QWidget*>(AWatched);
    // Only presses whose target is a top-level window are checked.
    if (widget && widget->isWindow() && !IsOwnWindow(widget)) hide();
  }
  return QFrame::eventFilter(AWatched, AEvent);
}

void TCallOutPopup::keyPressEvent(QKeyEvent* AEvent) {
  if (AEvent->key() == Qt::Key_Escape) {
    hide();
    return;
  }
  QFrame::keyPressEvent(AEvent);
}

// --- TFoldableGroupBox ---

TFoldableGroupBox::TFoldableGroupBox(const QString& ATitle, QWidget* AParent)
    : QWidget(AParent), FHeader(new QToolButton(this)), FContent(new QWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  FHeader->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FHeader->setAutoRaise(true);
  FHeader->setArrowType(Qt::DownArrow);
  FHeader->setText(ATitle);
  layout->addWidget(FHeader);
  layout->addWidget(FContent);
  // Each click on the header flips the folded state.
  connect(FHeader, &QToolButton::clicked, this, [this] { SetFolded(!FFolded); });
}

void TFoldableGroupBox::SetTitle(const QString& ATitle) { FHeader->setText(ATitle); }

QString TFoldableGroupBox::Title() const { return FHeader->text(); }

void TFoldableGroupBox::SetFolded(bool AFolded) {
  // An unchanged state writes nothing and emits no signal.
  if (FFolded == AFolded) return;
  FFolded = AFolded;
  FContent->setVisible(!AFolded);
  FHeader->setArrowType(AFolded ? Qt::RightArrow : Qt::DownArrow);
  if (FStore) FStore->WriteBoolean(QStringLiteral("FoldableGroups"), FQualifier, AFolded);
  Q_EMIT FoldedChanged(AFolded);
}

void TFoldableGroupBox::SetStateStore(TSettingsStore* AStore, const QString& AQualifier) {
  // The store is left unset while the saved state is read and applied, so applying it does not
  // write it straight back; the current state is the default when nothing is saved.
  FStore = nullptr;
  FQualifier = AQualifier;
  if (AStore) SetFolded(AStore->ReadBoolean(QStringLiteral("FoldableGroups"), AQualifier, FFolded));
  FStore = AStore;
}

QIcon ColourIcon(const QColor& AColour, int ASize) {
  // Drawn for the usual scale factors, so a scaled screen gets a sharp icon of the same logical size.
  QIcon icon;
  for (const qreal ratio : {1.0, 1.25, 1.5, 2.0, 3.0}) {
    const int pixels = qRound(ASize * ratio);
    QPixmap pixmap(pixels, pixels);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setPen(AColour.darker(160));
    painter.setBrush(AColour);
    // The outline is drawn one pixel in from the right and bottom edges so that it fits inside the
    // pixmap.
    painter.drawRect(0, 0, pixels - 1, pixels - 1);
    painter.end();
    // Each pixmap is marked with its ratio, so every one has the same logical size ASize and the
    // icon picks the one matching the screen.
    pixmap.setDevicePixelRatio(ratio);
    icon.addPixmap(pixmap);
  }
  return icon;
}
