#pragma once
// The product types form on screen, registered as "TfrmPluginNWMProductTypes": the tree "Produktauswahl"
// on the left; on the right the account filter (two dates that may stay empty and the three date buttons),
// the grid "Konto Historie" and the charts "NAV", "Shares" and "Volumen" over the value date.
#include "plugins/src/persons-ui/_frmPluginNWMProductTypes.h"

#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

class QChartView;
class QDateEdit;
class QPushButton;
class QTabWidget;
class QTreeView;
class TQVGridView;

class TfrmPluginNWMProductTypesWidget : public TPluginForm {
public:
  TfrmPluginNWMProductTypesWidget(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginNWMProductTypesWidget() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  void AfterShow(bool AFirst) override;
  TfrmPluginNWMProductTypes& Form() { return FForm; }
  QTreeView* TreeView() const { return tvProductTypes; }
  QDateEdit* DateFromEdit() const { return cxDtFrom; }
  QDateEdit* DateToEdit() const { return cxDtTo; }
  QPushButton* MonthBackButton() const { return cxQVButton1; }
  QPushButton* MonthForwardButton() const { return cxQVButton2; }
  QPushButton* WholeYearButton() const { return cxQVButton3; }
  TQVGridView* AccountGrid() const { return gvAccount; }
  QTabWidget* ChartTabs() const { return pcCharts; }
  // The chart of a tab (0 "NAV", 1 "Shares", 2 "Volumen").
  QChartView* ChartView(int ATab) const { return FCharts[ATab]; }

private:
  void Update();
  void ShowCharts();

  TfrmPluginNWMProductTypes FForm;
  bool FUpdating = false;
  QTreeView* tvProductTypes;
  QDateEdit* cxDtFrom;
  QDateEdit* cxDtTo;
  QPushButton* cxQVButton1;
  QPushButton* cxQVButton2;
  QPushButton* cxQVButton3;
  TQVGridView* gvAccount;
  QTabWidget* pcCharts;
  QChartView* FCharts[3];
};
