/*
 * Builds the pop-up menu of a report button and runs the chosen report action; it also installs
 * the Qt printing handler for reports. Fill rebuilds the entries from the button's templates
 * before each showing. Each entry has one submenu item per action, which calls Run with the
 * template index and action. Run asks for a save path where needed and hands over to the button's
 * Execute; Exception errors are shown as error messages.
 */
#include "host/ui/ReportPopupMenu.h"

#include "host/framework/MainInterface.h"
#include "host/reporting/ReportTemplates.h"
#include "host/ui/FileDialogs.h"
#include "host/ui/UiTexts.h"
#include "host/rtl/Exceptions.h"

#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

TReportPopupMenu::TReportPopupMenu(TReportButton& AButton, TDatabase& ADatabase, QWidget* AParent)
    : QMenu(AParent), FButton(AButton), FDatabase(ADatabase) {
  // Refilling on aboutToShow picks up templates added or deactivated since the last time the menu
  // opened.
  connect(this, &QMenu::aboutToShow, this, &TReportPopupMenu::Fill);
  Fill();
}

void TReportPopupMenu::Fill() {
  clear();
  const QList<TReportTemplate> templates = FButton.Templates(FDatabase);
  // With no templates, one disabled item says so instead of leaving the menu empty.
  if (templates.isEmpty()) addAction(UiText(QStringLiteral("ReportNoTemplate")))->setEnabled(false);
  // Each template says the language it is written in; those of the user's language come first.
  for (int i = 0; i < templates.size(); ++i) {
    const QString language = TReportTemplates::Language(templates[i]);
    QMenu* entry = addMenu(language.isEmpty() ? templates[i].Name
                                              : QStringLiteral("%1 (%2)").arg(templates[i].Name, ReportLanguageName(language)));
    for (int action : FButton.Actions) {
      // The lambda captures the index, not the template, so Run reads the templates again when it
      // runs.
      QAction* item = entry->addAction(ReportActionName(action), this, [this, i, action] { Run(i, action); });
      if (action == FButton.DefaultAction) entry->setDefaultAction(item);
    }
  }
}

void TReportPopupMenu::Run(int ATemplateIndex, int AAction) {
  try {
    QString file;
    if (AAction == raSaveToFile) {
      const QString name = FButton.Templates(FDatabase).value(ATemplateIndex).Name + QStringLiteral(".pdf");
      // SavePath wins over the home folder default; the dialog, if shown, starts with that file.
      file = SavePath.isEmpty() ? QDir::home().filePath(name) : SavePath;
      if (FButton.ShowSaveDialog) {
        QFileDialog dialog(this, UiText(QStringLiteral("ReportSave")), file, QStringLiteral("PDF (*.pdf);;CSV (*.csv)"));
        PrepareFileDialog(dialog);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        file = dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty() ? dialog.selectedFiles().first() : QString();
      }
      // An empty path, from a cancelled dialog, ends the action without executing the report.
      if (file.isEmpty()) return;
    }
    FButton.Execute(FDatabase, ATemplateIndex, AAction, file);
  } catch (const Exception& e) {
    // Errors are shown only when the host has a message service; otherwise they are dropped.
    if (HostMainInterface() && HostMainInterface()->Messages()) HostMainInterface()->Messages()->ShowMessage(mtError, e.Message());
  }
}

void InstallReportPrintHandler() {
  SetReportPrintHandler([](TReportRun& ARun, int AAction) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(ARun.Title());
    switch (AAction) {
      case raShow: {
        QPrintPreviewDialog preview(&printer);
        preview.setWindowTitle(ARun.Title());
        // The preview calls Paint each time it needs the pages again, for example after a page
        // setup change.
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [&ARun](QPrinter* APrinter) { ARun.Paint(*APrinter); });
        preview.exec();
        return;
      }
      case raPrintDialog:
      // Both actions show the printer dialog and print only when it is accepted.
      case raPrintTo: {
        QPrintDialog dialog(&printer);
        if (dialog.exec() != QDialog::Accepted) return;
        ARun.Paint(printer);
        return;
      }
      // Prints on the printer's default setup without a dialog.
      case raPrint: ARun.Paint(printer); return;
      default: throw Exception(QStringLiteral("the report action \"%1\" is not offered here").arg(ReportActionName(AAction)));
    }
  });
}
