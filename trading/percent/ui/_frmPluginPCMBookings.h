#pragma once
// The percent trading results "Erträge in Prozent": a thin window over TPCMBookingList (groups, filters,
// the results grid and its commands).
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <memory>

class QCheckBox;
class QLabel;
class QGroupBox;
class QToolButton;
class TPCMBookingList;
class TQVGridView;
namespace TradingForms {
class TListPeriodBox;
}

class TfrmPluginPCMBookings : public TPluginForm {
public:
  TfrmPluginPCMBookings(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginPCMBookings() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  TPCMBookingList& List() const { return *FList; }

protected:
  void showEvent(QShowEvent* AEvent) override;

private:
  void ShowFilters();
  void UpdateLookups();
  void Run(const std::function<void()>& ACommand);
  // Without the results' write right: the commands that write are disabled and the label says why.
  void ApplyReadOnly();

  std::unique_ptr<TPCMBookingList> FList;
  QGroupBox* grpGroups;
  QGroupBox* grpBookings;
  TradingForms::TListPeriodBox* grpValDate;
  QCheckBox* cbDontShowCalced;
  QToolButton* btnNew;
  QToolButton* btnCopy;
  QToolButton* btnDelete;
  QToolButton* btnPost;
  QToolButton* btnCancel;
  TQVGridView* gvGroups;
  TQVGridView* gvBookings;
  QLabel* lblReadOnly;  // why the results are read-only (the user lacks their write right)
  bool FInDateProbChange = false;
  qint64 FLookupGroup = -1;  // the group whose product types the look-up offers
};
