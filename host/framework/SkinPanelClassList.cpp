/*
 * Hands out the host registries' list of skin panel classes.
 */
#include "host/framework/SkinPanelClassList.h"

#include "host/framework/HostRegistries.h"

TNamedRegistry<bool>& TdxFlickerFreeSkinPanelController::ClassList() { return HostRegistries().SkinPanelClasses; }
