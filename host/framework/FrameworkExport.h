#pragma once

#include <QtCore/qglobal.h>

// Plug-ins are built with hidden visibility; the framework's symbols must stay visible to them.
#if defined(NWM_FRAMEWORK_LIBRARY)
#define NWM_FRAMEWORK_EXPORT Q_DECL_EXPORT
#else
#define NWM_FRAMEWORK_EXPORT Q_DECL_IMPORT
#endif
