#pragma once
// Captions of tables and fields in the user's language, from a module's language table.
#include "host/framework/FrameworkExport.h"

class TCatalogue;
class TLanguageTable;

// Sets the captions that ATexts holds in its active language: "cap.SCHEMA" a schema's,
// "cap.SCHEMA.FIELD" a field's. Grids, record windows and filter bars read them from the catalogue.
NWM_FRAMEWORK_EXPORT void ApplyCatalogueCaptions(TCatalogue& ACatalogue, const TLanguageTable& ATexts);
