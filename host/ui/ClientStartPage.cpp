/*
 * Builds a vertical splitter of boxes, one for each item that a registered dashboard container
 * offers and whose owning module is among the given plugins. Each box holds a form made from the
 * container's form class. FItems records each container, index, box and form, and the page's later
 * steps all run through that list: CanClose, SetLanguage, showEvent and the destructor's final
 * form steps. The destructor swallows the forms' exceptions as warnings.
 */
#include "host/ui/ClientStartPage.h"

#include "host/framework/CVBDashboardContainer.h"
#include "host/framework/ClientPluginBaseGUI.h"
#include "host/framework/PluginBaseDataModule.h"
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <QGroupBox>
#include <QSplitter>
#include <QVBoxLayout>

TClientStartPage::TClientStartPage(const QList<TClientPluginBaseGUI*>& APlugins, QWidget* AParent) : QWidget(AParent) {
  setObjectName(QStringLiteral("startPage"));
  auto* splitter = new QSplitter(Qt::Vertical, this);
  splitter->setObjectName(QStringLiteral("startPageItems"));
  splitter->setChildrenCollapsible(false);
  (new QVBoxLayout(this))->addWidget(splitter);
  for (TCVBDashboardContainer* container : TCVBDashboardContainer::Containers()) {
    TClientPluginBaseGUI* plugin = nullptr;
    for (TClientPluginBaseGUI* candidate : APlugins)
      if (container->Owner() && container->Owner()->Plugin() == candidate) plugin = candidate;
    if (!plugin || !plugin->FormClasses()) continue;
    for (int i = 0; i < container->Count(); ++i) {
      const TPluginFormClass* cls = container->GetPluginFormClass(i);
      // The class must also be in the plugin's own form class list, not just named by the
      // container.
      if (!cls || !plugin->FormClasses()->contains(cls)) continue;
      auto* box = new QGroupBox(container->Item(i).Caption, splitter);
      // Named by the count of items so far, so the third box kept is "startPageItem2" even when
      // earlier items were skipped.
      box->setObjectName(QStringLiteral("startPageItem%1").arg(FItems.size()));
      // The form gets its class, language and UI state before it joins the layout, in this order.
      TPluginForm* form = cls->Create(plugin, box);
      form->SetFormClass(plugin->ModuleGUIDText(), QLatin1String(cls->ClassName));
      form->SetLanguage();
      form->InitializeUIState();
      (new QVBoxLayout(box))->addWidget(form);
      splitter->addWidget(box);
      FItems.append({container, i, box, form});
    }
  }
}

TClientStartPage::~TClientStartPage() {
  // The window goes: an error of a form's last steps cannot keep it, and may not leave the destructor.
  for (const TItem& item : FItems)
    for (const auto step : {&TPluginForm::SaveFormData, &TPluginForm::FormClose, &TPluginForm::BeforeUnInit}) {
      try {
        (item.Form->*step)();
      } catch (const std::exception& e) {
        qWarning("%s", e.what());
      }
    }
}

bool TClientStartPage::CanClose() {
  for (const TItem& item : FItems)
    if (!item.Form->CanClose()) return false;
  return true;
}

// Only containers still listed are read, so a box whose container is gone keeps its last title
// while its form still updates.
void TClientStartPage::SetLanguage() {
  const QList<TCVBDashboardContainer*> live = TCVBDashboardContainer::Containers();
  for (const TItem& item : FItems) {
    if (live.contains(item.Container)) item.Box->setTitle(item.Container->Item(item.Index).Caption);
    item.Form->SetLanguage();
  }
}

void TClientStartPage::showEvent(QShowEvent* AEvent) {
  QWidget::showEvent(AEvent);
  for (const TItem& item : FItems) item.Form->Shown();
}
