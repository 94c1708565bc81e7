#pragma once
// Work a form runs on the user's behalf: an error it raises is shown through the host's message service
// (an abort silently) instead of leaving the event handler.
#include "host/ui/UiExport.h"

#include <QString>

#include <functional>

// Shows AText as an error through the host's message service (nothing without one).
NWM_UI_EXPORT void ShowFormError(const QString& AText);
// Runs AWork; a raised error is shown and answers false.
NWM_UI_EXPORT bool RunShowingFormErrors(const std::function<void()>& AWork);
