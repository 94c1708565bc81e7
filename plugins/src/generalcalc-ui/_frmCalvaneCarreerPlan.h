/*
 * Declares the plugin form for career plans, which owns its TCalvaneCarreerPlanEditor by value and
 * keeps raw pointers to the grids, detail viewers, tab controls, script tree and script editor it
 * builds. The public accessors hand those widgets and the editor to callers. The private helpers
 * cover a change of career type, the visibility of the pages, the script view and the building of
 * pages and group boxes.
 */
#pragma once
// "Karrierepläne" on screen over TCalvaneCarreerPlanEditor: the career types beside their pages (settings,
// fixed bookings, provision levels with the level mode, levels or script, investment settings, special
// agreements and surplus rules), shown by the level mode. Changing the type or closing saves; closing after a
// failed save asks whether to drop the changes.
#include "plugins/src/generalcalc-ui/_CalvaneCarreerPlanEditor.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class QGroupBox;
class QLabel;
class QTabWidget;
class QTreeWidget;
class TCalvaneScriptEditWidget;
class TQVDetailViewer;
class TQVGridView;

// Registered through ClassRef, a factory entry with which the plugin host creates the form; the
// overrides hook it into the host's show, save, discard and close cycle.
class TfrmCalvaneCarreerPlan : public TPluginForm {
public:
  TfrmCalvaneCarreerPlan(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmCalvaneCarreerPlan() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void AfterShow(bool AFirst) override;
  bool CanClose() override;
  bool HasPendingChanges() const override;
  void DiscardChanges() override;
  void SaveFormData() override;
  void FormClose() override;

  // The accessors return the form's own widgets and editor without transferring ownership, so
  // callers must not keep them beyond the form's lifetime.
  TCalvaneCarreerPlanEditor& Editor() { return FEditor; }
  TQVGridView* CareerTypesGrid() const { return gvCareerTypes; }
  TQVGridView* CareerPlanGrid() const { return gvCareerPlan; }
  TQVGridView* FixedSettingsGrid() const { return gvFixedSettings; }
  TQVGridView* ProductPersonLevelsGrid() const { return gvProductPersonLevels; }
  TQVGridView* OverrunGrid() const { return gvCarreerOverrun; }
  TQVDetailViewer* LevelSettings() const { return cxEdtVwrLevelSettings; }
  QTabWidget* Pages() const { return pgCareer; }
  QTabWidget* LevelPages() const { return cxQVPageControlLevels; }
  QTabWidget* CalcPages() const { return pgCarrerCalc; }
  TCalvaneScriptEditWidget* ScriptEdit() const { return fsSyntaxMemo; }
  TQVDetailViewer* VolSettings() const { return cxQVDetailViewerCareerVolSettings; }

private:
  void CareerTypeChanged();
  void ApplyVisibility();
  void ShowScript();
  void FillScriptTree();
  QWidget* Page(QTabWidget* APages, QWidget* AContent);
  QGroupBox* Group(QWidget* AContent, const char* AName);

  // Held by value, so the editor is built with the form and destroyed with it, after the
  // destructor body has run.
  TCalvaneCarreerPlanEditor FEditor;
  QLabel* lblCaption;
  TQVGridView* gvCareerTypes;
  QTabWidget* pgCareer;
  TQVDetailViewer* cxQVDetailViewerSettings;
  TQVGridView* gvFixedSettings;
  TQVDetailViewer* cxEdtVwrLevelSettings;
  QTabWidget* cxQVPageControlLevels;
  QTabWidget* pgCarrerCalc;
  TQVGridView* gvCareerPlan;
  QTreeWidget* tvScript;
  TCalvaneScriptEditWidget* fsSyntaxMemo;
  TQVDetailViewer* cxQVDetailViewerCareerVolSettings;
  TQVDetailViewer* cxQVDetailViewerStructSettings;
  TQVDetailViewer* edtCareerFormulaVolSettings;
  TQVDetailViewer* edtCareerSysScriptVolSettings;
  TQVDetailViewer* cxQVDetailViewer1;
  TQVGridView* gvProdCurrencies;
  TQVGridView* gvProductPersonLevels;
  TQVGridView* gvCareerSpecialAgreements;
  TQVGridView* gvCarreerOverrun;
  // Collects the group boxes that Group creates, so that they can be reached again after
  // construction.
  QList<QGroupBox*> FGroups;
  // The tab page pointers start out null and stay null until the constructor builds each page, so
  // code that runs earlier has to test them.
  QWidget* tbsCareerSettings = nullptr;
  QWidget* tbsCareerFixed = nullptr;
  QWidget* tbsCareerLevelsPage = nullptr;
  QWidget* tbsCareerPlan = nullptr;
  QWidget* tbsCareerLevels = nullptr;
  QWidget* tbsCareerScript = nullptr;
  QWidget* tbsLevelInvestment = nullptr;
  QWidget* tbsCareerSepcial = nullptr;
  QWidget* tbsCareerOverrun = nullptr;
  // Two flags that start false: FSelecting marks a selection in progress and FScriptTreeFilled
  // records whether the script tree has been filled yet.
  bool FSelecting = false;
  bool FScriptTreeFilled = false;
};
