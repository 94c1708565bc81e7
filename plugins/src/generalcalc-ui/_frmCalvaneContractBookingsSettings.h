/*
 * Declares the settings form: ClassRef pairs it with its factory, the accessors expose the editor
 * and the widgets, and the three overrides are the form's hooks for texts, showing and saving.
 */
#pragma once
// "Konfiguration Kommissionen": the commission types and the value-date switch of the commission run, a thin
// widget over TCalvaneContractBookingsSettingsEditor.
#include "plugins/src/generalcalc-ui/_CalvaneEditors.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <memory>

class QCheckBox;
class QGroupBox;
class QTabWidget;
class TQVGridView;

class TfrmCalvaneContractBookingsSettings : public TPluginForm {
public:
  TfrmCalvaneContractBookingsSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmCalvaneContractBookingsSettings() override;
  static const TPluginFormClass ClassRef;

  TCalvaneContractBookingsSettingsEditor& Editor() { return *FEditor; }
  QTabWidget* Pages() const { return FPages; }
  TQVGridView* CommissionTypesGrid() const { return FCommissionTypes; }
  QCheckBox* AutoMoveValuta() const { return FAutoMoveValuta; }

  void SetLanguage() override;
  void AfterShow(bool AFirst) override;
  void SaveFormData() override;

private:
  // Owned by the form and created only after the module check in the constructor; the widget
  // pointers below are owned by their Qt parents.
  std::unique_ptr<TCalvaneContractBookingsSettingsEditor> FEditor;
  QTabWidget* FPages = nullptr;
  TQVGridView* FCommissionTypes = nullptr;
  QGroupBox* FCalculationGroup = nullptr;
  QCheckBox* FAutoMoveValuta = nullptr;
};
