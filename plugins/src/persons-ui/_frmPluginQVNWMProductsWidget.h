#pragma once
// The contracts form on screen, registered as "TfrmPluginQVNWMProducts": the filters on the left (product
// lines, period, states, sales partner tree, society/customer/insured person, products, search), the
// contract list with its buttons ("Liste drucken", "Sondervereinbarungen", "Sparte ändern", "Kunde
// zuordnen...", "Versenden", "Produkte zuordnen") and below it the bookings of the focused contract with
// their dates and tabs. The tools menu offers the doublet check of contracts.
#include "plugins/src/persons-ui/_frmPluginQVNWMProducts.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <memory>

class QAbstractButton;
class QAction;
class QDateEdit;
class QGroupBox;
class QLabel;
class QMenu;
class QTabWidget;
class QToolButton;
class TCVBRecordFilterBarWidget;
class TQVGridView;
class TSettingsStore;

class TfrmPluginQVNWMProductsWidget : public TPluginForm {
public:
  enum { TagListPrint = 0, TagSpecialAgreements, TagChangeProductType, TagAssignCustomer = 3, TagSend = 4, TagAssignProducts = 5, TagNewContract = 6 };

  TfrmPluginQVNWMProductsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginQVNWMProductsWidget() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void InitializeUIState() override;
  void AfterShow(bool AFirst) override;
  void SaveFormData() override;
  TfrmPluginQVNWMProducts& Form() { return FForm; }
  TCVBRecordFilterBarWidget* FilterBarWidget() const { return FBarWidget; }
  TQVGridView* Grid() const { return gvtblContracts; }
  TQVGridView* BookingGrid(TfrmPluginQVNWMProducts::TBookingPage APage) const { return FBookingGrids[APage]; }
  QTabWidget* BookingTabs() const { return pgcProducts; }
  // The export definitions of "Markierte Police(n)" (built on first use).
  QMenu* ExportMenu();
  // The pop-up of a contract button as last shown ("Sparte ändern", "Sondervereinbarungen", a report).
  QMenu* PopupMenu() const { return FPopup; }

private:
  void ShowPopup(QMenu* AMenu, int AButtonIndex);
  void ShowReportMenu(TReportButton& AButton, QAbstractButton* AAnchor);
  void ShowChangeProductType();
  // "Neuer Vertrag": the product lines; the one chosen asks for the customer, then opens the new contract.
  void ShowNewContract();
  void ShowSpecialAgreements();
  void AssignCustomer();
  void AssignProducts();
  void ShowBookingDates();
  void UpdateStates();

  TfrmPluginQVNWMProducts FForm;
  std::unique_ptr<TSettingsStore> FUserSettings;
  TCVBRecordFilterBarWidget* FBarWidget = nullptr;
  QGroupBox* qvgrpContract;
  QLabel* lblInfo;
  TQVGridView* gvtblContracts;
  QGroupBox* pnlAccounts;
  QDateEdit* cxDtFrom;
  QDateEdit* cxDtTo;
  QList<QAbstractButton*> FDateButtons;
  QTabWidget* pgcProducts;
  TQVGridView* FBookingGrids[3];
  QLabel* lblAccountSum;
  QToolButton* btnTools;
  QAction* actDoubletCheck;
  QMenu* FPopup = nullptr;
  QMenu* FExportMenu = nullptr;  // "Markierte Police(n)", built on first use
  bool FInDateProbChange = false;
};
