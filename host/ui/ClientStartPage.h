#pragma once
// The client's start page: every item the loaded modules offer for it (their TCVBDashboardContainer
// items), each in a box titled with the item's caption and shown by the form of the module's class that
// the container names. The forms live as long as the page and take a form's life-cycle steps from it.
#include "host/ui/UiExport.h"

#include <QList>
#include <QWidget>

class QGroupBox;
class TClientPluginBaseGUI;
class TCVBDashboardContainer;
class TPluginForm;

class NWM_UI_EXPORT TClientStartPage : public QWidget {
public:
  // APlugins: the loaded modules whose containers' items the page shows (an item whose module names no
  // form class of its own list is left out).
  TClientStartPage(const QList<TClientPluginBaseGUI*>& APlugins, QWidget* AParent = nullptr);
  // The forms' last steps: SaveFormData, FormClose, BeforeUnInit.
  ~TClientStartPage() override;

  int ItemCount() const { return FItems.size(); }
  TPluginForm* ItemForm(int AIndex) const { return FItems.at(AIndex).Form; }
  QGroupBox* ItemBox(int AIndex) const { return FItems.at(AIndex).Box; }
  // Whether every form may go now.
  bool CanClose();
  // After a change of language: the items' captions and the forms' texts.
  void SetLanguage();

protected:
  // Each time the page shows, its forms' AfterShow (the first time with AFirst).
  void showEvent(QShowEvent* AEvent) override;

private:
  struct TItem {
    TCVBDashboardContainer* Container;
    int Index;
    QGroupBox* Box;
    TPluginForm* Form;
  };
  QList<TItem> FItems;
};
