#pragma once

#include <QtCore/qglobal.h>

// Modules are built with hidden visibility; the calculation client's symbols must stay visible to them.
#if defined(NWM_CALC_LIBRARY)
#define NWM_CALC_EXPORT Q_DECL_EXPORT
#else
#define NWM_CALC_EXPORT Q_DECL_IMPORT
#endif
