#pragma once
// The thin pop-up of a report button: one entry per active template, each with the button's actions
// (show, print, save to file, ...); saving asks for a file unless the button says otherwise. Print and
// preview go through Qt Print Support (InstallReportPrintHandler).
#include "host/ui/UiExport.h"

#include "host/reporting/ReportButton.h"

#include <QMenu>

class TDatabase;

class NWM_UI_EXPORT TReportPopupMenu : public QMenu {
public:
  TReportPopupMenu(TReportButton& AButton, TDatabase& ADatabase, QWidget* AParent = nullptr);
  // Fills the menu from the button's templates (again); called before the menu shows.
  void Fill();
  // Where saving writes when no dialog is shown (default: the template's name in the home folder).
  QString SavePath;

private:
  void Run(int ATemplateIndex, int AAction);
  TReportButton& FButton;
  TDatabase& FDatabase;
};

// Installs the client's print handler: action 1 previews, 2 prints after the printer dialog, 3 after
// choosing a printer, 5 prints at once on the default printer.
NWM_UI_EXPORT void InstallReportPrintHandler();
