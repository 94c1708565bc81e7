#pragma once
// The client's open forms, one tab each and one form per class: opening a class that is open activates
// its tab and hands over the opening's parameters. Runs the forms' life cycle (PluginForm.h).
#include "host/ui/UiExport.h"

#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>

class QTabWidget;
class TClientPluginBaseGUI;
class TPluginForm;
struct TPluginFormClass;

class NWM_UI_EXPORT TPluginFormTabs : public QObject {
public:
  explicit TPluginFormTabs(QTabWidget* ATabs);

  // The open form of the module's class, nullptr when none is open.
  TPluginForm* Find(const QString& AModuleGUID, const QString& AClassName) const;
  // Opens a form of the class in a new tab titled ATitle (SetLanguage, InitializeUIState, SetOpenParams
  // when AHasParams) or activates the form of that class that is open (SetOpenParams when AHasParams);
  // either way it becomes current (AfterShow). Answers the form.
  TPluginForm* Open(TClientPluginBaseGUI& APlugin, const TPluginFormClass& AClass, const QString& ATitle, const QString& AParams = {},
                    bool AHasParams = false);
  // Closes the form of tab AIndex when its CanClose allows: SaveFormData, FormClose, BeforeUnInit, freed.
  // An error is shown; one from CanClose or SaveFormData keeps the form open (false).
  bool Close(int AIndex);
  // Asks every form's CanClose first; when all allow, closes them all and answers true (false: a form
  // whose edits could not be stored stays, current).
  bool CloseAll();
  TPluginForm* Current() const;
  int Count() const;
  TPluginForm* Form(int AIndex) const;
  // Frees every form without asking (BeforeUnInit only), as the main window goes.
  void Discard();
  // Told when the current form changes (nullptr: none) or its menu entries changed.
  std::function<void(TPluginForm* AForm)> OnCurrentFormChanged;

private:
  void CurrentChanged();
  // The steps of closing a form (after its CanClose); false when its SaveFormData raised.
  static bool Finish(TPluginForm& AForm);
  QTabWidget* FTabs;
  bool FClosing = false;  // forms are going: no AfterShow for the tabs that become current meanwhile
  QPointer<TPluginForm> FShown;  // the form current last
};
