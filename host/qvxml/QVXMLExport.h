#pragma once

#include <QtCore/qglobal.h>

// Pre-processors are built with hidden visibility; the QVXML layer's symbols must stay visible to them.
#if defined(NWM_QVXML_LIBRARY)
#define NWM_QVXML_EXPORT Q_DECL_EXPORT
#else
#define NWM_QVXML_EXPORT Q_DECL_IMPORT
#endif
