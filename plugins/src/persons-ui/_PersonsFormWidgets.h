#pragma once
// Small pieces the persons forms' widgets share: the active language, errors shown through the host's
// message service, and look-up combo boxes over a schema's rows ("descr", with an empty entry).
#include "host/framework/ClientPluginBaseGUI.h"
#include "host/rtl/DateTime.h"
#include "host/rtl/Exceptions.h"
#include "host/ui/PluginForm.h"
#include "host/ui/PluginFormHost.h"

#include <QString>
#include <QVariant>
#include <functional>

class QAbstractButton;
class QComboBox;
class QDateEdit;
class QMenu;
class QTableView;
class QWidget;
class TReportButton;

// Creates the module's dialog AClassName through the host, lets APrepare set it up, shows it modally and
// frees it, also after an exception; answers its modal result.
template <class TForm>
int ExecutePersonsDialog(TClientPluginBaseGUI& APlugin, const QString& AClassName, const std::function<void(TForm&)>& APrepare) {
  TPluginForm* form = CreateNewPluginForm(APlugin, AClassName);
  struct TFree {
    TPluginForm* Form;
    ~TFree() { DestroyPluginForm(Form); }
  } free{form};
  auto* typed = dynamic_cast<TForm*>(form);
  if (!typed) throw Exception(QStringLiteral("Form class \"%1\" is not the dialog asked for").arg(AClassName));
  APrepare(*typed);
  return ShowPluginForm(*form);
}
// The persons module's plug-in as the host's forms know it; nullptr while the module is not loaded.
TClientPluginBaseGUI* PersonsPlugin();

QString PersonsFormLanguage();
// A date edit that may stay empty (shown blank; read as MinDateTime).
QDateEdit* MakeDateEdit(QWidget* AParent, const char* AName);
TDateTime DateOf(const QDateEdit* AEdit);
void SetDate(QDateEdit* AEdit, TDateTime AValue);
void ShowPersonsFormError(const QString& AText);
// Runs AWork; a raised error is shown and answers false.
bool RunShowingErrors(const std::function<void()>& AWork);
void FillLookupCombo(QComboBox* ACombo, const QString& ASchema, const QVariant& ASelected);
QVariant LookupComboValue(const QComboBox* ACombo);
void SetLookupComboValue(QComboBox* ACombo, const QVariant& AValue);
// The report pop-up of AButton under the grid button AUnder (read each time it shows); a non-empty
// ADeliverText ends it with the button's CRM delivery. The menu is AParent's until it is deleted later.
QMenu* ShowReportPopup(TReportButton& AButton, QAbstractButton* AUnder, QWidget* AParent, const QString& ADeliverText);
// Widens each shown column of AGrid to at least its caption.
void WidenColumnsToCaptions(QTableView* AGrid);
