#pragma once

#include <QtCore/qglobal.h>

// Plug-ins are built with hidden visibility; the host modules' symbols must stay visible to them.
#if defined(NWM_MODULES_LIBRARY)
#define NWM_MODULES_EXPORT Q_DECL_EXPORT
#else
#define NWM_MODULES_EXPORT Q_DECL_IMPORT
#endif
