#pragma once
// The start page's contract lists on screen, registered as "TfrmPluginNWMStartPageContractList" and
// "TfrmPluginNWMStartPageContractDueList": the grid of contracts (columns stored per user) with
// "Kunde anzeigen"; a double click edits the contract. Shown again, a list reads its rows after it has
// been painted, and only when they are stale. A user who may not read the contracts sees the right that
// shows the list in its place, and no refusal comes up.
#include "plugins/src/persons-ui/_frmPluginNWMStartPageContractList.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <memory>

class QLabel;
class TQVGridView;
class TSettingsStore;

class TfrmPluginNWMStartPageContractListWidget : public TPluginForm {
public:
  enum { TagShowCustomer = 1 };
  // The event a list posts itself when it became visible.
  static const int RefreshEvent;

  TfrmPluginNWMStartPageContractListWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
      : TfrmPluginNWMStartPageContractListWidget(APlugin, AParent, std::make_unique<TfrmPluginNWMStartPageContractList>(),
                                                 QStringLiteral("frmPluginNWMStartPageContractList")) {}
  ~TfrmPluginNWMStartPageContractListWidget() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void AfterShow(bool AFirst) override;
  TfrmPluginNWMStartPageContractList& Form() const { return *FForm; }
  TQVGridView* Grid() const { return gvContracts; }

protected:
  TfrmPluginNWMStartPageContractListWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent,
                                           std::unique_ptr<TfrmPluginNWMStartPageContractList> AForm, const QString& AName);
  void showEvent(QShowEvent* AEvent) override;
  bool event(QEvent* AEvent) override;

private:
  std::unique_ptr<TfrmPluginNWMStartPageContractList> FForm;
  std::unique_ptr<TSettingsStore> FUserSettings;
  TQVGridView* gvContracts;
  QLabel* lblRefusal;  // in the list's place when the user may not read it
  bool FRefreshPosted = false;
};

class TfrmPluginNWMStartPageContractDueListWidget : public TfrmPluginNWMStartPageContractListWidget {
public:
  TfrmPluginNWMStartPageContractDueListWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent)
      : TfrmPluginNWMStartPageContractListWidget(APlugin, AParent, std::make_unique<TfrmPluginNWMStartPageContractDueList>(),
                                                 QStringLiteral("frmPluginNWMStartPageContractDueList")) {}
  static const TPluginFormClass ClassRef;
  TfrmPluginNWMStartPageContractDueList& DueList() const { return static_cast<TfrmPluginNWMStartPageContractDueList&>(Form()); }
};
