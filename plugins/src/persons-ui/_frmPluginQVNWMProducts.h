#pragma once
// The form of contracts and products; its lists and editors come with the forms of the persons user
// interface. Its tools menu offers the doublet check of contracts.
#include "host/framework/PluginClasses.h"
#include "host/ui/PluginForm.h"

#include <memory>

class QAction;
class QToolButton;
class TQVRecordSet;

class TfrmPluginQVNWMProducts : public TPluginForm {
public:
  TfrmPluginQVNWMProducts(TClientPluginBaseGUI* APlugin, QWidget* AParent);
  ~TfrmPluginQVNWMProducts() override;
  static const TPluginFormClass ClassRef;

  void SetLanguage() override;
  // The contracts of the form (closed until its contract list is shown).
  TQVRecordSet& Products() const { return *qvrsProducts; }

private:
  std::unique_ptr<TQVRecordSet> qvrsProducts;
  QToolButton* btnTools;
  QAction* actDoubletCheck;
};
