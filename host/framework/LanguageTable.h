#pragma once
#include "host/framework/FrameworkExport.h"

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariantList>

class TSettingsStore;

// A module's texts by key in German, English, French and Italian, loaded from data files. A text
// that is empty in the active language falls back to English, then to the key itself.
class NWM_FRAMEWORK_EXPORT TLanguageTable {
public:
    // Language codes, in column order.
    static const QStringList Languages; // "de", "en", "fr", "it"
    static constexpr const char* DefaultLanguage = "de";

    // Reads {"texts": {"KEY": {"de": "...", "en": "...", "fr": "...", "it": "..."}}}; raises Exception
    // naming the file on a fault. Later files override earlier keys.
    void LoadFile(const QString& fileName);
    void AddText(const QString& key, const QString& de, const QString& en, const QString& fr = {},
                 const QString& it = {});

    // Raises Exception on an unknown language code.
    void SetLanguage(const QString& code);
    const QString& Language() const { return FLanguage; }
    // The active language as the host settings give it ("HOST"/"LANGUAGE"; empty when unset).
    static QString LanguageFromSettings(const TSettingsStore& settings);

    QString Text(const QString& key) const;
    QString Text(const QString& key, const QString& language) const;
    // The text used as a format with Delphi rules ("%s", "%d", "%1:s"), under the user's number formats
    // (the host's; without a host, the active language's).
    QString Format(const QString& key, const QVariantList& args) const;
    bool Contains(const QString& key) const { return FTexts.contains(key); }

private:
    QHash<QString, QStringList> FTexts;
    QString FLanguage = QLatin1String(DefaultLanguage);
};
