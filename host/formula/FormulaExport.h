#pragma once

#include <QtCore/qglobal.h>

// Plug-ins are built with hidden visibility; the processor's symbols must stay visible to them.
#if defined(NWM_FORMULA_LIBRARY)
#define NWM_FORMULA_EXPORT Q_DECL_EXPORT
#else
#define NWM_FORMULA_EXPORT Q_DECL_IMPORT
#endif
