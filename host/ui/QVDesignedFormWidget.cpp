#include "host/ui/QVDesignedFormWidget.h"

#include "host/data/QVCustomRecordSet.h"
#include "host/framework/CVBLang.h"
#include "host/framework/MainInterface.h"
#include "host/framework/PluginBasePanelComponent.h"
#include "host/framework/QVFormDesigner.h"
#include "host/ui/QVGridView.h"
#include "host/ui/QVRecordSetModel.h"
#include "host/ui/UiTexts.h"

#include <QTabWidget>
#include <QVBoxLayout>

TQVDesignedFormWidget::TQVDesignedFormWidget(TQVDesignedFormEditor& AEditor, QWidget* AParent)
    : QWidget(AParent), FEditor(AEditor), FPages(new QTabWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  for (const TQVDesignedFormEditor::TComponent& component : FEditor.Components()) {
    // A component starts in the user's language (one made, or last told, in another shows that one's texts).
    component.Component->LanguageChanged(TCVBLang::ActiveLanguage());
    QWidget* widget = TPluginComponentClasses::CreateWidget(component.ClassName, *component.Component, this);
    if (!widget)
      continue;
    widget->setObjectName(component.Name);
    widget->setVisible(component.Component->Visible());
    connect(component.Component, &TPluginBasePanelComponent::Changed, widget,
            [widget, c = component.Component] { widget->setVisible(c->Visible()); });
    layout->addWidget(widget);
    FComponentWidgets.append({component.Name, widget});
  }
  FPages->setObjectName(QStringLiteral("pages"));
  for (const QString& caption : FEditor.Pages()) {
    auto* grid = new TQVGridView(FPages);
    grid->setObjectName(caption);
    grid->SetRecordSet(FEditor.Form().Table(caption));
    // Amounts and dates as the window's fields show them: in the user's formats.
    if (IMainInterface* main = HostMainInterface()) grid->RecordSetModel()->SetFormatSettings(main->FormatSettings());
    // Once its columns are laid out (after the grid's own settings), the page hides what a clerk cannot read.
    connect(grid->model(), &QAbstractItemModel::modelReset, grid, [grid] { HideUnreadableColumns(*grid); });
    HideUnreadableColumns(*grid);
    FPages->addTab(grid, FEditor.Form().TableText(caption, TCVBLang::ActiveLanguage()));
  }
  FPages->setVisible(FPages->count() > 0);
  layout->addWidget(FPages, 1);
  // A change of the client's language reaches the components, whose widgets show their new texts, and the
  // pages' titles.
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, this, [this] {
    for (const TQVDesignedFormEditor::TComponent& component : FEditor.Components())
      component.Component->LanguageChanged(TCVBLang::ActiveLanguage());
    for (int i = 0; i < FPages->count(); ++i)
      FPages->setTabText(i, FEditor.Form().TableText(FPages->widget(i)->objectName(), TCVBLang::ActiveLanguage()));
  });
}

// A page's grid shows the columns a clerk reads: a column without a caption of its own (its header is the
// field's name) is hidden, and so is a column the table is filtered on by one value (the link to the
// record shown, the same on every row).
void TQVDesignedFormWidget::HideUnreadableColumns(TQVGridView& AGrid) {
  TQVCustomRecordSet* rs = AGrid.RecordSet();
  if (!rs || !rs->Active()) return;
  QStringList fixed;
  const TDBSchemaFilters& filters = rs->Filters();
  for (int f = 0; f < filters.Count(); ++f)
    if (filters[f].FilterType == qftEqual && !filters[f].IsSubSelect() && filters[f].LikeFields.isEmpty()) fixed << filters[f].FieldName.toLower();
  for (int column = 0; column < AGrid.model()->columnCount(); ++column) {
    const QString field = rs->FieldName(column);
    if (fixed.contains(field.toLower()) || AGrid.model()->headerData(column, Qt::Horizontal).toString() == field)
      AGrid.setColumnHidden(column, true);
  }
}

TQVDesignedFormWidget::~TQVDesignedFormWidget() = default;

QWidget* TQVDesignedFormWidget::ComponentWidget(const QString& AName) const {
  for (const auto& [name, widget] : FComponentWidgets)
    if (name.compare(AName, Qt::CaseInsensitive) == 0)
      return widget;
  return nullptr;
}

TQVGridView* TQVDesignedFormWidget::PageGrid(const QString& ACaption) const {
  for (int i = 0; i < FPages->count(); ++i)
    if (FPages->widget(i)->objectName() == ACaption)
      return qobject_cast<TQVGridView*>(FPages->widget(i));
  return nullptr;
}
