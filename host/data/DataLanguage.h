#pragma once
// The language of the data layer's own texts (a claim's refusal, say). The data layer does not know the
// user's language: the framework, which does, names where to ask (its active language) when it is
// loaded; without it (a program of the data layer alone) the texts are English.
#include "host/data/DataExport.h"

#include <QString>

using TDataLanguageSource = QString (*)();

// ASource answers the active language's code ("de", "en", ...); nullptr: English.
NWM_DATA_EXPORT void SetDataLanguageSource(TDataLanguageSource ASource);
// Whether the data layer's texts are said in German now (else in English).
NWM_DATA_EXPORT bool DataTextsInGerman();
// One of a text's two wordings, as the data layer's language chooses.
inline QString DataText(const char* AGerman, const char* AEnglish)
{
    return QString::fromUtf8(DataTextsInGerman() ? AGerman : AEnglish);
}
