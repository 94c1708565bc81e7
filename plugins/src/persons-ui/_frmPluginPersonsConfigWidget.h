/*
 * Declares the widget that builds the configuration form around a TfrmPluginPersonsConfig held by
 * value in FForm. The private Build* and Make* helpers create the pages, grids, groups and
 * choices, and the public accessors return the widgets they made. FPages maps each TConfigPage
 * value to the tab it was added as. Page therefore returns nullptr for a page never added, and
 * ShowPage then leaves the current tab as it is. The member pointers start as nullptr and only
 * point to widgets once the matching build step has run.
 */
#pragma once
// The settlement configuration form on screen, registered as "TfrmPluginPersonsConfig": a tab per list
// (grids with their navigators), the product line's details and extra panels (foldable, their views
// stored per user), the account type's settings page, the premium components' product-line filter, the
// record-formula editor on "Formeln" and the settings' edits and choices.
#include "plugins/src/persons-ui/_frmPluginPersonsConfig.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"
#include "host/ui/QVGridView.h"

#include <QMap>
#include <QStackedWidget>
#include <QTabWidget>

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QListWidget;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class TFoldableGroupBox;
class TLocalSettings;
class TQVDetailViewer;
class TQVGridView;
class TQVRecordFormulaEditor;
class TQVRecordSet;

class TfrmPluginPersonsConfigWidget : public TPluginForm {
public:
  TfrmPluginPersonsConfigWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginPersonsConfigWidget() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void InitializeUIState() override;
  void AfterShow(bool AFirst) override;
  void SaveFormData() override;
  void FormClose() override;
  void BeforeUnInit() override;

  // Returns a reference to the member form, so it is valid only as long as this widget lives.
  TfrmPluginPersonsConfig& Form() { return FForm; }
  QTabWidget* Pages() const { return PageControl; }
  // The tab of a page (nullptr: not shown).
  QWidget* Page(TfrmPluginPersonsConfig::TConfigPage APage) const { return FPages.value(APage); }
  void ShowPage(TfrmPluginPersonsConfig::TConfigPage APage) {
    if (QWidget* page = Page(APage)) PageControl->setCurrentWidget(page);
  }
  // A grid by name, also one of the extra panels.
  TQVGridView* Grid(const QString& AName) const { return findChild<TQVGridView*>(AName); }
  TQVDetailViewer* ProductDetails() const { return gvProductSpartDetails; }
  QComboBox* StructAssignment() const { return dbdStructAssignment; }
  QComboBox* HandlerAssignment() const { return dbdAssignmentHandler; }
  QLineEdit* DefaultBookingText() const { return edtDefaultBookingText; }
  // The list of product types that the premium filter works with; FillPremiumProductTypes and
  // ApplyPremiumFilter use it together with cbPremiumFilter.
  QListWidget* PremiumProductTypes() const { return lstPremiumProductTypes; }
  QCheckBox* PremiumFilter() const { return cbPremiumFilter; }
  // Returns a copy of the panel list; adding to or removing from the copy does not change
  // FAdvPanels.
  QList<TFoldableGroupBox*> AdvPanels() const { return FAdvPanels; }
  TQVRecordFormulaEditor* FormulaEditor() const { return FRecordFormulaForm; }
  QGroupBox* AccountSettingsGroup() const { return grpAccountSettings; }
  // The settings page (not "Keine Einstellungen verfügbar.") is shown.
  bool AccountSettingsShown() const { return FAccountSettingsPages->currentIndex() == 0; }

private:
  QWidget* AddPage(TfrmPluginPersonsConfig::TConfigPage APage, const char* AName);
  // Without AColumns the empty default list is passed on to the grid.
  TQVGridView* MakeGrid(QWidget* AParent, TQVRecordSet& ASet, const char* AName, const QStringList& AColumns = {});
  QGroupBox* MakeGroup(QWidget* AParent, const char* AName, QWidget* AContent);
  QComboBox* MakeChoice(QWidget* AParent, const char* AName);
  void BuildProductsPage();
  void BuildPayModeModelsPage();
  void BuildSettingsControls();
  void BuildPremiumComponentsPage();
  void ShowSettings();
  void WatchDefaultChoices(TQVGridView* AGrid);
  void TakeSettings();
  void FillPremiumProductTypes();
  void ApplyPremiumFilter();
  void ShowAccountSettings();
  void StoreAdvPanels();
  void ShowAdvPanels();
  void PageChanged();

  // Held by value and destroyed with the widget, so every record set the grids point into lives
  // exactly as long as they do.
  TfrmPluginPersonsConfig FForm;
  std::unique_ptr<TLocalSettings> FUserSettings;
  QTabWidget* PageControl;
  // Keyed by int, holding the TConfigPage values passed to AddPage; value() gives nullptr for a
  // missing key.
  QMap<int, QWidget*> FPages;
  // Grids and groups are kept in lists so later steps can reach all of them without looking them
  // up by name.
  QList<TQVGridView*> FGrids;
  QList<QGroupBox*> FGroups;
  // Each label paired with a string, kept so the labels can be reached again after they are built.
  QMap<QLabel*, QString> FLabels;
  TQVDetailViewer* gvProductSpartDetails = nullptr;
  QWidget* FAdvPanelHost = nullptr;
  QVBoxLayout* FAdvPanelLayout = nullptr;
  QList<TFoldableGroupBox*> FAdvPanels;
  QComboBox* dbdStructAssignment = nullptr;
  QComboBox* dbdAssignmentHandler = nullptr;
  QGroupBox* grpStructAssignment = nullptr;
  QGroupBox* grpAssignmentHandler = nullptr;
  QLineEdit* edtContractSaveDir = nullptr;
  QLineEdit* edtPersonSaveDir = nullptr;
  QLineEdit* edtOutbox = nullptr;
  QPushButton* btnOutbox = nullptr;
  QLineEdit* edtDefaultBookingText = nullptr;
  QComboBox* edtDefaultContractStateNew = nullptr;
  QComboBox* edtDefaultContractStateQuit = nullptr;
  QComboBox* edtInitialClaimStateID = nullptr;
  QComboBox* edtInitialClaimCoverTypeID = nullptr;
  QComboBox* edtInitialClaimTypeID = nullptr;
  QGroupBox* grpAccountSettings = nullptr;
  // Index 0 holds the settings; AccountSettingsShown compares against that index.
  QStackedWidget* FAccountSettingsPages = nullptr;
  QLabel* lblNoAccountSettings = nullptr;
  TQVDetailViewer* FAccountSettingsViewer = nullptr;
  QCheckBox* cbPremiumFilter = nullptr;
  QListWidget* lstPremiumProductTypes = nullptr;
  TQVRecordFormulaEditor* FRecordFormulaForm = nullptr;
  bool FShowingSettings = false;
  // Set once the settings have been read into the choices for the first time.
  bool FSettingsShown = false;  // the settings were read into the choices once
};
