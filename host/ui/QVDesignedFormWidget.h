#pragma once
// The widgets of a designed form below the main record's field edits: each palette component's widget (as
// its class gives one), then a page per table of the form, in registration order, each a grid over the
// table's rows under the table's text in the user's language. The behaviour is TQVDesignedFormEditor's (host/framework/QVFormDesigner.h).
#include "host/ui/UiExport.h"

#include <QList>
#include <QWidget>

class QTabWidget;
class TQVDesignedFormEditor;
class TQVGridView;

class NWM_UI_EXPORT TQVDesignedFormWidget : public QWidget {
  Q_OBJECT
public:
  TQVDesignedFormWidget(TQVDesignedFormEditor& AEditor, QWidget* AParent = nullptr);
  ~TQVDesignedFormWidget() override;

  // The widget of the component named, nullptr when its class has none.
  QWidget* ComponentWidget(const QString& AName) const;
  QTabWidget* Pages() const { return FPages; }
  // The grid of the table registered under ACaption.
  TQVGridView* PageGrid(const QString& ACaption) const;

private:
  static void HideUnreadableColumns(TQVGridView& AGrid);
  TQVDesignedFormEditor& FEditor;
  QList<std::pair<QString, QWidget*>> FComponentWidgets;
  QTabWidget* FPages;
};
