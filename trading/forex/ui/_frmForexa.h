#pragma once
// The forex trades list "Erträge in PIP": a thin window over TForexTradeList (filters, grid, commands and
// the "Liste" reports).
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <memory>

class QCheckBox;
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
  bool FInDateProbChange = false;  // the form sets its controls itself: their change events do nothing
  bool FShownOnce = false;
  int FImportListener = 0;
};
