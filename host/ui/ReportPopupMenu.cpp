#include "host/ui/ReportPopupMenu.h"

#include "host/framework/MainInterface.h"
#include "host/rtl/Exceptions.h"

#include <QDir>
#include <QFileDialog>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>

TReportPopupMenu::TReportPopupMenu(TReportButton& AButton, TDatabase& ADatabase, QWidget* AParent)
    : QMenu(AParent), FButton(AButton), FDatabase(ADatabase) {
  connect(this, &QMenu::aboutToShow, this, &TReportPopupMenu::Fill);
  Fill();
}

void TReportPopupMenu::Fill() {
  clear();
  const QList<TReportTemplate> templates = FButton.Templates(FDatabase);
  if (templates.isEmpty()) addAction(tr("(no template)"))->setEnabled(false);
  for (int i = 0; i < templates.size(); ++i) {
    QMenu* entry = addMenu(templates[i].Name);
    for (int action : FButton.Actions) {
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
      file = SavePath.isEmpty() ? QDir::home().filePath(name) : SavePath;
      if (FButton.ShowSaveDialog)
        file = QFileDialog::getSaveFileName(this, tr("Save report"), file, tr("PDF (*.pdf);;CSV (*.csv)"));
      if (file.isEmpty()) return;
    }
    FButton.Execute(FDatabase, ATemplateIndex, AAction, file);
  } catch (const Exception& e) {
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
        QObject::connect(&preview, &QPrintPreviewDialog::paintRequested, [&ARun](QPrinter* APrinter) { ARun.Paint(*APrinter); });
        preview.exec();
        return;
      }
      case raPrintDialog:
      case raPrintTo: {
        QPrintDialog dialog(&printer);
        if (dialog.exec() != QDialog::Accepted) return;
        ARun.Paint(printer);
        return;
      }
      case raPrint: ARun.Paint(printer); return;
      default: throw Exception(QStringLiteral("the report action \"%1\" is not offered here").arg(ReportActionName(AAction)));
    }
  });
}
