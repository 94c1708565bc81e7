#pragma once
// The due reminders in a grid with "Open" and "Close" (done) for the selected row; a thin window over
// TRememberList.
#include "host/ui/UiExport.h"

#include "host/modules/RememberClient.h"

#include <QWidget>

class QAbstractTableModel;
class QPushButton;
class QTableView;
class TReminderModel;

class NWM_UI_EXPORT TfrmReminders : public QWidget {
public:
  TfrmReminders(TDatabase& ADb, QWidget* AParent = nullptr);
  ~TfrmReminders() override;
  TRememberList& List() { return FList; }
  QTableView* Grid() const { return FGrid; }
  QPushButton* OpenButton() const { return FOpen; }
  QPushButton* CloseButton() const { return FClose; }
  void Reload();

private:
  int CurrentRow() const;
  TRememberList FList;
  TReminderModel* FModel;
  QTableView* FGrid;
  QPushButton* FOpen;
  QPushButton* FClose;
};
