#pragma once
// Print links: which report link (and design window) prints a component class.
#include "host/framework/FrameworkExport.h"
#include "host/framework/HostDeclarations.h"

NWM_FRAMEWORK_EXPORT void dxPSRegisterReportLink(const QString& ALinkClass, const QString& AComponentClass, const QString& ADesignWindowClass);
NWM_FRAMEWORK_EXPORT void dxPSUnregisterReportLink(const QString& ALinkClass, const QString& AComponentClass, const QString& ADesignWindowClass);
