#pragma once
// The percent settings form "Abrechnung Erträge in Prozent": a thin window over TPCMConfig (product types
// with their settings in a detail viewer, and the ordered calculation rows of the current one).
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <QHash>
#include <memory>

class QGroupBox;
class QLabel;
class QToolButton;
class TPCMConfig;
class TQVGridView;

class TfrmPluginPCMConfig : public TPluginForm {
public:
  TfrmPluginPCMConfig(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginPCMConfig() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  TPCMConfig& Config() const { return *FConfig; }

protected:
  void showEvent(QShowEvent* AEvent) override;

private:
  void ShowDetail();
  void ShowCalcColumns();
  void Run(const std::function<void()>& ACommand);
  // Without the settings' right: the viewer and the commands are disabled and the label says why.
  void ApplyReadOnly();

  std::unique_ptr<TPCMConfig> FConfig;
  QGroupBox* grpProducts;
  QGroupBox* grpCalc;
  QGroupBox* grpDetail;
  TQVGridView* gvProducts;
  TQVGridView* gvCalcSettings;
  QLabel* nfoBookingCaption;
  QHash<QString, QWidget*> FDetailEdits;   // cxQVDetailViewer1's editors by field
  QHash<QString, QLabel*> FDetailLabels;
  QToolButton* btnUp;
  QToolButton* btnDown;
  QToolButton* btnAdd;
  QToolButton* btnCopy;
  QToolButton* btnDelete;
  QLabel* lblReadOnly;
  bool FShowingDetail = false;
};
