#pragma once

#include <QtCore/qglobal.h>

// Plug-ins are built with hidden visibility; the data layer's symbols must stay visible to them.
#if defined(NWM_DATA_LIBRARY)
#define NWM_DATA_EXPORT Q_DECL_EXPORT
#else
#define NWM_DATA_EXPORT Q_DECL_IMPORT
#endif
