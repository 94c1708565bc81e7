#pragma once

#include <QtCore/qglobal.h>

// Plug-ins are built with hidden visibility; the run-time's symbols must stay visible to them.
#if defined(NWM_RTL_LIBRARY)
#define NWM_RTL_EXPORT Q_DECL_EXPORT
#else
#define NWM_RTL_EXPORT Q_DECL_IMPORT
#endif
