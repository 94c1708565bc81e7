/*
 * Keeps print links in the host registries, keyed by component class. Registering adds an entry;
 * unregistering removes the entries of that component class whose link and design window classes
 * both match.
 */
#include "host/framework/PrintLinks.h"

#include "host/framework/HostRegistries.h"

void dxPSRegisterReportLink(const QString& ALinkClass, const QString& AComponentClass, const QString& ADesignWindowClass) {
  HostRegistries().PrintLinks.Add(AComponentClass, {AComponentClass, ALinkClass, ADesignWindowClass});
}

void dxPSUnregisterReportLink(const QString& ALinkClass, const QString& AComponentClass, const QString& ADesignWindowClass) {
  if (THostRegistries* registries = THostRegistries::Current())
    registries->PrintLinks.Remove(AComponentClass, [&](const TPrintLink& ALink) {
      return ALink.LinkClass == ALinkClass && ALink.DesignWindowClass == ADesignWindowClass;
    });
}
