#include "host/ui/PluginForm.h"

#include "host/framework/WorkState.h"

#include <QCloseEvent>
#include <QEventLoop>
#include <QKeyEvent>

TPluginForm::TPluginForm(TClientPluginBaseGUI* APlugin, QWidget* AParent) : QWidget(AParent), FPlugin(APlugin) {}

TPluginForm::~TPluginForm() = default;

void TPluginForm::SetFormClass(const QString& AModuleGUID, const QString& AClassName) {
  FModuleGUID = AModuleGUID;
  FClassName = AClassName;
}

void TPluginForm::Shown() {
  const bool first = !FWasShown;
  FWasShown = true;
  AfterShow(first);
}

void TPluginForm::AddGlobalMenuEntry(TGlobalMenuEntry AEntry) {
  FMenuEntries.append(std::move(AEntry));
  if (OnGlobalMenusChanged) OnGlobalMenusChanged();
}

void TPluginForm::SetGlobalMenuVisible(const QString& AIdentifier, bool AVisible) {
  for (TGlobalMenuEntry& entry : FMenuEntries)
    if (entry.Identifier == AIdentifier) entry.Visible = AVisible;
  if (OnGlobalMenusChanged) OnGlobalMenusChanged();
}

void TPluginForm::BeginWork() { TWorkState::Instance().BeginWork(); }

void TPluginForm::EndWork() { TWorkState::Instance().EndWork(); }

void TPluginForm::SetModalResult(int AResult) {
  FModalResult = AResult;
  if (AResult != 0 && FModalLoop)
    FModalLoop->quit();
}

void TPluginForm::keyPressEvent(QKeyEvent* AEvent) {
  if (FModalLoop && AEvent->key() == Qt::Key_Escape) {
    SetModalResult(2);
    return;
  }
  QWidget::keyPressEvent(AEvent);
}

void TPluginForm::closeEvent(QCloseEvent* AEvent) {
  if (FModalLoop && FModalResult == 0)
    SetModalResult(2);
  QWidget::closeEvent(AEvent);
}
