/*
 * Exports the library's types when building it, imports them otherwise.
 */
#pragma once

#include <QtCore/qglobal.h>

#if defined(NWM_DATAIMPORT_LIBRARY)
#define NWM_DATAIMPORT_EXPORT Q_DECL_EXPORT
#else
#define NWM_DATAIMPORT_EXPORT Q_DECL_IMPORT
#endif
