#pragma once
// The coverage groups on screen, side by side in a horizontally scrolling box: a grid group as a table over
// its coverages, a list group as one row of field edits per coverage.
#include "plugins/src/persons-ui/_QVContractProductCoverageControlForm.h"

#include <QScrollArea>

class QHBoxLayout;

class TQVContractProductCoverageControlWidget : public QScrollArea {
  Q_OBJECT
public:
  TQVContractProductCoverageControlWidget(TQVContractProductCoverageControlForm* AForm, QWidget* AParent = nullptr);
  // The group boxes shown, in the order of the groups.
  QList<QWidget*> GroupWidgets() const { return FGroupWidgets; }

private:
  void ShowForm();
  QWidget* MakeGridGroup(TContractCoverageGridGroupBox& AGroup);
  QWidget* MakeListGroup(TCustomContractCoverageListGroupBox& AGroup);
  void ShowError(const QString& AMessage);

  TQVContractProductCoverageControlForm* FForm;
  QWidget* FContent;
  QHBoxLayout* FLayout;
  QList<QWidget*> FGroupWidgets;
};
