/*
 * Keeps one tab per open plugin form and runs each form's life cycle. Open finds or creates the
 * form and makes it current. The tab widget's currentChanged reaches CurrentChanged, which tells
 * OnCurrentFormChanged and calls Shown. Close, CloseAll and Discard end forms through Finish or
 * BeforeUnInit before deleting their pages. FClosing silences CurrentChanged while several tabs
 * go, and FShown remembers the last current form so that a mere index shift is not reported.
 */
#include "host/ui/PluginFormTabs.h"

#include "host/framework/ClientPluginBaseGUI.h"
#include "host/framework/PluginClasses.h"
#include "host/ui/FormErrors.h"
#include "host/ui/PluginForm.h"

#include <QPointer>
#include <QTabWidget>

TPluginFormTabs::TPluginFormTabs(QTabWidget* ATabs) : QObject(ATabs), FTabs(ATabs) {
  connect(FTabs, &QTabWidget::currentChanged, this, &TPluginFormTabs::CurrentChanged);
}

int TPluginFormTabs::Count() const { return FTabs->count(); }

TPluginForm* TPluginFormTabs::Form(int AIndex) const { return dynamic_cast<TPluginForm*>(FTabs->widget(AIndex)); }

TPluginForm* TPluginFormTabs::Current() const { return dynamic_cast<TPluginForm*>(FTabs->currentWidget()); }

TPluginForm* TPluginFormTabs::Find(const QString& AModuleGUID, const QString& AClassName) const {
  for (int i = 0; i < FTabs->count(); ++i)
    if (TPluginForm* form = Form(i);
        form && form->ClassName() == AClassName && form->ModuleGUID().compare(AModuleGUID, Qt::CaseInsensitive) == 0)
      return form;
  return nullptr;
}

TPluginForm* TPluginFormTabs::Open(TClientPluginBaseGUI& APlugin, const TPluginFormClass& AClass, const QString& ATitle, const QString& AParams,
                                   bool AHasParams) {
  const QString className = QLatin1String(AClass.ClassName);
  if (TPluginForm* open = Find(APlugin.ModuleGUIDText(), className)) {
    if (AHasParams) open->SetOpenParams(AParams);
    // Making the tab that is already current emits no currentChanged, so Shown is called directly.
    if (FTabs->currentWidget() == open) open->Shown();
    else FTabs->setCurrentWidget(open);
    return open;
  }
  TPluginForm* form = AClass.Create(&APlugin, FTabs);
  form->SetFormClass(APlugin.ModuleGUIDText(), className);
  form->SetLanguage();
  form->InitializeUIState();
  if (AHasParams) form->SetOpenParams(AParams);
  QPointer<TPluginForm> guard(form);
  // The callback stays on the form; the guard turns null when the form is deleted, so a late call
  // tells nobody.
  form->OnGlobalMenusChanged = [this, guard] {
    if (guard && guard == Current() && OnCurrentFormChanged) OnCurrentFormChanged(guard);
  };
  // Becoming current goes through CurrentChanged; when addTab already made the first tab current,
  // the FShown check keeps it from being reported twice.
  FTabs->setCurrentIndex(FTabs->addTab(form, ATitle));
  return form;
}

void TPluginFormTabs::CurrentChanged() {
  if (FClosing) return;
  TPluginForm* form = Current();
  // A tab closed to the left of the current one moves its index only: the form stays as it is.
  if (form && form == FShown) return;
  FShown = form;
  if (OnCurrentFormChanged) OnCurrentFormChanged(form);
  if (form) form->Shown();
}

bool TPluginFormTabs::Finish(TPluginForm& AForm) {
  // Edits that cannot be stored keep the form open (the user sees why); what follows the save goes on
  // whatever it meets.
  if (!RunShowingFormErrors([&AForm] { AForm.SaveFormData(); })) return false;
  RunShowingFormErrors([&AForm] { AForm.FormClose(); });
  RunShowingFormErrors([&AForm] { AForm.BeforeUnInit(); });
  // Cleared after the closing steps so the form no longer calls back into this object.
  AForm.OnGlobalMenusChanged = nullptr;
  return true;
}

bool TPluginFormTabs::Close(int AIndex) {
  QWidget* widget = FTabs->widget(AIndex);
  if (!widget) return false;
  if (TPluginForm* form = Form(AIndex)) {
    bool mayClose = false;
    // An error from CanClose leaves mayClose false, so the form stays open.
    RunShowingFormErrors([form, &mayClose] { mayClose = form->CanClose(); });
    if (!mayClose || !Finish(*form)) return false;
  }
  // Deleting the page also removes its tab from the tab widget.
  delete widget;
  return true;
}

bool TPluginFormTabs::CloseAll() {
  for (int i = 0; i < FTabs->count(); ++i) {
    TPluginForm* form = Form(i);
    bool mayClose = true;
    if (form) RunShowingFormErrors([form, &mayClose] { mayClose = form->CanClose(); });
    // A page that is not a plugin form never refuses; a refusing form becomes current and nothing
    // has been closed yet.
    if (form && !mayClose) {
      FTabs->setCurrentIndex(i);
      return false;
    }
  }
  FClosing = true;
  // Works from the last tab down, so each step deletes the tab at the end and lower indices never
  // shift.
  while (FTabs->count() > 0) {
    TPluginForm* form = Form(FTabs->count() - 1);
    if (form && !Finish(*form)) {
      FClosing = false;
      FTabs->setCurrentWidget(form);
      // Current-tab changes made while FClosing was set were ignored, so the form kept open is
      // reported here.
      CurrentChanged();
      return false;
    }
    delete FTabs->widget(FTabs->count() - 1);
  }
  FClosing = false;
  // With every tab gone Current() is nullptr, so OnCurrentFormChanged hears nullptr.
  CurrentChanged();
  return true;
}

void TPluginFormTabs::Discard() {
  FClosing = true;
  // FClosing is not reset here, so tab changes after Discard are never reported either.
  OnCurrentFormChanged = nullptr;
  while (FTabs->count() > 0) {
    if (TPluginForm* form = Form(FTabs->count() - 1)) {
      // The window is going (a destructor): a form's failure (the database gone) is logged, never raised.
      try {
        form->BeforeUnInit();
      } catch (const std::exception& e) {
        qWarning("%s", e.what());
      }
      form->OnGlobalMenusChanged = nullptr;
    }
    delete FTabs->widget(FTabs->count() - 1);
  }
}
