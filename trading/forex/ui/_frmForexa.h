#pragma once
// The forex trades list "Erträge in PIP": a thin window over TForexTradeList (filters, grid, commands and
// the "Liste" reports).
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <memory>

class QCheckBox;
class QLabel;
class QComboBox;
class QToolButton;
class TForexTradeList;
class TQVGridView;
class TReportButton;
namespace TradingForms {
class TListPeriodBox;
}

class TfrmForexa : public TPluginForm {
public:
  TfrmForexa(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmForexa() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  TForexTradeList& List() const { return *FList; }
  // Reads the trades again (after an import).
  void RefreshTrades();

protected:
  void showEvent(QShowEvent* AEvent) override;

private:
  void AfterShow();
  void ApplyColumns();
  void ShowFilters();
  void Run(const std::function<void()>& ACommand);
  // Without the trades' write right: the commands that write are disabled and the label says why.
  void ApplyReadOnly();

  std::unique_ptr<TForexTradeList> FList;
  std::unique_ptr<TReportButton> FReportButton;
  TradingForms::TListPeriodBox* grpEndDate;
  QCheckBox* cbProdFilter;
  QComboBox* dbdrProductType;
  QCheckBox* cbDontShowCalced;
  QToolButton* btnNew;
  QToolButton* btnCopy;
  QToolButton* btnDelete;
  QToolButton* btnPost;
  QToolButton* btnCancel;
  QToolButton* btnList;
  TQVGridView* gvtblTrades;
  QLabel* lblReadOnly;  // why the list is read-only (the user lacks the trades' write right)
  bool FInDateProbChange = false;  // the form sets its controls itself: their change events do nothing
  bool FShownOnce = false;
  int FImportListener = 0;
};
