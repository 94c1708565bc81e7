#pragma once
// Widgets of the stock filter controls (host/framework/CVBFilterControls.h), for their CreateWidget:
// each shows the control's values, writes the user's changes into it and tells the bar (Changed).
#include "host/ui/UiExport.h"

class QWidget;
class TCVBCustomFilterControl;

// TCVBPeriodPresetFilter: "Fixer Zeitraum" with the presets, "Variabler Zeitraum" with two dates that may
// stay empty, and the date fields to filter on (a check list).
NWM_UI_EXPORT QWidget* CreatePeriodPresetWidget(TCVBCustomFilterControl& AControl, QWidget* AParent);
// TCVBBreadcrumbFilter: a breadcrumb tree edit of its items.
NWM_UI_EXPORT QWidget* CreateBreadcrumbFilterWidget(TCVBCustomFilterControl& AControl, QWidget* AParent);
// TCVBQuickSearchFilter: the search modes offered and the text.
NWM_UI_EXPORT QWidget* CreateQuickSearchWidget(TCVBCustomFilterControl& AControl, QWidget* AParent);
