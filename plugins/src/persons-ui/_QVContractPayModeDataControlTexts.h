#pragma once
// The texts of the pay-mode data control, its call-out and its add-period dialog, in German and English,
// and the number formats that go with a language.
#include "host/framework/LanguageTable.h"
#include "host/rtl/Format.h"

const TLanguageTable& PayModeControlTexts();
// German numbers for "de" (and an empty language), English ones otherwise.
TFormatSettings PayModeControlFormat(const QString& ALanguage);
