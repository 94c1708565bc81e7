#pragma once
// Finding and choosing a record: the record search dialog (a search mode, a text and the rows found in a
// grid; choosing a row answers its id) behind the main interface's record search, and the dialog of
// "Open record" (a table some module shows records of and an id, typed or found with the search).
#include "host/ui/UiExport.h"

#include "host/framework/RecordEditorService.h"
#include "host/framework/RecordSearch.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class TQVGridView;

class NWM_UI_EXPORT TQVRecordSearchDialog : public QDialog {
  Q_OBJECT
public:
  // A preset id above 0 shows that row (when the user may see it) to start from; raises for an unknown
  // table.
  TQVRecordSearchDialog(TDatabase& ADatabase, const QString& ATable, const QString& ACaption, qint64 APresetID,
                        QWidget* AParent = nullptr);
  ~TQVRecordSearchDialog() override;

  TRecordSearch& Search() { return FSearch; }
  QComboBox* ModeBox() const { return FModes; }
  QLineEdit* TextEdit() const { return FText; }
  TQVGridView* Grid() const { return FGrid; }
  // A module's dialog: its own window title (in place of "Find a record: caption") and a text above the
  // search line (none when empty).
  void SetTitle(const QString& ATitle);
  void SetText(const QString& AText);
  QLabel* TextLabel() const { return FTextLabel; }
  // Reads the rows for the mode and text shown; the first row becomes current.
  void RunSearch();
  // The id of the grid's current row; -1 without one.
  qint64 ChosenID() const;

  // OK answers 1 with a row chosen (without one nothing happens); Esc, Cancel and closing answer 2.
  void accept() override;
  void reject() override;

private:
  void SetTexts();
  void ShowCount();

  TRecordSearch FSearch;
  QString FCaption;
  QString FTitle;
  QLabel* FTextLabel;
  QComboBox* FModes;
  QLineEdit* FText;
  TQVGridView* FGrid;
  QLabel* FModeLabel;
  QLabel* FCount;
  QPushButton* FFind;
};

// The service the desktop client installs (IMainInterface::RecordSearch), on the host's database.
class NWM_UI_EXPORT TQtRecordSearchService : public IRecordSearchService {
public:
  bool SearchRecord(const QString& ATable, const QString& ACaption, qint64& AID) override;
  bool SearchRecordIn(const QString& ATable, const QString& ATitle, const QString& AText, const QString& ADialog, qint64& AID) override;
};

// "Open record": the table (those some module's table actions show) and the record's id; "Search..."
// asks the table's handler to search one and takes the id it answers.
class NWM_UI_EXPORT TQVOpenRecordDialog : public QDialog {
  Q_OBJECT
public:
  explicit TQVOpenRecordDialog(QWidget* AParent = nullptr);

  QComboBox* TableBox() const { return FTables; }
  QLineEdit* IDEdit() const { return FID; }
  QString Table() const;
  // The id typed, -1 when it is no whole number above 0.
  qint64 ID() const;
  // "Search...": the table's handler searches, starting from the id typed; a chosen id replaces it.
  void SearchID();

  // OK answers 1 with a table and an id (else the window says what is missing); Esc answers 2.
  void accept() override;
  void reject() override;

private:
  QComboBox* FTables;
  QLineEdit* FID;
  QLabel* FError;
};
