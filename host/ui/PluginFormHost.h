#pragma once
// Forms a module asks the host for by class: created from the module's form class list, shown modally
// and freed by their caller. A modal form ends with its modal result: 1 accepted (OK), 2 rejected
// (Cancel, Esc or the window closed).
#include "host/ui/UiExport.h"

#include <QString>

class QObject;
class QWidget;
class TClientPluginBase;
class TClientPluginBaseGUI;
class TPluginForm;

// A new form of the module's class AClassName (AIndex below 0), or of the class at position AIndex of its
// form collection; AModal prepares it to be shown modally. Raises, naming the module and the class, for
// a class the module does not have.
NWM_UI_EXPORT TPluginForm* CreateNewPluginForm(TClientPluginBaseGUI& APlugin, const QString& AClassName, int AIndex = -1,
                                               QWidget* AParent = nullptr, bool AModal = true);
// Shows the form modally and answers its modal result once it ends (1 or 2, or what the form set).
NWM_UI_EXPORT int ShowPluginForm(TPluginForm& AForm);
// Frees a form made by CreateNewPluginForm (nullptr: nothing).
NWM_UI_EXPORT void DestroyPluginForm(TPluginForm* AForm);
// The client's factory of a module's access-filter pages: a new form of the module's class AClassName that
// implements IACLUserConfigControl, language and UI state set, owned by the caller. nullptr without a desktop
// application or for a module without forms (a plug-in object of the server); raises for a class that is
// no such page.
NWM_UI_EXPORT QObject* NewACLUserConfigControl(TClientPluginBase* APlugin, const QString& AClassName);
