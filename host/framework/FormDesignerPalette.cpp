#include "host/framework/FormDesignerPalette.h"

#include "host/framework/HostRegistries.h"

void RegisterComponents(const QString& APage, const QStringList& AClassNames) {
  auto& palette = HostRegistries().Palette;
  for (const QString& name : AClassNames) {
    // A class sits on one page once; registering it again changes nothing.
    palette.RemoveWhere([&](const TPaletteEntry& AEntry) { return AEntry.ClassName == name && AEntry.Page == APage; });
    palette.Add(name, {APage, name});
  }
}

QStringList PaletteClasses(const QString& APage) {
  QStringList names;
  if (THostRegistries* registries = THostRegistries::Current())
    for (const TPaletteEntry& entry : registries->Palette.Items())
      if (entry.Page == APage) names.append(entry.ClassName);
  return names;
}
