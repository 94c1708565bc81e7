#pragma once
// A data module's texts by language key, asked of an owner by objects that have no language table of
// their own (the calculators of a module).
#include "host/rtl/Interfaces.h"

#include <QString>

class IPluginTextLookup : public virtual IInterface {
public:
  NWM_IID("{6DCE07FD-9C9C-4F80-9471-4CD9A0925BDE}");
  // The text of AKey in the active language.
  virtual QString GetText(const QString& AKey) = 0;

protected:
  ~IPluginTextLookup() = default;
};
