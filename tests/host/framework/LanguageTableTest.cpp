/*
 * Tests the language table loaded from a JSON text file. Text looks a key up in the active
 * language, falls back to English, and then falls back to the key itself. Format fills a text's
 * placeholders with its arguments, formatting numbers in the active language's style. A second
 * fixture reads the active language from the global settings.
 */
#include "TestDatabase.h"
#include "host/framework/GlobalSettings.h"
#include "host/framework/LanguageTable.h"
#include "host/rtl/Exceptions.h"

namespace {
TEST(LanguageTableTest, ActiveLanguageFallsBackToEnglishThenToTheKey)
{
    TLanguageTable t;
    t.LoadFile(TestDatabase::SourcePath("tests/host/framework/data/texts.json"));
    // "it" has no texts of its own here and gets the English one. A key only German has gives the
    // key itself in English and in Italian, and so does an unknown key.
    const struct { const char* Language; const char* Key; const char* Expected; } cases[] = {
        {"de", "IDS_CAPCONTR", "Vertrag"},   {"fr", "IDS_CAPCONTR", "Contrat"},
        {"it", "IDS_CAPCONTR", "Contract"},  {"en", "IDS_ONLYDE", "IDS_ONLYDE"},
        {"it", "IDS_ONLYDE", "IDS_ONLYDE"},  {"de", "IDS_UNKNOWN", "IDS_UNKNOWN"},
    };
    for (const auto& c : cases) {
        t.SetLanguage(c.Language);
        EXPECT_EQ(t.Text(c.Key), QString::fromUtf8(c.Expected)) << c.Language << " " << c.Key;
    }
    t.SetLanguage("en");
    EXPECT_EQ(t.Format("IDS_PARADD", {"A-1", 1234.5}), QStringLiteral("A-1 booked: 1,234.50"));
    t.SetLanguage("de");
    EXPECT_EQ(t.Format("IDS_PARADD", {"A-1", 1234.5}), QStringLiteral("A-1 gebucht: 1.234,50"));
    // Fewer arguments than the text's placeholders raise an Exception, as do an unknown language
    // and a missing file.
    EXPECT_THROW(t.Format("IDS_PARADD", {"A-1"}), Exception);
    EXPECT_THROW(t.SetLanguage("xx"), Exception);
    EXPECT_THROW(t.LoadFile("/nonexistent/texts.json"), Exception);
}

class LanguageSettingTest : public DbTest {
protected:
    QStringList Catalogues() const override { return {QStringLiteral(":/nwm/catalogue/framework.json")}; }
};

TEST_F(LanguageSettingTest, ActiveLanguageIsASetting)
{
    TGlobalSettings s(db());
    EXPECT_EQ(TLanguageTable::LanguageFromSettings(s), QString()); // unset: the program's fallback decides
    s.WriteString("HOST", "LANGUAGE", "EN");
    // A language stored as "EN" is read back as "en".
    EXPECT_EQ(TLanguageTable::LanguageFromSettings(s), QStringLiteral("en"));
}
}
