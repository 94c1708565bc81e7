/*
 * Stores each key's texts as a row of four strings in the column order of Languages. LoadFile and
 * AddText fill the rows, SetLanguage picks the active column, and Text reads that column with its
 * fallbacks. Format feeds the chosen text to ::Format.
 */
#include "host/framework/LanguageTable.h"
#include "host/framework/MainInterface.h"
#include "host/framework/SettingsStore.h"
#include "host/rtl/Exceptions.h"
#include "host/rtl/Format.h"

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

// A row's index is the language's position here; Text reads index 1 as English, so "en" must stay
// second.
const QStringList TLanguageTable::Languages = {QStringLiteral("de"), QStringLiteral("en"), QStringLiteral("fr"),
                                               QStringLiteral("it")};

void TLanguageTable::LoadFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Language table %1: cannot be read: %2").arg(fileName, file.errorString()));
    QJsonParseError err{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &err);
    if (err.error != QJsonParseError::NoError || !doc.isObject())
        throw Exception(QStringLiteral("Language table %1: offset %2: %3")
                            .arg(fileName)
                            .arg(err.offset)
                            .arg(err.error != QJsonParseError::NoError ? err.errorString()
                                                                       : QStringLiteral("expected an object")));
    // A missing or non-object "texts" gives an empty object, so such a file loads nothing and
    // raises nothing.
    const QJsonObject texts = doc.object().value(QLatin1String("texts")).toObject();
    for (auto it = texts.begin(); it != texts.end(); ++it) {
        if (!it.value().isObject())
            throw Exception(QStringLiteral("Language table %1: key \"%2\": expected an object of texts by language")
                                .arg(fileName, it.key()));
        const QJsonObject byLanguage = it.value().toObject();
        QStringList row;
        // A language missing from the object gives an empty string, so every row has exactly four
        // entries, and the empty ones fall back later.
        for (const auto& lang : Languages)
            row << byLanguage.value(lang).toString();
        // insert replaces the whole row, so a key in a later file drops the earlier texts in every
        // language, including those it leaves out.
        FTexts.insert(it.key(), row);
    }
}

void TLanguageTable::AddText(const QString& key, const QString& de, const QString& en, const QString& fr,
                             const QString& it)
{
    FTexts.insert(key, {de, en, fr, it});
}

void TLanguageTable::SetLanguage(const QString& code)
{
    if (!Languages.contains(code.toLower()))
        throw Exception(QStringLiteral("Unknown language \"%1\"; known are %2").arg(code, Languages.join(QStringLiteral(", "))));
    // The code is kept in lower case, so "DE" is stored as "de".
    FLanguage = code.toLower();
}

QString TLanguageTable::LanguageFromSettings(const TSettingsStore& settings)
{
    const QString code = settings.ReadString(QStringLiteral("HOST"), QStringLiteral("LANGUAGE")).toLower();
    // An unset or unknown code answers empty, leaving the caller to choose its own default.
    return Languages.contains(code) ? code : QString();
}

QString TLanguageTable::Text(const QString& key) const { return Text(key, FLanguage); }

QString TLanguageTable::Text(const QString& key, const QString& language) const
{
    const auto it = FTexts.constFind(key);
    if (it == FTexts.cend())
        return key;
    // An unknown language gives index -1, and value(-1) answers an empty string; Text("K", "es")
    // therefore falls through to the English text.
    const QString text = it->value(Languages.indexOf(language.toLower()));
    if (!text.isEmpty())
        return text;
    const QString english = it->value(1);
    return english.isEmpty() ? key : english;
}

QString TLanguageTable::Format(const QString& key, const QVariantList& args) const
{
    // The user's formats, whatever the texts' language; without a host, the language's own.
    IMainInterface* main = HostMainInterface();
    const TFormatSettings settings = main                              ? main->FormatSettings()
                                     : FLanguage == QLatin1String("en") ? TFormatSettings::English()
                                                                        : TFormatSettings::German();
    return ::Format(Text(key), args, settings);
}
