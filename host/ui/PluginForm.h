#pragma once
// Base of the forms that modules hand the host by class; the host creates them through the form manager.
#include "host/ui/UiExport.h"

#include <QWidget>

class QEventLoop;
class TClientPluginBaseGUI;

class NWM_UI_EXPORT TPluginForm : public QWidget {
public:
  TPluginForm(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TPluginForm() override;
  TClientPluginBaseGUI* Plugin() const { return FPlugin; }
  // Called after creation and whenever the user changes the language.
  virtual void SetLanguage() {}
  // The parameter text a module opened the form with ("COMID=17"); forms that take one override it.
  virtual void SetOpenParams(const QString& AParams) { Q_UNUSED(AParams); }
  // Long work: the client's main window takes no input until the matching EndWork (calls nest).
  static void BeginWork();
  static void EndWork();

  // Shown modally (ShowPluginForm): setting a result other than 0 ends the form with it; Esc and closing
  // the window end it with 2.
  int ModalResult() const { return FModalResult; }
  void SetModalResult(int AResult);

protected:
  void keyPressEvent(QKeyEvent* AEvent) override;
  void closeEvent(QCloseEvent* AEvent) override;

private:
  friend int ShowPluginForm(TPluginForm& AForm);
  TClientPluginBaseGUI* FPlugin;
  int FModalResult = 0;
  QEventLoop* FModalLoop = nullptr;
};
