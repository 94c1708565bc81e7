#pragma once
// A grid over a record set: a QTableView whose current row and the record set's active row follow each
// other, whose selection is the record set's multi-selection, whose columns take the user's grid settings
// and which prints with a title.
#include "host/ui/UiExport.h"

#include "host/framework/GridSettings.h"

#include <QTableView>

class QPrinter;
class TQVCustomRecordSet;
class TQVRecordSetModel;

class NWM_UI_EXPORT TQVGridView : public QTableView {
  Q_OBJECT
public:
  explicit TQVGridView(QWidget* AParent = nullptr);
  ~TQVGridView() override;

  void SetRecordSet(TQVCustomRecordSet* ARecordSet);
  TQVCustomRecordSet* RecordSet() const;
  TQVRecordSetModel* RecordSetModel() const { return FModel; }

  // The columns as the user set them (order, widths in logical pixels, hidden ones), and back; fields the
  // settings do not name keep their place after those they name.
  TGridSettings Settings() const;
  void ApplySettings(const TGridSettings& ASettings);

  // Prints the title and the visible columns of every row as shown.
  void Print(QPrinter& APrinter, const QString& ATitle) const;
  void PrintToPdf(const QString& AFileName, const QString& ATitle) const;

protected:
  void currentChanged(const QModelIndex& ACurrent, const QModelIndex& APrevious) override;
  void selectionChanged(const QItemSelection& ASelected, const QItemSelection& ADeselected) override;

private:
  void FollowActiveRow(int ARow);
  QString HtmlTable(const QString& ATitle) const;

  TQVRecordSetModel* FModel;
  bool FSyncing = false;
};
