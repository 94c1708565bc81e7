#pragma once
// Files under names the program makes: a new, empty file in a given folder whose name no other file
// has, created exclusively so that two writers never share it.
#include "host/dataset/DataSetExport.h"

#include <QString>

// The new file's path: AFolder, "nwm" and random letters, then ASuffix. The folder must exist. Raises
// Exception naming the folder when no file can be created there.
NWM_DATASET_EXPORT QString CreateUniqueFile(const QString& AFolder, const QString& ASuffix = QStringLiteral(".tmp"));
