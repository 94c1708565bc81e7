#pragma once
// A horizontal header with a caption row over groups of columns: QHeaderView has no banded header, so
// this one paints a band over each run of neighbouring visible columns of a group above their own
// captions. Columns of no group keep one caption over both rows. Resizing, moving and sorting stay
// QHeaderView's own.
#include "host/ui/UiExport.h"

#include <QHeaderView>
#include <QList>
#include <QRect>
#include <QString>

class NWM_UI_EXPORT TQVGroupHeaderView : public QHeaderView {
  Q_OBJECT
public:
  struct TGroup {
    QString Caption;
    QList<int> Sections;  // logical indexes
  };
  // A band as painted: a run of neighbouring visible columns of one group, in visual order.
  struct TBand {
    int Group = -1;
    int FirstVisual = -1;
    int LastVisual = -1;
    QRect Rect;  // in the header's viewport
  };

  explicit TQVGroupHeaderView(QWidget* AParent = nullptr);

  // No groups: a plain one-row header.
  void SetGroups(const QList<TGroup>& AGroups);
  const QList<TGroup>& Groups() const { return FGroups; }
  // The group of a logical section, -1 for none.
  int GroupOf(int ALogical) const;
  QList<TBand> Bands() const;
  // The height of the caption row (0 without groups).
  int BandHeight() const;

  QSize sizeHint() const override;

protected:
  void paintSection(QPainter* APainter, const QRect& ARect, int ALogical) const override;

private:
  void PaintBand(QPainter* APainter, const QRect& ARect, const QString& AText, int ALogical) const;
  int RowHeight() const;

  QList<TGroup> FGroups;
};
