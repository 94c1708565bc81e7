/*
 * Exports the UI library's symbols when building it; otherwise imports them.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(NWM_UI_LIBRARY)
#define NWM_UI_EXPORT Q_DECL_EXPORT
#else
#define NWM_UI_EXPORT Q_DECL_IMPORT
#endif
