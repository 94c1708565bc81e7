/*
 * Paints a caption band over each run of neighbouring visible columns of a group, above the
 * header's own captions. SetGroups stores the groups, then asks for a new size and a repaint,
 * because sizeHint adds one caption row while any group exists. Bands walks the sections in visual
 * order and joins neighbouring visible members of one group into one rectangle. paintSection draws
 * a grouped section's own caption under the band row, then only its own slice of the band's full
 * rectangle, so the band is whole once every section of the run is painted.
 */
#include "host/ui/QVGroupHeaderView.h"

#include <QPainter>
#include <QStyleOptionHeader>

TQVGroupHeaderView::TQVGroupHeaderView(QWidget* AParent) : QHeaderView(Qt::Horizontal, AParent) {}

void TQVGroupHeaderView::SetGroups(const QList<TGroup>& AGroups) {
  FGroups = AGroups;
  updateGeometry();
  viewport()->update();
}

int TQVGroupHeaderView::GroupOf(int ALogical) const {
  for (int g = 0; g < FGroups.size(); ++g)
    if (FGroups[g].Sections.contains(ALogical)) return g;
  return -1;
}

// The band row is as tall as the plain one-row header, so both rows match.
int TQVGroupHeaderView::RowHeight() const { return QHeaderView::sizeHint().height(); }

int TQVGroupHeaderView::BandHeight() const { return FGroups.isEmpty() ? 0 : RowHeight(); }

QSize TQVGroupHeaderView::sizeHint() const {
  QSize size = QHeaderView::sizeHint();
  size.setHeight(size.height() + BandHeight());
  return size;
}

QList<TQVGroupHeaderView::TBand> TQVGroupHeaderView::Bands() const {
  QList<TBand> bands;
  if (FGroups.isEmpty()) return bands;
  const int height = BandHeight();
  int previousGroup = -1;  // the group of the last visible section, -1 for none
  for (int visual = 0; visual < count(); ++visual) {
    const int logical = logicalIndex(visual);
    // A hidden section is skipped before previousGroup changes, so it does not split a run: with
    // A1, hidden X, A2 the band spans both A columns.
    if (isSectionHidden(logical)) continue;
    const int group = GroupOf(logical);
    const int left = sectionViewportPosition(logical);
    if (group >= 0) {
      if (group == previousGroup) {
        TBand& band = bands.last();
        band.LastVisual = visual;
        band.Rect.setRight(left + sectionSize(logical) - 1);
      } else {
        bands.append({group, visual, visual, QRect(left, 0, sectionSize(logical), height)});
      }
    }
    // A visible column of no group resets the run: visual order A1 A2 X A3 (A = group 0) gives two
    // bands, visual 0–1 and 3–3.
    previousGroup = group;
  }
  return bands;
}

void TQVGroupHeaderView::PaintBand(QPainter* APainter, const QRect& ARect, const QString& AText, int ALogical) const {
  QStyleOptionHeader option;
  initStyleOption(&option);
  option.rect = ARect;
  option.section = ALogical;
  option.text = AText;
  option.textAlignment = Qt::AlignCenter;
  option.position = QStyleOptionHeader::Middle;
  // A band is never pressed, hovered, highlighted or sorted.
  option.state &= ~(QStyle::State_Sunken | QStyle::State_On | QStyle::State_MouseOver);
  option.state |= QStyle::State_Raised;
  option.sortIndicator = QStyleOptionHeader::None;
  style()->drawControl(QStyle::CE_Header, &option, APainter, this);
}

void TQVGroupHeaderView::paintSection(QPainter* APainter, const QRect& ARect, int ALogical) const {
  const int group = GroupOf(ALogical);
  if (group < 0) {
    QHeaderView::paintSection(APainter, ARect, ALogical);
    return;
  }
  const int band = BandHeight();
  // The section's own caption goes below the band row; ungrouped sections above keep the full
  // height.
  QHeaderView::paintSection(APainter, ARect.adjusted(0, band, 0, 0), ALogical);
  const int visual = visualIndex(ALogical);
  for (const TBand& b : Bands()) {
    if (b.Group != group || visual < b.FirstVisual || visual > b.LastVisual) continue;
    QRect rect = b.Rect;
    // Band rectangles start at the viewport's top (y 0); moved to the section's top before
    // painting.
    rect.moveTop(ARect.top());
    APainter->save();
    APainter->setClipRect(ARect.left(), ARect.top(), ARect.width(), band);  // each section paints its part
    PaintBand(APainter, rect, FGroups[group].Caption, ALogical);
    APainter->restore();
    break;
  }
}
