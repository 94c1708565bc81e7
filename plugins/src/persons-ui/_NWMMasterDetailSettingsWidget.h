#pragma once
// A settings list and its parts on screen: a grid of the masters over a grid of the parts of the focused
// one, each in a group with its caption and the grid's navigator (add, delete, edit, post, cancel,
// refresh). Columns with a caption of the list forms' texts are shown, in catalogue order.
#include <QWidget>

class QGroupBox;
class TNWMMasterDetailSettings;
class TQVGridView;

class TNWMMasterDetailSettingsWidget : public QWidget {
public:
  TNWMMasterDetailSettingsWidget(TNWMMasterDetailSettings& ASettings, QWidget* AParent);
  // The captions of the two groups, and the column captions again, in the language.
  void SetTexts(const QString& AMasterCaption, const QString& ADetailCaption, const QString& ALanguage);
  // Widens each shown column to its caption (once the rows were read).
  void FitColumns();
  TQVGridView* MasterGrid() const { return FMasterGrid; }
  TQVGridView* DetailGrid() const { return FDetailGrid; }

private:
  QGroupBox* FMasterGroup;
  QGroupBox* FDetailGroup;
  TQVGridView* FMasterGrid;
  TQVGridView* FDetailGrid;
  QString FLanguage;
};
