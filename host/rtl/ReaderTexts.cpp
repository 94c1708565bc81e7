/*
 * Holds one process-wide text source, read atomically, and falls back to the English wording when
 * none is set or it answers empty.
 */
#include "host/rtl/ReaderTexts.h"

#include <atomic>

namespace {
std::atomic<TReaderTextSource> Source{nullptr};
}

void SetReaderTextSource(TReaderTextSource ASource) { Source.store(ASource); }

QString ReaderText(const char* AKey, const char* AEnglish)
{
    if (const TReaderTextSource source = Source.load()) {
        const QString text = source(AKey);
        if (!text.isEmpty())
            return text;
    }
    return QString::fromUtf8(AEnglish);
}
