#pragma once
// The installation's plug-in modes: which wording the finance modules use and whether enterprise access
// control is on. An installation setting of the host ("System"/"NWMPluginModes", mode names separated by
// commas); absent, an installation runs finance calculations for persons.
#include "host/framework/FrameworkExport.h"

#include <QString>

enum TNWMPluginMode { nwmFinanceCalculations = 0, nwmInsuranceCalculations = 1, nwmPersons = 2, nwmEnterpriseACL = 3 };

class NWM_FRAMEWORK_EXPORT TNWMPluginModeSet {
public:
  TNWMPluginModeSet() = default;
  TNWMPluginModeSet(std::initializer_list<TNWMPluginMode> AModes);
  bool Contains(TNWMPluginMode AMode) const { return FBits & (1u << AMode); }
  void Include(TNWMPluginMode AMode) { FBits |= 1u << AMode; }
  void Exclude(TNWMPluginMode AMode) { FBits &= ~(1u << AMode); }
  bool operator==(const TNWMPluginModeSet&) const = default;
  unsigned Bits() const { return FBits; }

  QString ToText() const;
  // Unknown names are refused, naming them.
  static TNWMPluginModeSet FromText(const QString& AText);

private:
  unsigned FBits = 0;
};

NWM_FRAMEWORK_EXPORT TNWMPluginModeSet InstallationPluginModes();
NWM_FRAMEWORK_EXPORT void SetInstallationPluginModes(const TNWMPluginModeSet& AModes);
