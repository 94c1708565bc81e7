/*
 * Keeps the language source in an atomic so any thread may set or ask it; texts are German only
 * when a source answers "de".
 */
#include "host/data/DataLanguage.h"

#include <atomic>

namespace {
std::atomic<TDataLanguageSource> Source{nullptr};
}

void SetDataLanguageSource(TDataLanguageSource ASource) { Source.store(ASource); }

bool DataTextsInGerman()
{
    const TDataLanguageSource source = Source.load();
    return source && source() == u"de";
}
