/*
 * Creates, shows and frees a module's forms. CreateNewPluginForm picks a form class by position or
 * by name and readies the form. ShowPluginForm runs a local event loop until the form has a modal
 * result. NewACLUserConfigControl builds an access-list page through CreateNewPluginForm.
 */
#include "host/ui/PluginFormHost.h"

#include "host/framework/ACLUserConfigControl.h"
#include "host/framework/ClientPluginBaseGUI.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/PluginForm.h"

#include <QApplication>
#include <QEventLoop>
#include <QKeyEvent>

TPluginForm* CreateNewPluginForm(TClientPluginBaseGUI& APlugin, const QString& AClassName, int AIndex, QWidget* AParent,
                                 bool AModal) {
  const TPluginFormClass* formClass = nullptr;
  // A position of 0 or more selects from the class list. A position past its end, or a module
  // without a list, leaves no class: AIndex 3 with two classes raises "has no form at position 3".
  if (AIndex >= 0) {
    const TPluginFormClassList* classes = APlugin.FormClasses();
    if (classes && AIndex < classes->size())
      formClass = classes->at(AIndex);
  } else {
    formClass = APlugin.FindFormClass(AClassName);
  }
  if (!formClass)
    throw Exception(AIndex >= 0 ? QStringLiteral("Module %1 has no form at position %2").arg(APlugin.ModuleGUIDText()).arg(AIndex)
                                : QStringLiteral("Module %1 has no form class \"%2\"").arg(APlugin.ModuleGUIDText(), AClassName));
  TPluginForm* form = formClass->Create(&APlugin, AParent);
  if (AModal) {
    form->setWindowFlag(Qt::Dialog);
    form->setWindowModality(Qt::ApplicationModal);
  }
  form->SetLanguage();
  return form;
}

int ShowPluginForm(TPluginForm& AForm) {
  AForm.SetModalResult(0);
  QEventLoop loop;
  // Set only while the loop runs and cleared before hide, so the form never keeps the address of
  // the finished local loop.
  AForm.FModalLoop = &loop;
  AForm.show();
  AForm.raise();
  AForm.activateWindow();
  // A form that gets a result while it is being shown skips the loop.
  if (AForm.ModalResult() == 0)
    loop.exec();
  AForm.FModalLoop = nullptr;
  AForm.hide();
  return AForm.ModalResult();
}

void DestroyPluginForm(TPluginForm* AForm) { delete AForm; }

QObject* NewACLUserConfigControl(TClientPluginBase* APlugin, const QString& AClassName) {
  auto* plugin = dynamic_cast<TClientPluginBaseGUI*>(APlugin);
  // A plug-in that is not a GUI one, or a process without a QApplication, gets nullptr rather than
  // a widget.
  if (!plugin || !plugin->FormClasses() || !qobject_cast<QApplication*>(QCoreApplication::instance())) return nullptr;
  TPluginForm* form = CreateNewPluginForm(*plugin, AClassName, -1, nullptr, false);
  if (!dynamic_cast<IACLUserConfigControl*>(form)) {
    // The wrong kind of form is freed before raising, so the caller never receives it.
    delete form;
    throw Exception(QStringLiteral("The form class \"%1\" is no access-list page").arg(AClassName));
  }
  form->SetFormClass(plugin->ModuleGUIDText(), AClassName);
  form->InitializeUIState();
  return form;
}
