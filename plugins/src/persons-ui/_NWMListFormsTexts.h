#pragma once
// The texts of the persons module's list forms (product types, claims, due list, storno and splitter
// settings, start page, premium invoices), in German and English.
#include "host/framework/LanguageTable.h"

const TLanguageTable& ListFormsTexts();
