#include "host/framework/FormDesignerPalette.h"

#include "host/framework/HostRegistries.h"

void RegisterComponents(const QString& APage, const QStringList& AClassNames) {
  auto& palette = HostRegistries().Palette;
  for (QString name : AClassNames) {
    name.detach();  // palette entries outlive the library that registered them
    // A class sits on one page once; registering it again changes nothing.
    palette.RemoveWhere([&](const TPaletteEntry& AEntry) { return AEntry.ClassName == name && AEntry.Page == APage; });
    QString page = APage;
    page.detach();
    palette.Add(name, {page, name});
  }
}

QStringList PaletteClasses(const QString& APage) {
  QStringList names;
  if (THostRegistries* registries = THostRegistries::Current())
    for (const TPaletteEntry& entry : registries->Palette.Items())
      if (entry.Page == APage) names.append(entry.ClassName);
  return names;
}
