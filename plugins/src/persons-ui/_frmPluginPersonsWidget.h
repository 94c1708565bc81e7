#pragma once
// The sales partners form on screen, registered as "TfrmPluginPersons": the group "Personen" with the
// sales-partner tree (search, count, "Drucken", a menu to expand, collapse and take a person out of the
// structure), the dealers and the company; for the person chosen its name and the tabs settings,
// accounts, payouts, products and downline; the global entry "QVXML Kontoauszug".
#include "plugins/src/persons-ui/_frmPluginPersons.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <QHash>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QGroupBox;
class QLabel;
class QTableView;
class QToolButton;
class TReportButton;
class TQVDetailViewer;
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
  TQVGridView* AccountGrid() const { return gvtblAccount; }
  QTabWidget* DetailPages() const { return PageControl; }
  QTabWidget* PersonsPages() const { return PageControlPersons; }
  void SaveFormData() override;
  void AfterShow(bool AFirst) override;
  // "QVXML Kontoauszug": asks for the file, then exports.
  void ExportStatementQVXML();
  QMenu* PayOutMenu() const { return pmnuPayOut; }
  // "Drucken": asks for the printer (or a PDF file) and prints the tree as expanded.
  void Print();
  void Print(QPrinter& APrinter);
  // "Neuer Partner": the dialog placing a new partner under the selected one; the new partner is then
  // shown in the tree. Answers his address id (-1: none). Enabled with the structure's right (101).
  qint64 NewPartner();
  QPushButton* NewPartnerButton() const { return btnNewPartner; }
  QPushButton* ChooseCompanyButton() const { return btnChooseCompany; }
  // "Firma wählen...": the address chosen in the address module's selection dialog becomes the company.
  bool ChooseCompany();
  // The payout dialogs, as the buttons open them.
  int AddPayOut();
  int SetPayedOutDate();

private:
  void Update();
  void BuildSettingsTab();
  void BuildAccountsTab();
  void BuildProductsTab();
  void BuildDownlineTab();
  void ShowDetailTabs();
  void ApplyAccountFilter();
  QToolButton* MakeReportButton(QWidget* AParent, TReportButton& AButton, const char* AName);
  TQVGridView* MakeGrid(QWidget* AParent, TQVRecordSet& ARecordSet, const char* AName, const QStringList& AColumns);

  // The month a calculation pass ran for (its calculated-to day), read once per pass.
  QString PassMonthText(qint64 APassId);

  TfrmPluginPersons FForm;
  QHash<qint64, TDateTime> FPassDays;  // the passes' calculated-to days read so far
  QTabWidget* PageControlPersons;
  QWidget* tbsVPs;
  QWidget* tbsHandler;
  QWidget* tbsFirma;
  QLabel* pnlFirma;
  TQVGridView* gvDealers;
  QWidget* tbsAddressDet;
  QWidget* tbsAccount;
  QWidget* tbsProducts;
  QWidget* tbsStruct;
  TQVDetailViewer* cxedtVwrSellPartnerSettings = nullptr;
  QGroupBox* grpProvision = nullptr;
  QGroupBox* grpCalcParams = nullptr;
  QTableView* gvProvisionSettings = nullptr;
  QTableView* gvCalcParams = nullptr;
  TQVGridView* gvLevelHistory = nullptr;
  TQVGridView* gvProvParticipiants = nullptr;
  QDateEdit* cxDtFrom = nullptr;
  QDateEdit* cxDtTo = nullptr;
  QComboBox* edtAccountTypeFilter = nullptr;
  TQVGridView* gvtblAccount = nullptr;
  QLabel* lblAccountSum = nullptr;
  QGroupBox* grpProducts = nullptr;
  TQVGridView* gvProductTypes = nullptr;
  TQVGridView* gvProducts = nullptr;
  QCheckBox* cbShowSelfInFlat = nullptr;
  QDateEdit* cxDtDownlineFrom = nullptr;
  TQVGridView* gvDownline = nullptr;
  bool FSettingDates = false;
  QLineEdit* edtSearchVP;
  TPersonStructureViewer* FTree;
  QLabel* lblCount;
  QPushButton* btnPrint;
  QPushButton* btnNewPartner = nullptr;
  QPushButton* btnChooseCompany = nullptr;
  QMenu* FTreeMenu;
  QLabel* lblName;
  QLabel* lblHiddenTabs = nullptr;  // which right shows a tab the user's rights hide
  QTabWidget* PageControl;
  QWidget* tbsPayOuts;
  TQVGridView* gvPayOutRecords;
  QMenu* pmnuPayOut;
};
