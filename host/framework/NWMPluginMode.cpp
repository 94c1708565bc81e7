/*
 * Converts a set of mode bits to and from the comma-separated names kept in the global settings.
 * Each mode's enum value is both its bit number and its index in ModeNames.
 */
#include "host/framework/NWMPluginMode.h"

#include "host/framework/HostDatabase.h"
#include "host/framework/SettingsStore.h"

#include "host/rtl/Exceptions.h"

#include <QStringList>

namespace {
// The order must match TNWMPluginMode, because ToText and FromText index this array by the enum
// value.
constexpr const char* ModeNames[] = {"nwmFinanceCalculations", "nwmInsuranceCalculations", "nwmPersons", "nwmEnterpriseACL"};
const QString Section = QStringLiteral("System");
const QString Key = QStringLiteral("NWMPluginModes");
}  // namespace

TNWMPluginModeSet::TNWMPluginModeSet(std::initializer_list<TNWMPluginMode> AModes) {
  for (TNWMPluginMode mode : AModes) Include(mode);
}

QString TNWMPluginModeSet::ToText() const {
  QStringList names;
  for (int mode = 0; mode < int(std::size(ModeNames)); ++mode)
    if (Contains(TNWMPluginMode(mode))) names.append(QLatin1String(ModeNames[mode]));
  return names.join(u',');
}

TNWMPluginModeSet TNWMPluginModeSet::FromText(const QString& AText) {
  TNWMPluginModeSet modes;
  // Empty parts are skipped and names are trimmed and compared ignoring case, so "nwmPersons,
  // ,NWMPERSONS" gives the single bit of nwmPersons.
  for (const QString& part : AText.split(u',', Qt::SkipEmptyParts)) {
    const QString name = part.trimmed();
    int found = -1;
    for (int mode = 0; mode < int(std::size(ModeNames)); ++mode)
      if (name.compare(QLatin1String(ModeNames[mode]), Qt::CaseInsensitive) == 0) found = mode;
    if (found < 0) throw Exception(QStringLiteral("Plug-in modes: unknown mode \"%1\"").arg(name));
    modes.Include(TNWMPluginMode(found));
  }
  return modes;
}

TNWMPluginModeSet InstallationPluginModes() {
  const QString text = HostGlobalSettingsRef().ReadString(Section, Key, QString());
  // A blank or whitespace-only setting gives the default set; a text with an unknown name raises
  // from FromText.
  return text.trimmed().isEmpty() ? TNWMPluginModeSet{nwmFinanceCalculations, nwmPersons} : TNWMPluginModeSet::FromText(text);
}

void SetInstallationPluginModes(const TNWMPluginModeSet& AModes) { HostGlobalSettingsRef().WriteString(Section, Key, AModes.ToText()); }
