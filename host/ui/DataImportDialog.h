#pragma once
// The import dialog of the desktop client: the definition's caption, the files it reads (its own
// inputs, changed by typing or through a file dialog) and the buttons that start or cancel it; once it
// ran, what it did (TDataImportSummary): the lines that matter, the rows kept unassigned with a button to
// assign them, and the import's warnings folded away under "Details". The behaviour is
// TDataImportRequest's; a file that cannot be read is named in the dialog, which stays open.
#include "host/ui/UiExport.h"

#include "host/dataimport/DataImportRequest.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QStackedWidget;
class QToolButton;

class NWM_UI_EXPORT TDataImportDialog : public QDialog {
  Q_OBJECT
public:
  explicit TDataImportDialog(TDataImportRequest& ARequest, QWidget* AParent = nullptr);

  QLineEdit* FilesEdit() const { return FFiles; }
  QPushButton* BrowseButton() const { return FBrowse; }
  QDialogButtonBox* Buttons() const { return FButtons; }
  QLabel* ErrorLabel() const { return FError; }
  // The result page: the lines that matter, the rows kept unassigned, the assign button, the details.
  bool ShowsResult() const;
  QLabel* ResultLabel() const { return FResult; }
  QListWidget* UnmatchedList() const { return FUnmatched; }
  QPushButton* AssignButton() const { return FAssign; }
  QToolButton* DetailsButton() const { return FDetailsButton; }
  QPlainTextEdit* DetailsText() const { return FDetails; }
  // The outcome of the run the dialog started (false before one).
  bool Imported() const { return FImported; }
  const QString& ErrorText() const { return FErrorText; }
  // The row the user chose to assign (0: none); the dialog has closed for it.
  qint64 RowToAssign() const { return FRowToAssign; }

  // "Importieren" runs the import and shows its result; "Schliessen" then closes the dialog.
  void accept() override;

  // Makes the dialog the host's import dialog (TDataImportPlugin::ExecuteImportDialog).
  static void Install();

private:
  void Browse();
  void ShowResult();
  void Assign();

  TDataImportRequest& FRequest;
  QStackedWidget* FPages;
  QLineEdit* FFiles;
  QPushButton* FBrowse;
  QLabel* FError;
  QLabel* FResult;
  QLabel* FUnmatchedTitle;
  QListWidget* FUnmatched;
  QPushButton* FAssign;
  QToolButton* FDetailsButton;
  QPlainTextEdit* FDetails;
  QDialogButtonBox* FButtons;
  bool FRan = false;
  bool FImported = false;
  QString FErrorText;
  qint64 FRowToAssign = 0;
};
