#pragma once
// The filter bar's widget: per filter its switch and its editor (a check list, a look-up combo box, a
// period, a text), with buttons that execute and clear the filters.
#include "host/ui/UiExport.h"

#include <QWidget>
#include <functional>

class TCVBRecordFilterBar;

class NWM_UI_EXPORT TCVBRecordFilterBarWidget : public QWidget {
  Q_OBJECT
public:
  // AChoices answers a look-up filter's rows as "id=text" (the look-up service's allowed rows).
  TCVBRecordFilterBarWidget(TCVBRecordFilterBar& ABar, std::function<QStringList(const QString& AField)> AChoices = {},
                            QWidget* AParent = nullptr);
  // The switch and the editor of filter AIndex (for the form and tests).
  QWidget* Switch(int AIndex) const;
  QWidget* Editor(int AIndex) const;
  // Shows the filters' values again (after Restore or ClearAllFilters).
  void ShowFilters();
  // The filters' captions again (the form sets them for the language) after the user's switch of
  // language; the buttons name their texts by key.
  void ApplyLanguage();

private:
  TCVBRecordFilterBar& FBar;
  QList<QWidget*> FSwitches;
  QList<QWidget*> FEditors;
  bool FShowing = false;
};
