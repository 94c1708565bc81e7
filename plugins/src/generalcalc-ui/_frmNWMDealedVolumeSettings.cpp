#include "plugins/src/generalcalc-ui/_frmNWMDealedVolumeSettings.h"

const TPluginFormClass TfrmNWMDealedVolumeSettings::ClassRef{"TfrmNWMDealedVolumeSettings", [](TClientPluginBaseGUI* APlugin, QWidget* AParent) -> TPluginForm* {
  return new TfrmNWMDealedVolumeSettings(APlugin, AParent);
}};

TfrmNWMDealedVolumeSettings::TfrmNWMDealedVolumeSettings(TClientPluginBaseGUI* APlugin, QWidget* AParent) : TPluginForm(APlugin, AParent) {}
