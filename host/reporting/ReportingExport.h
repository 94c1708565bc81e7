#pragma once

#include <QtCore/qglobal.h>

// Plug-ins are built with hidden visibility; the reporting module's symbols must stay visible to them.
#if defined(NWM_REPORTING_LIBRARY)
#define NWM_REPORTING_EXPORT Q_DECL_EXPORT
#else
#define NWM_REPORTING_EXPORT Q_DECL_IMPORT
#endif
