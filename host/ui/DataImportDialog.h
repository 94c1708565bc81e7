#pragma once
// The import dialog of the desktop client: the definition's caption, the files it reads (its own
// inputs, changed by typing or through a file dialog) and the buttons that start or cancel it. The
// behaviour is TDataImportRequest's; a file that cannot be read is named in the dialog, which stays
// open.
#include "host/ui/UiExport.h"

#include "host/dataimport/DataImportRequest.h"

#include <QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;
class QPushButton;

class NWM_UI_EXPORT TDataImportDialog : public QDialog {
  Q_OBJECT
public:
  explicit TDataImportDialog(TDataImportRequest& ARequest, QWidget* AParent = nullptr);

  QLineEdit* FilesEdit() const { return FFiles; }
  QPushButton* BrowseButton() const { return FBrowse; }
  QDialogButtonBox* Buttons() const { return FButtons; }
  QLabel* ErrorLabel() const { return FError; }
  // The outcome of the run the dialog started (false before one).
  bool Imported() const { return FImported; }
  const QString& ErrorText() const { return FErrorText; }

  void accept() override;

  // Makes the dialog the host's import dialog (TDataImportPlugin::ExecuteImportDialog).
  static void Install();

private:
  void Browse();

  TDataImportRequest& FRequest;
  QLineEdit* FFiles;
  QPushButton* FBrowse;
  QDialogButtonBox* FButtons;
  QLabel* FError;
  bool FImported = false;
  QString FErrorText;
};
