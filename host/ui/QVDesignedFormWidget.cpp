#include "host/ui/QVDesignedFormWidget.h"

#include "host/framework/CVBLang.h"
#include "host/framework/PluginBasePanelComponent.h"
#include "host/framework/QVFormDesigner.h"
#include "host/ui/QVGridView.h"
#include "host/ui/UiTexts.h"

#include <QTabWidget>
#include <QVBoxLayout>

TQVDesignedFormWidget::TQVDesignedFormWidget(TQVDesignedFormEditor& AEditor, QWidget* AParent)
    : QWidget(AParent), FEditor(AEditor), FPages(new QTabWidget(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  for (const TQVDesignedFormEditor::TComponent& component : FEditor.Components()) {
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
    FPages->addTab(grid, caption);
  }
  FPages->setVisible(FPages->count() > 0);
  layout->addWidget(FPages, 1);
  // A change of the client's language reaches the components, whose widgets show their new texts.
  connect(&TUiLanguage::Instance(), &TUiLanguage::LanguageChanged, this, [this] {
    for (const TQVDesignedFormEditor::TComponent& component : FEditor.Components())
      component.Component->LanguageChanged(TCVBLang::ActiveLanguage());
  });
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
    if (FPages->tabText(i) == ACaption)
      return qobject_cast<TQVGridView*>(FPages->widget(i));
  return nullptr;
}
