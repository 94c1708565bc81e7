#pragma once
// "Berechnungen Brutto" on screen: the page of gross calculations (their grid over the grid of the chosen
// calculation's steps) and the page of calculation scripts (their grid beside the script editor), over
// TCalvaneProdEditor. Closing it writes an edited script back and rebuilds the module's items.
#include "plugins/src/generalcalc-ui/_CalvaneEditors.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class QLabel;
class QTabWidget;
class TCalvaneScriptEditWidget;
class TQVGridView;

class TfrmCalvaneProdEditor : public TPluginForm {
public:
  TfrmCalvaneProdEditor(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmCalvaneProdEditor() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void AfterShow(bool AFirst) override;
  void SaveFormData() override;
  void FormClose() override;
  // Rows being edited and an edited script text not stored yet (asked before the form closes).
  bool HasPendingChanges() const override;
  void DiscardChanges() override;

  TCalvaneProdEditor& Editor() { return FEditor; }
  QTabWidget* Pages() const { return PageControl; }
  TQVGridView* FixedScriptsGrid() const { return gvFixedScripts; }
  TQVGridView* FixedScriptItemsGrid() const { return gvFixedScriptItems; }
  TQVGridView* ScriptsGrid() const { return gvScripts; }
  TCalvaneScriptEditWidget* ScriptEdit() const { return FScriptEdit; }

private:
  void FixedScriptChanged();
  void ScriptChanged();
  void ShowScript();

  TCalvaneProdEditor FEditor;
  QTabWidget* PageControl;
  QWidget* tbsFixed;
  QWidget* tbsScripts;
  TQVGridView* gvFixedScripts;
  QLabel* lblSteps;
  TQVGridView* gvFixedScriptItems;
  TQVGridView* gvScripts;
  TCalvaneScriptEditWidget* FScriptEdit;
};
