#pragma once
// "Sondervereinbarungen" on screen over TfrmCalvaneSpecialAgreements: the trial's rows per person (career
// plan, agreement and total percent), its messages, and beside them the agreements of the contract (changes
// to the career plan, fixed shares); a double click on a person's row opens that person's agreement. The
// page "Ressourcen" beside the trial lists the contract's documents (opened by a double click). Shown
// modally by the module when a user asks for a contract's special agreements; not in the form list.
#include "plugins/src/generalcalc/_frmCalvaneSpecialAgreements.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class QGroupBox;
class QLabel;
class QListWidget;
class QPushButton;
class QSplitter;
class QTabWidget;
class QTableView;
class TQVDataSourceModel;
class TQVGridView;
class TQVRessourceViewer;

class TfrmCalvaneSpecialAgreementsWidget : public TPluginForm {
public:
  TfrmCalvaneSpecialAgreementsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent, TfrmCalvaneSpecialAgreements& AAgreements);
  ~TfrmCalvaneSpecialAgreementsWidget() override;

  void SetLanguage() override;
  void AfterShow(bool AFirst) override;

  TfrmCalvaneSpecialAgreements& Agreements() { return FAgreements; }
  QLabel* TitleLabel() const { return lblTitle; }
  QTableView* AgreementsGrid() const { return gvAgreements; }
  QListWidget* Log() const { return tvLog; }
  QTabWidget* SettingsPages() const { return pgAgreementSettings; }
  TQVGridView* CarreerAgreementsGrid() const { return gvCarreerAgreements; }
  TQVGridView* FixAgreementsGrid() const { return gvFixAgreements; }
  QPushButton* CloseButton() const { return QVButton1; }
  QTabWidget* ResultPages() const { return pgResults; }
  TQVRessourceViewer* RessourceViewer() const { return QVRessourceViewer; }

private:
  void ShowLog();
  void ShowParts();

  TfrmCalvaneSpecialAgreements& FAgreements;
  QLabel* lblTitle;
  QTabWidget* pgResults;
  TQVRessourceViewer* QVRessourceViewer;
  QGroupBox* grpAgreements;
  QTableView* gvAgreements;
  TQVDataSourceModel* FModel;
  QGroupBox* grpLog;
  QListWidget* tvLog;
  QSplitter* cxQVSplitterAgreementPanel;
  QTabWidget* pgAgreementSettings;
  QWidget* tbsCarreerAgreements;
  TQVGridView* gvCarreerAgreements;
  TQVGridView* gvFixAgreements;
  QPushButton* QVButton1;
};
