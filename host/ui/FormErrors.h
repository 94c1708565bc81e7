#pragma once
// Work a form runs on the user's behalf: an error it raises is shown through the host's message service
// (an abort silently) instead of leaving the event handler, in words a clerk reads.
#include "host/ui/UiExport.h"

#include <QString>

#include <exception>
#include <functional>

// The caption a form shows for a field of a table (empty: the catalogue's).
using TFieldCaptionFunc = std::function<QString(const QString& ATable, const QString& AField)>;

// What the user reads for an error, in the active language: a refusal of the database (a field left
// empty, a value that must be unique, a row changed or deleted by another user meanwhile, a pending
// change) as a sentence naming the field (by ACaption, else the catalogue's caption) and the row; another
// database error without its statement; any other error as it stands (modules raise their own texts).
NWM_UI_EXPORT QString FormErrorText(const std::exception& AError, const TFieldCaptionFunc& ACaption = {});
// The same for an error already turned into text (a hook that hands on messages only).
NWM_UI_EXPORT QString FormErrorText(const QString& AMessage);

// Shows AText as an error through the host's message service (nothing without one).
NWM_UI_EXPORT void ShowFormError(const QString& AText);
// A dialog's Cancel, Esc or close with changes the user made: asks through the host's message service
// whether to save them; mrYes, mrNo or mrCancel (mrNo without a message service).
NWM_UI_EXPORT int AskSaveBeforeDropping();
// Whether AText tells of a lost database connection that was told already (and not opened again since):
// such a loss is told once, not at every read that fails while the server is away. Answers false for
// other texts; true answers mean: do not show it.
NWM_UI_EXPORT bool ConnectionLossToldAlready(const QString& AText);
// Shows AText once the event being handled is over, from the event loop: an error met inside Qt's own
// work (an item view committing a cell editor, changing its current row) never opens a dialog there,
// which would run events inside it. A text already waiting to be shown is not queued again.
NWM_UI_EXPORT void ShowFormErrorLater(const QString& AText);
// Runs AWork; a raised error is shown and answers false.
NWM_UI_EXPORT bool RunShowingFormErrors(const std::function<void()>& AWork);
