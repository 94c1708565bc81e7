/*
 * Tells the host how to build the widget a designed form shows for three of the contract controls.
 * Each factory casts the component to its control class and answers nullptr for any other
 * component. The pay-mode widget wraps the control itself, while the other two wrap the control's
 * UIForm. The products widget also follows the control's column settings as they change.
 */
#include "plugins/src/persons-ui/_QVContractControlWidgets.h"

#include "plugins/src/persons-ui/_QVContractPayModeDataControlWidget.h"
#include "plugins/src/persons-ui/_QVContractProductCoverageControl.h"
#include "plugins/src/persons-ui/_QVContractProductCoverageControlWidget.h"
#include "plugins/src/persons-ui/_QVContractProductsControl.h"
#include "plugins/src/persons-ui/_QVContractProductsControlWidget.h"

#include "host/framework/PluginBasePanelComponent.h"

void RegisterContractControlWidgets() {
  TPluginComponentClasses::RegisterWidget(QStringLiteral("TQVContractPayModeDataControl"),
                                          [](TPluginBasePanelComponent& AComponent, QWidget* AParent) -> QWidget* {
                                            auto* control = qobject_cast<TQVContractPayModeDataControl*>(&AComponent);
                                            return control ? new TQVContractPayModeDataControlWidget(control, AParent) : nullptr;
                                          });
  TPluginComponentClasses::RegisterWidget(
      QStringLiteral("TQVContractProductsControl"), [](TPluginBasePanelComponent& AComponent, QWidget* AParent) -> QWidget* {
        auto* control = qobject_cast<TQVContractProductsControl*>(&AComponent);
        if (!control) return nullptr;
        auto* widget = new TQVContractProductsControlWidget(control->UIForm(), AParent);
        // The column settings are applied once now and again on each ColumnsChanged. Using the
        // widget as the connection's context ends the connection when the widget is destroyed.
        const auto columns = [control, widget] {
          widget->SetEnabledColumns(control->EnabledColumns());
          widget->SetColumnHeaderVisible(control->ColumnHeaderVisible());
        };
        columns();
        QObject::connect(control, &TQVContractProductsControl::ColumnsChanged, widget, columns);
        return widget;
      });
  TPluginComponentClasses::RegisterWidget(QStringLiteral("TQVContractProductCoverageControl"),
                                          [](TPluginBasePanelComponent& AComponent, QWidget* AParent) -> QWidget* {
                                            auto* control = qobject_cast<TQVContractProductCoverageControl*>(&AComponent);
                                            return control ? new TQVContractProductCoverageControlWidget(control->UIForm(), AParent) : nullptr;
                                          });
}
