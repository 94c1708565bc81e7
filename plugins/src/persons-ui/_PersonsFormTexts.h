#pragma once
// The texts of the persons module's forms and dialogs (the sales partners form, its tree, the payout,
// payout date, multi-detail and quit-contract dialogs), in German and English.
#include "host/framework/LanguageTable.h"

const TLanguageTable& PersonsFormTexts();
