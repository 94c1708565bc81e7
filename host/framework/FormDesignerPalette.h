#pragma once
// The form designer's palette: component classes by page.
#include "host/framework/FrameworkExport.h"
#include <QString>
#include <QStringList>

NWM_FRAMEWORK_EXPORT void RegisterComponents(const QString& APage, const QStringList& AClassNames);
NWM_FRAMEWORK_EXPORT QStringList PaletteClasses(const QString& APage);
