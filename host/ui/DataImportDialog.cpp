#include "host/ui/DataImportDialog.h"

#include "host/dataimport/DataImportPlugin.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

TDataImportDialog::TDataImportDialog(TDataImportRequest& ARequest, QWidget* AParent)
    : QDialog(AParent), FRequest(ARequest)
{
  setWindowTitle(ARequest.Title());
  setObjectName(QStringLiteral("DataImportDialog"));
  auto* layout = new QVBoxLayout(this);
  auto* form = new QFormLayout;
  form->addRow(tr("Import:"), new QLabel(ARequest.Definition().Caption, this));
  auto* files = new QHBoxLayout;
  FFiles = new QLineEdit(ARequest.InputsText(), this);
  FFiles->setObjectName(QStringLiteral("Files"));
  FBrowse = new QPushButton(tr("Choose..."), this);
  FBrowse->setObjectName(QStringLiteral("Browse"));
  files->addWidget(FFiles, 1);
  files->addWidget(FBrowse);
  form->addRow(tr("Files:"), files);
  layout->addLayout(form);
  FError = new QLabel(this);
  FError->setObjectName(QStringLiteral("Error"));
  FError->setWordWrap(true);
  FError->setVisible(false);
  layout->addWidget(FError);
  FButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  FButtons->button(QDialogButtonBox::Ok)->setText(tr("Import"));
  layout->addWidget(FButtons);
  connect(FButtons, &QDialogButtonBox::accepted, this, &TDataImportDialog::accept);
  connect(FButtons, &QDialogButtonBox::rejected, this, &TDataImportDialog::reject);
  connect(FBrowse, &QPushButton::clicked, this, &TDataImportDialog::Browse);
}

void TDataImportDialog::Browse()
{
  const QString start = FRequest.Inputs().isEmpty() ? QString() : QFileInfo(FRequest.Inputs().first()).absolutePath();
  const QStringList chosen = QFileDialog::getOpenFileNames(this, windowTitle(), start, FRequest.FileFilter());
  if (!chosen.isEmpty())
    FFiles->setText(chosen.join(QStringLiteral("; ")));
}

void TDataImportDialog::accept()
{
  FRequest.SetInputsText(FFiles->text());
  const QString invalid = FRequest.Validate();
  if (!invalid.isEmpty()) {
    FError->setText(invalid);
    FError->setVisible(true);
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FImported = FRequest.Run(FErrorText);
  QApplication::restoreOverrideCursor();
  QDialog::accept();
}

void TDataImportDialog::Install()
{
  TDataImportPlugin::SetImportDialogRunner([](TDataImportRequest& ARequest, QString& AErrorText) {
    TDataImportDialog dialog(ARequest, QApplication::activeWindow());
    if (dialog.exec() != QDialog::Accepted) {
      AErrorText.clear();
      return false;
    }
    AErrorText = dialog.ErrorText();
    return dialog.Imported();
  });
}
