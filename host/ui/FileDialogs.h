#pragma once
// Qt's file dialog as the client shows it. A dialog must never open the files it lists: a file opened
// and closed by the process drops the process's POSIX locks on it, and the folder of a SQLite database
// lists the database and its "-wal" and "-shm" files. Qt's own dialog finds a file's type (its icon and
// its "Type" column) by reading the file where its name leaves it open, and the desktop's dialogs run
// inside the process and read files for their previews; so the client shows Qt's dialog, typing files by
// their names alone.
#include "host/ui/UiExport.h"

class QFileDialog;

// Makes ADialog the client's: Qt's own dialog, icons and types from the file names.
NWM_UI_EXPORT void PrepareFileDialog(QFileDialog& ADialog);
