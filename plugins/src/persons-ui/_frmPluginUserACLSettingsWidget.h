#pragma once
// The per-user access-list pages on screen, registered as "TfrmPluginSocietyUserACLSettings" and
// "TfrmPluginAgencyUserACLSettings": a grid of the user's societies or agencies (chosen by combo box) with
// a navigator to add, remove, store and discard rows. They are the host's configuration pages of the
// society and agency access filters (IACLUserConfigControl), shown in the "Benutzer" window.
#include "plugins/src/persons-ui/_frmPluginUserACLSettings.h"

#include "host/framework/ACLUserConfigControl.h"
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class TQVGridView;

class TCustomUserACLSettingsWidget : public TPluginForm, public IACLUserConfigControl {
public:
  ~TCustomUserACLSettingsWidget() override;
  void SetLanguage() override;
  // A row being entered is stored.
  void SaveFormData() override;
  void AssignUserAddressID(qint64 AAddressID) override;
  QString GetIdentifier() const override { return FForm->Identifier(); }

  TCustomUserACLSettings& Form() const { return *FForm; }
  TQVGridView* Grid() const { return gvList; }

protected:
  TCustomUserACLSettingsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent, std::unique_ptr<TCustomUserACLSettings> AForm);

private:
  std::unique_ptr<TCustomUserACLSettings> FForm;
  TQVGridView* gvList;
};

class TfrmPluginSocietyUserACLSettingsWidget : public TCustomUserACLSettingsWidget {
public:
  TfrmPluginSocietyUserACLSettingsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};

class TfrmPluginAgencyUserACLSettingsWidget : public TCustomUserACLSettingsWidget {
public:
  TfrmPluginAgencyUserACLSettingsWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  static const TPluginFormClass ClassRef;
};
