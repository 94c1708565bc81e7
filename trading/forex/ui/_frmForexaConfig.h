#pragma once
// The forex settings form "Abrechnung Erträge in PIP": a thin window over TForexaConfig. Closing it
// stores the settings (there is no cancel); the three tables store their rows as they are edited.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <memory>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QTabWidget;
class QToolButton;
class TForexaConfig;
class TQVGridView;

class TfrmForexaConfig : public TPluginForm {
public:
  TfrmForexaConfig(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmForexaConfig() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  TForexaConfig& Config() const { return *FConfig; }
  // Stores the settings; runs once, when the window closes or goes.
  void FormClose();
  // The settings beside the grids (pay record type, booking text, real date) changed and not stored yet
  // count as pending changes: the form's question comes before it closes; No shows them as stored.
  bool HasPendingChanges() const override;
  void DiscardChanges() override;
  // Takes the settings beside the grids over ("Ja"); FormClose stores them.
  void SaveFormData() override;

protected:
  void showEvent(QShowEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;

private:
  void AfterShow();
  void ShowVisibility();
  // Without the settings' right: every control that changes them is disabled and the label says why.
  void ApplyReadOnly();

  std::unique_ptr<TForexaConfig> FConfig;
  QTabWidget* pgMain;
  QGroupBox* grpResult;
  QLabel* lblPayType;
  QLabel* lblPmtDescr;
  QComboBox* dbdrTradeWin;
  QLineEdit* edtPmtDescr;
  QGroupBox* grpMode;
  QRadioButton* rbNoPIP;
  QRadioButton* rbPIPSimple;
  QRadioButton* rbPIP;
  QRadioButton* rbNoPIPCom;
  QCheckBox* cbNoPRealDate;
  QTabWidget* pgPIPsettings;
  QGroupBox* grpPIPCalcFactor;
  QGroupBox* grpProducts;
  QGroupBox* grpHandlers;
  TQVGridView* gvCurrencies;
  TQVGridView* gvProducts;
  TQVGridView* gvHandlers;
  QToolButton* btnAddHandler;
  QToolButton* btnDeleteHandler;
  QLabel* lblReadOnly;
  bool FShown = false;
  bool FClosed = false;
};
