/*
 * Runs an import as a two-page modal dialog. Page 0 takes the input files, validates them and runs
 * the request. Page 1 shows the request's summary, its unmatched rows and optional details. The OK
 * button starts the import, and once FRan is set it only closes the dialog. Install registers a
 * runner with TDataImportPlugin. That runner shows the dialog, reports the error text and the
 * imported result, and only after the dialog has gone calls the request's unmatched handler for
 * the row the user chose.
 */
#include "host/ui/DataImportDialog.h"

#include "host/dataimport/DataImportPlugin.h"
#include "host/ui/FileDialogs.h"
#include "host/ui/UiTexts.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

TDataImportDialog::TDataImportDialog(TDataImportRequest& ARequest, QWidget* AParent)
    : QDialog(AParent), FRequest(ARequest)
{
  setWindowTitle(ARequest.Title());
  setObjectName(QStringLiteral("DataImportDialog"));
  auto* layout = new QVBoxLayout(this);
  // Page order matters: the choice page is added first (index 0) and the result page second (index
  // 1), which ShowsResult and ShowResult rely on.
  FPages = new QStackedWidget(this);
  layout->addWidget(FPages, 1);

  // The files to import.
  auto* choice = new QWidget(FPages);
  auto* choiceLayout = new QVBoxLayout(choice);
  choiceLayout->setContentsMargins(0, 0, 0, 0);
  auto* form = new QFormLayout;
  form->addRow(UiText(QStringLiteral("Import.Import")), new QLabel(ARequest.Title(), choice));
  auto* files = new QHBoxLayout;
  // Prefilled with the request's current inputs, so reopening shows the last choice.
  FFiles = new QLineEdit(ARequest.InputsText(), choice);
  FFiles->setObjectName(QStringLiteral("Files"));
  FFiles->setMinimumWidth(360);
  FBrowse = new QPushButton(UiText(QStringLiteral("Import.Choose")), choice);
  FBrowse->setObjectName(QStringLiteral("Browse"));
  files->addWidget(FFiles, 1);
  files->addWidget(FBrowse);
  form->addRow(UiText(QStringLiteral("Import.Files")), files);
  choiceLayout->addLayout(form);
  FError = new QLabel(choice);
  FError->setObjectName(QStringLiteral("Error"));
  FError->setWordWrap(true);
  FError->setStyleSheet(QStringLiteral("color: red"));
  FError->setVisible(false);
  choiceLayout->addWidget(FError);
  choiceLayout->addStretch(1);
  FPages->addWidget(choice);

  // What the import did.
  auto* result = new QWidget(FPages);
  auto* resultLayout = new QVBoxLayout(result);
  resultLayout->setContentsMargins(0, 0, 0, 0);
  FResult = new QLabel(result);
  FResult->setObjectName(QStringLiteral("Result"));
  FResult->setWordWrap(true);
  FResult->setTextInteractionFlags(Qt::TextSelectableByMouse);
  resultLayout->addWidget(FResult);
  FUnmatchedTitle = new QLabel(result);
  FUnmatchedTitle->setWordWrap(true);
  resultLayout->addWidget(FUnmatchedTitle);
  FUnmatched = new QListWidget(result);
  FUnmatched->setObjectName(QStringLiteral("Unmatched"));
  resultLayout->addWidget(FUnmatched, 1);
  FAssign = new QPushButton(UiText(QStringLiteral("Import.Assign")), result);
  FAssign->setObjectName(QStringLiteral("Assign"));
  resultLayout->addWidget(FAssign, 0, Qt::AlignLeft);
  FDetailsButton = new QToolButton(result);
  FDetailsButton->setObjectName(QStringLiteral("DetailsButton"));
  FDetailsButton->setText(UiText(QStringLiteral("Import.Details")));
  FDetailsButton->setCheckable(true);
  FDetailsButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  FDetailsButton->setArrowType(Qt::RightArrow);
  FDetailsButton->setAutoRaise(true);
  resultLayout->addWidget(FDetailsButton, 0, Qt::AlignLeft);
  FDetails = new QPlainTextEdit(result);
  FDetails->setObjectName(QStringLiteral("Details"));
  FDetails->setReadOnly(true);
  FDetails->setVisible(false);
  resultLayout->addWidget(FDetails, 2);
  FPages->addWidget(result);

  // The same OK button serves both pages, relabelled by ShowResult, and accept tells the two cases
  // apart.
  FButtons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  FButtons->button(QDialogButtonBox::Ok)->setText(UiText(QStringLiteral("Import.Start")));
  FButtons->button(QDialogButtonBox::Cancel)->setText(UiText(QStringLiteral("Cancel")));
  layout->addWidget(FButtons);
  connect(FButtons, &QDialogButtonBox::accepted, this, &TDataImportDialog::accept);
  connect(FButtons, &QDialogButtonBox::rejected, this, &TDataImportDialog::reject);
  connect(FBrowse, &QPushButton::clicked, this, &TDataImportDialog::Browse);
  connect(FAssign, &QPushButton::clicked, this, &TDataImportDialog::Assign);
  // A double-click assigns only when the Assign button is shown, that is with unmatched rows and a
  // handler set.
  connect(FUnmatched, &QListWidget::itemDoubleClicked, this, [this] {
    if (FAssign->isVisible())
      Assign();
  });
  connect(FDetailsButton, &QToolButton::toggled, this, [this](bool AOn) {
    FDetails->setVisible(AOn);
    FDetailsButton->setArrowType(AOn ? Qt::DownArrow : Qt::RightArrow);
  });
}

bool TDataImportDialog::ShowsResult() const { return FPages->currentIndex() == 1; }

void TDataImportDialog::Browse()
{
  // With no inputs yet the start folder is empty and QFileDialog picks its own; otherwise it is
  // the folder of the first input.
  const QString start = FRequest.Inputs().isEmpty() ? QString() : QFileInfo(FRequest.Inputs().first()).absolutePath();
  QFileDialog dialog(this, windowTitle(), start, FRequest.FileFilter());
  PrepareFileDialog(dialog);
  dialog.setFileMode(QFileDialog::ExistingFiles);
  if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
    FFiles->setText(dialog.selectedFiles().join(QStringLiteral("; ")));
}

void TDataImportDialog::accept()
{
  if (FRan) {
    QDialog::accept();
    return;
  }
  // The typed text goes into the request before Validate, so validation sees what the user edited,
  // not the earlier inputs.
  FRequest.SetInputsText(FFiles->text());
  const QString invalid = FRequest.Validate();
  if (!invalid.isEmpty()) {
    FError->setText(invalid);
    FError->setVisible(true);
    // Stays on the first page with FRan false, so the next OK validates and tries again.
    return;
  }
  QApplication::setOverrideCursor(Qt::WaitCursor);
  FRequest.ShowResult = false;
  FImported = FRequest.Run(FErrorText);
  QApplication::restoreOverrideCursor();
  // Set whatever Run answered, so after any run the next OK just closes.
  FRan = true;
  ShowResult();
}

void TDataImportDialog::ShowResult()
{
  const TDataImportSummary& summary = FRequest.Summary();
  const QStringList headline = summary.Headline();
  QStringList html;
  // The first headline line is bold and the rest plain, all escaped: ["3 imported", "1 skipped"]
  // becomes "<b>3 imported</b><br>1 skipped".
  for (int i = 0; i < headline.size(); ++i)
    html << (i == 0 ? QStringLiteral("<b>%1</b>") : QStringLiteral("%1")).arg(headline[i].toHtmlEscaped());
  FResult->setText(html.join(QStringLiteral("<br>")));
  // An empty style sheet clears the red left by an earlier failed summary.
  FResult->setStyleSheet(summary.Success() ? QString() : QStringLiteral("color: #b00000"));
  FUnmatchedTitle->setText(summary.UnmatchedTitle());
  FUnmatched->clear();
  for (int i = 0; i < summary.Unmatched().size(); ++i) {
    auto* item = new QListWidgetItem(summary.UnmatchedLine(i), FUnmatched);
    // Each row carries its ID for Assign, which reads it back from Qt::UserRole.
    item->setData(Qt::UserRole, summary.Unmatched().at(i).ID);
  }
  const bool unmatched = !summary.Unmatched().isEmpty();
  FUnmatchedTitle->setVisible(unmatched);
  FUnmatched->setVisible(unmatched);
  // Selecting the first row means Assign always has a row without the user clicking one.
  if (unmatched)
    FUnmatched->setCurrentRow(0);
  FAssign->setVisible(unmatched && FRequest.OnShowUnmatched);
  const QStringList details = summary.Details();
  FDetails->setPlainText(details.join(u'\n'));
  FDetailsButton->setVisible(!details.isEmpty());
  // Details start collapsed on each result; unchecking fires the toggle handler only when the
  // button was checked.
  FDetailsButton->setChecked(false);
  FPages->setCurrentIndex(1);
  // One button closes it now.
  FButtons->button(QDialogButtonBox::Cancel)->setVisible(false);
  FButtons->button(QDialogButtonBox::Ok)->setText(UiText(QStringLiteral("Import.Close")));
}

void TDataImportDialog::Assign()
{
  // Falls back to the first row; with an empty list nothing happens and the dialog stays open.
  const QListWidgetItem* item = FUnmatched->currentItem() ? FUnmatched->currentItem() : FUnmatched->item(0);
  if (!item)
    return;
  FRowToAssign = item->data(Qt::UserRole).toLongLong();
  // Calls the base accept, not the overridden one, so the dialog closes as accepted with the
  // chosen row stored.
  QDialog::accept();
}

void TDataImportDialog::Install()
{
  // The dialog parents to the active window, and its exec blocks until it closes; errors and
  // imported count are read from it afterwards.
  TDataImportPlugin::SetImportDialogRunner([](TDataImportRequest& ARequest, QString& AErrorText) {
    TDataImportDialog dialog(ARequest, QApplication::activeWindow());
    dialog.exec();
    // Closed without a run: cancelled, no error. After a run its result stands, however it was closed.
    AErrorText = dialog.ErrorText();
    // The row opens once the dialog has gone, so its form is not behind a modal dialog.
    if (dialog.RowToAssign() > 0 && ARequest.OnShowUnmatched)
      ARequest.OnShowUnmatched(dialog.RowToAssign());
    return dialog.Imported();
  });
}
