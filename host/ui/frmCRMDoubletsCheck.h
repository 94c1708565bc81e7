#pragma once
// The host's doublet-check window, opened beside the form that asked for it (not modal): the doublets of
// a table in a grid, the records of a group together; "Check again" runs the check anew.
#include "host/ui/UiExport.h"

#include "host/data/DoubletCheck.h"

#include <QDialog>

class QLabel;
class QPushButton;
class QTableView;
class TDatabase;

class NWM_UI_EXPORT TfrmCRMDoubletsCheck : public QDialog {
public:
  TfrmCRMDoubletsCheck(TDatabase& ADb, TDoubletCheckSettings ASettings, QWidget* AParent = nullptr);

  // Runs the check; an error goes to the host's message service and leaves the grid empty.
  void Check();
  TDoubletCheckList& List() { return *FList; }
  QTableView* Grid() const { return FGrid; }
  // "3 groups with 7 records", or that there are none.
  QString Summary() const;

private:
  TDoubletCheckList* FList;
  QTableView* FGrid;
  QLabel* FSummary;
  QPushButton* FCheck;
};
