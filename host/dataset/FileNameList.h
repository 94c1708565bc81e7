#pragma once
// The host's file-list test: an input reference with more than one non-empty line is a list of file
// names, one per line; anything else is a single file name (or nothing).
#include "host/dataset/DataSetExport.h"

#include <QStringList>

NWM_DATASET_EXPORT bool IsFileNameList(const QString& AText);
// The non-empty lines of AText, without their line ends and surrounding blanks.
NWM_DATASET_EXPORT QStringList FileNameListLines(const QString& AText);
