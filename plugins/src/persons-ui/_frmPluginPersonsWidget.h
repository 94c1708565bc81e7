#pragma once
// The sales partners form on screen, registered as "TfrmPluginPersons": the group "Personen" with the
// sales-partner tree (search, count, "Drucken", a menu to expand, collapse and take a person out of the
// structure) and, for the person chosen, its name and the payouts tab (grid, "Auszahlung erstellen...",
// delete, "Überweisung").
#include "plugins/src/persons-ui/_frmPluginPersons.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPrinter;
class QPushButton;
class QTabWidget;
class TPersonStructureViewer;
class TQVGridView;

class TfrmPluginPersonsWidget : public TPluginForm {
public:
  TfrmPluginPersonsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginPersonsWidget() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  TfrmPluginPersons& Form() { return FForm; }
  TPersonStructureViewer* Tree() const { return FTree; }
  TQVGridView* PayOutGrid() const { return gvPayOutRecords; }
  QMenu* PayOutMenu() const { return pmnuPayOut; }
  // "Drucken": asks for the printer (or a PDF file) and prints the tree as expanded.
  void Print();
  void Print(QPrinter& APrinter);
  // The payout dialogs, as the buttons open them.
  int AddPayOut();
  int SetPayedOutDate();

protected:
  void showEvent(QShowEvent* AEvent) override;

private:
  void Update();
  void ShowPayOutColumns();

  TfrmPluginPersons FForm;
  bool FShown = false;
  QLineEdit* edtSearchVP;
  TPersonStructureViewer* FTree;
  QLabel* lblCount;
  QPushButton* btnPrint;
  QMenu* FTreeMenu;
  QLabel* lblName;
  QTabWidget* PageControl;
  QWidget* tbsPayOuts;
  TQVGridView* gvPayOutRecords;
  QMenu* pmnuPayOut;
};
