#pragma once

#include <QtCore/qglobal.h>

// Pre-processors are built with hidden visibility; the dataset library's symbols must stay visible to them.
#if defined(NWM_DATASET_LIBRARY)
#define NWM_DATASET_EXPORT Q_DECL_EXPORT
#else
#define NWM_DATASET_EXPORT Q_DECL_IMPORT
#endif
